// The cellular-DTU dialog against a configuration device over loopback: its
// sheet and table, read-all basic and advanced, writes of each editor kind
// with the whole-word acknowledgement, reset and factory defaults, the
// reply monitor, and the host's configuration requests in its frame log.
#include "DialogFixture.h"
#include "support/HexText.h"
#include "support/ReplyLines.h"
#include "support/TwoByteAnswers.h"

#include "dialogs/framework/FrameLog.h"

#include <QLineEdit>
#include <QTableWidget>

using namespace quoritest;
using namespace quoritest::TwoByte;

namespace {

// F is the dialog's object path; every other widget is addressed beneath it as "F/child".
const QString F = QStringLiteral("TfrmRemoteCfgRM");
const QString Grid = F + "/ListView1";
const QString Memo = F + "/Memo1";
const QString Edit = F + "/GEdit";
const QString Combo = F + "/GComboBox";
const QString ReadButton = F + "/btRead";
const QString WriteButton = F + "/btWrite";

// Results are compared by their exact text, brackets included.
const QString ReadDone = QStringLiteral("[参数读取完毕]");
const QString ReadNoReply = QStringLiteral("[参数读取失败，设备无响应！]");
const QString ReadBadCommand = QStringLiteral("[参数读取失败，返回数据包命令字非法！]");
const QString WriteOk = QStringLiteral("[参数设置成功]");
const QString WriteRefused = QStringLiteral("[参数设置失败]");
const QString WriteNoReply = QStringLiteral("[参数设置失败，设备无响应！]");
const QString WriteInvalid = QStringLiteral("[参数设置失败，输入了非法内容！]");

// The same word goes both into the environment and into the entry field in enterAdvancedMode.
const char* const kAccessWord = "Rm-Word 9";

// BasicRead is the first read step, a head with no ids; StarRead repeats that head followed by the
// star codes in the advanced step's order.
const QByteArray BasicRead = H("E000");
const QByteArray StarRead = H("E000 50525456 02030804 05060758 595C5E51 01535557 5A5B5D5F");

// A basic set with a record of each display kind.
const QByteArray BasicRecords = Record(0x0030, "ABC00001") + Record(0x0045, "9600") + Record(0x0047, H("01"))
                                + Record(0x0040, H("09")) + Record(0x0035, H("0A000001")) + Record(0x0044, H("00F0"))
                                + Record(0x004A, H("02ABCD")) + Record(0x0049, H("01")) + Record(0x0048, H("0064"))
                                + Record(0x0032, "CMNET");
// Worked values for the advanced read: 1964 shows as 6500, FF as 255, 003C as 60 and 0A as 10,
// with 0x07 read as its text.
const QByteArray StarRecords = Record(0x0050, H("1964")) + Record(0x0051, H("FF")) + Record(0x0008, H("003C"))
                               + Record(0x0007, "115200") + Record(0x0006, H("0A"));

struct RemoteCfgRMTest : DialogFixture {
    ConfigDevice* device = nullptr;
    QWidget* dialog = nullptr;

    // Each test starts with DTU ABC00001 online and its dialog open; `device` is kept so tests can
    // set answers and inspect the frames it received.
    void SetUp() override
    {
        DialogFixture::SetUp();
        device = &online("ABC00001", "RM5200 V2.1");
        dialog = open("ABC00001", ConfigDialogClass::TfrmRemoteCfgRM);
        ASSERT_NE(dialog, nullptr);
    }

    void enterAdvancedMode()
    {
        // The word is placed in the environment before Ctrl+A on the memo opens the entry field
        // and the word is typed. The field must be hidden afterwards, and tests that call this
        // then expect all 48 rows.
        qputenv("QUORI_ACCESS_WORD", kAccessWord);
        key(Memo, "Ctrl+A");
        type(F + "/MaskEdit3", kAccessWord);
        key(F + "/MaskEdit3", "Enter");
        ASSERT_FALSE(visible(F + "/MaskEdit3"));
    }
    // Values are returned in the order the captions were given, so expected lists line up with the
    // caption lists.
    QStringList values(const QStringList& captions)
    {
        QStringList out;
        for (const QString& c : captions)
            out << valueOf(F, c);
        return out;
    }
};

} // namespace

