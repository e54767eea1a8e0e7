/*
 * Checks the big-endian field readers and writers. Reads succeed only for whole fields, clamped
 * views stop at the data's end, and padded appends cut or zero-fill to the width.
 */
#include "ProtocolTestBytes.h"
#include "engine/protocol/ByteFields.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteFields, BigEndianRoundTrip)
{
    QByteArray out;
    AppendU16BE(out, 0x1234);
    AppendU32BE(out, 0x89ABCDEF);
    EXPECT_EQ(out, hex("12 34 89 ab cd ef"));
    EXPECT_EQ(ReadU16BE(out, 0), 0x1234);
    EXPECT_EQ(ReadU32BE(out, 2), 0x89ABCDEFu);
    EXPECT_EQ(ReadU8(out, 5), 0xEF);
}

TEST(ByteFields, ReadsOnlyWholeFields)
{
    const QByteArray three = hex("01 02 03");
    EXPECT_EQ(ReadU16BE(three, 1), 0x0203);
    // From offset 2 of three bytes only one byte remains, which is too few for a 16-bit field.
    EXPECT_FALSE(ReadU16BE(three, 2));
    EXPECT_FALSE(ReadU16BE(three, 3));
    EXPECT_FALSE(ReadU16BE(three, -1));
    EXPECT_FALSE(ReadU32BE(three, 0));
    EXPECT_FALSE(ReadU8(three, 3));
    EXPECT_FALSE(ReadU16BE(QByteArrayView(), 0));
}

TEST(ByteFields, FieldAsFarAsPresentIsClampedToTheBytes)
{
    const QByteArray bytes = hex("00 11 22 33");
    const struct {
        qsizetype offset, width;
        const char* expected;
    } cases[] = {{0, 2, "00 11"}, {2, 8, "22 33"}, {3, 1, "33"}, {4, 1, ""}, {9, 3, ""}, {-1, 2, ""}, {1, 0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(FieldAsFarAsPresent(bytes, c.offset, c.width).toByteArray(), hex(c.expected))
            << c.offset << "," << c.width;
    EXPECT_EQ(BytesFrom(bytes, 1).toByteArray(), hex("11 22 33"));
    EXPECT_TRUE(BytesFrom(bytes, 4).isEmpty());
    EXPECT_TRUE(BytesFrom(bytes, 5).isEmpty());
}

TEST(ByteFields, AppendPaddedCutsAndPads)
{
    QByteArray out;
    AppendPadded(out, "ab", 4);
    AppendPadded(out, "abcdef", 3);
    AppendPadded(out, QByteArrayView(), 2);
    EXPECT_EQ(out, hex("61 62 00 00 61 62 63 00 00"));
}

} // namespace
