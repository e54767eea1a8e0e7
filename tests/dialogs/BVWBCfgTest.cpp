// The broadcast-device dialog against a configuration device speaking the
// two-byte protocol over loopback: the sheet with its inline editors, the
// two read batches and their failures, writes and their results, reset
// and factory defaults, and the reply monitor; the codecs of its rows as a
// table of cases.
#include "DialogFixture.h"
#include "support/HexText.h"
#include "support/QtPrinters.h"
#include "support/ReplyLines.h"
#include "support/RowCodecCases.h"
#include "support/TwoByteAnswers.h"

#include "dialogs/framework/FrameLog.h"
#include "dialogs/BVWBCfg/BVWBCfgTable.h"

#include <QTableWidget>

using namespace quoritest;
using namespace quoritest::TwoByte;

namespace {

// Object paths: F names the dialog, and each other path is a child of it joined by "/". That is
// the form get, find, act, select and click all take.
const QString F = QStringLiteral("TfrmBVWBCfg");
const QString Grid = F + "/ListView1";
const QString Memo = F + "/Memo1";
const QString Edit = F + "/GEdit";
const QString Combo = F + "/GComboBox";
const QString ReadButton = F + "/btRead";
const QString WriteButton = F + "/btWrite";

// These are the read result texts. The tests expect ReadDone as the final result and the last log
// line of every read, even when a batch failed. ReadNoReply or ReadBadCommand is logged once for
// each failed batch, before ReadDone.
const QString ReadDone = QStringLiteral("[参数读取完毕]");
const QString ReadNoReply = QStringLiteral("[参数读取失败，设备无响应！]");
const QString ReadBadCommand = QStringLiteral("[参数读取失败，返回数据包命令字非法！]");

// These are the two requests the Read button sends, in this order. The answer rules are keyed on
// these bytes, and device->requests is compared with them byte for byte, so they must follow any
// change to the dialog's id lists or to their order.
const QByteArray Batch1 = ReadRequest({0x0030, 0x0031, 0x0041, 0x0045, 0x0046, 0x0047, 0x0040, 0x0035, 0x0036,
                                       0x0042, 0x0044, 0x0032, 0x0033, 0x0034, 0x0605});
const QByteArray Batch2 = ReadRequest({0x0700, 0x0719, 0x0704, 0x0718, 0x071A, 0x071E, 0x071F, 0x0720, 0x0721,
                                       0x0722, 0x003C, 0xF008, 0xF000, 0xF004, 0x0712, 0xF005, 0x0603});

// Records for a part of each batch, and ids without a row among them.
const QByteArray Records1 = Record(0x0030, "ABC00001") + Record(0x0045, H("05")) + Record(0x0035, H("0A000001"))
                            + Record(0x0044, H("003C")) + Record(0x0605, H("02"));
const QByteArray Records2 = Record(0x0700, "13800000000") + Record(0xF008, H("01")) + Record(0x0704, H("03"))
                            + Record(0x0712, H("000157C0")) + Record(0x071A, H("0018"));

// Each test starts with one device online as "ABC00001" and the broadcast dialog open for it.
// device is the loopback peer whose rules answer requests and which records them; dialog is the
// opened window, which later tests close or check.
struct BVWBCfgTest : DialogFixture {
    ConfigDevice* device = nullptr;
    QWidget* dialog = nullptr;

    void SetUp() override
    {
        DialogFixture::SetUp();
        device = &online("ABC00001", "BVWB-100 V1.2");
        dialog = open("ABC00001", ConfigDialogClass::TfrmBVWBCfg);
        // A fatal failure here stops SetUp, so no test body runs with a null dialog.
        ASSERT_NE(dialog, nullptr);
    }
};

} // namespace

