// The ARM32 dialog against a configuration device speaking the two-byte
// protocol over loopback: its read-all sequence, writes of each editor kind
// and their results, reset and factory defaults, the closing flag, the user
// data; the codecs of its rows as a table of cases; and the control
// choosing the two-byte dialogs by version text.
#include "DialogFixture.h"
#include "support/HexText.h"
#include "support/RowCodecCases.h"
#include "support/TwoByteAnswers.h"

#include "dialogs/framework/FrameLog.h"
#include "dialogs/remotecfg32/RemoteCfg32Table.h"

using namespace quoritest;
using namespace quoritest::TwoByte;

namespace {

// Each name below is a path from the dialog's object name to a child widget, joined with "/" in
// the form the fixture's helpers (get, click, lines, grid) take.
const QString F = QStringLiteral("Tfrmremotecfg32");
const QString Grid = F + "/ListView1";
const QString Memo = F + "/Memo1";
const QString Edit = F + "/GEdit";
const QString Combo = F + "/GComboBox";
const QString ReadButton = F + "/suiButton14";
const QString WriteButton = F + "/suiButton2";

// The second request of a full read asks for eight instrument parameters at once. The read-all
// test compares what went out against these exact bytes, so the ids stay in the order the dialog
// sends them.
const QByteArray Instruments = ReadRequest({0x0107, 0x0706, 0x0100, 0x0703, 0x0201, 0x0704, 0x010A, 0x0109});

// Every test starts with one configuration device logged in as ABC00001 and its ARM32 dialog
// already open and settled, so clicks reach a window that is active.
struct RemoteCfg32Test : DialogFixture {
    ConfigDevice* device = nullptr;
    QWidget* dialog = nullptr;

    void SetUp() override
    {
        DialogFixture::SetUp();
        // The version text is what makes the control open the two-byte dialog. The last fixture
        // test shows other texts picking other dialog classes.
        device = &online("ABC00001", "BVK7 ARM32 V3.1");
        dialog = open("ABC00001", ConfigDialogClass::Tfrmremotecfg32);
        // open returns null when no dialog of the asked class exists, so nothing below may run
        // without it.
        ASSERT_NE(dialog, nullptr);
    }
};

} // namespace

TEST_F(RemoteCfg32Test, TheWindowHasItsComponentsAndTable)
{
    EXPECT_EQ(get(F).toString(), QStringLiteral("DTU远程设置ARM32 [Inside ActiveX]"));
    EXPECT_EQ(get(F + "/lbDTUInfo").toString(), QStringLiteral("DTUID:ABC00001"));
    for (const char* name : {"ListView1", "Panel1", "GLabel", "GEdit", "GComboBox", "suiButton14", "suiButton2",
                             "Memo1", "MaskEdit3", "StatusBar1", "N1", "N6", "Memo2", "Button1"})
        EXPECT_NE(UiDriver::find(F + "/" + name), nullptr) << name;
    // The status bar's third line holds only the result label before any operation. value(2) gives
    // an empty string instead of failing when the line is missing.
    EXPECT_EQ(lines(F + "/StatusBar1").value(2), QStringLiteral("操作结果："));
    const QList<QStringList> rows = grid(Grid);
    // The window's table and the static row list checked in RowsEncodeAndShowTheirValues have the
    // same 22 rows.
    ASSERT_EQ(rows.size(), 22);
    // A row holds the parameter id in hex, its caption, the current value (empty until read) and a
    // note.
    EXPECT_EQ(rows[0], QStringList({"0030", QStringLiteral("DTU身份识别ID"), "", QStringLiteral("8位ID号，在同一系统内不可重复")}));
    EXPECT_EQ(rows[4][0], "003B");
    EXPECT_EQ(rows[14], QStringList({"0100", QStringLiteral("水位计串口波特率"), "", ""}));
    EXPECT_EQ(rows[21][0], "0201");

    // The editors by row: a digits box for the one-byte interval, lists
    // that take no keys.
    select(Grid, rowOf(F, "003B"));
    EXPECT_TRUE(visible(Edit));
    // The 003B editor keeps digits only and at most three of them, so the 'a' is dropped and
    // typing stops at "123".
    type(Edit, "12a34");
    EXPECT_EQ(get(Edit).toString(), "123");
    select(Grid, rowOf(F, "0100"));
    EXPECT_TRUE(visible(Combo));
    EXPECT_EQ(get(Combo).toObject().value("items").toArray().size(), 10);
    // A list editor takes no typed keys, so the row's editor text stays empty.
    type(Combo, "96");
    EXPECT_EQ(editorText(F), "");
    select(Grid, rowOf(F, "0042"));
    // The port-list row accepts digits and commas; the stray 'x' is dropped.
    type(Edit, "5001,x5002");
    EXPECT_EQ(get(Edit).toString(), "5001,5002");
}

