// The eDTU dialog against a configuration device over loopback: its table
// with headings and ★ rows, read-all with the password masks, the MAC
// editor, the password rows with their confirmation, the I/O word edited in
// the I/O line panel, and closing during a wait.
#include "DialogFixture.h"
#include "support/HexText.h"
#include "support/OneByteAnswers.h"

#include "dialogs/framework/FrameLog.h"

#include <QCoreApplication>
#include <QTableWidget>
#include <QTimer>

using namespace quoritest;
using quoritest::OneByte::Record;

namespace {

const QString F = QStringLiteral("TfrmRemoteCfgE");
const QString Grid = F + "/ListView1";
const QString Memo = F + "/Memo1";
const QString Edit = F + "/GEdit";
const QString Confirm = F + "/Edit7";
const QString Combo = F + "/GComboBox";
const QString ReadButton = F + "/btRead";
const QString WriteButton = F + "/btWrite";
const QString Panel = QStringLiteral("TForm2");
const QString Lines = Panel + "/XStringGrid1";

const QString ok = QStringLiteral("[参数设置成功]");
const QString invalid = QStringLiteral("[参数设置失败，输入了非法内容！]");
const QString noReply = QStringLiteral("[参数设置失败，设备无响应！]");
const QString readDone = QStringLiteral("[参数读取完毕]");

struct RemoteCfgETest : DialogFixture {
    ConfigDevice* device = nullptr;

    void SetUp() override
    {
        DialogFixture::SetUp();
        device = &online("EDT00001", "DUZ-E V2.1");
        ASSERT_NE(open("EDT00001", ConfigDialogClass::TfrmRemoteCfgE), nullptr);
    }

    QTableWidget* table() { return qobject_cast<QTableWidget*>(UiDriver::find(Grid)); }
    QString cell(int row, int column) { return grid(Grid).value(row).value(column); }

    // The grid row of the n-th row with the caption.
    int rowOfNth(const QString& caption, int n)
    {
        const QList<QStringList> rows = grid(Grid);
        for (int r = 0; r < rows.size(); ++r)
            if (rows[r].value(0) == caption && n-- == 0)
                return r;
        return -1;
    }
    void selectRow(const QString& caption, int n = 0)
    {
        const int r = rowOfNth(caption, n);
        ASSERT_GE(r, 0) << caption.toStdString();
        select(Grid, r);
    }
    // A list is chosen from, a box is set.
    void edit(const QString& caption, const QString& text) { editRow(F, caption, text, ListEntry::Picked); }
    QStringList macFields()
    {
        QStringList out;
        for (int i = 1; i <= 6; ++i)
            out << get(F + QStringLiteral("/mac%1").arg(i)).toString();
        return out;
    }
    void enterAdvancedMode()
    {
        qputenv("QUORI_ACCESS_WORD", "Quori-7");
        key(Memo, "Ctrl+A");
        type(F + "/MaskEdit3", "Quori-7");
        key(F + "/MaskEdit3", "Enter");
    }
    // Runs `inside` while the modal I/O line panel is up (it is opened by
    // "I/O配置"), and closes the panel if `inside` left it open.
    void withPanel(const std::function<void()>& inside)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            EXPECT_TRUE(visible(Panel));
            inside();
            if (auto* panel = qobject_cast<QWidget*>(UiDriver::find(Panel)); panel && panel->isVisible())
                panel->close();
        });
        click(F + "/Button8");
        EXPECT_TRUE(ran);
        EXPECT_FALSE(visible(Panel));
    }
    void editLine(int line, int column, const QString& text)
    {
        act({{"ui", "edit"}, {"path", Lines}, {"row", line}, {"column", column}, {"text", text}});
    }
};

} // namespace