TEST_F(BVWBCfgTest, TheSheetHasItsComponentsAndTable)
{
    EXPECT_EQ(get(F).toString(), QStringLiteral("预警广播设置程序 V1.1"));
    EXPECT_EQ(get(F + "/lbDTUInfo").toString(), QStringLiteral("DTUID:ABC00001"));
    // Every component reached by path below must exist; the name is streamed so that a failure
    // says which one is missing.
    for (const char* name : {"ListView1", "Panel1", "GEdit", "GComboBox", "btRead", "btWrite", "Memo1", "MaskEdit3",
                             "StatusBar1", "N1", "N6", "CheckBox1", "Timer1", "Timer2"})
        EXPECT_NE(UiDriver::find(F + "/" + name), nullptr) << name;
    EXPECT_EQ(lines(F + "/StatusBar1").value(2), QStringLiteral("操作结果："));
    // CheckBox1 starts checked, which the panel switch at the end relies on when it unchecks
    // first.
    EXPECT_TRUE(get(F + "/CheckBox1").toBool());

    const QList<QStringList> rows = grid(Grid);
    // Before any read the sheet already lists all 19 rows with empty value cells, in the columns
    // id, name, value and note.
    ASSERT_EQ(rows.size(), 19);
    EXPECT_EQ(rows[0], QStringList({"0030", QStringLiteral("终端身份ID"), "", QStringLiteral("8位ID号，在同一系统内不可重复")}));
    EXPECT_EQ(rows[10][0], "0605");
    EXPECT_EQ(rows[16], QStringList({"0704", QStringLiteral("TTS语音播放次数"), "", ""}));
    EXPECT_EQ(rows[18][0], "071F");

    // The editors lie over the grid, hidden until a row is chosen, then over
    // the value cell of that row.
    auto* list = qobject_cast<QTableWidget*>(UiDriver::find(Grid));
    auto* editor = qobject_cast<QWidget*>(UiDriver::find(Edit));
    auto* combo = qobject_cast<QWidget*>(UiDriver::find(Combo));
    ASSERT_TRUE(list && editor && combo);
    EXPECT_EQ(editor->parentWidget(), list->viewport());
    EXPECT_FALSE(visible(Edit));
    EXPECT_FALSE(visible(Combo));
    // Row 3 takes the text editor and not the combo box.
    select(Grid, 3);
    EXPECT_TRUE(visible(Edit));
    EXPECT_FALSE(visible(Combo));
    // The editor covers exactly the value cell: x is the width of columns 0 and 1, y is the row's
    // viewport position, and width and height are those of column 2 and row 3.
    EXPECT_EQ(editor->geometry(), QRect(list->columnWidth(0) + list->columnWidth(1), list->rowViewportPosition(3),
                                        list->columnWidth(2), list->rowHeight(3)));
    // Row 10 is 0605, a choice row, so the combo box with its three choices replaces the text
    // editor.
    select(Grid, 10);
    EXPECT_TRUE(visible(Combo));
    EXPECT_FALSE(visible(Edit));
    EXPECT_EQ(get(Combo).toObject().value("items").toArray().size(), 3);
    EXPECT_EQ(combo->geometry().top(), list->rowViewportPosition(10));
    // Timer2 keeps it on its row when the grid scrolls.
    list->resize(list->width(), 5 * list->rowHeight(0));
    list->scrollToBottom();
    ASSERT_TRUE(waitUntil([&] { return combo->geometry().top() == list->rowViewportPosition(10); }, 10000));
    EXPECT_LT(list->rowViewportPosition(10), 0);

    // The frame-log panel switch.
    act({{"ui", "check"}, {"path", F + "/CheckBox1"}, {"on", false}});
    EXPECT_FALSE(visible(Memo));
    act({{"ui", "check"}, {"path", F + "/CheckBox1"}, {"on", true}});
    EXPECT_TRUE(visible(Memo));
}

TEST_F(BVWBCfgTest, ReadAllAsksBothBatchesAndFillsTheRows)
{
    device->on(Batch1, ReadReply(Records1));
    device->on(Batch2, ReadReply(Records2));
    click(ReadButton);

    // There is one request per batch, Batch1 first, and no repeat.
    EXPECT_EQ(device->requests, QList<QByteArray>({Batch1, Batch2}));
    EXPECT_EQ(valueOf(F, "0030"), "ABC00001");
    EXPECT_EQ(valueOf(F, "0035"), "10.0.0.1");
    EXPECT_EQ(valueOf(F, "0044"), "60");
    // Value 02 of 0605 is shown as the matching choice text, not as a number.
    EXPECT_EQ(valueOf(F, "0605"), QStringLiteral("按需在线"));
    EXPECT_EQ(valueOf(F, "0700"), "13800000000");
    EXPECT_EQ(valueOf(F, "0704"), "3");
    EXPECT_EQ(valueOf(F, "0712"), "88000");
    EXPECT_EQ(valueOf(F, "071A"), "24");
    // 0031 is asked for in Batch1 but has no record in the reply, so its cell stays empty.
    EXPECT_EQ(valueOf(F, "0031"), "");
    EXPECT_EQ(result(F), ReadDone);
    // The record of an id without a row (0x0045, 0xF008) shows as "**".
    const QString reply1 = ReplyLineOf({{H("E000") + Record(0x0030, "ABC00001")},
                                        {Record(0x0045, H("05")), false},
                                        {Record(0x0035, H("0A000001")) + Record(0x0044, H("003C")) + Record(0x0605, H("02"))}});
    const QString reply2 = ReplyLineOf({{H("E000") + Record(0x0700, "13800000000")},
                                        {Record(0xF008, H("01")), false},
                                        {Record(0x0704, H("03")) + Record(0x0712, H("000157C0")) + Record(0x071A, H("0018"))}});
    // For each batch the memo holds the request line and then the reply line, with ReadDone last.
    EXPECT_EQ(lines(Memo), QStringList({RequestLogLine(Batch1), reply1, RequestLogLine(Batch2), reply2, ReadDone}));
    // Both answers came at once, so on the test clock the read ends before the 4000 ms that a
    // single unanswered batch costs.
    EXPECT_LT(clock.now(), 4000);
}