TEST_F(RemoteCfg32Test, ReadAllAsksTheDefaultSetThenTheInstruments)
{
    // Records may arrive in any order; each lands on its row by id. For example, 003B's byte 0x1E
    // shows as 30, 0040's code 9 shows as UDP-BVT, 0035's four bytes show as a dotted address and
    // 0044's 0x012C shows as 300.
    device->onHex("E000", ReadReply(Record(0x0030, "ABC00001") + Record(0x003B, H("1E")) + Record(0x0040, H("09"))
                                    + Record(0x0035, H("0A000001")) + Record(0x0044, H("012C"))
                                    + Record(0x0032, "CMNET") + Record(0x0999, H("01"))));
    // 010A's FFFFFFFB is a signed 32-bit -5. 0109's 04D2 is 1234 thousandths, shown as 1.234.
    device->on(Instruments, ReadReply(Record(0x0107, H("01")) + Record(0x0706, H("00")) + Record(0x0100, "9600")
                                      + Record(0x010A, H("FFFFFFFB")) + Record(0x0109, H("04D2"))
                                      + Record(0x0201, H("000A"))));
    click(ReadButton);
    EXPECT_EQ(device->requests, QList<QByteArray>({H("E000"), Instruments}));
    const struct {
        const char* caption;
        QString value;
    } shown[] = {
        {"0030", "ABC00001"}, {"003B", "30"}, {"0040", "UDP-BVT"}, {"0035", "10.0.0.1"}, {"0044", "300"},
        {"0032", "CMNET"}, {"0107", QStringLiteral("开")}, {"0706", QStringLiteral("关")}, {"0100", "9600"},
        {"010A", "-5"}, {"0109", "1.234"}, {"0201", "10"}, {"0031", ""},
    };
    for (const auto& s : shown)
        EXPECT_EQ(valueOf(F, s.caption), s.value) << s.caption;
    EXPECT_EQ(result(F), QStringLiteral("[参数读取完毕]"));
    const QStringList log = lines(Memo);
    // The two request lines sit at 0 and 2, and the completion result closes the log at 4.
    ASSERT_EQ(log.size(), 5);
    EXPECT_EQ(log[0], RequestLogLine(H("E000")));
    EXPECT_EQ(log[2], RequestLogLine(Instruments));
    EXPECT_EQ(log[4], QStringLiteral("[参数读取完毕]"));
}

