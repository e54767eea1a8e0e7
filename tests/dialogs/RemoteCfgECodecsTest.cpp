// The eDTU table's encodings and displays, the MAC and I/O word codecs and
// the packing of the I/O lines, as tables of cases.
#include "support/HexText.h"

#include "dialogs/iocfg/IoConfigWord.h"
#include "dialogs/remotecfgE/RemoteCfgETable.h"

#include <gtest/gtest.h>

using quoritest::H;
using quoritest::Hex;

namespace {

// Finds the table row with the given caption, scanning in table order, so a caption used twice,
// such as "30" for the basic and the ★ MAC row, yields the first one. With no match it records a
// test failure and returns a default row, so the calling test goes on and reports its own
// expectations.
const ParamRow& RowOf(const QString& caption)
{
    // Built once and kept static, so the reference returned outlives each call.
    static const QList<ParamRow> rows = RemoteCfgERows();
    for (const ParamRow& row : rows)
        if (row.caption == caption)
            return row;
    // Static for the same reason: the fallback row must outlive the reference returned to the
    // caller.
    static const ParamRow none;
    ADD_FAILURE() << "no row " << caption.toStdString();
    return none;
}

} // namespace

TEST(RemoteCfgETable, RowsComeInTheirGroups)
{
    const QList<ParamRow> rows = RemoteCfgERows();
    // Of the 50 rows, 14 are advanced, which leaves the 36 basic rows listed below.
    ASSERT_EQ(rows.size(), 50);
    QStringList basic;
    int advanced = 0;
    for (const ParamRow& row : rows) {
        if (row.advanced)
            ++advanced;
        else
            basic << row.caption;
    }
    EXPECT_EQ(advanced, 14); // a spacer, the heading and 12 ★ rows
    // A spacer row has the caption " " and a heading row an empty caption, so each group boundary
    // shows as " ," followed by an empty piece.
    EXPECT_EQ(basic.join(','), "FA,3D,3E,3C,3F, ,,30,35,31,32,33,36,34,3A,3B, ,,4C,37,38,39, ,,40,41,43,44,4B,48,45,46,47,49,4A,4D");
    EXPECT_EQ(rows[6].name, QStringLiteral("◆ 本机网络参数"));
    EXPECT_EQ(rows[6].backColor, QColor(0xFF, 0x70, 0x70));
    EXPECT_EQ(rows[6].textColor, QColor(Qt::white));
    EXPECT_FALSE(rows[5].backColor.isValid()); // a spacer is drawn as any row
    EXPECT_EQ(rows[37].name, QStringLiteral("■高级参数"));
    EXPECT_EQ(rows[38].caption, "30");
    EXPECT_EQ(rows[38].name, QStringLiteral("★MAC地址"));
    EXPECT_EQ(rows[49].caption, "50");

    // There are two read steps: the first sends no ids, and the second lists the ★ parameters and
    // runs only in advanced mode.
    const QList<ParamReadStep> steps = RemoteCfgEReadSteps();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_TRUE(steps[0].ids.isEmpty());
    EXPECT_FALSE(steps[0].advancedOnly);
    EXPECT_EQ(Hex(steps[1].ids), "5A 04 50 52 53 5B 5E 5C 5D 56 58 51 54 55 57 59");
    EXPECT_TRUE(steps[1].advancedOnly);
}