TEST_F(BVWBCfgTest, EachBatchIsReadWhateverTheOtherBrought)
{
    // Each case sets one answer per batch. texts lists the failure lines expected, in order. id30
    // and id704 check that each batch's rows are filled or left empty independently of the other
    // batch.
    struct Case {
        const char* what;
        ConfigDevice::Answer first;
        ConfigDevice::Answer second;
        QStringList texts; // failure texts logged, in order
        QString id30;      // row 0030 afterwards
        QString id704;     // row 0704 afterwards
    } cases[] = {
        {"first silent", ConfigDevice::Silence(), ReadReply(Records2), {ReadNoReply}, "", "3"},
        {"second silent", ReadReply(Records1), ConfigDevice::Silence(), {ReadNoReply}, "ABC00001", ""},
        {"both silent", ConfigDevice::Silence(), ConfigDevice::Silence(), {ReadNoReply, ReadNoReply}, "", ""},
        {"bad command word", ConfigDevice::Reply(H("E001") + Records1), ReadReply(Records2), {ReadBadCommand}, "", "3"},
        {"one byte", ConfigDevice::Hex("E0"), ReadReply({}), {ReadBadCommand}, "", ""},
        // The first reply comes after its wait gave up, while the second
        // waits: that wait takes it.
        {"first late", ConfigDevice::Late(4500, H("E000") + Records1), ConfigDevice::Silence(), {ReadNoReply}, "ABC00001", ""},
    };
    // "bad command word" starts its reply with E001 instead of E000, which gives ReadBadCommand
    // with no wait. "one byte" answers only E0, too short for a command word, and that also counts
    // as a bad command. Its second batch's empty ReadReply fills nothing.
    for (const Case& c : cases) {
        control.RemoteCfg("ABC00001"); // values and log emptied
        clock.settle();
        device->clearRules();
        device->requests.clear();
        device->on(Batch1, c.first);
        device->on(Batch2, c.second);
        const qint64 before = clock.now();
        click(ReadButton);
        // The second request goes out even when the first batch failed.
        EXPECT_EQ(device->requests, QList<QByteArray>({Batch1, Batch2})) << c.what;
        EXPECT_EQ(result(F), ReadDone) << c.what;
        EXPECT_EQ(readFailures(F), c.texts) << c.what;
        EXPECT_EQ(lastLog(F), ReadDone) << c.what;
        EXPECT_EQ(valueOf(F, "0030"), c.id30) << c.what;
        EXPECT_EQ(valueOf(F, "0704"), c.id704) << c.what;
        // Each ReadNoReply costs one full 4000 ms wait, and anything else adds less than 2000 ms.
        // So "both silent" must take 8000 to 10000 ms, and "first late" 4000 to 6000 ms, because
        // its reply at 4500 ms ends the second wait early.
        EXPECT_GE(clock.now() - before, 4000 * int(c.texts.count(ReadNoReply))) << c.what;
        EXPECT_LT(clock.now() - before, 4000 * int(c.texts.count(ReadNoReply)) + 2000) << c.what;
        clock.pass(2000);
    }
}

