#include "engine/ConfigFrames.h"

#include "engine/protocol/ByteFields.h"
#include "platform/codec/Hex.h"

QByteArray BuildConfigFrame(quint16 command, QByteArrayView value)
{
    QByteArray frame;
    frame.reserve(2 + value.size());
    AppendU16BE(frame, command);
    frame.append(value);
    return frame;
}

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
