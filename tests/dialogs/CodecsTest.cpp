// The shared value encoders and decoders, the key filter rule, the frame
// log lines and the one-byte protocol, as tables of cases.
#include "support/HexText.h"
#include "support/RowCodecCases.h"

#include "dialogs/framework/CfgProtoA.h"
#include "dialogs/framework/FrameLog.h"
#include "dialogs/framework/KeyFilters.h"
#include "dialogs/framework/ParamCodecs.h"
#include "dialogs/framework/ParamProtocol.h"
#include "dialogs/framework/ParamRow.h"

#include <gtest/gtest.h>

using quoritest::Hex;
using quoritest::Shown;

// ParseDecimalInt accepts an optional sign and decimal digits only, with no blanks or hex prefix,
// within the signed 32-bit range. -2147483648 is written as -2147483647 - 1 because 2147483648
// alone is not an int literal.
TEST(ParamCodecs, DecimalTextReadsAsA32BitInteger)
{
    struct Case {
        const char* text;
        std::optional<qint32> value;
    } cases[] = {
        {"0", 0},           {"65535", 65535},    {"-1", -1},         {"+7", 7},
        {"2147483647", 2147483647}, {"-2147483648", qint32(-2147483647 - 1)},
        {"2147483648", std::nullopt}, {"4294967295", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1a", std::nullopt},
        {"$1F", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDecimalInt(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Each encoder returns its bytes high byte first, or an empty array for text it rejects.
TEST(ParamCodecs, EncodersGiveTheirBytesOrNothingForInvalidInput)
{
    using Encoder = QByteArray (*)(QStringView);
    struct Case {
        const char* name;
        Encoder encode;
        const char* text;
        const char* bytes; // empty: invalid
    } cases[] = {
        {"IPv4", EncodeIPv4, "192.168.1.10", "C0 A8 01 0A"},
        {"IPv4", EncodeIPv4, "10.0.0.1", "0A 00 00 01"},
        {"IPv4", EncodeIPv4, "0.0.0.0", "00 00 00 00"},
        {"IPv4", EncodeIPv4, "192.168.1", ""},
        {"IPv4", EncodeIPv4, "1.2.3.256", ""},
        {"IPv4", EncodeIPv4, "1.2.3.4.5", ""},
        {"IPv4", EncodeIPv4, "1..3.4", ""},
        {"IPv4", EncodeIPv4, "1.2.3.-4", ""},
        {"IPv4", EncodeIPv4, "", ""},
        {"Word", EncodeWord, "65535", "FF FF"},
        {"Word", EncodeWord, "300", "01 2C"},
        {"Word", EncodeWord, "0", "00 00"},
        {"Word", EncodeWord, "65536", ""},
        {"Word", EncodeWord, "70000", ""},
        {"Word", EncodeWord, "-1", ""}, // pasted: never sent as FF FF
        {"Word", EncodeWord, "", ""},
        {"Word6500", EncodeWord6500, "6500", "19 64"},
        {"Word6500", EncodeWord6500, "6501", ""},
        {"Word6500", EncodeWord6500, "-5", ""},
        {"Byte", EncodeByte, "255", "FF"},
        {"Byte", EncodeByte, "0", "00"},
        {"Byte", EncodeByte, "256", ""},
        {"Byte", EncodeByte, "-1", ""},
        {"EndChar", EncodeEndChar, "", "FF FF"},
        {"EndChar", EncodeEndChar, "0D", "00 0D"},
        {"EndChar", EncodeEndChar, "7f", "00 7F"},
        {"HexByte", EncodeHexByte, "", "00"},
        {"HexByte", EncodeHexByte, "7F", "7F"},
        {"HexByte", EncodeHexByte, "1FF", "FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.encode(QString::fromLatin1(c.text))), c.bytes) << c.name << " " << c.text;
}

// Decoders use only the leading bytes they need, so 0A000001FF still shows 10.0.0.1. Fewer bytes
// give nullopt, shown as "(too short)".
TEST(ParamCodecs, DecodersReadNoByteBeyondTheValue)
{
    using Decoder = std::optional<QString> (*)(QByteArrayView);
    struct Case {
        const char* name;
        Decoder decode;
        const char* value;
        const char* shown;
    } cases[] = {
        {"IPv4", DecodeIPv4, "0A000001", "\"10.0.0.1\""},
        {"IPv4", DecodeIPv4, "0A000001FF", "\"10.0.0.1\""},
        {"IPv4", DecodeIPv4, "0A00", "(too short)"},
        {"Word", DecodeWord, "012C", "\"300\""},
        {"Word", DecodeWord, "FFFF", "\"65535\""},
        {"Word", DecodeWord, "01", "(too short)"},
        {"Byte", DecodeByte, "FF", "\"255\""},
        {"Byte", DecodeByte, "", "(too short)"},
        {"EndChar", DecodeEndChar, "000D", "\"0D\""},
        {"EndChar", DecodeEndChar, "FFFF", "\"\""},
        {"EndChar", DecodeEndChar, "00", "(too short)"},
        {"EndChar", DecodeEndChar, "", "(too short)"},
    };
    // EndChar FFFF decodes to empty text, the reverse of the encoder's empty case.
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.decode(QByteArray::fromHex(c.value))), c.shown) << c.name << " " << c.value;
    // DecodeText reads code page 936, two bytes per character here.
    EXPECT_EQ(DecodeText(QByteArray::fromHex("C4E3BAC3")), QStringLiteral("你好"));
}

TEST(ParamCodecs, RowKindsEncodeAndShow)
{
    // Choice pairs texts with codes by position, so "UDP Slave", the sixth text, maps to 7.
    const QStringList protocols = {"TCP-BVT", "UDP-BVT", "TCP Client", "UDP Master", "TCP Server", "UDP Slave"};
    const ParamCodec protocol = ParamKinds::Choice(protocols, {0, 1, 2, 3, 4, 7});
    EXPECT_EQ(Hex(protocol.encode("UDP Slave").value()), "07");
    // Texts are compared exactly, and an empty text matches none.
    EXPECT_FALSE(protocol.encode("udp slave")); // compared exactly
    EXPECT_FALSE(protocol.encode(""));
    EXPECT_EQ(Shown(protocol.decode(QByteArray::fromHex("07"))), "\"UDP Slave\"");
    // An unknown code decodes to empty text, while no byte at all is too short.
    EXPECT_EQ(Shown(protocol.decode(QByteArray::fromHex("05"))), "\"\"");
    EXPECT_EQ(Shown(protocol.decode(QByteArray())), "(too short)");

    const ParamCodec onOff = ParamKinds::Choice({QStringLiteral("开"), QStringLiteral("关")}, {1, 0});
    EXPECT_EQ(Hex(onOff.encode(QStringLiteral("关")).value()), "00");
    EXPECT_EQ(Shown(onOff.decode(QByteArray::fromHex("01"))), "\"开\"");

    // FixedText(8) counts encoded bytes, not characters: eight Chinese characters are 16 bytes and
    // fail.
    const ParamCodec id = ParamKinds::FixedText(8);
    EXPECT_FALSE(id.encode("ABC0001"));
    EXPECT_EQ(id.encode("ABC00001").value(), QByteArray("ABC00001"));
    EXPECT_FALSE(id.encode(QStringLiteral("中文中文中文中文"))); // 16 bytes in code page 936

    // Text accepts empty text as zero bytes; NonEmptyText does not.
    const ParamCodec text = ParamKinds::Text();
    EXPECT_EQ(text.encode("").value(), QByteArray());
    EXPECT_EQ(text.encode(QStringLiteral("你好")).value(), QByteArray::fromHex("C4E3BAC3"));
    EXPECT_FALSE(ParamKinds::NonEmptyText().encode(""));
}

TEST(KeyFilters, TypedCharactersPassByTheAllowedSet)
{
    // An empty allowed set lets any character pass, Backspace (8) always passes, and the check is
    // case-sensitive: F passes and f does not.
    struct Case {
        char16_t key;
        const char* allowed;
        bool passes;
    } cases[] = {
        {u'5', "0123456789", true},  {u'a', "0123456789", false}, {u'-', "0123456789", false},
        {8, "0123456789", true}, // Backspace always
        {u'a', "", true},            {u'中', "", true},            {u'.', "0123456789.", true},
        {u'f', "0123456789ABCDEF", false}, {u'F', "0123456789ABCDEF", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyPasses(QChar(c.key), QString::fromLatin1(c.allowed)), c.passes)
            << int(c.key) << " in " << c.allowed;
}

TEST(FrameLog, LinesCarryEachByteInHexAndABlank)
{
    // A log line is its direction prefix, then each byte as two uppercase hex digits followed by a
    // blank; with no bytes only the prefix remains.
    EXPECT_EQ(RequestLogLine(QByteArray::fromHex("300a")), QStringLiteral("下行：30 0A "));
    EXPECT_EQ(ReplyLogLine(QByteArray::fromHex("f0")), QStringLiteral("上行：F0 "));
    EXPECT_EQ(RequestLogLine(QByteArray()), QStringLiteral("下行："));
    // Only the start of a late reply line is checked, and it matches a reply line.
    EXPECT_TRUE(LateReplyLogLine(QByteArray::fromHex("f0")).startsWith(QStringLiteral("上行：F0 ")));
}

TEST(CfgProtoA, AcknowledgementRule)
{
    // The one-byte protocol wants exactly one byte: F0 is 0, F1 is -1, any other byte -3, and any
    // other length -2.
    struct Case {
        const char* reply;
        int result;
    } cases[] = {{"F0", 0}, {"F1", -1}, {"F2", -3}, {"A0", -3}, {"F0F0", -2}, {"", -2}};
    for (const Case& c : cases)
        EXPECT_EQ(CfgProtoA::EvaluateAck(QByteArray::fromHex(c.reply)), c.result) << c.reply;
    // A0 passes as a read reply; a reply starting A1, or an empty one, does not.
    EXPECT_TRUE(CfgProtoA::IsReadReply(QByteArray::fromHex("A0")));
    EXPECT_FALSE(CfgProtoA::IsReadReply(QByteArray::fromHex("A1000230 01")));
    EXPECT_FALSE(CfgProtoA::IsReadReply(QByteArray()));
    // A frame is the one-byte id followed by the value, and the reset frame is 69 alone.
    EXPECT_EQ(Hex(CfgProtoA::BuildFrame(0x30, QByteArray::fromHex("01"))), "30 01");
    EXPECT_EQ(Hex(CfgProtoA::BuildFrame(CfgProtoA::ResetDevice)), "69");
}

TEST(CfgProtoA, RecordWalk)
{
    using R = QList<ParamRecord>;
    // Records here are a two-byte length, a one-byte id and length minus one value bytes, so 0009
    // 3E is followed by eight ASCII bytes.
    auto walk = [](const char* hex) { return CfgProtoA::WalkParamRecords(QByteArray::fromHex(hex)); };
    EXPECT_EQ(walk("0002300100093E" "4142433030303031"),
              R({{0x30, QByteArray::fromHex("01")}, {0x3E, "ABC00001"}}));
    EXPECT_EQ(walk(""), R());
    // A record of length 0 has no ParamId of its own: the walk goes on two
    // bytes further.
    EXPECT_EQ(walk("0000" "00023007"), R({{0x00, {}}, {0x30, QByteArray::fromHex("07")}}));
    // Length 1 gives id 86 with no value, and the walk resumes three bytes on, at 0002 3901.
    EXPECT_EQ(walk("0001" "86" "00023901"), R({{0x86, {}}, {0x39, QByteArray::fromHex("01")}}));
    // A record of length 1 is a whole record also at the end (its row is
    // emptied).
    EXPECT_EQ(walk("00023901" "000140"), R({{0x39, QByteArray::fromHex("01")}, {0x40, {}}}));
    // At the very end a length-1 record still yields its id.
    EXPECT_EQ(walk("000140"), R({{0x40, {}}}));
    // No reply at all has no records (and no body to take apart).
    EXPECT_EQ(CfgProtoAProtocol().records(QByteArrayView()), R());
    // A record running past the end keeps the bytes there and ends the walk.
    EXPECT_EQ(walk("00053901 02"), R({{0x39, QByteArray::fromHex("0102")}}));
    // A remainder of one or two bytes is ignored.
    EXPECT_EQ(walk("000230010000"), R({{0x30, QByteArray::fromHex("01")}}));
    // A single trailing byte is ignored, just like two.
    EXPECT_EQ(walk("00023001 00"), R({{0x30, QByteArray::fromHex("01")}}));
}