TEST_F(BVWBCfgTest, TheWalkEndsAtAValueTooShortAndAtAnIncompleteHead)
{
    // shown holds the cells of 0030, 0044 and 0605 after the read, in that order.
    struct Case {
        QByteArray records;
        QStringList shown; // 0030, 0044, 0605
    } cases[] = {
        // The one-byte heartbeat ends the walk: the choice after it stays empty.
        {Record(0x0030, "ABC00001") + Record(0x0044, H("3C")) + Record(0x0605, H("01")), {"ABC00001", "", ""}},
        // An unknown choice value leaves its cell empty, the walk goes on.
        {Record(0x0605, H("07")) + Record(0x0044, H("0078")), {"", "120", ""}},
        // A text takes an empty value.
        {Record(0x0030, {}) + Record(0x0044, H("0001")), {"", "1", ""}},
        // One to three bytes after the last record end the walk there.
        {Record(0x0044, H("0002")) + H("000406"), {"", "2", ""}},
        // A length past the end: the bytes that are there.
        {Record(0x0030, "ABC", 10), {"ABC", "", ""}},
    };
    for (const Case& c : cases) {
        control.RemoteCfg("ABC00001");
        clock.settle();
        device->clearRules();
        // Only Batch1 carries the case's bytes. Batch2 answers at once with no records, so each
        // read ends with ReadDone and no wait.
        device->on(Batch1, ReadReply(c.records));
        device->on(Batch2, ReadReply({}));
        click(ReadButton);
        // Values walked before the point where the walk stops stay shown, as 0030 in the first
        // case does; rows after that point stay empty.
        EXPECT_EQ(QStringList({valueOf(F, "0030"), valueOf(F, "0044"), valueOf(F, "0605")}), c.shown)
            << c.records.toHex().toStdString();
        EXPECT_EQ(result(F), ReadDone);
    }
}

TEST_F(BVWBCfgTest, WritesOfEachEditorKindShowTheirResults)
{
    const QString ok = QStringLiteral("[参数设置成功]");
    const QString refused = QStringLiteral("[参数设置失败]");
    const QString noReply = QStringLiteral("[参数设置失败，设备无响应！]");
    // Ack(0xF2) yields the invalid-input text. A three-byte reply 00F000 yields the no-reply text,
    // just as silence does, and Ack(0xF1) yields the refused text.
    const QString invalid = QStringLiteral("[参数设置失败，输入了非法内容！]");
    const WriteCase cases[] = {
        {"0030", "ABC00002", "00304142433030303032", Ack(0xF0), ok, "ABC00002", "ABC00002"},
        {"0030", "ABC0002", nullptr, {}, invalid, "ABC00002", ""},
        {"0042", "65000", "00423635303030", Ack(0xF0, 0xE0), ok, "65000", "65000"}, // first byte not examined
        {"0035", "10.0.0.1", "00350A000001", Ack(0xF1), refused, "", "10.0.0.1"},
        {"0036", "10.0.0.256", nullptr, {}, invalid, "", ""},
        {"0044", "70000", nullptr, {}, invalid, "", ""},
        {"0044", "60", "0044003C", Ack(0xF2), invalid, "", ""},
        {"0044", "61", "0044003D", ConfigDevice::Hex("00F000"), noReply, "", "61"},
        {"0044", "62", "0044003E", ConfigDevice::Silence(), noReply, "", "62"},
        {"0605", QStringLiteral("按需在线"), "060502", Ack(), ok, QStringLiteral("按需在线"), QStringLiteral("按需在线")},
        {"0605", "", nullptr, {}, invalid, QStringLiteral("按需在线"), ""},
        {"0712", "88000", "0712000157C0", Ack(), ok, "88000", "88000"},
        {"0712", "4294967295", nullptr, {}, invalid, "88000", ""},
        {"0704", "300", nullptr, {}, invalid, "", ""},
        {"0704", "3", "070403", Ack(), ok, "3", "3"},
        {"071A", "99999", nullptr, {}, invalid, "", ""},
        {"0700", QStringLiteral("138,139"), "0700313338 2C313339", Ack(), ok, QStringLiteral("138,139"), QStringLiteral("138,139")},
        {"0032", "", "0032", Ack(), ok, "", ""},
    };
    for (const WriteCase& c : cases)
        expectWrite(F, WriteButton, *device, c);
    // The lines of a write: request, reply, result.
    const QStringList log = lines(Memo);
    // An acknowledgement is no read reply: none of its bytes shows.
    EXPECT_EQ(log.mid(log.size() - 3), QStringList({RequestLogLine(H("0032")), HiddenReplyLine(H("00F0")), ok}));
}

