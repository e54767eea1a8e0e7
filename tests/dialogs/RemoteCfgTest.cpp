// The standard-DTU dialog against a configuration device over loopback:
// read-all, writes and their results, reset and factory defaults, the
// advanced mode, the reply wait's joins and its late replies, and each
// dialog talking to its own DTU.
#include "DialogFixture.h"
#include "support/HexText.h"
#include "support/ReplyLines.h"
#include "support/OneByteAnswers.h"

#include "dialogs/framework/FrameLog.h"
#include "dialogs/remotecfg/TfrmRemoteCfg.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTableWidget>

using namespace quoritest;
using quoritest::OneByte::Record;

namespace {

// F is the dialog's object name; each widget path below is F, a slash and the child's object name,
// which is how UiDriver::find and the fixture helpers locate widgets.
const QString F = QStringLiteral("TfrmRemoteCfg");
const QString Grid = F + "/ListView1";
const QString Memo = F + "/Memo1";
const QString Edit = F + "/GEdit";
const QString Combo = F + "/GComboBox";
const QString WriteButton = F + "/suiButton2";
const QString ReadButton = F + "/suiButton14";

// Each test starts with one online DTU and its dialog open. The simulated configuration device
// records every request it receives and answers according to rules the test installs.
struct RemoteCfgTest : DialogFixture {
    ConfigDevice* device = nullptr;

    void SetUp() override
    {
        DialogFixture::SetUp();
        // The pointer comes from the reference that online() returns. Tests install reply rules
        // and read device->requests through it.
        device = &online("ABC00001", "BVT300 AE V2");
        // A fatal assertion in SetUp skips the test body, so no test runs against a dialog that
        // failed to open.
        ASSERT_NE(open("ABC00001"), nullptr);
    }

    // A list is chosen from, a box is set.
    void edit(const QString& caption, const QString& text) { editRow(F, caption, text, ListEntry::Picked); }
};

} // namespace

TEST_F(RemoteCfgTest, TheWindowHasItsComponentsAndTable)
{
    EXPECT_EQ(get(F).toString(), QStringLiteral("DTU远程设置 [Orig  Inside ActiveX]  "));
    EXPECT_EQ(get(F + "/lbDTUInfo").toString(), QStringLiteral("DTUID:ABC00001"));
    for (const char* name : {"ListView1", "Panel1", "GLabel", "GEdit", "GComboBox", "Memo1", "StatusBar1", "N1",
                             "N6", "suiButton14", "suiButton2", "CKQXL204", "Memo2", "Button1"})
        EXPECT_NE(UiDriver::find(F + "/" + name), nullptr) << name;
    // The mask field is hidden until Ctrl+A is pressed in the log memo, as the advanced-mode test
    // shows.
    EXPECT_FALSE(visible(F + "/MaskEdit3"));
    // The status bar has five panels. Only the third carries a caption, the label for the
    // operation result.
    EXPECT_EQ(lines(F + "/StatusBar1"), QStringList({"", "", QStringLiteral("操作结果："), "", ""}));

    const QList<QStringList> rows = grid(Grid);
    // The basic table has 37 rows. Opening the advanced mode raises this to 60.
    ASSERT_EQ(rows.size(), 37);
    EXPECT_EQ(rows[0], QStringList({"30", QStringLiteral("DTU工作模式"), "",
                                    QStringLiteral("分别为透明传输模式，用户控制模式，工业MODEM模式")}));
    // Row 14 is the separator: an empty tag, then dash runs of 69 and 106 characters around its
    // note. The separator test selects this row.
    EXPECT_EQ(rows[14], QStringList({"", QString(69, '-'), QStringLiteral("  (以下为不常用参数)"), QString(106, '-')}));
    EXPECT_EQ(rows[36][0], "4A");

    // Also the dialog of every DTU no other dialog claims.
    online("ABC00009", "");
    // A DTU with an empty model string still gets this dialog. The same dialog path then shows the
    // new DTU's ID.
    control.RemoteCfg("ABC00009");
    EXPECT_EQ(get(F + "/lbDTUInfo").toString(), QStringLiteral("DTUID:ABC00009"));
}

