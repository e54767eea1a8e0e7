// The cellular-DTU table as data: which editor each code offers, how a
// written text becomes value bytes (or is refused) and how read bytes are
// shown, as tables of cases.
#include "support/HexText.h"
#include "support/RowCodecCases.h"

#include "dialogs/framework/ParamCodecs.h"
#include "dialogs/remotecfgRM/RemoteCfgRMTable.h"

#include <gtest/gtest.h>
#include <optional>
#include <set>

using quoritest::H;
using quoritest::Shown;

namespace {

// The table is built on the first call and kept in a function-local static, so every test and
// every RowOf lookup walks the same 48 rows.
const QList<ParamRow>& Rows()
{
    static const QList<ParamRow> rows = RemoteCfgRMRows();
    return rows;
}

// Looks the row up by its paramId with a linear walk; a code with no row records a non-fatal
// failure (code printed in hex) and returns a shared default-constructed row, so the test goes on
// and reports the rest.
const ParamRow& RowOf(int code)
{
    for (const ParamRow& row : Rows())
        if (row.paramId == code)
            return row;
    ADD_FAILURE() << "no row " << std::hex << code;
    static const ParamRow none;
    return none;
}

std::string Encoded(int code, const QString& text)
{
    // Encoded tells an accepted empty value from a refusal: an engaged but empty array gives "",
    // while nullopt gives "(refused)". With bytes 0x41 0x42 the result is "41 42", upper-case
    // pairs joined by single spaces.
    const std::optional<QByteArray> value = RowOf(code).codec.encode(text);
    return value ? value->toHex(' ').toUpper().toStdString() : "(refused)";
}

} // namespace

// The layout is positional: index 0 to 23 must carry the basic codes in this order and 24 to 47
// the star codes, with the advanced flag and the ★ name prefix both following that split.
TEST(RemoteCfgRMTable, TwentyFourBasicRowsThenTwentyFourStarRowsOfDistinctCodes)
{
    const int basic[] = {0x30, 0x31, 0x41, 0x45, 0x46, 0x47, 0x40, 0x35, 0x36, 0x42, 0x44, 0x4C,
                         0x49, 0x4A, 0x4B, 0x4D, 0x4E, 0x4F, 0x48, 0x32, 0x33, 0x34, 0x38, 0x3D};
    const int star[] = {0x50, 0x51, 0x01, 0x52, 0x05, 0x53, 0x02, 0x54, 0x55, 0x56, 0x57, 0x58,
                        0x59, 0x5A, 0x5B, 0x5C, 0x03, 0x08, 0x5D, 0x5E, 0x5F, 0x04, 0x07, 0x06};
    ASSERT_EQ(Rows().size(), 48);
    std::set<QString> captions;
    for (int i = 0; i < 48; ++i) {
        const ParamRow& row = Rows()[i];
        const int code = i < 24 ? basic[i] : star[i - 24];
        EXPECT_EQ(row.paramId, code) << i;
        // The caption is the code in at least two upper-case hex digits: 0x4C gives "4c" then
        // "4C", and 0x01 is padded by the '0' fill to "01".
        EXPECT_EQ(row.caption, QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper()) << i;
        EXPECT_EQ(row.advanced, i >= 24) << i;
        EXPECT_EQ(row.name.startsWith(QStringLiteral("★")), i >= 24) << i;
        EXPECT_TRUE(row.codec.encode && row.codec.decode) << i;
        captions.insert(row.caption);
    }
    // All 48 captions landing in the set proves no caption, and so no code, repeats.
    EXPECT_EQ(captions.size(), 48u);

    // A read runs in two steps: first one with no ids for every mode, then one limited to the
    // advanced mode whose ids are compared as a whole sequence, so their order, which differs from
    // the star rows' order, is fixed too.
    const QList<ParamReadStep> steps = RemoteCfgRMReadSteps();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_TRUE(steps[0].ids.isEmpty());
    EXPECT_FALSE(steps[0].advancedOnly);
    EXPECT_EQ(steps[1].ids, H("50525456020308040506075859 5C5E5101535557 5A5B5D5F"));
    EXPECT_TRUE(steps[1].advancedOnly);
}

