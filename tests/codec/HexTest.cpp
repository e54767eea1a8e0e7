#include "platform/codec/Hex.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteToHex, GivesTwoUpperCaseDigits)
{
    const struct {
        std::uint8_t value;
        const char* text;
    } cases[] = {{0x00, "00"}, {0x0A, "0A"}, {0x5f, "5F"}, {0xA0, "A0"}, {0xFF, "FF"}};
    for (const auto& c : cases)
        EXPECT_EQ(ByteToHex(c.value), QLatin1String(c.text)) << int(c.value);
}

TEST(BytesToHex, JoinsPairsWithoutSeparators)
{
    EXPECT_EQ(BytesToHex(QByteArray()), QString());
    EXPECT_EQ(BytesToHex(QByteArray::fromHex("00017f80fe")), QStringLiteral("00017F80FE"));
}

struct HexToIntCase {
    const char* text;
    int value;
};

// The rule is value * 16 + digit over every character, blanks as 0 and
// anything else read by its character code.
const HexToIntCase hexToIntCases[] = {
    {"", 0},
    {"1A", 26},
    {"1a", 26},
    {"1 ", 16},
    {" 1", 1},
    {"  ", 0},
    {"ff", 255},
    {"0102", 0x0102},
    {"7FFFFFFF", 0x7FFFFFFF},
    {"FFFFFFFF", -1},          // 32-bit register: wraps into the sign bit
    {"100000000", 0},          // ninth digit shifts out
    {"G", 16},                 // a letter past F counts on from 15
    {"1G", 32},
    {"Z", 35},
    {":", 0x3A - 0x41 + 10},   // below 'A': a negative digit
    {"-", 0x2D - 0x41 + 10},
};

TEST(HexToInt, FollowsTheDigitRuleForLatin1AndUtf16Text)
{
    for (const auto& c : hexToIntCases) {
        EXPECT_EQ(HexToInt(QByteArrayView(c.text)), c.value) << '"' << c.text << '"';
        EXPECT_EQ(HexToInt(QString::fromLatin1(c.text)), c.value) << '"' << c.text << '"';
    }
}

TEST(HexToInt, NonAsciiCharactersCountByTheirCode)
{
    // U+4E2D read as a letter digit; long text only has to stay defined
    // (the sanitizer catches an overflow).
    EXPECT_EQ(HexToInt(QStringView(u"中")), 0x4E2D - 0x41 + 10);
    EXPECT_EQ(HexToInt(QByteArray::fromHex("d6")), 0xD6 - 0x41 + 10);
    (void)HexToInt(QStringView(u"中文十六进制数字很长很长很长"));
}

TEST(HexPairsToBytes, ReadsPairsAndDropsAnOddLastCharacter)
{
    const struct {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", ""},
        {"1", ""},
        {"0A0b 1", "0a0b01"},
        {"313", "31"},
        {"FFf", "ff"},
        {"1G", "20"},      // low byte of 32
        {"  ", "00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexPairsToBytes(QByteArrayView(c.text)), QByteArray::fromHex(c.hex)) << c.text;
        EXPECT_EQ(HexPairsToBytes(QString::fromLatin1(c.text)), QByteArray::fromHex(c.hex)) << c.text;
    }
}

TEST(HexPairsToBytes, RoundTripsBytesToHex)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(HexPairsToBytes(BytesToHex(all)), all);
}

} // namespace