TEST(RemoteCfgETable, WrittenTextsEncodeByRow)
{
    // The expected hex for the long texts is built at run time. The strings outlive the cases
    // array, so their c_str pointers stay valid through the loop.
    const std::string u32 = Hex(QByteArray(32, 'u'));
    const std::string p32 = Hex(QByteArray(32, 'p'));
    const std::string a128 = Hex(QByteArray(128, 'a'));
    struct Case {
        const char* caption;
        QString text;
        const char* bytes; // null: refused
    } cases[] = {
        {"31", "192.168.1.10", "C0 A8 01 0A"},
        {"31", "192.168.1.256", nullptr},
        {"34", "8.8.8.8", "08 08 08 08"},
        {"44", "65535", "FF FF"},
        {"44", "65536", nullptr},
        {"44", "", nullptr},
        {"4B", "-1", nullptr},
        {"4A", "6500", "19 64"},
        {"4A", "6501", nullptr},
        {"5B", "6500", "19 64"},
        {"55", "255", "FF"},
        {"55", "256", nullptr},
        {"49", "", "FF FF"},
        {"49", "0D", "00 0D"},
        {"40", "UDP-BVT", "09"},
        {"40", "TCP-BVT", "08"},
        {"40", "TCP", nullptr},
        {"35", QStringLiteral("开"), "01"},
        {"36", QStringLiteral("关"), "00"},
        {"47", "", nullptr},
        {"37", QStringLiteral("动态"), "02"},
        {"48", QStringLiteral("用户控制模式"), "01"},
        {"45", "9600", "39 36 30 30"},
        {"45", "", ""},
        {"46", "8N1", "38 4E 31"},
        {"50", "10", "0A"},
        {"50", "", nullptr},
        {"3C", "ABC00001", "41 42 43 30 30 30 30 31"},
        {"3C", "ABC0001", nullptr},
        {"3F", "12345", nullptr},
        {"3F", "123456", "31 32 33 34 35 36"},
        {"38", QString(32, 'u'), u32.c_str()},
        {"38", QString(33, 'u'), nullptr},
        {"4C", "", ""},
        {"4C", "CMNET", "43 4D 4E 45 54"},
        {"4D", "13800000000", "31 33 38 30 30 30 30 30 30 30 30"},
        {"41", "", nullptr},
        {"41", "a.cn,1.2.3.4", "61 2E 63 6E 2C 31 2E 32 2E 33 2E 34"},
        {"43", "", nullptr},
        {"43", "5001,5002", "35 30 30 31 2C 35 30 30 32"},
        {"FA", "", ""},
        {"FA", "abc", "61 62 63"},
        {"39", QString(32, 'p'), p32.c_str()},
        {"39", QString(33, 'p'), nullptr},
        {"30", "00-1A-2B-3C-4D-5E", "00 1A 2B 3C 4D 5E"},
        {"30", "0-1A-2B-3C-4D-5E", nullptr},
        {"3A", "", "00"},
        {"3A", "FF00FF0055AAFF00", "FF 00 FF 00 55 AA FF 00"},
        // Rows without a rule in the table: a port, a name, an address.
        {"3B", "8080", "1F 90"},
        {"3B", "65536", nullptr},
        {"3D", QStringLiteral("泵房"), "B1 C3 B7 BF"},
        {"3D", QString(33, 'n'), nullptr},
        {"3E", QString(128, 'a'), a128.c_str()},
        {"3E", QString(65, QChar(0x6CF5)), nullptr},
    };
    // A null expectation requires encode to refuse. An empty string requires it to accept and give
    // no bytes, as for "45", "4C" and "FA" with empty text.
    for (const Case& c : cases) {
        const std::string what = std::string(c.caption) + " \"" + c.text.toStdString() + "\"";
        const std::optional<QByteArray> bytes = RowOf(c.caption).codec.encode(c.text);
        if (!c.bytes) {
            // When encode wrongly succeeds, the bytes it produced are printed beside the case.
            EXPECT_FALSE(bytes) << what << " gave " << Hex(bytes.value_or(QByteArray()));
        } else {
            // ASSERT stops this case before *bytes would be read from an empty optional.
            ASSERT_TRUE(bytes) << what;
            EXPECT_EQ(Hex(*bytes), c.bytes) << what;
        }
    }
    // Sixteen Chinese characters make the 32 bytes a name may have.
    const std::optional<QByteArray> name = RowOf("3D").codec.encode(QString(16, QChar(0x6CF5)));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->size(), 32);
}

