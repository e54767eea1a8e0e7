#include "dialogs/framework/ReplyMask.h"

namespace {

// AA 55 [LEN: 2] E0 00: a serial frame that carries a read reply.
constexpr qsizetype kFrameHeadSize = 6;
constexpr qsizetype kFrameLenCounts = 4; // LEN counts itself and the command word

bool FrameHeadAt(QByteArrayView line, qsizetype at)
{
    if (line.size() - at < kFrameHeadSize)
        return false;
    const auto b = [&](qsizetype i) { return quint8(line[at + i]); };
    return b(0) == 0xAA && b(1) == 0x55 && b(4) == 0xE0 && b(5) == 0x00;
}

qsizetype BigEndian(QByteArrayView bytes)
{
    qsizetype value = 0;
    for (char b : bytes)
        value = value << 8 | quint8(b);
    return value;
}

void Add(QList<HiddenBytes>& spans, qsizetype at, qsizetype size)
{
    if (size <= 0)
        return;
    if (!spans.isEmpty() && spans.last().at + spans.last().size == at)
        spans.last().size += size;
    else
        spans.append({at, size});
}

// Everything of [0, size) that `shown` (in order, apart) leaves out.
QList<HiddenBytes> Complement(const QList<HiddenBytes>& shown, qsizetype size)
{
    QList<HiddenBytes> hidden;
    qsizetype at = 0;
    for (const HiddenBytes& s : shown) {
        Add(hidden, at, s.at - at);
        at = s.at + s.size;
    }
    Add(hidden, at, size - at);
    return hidden;
}

} // namespace

ReplyMask::ReplyMask(ReplyLayout layout, ClearParam isClear) : layout_(std::move(layout)), isClear_(std::move(isClear))
{
}

void ReplyMask::walkRecords(QByteArrayView line, qsizetype at, qsizetype end, QList<HiddenBytes>& shown,
                            qint64& steps) const
{
    const qsizetype idWidth = layout_.idWidth;
    const qsizetype headSize = 2 + idWidth;
    while (end - at >= headSize) {
        steps += headSize;
        const qsizetype length = BigEndian(line.sliced(at, 2));
        const qsizetype next = at + 2 + length;
        // Cut by the line's end or running past its reply: neither it nor
        // anything behind it is placed for sure.
        if (next > end)
            return;
        // A record too short for its id has no value; the next one begins
        // inside the bytes just read, as the dialogs split them.
        if (length >= idWidth && isClear_ && isClear_(int(BigEndian(line.sliced(at + 2, idWidth)))))
            Add(shown, at, next - at);
        steps += next - at - headSize;
        at = next;
    }
}

QList<HiddenBytes> ReplyMask::hidden(QByteArrayView line, qint64* steps) const
{
    qint64 work = 0;
    QList<HiddenBytes> shown;
    switch (layout_.carrier) {
    case ReplyLayout::Carrier::None: break;
    case ReplyLayout::Carrier::Packet:
        work += std::min<qsizetype>(line.size(), layout_.head.size());
        if (!layout_.head.isEmpty() && line.startsWith(layout_.head)) {
            Add(shown, 0, layout_.head.size());
            walkRecords(line, layout_.head.size(), line.size(), shown, work);
        }
        break;
    case ReplyLayout::Carrier::Frame:
        for (qsizetype at = 0; at < line.size();) {
            ++work;
            if (!FrameHeadAt(line, at)) {
                ++at; // a failed candidate gives up its first byte only
                continue;
            }
            const qsizetype body = std::max<qsizetype>(BigEndian(line.sliced(at + 2, 2)) - kFrameLenCounts, 0);
            const qsizetype bodyAt = at + kFrameHeadSize;
            const qsizetype bodyEnd = bodyAt + body;
            Add(shown, at, kFrameHeadSize);
            walkRecords(line, bodyAt, std::min(bodyEnd, line.size()), shown, work);
            at = bodyEnd;
        }
        break;
    }
    if (steps)
        *steps += work;
    return Complement(shown, line.size());
}

QString ReplyMask::replyLine(QByteArrayView line) const
{
    return ReplyLogLine(line, hidden(line));
}

QString ReplyMask::lateLine(QByteArrayView line) const
{
    return LateReplyLogLine(line, hidden(line));
}