TEST_F(RemoteCfg32Test, ReadAllStopsAtTheFirstFailingStep)
{
    const QString noReply = QStringLiteral("[参数读取失败，设备无响应！]");
    const QString badCommand = QStringLiteral("[参数读取失败，返回数据包命令字非法！]");
    struct Case {
        const char* what;
        ConfigDevice::Answer first;
        ConfigDevice::Answer second;
        int requests;
        QString text;
        QString id30;
    } cases[] = {
        {"first silent", ConfigDevice::Silence(), ReadReply({}), 1, noReply, ""},
        {"first bad", ConfigDevice::Reply(H("E001") + Record(0x0030, "ABC00001")), ReadReply({}), 1, badCommand, ""},
        {"second silent", ReadReply(Record(0x0030, "ABC00001")), ConfigDevice::Silence(), 2, noReply, "ABC00001"},
        {"second bad", ReadReply(Record(0x0030, "ABC00001")), ConfigDevice::Hex("00F0"), 2, badCommand, "ABC00001"},
        // A first reply without records still sends the second request.
        {"first empty", ReadReply({}), ReadReply(Record(0x0107, H("01"))), 2, QStringLiteral("[参数读取完毕]"), ""},
    };
    for (const Case& c : cases) {
        // RemoteCfg brings the open dialog back and settle lets it become active again. The last
        // case expects an empty 0030 right after a case that showed ABC00001, so values must not
        // carry over from one case to the next.
        control.RemoteCfg("ABC00001");
        clock.settle();
        device->clearRules();
        device->requests.clear();
        device->onHex("E000", c.first);
        device->on(Instruments, c.second);
        const qint64 before = clock.now();
        click(ReadButton);
        EXPECT_EQ(device->requests.size(), c.requests) << c.what;
        EXPECT_EQ(result(F), c.text) << c.what;
        EXPECT_EQ(lastLog(F), c.text) << c.what;
        EXPECT_EQ(valueOf(F, "0030"), c.id30) << c.what;
        // Only a silent device costs the full 32 s acknowledgement wait on the virtual clock. A
        // malformed reply fails at once.
        if (c.text == noReply) {
            EXPECT_GE(clock.now() - before, 32000) << c.what;
        }
        clock.pass(1000);
    }
}

TEST_F(RemoteCfg32Test, WritesOfEachEditorKindShowTheirResults)
{
    const QString ok = QStringLiteral("[参数设置成功]");
    const QString refused = QStringLiteral("[参数设置失败]");
    const QString noReply = QStringLiteral("[参数设置失败，设备无响应！]");
    const QString invalid = QStringLiteral("[参数设置失败，输入了非法内容！]");
    // The cases share one dialog and run in order, so a rejected input leaves the value of the
    // write before it: "abc" on 010A still shows -5. After invalid input the editor is emptied.
    // After a refusal (F1) the row stays empty while the editor keeps the text. An F2
    // acknowledgement gives the invalid-content text even though the bytes were sent. A three-byte
    // answer counts as no reply. Slope 0.5 goes out as 500 thousandths, 01F4, and 0038 with empty
    // text sends just its id.
    const WriteCase cases[] = {
        {"0030", "ABC", nullptr, {}, invalid, "", ""},
        {"0030", "ABC00002", "00304142433030303032", Ack(), ok, "ABC00002", "ABC00002"},
        {"003B", "30", "003B1E", Ack(0xF0, 0xE0), ok, "30", "30"},
        {"003B", "300", nullptr, {}, invalid, "30", ""},
        {"0040", "UDP-BVT", "004009", Ack(0xF1), refused, "", "UDP-BVT"},
        {"0035", "10.0.0.256", nullptr, {}, invalid, "", ""},
        {"0043", "70000", nullptr, {}, invalid, "", ""},
        {"0043", "65535", "0043FFFF", Ack(0xF2), invalid, "", ""},
        {"0044", "5", "00440005", ConfigDevice::Hex("00F000"), noReply, "", "5"},
        {"0044", "6", "00440006", ConfigDevice::Silence(), noReply, "", "6"},
        {"0100", "9600", "010039363030", Ack(), ok, "9600", "9600"},
        {"0107", QStringLiteral("开"), "010701", Ack(), ok, QStringLiteral("开"), QStringLiteral("开")},
        {"010A", "-5", "010AFFFFFFFB", Ack(), ok, "-5", "-5"},
        {"010A", "abc", nullptr, {}, invalid, "-5", ""},
        {"0109", "0.5", "010901F4", Ack(), ok, "0.5", "0.5"},
        {"0109", "-0.5", nullptr, {}, invalid, "0.5", ""},
        {"0109", "65.536", nullptr, {}, invalid, "0.5", ""},
        {"0038", "", "0038", Ack(), ok, "", ""},
    };
    for (const WriteCase& c : cases)
        expectWrite(F, WriteButton, *device, c);
}