TEST_F(RemoteCfgETest, TheWindowHasItsComponentsAndGroupedTable)
{
    EXPECT_EQ(get(F).toString(), QStringLiteral("eDTU远程设置"));
    EXPECT_EQ(get(F + "/lbDTUInfo").toString(), QStringLiteral("DTUID:EDT00001"));
    for (const char* name : {"ListView1", "Panel1", "GLabel", "GEdit", "GComboBox", "MacPanel", "mac1", "mac6",
                             "Edit7", "Label8", "btRead", "btWrite", "Button8", "Memo1", "MaskEdit3", "StatusBar1",
                             "N1", "N6"})
        EXPECT_NE(UiDriver::find(F + "/" + name), nullptr) << name;
    for (const char* hidden : {"MaskEdit3", "Edit7", "Label8", "Button8", "MacPanel"})
        EXPECT_FALSE(visible(F + "/" + hidden)) << hidden;
    EXPECT_EQ(lines(F + "/StatusBar1"),
              QStringList({QStringLiteral("设备数量"), "0", QStringLiteral("操作结果："), ""}));
    EXPECT_EQ(macFields(), QStringList(6, "00"));

    const QList<QStringList> rows = grid(Grid);
    ASSERT_EQ(rows.size(), 36);
    EXPECT_EQ(rows[0], QStringList({"FA", QStringLiteral("配置密码"), "", QStringLiteral("6位ASCII字符")}));
    EXPECT_EQ(rows[5], QStringList({" ", "", "", ""}));
    EXPECT_EQ(rows[6], QStringList({"", QStringLiteral("◆ 本机网络参数"), "", ""}));
    EXPECT_EQ(rows[17], QStringList({"", QStringLiteral("◆ PPPOE参数"), "", ""}));
    EXPECT_EQ(rows[23], QStringList({"", QStringLiteral("◆ 串口1参数"), "", ""}));
    EXPECT_EQ(rows[35][1], QStringLiteral("DTU电话号码"));
    // Heading rows in white on red; spacer and parameter rows as any row.
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(table()->item(6, c)->background().color(), QColor(0xFF, 0x70, 0x70));
        EXPECT_EQ(table()->item(6, c)->foreground().color(), QColor(Qt::white));
    }
    EXPECT_EQ(table()->item(5, 1)->background().style(), Qt::NoBrush);
    EXPECT_EQ(table()->item(7, 1)->background().style(), Qt::NoBrush);

    // Spacer and heading rows disable the editor panel with its buttons.
    for (int r : {5, 6}) {
        select(Grid, r);
        EXPECT_FALSE(enabled(F + "/Panel1"));
        EXPECT_FALSE(enabled(ReadButton));
        EXPECT_TRUE(ui({{"ui", "click"}, {"path", WriteButton}}).contains("error"));
    }
    selectRow("3D");
    EXPECT_TRUE(enabled(ReadButton));
    EXPECT_EQ(get(F + "/GLabel").toString(), QStringLiteral("设备名称"));

    // Which DTUs the control opens it for.
    struct Case {
        const char* id;
        const char* version;
        const char* form;
    } cases[] = {
        {"EDT00002", "V3 A", "TfrmRemoteCfgE"},
        {"EDT00003", "TKWS-1", "TfrmRemoteCfgE"},
        {"EDT00004", "V3 AE", "TfrmRemoteCfg"}, // an earlier rule
    };
    for (const Case& c : cases) {
        online(c.id, c.version);
        control.RemoteCfg(c.id);
        EXPECT_EQ(get(QString(c.form) + "/lbDTUInfo").toString(), QStringLiteral("DTUID:") + c.id) << c.version;
    }
}

