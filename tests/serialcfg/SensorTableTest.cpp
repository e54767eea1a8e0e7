// The serial tool's table as data: captions, the signed word, and each
// kind of row's encoding and display as tables of cases.
#include "support/RowCodecCases.h"

#include "serialcfg/SensorTable.h"

#include <gtest/gtest.h>

using quoritest::Encoded;
using quoritest::Hex;
using quoritest::RowOf;

namespace {

// Decodes a row's raw value given in hex with that row's codec; a value too short for the codec
// decodes to nothing and shows as "(too short)".
std::string Shown(const ParamRow& row, const char* hex)
{
    const std::optional<QString> text = row.codec.decode(QByteArray::fromHex(hex));
    return text ? text->toStdString() : "(too short)";
}

} // namespace

// A caption is two hex digits: the id's high byte when it is nonzero (0xF000 gives F0, 0x0100
// gives 01), otherwise its low byte (0x0059 gives 59).
TEST(SensorTable, CaptionsAndRows)
{
    EXPECT_EQ(SensorCaption(0x0059), "59");
    EXPECT_EQ(SensorCaption(0xF000), "F0");
    EXPECT_EQ(SensorCaption(0x0100), "01");
    EXPECT_EQ(SensorCaption(0x0005), "05");
    const QList<ParamRow> rows = SensorRows();
    int basic = 0;
    int advanced = 0;
    bool advancedSeen = false;
    for (const ParamRow& row : rows) {
        EXPECT_EQ(row.caption, SensorCaption(row.paramId));
        EXPECT_EQ(row.advanced, row.name.startsWith(QStringLiteral("★"))) << row.name.toStdString();
        // The ★ rows come after all others.
        EXPECT_TRUE(row.advanced || !advancedSeen) << row.name.toStdString();
        advancedSeen = advancedSeen || row.advanced;
        // The ternary picks which counter to increment; 31 basic and 24 advanced rows make 55 in
        // all.
        ++(row.advanced ? advanced : basic);
    }
    EXPECT_EQ(basic, 31);
    EXPECT_EQ(advanced, 24);
    EXPECT_EQ(SerialRates().size(), 12);
    EXPECT_EQ(SerialFormats().size(), 12);
    const QList<ParamReadStep> steps = SensorReadSteps();
    ASSERT_EQ(steps.size(), 4);
    // Step 1's ids go out as single bytes, step 2's as big-endian words, 0xF000 included; step 3
    // runs only for advanced rows.
    EXPECT_EQ(Hex(steps[1].ids), "49 4A 4B 4C");
    EXPECT_EQ(Hex(steps[2].ids), "00 50 00 55 00 56 00 57 00 58 00 59 00 5C F0 00");
    EXPECT_TRUE(steps[3].advancedOnly);
}

// A signed word accepts text from -65536 to 65535 and keeps it modulo 16 bits: 40000 gives 9C40
// and -65536 gives 0000. Empty, a lone sign, exponents and a leading space are refused (empty
// output), while a leading '+' is accepted.
TEST(SensorTable, SignedWord)
{
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"-1", "FF FF"},         {"-32768", "80 00"},    {"32767", "7F FF"},   {"40000", "9C 40"},
        {"65535", "FF FF"},      {"65536", ""},          {"70000", ""},        {"-65536", "00 00"},
        {"-65537", ""},          {"-2147483648", ""},    {"0", "00 00"},       {"", ""},
        {"-", ""},               {"1e3", ""},            {"+5", "00 05"},      {" 5", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(EncodeSignedWord(QString::fromLatin1(c.text))), c.bytes) << c.text;
    // Decoding reads the first two bytes as signed: 9C40 is 40000 - 65536 = -25536, a third byte
    // is ignored, and one byte is too short.
    EXPECT_EQ(DecodeSignedWord(QByteArray::fromHex("FFFF")), "-1");
    EXPECT_EQ(DecodeSignedWord(QByteArray::fromHex("9C40")), "-25536");
    EXPECT_EQ(DecodeSignedWord(QByteArray::fromHex("7FFF00")), "32767");
    EXPECT_EQ(DecodeSignedWord(QByteArray::fromHex("FF")), std::nullopt);
}