TEST_F(RemoteCfg32Test, ResetAndFactoryDefaults)
{
    // Reset sends E006 and factory defaults send E003. The cancelled reset expects the text of the
    // case before it, because cancelling only logs the previous result again. An F1 answer to
    // defaults gives the generic write failure.
    const ConfirmedCase cases[] = {
        {"N6", true, Ack(), "E006", QStringLiteral("[复位设备成功]")},
        {"N6", true, Ack(0xF2), "E006", QStringLiteral("[复位设备失败，非法的返回串！]")},
        {"N6", false, Ack(), nullptr, QStringLiteral("[复位设备失败，非法的返回串！]")},
        {"N1", true, Ack(0xF1), "E003", QStringLiteral("[参数设置失败]")},
        {"N1", true, ConfigDevice::Hex("00F000"), "E003", QStringLiteral("[参数设置失败，设备无响应！]")},
    };
    for (const ConfirmedCase& c : cases)
        expectConfirmed(F, *device, c);
}

TEST_F(RemoteCfg32Test, ClosingTheDialogEndsAReadWaitingForItsFirstBytes)
{
    // The device never answers, so the read would otherwise wait the whole acknowledgement time.
    device->otherwise(ConfigDevice::Silence());
    const qint64 start = clock.now();
    // At 500 ms of virtual time the dialog closes. The read has to end well before 1000 ms and
    // still report that the device did not respond.
    AtTime closeIt(clock, start + 500, [this] { dialog->close(); });
    click(ReadButton);
    EXPECT_TRUE(closeIt.done);
    EXPECT_LT(clock.now() - start, 1000);
    EXPECT_EQ(device->requests, QList<QByteArray>({H("E000")}));
    EXPECT_EQ(result(F), QStringLiteral("[参数读取失败，设备无响应！]"));
}

TEST_F(RemoteCfg32Test, UserDataGoesToTheDtusFirstSerialPort)
{
    // Memo2's lines go out joined with CRLF as user data, not as a configuration request. So the
    // rule list sees no request, and the test polls until the data arrives.
    setText(F + "/Memo2", "level?\nrain?");
    click(F + "/Button1");
    ASSERT_TRUE(waitUntil([&] { return device->userData.size() == 1; }));
    EXPECT_EQ(device->userData[0], "level?\r\nrain?");
    EXPECT_TRUE(device->requests.isEmpty());
}

TEST_F(RemoteCfg32Test, TheControlChoosesTheTwoByteDialogsByVersionText)
{
    struct Case {
        const char* id;
        const char* version;
        ConfigDialogClass cls;
        const char* form;
    } cases[] = {
        {"VER00001", "BVWB-100 V1.2", ConfigDialogClass::TfrmBVWBCfg, "TfrmBVWBCfg"},
        {"VER00002", "ZOVOVEZ 2.0", ConfigDialogClass::Tfrmremotecfg32, "Tfrmremotecfg32"},
        {"VER00003", "BVT610 E4.48", ConfigDialogClass::Tfrmremotecfg32, "Tfrmremotecfg32"},
        {"VER00004", "BVT410 E4.41", ConfigDialogClass::Tfrmremotecfg32, "Tfrmremotecfg32"},
        // Both markers: the broadcast dialog is tested first.
        {"VER00005", "WB-1 BVK7", ConfigDialogClass::TfrmBVWBCfg, "TfrmBVWBCfg"},
        {"VER00006", "BVT410 E4.3 AE", ConfigDialogClass::TfrmRemoteCfg, "TfrmRemoteCfg"},
    };
    for (const Case& c : cases) {
        online(c.id, c.version);
        control.RemoteCfg(c.id);
        ConfigDialog* shown = control.remoteDialogs().ExistingConfig(c.cls);
        ASSERT_NE(shown, nullptr) << c.version;
        EXPECT_EQ(shown->Window()->objectName(), c.form) << c.version;
        EXPECT_TRUE(shown->Window()->isVisible()) << c.version;
        // Every chosen dialog shows the id it was opened for in its DTU label.
        EXPECT_EQ(get(QString::fromLatin1(c.form) + "/lbDTUInfo").toString(),
                  QStringLiteral("DTUID:") + QString::fromLatin1(c.id))
            << c.version;
    }
}