TEST_F(RemoteCfgRMTest, TheSheetHasItsComponentsAndTable)
{
    EXPECT_EQ(get(F).toString(), QStringLiteral("DTU远程设置（Inside ActiveX）"));
    EXPECT_EQ(get(F + "/lbDTUInfo").toString(), QStringLiteral("DTUID:ABC00001"));
    for (const char* name : {"ListView1", "Panel1", "GEdit", "GComboBox", "btRead", "btWrite", "Memo1", "MaskEdit3",
                             "StatusBar1", "N1", "N6", "Timer1", "Timer2"})
        EXPECT_NE(UiDriver::find(F + "/" + name), nullptr) << name;
    EXPECT_EQ(get(F + "/btRead").toString(), QStringLiteral("读取"));
    EXPECT_EQ(get(F + "/btWrite").toString(), QStringLiteral("设置"));
    EXPECT_EQ(get(F + "/N1").toString(), QStringLiteral("恢复出厂默认设置"));
    EXPECT_EQ(get(F + "/N6").toString(), QStringLiteral("复位"));
    EXPECT_EQ(lines(F + "/StatusBar1"),
              QStringList({QStringLiteral("串口状态："), QStringLiteral("串口未打开"), QStringLiteral("操作结果："), "", ""}));
    EXPECT_FALSE(visible(F + "/CheckBox1"));

    const QList<QStringList> rows = grid(Grid);
    // Before the advanced mode only the 24 basic rows are listed.
    ASSERT_EQ(rows.size(), 24);
    EXPECT_EQ(rows[0], QStringList({"30", QStringLiteral("DTU身份识别ID"), "", QStringLiteral("8位ID号，在同一系统内不可重复")}));
    EXPECT_EQ(rows[11][0], "4C");
    EXPECT_EQ(rows[23], QStringList({"3D", QStringLiteral("中心短信号码"), "",
                                     QStringLiteral("最大长度为16个数字，DTU将短消息发送到该号码")}));
    auto* list = qobject_cast<QTableWidget*>(UiDriver::find(Grid));
    ASSERT_NE(list, nullptr);
    // The first column is 1 px wide, so the code column is effectively hidden while the name and
    // value columns stay readable.
    EXPECT_EQ(list->columnWidth(0), 1);
    EXPECT_EQ(list->columnWidth(1), 220);
    EXPECT_EQ(list->columnWidth(2), 200);

    // The editors lie over the chosen row's value cell: an edit box with
    // the row's length and keys, or a list that takes no keys.
    auto* editor = qobject_cast<QLineEdit*>(UiDriver::find(Edit));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(visible(Edit));
    EXPECT_FALSE(visible(Combo));
    // Row 0x44 is a five-digit box, so selecting it shows the edit box and not the list.
    select(Grid, rowOf(F, "44"));
    EXPECT_TRUE(visible(Edit));
    EXPECT_FALSE(visible(Combo));
    EXPECT_EQ(editor->maxLength(), 5);
    // The box lies exactly over the value cell: x is the first two column widths summed (1 + 220 =
    // 221), y is the row's top in the viewport, and the width is the value column's 200.
    EXPECT_EQ(editor->geometry(), QRect(list->columnWidth(0) + list->columnWidth(1),
                                        list->rowViewportPosition(rowOf(F, "44")), list->columnWidth(2),
                                        list->rowHeight(rowOf(F, "44"))));
    // Characters outside the digit set are dropped as typed, so "12a3." leaves "123".
    type(Edit, "12a3.");
    EXPECT_EQ(editorText(F), "123");
    select(Grid, rowOf(F, "40"));
    EXPECT_TRUE(visible(Combo));
    EXPECT_FALSE(visible(Edit));
    EXPECT_EQ(get(Combo).toObject().value("items").toArray().size(), 4);
    // Keys sent to the list change nothing, so the editor text stays empty.
    type(Combo, "TCP");
    EXPECT_EQ(editorText(F), "");
}