TEST_F(BVWBCfgTest, ResetAndFactoryDefaultsAskFirst)
{
    // Each case gives the menu item, whether the prompt is accepted, the device's answer, the
    // request expected and the result text. N6 sends E006 and N1 sends E003. A declined prompt
    // sends nothing (null request) yet shows that action's no-reply text. A one-byte answer F0
    // also gives the no-reply text.
    const ConfirmedCase cases[] = {
        {"N6", true, Ack(), "E006", QStringLiteral("[复位设备成功]")},
        {"N6", true, Ack(0xF1), "E006", QStringLiteral("[复位设备失败]")},
        {"N6", true, Ack(0x00), "E006", QStringLiteral("[复位设备失败，非法的返回串！]")},
        {"N6", true, ConfigDevice::Silence(), "E006", QStringLiteral("[复位设备失败，设备无响应！]")},
        {"N6", false, Ack(), nullptr, QStringLiteral("[复位设备失败，设备无响应！]")},
        {"N1", true, Ack(0xF0, 0xE0), "E003", QStringLiteral("[参数设置成功]")},
        {"N1", true, Ack(0xF1), "E003", QStringLiteral("[参数设置失败]")},
        {"N1", true, Ack(0xF2), "E003", QStringLiteral("[复位设备失败，非法的返回串！]")},
        {"N1", true, ConfigDevice::Hex("F0"), "E003", QStringLiteral("[参数设置失败，设备无响应！]")},
        {"N1", false, Ack(), nullptr, QStringLiteral("[参数设置失败，设备无响应！]")},
    };
    for (const ConfirmedCase& c : cases)
        expectConfirmed(F, *device, c);
}

TEST_F(BVWBCfgTest, TheMonitorLogsWhatComesOutsideAWaitAndFillsNoCell)
{
    // The second batch's reply comes after its 4 s wait gave up.
    device->on(Batch1, ReadReply(Records1));
    // Batch2's reply comes 5000 ms after the request, after its 4000 ms wait has given up; Batch1
    // answers at once.
    device->on(Batch2, ConfigDevice::Late(5000, H("E000") + Records2));
    click(ReadButton);
    EXPECT_EQ(result(F), ReadDone);
    const qsizetype logged = lines(Memo).size();
    // Passing 2000 ms moves the clock beyond the late reply's time, so the monitor can pick it up.
    clock.pass(2000);
    const QString late = ReplyLineOf({{H("E000") + Record(0x0700, "13800000000")},
                                      {Record(0xF008, H("01")), false},
                                      {Record(0x0704, H("03")) + Record(0x0712, H("000157C0")) + Record(0x071A, H("0018"))}});
    ASSERT_TRUE(waitUntil([&] { return lines(Memo).contains(late); }));
    // The late reply adds exactly one line, and its records fill no cell: 0700 stays empty while
    // 0030 keeps its value from Batch1.
    EXPECT_EQ(lines(Memo).size(), logged + 1);
    EXPECT_EQ(lastLog(F), late);
    EXPECT_EQ(valueOf(F, "0700"), "");
    EXPECT_EQ(valueOf(F, "0030"), "ABC00001");

    // Data the device sends by itself.
    device->send(H("A1B2"));
    ASSERT_TRUE(waitUntil([&] { return lastLog(F) == HiddenReplyLine(H("A1B2")); }));

    // A closed dialog reads nothing: the reply stays stored.
    dialog->close();
    // After close nothing more is logged, although pump(400) gives the monitor time to run had it
    // been active.
    const qsizetype before = lines(Memo).size();
    device->send(H("C3D4"));
    pump(400);
    EXPECT_EQ(lines(Memo).size(), before);
    // The guard lasts to the end of the test, so engine().Lock is held both for FindDTU and for
    // reading the stored ConfigReply.
    std::lock_guard<std::recursive_mutex> guard(engine().Lock);
    EXPECT_EQ(engine().FindDTU("ABC00001")->Extras().ConfigReply, H("C3D4"));
}