TEST(RemoteCfgETable, ReadValuesShowByRow)
{
    struct Case {
        const char* caption;
        const char* value;
        const char* shown; // null: too short, the cell stays empty
    } cases[] = {
        {"31", "C0A8010A", "192.168.1.10"},
        {"31", "C0A801", nullptr},
        {"44", "FFFF", "65535"},
        {"44", "FF", nullptr},
        {"55", "FF", "255"},
        {"55", "", nullptr},
        {"49", "FFFF", ""},
        {"49", "000D", "0D"},
        {"49", "00", nullptr},
        {"40", "08", "TCP-BVT"},
        {"40", "09", "UDP-BVT"},
        {"40", "07", ""},
        {"35", "01", "开"},
        {"36", "00", "关"},
        {"37", "02", "动态"},
        {"37", "03", ""},
        {"48", "00", "透明传输模式"},
        {"45", "313932303030", "192000"},
        {"50", "0A", "10"},
        {"3C", "4142433030303031", "ABC00001"},
        {"FA", "313233343536", ""},
        {"30", "001A2B3C4D5E", "00-1A-2B-3C-4D-5E"},
        {"30", "001A2B3C4D", nullptr},
        {"3A", "FF00FF0055AAFF00", "FF00FF0055AAFF00"},
        {"3A", "FF00FF0055AAFF", nullptr},
        {"3B", "1F90", "8080"},
        {"3B", "1F", nullptr},
        {"3D", "B1C3B7BF", "泵房"},
        {"3E", "612E636E", "a.cn"},
    };
    // Decode can give an empty string rather than no result. An unknown item such as "40" with 07,
    // the "49" word FFFF and the "FA" value all show an empty cell, while a value too short gives
    // no result at all.
    for (const Case& c : cases) {
        // H turns the hex text into bytes, so "C0A801" is three bytes, one short of an address.
        const std::optional<QString> shown = RowOf(c.caption).codec.decode(H(c.value));
        if (c.shown)
            EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.caption << " " << c.value;
        else
            EXPECT_FALSE(shown) << c.caption << " " << c.value;
    }
}

TEST(RemoteCfgECodecs, MacFieldsMustEachHoldTwoHexDigits)
{
    struct Case {
        const char* text;
        const char* bytes; // null: invalid
    } cases[] = {
        {"00-1A-2B-3C-4D-5E", "00 1A 2B 3C 4D 5E"},
        {"ff-ee-dd-cc-bb-aa", "FF EE DD CC BB AA"},
        {"00-00-00-00-00-00", "00 00 00 00 00 00"},
        {"0-1A-2B-3C-4D-5E", nullptr}, // one digit would shift the others
        {"00-1A-2B-3C-4D-", nullptr},
        {"-----", nullptr},
        {"00-1A-2B-3C-4D-5E-6F", nullptr},
        {"00-1A-2B-3C-4D-5G", nullptr},
        {"00-1A-2B-3C-4D- 5", nullptr},
        {"001A2B3C4D5E", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QByteArray> mac = EncodeMac(QString::fromLatin1(c.text));
        if (c.bytes) {
            ASSERT_TRUE(mac) << c.text;
            EXPECT_EQ(Hex(*mac), c.bytes) << c.text;
        } else {
            EXPECT_FALSE(mac) << c.text;
        }
    }
    // DecodeMac shows the first six bytes and ignores a seventh. Five bytes are too few and give
    // no result.
    EXPECT_EQ(DecodeMac(H("001A2B3C4D5E77")), "00-1A-2B-3C-4D-5E");
    EXPECT_FALSE(DecodeMac(H("001A2B3C4D")));
    // DecodeIoWord likewise shows the first eight bytes as sixteen hex digits, and an empty array
    // gives no result.
    EXPECT_EQ(DecodeIoWord(H("0102030405060708FF")), "0102030405060708");
    EXPECT_FALSE(DecodeIoWord(QByteArray()));
}

TEST(IoConfigWord, TextGivesTheWordByPairs)
{
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"", "00"},
        {"0000000000000000", "00 00 00 00 00 00 00 00"},
        {"FF00FF0055AAFF00", "FF 00 FF 00 55 AA FF 00"},
        {"ff00", "FF 00 00 00 00 00 00 00"},      // short: the rest is 0
        {"123", "12 03 00 00 00 00 00 00"},       // a one-character piece is that digit
        {"0102030405060708FF", "01 02 03 04 05 06 07 08"},
    };
    // The text is read two characters at a time into bytes. An empty text gives the single byte
    // 00, and the other texts here give eight bytes, padded with zeros and cut after the eighth.
    // So "123" gives 12 and 03, then six zero bytes.
    for (const Case& c : cases)
        EXPECT_EQ(Hex(EncodeIoWord(QString::fromLatin1(c.text))), c.bytes) << c.text;
}

