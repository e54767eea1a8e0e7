// The serial tool's main window: its components, the port settings and the
// port status, the closed port, the frame-log switch and the advanced mode.
#include "ToolFixture.h"

#include "dialogs/framework/FrameLog.h"
#include "serialcfg/PortSettings.h"
#include "platform/ui/ScriptedPrompts.h"

#include <QSerialPort>
#include <QTableWidget>

using namespace quoritest;

namespace {

const QString Grid = F + "/ListView1";

} // namespace

using ToolWindowTest = ToolFixture;

// Checks the window title, that each named child exists, the status bar's first lines, the port
// fields' start values and the parameter table outside the advanced mode.
TEST_F(ToolWindowTest, HasItsComponentsAndTable)
{
    EXPECT_EQ(get(F).toString(), QStringLiteral("无线传感器参数设置程序 V1.1"));
    for (const char* name : {"ListView1", "Panel1", "GEdit", "GComboBox", "btRead", "btWrite", "Memo1", "MaskEdit3",
                             "StatusBar1", "N1", "N6", "CheckBox1", "Timer1", "Timer2", "Edit1", "ComboBox1",
                             "ComboBox6", "Button3", "XMODEM1", "Memo2", "Memo3", "ComboBox2", "suiButton11",
                             "StatusBar2", "suiButton15", "CheckBox2", "suiButton13"})
        EXPECT_NE(UiDriver::find(F + "/" + name), nullptr) << name;
    // The second status line reports the port open at 38400 8N1 even though ComboBox1 shows 9600;
    // the next test shows why choosing 9600 then changes nothing.
    EXPECT_EQ(lines(F + "/StatusBar1").mid(0, 3),
              QStringList({QStringLiteral("串口状态："), QStringLiteral("COM1打开成功,BaudRate=38400,参数=8N1"),
                           QStringLiteral("操作结果：")}));
    EXPECT_EQ(get(F + "/Edit1").toString(), "COM1");
    EXPECT_EQ(get(F + "/ComboBox1").toObject().value("text").toString(), "9600");
    // Both the rate list and the format list hold 12 items each.
    EXPECT_EQ(get(F + "/ComboBox1").toObject().value("items").toArray().size(), 12);
    EXPECT_EQ(get(F + "/ComboBox6").toObject().value("text").toString(), "8N1");
    EXPECT_EQ(get(F + "/ComboBox6").toObject().value("items").toArray().size(), 12);
    EXPECT_EQ(get(F + "/ComboBox2").toObject().value("text").toString(), "1");
    EXPECT_TRUE(get(F + "/CheckBox1").toBool());
    // The access-word editor stays hidden until Ctrl+A is pressed in the frame log, as the
    // advanced-mode test shows.
    EXPECT_FALSE(visible(F + "/MaskEdit3"));

    const QList<QStringList> rows = grid(Grid);
    // There are 31 rows outside the advanced mode. Row 12 is the separator whose caption is "00",
    // and the debug-level row F0 comes last. The advanced mode adds 24 rows after these.
    ASSERT_EQ(rows.size(), 31);
    EXPECT_EQ(rows[0], QStringList({"39", QStringLiteral("设备名称"), "", QStringLiteral("支持中英文名称，报警短信以此为开始内容")}));
    EXPECT_EQ(rows[12], QStringList({"00", "---------------------------", QStringLiteral("以下为GPRS DTU通信参数"),
                                     "---------------------------"}));
    EXPECT_EQ(rows[30][0], "F0");
    EXPECT_EQ(rows[30][1], QStringLiteral("调试信息等级"));
}

