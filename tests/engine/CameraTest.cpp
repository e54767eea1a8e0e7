// A serial camera behind a TCP DTU, played by the test through the DTU's
// first-port data.
#include "OnlineDtuFixture.h"
#include "engine/KPZCameraController.h"
#include "engine/protocol/CenterPackets.h"

namespace {

// Bit by bit, apart from the controller's table.
uint16_t crcBitwise(const QByteArray& bytes)
{
    uint16_t crc = 0;
    for (char c : bytes) {
        crc ^= uint16_t(uint8_t(c) << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

QByteArray le16(uint32_t v)
{
    QByteArray b;
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
    return b;
}

// A frame as the camera sends it: header, command, length, data, CRC.
QByteArray frame(uint8_t command, const QByteArray& data, int crcDelta = 0)
{
    QByteArray f = QByteArray::fromHex("90EB01") + char(command) + le16(uint32_t(data.size())) + data;
    return f + le16(uint16_t(crcBitwise(f.mid(2)) + crcDelta));
}

QByteArray imageInfo(uint32_t imageSize, uint16_t packetCount)
{
    QByteArray data = QByteArray(1, '\x00');
    data += le16(imageSize & 0xFFFF) + le16(imageSize >> 16) + le16(packetCount);
    return frame(0x30, data);
}

// Image bytes that hold no FF D9 by accident.
QByteArray imageBytes(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + seed) % 0xF0);
    return b;
}

// A packet as received: 9 leading bytes, the image bytes, 2 trailing bytes.
QByteArray packet(const QByteArray& image)
{
    return QByteArray(9, '\xA5') + image + QByteArray(2, '\x5A');
}

struct CameraFixture : OnlineDtuFixture {
    quoritest::ScriptedTcpDtu dtu;
    void SetUp() override
    {
        OnlineDtuFixture::SetUp();
        loginTcp(dtu);
    }
    TKPZCameraController& camera() { return *channel()->CameraIfAny(); }

    void reply(const QByteArray& payload) { dtu.send(BuildDataPacket(ptData, payload)); }
    // Delivers a payload in 'Z' packets of at most `piece` bytes.
    void replyInPieces(const QByteArray& payload, int piece)
    {
        for (qsizetype at = 0; at < payload.size(); at += piece)
            reply(payload.mid(at, piece));
    }

    // The next command the center sent to the camera.
    QByteArray command()
    {
        QByteArray p;
        if (!dtu.next(p))
            return "nothing";
        return p.startsWith(char(ptData)) ? p.mid(1) : "not first-port data: " + p.toHex();
    }

    // Waits until the center has handled what was sent so far, and checks
    // it sent nothing to the camera meanwhile.
    void expectNoCommand()
    {
        dtu.send(BuildHeartbeat(id));
        ASSERT_TRUE(quoritest::waitUntil([&] { return dtu.packets.contains(BuildHeartbeatAccepted(id)); }));
        quoritest::pump(30); // queued commands would be out by now
        for (const QByteArray& p : dtu.packets)
            EXPECT_EQ(p, BuildHeartbeatAccepted(id)) << "unexpected " << p.toHex().constData();
        dtu.packets.clear();
    }

    // Snapshot, second command and image information, as a camera answers them.
    void reachReceiving(uint16_t packetCount)
    {
        engine().GetPic(id);
        ASSERT_EQ(command(), frame(0x32, QByteArray::fromHex("000C")));
        reply(frame(0x32, QByteArray::fromHex("00")));
        ASSERT_EQ(command(), frame(0x34, QByteArray::fromHex("0500")));
        reply(QByteArray::fromHex("90EB0134"));
        ASSERT_EQ(command(), frame(0x30, QByteArray::fromHex("0301")));
        reply(imageInfo(9000, packetCount));
        ASSERT_EQ(command(), frame(0x31, le16(0)));
        ASSERT_EQ(camera().CameraState, 4);
        ASSERT_EQ(camera().PacketCount, packetCount);
        ASSERT_EQ(camera().ImageSize, 9000);
    }
};

} // namespace

TEST(CameraFrames, CrcIsXmodemLowByteFirst)
{
    EXPECT_EQ(CalcXmodemCrc("123456789"), QByteArray::fromHex("C331"));
    EXPECT_EQ(CalcXmodemCrc(""), QByteArray::fromHex("0000"));
    const QByteArray data = imageBytes(300, 3);
    EXPECT_EQ(CalcXmodemCrc(data), le16(crcBitwise(data)));
    EXPECT_EQ(BuildCameraFrame(0x31, QByteArray::fromHex("0201")), frame(0x31, QByteArray::fromHex("0201")));
}

TEST_F(CameraFixture, MultiPacketImageIsFetchedInOrderAndReported)
{
    ASSERT_NO_FATAL_FAILURE(reachReceiving(3));
    const QByteArray part0 = imageBytes(3072, 1);
    const QByteArray part1 = imageBytes(3072, 2);
    const QByteArray part2 = imageBytes(500, 3) + QByteArray::fromHex("FFD9");

    // Packet 0 in four payloads: nothing is asked until 3083 bytes are in.
    const QByteArray packet0 = packet(part0);
    replyInPieces(packet0.left(3000), 1000);
    ASSERT_NO_FATAL_FAILURE(expectNoCommand());
    reply(packet0.mid(3000));
    ASSERT_EQ(command(), frame(0x31, le16(1)));

    // Packet 1 with 4 bytes more in its last payload: they join the image.
    const QByteArray packet1 = packet(part1) + QByteArray::fromHex("01020304");
    replyInPieces(packet1, 1084);
    ASSERT_EQ(command(), frame(0x31, le16(2)));

    // The last packet is complete with its end marker.
    const QByteArray packet2 = packet(part2);
    reply(packet2.left(300));
    ASSERT_NO_FATAL_FAILURE(expectNoCommand());
    EXPECT_FALSE(events.lines.join('\n').contains("JPG"));
    reply(packet2.mid(300));

    const QByteArray image = part0 + packet1.mid(9, packet1.size() - 11) + part2;
    ASSERT_TRUE(waitForLine("JPG ABC00001 " + RecordingEvents::hex(image)));
    EXPECT_EQ(camera().CameraState, 0);
    EXPECT_EQ(channel()->Extras().JpegBuffer, image);
    ASSERT_NO_FATAL_FAILURE(expectNoCommand());
}

TEST_F(CameraFixture, RepliesThatDoNotFitTheStateAreIgnored)
{
    engine().GetPic(id);
    ASSERT_EQ(command(), frame(0x32, QByteArray::fromHex("000C")));

    // State 1: a wrong CRC, or another command, stalls it.
    reply(frame(0x32, QByteArray::fromHex("00"), 1));
    reply(frame(0x34, QByteArray::fromHex("00")));
    ASSERT_NO_FATAL_FAILURE(expectNoCommand());
    EXPECT_EQ(camera().CameraState, 1);

    reply(frame(0x32, QByteArray::fromHex("00")));
    ASSERT_EQ(command(), frame(0x34, QByteArray::fromHex("0500")));
    // State 2 takes any 90 EB 01 34, but nothing else.
    reply(QByteArray::fromHex("90EB0132"));
    ASSERT_NO_FATAL_FAILURE(expectNoCommand());
    reply(QByteArray::fromHex("90EB0134FFFF"));
    ASSERT_EQ(command(), frame(0x30, QByteArray::fromHex("0301")));

    // State 3: a wrong CRC, or a reply too short for the packet count.
    QByteArray badInfo = imageInfo(100, 1);
    badInfo[badInfo.size() - 1] = char(badInfo.at(badInfo.size() - 1) ^ 1);
    reply(badInfo);
    const QByteArray shortInfo = QByteArray::fromHex("90EB01300700000000");
    reply(shortInfo + le16(crcBitwise(shortInfo.mid(2))));
    ASSERT_NO_FATAL_FAILURE(expectNoCommand());
    EXPECT_EQ(camera().CameraState, 3);

    // A new GetPic starts over.
    engine().GetPic(id);
    EXPECT_EQ(camera().CameraState, 1);
    ASSERT_EQ(command(), frame(0x32, QByteArray::fromHex("000C")));
}

TEST_F(CameraFixture, SinglePacketImageWaitsForTheEndMarker)
{
    ASSERT_NO_FATAL_FAILURE(reachReceiving(1));
    const QByteArray image = QByteArray::fromHex("FFD8") + imageBytes(100, 5) + QByteArray::fromHex("FFD9");
    const QByteArray only = packet(image);
    reply(only.left(50));
    ASSERT_NO_FATAL_FAILURE(expectNoCommand());
    EXPECT_EQ(camera().CameraState, 4);
    reply(only.mid(50));
    ASSERT_TRUE(waitForLine("JPG ABC00001 " + RecordingEvents::hex(image)));
    EXPECT_EQ(camera().CameraState, 0);
}

TEST_F(CameraFixture, ClosingTheLinkMakesTheCameraIdle)
{
    engine().GetPic(id);
    ASSERT_EQ(command(), frame(0x32, QByteArray::fromHex("000C")));
    EXPECT_EQ(engine().CloseLink(id), 0);
    EXPECT_EQ(camera().CameraState, 0);
}
