/*
 * Checks the login packet's fixed layout in both directions. BuildLoginPacket places each field at
 * a fixed offset, pads it with zeros and cuts it to its width and to a requested length.
 * ParseLogin reads the fields back, trims text fields, and treats any field the packet ends inside
 * as absent or defaulted. Most tests build one full login and cut it with left() at each field
 * boundary, then parse it once as TCP and once as UDP.
 */
#include "ProtocolTestBytes.h"
#include "engine/protocol/LoginPacket.h"

#include <gtest/gtest.h>

namespace {

// A full login with every field set, so that any shift of an offset shows.
LoginPacketFields fullFields()
{
    LoginPacketFields f;
    f.id = "bvgprs01";
    f.password = "704918";
    f.ownAddress = {10, 0, 200, 255};
    f.ownPort = 0x2710;
    f.phone = "13800000000";
    f.heartbeatInterval = 60;
    f.identity = "ident-1";
    f.counterA = 0x01020304;
    f.counterB = 0x05060708;
    f.version = "V2.1 DUZ";
    // Two bytes in a 32-byte field, so the expected packet ends in 30 zero bytes.
    f.extraInfo = hex("41 42");
    return f;
}

TEST(BuildLoginPacket, LaysOutEveryFieldAtItsOffset)
{
    const QByteArray packet = BuildLoginPacket(fullFields());
    // 1 type + 8 id + 6 password + 4 address + 2 port + 16 phone + 2 heartbeat + 16 identity + 4 +
    // 4 counters + 32 version + 32 extra = 127.
    ASSERT_EQ(packet.size(), 127);
    // Text fields are zero-padded to their width and numbers are big-endian, e.g. heartbeat 60
    // becomes 00 3c and port 0x2710 becomes 27 10.
    const QByteArray expected = hex("01") + "bvgprs01" + "704918" + hex("0a 00 c8 ff 27 10") + "13800000000"
        + repeated(0, 5) + hex("00 3c") + "ident-1" + repeated(0, 9) + hex("01 02 03 04 05 06 07 08") + "V2.1 DUZ"
        + repeated(0, 24) + hex("41 42") + repeated(0, 30);
    EXPECT_EQ(packet, expected);
}

TEST(BuildLoginPacket, CutsToTheRequestedLengthAndFieldsToTheirWidths)
{
    // Length 15 ends right after the password; a shorter request is raised to 15 and a longer one
    // is capped at 127.
    EXPECT_EQ(BuildLoginPacket(fullFields(), 15), hex("01") + "bvgprs01" + "704918");
    EXPECT_EQ(BuildLoginPacket(fullFields(), 3).size(), 15);
    EXPECT_EQ(BuildLoginPacket(fullFields(), 500).size(), 127);

    LoginPacketFields f;
    f.id = "abc";
    f.password = "1234567";
    f.phone = "12345678901234567890";
    // Id "abc" is padded to 8 bytes, password cut to 6, the unset address and port are 6 zero
    // bytes, and the 20-digit phone is cut to its 16-byte width: 1+8+6+6+16 = 37.
    EXPECT_EQ(BuildLoginPacket(f, 37), hex("01") + "abc" + repeated(0, 5) + "123456" + repeated(0, 6) + "1234567890123456");
}

TEST(BuildLoginPacket, TheVirtualDtusDefaultLogin)
{
    LoginPacketFields f;
    f.id = "bvgprs01";
    f.password = "704918";
    f.ownAddress = {127, 0, 0, 1};
    f.ownPort = 10000;
    f.phone = "13912345678";
    // ThroughPhoneLength cuts just after the phone field: 1+8+6+6+16 = 37 bytes.
    EXPECT_EQ(BuildLoginPacket(f, LoginLayout::ThroughPhoneLength),
              hex("01") + "bvgprs01" + "704918" + hex("7f 00 00 01 27 10") + "13912345678" + repeated(0, 5));
}

TEST(ParseLogin, ReadsAFullLogin)
{
    const LoginFields f = ParseLogin(BuildLoginPacket(fullFields()), LinkTransport::Tcp);
    EXPECT_EQ(f.id, "bvgprs01");
    EXPECT_EQ(f.password, "704918");
    ASSERT_TRUE(f.localAddr);
    EXPECT_EQ(DottedIPv4(*f.localAddr), QStringLiteral("10.0.200.255"));
    // The port bytes 27 10 read as 10000.
    EXPECT_EQ(f.localPort, 10000);
    EXPECT_EQ(f.phone, "13800000000");
    EXPECT_EQ(f.heartbeatInterval, 60);
    EXPECT_EQ(f.identity, "ident-1");
    EXPECT_EQ(f.counterA, 0x01020304u);
    EXPECT_EQ(f.counterB, 0x05060708u);
    EXPECT_EQ(f.version, "V2.1 DUZ");
    // Trailing zeros of extra info are kept; only text fields are trimmed.
    EXPECT_EQ(f.extraInfo, hex("41 42") + repeated(0, 30));

    // Over UDP the extra info is left empty while the version is still read.
    const LoginFields udp = ParseLogin(BuildLoginPacket(fullFields()), LinkTransport::Udp);
    EXPECT_TRUE(udp.extraInfo.isEmpty());
    EXPECT_EQ(udp.version, "V2.1 DUZ");
}

TEST(ParseLogin, TrimsControlBytesAndBlanksAtBothEndsOnly)
{
    LoginPacketFields in;
    in.phone = hex("20 09") + "139 12" + hex("00 1f 20");
    in.identity = hex("01 20 21 20 7f");
    in.version = repeated(' ', 32);
    const LoginFields f = ParseLogin(BuildLoginPacket(in), LinkTransport::Tcp);
    // Bytes up to 0x20 are trimmed at both ends (blank, tab, NUL, 0x1f), but the inner blank
    // stays.
    EXPECT_EQ(f.phone, "139 12");
    // 0x7f is not trimmed, so only the leading 01 and blank go.
    EXPECT_EQ(f.identity, hex("21 20 7f"));
    EXPECT_TRUE(f.version.isEmpty());
}

// What each length of a short login yields; the rest of the packet is the
// full login's.
struct ShortLoginCase {
    qsizetype length;
    std::optional<quint32> localAddr;
    std::optional<quint16> localPort;
    QByteArray phone;
    // A heartbeat that is not fully present defaults by transport: 240 for TCP, 3600 for UDP.
    quint16 tcpHeartbeat;
    quint16 udpHeartbeat;
    QByteArray identity;
    quint32 counterA;
    quint32 counterB;
    QByteArray version;
    QByteArray extraInfo;
};

TEST(ParseLogin, ShortLoginsReadWhatIsPresent)
{
    const quint32 addr = 0x0A00C8FF; // 10.0.200.255
    // Each length is at, or one byte inside, a field boundary. Address needs 19 bytes, port 21,
    // phone 37, heartbeat 39, counterA 59, counterB 63. A number cut short reads as absent or 0,
    // while text keeps its present bytes (26 gives "13800").
    const ShortLoginCase cases[] = {
        {15, {}, {}, "", 240, 3600, "", 0, 0, "", ""},
        {16, {}, {}, "", 240, 3600, "", 0, 0, "", ""},
        {18, {}, {}, "", 240, 3600, "", 0, 0, "", ""},
        {19, addr, {}, "", 240, 3600, "", 0, 0, "", ""},
        {20, addr, {}, "", 240, 3600, "", 0, 0, "", ""},
        {21, addr, 10000, "", 240, 3600, "", 0, 0, "", ""},
        {26, addr, 10000, "13800", 240, 3600, "", 0, 0, "", ""},
        {37, addr, 10000, "13800000000", 240, 3600, "", 0, 0, "", ""},
        {38, addr, 10000, "13800000000", 240, 3600, "", 0, 0, "", ""},
        {39, addr, 10000, "13800000000", 60, 60, "", 0, 0, "", ""},
        {42, addr, 10000, "13800000000", 60, 60, "ide", 0, 0, "", ""},
        {58, addr, 10000, "13800000000", 60, 60, "ident-1", 0, 0, "", ""},
        {59, addr, 10000, "13800000000", 60, 60, "ident-1", 0x01020304, 0, "", ""},
        {62, addr, 10000, "13800000000", 60, 60, "ident-1", 0x01020304, 0, "", ""},
        {63, addr, 10000, "13800000000", 60, 60, "ident-1", 0x01020304, 0x05060708, "", ""},
        {67, addr, 10000, "13800000000", 60, 60, "ident-1", 0x01020304, 0x05060708, "V2.1", ""},
        {96, addr, 10000, "13800000000", 60, 60, "ident-1", 0x01020304, 0x05060708, "V2.1 DUZ", hex("41")},
    };
    const QByteArray full = BuildLoginPacket(fullFields());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const QByteArray packet = full.left(c.length);
        const LoginFields tcp = ParseLogin(packet, LinkTransport::Tcp);
        EXPECT_EQ(tcp.id, "bvgprs01");
        EXPECT_EQ(tcp.password, "704918");
        EXPECT_EQ(tcp.localAddr, c.localAddr);
        EXPECT_EQ(tcp.localPort, c.localPort);
        EXPECT_EQ(tcp.phone, c.phone);
        EXPECT_EQ(tcp.heartbeatInterval, c.tcpHeartbeat);
        EXPECT_EQ(tcp.identity, c.identity);
        EXPECT_EQ(tcp.counterA, c.counterA);
        EXPECT_EQ(tcp.counterB, c.counterB);
        EXPECT_EQ(tcp.version, c.version);
        EXPECT_EQ(tcp.extraInfo, c.extraInfo);
        // Only the heartbeat default differs between transports here; extra info is compared for
        // TCP alone.
        EXPECT_EQ(ParseLogin(packet, LinkTransport::Udp).heartbeatInterval, c.udpHeartbeat);
    }
}

TEST(ParseLogin, ALoginUnder15BytesKeepsItsIdAndPasswordShort)
{
    const QByteArray full = BuildLoginPacket(fullFields());
    const struct {
        qsizetype length;
        const char* id;
        const char* password;
    } cases[] = {{0, "", ""}, {1, "", ""}, {5, "bvgp", ""}, {9, "bvgprs01", ""}, {12, "bvgprs01", "704"}, {14, "bvgprs01", "70491"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const LoginFields f = ParseLogin(full.left(c.length), LinkTransport::Tcp);
        EXPECT_EQ(f.id, QByteArray(c.id));
        EXPECT_EQ(f.password, QByteArray(c.password));
        EXPECT_FALSE(f.localAddr);
        EXPECT_FALSE(f.localPort);
        // The heartbeat field is absent, so the TCP default applies.
        EXPECT_EQ(f.heartbeatInterval, LoginLayout::DefaultTcpHeartbeat);
    }
}

} // namespace
