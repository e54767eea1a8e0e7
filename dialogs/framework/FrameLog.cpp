/*
 * Renders frames as hex log lines with chosen bytes masked, and shortens long runs of bytes for
 * the log. The request, reply and late-reply lines differ from FrameLogLine only in the prefix or
 * mark they add.
 */
#include "dialogs/framework/FrameLog.h"

#include "platform/codec/Hex.h"

#include <algorithm>

QString FrameLogLine(const QString& prefix, QByteArrayView bytes, const QList<HiddenBytes>& hidden)
{
    // The spans in the order they begin, swept once along the bytes.
    QList<HiddenBytes> spans = hidden;
    std::stable_sort(spans.begin(), spans.end(), [](const HiddenBytes& a, const HiddenBytes& b) { return a.at < b.at; });
    QString line = prefix;
    line.reserve(prefix.size() + 3 * bytes.size());
    qsizetype nextSpan = 0;
    qsizetype hiddenUntil = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        for (; nextSpan < spans.size() && spans[nextSpan].at <= i; ++nextSpan)
            hiddenUntil = std::max(hiddenUntil, spans[nextSpan].at + std::max<qsizetype>(spans[nextSpan].size, 0));
        if (i < hiddenUntil)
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
    // A `most` of 0 or below shows the whole run. A run of 10 bytes with most 4 shows its first 4
    // bytes, and LogCutMark(10, 4) then adds the mark with 10.
    return most > 0 ? bytes.first(qMin(bytes.size(), most)) : bytes;
}

QString LogCutMark(qsizetype size, qsizetype most)
{
    if (most <= 0 || size <= most)
        return {};
    return QStringLiteral("...(共%1字节)").arg(size);
}