// Encoded yields spaced hex bytes, or "(invalid)" when the row's codec refuses the text.
TEST(RemoteCfg32Table, RowsEncodeAndShowTheirValues)
{
    const QList<ParamRow> rows = RemoteCfg32Rows();
    ASSERT_EQ(rows.size(), 22);
    struct Write {
        int id;
        const char* text;
        const char* bytes;
    } writes[] = {
        {0x0030, "ABC", "(invalid)"},
        {0x0030, "ABC00001", "41 42 43 30 30 30 30 31"},
        {0x0041, "", "(invalid)"},
        {0x0042, "5001,5002", "35 30 30 31 2C 35 30 30 32"},
        {0x003B, "255", "FF"},
        {0x003B, "256", "(invalid)"},
        {0x003B, "-1", "(invalid)"},
        {0x0040, "UDP-BVT", "09"},
        {0x0040, "TCP-BVT", "08"},
        {0x0040, "TCP", "(invalid)"},
        {0x0035, "10.0.0.256", "(invalid)"},
        {0x0043, "70000", "(invalid)"},
        {0x0043, "65535", "FF FF"},
        {0x0038, "", ""},
        {0x0100, "9600", "39 36 30 30"},
        {0x0100, "14400", "(invalid)"},
        {0x0107, "开", "01"},
        {0x0706, "关", "00"},
        // Water-level base: signed 32 bits.
        {0x010A, "1234", "00 00 04 D2"},
        {0x010A, "-5", "FF FF FF FB"},
        {0x010A, "", "(invalid)"},
        {0x010A, "12a", "(invalid)"},
        {0x010A, "1.5", "(invalid)"},
        // Slope: thousandths in two bytes.
        {0x0109, "1.234", "04 D2"},
        {0x0109, "0.5", "01 F4"},
        {0x0109, "65.535", "FF FF"},
        {0x0109, "65.536", "(invalid)"},
        {0x0109, "0", "00 00"},
        {0x0109, "2", "07 D0"},
        {0x0109, ".25", "00 FA"},
        {0x0109, "-0.5", "(invalid)"},
        {0x0109, "", "(invalid)"},
        {0x0109, "1e3", "(invalid)"},
        {0x0109, "1.2.3", "(invalid)"},
        {0x0109, "abc", "(invalid)"},
        {0x0201, "10", "00 0A"},
    };
    for (const Write& w : writes)
        EXPECT_EQ(Encoded(RowOf(rows, w.id), w.text), w.bytes) << std::hex << w.id << " " << w.text;

    struct Read {
        int id;
        const char* value;
        std::optional<QString> shown;
    } reads[] = {
        {0x003B, "1E", "30"},
        {0x0040, "08", "TCP-BVT"},
        {0x0040, "09", "UDP-BVT"},
        {0x0040, "01", ""},
        {0x0107, "00", QStringLiteral("关")},
        {0x0107, "01", QStringLiteral("开")},
        {0x0107, "02", ""},
        {0x0100, "3936303 0", "9600"},
        {0x010A, "FFFFFFFB", "-5"},
        {0x010A, "000004", std::nullopt},
        {0x0109, "04D2", "1.234"},
        {0x0109, "01F4", "0.5"},
        {0x0109, "FFFF", "65.535"},
        {0x0109, "03E8", "1"},
        {0x0109, "0000", "0"},
        {0x0109, "04", std::nullopt},
        {0x0043, "FFFF", "65535"},
    };
    for (const Read& r : reads)
        EXPECT_EQ(Shown(RowOf(rows, r.id).codec.decode(H(r.value))), Shown(r.shown)) << std::hex << r.id << " " << r.value;

    // Whatever the slope's editor takes round-trips through the device.
    for (const char* text : {"0.001", "0.5", "1.234", "12.345", "65.535"}) {
        const ParamRow& slope = RowOf(rows, 0x0109);
        EXPECT_EQ(slope.codec.decode(*slope.codec.encode(QString::fromLatin1(text))), QString::fromLatin1(text));
    }
}