TEST_F(BVWBCfgTest, TheMonitorSkipsItsReadWhileAnotherDialogWaits)
{
    // The standard-DTU dialog writes to another DTU and waits a second for
    // its acknowledgement; meanwhile this device sends data.
    ConfigDevice& other = online("ABC00002", "BVT300 AE V2");
    // The other device answers every request with F0 after 1000 ms, so the write below waits a
    // full second and the callback at 500 ms falls inside that wait.
    other.otherwise(ConfigDevice::Late(1000, H("F0")));
    ASSERT_NE(open("ABC00002"), nullptr);
    qsizetype during = -1;
    AtTime meanwhile(clock, clock.now() + 500, [&] {
        device->send(H("5566"));
        pump(400); // several monitor ticks
        during = lines(Memo).size();
    });
    const QString standard = QStringLiteral("TfrmRemoteCfg");
    select(standard + "/ListView1", rowOf(standard, "3D"));
    setText(standard + "/GEdit", "300");
    click(standard + "/suiButton2");
    ASSERT_TRUE(meanwhile.done);
    // during is 0: the broadcast dialog's memo got no line at all while the other dialog waited,
    // though several monitor ticks passed.
    EXPECT_EQ(during, 0);
    EXPECT_EQ(result(standard), QStringLiteral("[参数设置成功]"));
    // Once the wait is over the monitor takes it.
    ASSERT_TRUE(waitUntil([&] { return lines(Memo).contains(HiddenReplyLine(H("5566"))); }));
}

TEST_F(BVWBCfgTest, TheMonitorRunsWhenTheDialogIsOpenedWhileAnotherDialogWaits)
{
    ConfigDevice& other = online("ABC00002", "BVT300 AE V2");
    other.otherwise(ConfigDevice::Late(1000, H("F0")));
    ASSERT_NE(open("ABC00002"), nullptr);
    // The dialog is closed first, so the reopen during the other dialog's wait is what must start
    // its monitor.
    dialog->close();
    AtTime meanwhile(clock, clock.now() + 500, [&] { open("ABC00001", ConfigDialogClass::TfrmBVWBCfg); });
    const QString standard = QStringLiteral("TfrmRemoteCfg");
    select(standard + "/ListView1", rowOf(standard, "3D"));
    setText(standard + "/GEdit", "300");
    click(standard + "/suiButton2");
    ASSERT_TRUE(meanwhile.done);
    // This check uses the fixture's dialog pointer, so the reopen made that same widget visible
    // again.
    ASSERT_TRUE(dialog->isVisible());
    device->send(H("5566"));
    // Data sent after the wait is logged, so the monitor runs even though the dialog was opened
    // while another one waited.
    EXPECT_TRUE(waitUntil([&] { return lines(Memo).contains(HiddenReplyLine(H("5566"))); }));
}

TEST_F(BVWBCfgTest, ASecondReadDuringAWaitStartsNothing)
{
    // Batch1 is answered after 1000 ms, so the callback at 500 ms falls inside the first wait.
    device->on(Batch1, ConfigDevice::Late(1000, H("E000") + Records1));
    device->on(Batch2, ReadReply(Records2));
    AtTime again(clock, clock.now() + 500, [&] {
        click(ReadButton);
        // queueAccept would confirm a reset prompt had N6 shown one. The empty prompts.shown()
        // below proves none appeared, and device->requests proves no reset, write or second read
        // went out.
        prompts.queueAccept();
        click(F + "/N6");
        editRow(F, "0044", "60");
        click(WriteButton);
    });
    click(ReadButton);
    ASSERT_TRUE(again.done);
    EXPECT_TRUE(prompts.shown().isEmpty());
    EXPECT_EQ(device->requests, QList<QByteArray>({Batch1, Batch2}));
    EXPECT_EQ(result(F), ReadDone);
    EXPECT_EQ(valueOf(F, "0030"), "ABC00001");
    // The first read still completes both batches and fills their values.
    EXPECT_EQ(valueOf(F, "0712"), "88000");
}

TEST_F(BVWBCfgTest, TheAccessWordOnlyEmptiesTheValues)
{
    // The access word is taken from this environment variable.
    qputenv("QUORI_ACCESS_WORD", "Quori-7");
    device->on(Batch1, ReadReply(Records1));
    device->on(Batch2, ReadReply(Records2));
    click(ReadButton);
    ASSERT_EQ(valueOf(F, "0030"), "ABC00001");
    // The sequence is Ctrl+A in the memo, then the word typed into MaskEdit3 and Enter; afterwards
    // the field is hidden.
    key(Memo, "Ctrl+A");
    type(F + "/MaskEdit3", "Quori-7");
    key(F + "/MaskEdit3", "Enter");
    EXPECT_FALSE(visible(F + "/MaskEdit3"));
    // All 19 rows stay, and only their values are emptied.
    EXPECT_EQ(grid(Grid).size(), 19);
    EXPECT_EQ(valueOf(F, "0030"), "");
    EXPECT_EQ(valueOf(F, "0712"), "");
}