// A row chosen at the lower edge of the grid's visible part stays in view:
// the editor panel keeps its height whatever the row's editor shows (the
// I/O word row shows "I/O配置", the password rows their confirmation).
TEST_F(RemoteCfgETest, AChosenRowStaysInViewWhateverItsEditorShows)
{
    QTableWidget* t = table();
    auto* panel = qobject_cast<QWidget*>(UiDriver::find(F + "/Panel1"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(t->isVisible());
    const auto settle = [] {
        // The layouts pass a new size up and down one posted event at a time.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::sendPostedEvents();
    };
    settle();
    const int panelHeight = panel->height();
    const QList<QStringList> rows = grid(Grid);
    int chosen = 0;
    for (int r = 0; r < t->rowCount(); ++r) {
        if (rows[r].value(0).trimmed().isEmpty())
            continue; // spacer and heading rows have no editor
        t->scrollToItem(t->item(r, 1), QAbstractItemView::PositionAtBottom);
        settle();
        select(Grid, r);
        settle();
        ++chosen;
        EXPECT_EQ(panel->height(), panelHeight) << rows[r].value(1).toStdString();
        EXPECT_TRUE(t->viewport()->rect().contains(t->visualItemRect(t->item(r, 1))))
            << rows[r].value(1).toStdString() << " is out of view";
    }
    EXPECT_EQ(chosen, 30);
    EXPECT_EQ(get(F + "/GLabel").toString(), QStringLiteral("DTU电话号码"));
    selectRow("3A");
    settle();
    EXPECT_TRUE(visible(F + "/Button8"));
}

TEST_F(RemoteCfgETest, ReadAllShowsTheRecordsAndMasksThePasswords)
{
    device->onHex("4F", ConfigDevice::Reply(H("A0") + Record(0x3C, "EDT00001") + Record(0x31, H("C0A8010A"))
                                            + Record(0x40, H("09")) + Record(0x35, H("07"))
                                            + Record(0x49, H("000D")) + Record(0x4A, H("1964"))
                                            + Record(0x3D, H("B1C3B7BF")) + Record(0x3B, H("1F90"))
                                            + Record(0x3A, H("FF00FF0055AAFF00")) + Record(0x44, H("01"))
                                            + Record(0xFA, "secret") + Record(0x39, "pppoe-pw")
                                            + Record(0x51, H("01")) + Record(0x30, H("001A2B3C4D5E"))));
    click(ReadButton);

    EXPECT_EQ(device->requests, HexList({"4F"}));
    EXPECT_EQ(valueOf(F, "3C"), "EDT00001");
    EXPECT_EQ(valueOf(F, "31"), "192.168.1.10");
    EXPECT_EQ(valueOf(F, "40"), "UDP-BVT");
    EXPECT_EQ(valueOf(F, "35"), ""); // a value without an item
    EXPECT_EQ(valueOf(F, "49"), "0D");
    EXPECT_EQ(valueOf(F, "4A"), "6500");
    EXPECT_EQ(valueOf(F, "3D"), QStringLiteral("泵房"));
    EXPECT_EQ(valueOf(F, "3B"), "8080");
    EXPECT_EQ(valueOf(F, "3A"), "FF00FF0055AAFF00");
    EXPECT_EQ(valueOf(F, "44"), ""); // one byte for a word: too short to show
    EXPECT_EQ(valueOf(F, "30"), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(macFields(), QStringList({"00", "1A", "2B", "3C", "4D", "5E"}));
    // A record for the configuration password empties its cell; one for the
    // PPPoE password leaves the mask.
    EXPECT_EQ(valueOf(F, "FA"), "");
    EXPECT_EQ(valueOf(F, "39"), "******");
    EXPECT_EQ(result(F), readDone);
    const QStringList log = lines(Memo);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("下行：4F "));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("上行：A0 00 09 3C "))) << log[1].toStdString();
    // Both password records are hidden whole, the one whose cell empties
    // too, and so is the record of 0x51, which has no row.
    EXPECT_TRUE(log[1].contains(QStringLiteral("00 02 44 01 ") + QStringLiteral("** ").repeated(9 + 11 + 4)
                                + QStringLiteral("00 07 30 ")))
        << log[1].toStdString();

    struct Case {
        ConfigDevice::Answer answer;
        QString text;
        bool logged;
    } cases[] = {
        {ConfigDevice::Hex("A0"), readDone, false},
        {ConfigDevice::Hex("A1000231"), QStringLiteral("[参数读取失败，返回数据包命令字非法！]"), true},
        {ConfigDevice::Silence(), QStringLiteral("[参数读取失败，设备无响应！]"), true},
    };
    for (const Case& c : cases) {
        const std::string what = c.text.toStdString();
        device->clearRules();
        device->onHex("4F", c.answer);
        setText(Memo, "");
        select(Grid, rowOf(F, "3D")); // the values of the last read stay...
        click(ReadButton);
        EXPECT_EQ(result(F), c.text) << what;
        EXPECT_EQ(lines(Memo).contains(c.text), c.logged) << what;
        EXPECT_EQ(valueOf(F, "3C"), "EDT00001") << what;
        // ... and a good reply, even an empty one, masks both passwords; a
        // failed read leaves the masks.
        EXPECT_EQ(valueOf(F, "FA"), "******") << what;
        EXPECT_EQ(valueOf(F, "39"), "******") << what;
    }
    EXPECT_GE(clock.now(), 32000);
}

