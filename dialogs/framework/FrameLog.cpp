#include "dialogs/framework/FrameLog.h"

#include "platform/codec/Hex.h"

namespace {

bool IsHidden(qsizetype at, const QList<HiddenBytes>& hidden)
{
    for (const HiddenBytes& span : hidden)
        if (at >= span.at && at - span.at < span.size)
            return true;
    return false;
}

} // namespace

QString FrameLogLine(const QString& prefix, QByteArrayView bytes, const QList<HiddenBytes>& hidden)
{
    QString line = prefix;
    line.reserve(prefix.size() + 3 * bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (IsHidden(i, hidden))
            line += QStringLiteral("** ");
        else
            line += ByteToHex(std::uint8_t(bytes[i])) + QLatin1Char(' ');
    }
    return line;
}

QString RequestLogLine(QByteArrayView request, const QList<HiddenBytes>& hidden)
{
    return FrameLogLine(QStringLiteral("下行："), request, hidden);
}

QString ReplyLogLine(QByteArrayView reply, const QList<HiddenBytes>& hidden)
{
    return FrameLogLine(QStringLiteral("上行："), reply, hidden);
}

QString LateReplyMark()
{
    return QStringLiteral("(迟到的应答，已丢弃)");
}

QString LateReplyLogLine(QByteArrayView reply, const QList<HiddenBytes>& hidden)
{
    return ReplyLogLine(reply, hidden) + LateReplyMark();
}

QByteArrayView LogHead(QByteArrayView bytes, qsizetype most)
{
    return most > 0 ? bytes.first(qMin(bytes.size(), most)) : bytes;
}

QString LogCutMark(qsizetype size, qsizetype most)
{
    if (most <= 0 || size <= most)
        return {};
    return QStringLiteral("...(共%1字节)").arg(size);
}