TEST_F(RemoteCfgRMTest, ReadAllBasicShowsEachKindAndEndsDoneWhateverCame)
{
    // 0x31 is in no record, so its cell stays empty even in the "records" case. 00F0 shows as 240
    // and 0064 as 100.
    const QStringList captions = {"30", "45", "47", "40", "35", "44", "4A", "49", "48", "32", "31"};
    const QStringList filled = {"ABC00001", "9600", QStringLiteral("开"), "UDP-BVT", "10.0.0.1", "240", "ABCD",
                                QStringLiteral("有心跳包，中心不应答"), "100", "CMNET", ""};
    const QStringList empty(captions.size(), QString());
    struct Case {
        const char* what;
        ConfigDevice::Answer answer;
        QStringList shown;
        QStringList failures;
    } cases[] = {
        {"records", ReadReply(BasicRecords), filled, {}},
        {"no records", ReadReply({}), empty, {}},
        {"bad command word", ConfigDevice::Reply(H("E001") + BasicRecords), empty, {ReadBadCommand}},
        {"no reply", ConfigDevice::Silence(), empty, {ReadNoReply}},
    };
    for (const Case& c : cases) {
        // RemoteCfg reopens the dialog for the same DTU, so each case starts from empty cells and
        // an empty log; then the device's rules and request list are cleared.
        control.RemoteCfg("ABC00001"); // values and log emptied
        clock.settle();
        device->clearRules();
        device->requests.clear();
        device->on(BasicRead, c.answer);
        click(ReadButton);
        // Exactly one request goes out in basic mode, whatever answer the case gives.
        EXPECT_EQ(device->requests, QList<QByteArray>({BasicRead})) << c.what;
        EXPECT_EQ(values(captions), c.shown) << c.what;
        // A reply with the wrong command word shows nothing and records one failure, even though
        // valid records follow its head.
        EXPECT_EQ(readFailures(F), c.failures) << c.what;
        // Shown, but only logged in the advanced mode.
        EXPECT_EQ(result(F), ReadDone) << c.what;
        // In basic mode the done text appears only as the result, and the memo's first line is the
        // request, since the log was emptied by the reopening.
        EXPECT_FALSE(lines(Memo).contains(ReadDone)) << c.what;
        EXPECT_EQ(lines(Memo).value(0), RequestLogLine(BasicRead)) << c.what;
    }
}

TEST_F(RemoteCfgRMTest, ReadAllAdvancedAsksTheStarCodesEvenAfterAFailedBasicRead)
{
    // The advanced mode adds the 24 star rows after the basic ones, the last named with the ★
    // prefix.
    enterAdvancedMode();
    ASSERT_EQ(grid(Grid).size(), 48);
    EXPECT_EQ(grid(Grid)[24][0], "50");
    EXPECT_EQ(grid(Grid)[47][1], QStringLiteral("★DTU调试级别"));

    struct Case {
        const char* what;
        ConfigDevice::Answer basic;
        ConfigDevice::Answer star;
        QStringList shown; // 30, 50, 51, 08, 07, 06
        QStringList failures;
    } cases[] = {
        {"both answered", ReadReply(BasicRecords), ReadReply(StarRecords),
         {"ABC00001", "6500", "255", "60", "115200", "10"}, {}},
        {"basic silent", ConfigDevice::Silence(), ReadReply(StarRecords), {"", "6500", "255", "60", "115200", "10"},
         {ReadNoReply}},
        {"star bad", ReadReply(BasicRecords), ConfigDevice::Hex("E1"), {"ABC00001", "", "", "", "", ""},
         {ReadBadCommand}},
    };
    for (const Case& c : cases) {
        control.RemoteCfg("ABC00001");
        clock.settle();
        device->clearRules();
        device->requests.clear();
        device->on(BasicRead, c.basic);
        device->on(StarRead, c.star);
        click(ReadButton);
        // The star read is sent even when the basic read got no reply, and the two steps fail
        // independently: a silent basic leaves 0x30 empty while the star values still show.
        EXPECT_EQ(device->requests, QList<QByteArray>({BasicRead, StarRead})) << c.what;
        EXPECT_EQ(values({"30", "50", "51", "08", "07", "06"}), c.shown) << c.what;
        EXPECT_EQ(readFailures(F), c.failures) << c.what;
        EXPECT_EQ(result(F), ReadDone) << c.what;
        // Unlike basic mode, the advanced mode logs the done text as the memo's last line.
        EXPECT_EQ(lastLog(F), ReadDone) << c.what;
    }

    // The advanced mode outlives an opening for another DTU; the values and
    // the log do not.
    online("ABC00002", "RM5200 V2.1");
    // The reopened dialog still lists 48 rows, so the advanced mode is not reset by opening
    // another DTU.
    open("ABC00002", ConfigDialogClass::TfrmRemoteCfgRM);
    EXPECT_EQ(get(F + "/lbDTUInfo").toString(), QStringLiteral("DTUID:ABC00002"));
    EXPECT_EQ(grid(Grid).size(), 48);
    EXPECT_EQ(values({"30", "50"}), QStringList({"", ""}));
    EXPECT_TRUE(lines(Memo).isEmpty());
}

