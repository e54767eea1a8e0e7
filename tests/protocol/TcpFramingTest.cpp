/*
 * Checks the framing of TCP packets with a two-byte big-endian length prefix. FramePacket and
 * FramePacketChecked add the prefix. TcpFrameCutter splits a bound connection's buffered stream
 * into packets until it needs more bytes or must close. FirstPacketOfRead takes only the first
 * packet of an unbound read. cutAll drives the cutter to its first non-Packet step; its remainder
 * is what a caller keeps and puts before the next read.
 */
#include "ProtocolTestBytes.h"
#include "engine/protocol/ProbePackets.h"
#include "engine/protocol/TcpFraming.h"

#include <gtest/gtest.h>

namespace {

TEST(FramePacket, PrefixesTheLengthBigEndian)
{
    EXPECT_EQ(FramePacket(QByteArray()), hex("00 00"));
    EXPECT_EQ(FramePacket(hex("f0 00")), hex("00 02 f0 00"));
    const QByteArray maxPacket = repeated('Z', MaxTcpPacketLength);
    // The prefix 04 3d shows MaxTcpPacketLength is 1085.
    EXPECT_EQ(FramePacket(maxPacket).left(2), hex("04 3d"));
    EXPECT_EQ(FramePacket(maxPacket).size(), MaxTcpPacketLength + 2);
}

TEST(FramePacket, WrapsTheLengthButTheCheckedVariantRefuses)
{
    const QByteArray largest = repeated('x', 0xFFFF);
    const QByteArray tooLong = repeated('x', 0x10001);
    EXPECT_EQ(FramePacket(largest).left(2), hex("ff ff"));
    // The length wraps to its low 16 bits (0x10001 becomes 00 01), yet the whole body is still
    // appended.
    EXPECT_EQ(FramePacket(tooLong).left(2), hex("00 01"));
    EXPECT_EQ(FramePacket(tooLong).size(), 0x10001 + 2);

    ASSERT_TRUE(FramePacketChecked(largest));
    EXPECT_EQ(*FramePacketChecked(largest), FramePacket(largest));
    EXPECT_FALSE(FramePacketChecked(tooLong));
    // 0x10000 is the first refused size; 0xFFFF, the largest that fits, is accepted.
    EXPECT_FALSE(FramePacketChecked(repeated('x', 0x10000)));
}

// Runs the cutter to its first stop and notes what it yielded.
struct CutResult {
    QList<QByteArray> packets;
    TcpFrameStep::Kind stop;
    // Compared only when the stop is NeedMore; the Close cases leave it unchecked.
    QByteArray remainder;
};

CutResult cutAll(const QByteArray& buffer, qsizetype maxLength = MaxTcpPacketLength)
{
    TcpFrameCutter cutter(buffer, maxLength);
    CutResult result;
    for (;;) {
        TcpFrameStep step = cutter.next();
        // Any non-Packet step ends the run, so bytes after a Close are never cut.
        if (step.kind != TcpFrameStep::Packet) {
            result.stop = step.kind;
            result.remainder = cutter.remainder();
            return result;
        }
        result.packets.append(step.packet);
    }
}

TEST(TcpFrameCutter, CutsTheStreamOfABoundConnection)
{
    const QByteArray login = hex("01 62 76 67 70 72 73 30 31");
    const QByteArray data = hex("5a 41 42");
    const QByteArray big = repeated('\x50', MaxTcpPacketLength);
    const struct {
        const char* name;
        QByteArray buffer;
        QList<QByteArray> packets;
        TcpFrameStep::Kind stop;
        QByteArray remainder;
    } cases[] = {
        {"empty", {}, {}, TcpFrameStep::NeedMore, {}},
        {"one byte stays", hex("00"), {}, TcpFrameStep::NeedMore, hex("00")},
        {"one whole packet", FramePacket(data), {data}, TcpFrameStep::NeedMore, {}},
        {"two whole and half a third", FramePacket(login) + FramePacket(data) + FramePacket(data).left(3),
         {login, data}, TcpFrameStep::NeedMore, FramePacket(data).left(3)},
        {"length field alone stays", FramePacket(data) + hex("00 03"), {data}, TcpFrameStep::NeedMore, hex("00 03")},
        {"whole packet then one byte", FramePacket(data) + hex("00"), {data}, TcpFrameStep::NeedMore, hex("00")},
        {"length 0 is skipped", hex("00 00") + FramePacket(data) + hex("00 00"), {data}, TcpFrameStep::NeedMore, {}},
        {"length 1 is a packet", hex("00 01 02"), {hex("02")}, TcpFrameStep::NeedMore, {}},
        {"length 1085 is accepted", FramePacket(big), {big}, TcpFrameStep::NeedMore, {}},
        {"length 1086 closes", FramePacket(data) + hex("04 3e") + repeated('x', 1086), {data}, TcpFrameStep::Close, {}},
        {"a browser request closes", QByteArray("GET / HTTP/1.1\r\n"), {}, TcpFrameStep::Close, {}},
        {"length 1086 closes even when incomplete", hex("04 3e 5a"), {}, TcpFrameStep::Close, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CutResult result = cutAll(c.buffer);
        EXPECT_EQ(result.packets, c.packets);
        EXPECT_EQ(result.stop, c.stop);
        if (c.stop == TcpFrameStep::NeedMore) {
            EXPECT_EQ(result.remainder, c.remainder);
        }
    }
}

TEST(TcpFrameCutter, TheThirdPacketIsWholeOnceItsRestArrives)
{
    const QByteArray third = hex("5b 01 02 03 04");
    const QByteArray stream = FramePacket(hex("02 31 32 33 34 35 36 37 38")) + FramePacket(hex("5a 41")) + FramePacket(third);
    // The third frame is 2 + 5 = 7 bytes, so the first read holds its length and two body bytes as
    // the remainder.
    const qsizetype firstRead = stream.size() - 3;

    CutResult first = cutAll(stream.left(firstRead));
    EXPECT_EQ(first.packets.size(), 2);
    CutResult second = cutAll(first.remainder + stream.mid(firstRead));
    EXPECT_EQ(second.packets, QList<QByteArray>{third});
    EXPECT_TRUE(second.remainder.isEmpty());
}

TEST(TcpFrameCutter, CloseIsFinalAndTheCallerMayStopMidway)
{
    TcpFrameCutter cutter(FramePacket(hex("5a 01")) + hex("ff ff") + FramePacket(hex("5a 02")));
    EXPECT_EQ(cutter.next().kind, TcpFrameStep::Packet);
    // ff ff exceeds the limit; the framed 5a 02 after it is never yielded.
    EXPECT_EQ(cutter.next().kind, TcpFrameStep::Close);
    // Once Close is returned, each later call also returns Close.
    EXPECT_EQ(cutter.next().kind, TcpFrameStep::Close);
}

TEST(TcpFrameCutter, PacketsOutliveChangesToTheCallersBuffer)
{
    QByteArray buffer = FramePacket(hex("5a 01")) + FramePacket(hex("5a 02"));
    TcpFrameCutter cutter(buffer);
    const TcpFrameStep first = cutter.next();
    // The test expects both the returned packet and the next cut to survive the caller clearing
    // its buffer.
    buffer.clear(); // e.g. a login handler emptying the receive buffer
    EXPECT_EQ(first.packet, hex("5a 01"));
    EXPECT_EQ(cutter.next().packet, hex("5a 02"));
}

TEST(TcpFrameCutter, WithoutALimitEveryLengthIsAFrame)
{
    const QByteArray big = repeated('Z', 5000);
    // With MaxFramedPacketLength as the limit, a 5000-byte frame passes where 1085 would close.
    const CutResult result = cutAll(FramePacket(big) + FramePacket(hex("01 00")), MaxFramedPacketLength);
    EXPECT_EQ(result.packets, (QList<QByteArray>{big, hex("01 00")}));
}

TEST(FirstPacketOfRead, TakesOnlyTheFirstPacketOfAnUnboundRead)
{
    // A 15-byte login, which frames with length 00 0f.
    const QByteArray login = hex("01 62 76 67 70 72 73 30 31 37 30 34 39 31 38");
    const struct {
        const char* name;
        QByteArray read;
        FirstPacketResult::Kind kind;
        QByteArray packet;
    } cases[] = {
        {"nothing", {}, FirstPacketResult::Nothing, {}},
        {"one byte", hex("00"), FirstPacketResult::Nothing, {}},
        {"length field only", hex("00 0f"), FirstPacketResult::Nothing, {}},
        {"length 1 is too short", hex("00 01 02"), FirstPacketResult::Nothing, {}},
        {"length 2 with one byte read", hex("00 02 f0"), FirstPacketResult::Nothing, {}},
        {"length 0", hex("00 00 5a 41"), FirstPacketResult::Nothing, {}},
        {"probe as sent, length one too many", TcpProbeBytes(), FirstPacketResult::Packet, hex("f0 00")},
        {"probe framed correctly", hex("00 02 f0 00"), FirstPacketResult::Packet, hex("f0 00")},
        {"the rest of the read is dropped", FramePacket(login) + FramePacket(hex("5a 41")), FirstPacketResult::Packet, login},
        {"a login cut short by the read", FramePacket(login).left(12), FirstPacketResult::Packet, login.left(10)},
        {"length 1085", hex("04 3d 01 02"), FirstPacketResult::Packet, hex("01 02")},
        {"length 1086 closes", hex("04 3e 01 02"), FirstPacketResult::Close, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In these cases, fewer than two present body bytes give Nothing. A body cut short by the
        // read is returned as far as it goes, e.g. length 15 with 10 bytes gives 10. Everything
        // after the first frame is dropped.
        const FirstPacketResult result = FirstPacketOfRead(c.read);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.packet, c.packet);
    }
}

} // namespace