TEST(IoConfigWord, LinesPackIntoTheirBits)
{
    // Builds a set of lines where only line n is set and the others keep their defaults.
    const auto line = [](int n, IoLine value) {
        IoLines lines;
        lines[n] = value;
        return lines;
    };
    // The cases show the word's layout. Bytes 0-1 hold one output bit per line and bytes 2-3 one
    // level bit per line, each big-endian with line n at bit n. Bytes 4-7 hold a two-bit trigger
    // per line at bits 2n and 2n+1: falling edge as 01, rising as 10 and both edges as 11. So B9
    // falling sets bit 18, which is 04 in byte 5.
    struct Case {
        const char* what;
        IoLines lines;
        const char* word;
    } cases[] = {
        {"nothing set", IoLines{}, "00 00 00 00 00 00 00 00"},
        {"B0 output", line(0, {true, false, NoAlarm}), "00 01 00 00 00 00 00 00"},
        {"B15 rising edge", line(15, {false, false, RisingEdge}), "00 00 00 00 80 00 00 00"},
        {"B3 both edges", line(3, {false, false, BothEdges}), "00 00 00 00 00 00 00 C0"},
        {"B8 high", line(8, {false, true, NoAlarm}), "00 00 01 00 00 00 00 00"},
        {"B7 output and high", line(7, {true, true, NoAlarm}), "00 80 00 80 00 00 00 00"},
        {"B4 falling edge", line(4, {false, false, FallingEdge}), "00 00 00 00 00 00 01 00"},
        {"B9 falling edge", line(9, {false, false, FallingEdge}), "00 00 00 00 00 04 00 00"},
    };
    // Each case is checked both ways: packing the lines gives the word, and unpacking the word
    // gives back the same lines.
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(PackIoWord(c.lines)), c.word) << c.what;
        EXPECT_EQ(UnpackIoWord(H(c.word)), c.lines) << c.what;
    }

    // Every kind of line at once, and back.
    const IoLines lines = UnpackIoWord(H("FF00FF0055AAFF00"));
    for (int n = 0; n < kIoLines; ++n) {
        EXPECT_EQ(lines[n].output, n >= 8) << n;
        EXPECT_EQ(lines[n].high, n >= 8) << n;
        const int trigger = n >= 12 ? FallingEdge : n >= 8 ? RisingEdge : n >= 4 ? BothEdges : NoAlarm;
        EXPECT_EQ(lines[n].trigger, trigger) << n;
    }
    EXPECT_EQ(Hex(PackIoWord(lines)), "FF 00 FF 00 55 AA FF 00");
    // A word too short counts the missing bytes as 0.
    EXPECT_EQ(UnpackIoWord(H("00")), IoLines{});
}

TEST(IoConfigWord, CellTextsReadBackExactly)
{
    // Each text is matched whole. "高" alone is not the high-level text and reads as low, and an
    // empty text gives input, low and no alarm.
    struct Case {
        QString text;
        bool output;
        bool high;
        int trigger;
    } cases[] = {
        {QStringLiteral("输出"), true, false, NoAlarm},
        {QStringLiteral("输入"), false, false, NoAlarm},
        {QStringLiteral("高电平"), false, true, NoAlarm},
        {QStringLiteral("低电平"), false, false, NoAlarm},
        {QStringLiteral("高"), false, false, NoAlarm},
        {QStringLiteral("下降沿触发"), false, false, FallingEdge},
        {QStringLiteral("上升沿触发"), false, false, RisingEdge},
        {QStringLiteral("双沿触发"), false, false, BothEdges},
        {QStringLiteral("无触发报警"), false, false, NoAlarm},
        {QString(), false, false, NoAlarm},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IoOutputOf(c.text), c.output) << c.text.toStdString();
        EXPECT_EQ(IoHighOf(c.text), c.high) << c.text.toStdString();
        EXPECT_EQ(IoTriggerOf(c.text), c.trigger) << c.text.toStdString();
    }
    // For each trigger code 0 to 3, its cell text must read back as the same code.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(IoTriggerOf(IoTriggerText(t)), t);
}