TEST_F(RemoteCfgETest, TheAdvancedModeAddsItsRowsAndAReadStepThatFollowsEvenAFailure)
{
    enterAdvancedMode();
    const QList<QStringList> rows = grid(Grid);
    ASSERT_EQ(rows.size(), 50);
    EXPECT_EQ(rows[36], QStringList({" ", "", "", ""}));
    EXPECT_EQ(rows[37][1], QStringLiteral("■高级参数"));
    EXPECT_EQ(rows[38][0], "30");
    EXPECT_EQ(rows[38][1], QStringLiteral("★MAC地址"));
    EXPECT_EQ(rows[49][1], QStringLiteral("★DTU调试级别"));

    device->onHex("4F", ConfigDevice::Silence());
    device->onHex("4F5A045052535B5E5C5D56585154555759",
                  ConfigDevice::Reply(H("A0") + Record(0x5A, H("0005")) + Record(0x04, H("01"))
                                      + Record(0x55, H("FF")) + Record(0x50, H("0A"))
                                      + Record(0x30, H("0A0B0C0D0E0F"))));
    click(ReadButton);
    EXPECT_EQ(device->requests, HexList({"4F", "4F5A045052535B5E5C5D56585154555759"}));
    EXPECT_EQ(valueOf(F, "5A"), "5");
    EXPECT_EQ(valueOf(F, "55"), "255");
    EXPECT_EQ(valueOf(F, "50"), "10");
    // Both MAC rows show the one address.
    EXPECT_EQ(cell(rowOfNth("30", 0), 2), "0A-0B-0C-0D-0E-0F");
    EXPECT_EQ(cell(rowOfNth("30", 1), 2), "0A-0B-0C-0D-0E-0F");
    EXPECT_EQ(result(F), readDone);
    EXPECT_TRUE(lines(Memo).contains(QStringLiteral("[参数读取失败，设备无响应！]")));
    EXPECT_FALSE(lines(Memo).contains(readDone));

    // A failing last step leaves its text.
    device->clearRules();
    device->onHex("4F", ConfigDevice::Hex("A0"));
    device->onHex("4F5A045052535B5E5C5D56585154555759", ConfigDevice::Hex("F0"));
    click(ReadButton);
    EXPECT_EQ(result(F), QStringLiteral("[参数读取失败，返回数据包命令字非法！]"));
}

TEST_F(RemoteCfgETest, TheMacEditorWritesSixBytesAndReadsThemBack)
{
    device->onHex("4F", ConfigDevice::Reply(H("A0") + Record(0x30, H("001A2B3C4D5E"))), 1);
    click(ReadButton);
    selectRow("30");
    EXPECT_TRUE(visible(F + "/MacPanel"));
    EXPECT_FALSE(visible(Edit));
    EXPECT_FALSE(visible(Combo));
    // The basic row edits only the last three bytes.
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(enabled(F + QStringLiteral("/mac%1").arg(i)), i > 3) << i;
    setText(F + "/mac4", "");
    type(F + "/mac4", "c-Cx"); // upper-case hex digits only, two at most
    setText(F + "/mac5", "DD");
    setText(F + "/mac6", "EE");
    EXPECT_EQ(macFields(), QStringList({"00", "1A", "2B", "C", "DD", "EE"}));

    // One digit would shift the bytes: refused, nothing sent, fields emptied.
    device->otherwise(ConfigDevice::Ack());
    click(WriteButton);
    EXPECT_TRUE(device->requests.size() == 1); // the read only
    EXPECT_EQ(result(F), invalid);
    EXPECT_EQ(macFields(), QStringList(6, ""));
    EXPECT_EQ(valueOf(F, "30"), "00-1A-2B-3C-4D-5E");

    const QStringList mac = {"00", "1A", "2B", "CC", "DD", "EE"};
    for (int i = 0; i < 6; ++i)
        setText(F + QStringLiteral("/mac%1").arg(i + 1), mac[i]);
    click(WriteButton);
    EXPECT_EQ(device->requests.last(), H("30001A2BCCDDEE"));
    EXPECT_EQ(result(F), ok);
    EXPECT_EQ(valueOf(F, "30"), "00-1A-2B-CC-DD-EE");

    // Read back.
    device->clearRules();
    device->onHex("4F", ConfigDevice::Reply(H("A0") + Record(0x30, H("001A2BCCDDEE"))));
    setText(F + "/mac6", "");
    click(ReadButton);
    EXPECT_EQ(valueOf(F, "30"), "00-1A-2B-CC-DD-EE");
    EXPECT_EQ(macFields(), mac);

    // The ★ row edits all six; its write shows in its own row.
    enterAdvancedMode();
    selectRow("30", 1);
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(enabled(F + QStringLiteral("/mac%1").arg(i))) << i;
    setText(F + "/mac1", "02");
    device->otherwise(ConfigDevice::Ack());
    click(WriteButton);
    EXPECT_EQ(device->requests.last(), H("30021A2BCCDDEE"));
    EXPECT_EQ(cell(rowOfNth("30", 0), 2), "");
    EXPECT_EQ(cell(rowOfNth("30", 1), 2), "02-1A-2B-CC-DD-EE");
}

