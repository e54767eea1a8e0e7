#include "dialogs/framework/FrameLog.h"

#include "platform/codec/Hex.h"

QString FrameLogLine(const QString& prefix, QByteArrayView bytes)
{
    QString line = prefix;
    line.reserve(prefix.size() + 3 * bytes.size());
    for (char b : bytes)
        line += ByteToHex(std::uint8_t(b)) + QLatin1Char(' ');
    return line;
}

QString RequestLogLine(QByteArrayView request)
{
    return FrameLogLine(QStringLiteral("下行："), request);
}

QString ReplyLogLine(QByteArrayView reply)
{
    return FrameLogLine(QStringLiteral("上行："), reply);
}

QString SecretRequestLogLine(QByteArrayView request, qsizetype commandBytes)
{
    const qsizetype shown = qMin(commandBytes, request.size());
    QString line = RequestLogLine(request.first(shown));
    for (qsizetype i = shown; i < request.size(); ++i)
        line += QStringLiteral("** ");
    return line;
}

QString LateReplyLogLine(QByteArrayView reply)
{
    return ReplyLogLine(reply) + QStringLiteral("(迟到的应答，已丢弃)");
}