TEST(BVWBCfgTable, RowsEncodeAndShowTheirValues)
{
    // Encoded gives spaced hex bytes or "(invalid)", and an empty expected string means a valid
    // value of zero bytes.
    const QList<ParamRow> rows = BVWBCfgRows();
    ASSERT_EQ(rows.size(), 19);
    struct Write {
        int id;
        const char* text;
        const char* bytes;
    } writes[] = {
        {0x0030, "ABCD", "(invalid)"},
        {0x0030, "ABC00001", "41 42 43 30 30 30 30 31"},
        {0x0031, "123456", "31 32 33 34 35 36"},
        {0x0031, "12345", "(invalid)"},
        {0x0041, "", "(invalid)"},
        {0x0041, "a.cn,b.cn", "61 2E 63 6E 2C 62 2E 63 6E"},
        {0x0042, "65000", "36 35 30 30 30"},
        {0x0042, "", "(invalid)"},
        {0x0035, "10.0.0.1", "0A 00 00 01"},
        {0x0036, "10.0.0.256", "(invalid)"},
        {0x0044, "65535", "FF FF"},
        {0x0044, "70000", "(invalid)"},
        {0x0032, "", ""},
        {0x0033, "card", "63 61 72 64"},
        {0x0605, "按需在线", "02"},
        {0x0605, "不在线", "00"},
        {0x0605, "", "(invalid)"},
        {0x0605, "按需", "(invalid)"},
        {0x0722, "999", "03 E7"},
        {0x071A, "99999", "(invalid)"}, // not cut to 86 9F
        {0x071A, "65535", "FF FF"},
        {0x0712, "88000", "00 01 57 C0"},
        {0x0712, "4294967295", "(invalid)"},
        {0x0712, "", "(invalid)"},
        {0x0700, "13800000000,13900000000", "31 33 38 30 30 30 30 30 30 30 30 2C 31 33 39 30 30 30 30 30 30 30 30"},
        {0x0719, "", ""},
        {0x0704, "255", "FF"},
        {0x0704, "300", "(invalid)"}, // not cut to 2C
        {0x0718, "30", "00 1E"},
        {0x071F, "-1", "(invalid)"},
    };
    // As worked numbers, 65535 is FF FF, 88000 is 00 01 57 C0, 999 is 03 E7, 30 is 00 1E and 255
    // is FF. 0030 takes exactly 8 characters and 0031 exactly 6. 0041 and 0042 reject empty text,
    // 0605 takes only a whole choice text, and 99999 or 300 are rejected rather than cut to their
    // low bytes.
    for (const Write& w : writes)
        EXPECT_EQ(Encoded(RowOf(rows, w.id), w.text), w.bytes) << std::hex << w.id << " " << w.text;

    // shown is nullopt where the value is too short for its row; an unknown choice code such as 03
    // gives an empty text instead.
    struct Read {
        int id;
        const char* value;
        std::optional<QString> shown;
    } reads[] = {
        {0x0030, "4142433030303031", "ABC00001"},
        {0x0041, "", ""},
        {0x0035, "0A000001", "10.0.0.1"},
        {0x0036, "0A0000", std::nullopt},
        {0x0044, "003C", "60"},
        {0x0044, "3C", std::nullopt},
        {0x0605, "02", QStringLiteral("按需在线")},
        {0x0605, "03", ""},
        {0x0605, "", std::nullopt},
        {0x0722, "012C", "300"},
        {0x0712, "FFFFFFFF", "-1"},
        {0x0712, "000157", std::nullopt},
        {0x0704, "2C", "44"},
        {0x0704, "", std::nullopt},
        {0x0700, "D6D0", QStringLiteral("中")},
    };
    // 0712 reads FFFFFFFF as signed, giving -1. 0722 with 012C is 300, and 0704 with 2C is 44. The
    // 0700 bytes D6D0 are read as code page 936 text, one character.
    for (const Read& r : reads)
        EXPECT_EQ(Shown(RowOf(rows, r.id).codec.decode(H(r.value))), Shown(r.shown)) << std::hex << r.id << " " << r.value;
}