TEST_F(ToolWindowTest, PortSettingsReopenThePortOnAChangeOfChoice)
{
    // A pseudo-terminal keeps the settings it is given but shows no baud
    // timing, parity or RTS line: what is checked here is what the port was
    // told. At start the port runs at the component's 38400 8N1 while the
    // list shows 9600: choosing 9600 is no change and reopens nothing.
    QSerialPort* port = form->XMODEM1;
    EXPECT_EQ(port->baudRate(), 38400);
    choose(F + "/ComboBox1", "9600");
    EXPECT_EQ(port->baudRate(), 38400);
    EXPECT_EQ(portStatus(), QStringLiteral("COM1打开成功,BaudRate=38400,参数=8N1"));

    // A real change of choice reopens the port at the new rate, and the status line follows it.
    choose(F + "/ComboBox1", "19200");
    EXPECT_EQ(port->baudRate(), 19200);
    EXPECT_EQ(portStatus(), QStringLiteral("COM1打开成功,BaudRate=19200,参数=8N1"));
    choose(F + "/ComboBox1", "9600");
    EXPECT_EQ(port->baudRate(), 9600);
    // A custom rate.
    choose(F + "/ComboBox1", "14400");
    // 14400 is not one of QSerialPort's named rates, yet it is applied as given and the port stays
    // open.
    EXPECT_EQ(port->baudRate(), 14400);
    EXPECT_TRUE(port->isOpen());
    // The three format characters set data bits, parity and stop bits: "7E2" gives Data7,
    // EvenParity and TwoStop.
    choose(F + "/ComboBox6", "7E2");
    EXPECT_EQ(port->dataBits(), QSerialPort::Data7);
    EXPECT_EQ(port->parity(), QSerialPort::EvenParity);
    EXPECT_EQ(port->stopBits(), QSerialPort::TwoStop);
    EXPECT_EQ(portStatus(), QStringLiteral("COM1打开成功,BaudRate=14400,参数=7E2"));
    // Activation reports what the port runs with.
    form->FormActivate();
    EXPECT_EQ(portStatus(), QStringLiteral("COM1打开成功,BaudRate=14400,参数=7E2"));

    // A device that is a path is opened as it is; one that cannot be
    // opened is reported, and the tool goes on with the port closed.
    setText(F + "/Edit1", device.path());
    click(F + "/Button3");
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(portStatus(), device.path() + QStringLiteral("打开成功,BaudRate=14400,参数=7E2"));
    setText(F + "/Edit1", "COM9");
    // QUORI_COM9 maps the name COM9 to a device path for this open only. It is unset at once so
    // that later steps see no mapping.
    qputenv("QUORI_COM9", "/nonexistent/tty");
    click(F + "/Button3");
    qunsetenv("QUORI_COM9");
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(portStatus(), QStringLiteral("COM9打开失败"));
    form->FormActivate();
    EXPECT_EQ(portStatus(), QStringLiteral("COM9打开失败"));
    // A failed reopen from Button3 only changes the status line and shows no message. The start-up
    // case below shows a prompt instead.
    EXPECT_TRUE(messages().isEmpty());
}

// PortRate passes known rates through, including ones outside QSerialPort's list. Unknown text,
// empty text and a trailing space all give 9600.
TEST(PortSettings, RatesAndFormats)
{
    const struct {
        const char* text;
        qint32 rate;
    } rates[] = {{"300", 300},     {"9600", 9600},   {"115200", 115200}, {"14400", 14400}, {"28800", 28800},
                 {"33600", 33600}, {"76800", 76800}, {"1234", 9600},     {"", 9600},       {"9600 ", 9600}};
    for (const auto& r : rates)
        EXPECT_EQ(PortRate(QString::fromLatin1(r.text)), r.rate) << r.text;

    // ApplyFormat starts from the previous format (7O2) and replaces only the characters it
    // recognises. "9X3" keeps all three parts, "8" changes only the data bits to give 8O2, and the
    // lower-case "e" in "8e1" is not taken, so the result is 8O1.
    const PortFormat was{QSerialPort::Data7, QSerialPort::OddParity, QSerialPort::TwoStop};
    const struct {
        const char* text;
        const char* format;
    } formats[] = {{"8N1", "8N1"}, {"7E2", "7E2"}, {"8O1", "8O1"}, {"9X3", "7O2"}, {"8", "8O2"}, {"", "7O2"}, {"8e1", "8O1"}};
    for (const auto& f : formats)
        EXPECT_EQ(FormatText(ApplyFormat(QString::fromLatin1(f.text), was)), QString::fromLatin1(f.format)) << f.text;
}

