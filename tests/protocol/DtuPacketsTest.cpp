/*
 * Checks the layouts of the packets a DTU sends and the parsers that read them back, including how
 * each parser treats packets cut short. Also checks the probe packets and their classification.
 */
#include "ProtocolTestBytes.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/ProbePackets.h"

#include <gtest/gtest.h>

namespace {

const QByteArray Id = "bvgprs01";
const QByteArray Password = "704918";

// The 8-byte ID follows the type byte in every packet here except the TCP data packets, which have
// none. A heartbeat's temperature is padded with zero bytes to 8, so "25" gets six.
TEST(DtuPackets, EveryPacketHasItsLayout)
{
    const struct {
        const char* name;
        QByteArray built;
        QByteArray expected;
    } cases[] = {
        {"heartbeat", BuildHeartbeat(Id), hex("02") + Id},
        {"heartbeat with temperature", BuildHeartbeat(Id, QByteArrayView("12345678")), hex("02") + Id + "12345678"},
        {"short temperature is padded", BuildHeartbeat(Id, QByteArrayView("25")), hex("02") + Id + "25" + repeated(0, 6)},
        {"logout", BuildLogout(Id), hex("03") + Id},
        {"alarm", BuildAlarm(Id, 4), hex("04") + Id + hex("04")},
        {"ping reply", BuildPingReply(Id), hex("05") + Id},
        {"type 0x06", BuildRemoteDataPacket(Id, hex("aa bb cc")), hex("06") + Id + hex("aa bb cc")},
        {"type 0x06, empty", BuildRemoteDataPacket(Id, {}), hex("06") + Id},
        {"remote reply", BuildRemotePacket(rtExpansion, Id, Password, hex("04 00 03 00 01")),
         hex("20") + Id + Password + hex("04 00 03 00 01")},
        {"TCP 'Z'", BuildDataPacket(ptData, "AB"), hex("5a 41 42")},
        {"TCP '\\'", BuildDataPacket(ptData3, {}), hex("5c")},
        {"TCP 'P'", BuildTcpSeqData(0xFFFFFFFE, "A"), hex("50 ff ff ff fe 41")},
        {"UDP 'Z'", BuildUdpData(ptData, Id, hex("41")), hex("5a") + Id + hex("41")},
        {"UDP '['", BuildUdpData(ptData2, Id, {}), hex("5b") + Id},
        {"UDP 'P'", BuildUdpSeqData(Id, 5, "xy"), hex("50") + Id + hex("00 00 00 05") + "xy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.name;
}

// A temperature is reported only when at least 8 bytes follow the ID: 7 give none and 9 give the
// first 8. A short packet yields as much ID as is there.
TEST(ParseHeartbeat, TemperatureOnlyWithAllEightBytes)
{
    const struct {
        QByteArray packet;
        QByteArray id;
        std::optional<QByteArray> temperature;
    } cases[] = {
        {hex("02") + Id, Id, {}},
        {hex("02") + Id + "1234567", Id, {}},
        {hex("02") + Id + "12345678", Id, QByteArray("12345678")},
        {hex("02") + Id + "123456789", Id, QByteArray("12345678")},
        {hex("02 62 76"), "bv", {}},
        {hex("02"), "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet.toHex(' ').toStdString());
        const HeartbeatFields f = ParseHeartbeat(c.packet);
        EXPECT_EQ(f.id, c.id);
        EXPECT_EQ(f.temperature, c.temperature);
    }
}

// An alarm is exactly 10 bytes: the type, the 8-byte ID and the code. One byte more or less, or no
// bytes at all, gives no result.
TEST(ParseAlarm, OnlyExactlyTenBytesCount)
{
    const auto alarm = ParseAlarm(BuildAlarm(Id, 0x07));
    ASSERT_TRUE(alarm);
    EXPECT_EQ(alarm->id, Id);
    EXPECT_EQ(alarm->code, 0x07);
    EXPECT_FALSE(ParseAlarm(BuildAlarm(Id, 0x07) + hex("00")));
    EXPECT_FALSE(ParseAlarm(BuildAlarm(Id, 0x07).left(9)));
    EXPECT_FALSE(ParseAlarm({}));
}

TEST(PacketId, IsTheIdAsFarAsPresent)
{
    // PacketId takes up to 8 bytes after the type byte and ignores what follows; a short packet
    // gives fewer bytes, or none.
    EXPECT_EQ(PacketId(BuildLogout(Id) + "extra"), Id);
    EXPECT_EQ(PacketId(BuildPingReply(Id)), Id);
    EXPECT_EQ(PacketId(hex("05 31 32")), "12");
    EXPECT_EQ(PacketId(hex("05")), QByteArray());
}

TEST(ParseRemoteData, DataFollowsTheId)
{
    // The data is everything after the type byte and the ID; the 2-byte packet 06 31 still yields
    // the ID "1".
    const RemoteDataFields f = ParseRemoteData(BuildRemoteDataPacket(Id, "abc"));
    EXPECT_EQ(f.id, Id);
    EXPECT_EQ(f.data, "abc");
    EXPECT_TRUE(ParseRemoteData(BuildRemoteDataPacket(Id, {})).data.isEmpty());
    EXPECT_EQ(ParseRemoteData(hex("06 31")).id, "1");
}

TEST(ParseRemotePacket, ReadsTypeIdPasswordAndPayload)
{
    const RemotePacketFields f = ParseRemotePacket(BuildRemotePacket(rtUpgrade, Id, Password, hex("f0")));
    EXPECT_EQ(f.type, ptRemoteUpgrade);
    EXPECT_EQ(f.id, Id);
    EXPECT_EQ(f.password, Password);
    EXPECT_EQ(f.payload, hex("f0"));

    // Cut to 12 bytes, the packet keeps its whole ID and the first 3 password bytes, with no
    // payload: 1 + 8 + 3.
    const RemotePacketFields shortOne = ParseRemotePacket(BuildRemotePacket(rtConfig, Id, Password, {}).left(12));
    EXPECT_EQ(shortOne.id, Id);
    EXPECT_EQ(shortOne.password, "704");
    EXPECT_TRUE(shortOne.payload.isEmpty());
}

// TCP data has no ID. A 'P' packet carries a 4-byte big-endian sequence before the payload, and
// one cut inside those 4 bytes gets no sequence and no payload. UDP data puts the 8-byte ID before
// all this, and an empty packet parses as type 0.
TEST(ParseData, TcpAndUdpPayloadsAndSequenceNumbers)
{
    const struct {
        const char* name;
        DataFields parsed;
        quint8 type;
        QByteArray id;
        std::optional<quint32> sequence;
        QByteArray payload;
    } cases[] = {
        {"TCP 'Z'", ParseTcpData(hex("5a 41 42")), ptData, {}, {}, "AB"},
        {"TCP 'Z' without data", ParseTcpData(hex("5a")), ptData, {}, {}, {}},
        {"TCP 'P'", ParseTcpData(BuildTcpSeqData(4294967295u, "A")), ptSeqData, {}, 4294967295u, "A"},
        {"TCP 'P' without data", ParseTcpData(BuildTcpSeqData(6, {})), ptSeqData, {}, 6, {}},
        {"TCP 'P' cut inside the sequence", ParseTcpData(hex("50 00 00 01")), ptSeqData, {}, {}, {}},
        {"UDP '['", ParseUdpData(BuildUdpData(ptData2, Id, "xyz")), ptData2, Id, {}, "xyz"},
        {"UDP 'Z' of 9 bytes", ParseUdpData(BuildUdpData(ptData, Id, {})), ptData, Id, {}, {}},
        {"UDP 'Z' cut inside the ID", ParseUdpData(hex("5a 62 76")), ptData, "bv", {}, {}},
        {"UDP 'P'", ParseUdpData(BuildUdpSeqData(Id, 7, "q")), ptSeqData, Id, 7, "q"},
        {"UDP 'P' cut inside the sequence", ParseUdpData((hex("50") + Id + hex("00 00 00"))), ptSeqData, Id, {}, {}},
        {"empty packet", ParseTcpData({}), 0, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.parsed.type, c.type);
        EXPECT_EQ(c.parsed.id, c.id);
        EXPECT_EQ(c.parsed.sequence, c.sequence);
        EXPECT_EQ(c.parsed.payload, c.payload);
    }
}

TEST(Probe, PacketsAndTheirClassification)
{
    // TcpProbeBytes is the probe request with the two bytes 00 03 in front of it.
    EXPECT_EQ(BuildProbeRequest(), hex("f0 00"));
    EXPECT_EQ(BuildProbeAnswer(), hex("f0 01"));
    EXPECT_EQ(TcpProbeBytes(), hex("00 03 f0 00"));

    // In these cases a leading f0 marks a probe: f0 00 is a request, f0 01 an answer, and another
    // second byte or none gives Other. A packet not starting with f0, or an empty one, is
    // NotProbe.
    const struct {
        QByteArray packet;
        ProbeKind kind;
    } cases[] = {
        {hex("f0 00"), ProbeKind::Request}, {hex("f0 01"), ProbeKind::Answer}, {hex("f0 02"), ProbeKind::Other},
        {hex("f0"), ProbeKind::Other},      {hex("5a 00"), ProbeKind::NotProbe}, {{}, ProbeKind::NotProbe},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyProbe(c.packet), c.kind) << c.packet.toHex(' ').toStdString();

    // Only exactly f0 01 is a TCP probe answer; a shorter packet, a longer one or one with two
    // bytes in front is not.
    EXPECT_TRUE(IsTcpProbeAnswer(hex("f0 01")));
    EXPECT_FALSE(IsTcpProbeAnswer(hex("f0")));
    EXPECT_FALSE(IsTcpProbeAnswer(hex("f0 01 00")));
    EXPECT_FALSE(IsTcpProbeAnswer(hex("00 02 f0 01")));
}

} // namespace