TEST_F(RemoteCfgETest, PasswordsNeedTheirConfirmationAndAreNeverShown)
{
    device->otherwise(ConfigDevice::Ack());
    selectRow("FA");
    EXPECT_TRUE(visible(Confirm));
    EXPECT_TRUE(visible(F + "/Label8"));
    EXPECT_EQ(get(F + "/Label8").toString(), QStringLiteral("(密码确认) "));
    type(Edit, "abc1234"); // at most 6
    EXPECT_EQ(get(Edit).toString(), "******");
    setText(Confirm, "abc124");

    // Confirmation differs by one character: nothing sent, both emptied.
    click(WriteButton);
    EXPECT_TRUE(device->requests.isEmpty());
    EXPECT_EQ(result(F), invalid);
    EXPECT_EQ(get(Edit).toString(), "");
    EXPECT_EQ(get(Confirm).toString(), "");

    setText(Edit, "abc123");
    setText(Confirm, "abc123");
    click(WriteButton);
    EXPECT_EQ(device->requests, HexList({"FA616263313233"}));
    EXPECT_EQ(result(F), ok);
    EXPECT_EQ(valueOf(F, "FA"), "******");

    // The PPPoE password; an empty pair is sent as the command alone.
    selectRow("39");
    EXPECT_EQ(get(Edit).toString(), "");
    EXPECT_EQ(get(Confirm).toString(), "");
    setText(Edit, QStringLiteral("拨号pw"));
    setText(Confirm, QStringLiteral("拨号pw"));
    click(WriteButton);
    setText(Edit, "");
    setText(Confirm, "");
    click(WriteButton);
    EXPECT_EQ(device->requests.mid(1), QList<QByteArray>({H("39B2A6BAC57077"), H("39")}));
    EXPECT_EQ(valueOf(F, "39"), "******");

    // The log shows the commands, never the bytes of a password.
    const QStringList log = lines(Memo);
    EXPECT_TRUE(log.contains(QStringLiteral("下行：FA ** ** ** ** ** ** "))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("下行：39 ** ** ** ** ** ** ")));
    EXPECT_TRUE(log.contains(QStringLiteral("下行：39 ")));
    for (const QString& line : log) {
        EXPECT_FALSE(line.contains("61 62 63")) << line.toStdString();
        EXPECT_FALSE(line.contains("B2 A6")) << line.toStdString();
    }

    // The next row's editor shows its digits in clear again.
    selectRow("3A");
    setText(Edit, "0102030405060708");
    EXPECT_EQ(get(Edit).toString(), "0102030405060708");
    EXPECT_FALSE(visible(Confirm));
}