TEST(RemoteCfgRMTable, EachCodeOffersItsEditor)
{
    // Free-text rows carry an empty allowed set, which is what `any` matches.
    const QString any;
    const QString digits = QStringLiteral("0123456789");
    const QString address = QStringLiteral("0123456789.");
    const QString hex = QStringLiteral("0123456789ABCDEF");
    struct Box {
        int code;
        int length;
        QString set;
    } boxes[] = {
        {0x30, 8, any},     {0x31, 6, any},     {0x41, 128, any},   {0x35, 15, address}, {0x36, 15, address},
        {0x42, 32, any},    {0x44, 5, digits},  {0x4C, 30, hex},    {0x4A, 30, hex},     {0x4B, 30, hex},
        {0x4D, 30, hex},    {0x4E, 30, hex},    {0x4F, 30, hex},    {0x48, 5, digits},   {0x32, 32, any},
        {0x33, 32, any},    {0x34, 32, any},    {0x38, 16, digits}, {0x3D, 16, digits},
        // times
        {0x50, 4, digits},  {0x52, 4, digits},  {0x05, 4, digits},  {0x02, 4, digits},   {0x54, 4, digits},
        {0x56, 4, digits},  {0x58, 4, digits},  {0x59, 4, digits},  {0x5C, 4, digits},   {0x03, 4, digits},
        {0x08, 4, digits},  {0x5E, 4, digits},  {0x04, 4, digits},
        // counts
        {0x51, 3, digits},  {0x01, 3, digits},  {0x53, 3, digits},  {0x55, 3, digits},   {0x57, 3, digits},
        {0x5A, 3, digits},  {0x5B, 3, digits},  {0x5D, 3, digits},  {0x5F, 3, digits},
    };
    for (const Box& b : boxes) {
        const ParamEditor& e = RowOf(b.code).editor;
        EXPECT_EQ(e.kind, ParamEditor::Box) << std::hex << b.code;
        EXPECT_EQ(e.maxLength, b.length) << std::hex << b.code;
        EXPECT_EQ(e.allowed, b.set) << std::hex << b.code;
    }
    // The same rate list serves both 0x45 and 0x07.
    const QStringList rates = {"300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "28800", "38400", "57600", "115200"};
    struct List {
        int code;
        QStringList items;
    } lists[] = {
        {0x45, rates},
        {0x46, {"8N1", "8E1", "8O1", "7N1", "7E1", "7O1", "8N2", "8E2", "8O2", "7N2", "7E2", "7O2"}},
        {0x47, {QStringLiteral("开"), QStringLiteral("关")}},
        {0x40, {"TCP-BVT", "UDP-BVT", "TCP Client", "UDP Master"}},
        {0x49, {QStringLiteral("无心跳包"), QStringLiteral("有心跳包，中心不应答"), QStringLiteral("有心跳包，中心应答")}},
        {0x07, rates},
        {0x06, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    };
    for (const List& l : lists) {
        const ParamEditor& e = RowOf(l.code).editor;
        EXPECT_EQ(e.kind, ParamEditor::List) << std::hex << l.code;
        EXPECT_EQ(e.items, l.items) << std::hex << l.code;
    }
    // 41 boxes plus 7 lists equal the 48 rows, which shows every row is covered only as long as no
    // code appears twice in these tables.
    EXPECT_EQ(std::size(boxes) + std::size(lists), 48u);
}

// Each case traces one text through the row's encode: texts become their own bytes, with 0x30
// taking exactly 8 characters and 0x31 at most 6. 0x41 and 0x42 refuse an empty text, while 0x32
// and 0x3D accept it as no bytes. Choices map to fixed codes rather than item positions (TCP-BVT
// 08, TCP Client 01) and match case-sensitively. Words go high byte first, 6500 becoming 0x19
// 0x64, with 0x48, 0x50 and 0x08 capped at 6500. A hex block gets a count byte of whole bytes, and
// an odd last digit is dropped: "ABC" gives 01 AB.
TEST(RemoteCfgRMTable, WrittenTextsBecomeValueBytesOrAreRefused)
{
    struct Write {
        int code;
        QString text;
        const char* bytes;
    } writes[] = {
        // texts
        {0x30, "ABC0001", "(refused)"},
        {0x30, "ABC00001", "41 42 43 30 30 30 30 31"},
        {0x31, "123456", "31 32 33 34 35 36"},
        {0x31, "1234567", "(refused)"},
        {0x41, "", "(refused)"},
        {0x41, "a.cn", "61 2E 63 6E"},
        {0x42, "", "(refused)"},
        {0x42, "65000", "36 35 30 30 30"},
        {0x32, "", ""},
        {0x34, "CARD", "43 41 52 44"},
        {0x38, "13800000000", "31 33 38 30 30 30 30 30 30 30 30"},
        {0x3D, "", ""},
        // lists written as their text
        {0x45, "9600", "39 36 30 30"},
        {0x46, "8N1", "38 4E 31"},
        {0x07, "115200", "31 31 35 32 30 30"},
        // choices
        {0x47, QStringLiteral("开"), "01"},
        {0x47, QStringLiteral("关"), "00"},
        {0x47, "", "(refused)"},
        {0x40, "TCP-BVT", "08"},
        {0x40, "UDP-BVT", "09"},
        {0x40, "TCP Client", "01"},
        {0x40, "UDP Master", "04"},
        {0x40, "udp master", "(refused)"},
        {0x49, QStringLiteral("无心跳包"), "00"},
        {0x49, QStringLiteral("有心跳包，中心不应答"), "01"},
        {0x49, QStringLiteral("有心跳包，中心应答"), "02"},
        // IPv4
        {0x35, "10.0.0.1", "0A 00 00 01"},
        {0x35, "10.0.0.256", "(refused)"},
        {0x36, "10.0.0", "(refused)"},
        // words
        {0x44, "65535", "FF FF"},
        {0x44, "65536", "(refused)"},
        {0x44, "", "(refused)"},
        {0x48, "6500", "19 64"},
        {0x48, "6501", "(refused)"},
        {0x50, "6500", "19 64"},
        {0x08, "6501", "(refused)"},
        {0x04, "-1", "(refused)"},
        // bytes
        {0x51, "255", "FF"},
        {0x51, "256", "(refused)"},
        {0x5B, "300", "(refused)"}, // never cut to its low byte
        {0x01, "0", "00"},
        {0x06, "10", "0A"},
        {0x06, "", "(refused)"},
        // hex blocks
        {0x4A, "7E7E7E", "03 7E 7E 7E"},
        {0x4A, "", "00"},
        {0x4C, "A", "00"},
        {0x4C, "ABC", "01 AB"},
        {0x4F, "000102030405060708090A0B0C0D0E", "0F 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E"},
    };
    // A failure prints the code in hex and the text that produced the mismatch.
    for (const Write& w : writes)
        EXPECT_EQ(Encoded(w.code, w.text), w.bytes) << std::hex << w.code << " " << w.text.toStdString();
}

// An expected nullopt means decode refuses the bytes. Texts take any length, including none. An
// unknown choice code (0x40 with 02) shows "", while an empty choice is refused. A word needs its
// two bytes, so the single 3C is refused, and 0x48 shows FFFF as 65535 though a write stops at
// 6500. A hex block shows only as many bytes as its count says, ignoring any extra after them
// ("02ABCDEF" shows "ABCD"), and is refused when fewer follow (03 with two).
TEST(RemoteCfgRMTable, ReadBytesShowAsTheirRowsSay)
{
    struct Read {
        int code;
        const char* value;
        std::optional<QString> shown;
    } reads[] = {
        // texts take any length, the empty one included
        {0x30, "4142433030303031", "ABC00001"},
        {0x41, "", ""},
        {0x45, "39363030", "9600"},
        {0x07, "313135323030", "115200"},
        {0x32, "D6D0", QStringLiteral("中")},
        // choices
        {0x47, "00", QStringLiteral("关")},
        {0x47, "01", QStringLiteral("开")},
        {0x40, "09", "UDP-BVT"},
        {0x40, "04", "UDP Master"},
        {0x40, "02", ""},
        {0x40, "", std::nullopt},
        {0x49, "01", QStringLiteral("有心跳包，中心不应答")},
        // IPv4
        {0x35, "0A000001", "10.0.0.1"},
        {0x36, "0A0000", std::nullopt},
        // words and bytes
        {0x44, "FFFF", "65535"},
        {0x44, "3C", std::nullopt},
        {0x48, "FFFF", "65535"}, // shown as read, even above what a write takes
        {0x50, "1964", "6500"},
        {0x50, "", std::nullopt},
        {0x51, "FF", "255"},
        {0x06, "0A", "10"},
        {0x06, "", std::nullopt},
        // hex blocks
        {0x4A, "02ABCD", "ABCD"},
        {0x4A, "02ABCDEF", "ABCD"},
        {0x4A, "00", ""},
        {0x4A, "", ""},
        {0x4B, "03ABCD", std::nullopt},
    };
    // Both sides go through Shown, so a decoded result and the expected optional compare in the
    // same form.
    for (const Read& r : reads)
        EXPECT_EQ(Shown(RowOf(r.code).codec.decode(H(r.value))), Shown(r.shown)) << std::hex << r.code << " " << r.value;
}
