#include "dialogs/framework/IncomingSecrets.h"

#include <algorithm>

namespace {

// AA 55 [LEN: 2] E0 00: a serial frame that carries a read reply.
constexpr qsizetype kFrameHeadSize = 6;
constexpr qint64 kFrameLenCounts = 4; // LEN counts itself and the command word

bool IsFrameHeadStart(QByteArrayView h)
{
    const auto at = [&h](qsizetype i) { return quint8(h[i]); };
    return (h.size() < 1 || at(0) == 0xAA) && (h.size() < 2 || at(1) == 0x55) && (h.size() < 5 || at(4) == 0xE0)
           && (h.size() < 6 || at(5) == 0x00);
}

int BigEndian(QByteArrayView bytes)
{
    int value = 0;
    for (char b : bytes)
        value = value << 8 | quint8(b);
    return value;
}

void Hide(PieceSecrets& out, qsizetype at, qsizetype size)
{
    if (!out.hidden.isEmpty() && out.hidden.last().at + out.hidden.last().size == at)
        out.hidden.last().size += size;
    else
        out.hidden.append({at, size});
}

} // namespace

PieceSecrets IncomingSecrets::next(QByteArrayView piece, const ReplyLayout& layout, const SecretParam& isSecret)
{
    PieceSecrets out;
    const qsizetype n = piece.size();
    qsizetype i = 0;
    if (layout.carrier == ReplyLayout::Carrier::Packet && !layout.head.isEmpty()) {
        const bool beginsReply = piece.startsWith(layout.head);
        // A record head cut at the end of a packet is no record when the
        // next packet is a reply of its own: it was a reply's remainder.
        const bool remainderBefore = state_ == State::RecordHead && walk_.carrier == ReplyLayout::Carrier::Packet;
        if (state_ == State::Idle || (remainderBefore && beginsReply)) {
            endWalk();
            frameHead_.clear();
            steps_ += std::min<qsizetype>(n, layout.head.size());
            if (!beginsReply)
                return out;
            beginWalk(layout, -1);
            out.inReply = true;
            i = layout.head.size();
        }
    }
    while (i < n) {
        switch (state_) {
        case State::Idle:
            if (layout.carrier != ReplyLayout::Carrier::Frame)
                return out; // a packet's reply begins only where its packet does
            scanFrameHead(piece[i++], layout, out);
            break;
        case State::RecordHead:
            out.inReply = true;
            takeRecordHeadByte(piece[i++], isSecret);
            break;
        case State::Value: {
            out.inReply = true;
            qint64 count = std::min<qint64>(owed_, n - i);
            if (body_ >= 0)
                count = std::min(count, body_);
            if (secret_ && count > 0)
                Hide(out, i, count);
            i += count;
            owed_ -= count;
            const bool recordDone = owed_ == 0;
            take(count);
            if (recordDone && state_ == State::Value) {
                state_ = State::RecordHead;
                head_.clear();
            }
            break;
        }
        }
    }
    // A packet that ends between two records ends its reply: the next
    // packet is judged on its own.
    if (state_ == State::RecordHead && head_.isEmpty() && walk_.carrier == ReplyLayout::Carrier::Packet)
        endWalk();
    return out;
}

void IncomingSecrets::beginWalk(const ReplyLayout& layout, qint64 body)
{
    walk_ = layout;
    head_.clear();
    owed_ = 0;
    secret_ = false;
    body_ = body;
    state_ = body == 0 ? State::Idle : State::RecordHead;
}

void IncomingSecrets::endWalk()
{
    state_ = State::Idle;
    head_.clear();
    owed_ = 0;
    secret_ = false;
    body_ = -1;
}

void IncomingSecrets::take(qint64 n)
{
    steps_ += n;
    if (body_ < 0)
        return;
    body_ -= n;
    // The value cut at the end of the frame's body ends its walk.
    if (body_ <= 0)
        endWalk();
}

void IncomingSecrets::scanFrameHead(char byte, const ReplyLayout& layout, PieceSecrets& out)
{
    ++steps_;
    frameHead_.append(byte);
    while (!frameHead_.isEmpty() && !IsFrameHeadStart(frameHead_)) {
        frameHead_.remove(0, 1);
        ++steps_;
    }
    if (frameHead_.size() < kFrameHeadSize)
        return;
    const qint64 len = BigEndian(QByteArrayView(frameHead_).sliced(2, 2));
    frameHead_.clear();
    out.inReply = true;
    beginWalk(layout, std::max<qint64>(len - kFrameLenCounts, 0));
}

void IncomingSecrets::takeRecordHeadByte(char byte, const SecretParam& isSecret)
{
    head_.append(byte);
    const qsizetype headSize = 2 + walk_.idWidth;
    const bool complete = head_.size() == headSize;
    if (complete) {
        const int length = BigEndian(QByteArrayView(head_).first(2));
        const int id = BigEndian(QByteArrayView(head_).sliced(2));
        if (length < walk_.idWidth) {
            // No value; the next record begins length + 2 bytes after this
            // one, inside the head just read.
            head_.remove(0, 2 + length);
        } else {
            head_.clear();
            owed_ = length - walk_.idWidth;
            secret_ = owed_ > 0 && isSecret && isSecret(id);
            if (owed_ > 0)
                state_ = State::Value;
        }
    }
    take(1);
}