TEST_F(RemoteCfgRMTest, TheWalkKeysByWholeIdAndStopsOnlyWhereAValueCannotShow)
{
    struct Case {
        const char* what;
        QByteArray records;
        QStringList shown; // 30, 44, 4A, 40
    } cases[] = {
        // 0x1230 and 0x0131 are no row's, however their low byte reads.
        {"wider ids and an unknown code skipped",
         Record(0x1230, "ABC00001") + Record(0x0099, H("01")) + Record(0x0044, H("0078")) + Record(0x0131, "ABCDEF"),
         {"", "120", "", ""}},
        {"empty hex block and text go on", Record(0x004A, {}) + Record(0x0030, {}) + Record(0x0044, H("0001")),
         {"", "1", "", ""}},
        {"hex block of no bytes", Record(0x004A, H("00")) + Record(0x0044, H("0002")), {"", "2", "", ""}},
        {"empty word ends", Record(0x0044, {}) + Record(0x0030, "ABC00001"), {"", "", "", ""}},
        {"one byte for a word ends", Record(0x0044, H("3C")) + Record(0x0030, "ABC00001"), {"", "", "", ""}},
        {"choice without item goes on", Record(0x0040, H("02")) + Record(0x0044, H("0003")), {"", "3", "", ""}},
        {"empty choice ends", Record(0x0040, {}) + Record(0x0044, H("0003")), {"", "", "", ""}},
        {"short hex block ends", Record(0x004A, H("03ABCD")) + Record(0x0044, H("0004")), {"", "", "", ""}},
        {"length past the end", Record(0x0044, H("0005")) + Record(0x0030, "ABC", 10), {"ABC", "5", "", ""}},
        {"head cut short", Record(0x0044, H("0006")) + H("000430"), {"", "6", "", ""}},
        {"shown before an error stays", Record(0x0040, H("08")) + Record(0x0035, H("0A00")) + Record(0x0044, H("0007")),
         {"", "", "", "TCP-BVT"}},
    };
    // Records are walked in order. A value its row refuses to decode (an empty word, a one-byte
    // word, an empty choice, a hex block shorter than its count, a two-byte address) ends the
    // walk, so later records stay unshown while earlier ones keep their values. Empty texts, empty
    // hex blocks and unknown choice codes let the walk go on. Every case still ends with the done
    // result.
    for (const Case& c : cases) {
        control.RemoteCfg("ABC00001");
        clock.settle();
        device->clearRules();
        device->on(BasicRead, ReadReply(c.records));
        click(ReadButton);
        EXPECT_EQ(values({"30", "44", "4A", "40"}), c.shown) << c.what;
        EXPECT_EQ(result(F), ReadDone) << c.what;
    }
}

