/*
 * Exercises the string allocation functions and the BStr owner: byte-length allocation with every
 * byte value and odd counts, zero fill from a null source, round trips through QString, null read
 * as the empty string, reallocation from inside the old string, moves and release, and a reusable
 * BStrBuffer. Most checks read the raw memory around the returned pointer: a 4-byte count just
 * before it and two zero bytes just after the payload.
 */
#include "platform/com/BStr.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qcom;

namespace {

// The 256 byte values 0x00 to 0xFF in order, so any prefix of it holds a zero byte and, from 129
// bytes on, high bytes too.
QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

} // namespace

TEST(BStr, ByteLengthAllocationKeepsEveryByteAndOddCounts)
{
    const QByteArray payload = allBytes(); // 0x00 and 0xFF included
    // Odd counts leave half a character: for n = 3, length() gives 3 / 2 = 1 while byteLength()
    // keeps 3.
    for (uint32_t n : {0u, 1u, 2u, 3u, 7u, 255u, 256u}) {
        SCOPED_TRACE(n);
        BStr s = BStr::attach(SysAllocStringByteLen(payload.constData(), n));
        ASSERT_NE(s.get(), nullptr);
        EXPECT_EQ(s.byteLength(), n);
        EXPECT_EQ(s.length(), n / 2);
        EXPECT_EQ(s.bytes(), payload.left(n));
        // Byte i of the payload is byte i of the string's memory, and a zero
        // terminator follows the bytes.
        const auto* mem = reinterpret_cast<const unsigned char*>(s.get());
        EXPECT_EQ(std::memcmp(mem, payload.constData(), n), 0);
        EXPECT_EQ(mem[n], 0);
        EXPECT_EQ(mem[n + 1], 0);
        // The four bytes before the pointer hold the byte count; memcpy reads them without
        // assuming alignment.
        uint32_t prefix = 0;
        std::memcpy(&prefix, mem - 4, 4);
        EXPECT_EQ(prefix, n);
    }
}

TEST(BStr, NullSourceGivesZeroFilledMemory)
{
    BStr a = BStr::attach(SysAllocStringByteLen(nullptr, 5));
    EXPECT_EQ(a.bytes(), QByteArray(5, '\0'));
    BStr b = BStr::attach(SysAllocStringLen(nullptr, 3));
    EXPECT_EQ(b.length(), 3u);
    // Three characters of zero fill are 6 zero bytes, two per character.
    EXPECT_EQ(b.bytes(), QByteArray(6, '\0'));
}

TEST(BStr, TextRoundTripsThroughQStringWithEmbeddedZero)
{
    const QString text = QStringLiteral("DTU\u5728\u7EBF") + QChar(0) + QStringLiteral("x");
    BStr s(text);
    EXPECT_EQ(s.length(), uint32_t(text.size()));
    EXPECT_EQ(s.toQString(), text);
    EXPECT_EQ(SysStringLen(SysAllocString(nullptr)), 0u);

    BStr c(u"abc");
    EXPECT_EQ(c.length(), 3u);
    EXPECT_EQ(c.get()[3], u'\0');
}

TEST(BStr, NullIsTheEmptyString)
{
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_TRUE(toQString(nullptr).isEmpty());
    EXPECT_TRUE(bytesOf(nullptr).isEmpty());
    SysFreeString(nullptr);
    EXPECT_EQ(BStr::copyOf(nullptr).get(), nullptr);
}

TEST(BStr, ReAllocFromInsideTheOldString)
{
    BSTR s = SysAllocString(u"hello world");
    // The source starts at character 6 of "hello world" and runs 5 characters, so it lies inside
    // the very string the call replaces; "world" must still come out.
    ASSERT_TRUE(SysReAllocStringLen(&s, s + 6, 5));
    EXPECT_EQ(toQString(s), QStringLiteral("world"));
    SysFreeString(s);
}

TEST(BStr, OwnerMovesAndReleases)
{
    BStr a(QStringLiteral("one"));
    BStr b = std::move(a);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b.toQString(), QStringLiteral("one"));
    a = std::move(b);
    EXPECT_EQ(a.toQString(), QStringLiteral("one"));
    BSTR raw = a.release();
    EXPECT_EQ(a.get(), nullptr);
    SysFreeString(raw);

    BStr out(QStringLiteral("old"));
    *out.out() = allocBStr(QStringLiteral("new")); // the old string is freed
    EXPECT_EQ(out.toQString(), QStringLiteral("new"));
}

TEST(BStr, BufferFillsEmptyAndGrowingStringsFromItsFirstUse)
{
    // The first fill of a buffer may be empty: it still gives a string
    // (length 0, zero-terminated), and later fills of any size follow.
    struct Fill {
        QByteArray bytes;
        uint32_t zeroBytes;
    };
    const Fill fills[] = {
        {QByteArray(), 0}, {QByteArray(), 4}, {QByteArray("abc"), 3}, {QByteArray(), 0}, {QByteArray(300, 'x'), 0},
        {QByteArray("z"), 0},
    };
    for (const Fill& first : fills) {
        SCOPED_TRACE(first.bytes.size());
        BStrBuffer buffer;
        // Every first fill is followed by a 3-byte fill, an empty one and a 300-byte one, so
        // shrinking and growing both follow each kind of first use.
        for (const Fill& f : {first, fills[2], fills[0], fills[4]}) {
            BSTR s = buffer.fill(f.bytes.constData(), uint32_t(f.bytes.size()), f.zeroBytes);
            ASSERT_NE(s, nullptr);
            // The zero bytes count as part of the string: a fill of "abc" with 3 zero bytes gives
            // 6 bytes, "abc" then three zeros.
            EXPECT_EQ(bytesOf(s), f.bytes + QByteArray(int(f.zeroBytes), '\0'));
            const char* memory = reinterpret_cast<const char*>(s);
            const uint32_t len = SysStringByteLen(s);
            // Two more zero bytes must follow the reported length, as with SysAllocStringByteLen.
            EXPECT_EQ(memory[len], '\0');
            EXPECT_EQ(memory[len + 1], '\0');
        }
    }
}