TEST_F(RemoteCfgETest, TheIoWordIsEditedLineByLineInThePanelAndWritten)
{
    device->otherwise(ConfigDevice::Ack());
    selectRow("3A");
    EXPECT_TRUE(visible(F + "/Button8"));
    setText(Edit, "FF00FF0055AAFF00");
    const int selected = rowOf(F, "3A");

    withPanel([&] {
        EXPECT_EQ(get(Panel).toString(), QStringLiteral("I/O配置面板"));
        const QList<QStringList> shown = grid(Lines);
        ASSERT_EQ(shown.size(), 16);
        EXPECT_EQ(shown[0], QStringList({"B0", QStringLiteral("输入"), QStringLiteral("低电平"), QStringLiteral("无触发报警")}));
        EXPECT_EQ(shown[4][3], QStringLiteral("双沿触发"));
        EXPECT_EQ(shown[8], QStringList({"B8", QStringLiteral("输出"), QStringLiteral("高电平"), QStringLiteral("上升沿触发")}));
        EXPECT_EQ(shown[15], QStringList({"B15", QStringLiteral("输出"), QStringLiteral("高电平"), QStringLiteral("下降沿触发")}));

        editLine(0, 1, QStringLiteral("输出"));
        editLine(15, 3, QStringLiteral("上升沿触发"));
        editLine(8, 2, QStringLiteral("高")); // typed text: low level
        // The direction takes only its two items; the line number none.
        EXPECT_TRUE(ui({{"ui", "edit"}, {"path", Lines}, {"row", 1}, {"column", 1}, {"text", "x"}}).contains("error"));
        EXPECT_TRUE(ui({{"ui", "edit"}, {"path", Lines}, {"row", 1}, {"column", 0}, {"text", "B9"}}).contains("error"));
        EXPECT_EQ(grid(Lines)[8][2], QStringLiteral("高"));
        click(Panel + "/Button1");
    });
    EXPECT_EQ(get(Edit).toString(), "FF01FE0095AAFF00");
    // The panel sent nothing and left the list as it was.
    EXPECT_TRUE(device->requests.isEmpty());
    EXPECT_EQ(table()->currentRow(), selected);
    EXPECT_EQ(grid(Grid).size(), 36);

    // "取消" and closing the window leave the digits alone.
    withPanel([&] {
        editLine(3, 1, QStringLiteral("输出"));
        click(Panel + "/Button2");
    });
    withPanel([&] { editLine(3, 1, QStringLiteral("输出")); });
    EXPECT_EQ(get(Edit).toString(), "FF01FE0095AAFF00");

    click(WriteButton);
    EXPECT_EQ(device->requests, HexList({"3AFF01FE0095AAFF00"}));
    EXPECT_EQ(valueOf(F, "3A"), "FF01FE0095AAFF00");

    // An empty word opens as input, low, no alarm, and "确定" packs it whole.
    setText(Edit, "");
    withPanel([&] {
        for (const QStringList& line : grid(Lines))
            EXPECT_EQ(line.mid(1), QStringList({QStringLiteral("输入"), QStringLiteral("低电平"), QStringLiteral("无触发报警")}));
        click(Panel + "/Button1");
    });
    EXPECT_EQ(get(Edit).toString(), "0000000000000000");
    // An empty field is written as the single byte 00.
    setText(Edit, "");
    click(WriteButton);
    EXPECT_EQ(device->requests.last(), H("3A00"));
}

TEST_F(RemoteCfgETest, WritesEncodeByRowAndShowTheirResults)
{
    const WriteCase cases[] = {
        {"31", "192.168.1.10", "31C0A8010A", ConfigDevice::Ack(), ok, "192.168.1.10"},
        {"31", "192.168.1.256", nullptr, {}, invalid, "192.168.1.10"},
        {"44", "65535", "44FFFF", ConfigDevice::Ack(0xF1), QStringLiteral("[参数设置失败]"), ""},
        {"4A", "6500", "4A1964", ConfigDevice::Ack(0x00), invalid, ""},
        {"4B", "60", "4B003C", ConfigDevice::Silence(), noReply, ""},
        {"49", "", "49FFFF", ConfigDevice::Ack(), ok, ""},
        {"40", "UDP-BVT", "4009", ConfigDevice::Ack(), ok, "UDP-BVT"},
        {"35", "", nullptr, {}, invalid, ""}, // no item picked
        {"3C", "EDT0001", nullptr, {}, invalid, ""},
        {"4C", "", "4C", ConfigDevice::Ack(), ok, ""},
        {"3B", "8080", "3B1F90", ConfigDevice::Ack(), ok, "8080"},
        {"3D", QStringLiteral("泵房"), "3DB1C3B7BF", ConfigDevice::Ack(), ok, QStringLiteral("泵房")},
        {"3E", "No. 7", "3E4E6F2E2037", ConfigDevice::Ack(), ok, "No. 7"},
        // Characters code page 936 has no code for would go as "?".
        {"3D", QStringLiteral("泵房ä"), nullptr, {}, invalid, QStringLiteral("泵房")},
        {"38", QStringLiteral("usér😀"), nullptr, {}, invalid, ""},
    };
    for (const WriteCase& c : cases)
        expectWrite(F, WriteButton, *device, c, ListEntry::Picked);
}

