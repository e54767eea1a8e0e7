/*
 * Writes and cuts TCP frames that carry a 2-byte big-endian length prefix. FramePacket and its
 * checked variant add the prefix. TcpFrameCutter walks its own copy of a buffer by offset, and
 * TakeFrame removes each frame from the caller's stream in place. FirstPacketOfRead looks at only
 * the first packet of a read. Each reader rejects an oversized length before waiting for that
 * frame's bytes.
 */
#include "engine/protocol/TcpFraming.h"

#include "engine/protocol/ByteFields.h"

#include <algorithm>

QByteArray FramePacket(QByteArrayView packet)
{
    QByteArray frame;
    frame.reserve(FrameHeaderLength + packet.size());
    // The length wraps above 0xFFFF: a 0x10000-byte packet is framed with length 0.
    AppendU16BE(frame, quint16(packet.size() & 0xFFFF));
    frame.append(packet);
    return frame;
}

std::optional<QByteArray> FramePacketChecked(QByteArrayView packet)
{
    // 65535 bytes is the largest packet accepted.
    if (packet.size() > MaxFramedPacketLength)
        return std::nullopt;
    return FramePacket(packet);
}

TcpFrameCutter::TcpFrameCutter(QByteArray buffer, qsizetype maxPacketLength)
    : buffer_(std::move(buffer)), maxPacketLength_(maxPacketLength)
{
}

TcpFrameStep TcpFrameCutter::next()
{
    for (;;) {
        const auto length = ReadU16BE(buffer_, offset_);
        if (!length)
            return {TcpFrameStep::NeedMore, {}};
        // The limit is checked before completeness, so an oversized length closes at once; offset_
        // stays put, and every later next() returns Close again.
        if (*length > maxPacketLength_)
            return {TcpFrameStep::Close, {}};
        const qsizetype packetOffset = offset_ + FrameHeaderLength;
        // With a buffer of 00 05 F0, only 1 of 5 bytes is present: the result is NeedMore and
        // offset_ still points at the length field.
        if (buffer_.size() - packetOffset < *length)
            return {TcpFrameStep::NeedMore, {}};
        offset_ = packetOffset + *length;
        // A zero-length frame has already been passed over by moving offset_ 2 bytes, and the loop
        // reads the next header.
        if (*length == 0)
            continue;
        return {TcpFrameStep::Packet, buffer_.sliced(packetOffset, *length)};
    }
}

QByteArray TcpFrameCutter::remainder() const
{
    return buffer_.sliced(offset_);
}

TcpFrameStep TakeFrame(QByteArray& stream, qsizetype maxPacketLength)
{
    for (;;) {
        const auto length = ReadU16BE(stream, 0);
        if (!length)
            return {TcpFrameStep::NeedMore, {}};
        if (*length > maxPacketLength)
            return {TcpFrameStep::Close, {}};
        if (stream.size() - FrameHeaderLength < *length)
            return {TcpFrameStep::NeedMore, {}};
        // The packet is copied out before its frame is removed from the stream.
        QByteArray packet = stream.sliced(FrameHeaderLength, *length);
        // Off the front: no bytes move.
        stream.remove(0, FrameHeaderLength + *length);
        if (*length == 0)
            continue;
        return {TcpFrameStep::Packet, std::move(packet)};
    }
}

FirstPacketResult FirstPacketOfRead(QByteArrayView read)
{
    const auto length = ReadU16BE(read, 0);
    if (!length)
        return {FirstPacketResult::Nothing, {}};
    if (*length > MaxTcpPacketLength)
        return {FirstPacketResult::Close, {}};
    // A read that ends early gives a shorter packet: 00 03 F0 00 yields F0 00.
    const QByteArrayView packet = FieldAsFarAsPresent(read, FrameHeaderLength, *length);
    // A length of 0 or 1, or a read ending after one packet byte, gives Nothing.
    if (packet.size() < 2)
        return {FirstPacketResult::Nothing, {}};
    return {FirstPacketResult::Packet, packet.toByteArray()};
}