// Points the port at a path that cannot be opened, then runs read, write, reset and factory
// defaults against the closed port.
TEST_F(ToolWindowTest, AClosedPortEndsEachRequestWithItsError)
{
    setText(F + "/Edit1", "/nonexistent/tty");
    click(F + "/Button3");
    ASSERT_FALSE(form->XMODEM1->isOpen());
    const QString notOpen = QStringLiteral("Device not opened.");

    click(F + "/btRead");
    editRow(F, "59", "m");
    click(F + "/btWrite");
    prompts.queueAccept();
    click(F + "/N6");
    prompts.queueAccept();
    click(F + "/N1");
    // Each of the four operations reports the port's own error text once.
    EXPECT_EQ(messages(), QStringList({notOpen, notOpen, notOpen, notOpen}));
    // Each frame was built and logged; nothing reached the device, no
    // result was set, and the next operation could start.
    EXPECT_EQ(lines(F + "/Memo1"), QStringList({QStringLiteral("下行：AA 55 00 04 E0 00 00 E4 "),
                                                 QStringLiteral("下行：AA 55 00 05 00 59 6D 00 CB "),
                                                 QStringLiteral("下行：AA 55 00 04 E0 06 00 EA "),
                                                 QStringLiteral("下行：AA 55 00 04 E0 03 00 E7 ")}));
    EXPECT_EQ(result(F), QString());
    EXPECT_TRUE(enabled(F + "/Panel1"));
    EXPECT_EQ(valueOf(F, "59"), "");
    // The clock never moved, so no operation waited for a reply; each one ended as soon as its
    // send failed.
    EXPECT_EQ(clock.now(), 0);
    // Pumping events afterwards confirms that no bytes reach the pseudo-terminal later.
    pump(200);
    EXPECT_TRUE(device.received.isEmpty());
}

// Runs without the fixture, so the form is built while COM1 is mapped to a missing path. Opening
// fails while the form starts, and exactly one prompt carries the port's error text.
TEST(ToolStart, APortThatCannotBeOpenedIsReportedAtStart)
{
    ScriptedPrompts prompts;
    ScopedPrompts scope(prompts);
    qputenv("QUORI_COM1", "/nonexistent/tty");
    TForm1 form;
    form.show();
    ASSERT_TRUE(quoritest::waitUntil([&] { return form.isActiveWindow(); }, 20000));
    // The mapping stays set until the window is active, so it covers the whole start.
    qunsetenv("QUORI_COM1");
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].text, QStringLiteral("Cannot open device COM1 (/nonexistent/tty)"));
    EXPECT_FALSE(form.XMODEM1->isOpen());
    EXPECT_EQ(UiDriving().lines("TForm1/StatusBar1").value(1), QStringLiteral("COM1打开失败"));
}

// Each row's editor lies over that row's third column and filters keys by the row's kind. List
// rows use the combo editor instead.
TEST_F(ToolWindowTest, EditorsLieOverTheRowAndFilterTheirKeys)
{
    auto* list = qobject_cast<QTableWidget*>(UiDriver::find(Grid));
    auto* editor = qobject_cast<QWidget*>(UiDriver::find(F + "/GEdit"));
    ASSERT_TRUE(list && editor);
    EXPECT_FALSE(visible(F + "/GEdit"));
    EXPECT_FALSE(visible(F + "/GComboBox"));
    // The editors are children of the table's viewport, so their geometry is given in viewport
    // coordinates.
    EXPECT_EQ(editor->parentWidget(), list->viewport());
    EXPECT_EQ(editor->font().pointSize(), 10);

    struct Case {
        const char* caption;
        const char* typed;
        const char* shown; // null: the list editor
        int items;
    } cases[] = {
        {"56", "-12a.5", "-125", 0}, {"4C", "0aG1fz", "0a1f", 0},  {"3D", "138,x9", "138,9", 0},
        {"35", "10.0.a0.1", "10.0.0.1", 0}, {"50", "-60", "60", 0}, {"59", "kPa/s", "kPa/s", 0},
        {"45", nullptr, nullptr, 12}, {"40", nullptr, nullptr, 4}, {"49", nullptr, nullptr, 3}, {"47", nullptr, nullptr, 2},
    };
    // Each case shows the editor's filter. The "56" row keeps a minus sign but drops letters and
    // dots, so "-12a.5" becomes "-125". The "4C" row keeps only hex digits. The "3D" row also
    // keeps commas and the "35" row keeps dots. The "50" row drops the minus sign. The "59" row
    // takes any text.
    for (const Case& c : cases) {
        const int r = rowOf(F, c.caption);
        select(Grid, r);
        EXPECT_TRUE(enabled(F + "/Panel1")) << c.caption;
        if (!c.shown) {
            EXPECT_TRUE(visible(F + "/GComboBox")) << c.caption;
            EXPECT_EQ(get(F + "/GComboBox").toObject().value("items").toArray().size(), c.items) << c.caption;
            // Typing into the list editor leaves its text empty.
            type(F + "/GComboBox", "9600");
            EXPECT_EQ(get(F + "/GComboBox").toObject().value("text").toString(), "") << c.caption;
            continue;
        }
        EXPECT_TRUE(visible(F + "/GEdit")) << c.caption;
        // The x position is the sum of the widths of columns 0 and 1, y is the row's top in the
        // viewport, and the size is column 2's width by the row's height.
        EXPECT_EQ(editor->geometry(), QRect(list->columnWidth(0) + list->columnWidth(1), list->rowViewportPosition(r),
                                            list->columnWidth(2), list->rowHeight(r)));
        type(F + "/GEdit", c.typed);
        EXPECT_EQ(get(F + "/GEdit").toString(), c.shown) << c.caption;
    }
    // The separator disables the editor panel, the port settings with it.
    select(Grid, rowOf(F, "00"));
    // Choosing the separator also disables the port button and the read button.
    EXPECT_FALSE(enabled(F + "/Panel1"));
    EXPECT_FALSE(enabled(F + "/Button3"));
    EXPECT_FALSE(enabled(F + "/btRead"));
    select(Grid, rowOf(F, "30"));
    // Choosing an ordinary row enables the port button again.
    EXPECT_TRUE(enabled(F + "/Button3"));
}

