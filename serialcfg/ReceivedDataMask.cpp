#include "serialcfg/ReceivedDataMask.h"

#include <algorithm>

namespace {

constexpr quint8 kStart0 = 0xAA;
constexpr quint8 kStart1 = 0x55;
constexpr qsizetype kLenEnd = 4;     // AA 55 and LEN: enough to know a frame's size
constexpr qsizetype kHeadSize = 6;   // and the command word
constexpr qsizetype kSumSize = 2;
constexpr qsizetype kLenCounts = 4;  // LEN counts itself and the command word

quint8 At(QByteArrayView bytes, qsizetype i)
{
    return quint8(bytes[i]);
}

// The whole frame beginning at `at`, its LEN there.
qsizetype FrameSize(QByteArrayView bytes, qsizetype at)
{
    const qsizetype len = qsizetype(At(bytes, at + 2)) << 8 | At(bytes, at + 3);
    return kHeadSize + std::max<qsizetype>(len - kLenCounts, 0) + kSumSize;
}

void Hide(QList<HiddenBytes>& spans, qsizetype at, qsizetype size)
{
    if (size <= 0)
        return;
    if (!spans.isEmpty() && spans.last().at + spans.last().size == at)
        spans.last().size += size;
    else
        spans.append({at, size});
}

} // namespace

QList<ReceivedDataMask::FramePart> ReceivedDataMask::take(QByteArrayView piece)
{
    // A head cut before its LEN is walked again with the bytes that follow
    // it: never more than three bytes copied.
    const qsizetype carried = cutHead_.size();
    const QByteArray joined = cutHead_ + piece.toByteArray();
    cutHead_.clear();
    QList<FramePart> frames;
    const auto add = [&](qsizetype at, qsizetype end, bool head) {
        end = std::min<qsizetype>(end, joined.size());
        const qsizetype from = std::max(at - carried, qsizetype(0));
        if (end - carried > from)
            frames.append({from, end - carried - from, head && at >= carried});
    };
    // Everything before `covered` belongs to a frame. A start inside a
    // frame is looked at too: a frame it begins that runs past the one
    // around it hides through its own end, so a reply whose head another
    // frame's bytes took shows nothing in clear after that frame.
    qsizetype covered = 0;
    if (owed_ > 0) {
        covered = carried + owed_;
        add(carried, covered, false);
    }
    for (qsizetype at = 0; at < joined.size(); ++at) {
        if (At(joined, at) != kStart0)
            continue;
        const qsizetype left = joined.size() - at;
        if (left >= 2 && At(joined, at + 1) != kStart1)
            continue; // a failed candidate gives up its first byte only
        if (left < kLenEnd) {
            // Perhaps a frame whose size the next piece tells: hidden, as
            // it may be the head of any command.
            cutHead_ = joined.sliced(at);
            add(std::max(at, covered), joined.size(), false);
            covered = std::max(covered, joined.size());
            break;
        }
        const qsizetype end = at + FrameSize(joined, at);
        if (at >= covered)
            add(at, end, true);
        else if (end > covered)
            add(covered, end, false);
        covered = std::max(covered, end);
    }
    owed_ = std::max<qsizetype>(covered - joined.size(), 0);
    return frames;
}

void ReceivedDataMask::forget()
{
    owed_ = 0;
    cutHead_.clear();
}

QList<HiddenBytes> ReceivedDataMask::hidden(QByteArrayView piece, const QList<FramePart>& frames, const ReplyMask& mask)
{
    QList<HiddenBytes> spans;
    for (const FramePart& f : frames) {
        const qsizetype at = std::min(f.at, piece.size());
        const qsizetype size = std::min(f.size, piece.size() - at);
        const QByteArrayView frame = piece.sliced(at, size);
        // Only a read reply shows anything: its head and its clear records.
        // Another command's frame hides whole, whatever lies in its body.
        const bool reply = f.head && size >= kHeadSize && At(frame, 4) == 0xE0 && At(frame, 5) == 0x00;
        if (!reply) {
            Hide(spans, at, size);
            continue;
        }
        for (const HiddenBytes& h : mask.hidden(frame))
            Hide(spans, at + h.at, h.size);
    }
    return spans;
}
