/*
 * Unit tests of the packet helpers, checked without sockets or a window. They cover the byte
 * layout of the login packet, how address and port texts turn into bytes, and how memo text
 * becomes data. They also check the 'Z' and '[' data packets of each transport and the exact-text
 * transport choice. The remaining tests cover the bounded serial relay buffer and the mapping from
 * port names to device paths, which QUORI_COMn environment variables override.
 */
#include "vdtu/SerialDevice.h"
#include "vdtu/SerialRelayBuffer.h"
#include "vdtu/VirtualDtuPackets.h"

#include <gtest/gtest.h>

using namespace vdtu;

namespace {

// In order: id, password, own address, own port, phone number; the expected login below shows each
// one in turn.
const DtuLoginTexts kDefaults{"bvgprs01", "704918", "127.0.0.1", "10000", "13800000000"};

} // namespace

TEST(VirtualDtuLogin, DefaultSettingsGiveThe37ByteLogin)
{
    // 1 type byte + 8 id + 6 password + 4 address bytes + 2 port bytes (big-endian, 10000 =
    // 0x2710) + 11 phone digits + 5 zero bytes = 37.
    const QByteArray expected = QByteArray("\x01", 1) + "bvgprs01" + "704918" + QByteArray("\x7F\x00\x00\x01\x27\x10", 6) +
                                "13800000000" + QByteArray(5, '\0');
    EXPECT_EQ(BuildDtuLogin(kDefaults), expected);
}

TEST(VirtualDtuLogin, ShortIdAndPasswordArePaddedWithZeroBytes)
{
    DtuLoginTexts texts = kDefaults;
    texts.id = "ab";
    texts.password = "12";
    const QByteArray login = BuildDtuLogin(texts);
    ASSERT_EQ(login.size(), 37);
    // The id field spans bytes 1 to 8: "ab" followed by six zero bytes.
    EXPECT_EQ(login.mid(1, 8), QByteArray("ab") + QByteArray(6, '\0'));
    EXPECT_EQ(login.mid(9, 6), QByteArray("12") + QByteArray(4, '\0'));
    // The address still starts at byte 15, so each field keeps its fixed offset whatever the
    // length of the texts before it.
    EXPECT_EQ(login.mid(15, 4), QByteArray("\x7F\x00\x00\x01", 4));
}

TEST(VirtualDtuLogin, AddressAndPortTexts)
{
    struct Case {
        QString text;
        std::array<quint8, 4> bytes;
    };
    for (const Case& c : {Case{"10.1.2.3", {10, 1, 2, 3}}, Case{"192.168.0.254", {192, 168, 0, 254}},
                          Case{"256.1.2.3", {0, 1, 2, 3}}}) // one byte per part: the low 8 bits
        EXPECT_EQ(IpTextToBytes(c.text), c.bytes) << c.text.toStdString();
    EXPECT_EQ(PortToBytes("10000"), (std::array<quint8, 2>{0x27, 0x10}));

    // Rejected inputs: too few parts, too many parts, non-digits, an empty text and an empty part.
    for (const char* bad : {"127.0.0", "1.2.3.4.5", "a.b.c.d", "", "1..2.3"})
        EXPECT_THROW(IpTextToBytes(bad), ConversionError) << bad;
    EXPECT_THROW(PortToBytes("65k"), ConversionError);

    DtuLoginTexts texts = kDefaults;
    texts.ownPort = "x";
    // The conversion error passes through BuildDtuLogin unchanged, and its message quotes the
    // offending text.
    try {
        BuildDtuLogin(texts);
        FAIL() << "no conversion error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'x' is not a valid integer value"));
    }
}

TEST(VirtualDtuData, MemoTextAsData)
{
    // In hex mode, digit pairs become bytes: "31" gives 0x31, which is '1', and the trailing odd
    // digit '3' is dropped.
    EXPECT_EQ(DataFromMemoText("313", true), QByteArray("1"));
    EXPECT_EQ(DataFromMemoText("0aFF", true), QByteArray("\x0A\xFF", 2));
    // In text mode a line feed is sent as CR LF, and a Chinese character becomes two bytes, not
    // the three that UTF-8 would use.
    EXPECT_EQ(DataFromMemoText("ab\ncd", false), QByteArray("ab\r\ncd"));
    EXPECT_EQ(DataFromMemoText(QStringLiteral("中"), false), QByteArray("\xD6\xD0"));
}