TEST_F(RemoteCfgTest, ReadAllSendsItsThreeRequestsAndFillsTheRows)
{
    // The reply log below begins "A0 00 02 30 01", so a record is two length bytes (here 2), the
    // tag and the value. A0 heads a good reply.
    device->onHex("4F", ConfigDevice::Reply(H("A0") + Record(0x30, H("01")) + Record(0x3E, "ABC00001")
                                            + Record(0x39, H("0A000001")) + Record(0x3C, H("07"))
                                            + Record(0x41, H("000D")) + Record(0x34, "9600")
                                            + Record(0x4B, H("05")) + Record(0x99, H("01"))));
    // The second step asks for four tags but the reply carries only two. Rows the reply omits keep
    // whatever they showed before.
    device->onHex("4F797A7B7C", ConfigDevice::Reply(H("A0") + Record(0x79, "a.cn,b.cn") + Record(0x7A, "5001,5002")));
    device->onHex("4F868990", ConfigDevice::Reply(H("A0") + Record(0x86, H("01")) + Record(0x89, H("003C"))
                                                  + Record(0x90, H("01"))));
    click(ReadButton);

    // The three steps go out in order, and each is sent only after the previous reply was taken.
    EXPECT_EQ(device->requests, HexList({"4F", "4F797A7B7C", "4F868990"}));
    // Row 30's help text lists three modes. Value 01 selects the second, "用户控制模式"; the
    // failing-read test shows that 02 gives the third.
    EXPECT_EQ(valueOf(F, "30"), QStringLiteral("用户控制模式"));
    EXPECT_EQ(valueOf(F, "3E"), "ABC00001");
    // The four bytes 0A 00 00 01 are shown in dotted decimal as 10.0.0.1.
    EXPECT_EQ(valueOf(F, "39"), "10.0.0.1");
    EXPECT_EQ(valueOf(F, "3C"), "UDP Slave");
    // The two-byte value 000D is shown as its low byte in hex, "0D".
    EXPECT_EQ(valueOf(F, "41"), "0D");
    EXPECT_EQ(valueOf(F, "34"), "9600");
    EXPECT_EQ(valueOf(F, "4B"), ""); // a value without an item
    EXPECT_EQ(valueOf(F, "79"), "a.cn,b.cn");
    EXPECT_EQ(valueOf(F, "86"), QStringLiteral("开"));
    // The word 00 3C is shown in decimal: 0x3C is 60.
    EXPECT_EQ(valueOf(F, "89"), "60");
    EXPECT_EQ(valueOf(F, "90"), ""); // one byte for a word: too short to show
    EXPECT_EQ(result(F), QStringLiteral("[参数读取完毕]"));
    const QStringList log = lines(Memo);
    // There are six lines: a request line and a reply line for each of the three steps.
    ASSERT_EQ(log.size(), 6);
    EXPECT_EQ(log[0], QStringLiteral("下行：4F "));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("上行：A0 00 02 30 01 "))) << log[1].toStdString();
    EXPECT_EQ(log[4], QStringLiteral("下行：4F 86 89 90 "));
    // Without the advanced mode the final text is not logged.
    EXPECT_FALSE(log.contains(QStringLiteral("[参数读取完毕]")));

    // The QXL204 model reads with 21 at every step.
    device->requests.clear();
    // Any request without a matching rule gets a bare A0, an empty good reply, so every step of
    // the QXL204 run succeeds.
    device->otherwise(ConfigDevice::Hex("A0"));
    // With CKQXL204 checked, each step's command byte becomes 21 instead of 4F, and the tag lists
    // stay the same.
    act({{"ui", "check"}, {"path", F + "/CKQXL204"}, {"on", true}});
    click(ReadButton);
    EXPECT_EQ(device->requests, HexList({"21", "21797A7B7C", "21868990"}));
    EXPECT_EQ(result(F), QStringLiteral("[参数读取完毕]"));
}

