// Payloads crossing the automation interface in the three data formats.
#include "engine/DataCenter.h"
#include "engine/automation/DataFormats.h"

#include "platform/codec/Cp936.h"

#include <gtest/gtest.h>

using namespace qcom;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// A host string given by its text or by its raw memory.
BStr text(const char16_t* s) { return BStr(s); }
// A host string whose memory holds exactly these bytes, not text.
BStr memory(const QByteArray& bytes) { return BStr::fromBytes(bytes); }

} // namespace

TEST(DataFormatsTest, PayloadInByFormat)
{
    struct Case {
        const char* what;
        BStr buf;
        int format;
        int dataLen;
        QByteArray expected;
    };
    const QByteArray gbk = Cp936::fromUnicode(u"数据A");
    // Binary takes min(DataLen, bytes the string holds): "AB" is 2 UTF-16 characters, so 4 bytes
    // 41 00 42 00. Text and hex ignore DataLen. In hex, "0A0b 1" splits into the pairs 0A, 0b and
    // " 1", giving 0A 0B 01.
    Case cases[] = {
        {"binary: the first DataLen bytes of the memory", memory(hex("0102030405")), dfBinary, 3, hex("010203")},
        {"binary: 2n bytes in n characters", text(u"AB"), dfBinary, 4, hex("41004200")},
        {"binary: never more than the string holds", memory(hex("0A0B0C")), dfBinary, 100, hex("0A0B0C")},
        {"binary: DataLen 0", memory(hex("0A0B")), dfBinary, 0, QByteArray()},
        {"binary: negative DataLen", memory(hex("0A0B")), dfBinary, -5, QByteArray()},
        {"binary: null string", BStr(), dfBinary, 4, QByteArray()},
        {"text: code page 936 of the whole string", text(u"数据A"), dfText, 1, gbk},
        {"hex: pairs, either case, a blank is 0", text(u"0A0b 1"), dfHex, 0, hex("0A0B01")},
        {"hex: an odd last character is dropped", text(u"FF1"), dfHex, 9, hex("FF")},
        {"hex: empty", text(u""), dfHex, 9, QByteArray()},
        {"other format: nothing", text(u"0A0B"), 3, 4, QByteArray()},
        {"negative format: nothing", memory(hex("0A0B")), -1, 2, QByteArray()},
    };
    // Results are compared as hex text so that a failure prints readable bytes.
    for (const Case& c : cases)
        EXPECT_EQ(DataFormats::payloadIn(c.buf.get(), c.format, c.dataLen).toHex(), c.expected.toHex()) << c.what;
}

TEST(DataFormatsTest, PayloadOutByFormat)
{
    const QByteArray payload = hex("01ABFF");
    // Binary: n characters, the payload in their first n bytes, zeros after.
    std::optional<BStr> binary = DataFormats::payloadOut(payload, dfBinary);
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->length(), 3u);
    // length() counts characters. The 3 payload bytes become 3 characters, whose 6 bytes of memory
    // end in three zeros.
    EXPECT_EQ(binary->bytes(), hex("01ABFF000000"));

    std::optional<BStr> asHex = DataFormats::payloadOut(payload, dfHex);
    ASSERT_TRUE(asHex);
    EXPECT_EQ(asHex->toQString(), QStringLiteral("01ABFF"));

    std::optional<BStr> asText = DataFormats::payloadOut(Cp936::fromUnicode(u"温度25"), dfText);
    ASSERT_TRUE(asText);
    EXPECT_EQ(asText->toQString(), QStringLiteral("温度25"));

    std::optional<BStr> empty = DataFormats::payloadOut(QByteArray(), dfBinary);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);

    EXPECT_FALSE(DataFormats::payloadOut(payload, 3));
    EXPECT_FALSE(DataFormats::payloadOut(payload, -1));
}

TEST(DataFormatsTest, DeliverToTheHostsString)
{
    struct Case {
        const char* what;
        int format;
        QByteArray bytes;
        BStr initial;
        QByteArray expectedMemory;
    };
    // Binary writes in place, up to the string's own memory size. Two bytes into four keep the
    // last AA AA, and five bytes into three stop after three. Text and hex replace the string, so
    // the old memory does not matter.
    Case cases[] = {
        {"binary: in place, the rest of the string kept", dfBinary, hex("0102"), memory(hex("AAAAAAAA")), hex("0102AAAA")},
        {"binary: never beyond the string's memory", dfBinary, hex("0102030405"), memory(hex("AAAAAA")), hex("010203")},
        {"binary: nothing into a null string", dfBinary, hex("0102"), BStr(), QByteArray()},
        {"binary: nothing to write", dfBinary, QByteArray(), memory(hex("AAAA")), hex("AAAA")},
        {"text: a new string", dfText, QByteArray("OK"), memory(hex("AAAAAAAAAAAA")), hex("4F004B00")},
        {"hex: a new string", dfHex, hex("0AFF"), memory(hex("AAAA")), hex("3000410046004600")},
        {"hex: nothing gives an empty string", dfHex, QByteArray(), memory(hex("AAAA")), QByteArray()},
        {"other format: untouched", 7, hex("0102"), memory(hex("AAAA")), hex("AAAA")},
    };
    for (Case& c : cases) {
        BSTR s = c.initial.release();
        DataFormats::deliver(&s, c.bytes, c.format);
        EXPECT_EQ(bytesOf(s).toHex(), c.expectedMemory.toHex()) << c.what;
        SysFreeString(s);
    }
}

TEST(DataFormatsTest, TextsAreCodePage936)
{
    const BStr id(u"站点01");
    EXPECT_EQ(DataFormats::textIn(id.get()), Cp936::fromUnicode(u"站点01"));
    EXPECT_EQ(DataFormats::textOut(Cp936::fromUnicode(u"站点01")).toQString(), QStringLiteral("站点01"));
    // rawBytes takes the first n bytes of the string's memory, with no conversion.
    EXPECT_EQ(DataFormats::rawBytes(id.get(), 3), bytesOf(id.get()).left(3));
}

TEST(DataFormatsTest, AnIdForALookUpReadsAsTextIn)
{
    // ASCII, empty, code page 936, longer than the room, and a character
    // just past ASCII.
    for (const char16_t* text : {u"ABC00001", u"", u"站点01", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", u"ABC\u00800001"}) {
        const BStr id(text);
        DataFormats::IdRoom room;
        // With each kind of input, lookupId must give the same bytes textIn does, whatever room it
        // is handed.
        EXPECT_EQ(DataFormats::lookupId(id.get(), room), DataFormats::textIn(id.get())) << id.toQString().toStdString();
    }
    DataFormats::IdRoom room;
    // A null string gives an empty ID.
    EXPECT_EQ(DataFormats::lookupId(nullptr, room), QByteArray());
}