TEST(VirtualDtuData, UdpDataCarriesThePaddedIdTcpDataDoesNot)
{
    // UDP: the type byte ('Z' for the first port, '[' for the second), then the id zero-padded to
    // 8 bytes, then the data. TCP: the type byte and the data only.
    EXPECT_EQ(BuildDtuDataPacket(ptData, "bvgprs01", "A", DtuTransport::Udp), QByteArray("Zbvgprs01A"));
    EXPECT_EQ(BuildDtuDataPacket(ptData2, "ab", "A", DtuTransport::Udp),
              QByteArray("[ab") + QByteArray(6, '\0') + "A");
    EXPECT_EQ(BuildDtuDataPacket(ptData, "bvgprs01", "A", DtuTransport::Tcp), QByteArray("ZA"));
}

TEST(VirtualDtuData, TransportIsExactlyTcpOrUdp)
{
    // The match is exact, so a different case or a trailing space gives None; this matters because
    // ComboBox1 is editable.
    EXPECT_EQ(TransportFromText("TCP"), DtuTransport::Tcp);
    EXPECT_EQ(TransportFromText("UDP"), DtuTransport::Udp);
    EXPECT_EQ(TransportFromText("tcp"), DtuTransport::None);
    EXPECT_EQ(TransportFromText("TCP "), DtuTransport::None);
}

TEST(SerialRelayBuffer, HoldsAtMostItsCapacityAndKeepsOrderOnPutBack)
{
    // Capacity 10: append returns how many bytes it took, first 7, then only 3 of the 5.
    SerialRelayBuffer buffer(10);
    EXPECT_EQ(buffer.append("0123456"), 7);
    EXPECT_EQ(buffer.append("789AB"), 3); // the rest stays with the caller
    EXPECT_EQ(buffer.room(), 0);

    const QByteArray first = buffer.takeChunk(4);
    EXPECT_EQ(first, QByteArray("0123"));
    // putBack puts the chunk back at the front, so the next take still starts with "0123".
    buffer.putBack(first);
    EXPECT_EQ(buffer.takeChunk(100), QByteArray("0123456789"));
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(SerialDevice, PortNamesMapToDevicePaths)
{
    // Without an override, COMn maps to /dev/ttyS(n-1): COM3 becomes /dev/ttyS2.
    qunsetenv("QUORI_COM3");
    EXPECT_EQ(SerialDevicePath("COM3"), QStringLiteral("/dev/ttyS2"));
    qputenv("QUORI_COM3", "/dev/pts/77");
    EXPECT_EQ(SerialDevicePath("COM3"), QStringLiteral("/dev/pts/77"));
    // A variable that is set but empty differs from an unset one: it maps the port to no device
    // instead of the default.
    qputenv("QUORI_COM3", ""); // set to empty: the port has no device
    EXPECT_EQ(SerialDevicePath("COM3"), QString());
    qunsetenv("QUORI_COM3");
    // A path passes through unchanged.
    EXPECT_EQ(SerialDevicePath("/dev/pts/5"), QStringLiteral("/dev/pts/5"));
    // COM1 only when named: on many servers /dev/ttyS0 is the kernel's
    // console. Messages name the device behind the port, or say none is.
    const QByteArray previous = qgetenv("QUORI_COM1");
    qunsetenv("QUORI_COM1");
    EXPECT_EQ(SerialDevicePath("COM1"), QString());
    EXPECT_EQ(SerialDeviceText("COM1"), QStringLiteral("COM1 (no device: set QUORI_COM1)"));
    qputenv("QUORI_COM1", "/dev/pts/78");
    // Port names match regardless of case.
    EXPECT_EQ(SerialDevicePath("com1"), QStringLiteral("/dev/pts/78"));
    EXPECT_EQ(SerialDeviceText("COM1"), QStringLiteral("COM1 (/dev/pts/78)"));
    EXPECT_EQ(SerialDeviceText("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB0"));
    if (previous.isNull())
        qunsetenv("QUORI_COM1");
    else
        qputenv("QUORI_COM1", previous);

    EXPECT_EQ(BaudRateText("115200"), QStringLiteral("115200"));
    // A rate not offered by the window falls back to 9600.
    EXPECT_EQ(BaudRateText("1234"), QStringLiteral("9600"));
}