TEST(SensorTable, RowsEncodeAndShowTheirValues)
{
    const QList<ParamRow> rows = SensorRows();
    // Each write pairs a row id and entered text with the bytes sent, or "(invalid)" where the
    // row's codec refuses the text; an empty text for 0x39 encodes to no bytes at all.
    const struct {
        int id;
        const char* text;
        const char* bytes;
    } writes[] = {
        {0x39, "水位计", "CB AE CE BB BC C6"},
        {0x39, "", ""},
        {0x56, "-1", "FF FF"},
        {0x56, "70000", "(invalid)"},
        {0x50, "65535", "FF FF"},
        {0x50, "-1", "FF FF"},
        {0x5C, "300", "(invalid)"}, // not cut to 2C
        {0x5C, "1", "01"},
        {0x5C, "", "(invalid)"},
        {0x45, "115200", "31 31 35 32 30 30"},
        {0x45, "33600", "(invalid)"},
        {0x46, "7O2", "37 4F 32"},
        {0x47, "开", "01"},
        {0x47, "关", "00"},
        {0x30, "ABC00001", "41 42 43 30 30 30 30 31"},
        {0x30, "ABC0001", "(invalid)"},
        {0x31, "123456", "31 32 33 34 35 36"},
        {0x41, "", "(invalid)"},
        {0x42, "", "(invalid)"},
        {0x40, "TCP-BVT", "08"},
        {0x40, "UDP-BVT", "09"},
        {0x40, "TCP Client", "01"},
        {0x40, "UDP Master", "04"},
        {0x40, "udp master", "(invalid)"},
        {0x35, "192.168.1.10", "C0 A8 01 0A"},
        {0x36, "192.168.1", "(invalid)"},
        {0x44, "240", "00 F0"},
        {0x4C, "ABC", "01 AB"},
        {0x4C, "", "00"},
        {0x4C, "A", "00"},
        {0x4D, "0102030405060708090A0B0C0D0E0F", "0F 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
        {0x49, "有心跳包，中心不应答", "01"},
        {0x38, "13800000000", "31 33 38 30 30 30 30 30 30 30 30"},
        {0xF000, "10", "0A"},
        {0xF000, "256", "(invalid)"},
        {0xA0, "6500", "19 64"},
        {0xA0, "6501", "(invalid)"},
        {0x01, "255", "FF"},
        {0x01, "256", "(invalid)"},
        {0x07, "9600", "39 36 30 30"},
        {0x06, "0", "00"},
        {0x06, "10", "0A"},
        {0x06, "", "(invalid)"},
    };
    // For 0x4C, hex text becomes a count byte then its whole byte pairs, so "ABC" gives 01 AB and
    // a lone "A" gives 00.
    for (const auto& w : writes)
        EXPECT_EQ(Encoded(RowOf(rows, w.id), w.text), w.bytes) << std::hex << w.id << " " << w.text;

    // Each read pairs a row id and raw hex value with the text shown; a value outside a choice
    // row's list, such as 0x47's 02, shows as empty text.
    const struct {
        int id;
        const char* value;
        const char* shown;
    } reads[] = {
        {0x39, "CBAECEBB", "水位"},
        {0x56, "FFFF", "-1"},
        {0x56, "9C40", "-25536"},
        {0x56, "FF", "(too short)"},
        {0x50, "FFFF", "65535"},
        {0x44, "00F0", "240"},
        {0x5C, "2C", "44"},
        {0x5C, "", "(too short)"},
        {0x47, "00", "关"},
        {0x47, "01", "开"},
        {0x47, "02", ""},
        {0x40, "09", "UDP-BVT"},
        {0x40, "02", ""},
        {0x35, "0A000001", "10.0.0.1"},
        {0x35, "0A00", "(too short)"},
        {0x4C, "02ABCD", "ABCD"},
        {0x4C, "00", ""},
        {0x4C, "", ""},
        {0x4C, "03ABCD", "(too short)"},
        {0x49, "01", "有心跳包，中心不应答"},
        {0x49, "03", ""},
        {0xF000, "03", "3"},
        {0xA0, "1964", "6500"},
        {0x01, "FF", "255"},
        {0x06, "0A", "10"},
        {0x06, "0B", ""},
        {0x07, "3131353230 30", "115200"},
    };
    // 0x4C's count 03 with only two bytes after it is too short; fromHex skips the space in 0x07's
    // value; 0xA0's 1964 is 6500.
    for (const auto& r : reads)
        EXPECT_EQ(Shown(RowOf(rows, r.id), r.value), r.shown) << std::hex << r.id << " " << r.value;
}