TEST_F(RemoteCfgRMTest, WritesOfEachEditorKindTakeOnlyTheWholeAcknowledgement)
{
    enterAdvancedMode();
    // Cases run in order on one dialog, so a failed write leaves the value an earlier case set, as
    // ABC00002 stays after the refusals. A sent frame is the code as two bytes followed by the
    // encoded value, for example 0048 then 1964 for 6500. A nullptr frame means the text was
    // refused before anything was sent. Only the exact acknowledgement counts: a longer reply such
    // as 00F000 is handled as no reply at all, and an unknown word as invalid.
    const WriteCase cases[] = {
        // The acknowledgement, compared as a whole word.
        {"30", "ABC00002", "00304142433030303032", Ack(0xF0), WriteOk, "ABC00002", "ABC00002"},
        {"30", "ABC00003", "00304142433030303033", Ack(0xF1), WriteRefused, "ABC00002", "ABC00003"},
        {"30", "ABC00004", "00304142433030303034", Ack(0xF0, 0xE0), WriteInvalid, "ABC00002", ""},
        {"30", "ABC00005", "00304142433030303035", Ack(0xF0, 0x01), WriteInvalid, "ABC00002", ""},
        {"30", "ABC00006", "00304142433030303036", Ack(0xF2), WriteInvalid, "ABC00002", ""},
        {"30", "ABC00007", "00304142433030303037", ConfigDevice::Hex("00F000"), WriteNoReply, "ABC00002", "ABC00007"},
        {"30", "ABC00008", "00304142433030303038", ConfigDevice::Silence(), WriteNoReply, "ABC00002", "ABC00008"},
        // Texts.
        {"30", "ABC0002", nullptr, {}, WriteInvalid, "ABC00002", ""},
        {"41", "", nullptr, {}, WriteInvalid, "", ""},
        {"42", "", nullptr, {}, WriteInvalid, "", ""},
        {"42", "65000", "00423635303030", Ack(), WriteOk, "65000", "65000"},
        {"32", "", "0032", Ack(), WriteOk, "", ""},
        // Lists sent as their text, as a choice byte, as a byte.
        {"45", "9600", "004539363030", Ack(), WriteOk, "9600", "9600"},
        {"40", "UDP Master", "004004", Ack(), WriteOk, "UDP Master", "UDP Master"},
        {"47", QStringLiteral("关"), "004700", Ack(), WriteOk, QStringLiteral("关"), QStringLiteral("关")},
        {"49", QStringLiteral("有心跳包，中心不应答"), "004901", Ack(), WriteOk, QStringLiteral("有心跳包，中心不应答"),
         QStringLiteral("有心跳包，中心不应答")},
        {"40", "", nullptr, {}, WriteInvalid, "UDP Master", ""},
        {"06", "10", "00060A", Ack(), WriteOk, "10", "10"},
        {"06", "", nullptr, {}, WriteInvalid, "10", ""},
        // Numbers and addresses.
        {"35", "10.0.0.256", nullptr, {}, WriteInvalid, "", ""},
        {"35", "10.0.0.1", "00350A000001", Ack(), WriteOk, "10.0.0.1", "10.0.0.1"},
        {"44", "65535", "0044FFFF", Ack(), WriteOk, "65535", "65535"},
        {"48", "6501", nullptr, {}, WriteInvalid, "", ""},
        {"48", "6500", "00481964", Ack(), WriteOk, "6500", "6500"},
        {"50", "6500", "00501964", Ack(), WriteOk, "6500", "6500"},
        {"08", "6501", nullptr, {}, WriteInvalid, "", ""},
        {"51", "255", "0051FF", Ack(), WriteOk, "255", "255"},
        {"51", "256", nullptr, {}, WriteInvalid, "255", ""},
        {"5B", "300", nullptr, {}, WriteInvalid, "", ""}, // never cut to its low byte
        // Hex blocks.
        {"4A", "7E7E7E", "004A037E7E7E", Ack(), WriteOk, "7E7E7E", "7E7E7E"},
        {"4A", "", "004A00", Ack(), WriteOk, "", ""},
        {"4C", "ABC", "004C01AB", Ack(), WriteOk, "ABC", "ABC"},
    };
    for (const WriteCase& c : cases)
        expectWrite(F, WriteButton, *device, c);
    // The lines of a write: request, reply, result.
    const QStringList log = lines(Memo);
    // The last three memo lines are the final write's request, the reply logged hidden, and the
    // success text.
    EXPECT_EQ(log.mid(log.size() - 3), QStringList({RequestLogLine(H("004C01AB")), HiddenReplyLine(H("00F0")), WriteOk}));
}

TEST_F(RemoteCfgRMTest, ResetAndFactoryDefaultsAskFirstAndTakeOnlyTheWholeAcknowledgement)
{
    // N6 sends E006 and N1 sends E003, but only when confirmed. Declining sends nothing yet still
    // reports the no-reply failure. N1 reports with the write texts, except for a malformed
    // acknowledgement, which gets the reset's text. A short reply F0 counts as no reply.
    const ConfirmedCase cases[] = {
        {"N6", true, Ack(), "E006", QStringLiteral("[复位设备成功]")},
        {"N6", true, Ack(0xF1), "E006", QStringLiteral("[复位设备失败]")},
        {"N6", true, Ack(0xF0, 0xE0), "E006", QStringLiteral("[复位设备失败，非法的返回串！]")},
        {"N6", true, ConfigDevice::Silence(), "E006", QStringLiteral("[复位设备失败，设备无响应！]")},
        {"N6", false, Ack(), nullptr, QStringLiteral("[复位设备失败，设备无响应！]")},
        {"N1", true, Ack(), "E003", WriteOk},
        {"N1", true, Ack(0xF1), "E003", WriteRefused},
        {"N1", true, Ack(0xF0, 0x01), "E003", QStringLiteral("[复位设备失败，非法的返回串！]")},
        {"N1", true, ConfigDevice::Hex("F0"), "E003", WriteNoReply},
        {"N1", false, Ack(), nullptr, WriteNoReply},
    };
    for (const ConfirmedCase& c : cases)
        expectConfirmed(F, *device, c);
}