TEST_F(RemoteCfgTest, ReadAllStopsAtTheFirstFailingStepKeepingWhatItShowed)
{
    // A case gives the answers for the second and third steps, the text expected, and how many
    // requests were sent. A count of 2 for a second-step failure proves that the third step never
    // went out.
    struct Case {
        ConfigDevice::Answer second;
        ConfigDevice::Answer third;
        const char* text;
        int requests;
    } cases[] = {
        {ConfigDevice::Silence(), ConfigDevice::Hex("A0"), "[多中心参数读取失败！]", 2},
        {ConfigDevice::Hex("A10002"), ConfigDevice::Hex("A0"), "[多中心参数读取失败，返回数据包命令字非法！]", 2},
        {ConfigDevice::Hex("A0"), ConfigDevice::Silence(), "[GPS间隔参数读取失败，设备无响应！]", 3},
        {ConfigDevice::Hex("A0"), ConfigDevice::Hex("F0"), "[GPS间隔参数读取失败，返回数据包命令字非法！]", 3},
    };
    for (const Case& c : cases) {
        // Rules and requests are cleared so that nothing from the previous case answers or gets
        // counted in this one.
        device->clearRules();
        device->requests.clear();
        device->onHex("4F", ConfigDevice::Reply(H("A0") + Record(0x30, H("02"))));
        device->onHex("4F797A7B7C", c.second);
        device->onHex("4F868990", c.third);
        click(ReadButton);
        EXPECT_EQ(device->requests.size(), c.requests) << c.text;
        EXPECT_EQ(result(F), QString::fromUtf8(c.text));
        EXPECT_EQ(lastLog(F), QString::fromUtf8(c.text));
        // Row 30 still shows the value from the successful first step after a later step failed.
        EXPECT_EQ(valueOf(F, "30"), QStringLiteral("工业MODEM模式")) << c.text;
    }

    device->clearRules();
    device->requests.clear();
    // A reply starting with A1 is rejected as an illegal command byte, even though its body is
    // shaped like a record. The read stops after its single request.
    device->onHex("4F", ConfigDevice::Hex("A100023001"));
    click(ReadButton);
    EXPECT_EQ(device->requests.size(), 1);
    EXPECT_EQ(lastLog(F), QStringLiteral("[参数读取失败，返回数据包命令字非法！]"));
    // With no rules left the device stays silent, and the first step fails with the no-response
    // text.
    device->clearRules();
    click(ReadButton);
    EXPECT_EQ(lastLog(F), QStringLiteral("[参数读取失败，设备无响应！]"));
    // Each unanswered wait takes at least 32000 ms on the fake clock. Two silent cases plus this
    // read make at least two such waits by now.
    EXPECT_GE(clock.now(), 2 * 32000);
}

