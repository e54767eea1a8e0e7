// The two-byte configuration protocol and the value codecs its tables
// share, as tables of cases: requests, the acknowledgement rules of its
// users, the read reply check and the record walk.
#include "support/HexText.h"

#include "dialogs/framework/CfgProtoB.h"
#include "dialogs/framework/ParamCodecs.h"
#include "dialogs/framework/ParamProtocol.h"

#include <gtest/gtest.h>

using quoritest::H;
using quoritest::Hex;

// A frame is the two-byte command word, high byte first, followed by the value bytes as given:
// 0x0030 with "ABC00001" is 00 30 and then the eight ASCII bytes.
TEST(CfgProtoB, RequestsAreTheCommandWordAndTheValue)
{
    using namespace CfgProtoB;
    EXPECT_EQ(BuildFrame(0x0030, "ABC00001"), H("0030") + "ABC00001");
    EXPECT_EQ(BuildFrame(0x0605, H("02")), H("060502"));
    EXPECT_EQ(BuildFrame(ResetDevice), H("E006"));
    EXPECT_EQ(BuildFrame(RestoreDefaults), H("E003"));
    // An empty list asks for the default set.
    EXPECT_EQ(BuildReadRequest({}), H("E000"));
    // A read request is E000 followed by each id as two bytes. IdList with IdWidth::Byte keeps one
    // byte per code, so 0x0152 becomes 52.
    EXPECT_EQ(BuildReadRequest(IdList({0x0107, 0x0706, 0xF008})), H("E000010707 06F008"));
    // The cellular DTUs list one byte per code.
    EXPECT_EQ(IdList({0x50, 0x0152, 0x02}, IdWidth::Byte), H("505202"));

    // CfgProtoBProtocol gives the same frames through the ParamProtocol interface; readRequest
    // takes the id list already as bytes and only prefixes E000.
    const CfgProtoBProtocol protocol;
    EXPECT_EQ(protocol.writeRequest(0x0712, H("000157C0")), H("0712000157C0"));
    EXPECT_EQ(protocol.readRequest(H("00300031")), H("E00000300031"));
    EXPECT_EQ(protocol.resetRequest(), H("E006"));
    EXPECT_EQ(protocol.defaultsRequest(), H("E003"));
    // For this protocol a value too short for its row stops the filling of rows, as the broadcast
    // dialog test shows.
    EXPECT_TRUE(protocol.shortValueEndsWalk());
}

TEST(CfgProtoB, AcknowledgementsByTheRuleOfTheirUser)
{
    using CfgProtoB::AckRule;
    // Both rules want exactly two bytes, otherwise -2. SecondByte looks only at byte two: F0 gives
    // 0, F1 gives -1 and anything else -3. WholeWord also wants a first byte of 00, so E0F0 or
    // 01F1 give -3.
    struct Case {
        const char* reply;
        int secondByte; // the ARM32 and broadcast dialogs
        int wholeWord;  // the cellular dialog
    } cases[] = {
        {"00F0", 0, 0},     {"00F1", -1, -1},  {"E0F0", 0, -3},   {"01F1", -1, -3}, {"00F2", -3, -3},
        {"F000", -3, -3},   {"00F000", -2, -2}, {"F0", -2, -2},   {"", -2, -2},     {"00F0F0F0", -2, -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CfgProtoB::EvaluateAck(H(c.reply), AckRule::SecondByte), c.secondByte) << c.reply;
        EXPECT_EQ(CfgProtoB::EvaluateAck(H(c.reply), AckRule::WholeWord), c.wholeWord) << c.reply;
    }
    // The default protocol uses SecondByte.
    EXPECT_EQ(CfgProtoBProtocol().evaluateAck(H("E0F0")), 0);
    EXPECT_EQ(CfgProtoBProtocol(AckRule::WholeWord).evaluateAck(H("E0F0")), -3);
}