TEST_F(RemoteCfgRMTest, TheMonitorLogsWhatComesOutsideAWaitOnlyWhileOpen)
{
    // Data the DTU sends by itself: one line per poll.
    device->send(H("A1B2"));
    // Data arriving outside any wait is logged hidden, one line per poll.
    ASSERT_TRUE(waitUntil([&] { return lastLog(F) == HiddenReplyLine(H("A1B2")); }));

    // An acknowledgement after its 32 s wait gave up.
    device->on(H("0044003C"), ConfigDevice::Late(33000, H("00F0")));
    // 60 is written as 00 44 00 3C, and the rule answers it only after 33 000 ms, past the 32 s
    // wait.
    editRow(F, "44", "60");
    click(WriteButton);
    EXPECT_EQ(result(F), WriteNoReply);
    EXPECT_EQ(valueOf(F, "44"), "");
    // Moving the clock on lets the late acknowledgement arrive; the monitor logs it, but it
    // changes neither the failed result nor the empty value.
    clock.pass(2000);
    ASSERT_TRUE(waitUntil([&] { return lastLog(F) == HiddenReplyLine(H("00F0")); }));
    EXPECT_EQ(result(F), WriteNoReply);
    EXPECT_EQ(valueOf(F, "44"), "");

    // Closed, it leaves the host's reply to the host.
    dialog->close();
    const qsizetype logged = lines(Memo).size();
    device->on(H("E00030"), ReadReply(Record(0x0030, "ABC00001")));
    // With the dialog closed, the host reads 0x30 itself; the second request counted is this read
    // after the earlier write.
    ASSERT_GT(engine().CfgGetParam("ABC00001", H("30")), 0);
    ASSERT_TRUE(waitUntil([&] { return device->requests.size() == 2; }));
    clock.settle(); // the reply is stored
    pump(400); // several monitor ticks
    // Only the host's request is logged. The reply stays queued for the host, which then takes
    // exactly the record bytes.
    EXPECT_EQ(lines(Memo).size(), logged + 1); // the host's request only
    QByteArray taken;
    EXPECT_EQ(engine().TakeRemoteReply("ABC00001", rtConfig, 100, taken), 0);
    EXPECT_EQ(taken, ReadReplyBytes(Record(0x0030, "ABC00001")));
}

TEST_F(RemoteCfgRMTest, AHostsPasswordWriteIsLoggedWithItsValueHidden)
{
    const qsizetype before = lines(Memo).size();
    // The memo masks each byte of the 0x31 value as "**" but shows the code, and an empty 0x34
    // value logs just its code. The device still receives the real bytes.
    EXPECT_GT(engine().CfgWriteParam("ABC00001", 0x0031, "k7Qw2Z"), 0);
    EXPECT_GT(engine().CfgWriteParam("ABC00001", 0x0034, QByteArray()), 0);
    EXPECT_EQ(lines(Memo).mid(before), QStringList({QStringLiteral("下行：00 31 ** ** ** ** ** ** "),
                                                    QStringLiteral("下行：00 34 ")}));
    ASSERT_TRUE(waitUntil([&] { return device->requests.size() == 2; }));
    EXPECT_EQ(device->requests, QList<QByteArray>({H("0031") + "k7Qw2Z", H("0034")}));
}

TEST_F(RemoteCfgRMTest, TheHostsConfigurationRequestsAreLoggedHiddenOrShown)
{
    ConfigDevice& other = online("ABC00002", "BVT300 AE V2");
    const qsizetype before = lines(Memo).size();
    // Host requests for both DTUs are logged in this dialog's memo, the reset even after the
    // dialog was closed, in the form of each byte in hex followed by a space.
    EXPECT_GT(engine().CfgWriteParam("ABC00001", 0x0030, "ABC00009"), 0);
    EXPECT_GT(engine().CfgGetParam("ABC00002", H("3031")), 0);
    dialog->close();
    EXPECT_GT(engine().CfgReset("ABC00002"), 0);
    EXPECT_EQ(lines(Memo).mid(before),
              QStringList({RequestLogLine(H("0030") + "ABC00009"), RequestLogLine(H("E0003031")),
                           RequestLogLine(H("E006"))}));
    EXPECT_EQ(lines(Memo).last(), QStringLiteral("下行：E0 06 "));
    // The frames went out as logged.
    ASSERT_TRUE(waitUntil([&] { return device->requests.size() == 1 && other.requests.size() == 2; }));
    EXPECT_EQ(device->requests, QList<QByteArray>({H("0030") + "ABC00009"}));
    EXPECT_EQ(other.requests, QList<QByteArray>({H("E0003031"), H("E006")}));
}