TEST_F(RemoteCfgTest, WritesEncodeByRowAndShowTheirResults)
{
    const QString ok = QStringLiteral("[参数设置成功]");
    const QString refused = QStringLiteral("[参数设置失败]");
    const QString noReply = QStringLiteral("[参数设置失败，设备无响应！]");
    const QString invalid = QStringLiteral("[参数设置失败，输入了非法内容！]");
    // The encodings traced: 300 becomes 3D 01 2C as a big-endian word. 70000 does not fit a word
    // and is not sent. Row 3E needs exactly 8 characters, sent as ASCII. Row 42 accepts up to 6500
    // (19 64). An empty row 41 sends FFFF. Row 31 sends just its tag. Row 36 is encoded in code
    // page 936, where 中心 is D6D0 D0C4.
    const WriteCase cases[] = {
        {"30", QStringLiteral("用户控制模式"), "3001", ConfigDevice::Ack(0xF0), ok, QStringLiteral("用户控制模式"), QStringLiteral("用户控制模式")},
        {"3C", "UDP Slave", "3C07", ConfigDevice::Ack(0xF1), refused, "", "UDP Slave"},
        {"3D", "300", "3D012C", ConfigDevice::Ack(0xF2), invalid, "", ""},
        {"3D", "301", "3D012D", ConfigDevice::Hex("F0F0"), noReply, "", "301"},
        {"3D", "302", "3D012E", ConfigDevice::Silence(), noReply, "", "302"},
        {"3D", "70000", nullptr, {}, invalid, "", ""},
        {"3E", "ABC0002", nullptr, {}, invalid, "", ""},
        {"3E", "ABC00002", "3E4142433030303032", ConfigDevice::Ack(), ok, "ABC00002", "ABC00002"},
        {"40", "12345", nullptr, {}, invalid, "", ""},
        {"41", "", "41FFFF", ConfigDevice::Ack(), ok, "", ""},
        {"41", "0D", "41000D", ConfigDevice::Ack(), ok, "0D", "0D"},
        {"42", "6500", "421964", ConfigDevice::Ack(), ok, "6500", "6500"},
        {"42", "6501", nullptr, {}, invalid, "6500", ""}, // the row keeps its value
        {"31", "", "31", ConfigDevice::Ack(), ok, "", ""},
        {"34", "9600", "3439363030", ConfigDevice::Ack(), ok, "9600", "9600"},
        {"39", "10.0.0.1", "390A000001", ConfigDevice::Ack(), ok, "10.0.0.1", "10.0.0.1"},
        {"39", "10.0.0.256", nullptr, {}, invalid, "10.0.0.1", ""},
        // A character code page 936 has no code for would go as "?".
        {"40", QStringLiteral("pässwd"), nullptr, {}, invalid, "", ""},
        {"36", QStringLiteral("中心😀.cn"), nullptr, {}, invalid, "", ""},
        {"36", QStringLiteral("中心.cn"), "36D6D0D0C42E636E", ConfigDevice::Ack(), ok, QStringLiteral("中心.cn"), QStringLiteral("中心.cn")},
    };
    // The answers seen: Ack F0 is success, F1 is refused, and F2 means illegal content. A two-byte
    // F0F0 reply, like silence, gives the no-response text.
    for (const WriteCase& c : cases)
        expectWrite(F, WriteButton, *device, c, ListEntry::Picked);
    // The write's lines: request, reply, result.
    const QStringList log = lines(Memo);
    // The last write logs its request bytes, then the reply masked as "** ", then the result text.
    EXPECT_EQ(log.mid(log.size() - 3),
              QStringList({QStringLiteral("下行：36 D6 D0 D0 C4 2E 63 6E "), QStringLiteral("上行：** "), ok}));
}

TEST_F(RemoteCfgTest, TheSeparatorRowDisablesTheEditorPanel)
{
    select(Grid, 14);
    EXPECT_FALSE(enabled(F + "/Panel1"));
    EXPECT_FALSE(enabled(WriteButton));
    // A click request on the disabled write button comes back as an error rather than reaching the
    // dialog.
    EXPECT_TRUE(ui({{"ui", "click"}, {"path", WriteButton}}).contains("error"));
    select(Grid, 15);
    EXPECT_TRUE(enabled(F + "/Panel1"));
    EXPECT_EQ(get(F + "/GLabel").toString(), QStringLiteral("网络通信协议"));
    // Row 15 is a list row, so the editor shows its caption and a six-item choice box.
    EXPECT_EQ(get(Combo).toObject().value("items").toArray().size(), 6);
    // No row selected: the write sends nothing and changes no text.
    act({{"ui", "select"}, {"path", Grid}, {"row", 0}});
    // Selecting row 0 and then clearing the selection leaves the table with no selected row.
    qobject_cast<QTableWidget*>(UiDriver::find(Grid))->clearSelection();
    click(WriteButton);
    EXPECT_TRUE(device->requests.isEmpty());
    EXPECT_EQ(result(F), "");
}