TEST(CfgProtoB, AReadReplyBeginsE000AndIsWalkedRecordByRecord)
{
    // A read reply is at least two bytes and begins E000; checkReadReply maps 00E0 to BadCommand.
    EXPECT_TRUE(CfgProtoB::IsReadReply(H("E000")));
    EXPECT_TRUE(CfgProtoB::IsReadReply(H("E000000300300A")));
    EXPECT_FALSE(CfgProtoB::IsReadReply(H("E001000300300A")));
    EXPECT_FALSE(CfgProtoB::IsReadReply(H("E0")));
    EXPECT_FALSE(CfgProtoB::IsReadReply(H("")));
    EXPECT_EQ(CfgProtoBProtocol().checkReadReply(H("00E0")), ParamProtocol::ReadCheck::BadCommand);

    // Each record is a two-byte length counting the two-byte id and the value, then the id, then
    // length minus two value bytes, so 0006 0712 000157C0 is id 0712 with four bytes. For length 0
    // the id is still read from the next two bytes and the walk resumes two bytes on, so 0000 0003
    // 0044 07 yields 0003 empty, then 0044 with 07. Length 1 resumes three bytes on.
    struct Case {
        const char* body;
        QList<ParamRecord> records;
    } cases[] = {
        {"", {}},
        {"000306050 2", {{0x0605, H("02")}}},
        // Two records, whole ids.
        {"0006071200015 7C0 00040044003C", {{0x0712, H("000157C0")}, {0x0044, H("003C")}}},
        // An empty value.
        {"00020107 000301070 1", {{0x0107, {}}, {0x0107, H("01")}}},
        // A remainder of one to three bytes ends the walk.
        {"0003060502 00", {{0x0605, H("02")}}},
        {"0003060502 0003 06", {{0x0605, H("02")}}},
        // A length past the end: the bytes that are there, then the end.
        {"00100030 41424344", {{0x0030, "ABCD"}}},
        // Lengths 0 and 1 move on two and three bytes.
        {"0000 0003 0044 07", {{0x0003, {}}, {0x0044, H("07")}}},
        {"0001 00 0002 0605", {{0x0000, {}}, {0x0605, {}}}},
    };
    for (const Case& c : cases) {
        const QByteArray body = H(c.body);
        EXPECT_EQ(CfgProtoB::WalkParamRecords(body), c.records) << c.body;
        // records() on the whole reply strips the E000 word and walks the same body.
        EXPECT_EQ(CfgProtoBProtocol().records(H("E000") + body), c.records) << c.body;
    }
}

TEST(CfgProtoB, SharedCodecsOfTheTwoByteTables)
{
    // Ids are shown as four uppercase hex digits, zero-padded.
    EXPECT_EQ(FormatId4(0x0030), "0030");
    EXPECT_EQ(FormatId4(0x071A), "071A");
    EXPECT_EQ(FormatId4(0xF008), "F008");
    EXPECT_EQ(FormatId4(0x0605), "0605");

    // Integers are written high byte first in 1 to 4 bytes, and other widths are invalid. Negative
    // text is rejected, 256 does not fit one byte nor 65536 two, and for four bytes the limit is
    // 2147483647, so 4294967295 is rejected.
    struct IntCase {
        const char* text;
        int width;
        const char* bytes; // "" invalid
    } ints[] = {
        {"0", 1, "00"},        {"255", 1, "FF"},        {"256", 1, ""},      {"300", 1, ""},
        {"65535", 2, "FF FF"}, {"65536", 2, ""},        {"99999", 2, ""},    {"60", 2, "00 3C"},
        {"88000", 4, "00 01 57 C0"}, {"2147483647", 4, "7F FF FF FF"}, {"4294967295", 4, ""},
        {"-1", 1, ""},         {"-1", 4, ""},           {"", 2, ""},         {"1a", 2, ""},
        {"7", 3, "00 00 07"},  {"7", 0, ""},            {"7", 5, ""},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(Hex(EncodeIntBytes(QString::fromLatin1(c.text), c.width)), c.bytes) << c.text << " " << c.width;

    // A hex block is a count byte followed by the bytes. An odd last digit is dropped ("0A1" gives
    // 01 0A, "7" gives 00), and lowercase is accepted. 510 digits fill the largest block of 255
    // bytes, while 512 digits give an empty result.
    struct HexCase {
        QString text;
        const char* bytes;
    } blocks[] = {
        {"0A1", "01 0A"}, {"", "00"}, {"7", "00"}, {"7E7E7E", "03 7E 7E 7E"}, {"ABC", "01 AB"}, {"ab", "01 AB"},
        {QString(510, 'F'), nullptr}, {QString(512, 'F'), ""},
    };
    for (const HexCase& c : blocks) {
        const QByteArray block = EncodeHexBlock(c.text);
        if (c.bytes)
            EXPECT_EQ(Hex(block), c.bytes) << c.text.toStdString();
        else
            EXPECT_EQ(block, char(255) + QByteArray(255, char(0xFF)));
    }
    EXPECT_EQ(HexString(H("0AFF")), "0AFF");
    EXPECT_EQ(HexString({}), "");

    // Four bytes are read as a signed value, high byte first; fewer bytes give nullopt.
    EXPECT_EQ(DecodeInt32(H("FFFFFFFF")), "-1");
    EXPECT_EQ(DecodeInt32(H("000157C0")), "88000");
    EXPECT_EQ(DecodeInt32(H("80000000")), "-2147483648");
    EXPECT_EQ(DecodeInt32(H("0001 57")), std::nullopt);
}