TEST_F(ToolWindowTest, TheFrameLogPanelAndTheAdvancedMode)
{
    // CheckBox1 shows or hides the frame log.
    check(F + "/CheckBox1", false);
    EXPECT_FALSE(visible(F + "/Memo1"));
    check(F + "/CheckBox1", true);
    EXPECT_TRUE(visible(F + "/Memo1"));

    // The access word comes from QUORI_ACCESS_WORD and is compared case by case, so "quori-7" is
    // refused: the editor is emptied, stays visible and leaves the table as it was.
    qputenv("QUORI_ACCESS_WORD", "Quori-7");
    device.otherwise(SerialFrame::Ack());
    // A value written before the advanced mode is checked again after the rows are rebuilt, and it
    // is empty by then.
    editRow(F, "59", "m");
    click(F + "/btWrite");
    ASSERT_EQ(valueOf(F, "59"), "m");

    const QString mask = F + "/MaskEdit3";
    key(F + "/Memo1", "Ctrl+A");
    EXPECT_TRUE(visible(mask));
    type(mask, "quori-7");
    key(mask, "Enter");
    EXPECT_TRUE(visible(mask));
    EXPECT_EQ(get(mask).toString(), "");
    EXPECT_EQ(grid(Grid).size(), 31);
    type(mask, "Quori-7");
    key(mask, "Enter");
    EXPECT_FALSE(visible(mask));
    const QList<QStringList> rows = grid(Grid);
    // The 24 advanced rows follow the 31 ordinary ones, from A0 at index 31 to 06 at index 54.
    ASSERT_EQ(rows.size(), 31 + 24);
    EXPECT_EQ(rows[31][0], "A0");
    EXPECT_EQ(rows[31][1], QStringLiteral("★AT命令监测间隔时间"));
    EXPECT_EQ(rows[54][0], "06");
    EXPECT_EQ(valueOf(F, "59"), "");
    // ★ rows write and refuse as their kind says.
    struct Case {
        const char* caption;
        const char* text;
        const char* request; // null: refused
    } cases[] = {
        {"A0", "6500", "00A01964"}, {"A0", "6501", nullptr}, {"51", "255", "0051FF"}, {"51", "256", nullptr},
        {"07", "115200", "0007313135323030"}, {"06", "10", "00060A"}, {"06", "11", nullptr},
    };
    // Each request is the two-byte id followed by the value. A0 is a word up to 6500 (6500 =
    // 0x1964), 51 is one byte up to 255, 07 is sent as ASCII text, and 06 is one byte capped at
    // 10. The acknowledgement set up before the advanced mode answers every write.
    for (const Case& c : cases) {
        device.requests.clear();
        editRow(F, c.caption, c.text);
        click(F + "/btWrite");
        EXPECT_EQ(device.requests, c.request ? QList<QByteArray>({QByteArray::fromHex(c.request)}) : QList<QByteArray>())
            << c.caption << " " << c.text;
        EXPECT_EQ(result(F), c.request ? QStringLiteral("[参数设置成功]") : QStringLiteral("[参数设置失败，输入了非法内容！]"));
    }
}