TEST_F(RemoteCfgTest, KeysPassTheEditorsFilters)
{
    struct Case {
        const char* caption;
        const char* typed;
        QString shown;
    } cases[] = {
        {"3D", "1a2-3.", "123"},          // digits only
        {"39", "10.0a.1", "10.0.1"},      // digits and the point
        {"41", "0dD", "0D"},              // upper-case hex, at most 2
        {"79", "a,b;c", "a,bc"},          // the 81 signs: no semicolon
        {"36", "a;b", "a;b"},             // any key
        {"3E", "123456789", "12345678"},  // length 8
    };
    for (const Case& c : cases) {
        // Each case selects its row, empties the editor and types key by key, so the row's filter
        // sees every character.
        select(Grid, rowOf(F, c.caption));
        setText(Edit, "");
        type(Edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(get(Edit).toString(), c.shown) << c.caption;
    }
    // This follows the last case, "12345678" on row 3E. Backspace passes the filter and removes
    // one character.
    key(Edit, "Backspace");
    EXPECT_EQ(get(Edit).toString(), "1234567");
    // Keys typed into the choice box change nothing.
    select(Grid, rowOf(F, "30"));
    choose(Combo, QStringLiteral("透明传输模式"));
    type(Combo, "x1");
    // Neither typed characters nor the Down key change the choice box's selection.
    key(Combo, "Down");
    EXPECT_EQ(get(Combo).toObject().value("text").toString(), QStringLiteral("透明传输模式"));
}

TEST_F(RemoteCfgTest, TextFromAnInputMethodOrAPastePassesTheSameFilters)
{
    enum Way { Committed, Pasted };
    struct Case {
        const char* caption;
        Way way;
        QString text;
        QString shown;
    } cases[] = {
        {"3F", Committed, QStringLiteral("电话"), "12"}, // digits only
        {"3F", Committed, "34", "1234"},
        {"3F", Pasted, QStringLiteral("5电"), "12"},
        {"41", Pasted, QStringLiteral("中"), "0"},      // upper-case hex
        {"41", Committed, "D", "0D"},
        {"36", Committed, QStringLiteral("中心"), QStringLiteral("1中心")}, // any character
        {"36", Pasted, QStringLiteral("站"), QStringLiteral("1站")},
    };
    auto* line = qobject_cast<QLineEdit*>(UiDriver::find(Edit));
    ASSERT_NE(line, nullptr);
    for (const Case& c : cases) {
        select(Grid, rowOf(F, c.caption));
        setText(Edit, "");
        // Each row first gets a prefix typed through its key filter: "12" for 3F, "0" for 41, "1"
        // otherwise. Committed or pasted text is then judged against that.
        type(Edit, c.caption == QLatin1String("3F") ? "12" : c.caption == QLatin1String("41") ? "0" : "1");
        if (c.way == Committed) {
            QInputMethodEvent commit;
            commit.setCommitString(c.text);
            // sendEvent delivers the commit synchronously, so the editor text can be read straight
            // after.
            QApplication::sendEvent(line, &commit);
        } else {
            QGuiApplication::clipboard()->setText(c.text);
            // The assertion confirms the clipboard really holds the text; without it, the paste
            // cases would test nothing.
            ASSERT_EQ(QGuiApplication::clipboard()->text(), c.text);
            // Traced: pasting "5电" into row 3F leaves "12", so a paste containing a rejected
            // character is dropped whole, not filtered down to "5".
            key(Edit, "Ctrl+V");
        }
        EXPECT_EQ(get(Edit).toString(), c.shown) << c.caption << " " << c.text.toStdString();
    }
    // What the device showed stays editable, whatever characters it holds.
    setText(Edit, "+86-1");
    key(Edit, "Backspace");
    EXPECT_EQ(get(Edit).toString(), "+86-");

    // Nothing is pasted into the choice box either (its menu's paste).
    select(Grid, rowOf(F, "30"));
    choose(Combo, QStringLiteral("透明传输模式"));
    QGuiApplication::clipboard()->setText("x1");
    // This pastes through the choice box's own line edit, the route its context menu's paste
    // takes.
    qobject_cast<QComboBox*>(UiDriver::find(Combo))->lineEdit()->paste();
    EXPECT_EQ(get(Combo).toObject().value("text").toString(), QStringLiteral("透明传输模式"));
}

TEST_F(RemoteCfgTest, ResetAndFactoryDefaultsAskFirst)
{
    // A case gives the menu item, whether the prompt is accepted, the device answer, the expected
    // request (nullptr means nothing sent) and the result text. A declined prompt sends nothing
    // yet shows the no-response text.
    const ConfirmedCase cases[] = {
        {"N6", true, ConfigDevice::Ack(), "69", QStringLiteral("[复位设备成功]")},
        {"N6", true, ConfigDevice::Ack(0xF1), "69", QStringLiteral("[复位设备失败]")},
        {"N6", true, ConfigDevice::Ack(0x00), "69", QStringLiteral("[复位设备失败，非法的返回串！]")},
        {"N6", true, ConfigDevice::Silence(), "69", QStringLiteral("[复位设备失败，设备无响应！]")},
        {"N6", false, ConfigDevice::Ack(), nullptr, QStringLiteral("[复位设备失败，设备无响应！]")},
        {"N1", true, ConfigDevice::Ack(), "4E", QStringLiteral("[参数设置成功]")},
        {"N1", true, ConfigDevice::Ack(0xF1), "4E", QStringLiteral("[参数设置失败]")},
        {"N1", true, ConfigDevice::Ack(0x77), "4E", QStringLiteral("[复位设备失败，非法的返回串！]")},
        {"N1", true, ConfigDevice::Hex("F0F0"), "4E", QStringLiteral("[参数设置失败，设备无响应！]")},
        {"N1", false, ConfigDevice::Ack(), nullptr, QStringLiteral("[参数设置失败，设备无响应！]")},
    };
    for (const ConfirmedCase& c : cases)
        expectConfirmed(F, *device, c);
}

TEST_F(RemoteCfgTest, TheAdvancedModeNeedsTheConfiguredAccessWord)
{
    const QString mask = F + "/MaskEdit3";
    // No word configured: nothing opens the mode, not even an empty entry.
    key(Memo, "Ctrl+A");
    EXPECT_TRUE(visible(mask));
    key(mask, "Enter");
    type(mask, "anything");
    key(mask, "Enter");
    EXPECT_TRUE(visible(mask));
    // With no access word in the environment, both an empty entry and a wrong one leave the field
    // visible, and the wrong entry is cleared.
    EXPECT_EQ(get(mask).toString(), "");
    EXPECT_EQ(grid(Grid).size(), 37);

    // The variable is set after the dialog opened and still takes effect, so the word is read when
    // it is entered.
    qputenv("QUORI_ACCESS_WORD", "Quori-7");
    device->otherwise(ConfigDevice::Reply(H("A0") + Record(0x30, H("01"))));
    click(ReadButton);
    EXPECT_EQ(valueOf(F, "30"), QStringLiteral("用户控制模式"));
    type(mask, "quori-7"); // compared exactly
    key(mask, "Enter");
    EXPECT_TRUE(visible(mask));
    type(mask, "Quori-7");
    // The field shows its mask only, never the word.
    EXPECT_EQ(get(mask).toString(), "*******");
    key(mask, "Enter");
    EXPECT_FALSE(visible(mask));
    EXPECT_EQ(get(mask).toString(), "");
    const QList<QStringList> rows = grid(Grid);
    // The advanced table adds 23 rows, starting at row 37 with tag 50.
    ASSERT_EQ(rows.size(), 60);
    EXPECT_EQ(rows[37][0], "50");
    EXPECT_EQ(rows[37][1], QStringLiteral("★AT命令监测间隔时间"));
    EXPECT_EQ(rows[59][0], "06");
    EXPECT_EQ(valueOf(F, "30"), ""); // rebuilt: every value cleared
    for (const QString& line : lines(Memo))
        EXPECT_FALSE(line.contains("Quori-7"));

    // Read-all now has its fourth step; the final text is logged.
    device->requests.clear();
    device->clearRules();
    // One fallback reply answers all four steps. The fourth request lists the 23 added tags after
    // 4F.
    device->otherwise(ConfigDevice::Reply(H("A0") + Record(0x5B, H("04")) + Record(0x06, H("0A"))
                                          + Record(0x07, "115200") + Record(0x50, H("1964"))));
    click(ReadButton);
    EXPECT_EQ(device->requests, HexList({"4F", "4F797A7B7C", "4F868990",
                                          "4F5052545602030405060758595C5E51015355575A5B5D5F"}));
    // 04 shows as 4, 0A as 10, and 19 64 as 6500.
    EXPECT_EQ(valueOf(F, "5B"), "4");
    EXPECT_EQ(valueOf(F, "06"), "10");
    EXPECT_EQ(valueOf(F, "07"), "115200");
    EXPECT_EQ(valueOf(F, "50"), "6500");
    EXPECT_EQ(lastLog(F), QStringLiteral("[参数读取完毕]"));

    // ★ rows write like the others: counts take 0-255, times 0-6500.
    device->clearRules();
    device->otherwise(ConfigDevice::Ack());
    device->requests.clear();
    edit("5B", "255");
    click(WriteButton);
    edit("5B", "256");
    click(WriteButton);
    edit("50", "6500");
    click(WriteButton);
    edit("06", "10");
    click(WriteButton);
    // Four writes give three requests: 256 exceeds a count's 0-255 range and is not sent. 255
    // becomes FF, 6500 becomes 19 64, and 10 becomes 0A.
    EXPECT_EQ(device->requests, HexList({"5BFF", "501964", "060A"}));

    // Ctrl+A and the word again rebuild the table once more.
    key(Memo, "Ctrl+A");
    type(mask, "Quori-7");
    key(mask, "Enter");
    // Entering the word again rebuilds the same 60 rows, with their values cleared.
    EXPECT_EQ(valueOf(F, "50"), "");
    EXPECT_EQ(grid(Grid).size(), 60);
}

TEST_F(RemoteCfgTest, AReplyInTwoPartsIsJoinedAndALatePartIsNot)
{
    const QByteArray whole = H("A0") + Record(0x30, H("01")) + Record(0x3D, H("012C"));
    // The reply comes in two parts: the first five bytes at once, the rest 200 ms later.
    device->onHex("4F", {{0, whole.left(5)}, {200, whole.mid(5)}}, 1);
    device->otherwise(ConfigDevice::Hex("A0"));
    click(ReadButton);
    QStringList log = lines(Memo);
    // The reply's log line holds the whole joined reply, so both parts were decoded together.
    EXPECT_EQ(log[1], ReplyLogLine(whole));
    EXPECT_EQ(valueOf(F, "30"), QStringLiteral("用户控制模式"));
    EXPECT_EQ(valueOf(F, "3D"), "300");

    // 500 ms apart: the wait has ended before the second part came.
    act({{"ui", "set"}, {"path", Memo}, {"text", ""}});
    device->clearRules();
    // The 600 ms gap exceeds the 500 ms join window.
    device->onHex("4F", {{0, whole.left(5)}, {600, whole.mid(5)}}, 1);
    device->otherwise(ConfigDevice::Hex("A0"));
    click(ReadButton);
    log = lines(Memo);
    EXPECT_EQ(log[1], ReplyLogLine(whole.left(5)));
    // Only the first five bytes were taken as the reply, and read-all went straight on to its
    // second request.
    EXPECT_EQ(log[2], RequestLogLine(H("4F797A7B7C")));
}

TEST_F(RemoteCfgTest, AReplyThatCameAfterItsWaitIsDiscardedBeforeTheNextRequest)
{
    // The acknowledgement of the first write comes after its 32 s wait...
    device->onHex("3D012C", ConfigDevice::Late(33000, H("F0")));
    device->onHex("3D012D", ConfigDevice::Ack(0xF1));
    edit("3D", "300");
    click(WriteButton);
    EXPECT_EQ(result(F), QStringLiteral("[参数设置失败，设备无响应！]"));
    // Another 2000 ms passes, so the late F0 has arrived before the second write is sent.
    clock.pass(2000);

    // ... and is not taken as the answer to the second.
    edit("3D", "301");
    click(WriteButton);
    EXPECT_EQ(result(F), QStringLiteral("[参数设置失败]"));
    const QStringList log = lines(Memo);
    ASSERT_GE(log.size(), 4);
    // The late F0 is logged as a hidden reply marked true, ahead of the second request. The second
    // write's own F1 decides its refused result.
    EXPECT_EQ(log.mid(log.size() - 4),
              QStringList({HiddenReplyLine(H("F0"), true), RequestLogLine(H("3D012D")), HiddenReplyLine(H("F1")),
                           QStringLiteral("[参数设置失败]")}));
    EXPECT_EQ(valueOf(F, "3D"), "");
}

TEST_F(RemoteCfgTest, ClosingTheDialogEndsAWaitForTheFirstBytes)
{
    device->otherwise(ConfigDevice::Silence());
    QWidget* dialog = control.remoteDialogs().ExistingConfig(ConfigDialogClass::TfrmRemoteCfg)->Window();
    // The close fires at 500 ms on the fake clock, while the write waits for its first reply byte.
    AtTime closeIt(clock, 500, [dialog] { dialog->close(); });
    edit("3D", "300");
    click(WriteButton);
    EXPECT_TRUE(closeIt.done);
    // The wait ended well before its 32 s limit once the dialog closed.
    EXPECT_LT(clock.now(), 2000);
    EXPECT_EQ(result(F), QStringLiteral("[参数设置失败，设备无响应！]"));
    EXPECT_FALSE(dialog->isVisible());

    // Closing during the collect phase does not cut the reply short.
    open("ABC00001");
    device->clearRules();
    device->onHex("4F", {{0, H("A00002")}, {200, H("3001")}}, 1);
    device->otherwise(ConfigDevice::Hex("A0"));
    // The close fires at 150 ms: after the first part (sent at 0 ms) but before the second (at 200
    // ms).
    AtTime closeLater(clock, clock.now() + 150, [dialog] { dialog->close(); });
    click(ReadButton);
    // The logged reply is the two parts joined, so the close did not cut the collect phase short.
    EXPECT_EQ(lines(Memo).value(1), ReplyLogLine(H("A000023001")));
}

TEST_F(RemoteCfgTest, UserDataGoesToTheDtusFirstSerialPort)
{
    setText(F + "/Memo2", "ab\ncd");
    // The newline is sent as CR LF, giving "ab\r\ncd".
    click(F + "/Button1");
    // Not sent as "d?": code page 936 has no code for the character.
    setText(F + "/Memo2", QStringLiteral("dä"));
    // Text that code page 936 cannot encode is not sent at all. The empty text that follows is
    // sent as an empty payload, for two payloads in all.
    click(F + "/Button1");
    setText(F + "/Memo2", "");
    click(F + "/Button1");
    ASSERT_TRUE(waitUntil([&] { return device->userData.size() == 2; }));
    EXPECT_EQ(device->userData, QList<QByteArray>({"ab\r\ncd", ""}));
    // The user-data box is empty after sending, and the sends add nothing to the frame log.
    EXPECT_EQ(lines(F + "/Memo2"), QStringList());
    EXPECT_TRUE(lines(Memo).isEmpty());
}

TEST_F(RemoteCfgTest, ActivatingTheDialogAgainClearsTheValues)
{
    device->otherwise(ConfigDevice::Reply(H("A0") + Record(0x30, H("01"))));
    click(ReadButton);
    ASSERT_EQ(valueOf(F, "30"), QStringLiteral("用户控制模式"));
    QWidget* dialog = control.remoteDialogs().ExistingConfig(ConfigDialogClass::TfrmRemoteCfg)->Window();

    QWidget other;
    other.setObjectName("OtherForm");
    other.show();
    other.activateWindow();
    // Where the platform cannot move focus between windows, the test is skipped instead of
    // failing.
    if (!waitUntil([&] { return other.isActiveWindow(); }, 2000))
        GTEST_SKIP() << "the platform does not move the focus between windows";
    // Losing activation keeps the values. Only the dialog's reactivation clears them.
    EXPECT_EQ(valueOf(F, "30"), QStringLiteral("用户控制模式"));
    dialog->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return dialog->isActiveWindow(); }, 20000));
    EXPECT_EQ(valueOf(F, "30"), "");
}
