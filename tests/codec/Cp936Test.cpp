/*
 * Tests the CP936 codec in both directions against expected bytes written in hex and decoded with
 * QByteArray::fromHex. Known pairs must round-trip exactly, undecodable bytes must become U+FFFD,
 * and characters without a GBK form must become '?'. It also checks that long text converts whole
 * and that four threads converting at once agree with a single-thread result.
 */
#include "platform/codec/Cp936.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::literals;

struct Cp936Case {
    std::u16string_view text;
    const char* gbkHex;
};

// Builds the string from the view's length rather than a terminator, so the "\0x" case keeps its
// leading NUL.
QString fromView(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Pairs that convert both ways unchanged.
const Cp936Case roundTrips[] = {
    {u""sv, ""},
    {u"ABC 123"sv, "41424320313233"},
    {u"中文"sv, "d6d0cec4"},
    {u"DTU不在线"sv, "445455b2bbd4dacfdf"},
    {u"\u3000"sv, "a1a1"},          // ideographic space
    {u"€"sv, "80"},                 // the one single-byte extra of code page 936
    {u"\0x"sv, "0078"},             // NUL is ordinary data
};

TEST(Cp936, ConvertsKnownTextBothWays)
{
    for (const auto& c : roundTrips) {
        const QString text = fromView(c.text);
        const QByteArray gbk = QByteArray::fromHex(c.gbkHex);
        // The hex string is streamed on failure to name the failing pair.
        EXPECT_EQ(Cp936::fromUnicode(text), gbk) << c.gbkHex;
        EXPECT_EQ(Cp936::toUnicode(gbk), text) << c.gbkHex;
    }
}

TEST(Cp936, InvalidBytesBecomeReplacementCharactersOneByteAtATime)
{
    // Each bad byte becomes one U+FFFD and decoding resumes at the next byte, so "ffd6d0" yields
    // one replacement followed by 中.
    const struct {
        const char* gbkHex;
        const char16_t* text;
    } cases[] = {
        {"ff", u"\uFFFD"},
        {"41ff42", u"A\uFFFDB"},
        {"d6", u"\uFFFD"},                 // lead byte cut off at the end
        {"41d6", u"A\uFFFD"},
        {"8120", u"\uFFFD "},              // bad trail byte: the blank survives
        {"ffd6d0", u"\uFFFD中"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp936::toUnicode(QByteArray::fromHex(c.gbkHex)), QString::fromUtf16(c.text)) << c.gbkHex;
}

TEST(Cp936, UnmappableCharactersBecomeQuestionMarks)
{
    // One '?' per code point: a valid surrogate pair gives a single '?', while each lone surrogate
    // gives its own.
    const struct {
        QString text;
        const char* gbkHex;
    } cases[] = {
        {QString::fromUtf16(u"a\U0001F600b"), "613f62"},   // emoji: one '?' for the pair
        {QString::fromUtf16(u"\u0E01"), "3f"},              // Thai letter
        {QString(QChar(0xD800)) + u'x', "3f78"},            // lone high surrogate
        {QString(QChar(0xDC00)), "3f"},                     // lone low surrogate
        {u'x' + QString(QChar(0xD800)), "783f"},            // high surrogate at the end
        {QString::fromUtf16(u"中\u0E01文"), "d6d03fcec4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp936::fromUnicode(c.text), QByteArray::fromHex(c.gbkHex)) << c.gbkHex;
}

TEST(Cp936, LongTextConvertsWhole)
{
    QString text;
    // i % 3 is zero 1667 times, so the text has 1667 'a' and 3333 '中', which encode to 1667 + 2 ×
    // 3333 = 8333 bytes; only the round trip is checked.
    for (int i = 0; i < 5000; ++i)
        text += (i % 3) ? QStringLiteral("中") : QStringLiteral("a");
    const QByteArray gbk = Cp936::fromUnicode(text);
    EXPECT_EQ(Cp936::toUnicode(gbk), text);
}

TEST(Cp936, ThreadsConvertIndependently)
{
    const QString text = QStringLiteral("数据中心 DTU 在线");
    const QByteArray gbk = Cp936::fromUnicode(text);
    std::vector<std::thread> threads;
    // Atomic, so increments from all four threads are counted; any mismatch in 4 × 500 two-way
    // conversions fails the test.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                if (Cp936::fromUnicode(text) != gbk || Cp936::toUnicode(gbk) != text)
                    ++failures;
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