TEST_F(RemoteCfgETest, KeysPassEachRowsFilter)
{
    struct Case {
        const char* caption;
        const char* typed;
        QString shown;
    } cases[] = {
        {"44", "6a5-5.3", "6553"},
        {"31", "10.0a.1", "10.0.1"},
        {"49", "0dD", "0D"},
        {"41", "a.b,c;1 ", "a.b,c1"},
        {"43", "50 01,x2", "5001,2"},
        {"3A", "ff00FF0", "00FF0"},
        {"3E", "a;b c", "a;b c"},
        {"3C", "123456789", "12345678"},
    };
    for (const Case& c : cases) {
        selectRow(c.caption);
        setText(Edit, "");
        type(Edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(get(Edit).toString(), c.shown) << c.caption;
    }
}

TEST_F(RemoteCfgETest, ResetAndFactoryDefaultsAskFirst)
{
    const ConfirmedCase cases[] = {
        {"N6", true, ConfigDevice::Ack(), "69", QStringLiteral("[复位设备成功]")},
        {"N1", true, ConfigDevice::Ack(0xF1), "4E", QStringLiteral("[参数设置失败]")},
        {"N1", false, ConfigDevice::Ack(), nullptr, QStringLiteral("[参数设置失败]")},
    };
    for (const ConfirmedCase& c : cases)
        expectConfirmed(F, *device, c);
}

TEST_F(RemoteCfgETest, ValuesOfTheLastDtuStayOutOfTheTableOnceReopenedForAnother)
{
    online("EDT00002", "DUZ-E V2.1");
    QByteArray reply = H("A0");
    for (int i = 0; i < 200; ++i)
        reply += Record(0x3D, "A's name");
    device->onHex("4F", ConfigDevice::Reply(reply));
    // Halfway through showing the records (5 ms each).
    AtTime reopen(clock, clock.now() + 1000, [&] { control.RemoteCfg("EDT00002"); });
    click(ReadButton);
    ASSERT_TRUE(reopen.done);
    EXPECT_EQ(get(F + "/lbDTUInfo").toString(), QStringLiteral("DTUID:EDT00002"));
    EXPECT_EQ(valueOf(F, "3D"), "");
    EXPECT_EQ(valueOf(F, "39"), "");
    EXPECT_NE(result(F), readDone);
}

TEST_F(RemoteCfgETest, ClosingTheDialogEndsAWaitForTheFirstBytes)
{
    device->otherwise(ConfigDevice::Silence());
    QWidget* dialog = control.remoteDialogs().ExistingConfig(ConfigDialogClass::TfrmRemoteCfgE)->Window();
    AtTime closeIt(clock, 500, [dialog] { dialog->close(); });
    edit("3D", "name");
    click(WriteButton);
    EXPECT_TRUE(closeIt.done);
    EXPECT_LT(clock.now(), 2000);
    EXPECT_EQ(result(F), noReply);
    EXPECT_FALSE(dialog->isVisible());

    // Reopened: the log keeps its lines.
    const int logLines = int(lines(Memo).size());
    open("EDT00001", ConfigDialogClass::TfrmRemoteCfgE);
    EXPECT_EQ(lines(Memo).size(), logLines);

    // A read-all closed during its first wait asks nothing more, not even
    // the ★ parameters a failed step otherwise goes on to.
    enterAdvancedMode();
    device->requests.clear();
    AtTime closeRead(clock, clock.now() + 500, [dialog] { dialog->close(); });
    click(ReadButton);
    EXPECT_TRUE(closeRead.done);
    clock.settle(); // whatever the center queued has reached the device
    EXPECT_EQ(device->requests, HexList({"4F"}));
    EXPECT_EQ(result(F), QStringLiteral("[参数读取失败，设备无响应！]"));
}
