// The window itself: its components, initial values, key filters, the
// close guard and the log and panel helpers. The link client, the serial
// relay and the file sending are in Form1Link.cpp, Form1Serial.cpp and
// Form1File.cpp.
#include "vdtu/Form1.h"

#include "platform/ui/Prompts.h"
#include "vdtu/SerialDevice.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QStatusBar>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QVBoxLayout>
#include <optional>

namespace {

// Every component goes through here, so findChild and the tests can reach it by its name; it
// returns the same pointer so construction and naming fit in one expression.
template <typename T>
T* named(T* object, const char* name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

// A maxLength of 0 leaves Qt's default limit in place.
QLineEdit* lineEdit(const char* name, const QString& text, int maxLength = 0)
{
    auto* edit = named(new QLineEdit(text), name);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

QPushButton* button(const char* name, const QString& caption, bool enabled)
{
    auto* b = named(new QPushButton(caption), name);
    b->setEnabled(enabled);
    return b;
}

QCheckBox* checkBox(const char* name, const QString& caption, bool checked)
{
    auto* c = named(new QCheckBox(caption), name);
    c->setChecked(checked);
    return c;
}

// With a buddy set, the label's mnemonic moves focus to that field.
QLabel* label(const char* name, const QString& text, QWidget* buddy = nullptr)
{
    auto* l = named(new QLabel(text), name);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

// The character a key press would type, or nothing for the keys that
// move focus or edit (Tab, Delete, Backspace, arrows, shortcuts): those
// carry a control character or none. Return types a line break in a memo.
std::optional<QChar> TypedCharacter(const QKeyEvent* key, bool memo)
{
    const QString text = key->text();
    if (text.isEmpty())
        return std::nullopt;
    const QChar c = text.at(0);
    if (c.isPrint())
        return c;
    // Return and Enter type a control character that isPrint rejects; in a memo they count as
    // typed, so hex mode can refuse them like any other non-hex character.
    if (memo && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
        return c;
    return std::nullopt;
}

bool IsHexDigit(QChar c)
{
    // Only ASCII ranges are accepted, so digits from other scripts, such as full-width ones, are
    // refused.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool IsDecimalDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Brevant科技 虚拟DTU V3.2"));
    // The widgets must exist before the timers start and before UpdatePanel writes to StatusPanel
    // at the end of the constructor.
    BuildWindow();

    // Parented to the window, so it is deleted with it.
    ClientSocket1 = named(new QTcpSocket(this), "ClientSocket1");
    connect(ClientSocket1, &QTcpSocket::readyRead, this, &TForm1::ClientSocket1Read);
    connect(ClientSocket1, &QTcpSocket::disconnected, this, &TForm1::ClientSocket1Disconnect);
    connect(ClientSocket1, &QTcpSocket::errorOccurred, this, &TForm1::ClientSocket1Error);

    NMUDP1 = named(new QUdpSocket(this), "NMUDP1");
    connect(NMUDP1, &QUdpSocket::readyRead, this, &TForm1::NMUDP1DataReceived);

    XModem1 = named(new QSerialPort(this), "XModem1");
    // A bounded input buffer: what does not fit waits in the device.
    XModem1->setReadBufferSize(2048);
    connect(XModem1, &QSerialPort::errorOccurred, this, &TForm1::XModem1Error);

    Timer1 = named(new QTimer(this), "Timer1");
    // A 50 ms tick that starts at construction and runs for the window's whole life.
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();

    Timer2 = named(new QTimer(this), "Timer2");
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);

    LoginTimer = named(new QTimer(this), "LoginTimer");
    // One timeout per login: it fires once if the answer is late and never repeats on its own.
    LoginTimer->setSingleShot(true);
    LoginTimer->setInterval(LoginReplyWaitMs);
    connect(LoginTimer, &QTimer::timeout, this, &TForm1::LoginTimerTimer);

    // Shows the zero counters at once, as "发：0,收：0".
    UpdatePanel();
}

TForm1::~TForm1()
{
    // No handler may run on a window being torn down.
    ClientSocket1->disconnect(this);
    NMUDP1->disconnect(this);
    XModem1->disconnect(this);
    Timer1->stop();
    Timer2->stop();
    LoginTimer->stop();
    if (XModem1->isOpen())
        XModem1->close();
    // abort drops the connection and any unsent data at once, without waiting as
    // disconnectFromHost would.
    ClientSocket1->abort();
}

void TForm1::BuildWindow()
{
    PageControl1 = named(new QTabWidget, "PageControl1");
    PageControl1->addTab(BuildSettingsTab(), QStringLiteral("DTU参数设置"));
    PageControl1->addTab(BuildTestTab(), QStringLiteral("DTU通信测试"));
    PageControl1->addTab(BuildFileTab(), QStringLiteral("文件发送"));
    setCentralWidget(PageControl1);

    StatusBar1 = named(new QStatusBar, "StatusBar1");
    StatusPanel = named(new QLabel, "StatusPanel");
    // Stretch 1 lets the panel take the whole width of the status bar.
    StatusBar1->addWidget(StatusPanel, 1);
    setStatusBar(StatusBar1);
}

QWidget* TForm1::BuildSettingsTab()
{
    auto* tab = named(new QWidget, "TabSheet1");
    auto* form = new QFormLayout;

    Edit1 = lineEdit("Edit1", QStringLiteral("127.0.0.1"));
    Edit2 = lineEdit("Edit2", QStringLiteral("65000"));
    Edit3 = lineEdit("Edit3", QStringLiteral("127.0.0.1"));
    Edit7 = lineEdit("Edit7", QStringLiteral("10000"));
    // 11 characters, the size of the phone field in the login packet.
    Edit8 = lineEdit("Edit8", QStringLiteral("13800000000"), 11);
    ComboBox1 = named(new QComboBox, "ComboBox1");
    // Editable, so the operator can type any text; Protocol() yields no transport for anything but
    // exactly "UDP" or "TCP".
    ComboBox1->setEditable(true);
    ComboBox1->addItems({QStringLiteral("UDP"), QStringLiteral("TCP")});
    ComboBox1->setCurrentText(QStringLiteral("TCP"));
    // What an operator types over; nothing else keeps these.
    Edit9 = lineEdit("Edit9", QStringLiteral("bvgprs01"), 8);
    // The limits of 8 and 6 characters match the id and password fields of the login packet;
    // shorter texts are zero-padded.
    Edit10 = lineEdit("Edit10", QStringLiteral("704918"), 6);

    form->addRow(QStringLiteral("中心地址"), Edit1);
    form->addRow(QStringLiteral("中心端口"), Edit2);
    form->addRow(QStringLiteral("本机地址"), Edit3);
    form->addRow(QStringLiteral("本机端口"), Edit7);
    form->addRow(QStringLiteral("电话号码"), Edit8);
    form->addRow(QStringLiteral("协议"), ComboBox1);
    form->addRow(QStringLiteral("DTU ID"), Edit9);
    form->addRow(QStringLiteral("密码"), Edit10);

    auto* serial = named(new QGroupBox, "GroupBox1");
    auto* serialLayout = new QGridLayout(serial);
    VCom = checkBox("VCom", QStringLiteral("串口仿真 "), false);
    // With this default, COM1 has no device unless QUORI_COM1 is set.
    Edit4 = lineEdit("Edit4", QStringLiteral("COM1"));
    ComboBox3 = named(new QComboBox, "ComboBox3");
    ComboBox3->setEditable(true);
    // The same list that BaudRateText checks against; any other rate falls back to 9600.
    ComboBox3->addItems(vdtu::SerialBaudRates());
    ComboBox3->setCurrentText(QStringLiteral("9600"));
    Label6 = named(new QLabel, "Label6");
    // The port status has a line of its own: a long device path in it must
    // not squeeze the device name field.
    serialLayout->addWidget(VCom, 0, 0);
    serialLayout->addWidget(label("lbPort", QStringLiteral("串口"), Edit4), 0, 1);
    serialLayout->addWidget(Edit4, 0, 2);
    serialLayout->addWidget(label("lbBaud", QStringLiteral("波特率"), ComboBox3), 0, 3);
    serialLayout->addWidget(ComboBox3, 0, 4);
    serialLayout->addWidget(Label6, 1, 0, 1, 5);
    serialLayout->setColumnStretch(2, 1);
    // clicked fires only on user clicks or click(), not on setChecked, so setting the box from
    // code does not run VComClick.
    connect(VCom, &QCheckBox::clicked, this, &TForm1::VComClick);

    auto* column = new QVBoxLayout(tab);
    column->addLayout(form);
    column->addWidget(serial);
    column->addStretch(1);
    return tab;
}

QWidget* TForm1::BuildTestTab()
{
    auto* tab = named(new QWidget, "TabSheet2");

    btlogon = button("btlogon", QStringLiteral("登录"), true);
    btBeat = button("btBeat", QStringLiteral("心跳"), false);
    btData = button("btData", QStringLiteral("数据"), false);
    btlogout = button("btlogout", QStringLiteral("注销"), false);
    btAlarm = button("btAlarm", QStringLiteral("告警"), false);
    // Hidden and without a caption, yet enabled and connected, so clicking it from code still runs
    // Button1Click.
    Button1 = button("Button1", QString(), true);
    Button1->setVisible(false);
    connect(btlogon, &QPushButton::clicked, this, &TForm1::btlogonClick);
    connect(btBeat, &QPushButton::clicked, this, &TForm1::btBeatClick);
    connect(btData, &QPushButton::clicked, this, &TForm1::btDataClick);
    connect(btlogout, &QPushButton::clicked, this, &TForm1::btlogoutClick);
    connect(btAlarm, &QPushButton::clicked, this, &TForm1::btAlarmClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    edit6 = named(new QPlainTextEdit, "edit6");
    // The filter refuses non-hex keys here while cbHex is checked.
    edit6->installEventFilter(this);
    // Tab leaves the memo, as in the other fields, instead of typing.
    edit6->setTabChangesFocus(true);
    ComboBox2 = named(new QComboBox, "ComboBox2");
    ComboBox2->addItems({"1", "10", "100", "1000", "10000"}); // not editable: the list only
    // Data goes to the first port by default.
    CKCOM1 = checkBox("CKCOM1", QStringLiteral("COM1"), true);
    CKCOM2 = checkBox("CKCOM2", QStringLiteral("COM2"), false);
    cbHex = checkBox("cbHex", QStringLiteral("HEX"), false);
    cbReceive = checkBox("cbReceive", QStringLiteral("接收显示"), true);
    Memo1 = named(new QPlainTextEdit, "Memo1");
    Memo1->setReadOnly(true);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btlogon, btBeat, btData, btlogout, btAlarm, Button1})
        buttons->addWidget(b);
    auto* options = new QHBoxLayout;
    options->addWidget(label("lbRepeat", QStringLiteral("发送次数"), ComboBox2));
    options->addWidget(ComboBox2);
    for (QCheckBox* c : {CKCOM1, CKCOM2, cbHex, cbReceive})
        options->addWidget(c);
    options->addStretch(1);

    auto* column = new QVBoxLayout(tab);
    column->addLayout(buttons);
    column->addWidget(label("lbData", QStringLiteral("发送数据"), edit6));
    column->addWidget(edit6);
    column->addLayout(options);
    column->addWidget(Memo1, 1);
    return tab;
}

QWidget* TForm1::BuildFileTab()
{
    auto* tab = named(new QWidget, "TabSheet3");

    // Both fields start empty and accept only decimal digits up to 5 characters, so at most 99999.
    edinteval = lineEdit("edinteval", QString(), 5);
    edPackLen = lineEdit("edPackLen", QString(), 5);
    edinteval->installEventFilter(this);
    edPackLen->installEventFilter(this);
    btOpenFile = button("btOpenFile", QStringLiteral("打开文件"), true);
    // Sending and stopping stay disabled until a file has been opened.
    btSendFile = button("btSendFile", QStringLiteral("开始发送"), false);
    btStopSend = button("btStopSend", QStringLiteral("停止发送"), false);
    connect(btOpenFile, &QPushButton::clicked, this, &TForm1::btOpenFileClick);
    connect(btSendFile, &QPushButton::clicked, this, &TForm1::btSendFileClick);
    connect(btStopSend, &QPushButton::clicked, this, &TForm1::btStopSendClick);
    Memo2 = named(new QPlainTextEdit, "Memo2");
    Memo2->setReadOnly(true);
    lbFileName = label("lbFileName", QString());
    // A long file name is cut at the window's edge instead of widening it;
    // the whole path is in the tooltip.
    lbFileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Gives the label its text for the state with no file open yet.
    ShowOpenFileName();

    auto* grid = new QGridLayout;
    grid->addWidget(named(new QLabel(QStringLiteral("时间间隔(ms)     ")), "Label7"), 0, 0);
    grid->addWidget(edinteval, 0, 1);
    grid->addWidget(named(new QLabel(QStringLiteral("包长度     ")), "Label8"), 1, 0);
    grid->addWidget(edPackLen, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btOpenFile);
    buttons->addWidget(btSendFile);
    buttons->addWidget(btStopSend);

    auto* column = new QVBoxLayout(tab);
    column->addLayout(grid);
    column->addLayout(buttons);
    column->addWidget(lbFileName);
    column->addWidget(Memo2, 1);
    return tab;
}

bool TForm1::IsLoggedIn() const
{
    return !btlogon->isEnabled();
}

void TForm1::SetLoggedIn(bool loggedIn)
{
    // The login button and the other four always change together, which keeps IsLoggedIn in step
    // with them.
    btlogon->setEnabled(!loggedIn);
    for (QPushButton* b : {btBeat, btData, btlogout, btAlarm})
        b->setEnabled(loggedIn);
}

vdtu::DtuTransport TForm1::Protocol() const
{
    // The combo box is read again on every call, so a protocol changed while logged in affects the
    // next packet sent.
    return vdtu::TransportFromText(ComboBox1->currentText());
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (IsLoggedIn()) {
        ShowMessage(QStringLiteral("请先从中心注销，才能关闭"));
        // Ignoring the event keeps the window open after the message has been answered.
        event->ignore();
        return;
    }
    // The program's loop ends with the window: a file send waiting on the
    // center must end now, not spin on a loop that no longer runs.
    StopFileSend();
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are filtered; every other event goes to the default handling.
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only characters are filtered; returning true eats the key.
    if (watched == edit6 && cbHex->isChecked()) {
        const std::optional<QChar> c = TypedCharacter(key, true);
        // Examples: 'g' is eaten, 'A' passes, Backspace gives no character and passes, and Return
        // is eaten while hex mode is on.
        return c && !IsHexDigit(*c);
    }
    if (watched == edinteval || watched == edPackLen) {
        const std::optional<QChar> c = TypedCharacter(key, false);
        // Here Return gives no character, so it still reaches the line edit.
        return c && !IsDecimalDigit(*c);
    }
    return false;
}

void TForm1::Log(const QString& line)
{
    Memo1->appendPlainText(line);
    // An empty std::function tests false, so without an echo only the memo gets the line.
    if (logEcho_)
        logEcho_(line);
}

void TForm1::FileLog(const QString& line)
{
    Memo2->appendPlainText(line);
    if (logEcho_)
        logEcho_(line);
}

QString TForm1::NowText()
{
    // Nothing separates the timestamp from the text that follows, so LogNow's callers supply any
    // separator themselves.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void TForm1::LogNow(const QString& text)
{
    Log(NowText() + text);
}

void TForm1::UpdatePanel()
{
    // Built as "发：<sent>,收：<received>" from the two counters.
    StatusPanel->setText(QStringLiteral("发：") + QString::number(sentCount_) + QStringLiteral(",") +
                         QStringLiteral("收：") + QString::number(receivedCount_));
}

void TForm1::ShowMessage(const QString& text)
{
    // Goes through Prompts::current(), so an installed ScopedPrompts, as in the tests, answers
    // instead of a real dialog; the title is the application name.
    Prompts::current().message(QCoreApplication::applicationName(), text, this);
}

void TForm1::ShowConversionError(const vdtu::ConversionError& e)
{
    ShowMessage(e.message());
}

void TForm1::Pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // A nested loop: timers, sockets and this window's handlers keep running during the pause, so
    // the window's state may have changed by the time Pause returns.
    loop.exec();
}
