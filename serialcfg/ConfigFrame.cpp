/*
 * Builds the device's configuration frames and checks its replies, all by reading and writing
 * big-endian words at fixed offsets. Build writes start, LEN, CMD, payload, then a sum of
 * everything after the start marker. EvaluateAck and CheckReadReply judge replies against that
 * layout, and CarriedRequest and ReadReplyBody slice frames by LEN, clamped to the bytes present.
 */
#include "serialcfg/ConfigFrame.h"

#include "dialogs/framework/CfgProtoB.h"

namespace ConfigFrame {

namespace {

constexpr qsizetype kLenAt = 2;
constexpr qsizetype kCmdAt = CarriedRequestAt;
constexpr qsizetype kAckLen = 4;
constexpr quint16 kAccepted = 0x00F0;
constexpr quint16 kRefused = 0x00F1;

// Big-endian: bytes 12 34 give 0x1234; the caller keeps at + 1 within the span.
quint16 WordAt(QByteArrayView bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

void AppendWord(QByteArray& out, quint16 word)
{
    out.append(char(word >> 8));
    out.append(char(word & 0xFF));
}

} // namespace

QByteArray Build(quint16 command, QByteArrayView payload)
{
    QByteArray frame;
    frame.reserve(HeadSize + payload.size() + 2);
    frame.append(char(Start1));
    frame.append(char(Start2));
    // LEN counts its own two bytes and CMD's two besides the payload: a 3-byte payload gives 7.
    AppendWord(frame, quint16(payload.size() + 4));
    AppendWord(frame, command);
    frame.append(payload);
    // Summed from offset 2 once LEN, CMD and the payload are in, so the start marker stays out of
    // the sum.
    AppendWord(frame, Sum(QByteArrayView(frame).sliced(kLenAt)));
    return frame;
}

qsizetype FindStart(QByteArrayView bytes)
{
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        if (quint8(bytes[i]) == Start1 && quint8(bytes[i + 1]) == Start2)
            return i;
    return -1;
}

quint16 Sum(QByteArrayView bytes)
{
    quint32 sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    return quint16(sum);
}

int EvaluateAck(QByteArrayView reply)
{
    if (reply.isEmpty())
        return -2;
    const qsizetype start = FindStart(reply);
    if (start < 0)
        return -3;
    const QByteArrayView frame = reply.sliced(start);
    if (frame.size() < kLenAt + 2)
        return -4;
    const qsizetype len = WordAt(frame, kLenAt);
    // An acknowledgement with LEN 4 needs 8 bytes from the marker, its SUM at offsets 6-7.
    if (frame.size() < kLenAt + len + 2 || Sum(frame.sliced(kLenAt, len)) != WordAt(frame, kLenAt + len))
        return -4;
    if (len != kAckLen)
        return -2;
    switch (WordAt(frame, kCmdAt)) {
    case kAccepted: return 0;
    case kRefused: return -1;
    default: return -3;
    }
}

ReadCheck CheckReadReply(QByteArrayView reply)
{
    if (reply.isEmpty())
        return ReadCheck::NoReply;
    if (reply.size() < 2 || quint8(reply[0]) != Start1 || quint8(reply[1]) != Start2)
        return ReadCheck::BadHeader;
    if (reply.size() < kCmdAt + 2 || WordAt(reply, kCmdAt) != CfgProtoB::ReadParams)
        return ReadCheck::BadCommand;
    // Unlike EvaluateAck, LEN is not read: the sum spans whatever lies between the marker and the
    // last two bytes.
    if (Sum(reply.sliced(2, reply.size() - 4)) != WordAt(reply, reply.size() - 2))
        return ReadCheck::BadChecksum;
    return ReadCheck::Good;
}

QByteArrayView CarriedRequest(QByteArrayView frame)
{
    if (frame.size() < HeadSize || quint8(frame[0]) != Start1 || quint8(frame[1]) != Start2)
        return {};
    const qsizetype len = WordAt(frame, kLenAt);
    // The bound keeps the SUM out: a 10-byte frame with LEN 6 gives 4 bytes, CMD plus a 2-byte
    // payload.
    return frame.sliced(kCmdAt, qBound<qsizetype>(0, len - 2, frame.size() - kCmdAt - 2));
}

QByteArrayView ReadReplyBody(QByteArrayView reply)
{
    if (reply.size() <= HeadSize)
        return {};
    const qsizetype len = WordAt(reply, kLenAt);
    return reply.sliced(HeadSize, qBound<qsizetype>(0, len - 4, reply.size() - HeadSize));
}

} // namespace ConfigFrame
