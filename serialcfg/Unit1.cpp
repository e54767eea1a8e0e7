#include "serialcfg/Unit1.h"

#include "dialogs/framework/FrameLog.h"
#include "dialogs/framework/PanelStatusBar.h"
#include "dialogs/framework/ParamCodecs.h"
#include "platform/codec/Cp936.h"
#include "platform/codec/Hex.h"
#include "platform/serial/SerialDevicePath.h"
#include "platform/ui/Prompts.h"
#include "serialcfg/PacketLog.h"
#include "serialcfg/PortSettings.h"
#include "serialcfg/ReceivedDataMask.h"
#include "serialcfg/SensorTable.h"
#include "serialcfg/SerialFrameProtocol.h"
#include "serialcfg/SerialPortTransport.h"
#include "serialcfg/filetest.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kWaitMs = 4000;
// Replies are collected until the device falls silent, but no longer than
// this in all of an operation's waits together, however many requests it
// makes:
// with a device that never stops talking, a read of four requests ends as
// soon as a write of one. The replies of a read have come well within it
// at 600 baud and up.
constexpr int kCollectLimitMs = 20000;
const QString kStartDevice = QStringLiteral("COM1");
constexpr qint32 kStartRate = 38400;
const QString kHexKeys = QStringLiteral("0123456789ABCDEFabcdef");
constexpr char16_t kBackspace = 8;
constexpr int kPortStatusPanel = 1;

QString InputCaption(bool hex)
{
    return hex ? QStringLiteral("文字输入窗口[HEX模式]") : QStringLiteral("文字输入窗口(文本模式)");
}

// "{", two hex digits and a blank per byte ("**" for a hidden one), "}".
QString BracedHex(QByteArrayView bytes, const QList<HiddenBytes>& hidden = {})
{
    return QLatin1Char('{') + FrameLogLine(QString(), bytes, hidden) + QLatin1Char('}');
}

// The bytes with each hidden one replaced by '*'.
QByteArray WithHiddenAsStars(QByteArray bytes, const QList<HiddenBytes>& hidden)
{
    for (const HiddenBytes& span : hidden)
        for (qsizetype i = qMax<qsizetype>(span.at, 0); i < bytes.size() && i - span.at < span.size; ++i)
            bytes[i] = '*';
    return bytes;
}

// In hex mode the input takes only hex digits and Backspace; every other
// key that types a character (Enter, Tab and Ctrl combinations included) is
// dropped. Keys that type nothing (arrows, Delete) pass.
class HexInputFilter : public QObject {
public:
    HexInputFilter(QObject* parent, const QCheckBox* hexMode) : QObject(parent), hexMode_(hexMode) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !hexMode_->isChecked())
            return false;
        for (QChar c : static_cast<QKeyEvent*>(event)->text())
            if (c.unicode() != kBackspace && !kHexKeys.contains(c))
                return true;
        return false;
    }

private:
    const QCheckBox* hexMode_;
};

} // namespace

ParamDialogSetup TForm1::MakeSetup()
{
    ParamDialogSetup setup;
    setup.objectName = QStringLiteral("TForm1");
    setup.caption = QStringLiteral("无线传感器参数设置程序 V1.1");
    setup.rows = SensorRows();
    setup.protocol = std::make_unique<SerialFrameProtocol>();
    // The window takes the port over (XMODEM1) once it exists.
    auto* port = new QSerialPort;
    port->setObjectName(QStringLiteral("XMODEM1"));
    setup.transport = std::make_unique<SerialPortTransport>(*port);
    setup.readSteps = SensorReadSteps();
    setup.stopReadAtFailure = false;
    setup.readDoneAfterFailure = true;
    setup.readDoneLog = ParamDialogSetup::ReadDoneLog::WhenAdvanced;
    setup.ackTimeoutMs = kWaitMs;
    setup.readTimeoutMs = kWaitMs;
    setup.operationCollectLimitMs = kCollectLimitMs;
    setup.replyLogBytes = PacketLog::ReplyHeadBytes;
    setup.replyMonitor = true;
    setup.captionOf = SensorCaption;
    setup.statusPanelWidths = {80, 300, 80, 330, 20};
    setup.statusPanelTexts = {QStringLiteral("串口状态："), QStringLiteral("串口未打开"), QStringLiteral("操作结果："),
                              QString(), QString()};
    return setup;
}

TForm1::TForm1(QWidget* parent) : ParamDialog(MakeSetup(), parent)
{
    // The program's main window, not a tool window of another.
    setWindowFlags(Qt::Window);
    transport_ = static_cast<SerialPortTransport*>(&Transport());
    XMODEM1 = &transport_->port();
    XMODEM1->setParent(this);
    connect(XMODEM1, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { PortError(e); });
    transport_->portClosed = [this] { ShowPortClosedError(); };
    transport_->beforeOperation = [this] { ShowPortInput(); };

    // No DTU label here: the device is on the port.
    InfoGroup->hide();
    QTabWidget* pages = ArrangeSheet(QStringLiteral("参数设置"), {BuildPortGroup()});
    pages->setObjectName(QStringLiteral("PageControl1"));
    pages->addTab(BuildTransparentPage(), QStringLiteral("透明模式测试"));
    SetColumnWidths(220, 200, 350);
    QFont editorFont = GEdit->font();
    editorFont.setPointSize(10);
    GEdit->setFont(editorFont);
    GComboBox->setFont(editorFont);
    resize(900, 700);

    for (QPlainTextEdit* display : {Memo1, Memo2})
        BoundDisplay(display);
    fileTest_ = std::make_unique<TfrmFileTest>(*this);
    FormCreate();
}

TForm1::~TForm1()
{
    // The port outlives this part of the window; it reports nothing more.
    XMODEM1->disconnect(this);
    XMODEM1->close();
}

void TForm1::BoundDisplay(QPlainTextEdit* display)
{
    display->setMaximumBlockCount(DisplayLines);
    // A log is only ever appended to: an undo history would keep every
    // line appended and every line trimmed.
    display->setUndoRedoEnabled(false);
}

QWidget* TForm1::BuildPortGroup()
{
    PortGroup = new QGroupBox(QStringLiteral("串口设置"), Panel1);
    PortGroup->setObjectName(QStringLiteral("PortGroup"));
    Edit1 = new QLineEdit(kStartDevice, PortGroup);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ComboBox1 = new QComboBox(PortGroup);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(SerialRates());
    ComboBox1->setCurrentText(QStringLiteral("9600"));
    ComboBox6 = new QComboBox(PortGroup);
    ComboBox6->setObjectName(QStringLiteral("ComboBox6"));
    ComboBox6->addItems(SerialFormats());
    ComboBox6->setCurrentText(QStringLiteral("8N1"));
    Button3 = new QPushButton(QStringLiteral("打开串口"), PortGroup);
    Button3->setObjectName(QStringLiteral("Button3"));
    CheckBox1->setParent(PortGroup);

    auto* layout = new QHBoxLayout(PortGroup);
    layout->addWidget(new QLabel(QStringLiteral("串口"), PortGroup));
    layout->addWidget(Edit1);
    layout->addWidget(new QLabel(QStringLiteral("波特率"), PortGroup));
    layout->addWidget(ComboBox1);
    layout->addWidget(new QLabel(QStringLiteral("参数"), PortGroup));
    layout->addWidget(ComboBox6);
    layout->addWidget(Button3);
    layout->addWidget(CheckBox1);
    Edit1->setMaximumWidth(140);

    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    // Only a change of the choice reopens the port.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { Button3Click(); });
    connect(ComboBox6, &QComboBox::currentIndexChanged, this, [this] { Button3Click(); });
    return PortGroup;
}

QWidget* TForm1::BuildTransparentPage()
{
    auto* page = new QWidget;
    auto* shownGroup = new QGroupBox(QStringLiteral("对话显示窗口"), page);
    Memo2 = new QPlainTextEdit(shownGroup);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    (new QVBoxLayout(shownGroup))->addWidget(Memo2);

    InputGroup = new QGroupBox(QStringLiteral("文字输入窗口"), page);
    InputGroup->setObjectName(QStringLiteral("InputGroup"));
    Memo3 = new QPlainTextEdit(InputGroup);
    Memo3->setObjectName(QStringLiteral("Memo3"));
    (new QVBoxLayout(InputGroup))->addWidget(Memo3);

    ComboBox2 = new QComboBox(page);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems({"1", "10", "50", "100", "1000", "10000"});
    suiButton11 = new QPushButton(QStringLiteral("发送数据"), page);
    suiButton11->setObjectName(QStringLiteral("suiButton11"));
    suiButton15 = new QPushButton(QStringLiteral("收发文件"), page);
    suiButton15->setObjectName(QStringLiteral("suiButton15"));
    CheckBox2 = new QCheckBox(QStringLiteral(" 显示十六进制值     "), page);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    suiButton13 = new QPushButton(QStringLiteral("统计清零"), page);
    suiButton13->setObjectName(QStringLiteral("suiButton13"));
    auto* counters = new PanelStatusBar({360}, {QString()}, page);
    counters->setObjectName(QStringLiteral("StatusBar2"));
    StatusBar2 = counters;
    Memo3->installEventFilter(new HexInputFilter(Memo3, CheckBox2));

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("发送次数"), page));
    controls->addWidget(ComboBox2);
    controls->addWidget(suiButton11);
    controls->addWidget(CheckBox2);
    controls->addWidget(suiButton13);
    controls->addWidget(suiButton15);
    controls->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(shownGroup, 3);
    layout->addWidget(InputGroup, 1);
    layout->addLayout(controls);
    layout->addWidget(StatusBar2);

    connect(suiButton11, &QPushButton::clicked, this, [this] { suiButton11Click(); });
    connect(suiButton13, &QPushButton::clicked, this, [this] { suiButton13Click(); });
    connect(suiButton15, &QPushButton::clicked, this, [this] { suiButton15Click(); });
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
    return page;
}

// ------------------------------------------------------------------- port

void TForm1::FormCreate()
{
    // The port component's own settings at start, whatever the lists show.
    deviceName_ = kStartDevice;
    XMODEM1->setPortName(SerialDevicePath(deviceName_));
    XMODEM1->setBaudRate(kStartRate);
    XMODEM1->setDataBits(QSerialPort::Data8);
    XMODEM1->setParity(QSerialPort::NoParity);
    XMODEM1->setStopBits(QSerialPort::OneStop);
    XMODEM1->setFlowControl(QSerialPort::NoFlowControl);
    if (!OpenPort())
        Prompts::current().message(QCoreApplication::applicationName(),
                                   QStringLiteral("Cannot open device %1").arg(SerialDeviceText(deviceName_)), this);
}

bool TForm1::OpenPort()
{
    portClosePending_ = false;
    transport_->portReopened();
    if (!XMODEM1->open(QIODevice::ReadWrite))
        return false;
    XMODEM1->setRequestToSend(true);
    return true;
}

void TForm1::Button3Click()
{
    if (XMODEM1->isOpen())
        XMODEM1->close();
    deviceName_ = Edit1->text();
    XMODEM1->setPortName(SerialDevicePath(deviceName_));
    XMODEM1->setBaudRate(PortRate(ComboBox1->currentText()));
    const PortFormat was{XMODEM1->dataBits(), XMODEM1->parity(), XMODEM1->stopBits()};
    const PortFormat format = ApplyFormat(ComboBox6->currentText(), was);
    XMODEM1->setDataBits(format.dataBits);
    XMODEM1->setParity(format.parity);
    XMODEM1->setStopBits(format.stopBits);
    if (OpenPort())
        ShowPortOpened(ComboBox1->currentText(), ComboBox6->currentText());
    else
        ShowPortFailed();
}

void TForm1::ShowPortOpened(const QString& rate, const QString& format)
{
    StatusBar1->setPanelText(kPortStatusPanel,
                             deviceName_ + QStringLiteral("打开成功,BaudRate=") + rate + QStringLiteral(",参数=") + format);
}

void TForm1::ShowPortFailed()
{
    StatusBar1->setPanelText(kPortStatusPanel, deviceName_ + QStringLiteral("打开失败"));
}

void TForm1::PortError(QSerialPort::SerialPortError error)
{
    // A line that is gone (the device unplugged or hung up: the port's
    // reads fail, or find the end of the line) reports the same error at
    // every poll, as fast as the loop runs: it is closed once instead.
    const bool lineGone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    if (!lineGone || !XMODEM1->isOpen() || portClosePending_)
        return;
    portClosePending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (!portClosePending_ || !XMODEM1->isOpen())
            return;
        portClosePending_ = false;
        XMODEM1->close();
        ShowPortFailed();
    });
}

void TForm1::ShowPortClosedError()
{
    Prompts::current().message(QCoreApplication::applicationName(), QStringLiteral("Device not opened."), this);
}

bool TForm1::WriteRaw(const QByteArray& bytes)
{
    if (!XMODEM1->isOpen()) {
        ShowPortClosedError();
        return false;
    }
    transport_->send(bytes);
    AppendLog(RequestLogLine(PacketLog::Head(bytes)) + PacketLog::CutMark(bytes.size()));
    return true;
}

void TForm1::CountSent(qsizetype bytes)
{
    sent_ += quint32(bytes);
}

// ------------------------------------------------------------- activation

void TForm1::FormActivate()
{
    if (XMODEM1->isOpen()) {
        const PortFormat running{XMODEM1->dataBits(), XMODEM1->parity(), XMODEM1->stopBits()};
        ShowPortOpened(QString::number(XMODEM1->baudRate()), FormatText(running));
    } else {
        ShowPortFailed();
    }
    ParamDialog::FormActivate();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    ParamDialog::closeEvent(event);
    emit Closed();
}

// ----------------------------------------------------------- port monitor

void TForm1::MonitorTick()
{
    if (!XMODEM1->isOpen())
        return;
    ShowPortInput();
    ShowCounters();
}

void TForm1::ShowPortInput()
{
    IncomingBytes piece;
    if (!ReadIncoming(piece))
        return;
    // A read reply that came after its wait shows no password here either:
    // each line is masked over the bytes it shows.
    const ReplyMask mask = Mask();
    const QByteArrayView logged = PacketLog::Head(piece.bytes);
    AppendLog(mask.replyLine(logged) + PacketLog::CutMark(piece.bytes.size()));
    lineGet_ += piece.bytes;
    ShowReceivedBytes(mask);
}

void TForm1::ShowReceivedBytes(const ReplyMask& mask)
{
    // Of a long read only its head is shown, as of a long packet sent.
    const QByteArrayView head = PacketLog::Head(lineGet_);
    // The buffer is the piece just read: the transport placed its frames.
    const QList<HiddenBytes> hidden = ReceivedDataMask::hidden(head, transport_->lastFrames(), mask);
    // A zero byte would end the line's text: shown as 01.
    QByteArray shown = WithHiddenAsStars(head.toByteArray(), hidden);
    shown.replace('\0', '\x01');
    const QString hex = CheckBox2->isChecked() ? BracedHex(head, hidden) : QString();
    Memo2->appendPlainText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" 收到数据：") + hex
                           + Cp936::toUnicode(shown) + PacketLog::CutMark(lineGet_.size()));
    received_ += quint32(lineGet_.size());
    if (fileTest_->ReceiveFileOpen())
        fileTest_->AppendReceived(lineGet_);
    lineGet_.clear();
}

void TForm1::ShowCounters()
{
    static_cast<PanelStatusBar*>(StatusBar2)
        ->setPanelText(0, QStringLiteral("收：") + QString::number(received_) + QStringLiteral("字节，发:")
                              + QString::number(sent_) + QStringLiteral("字节"));
}

void TForm1::AppendDataLine(const QString& what, const QByteArray& bytes, const QString& tail)
{
    const QByteArrayView head = PacketLog::Head(bytes);
    const QString hex = CheckBox2->isChecked() ? BracedHex(head) : QString();
    Memo2->appendPlainText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + what + hex
                           + Cp936::toUnicode(head) + PacketLog::CutMark(bytes.size()) + tail);
}

// -------------------------------------------------------- transparent page

void TForm1::CheckBox2Click()
{
    InputGroup->setTitle(InputCaption(CheckBox2->isChecked()));
}

void TForm1::suiButton11Click()
{
    const QString text = Memo3->toPlainText();
    // A text with characters code page 936 has none for is not sent at all.
    const QByteArray data = CheckBox2->isChecked() ? HexPairsToBytes(text) : EncodeCp936Text(text).value_or(QByteArray());
    if (data.isEmpty())
        return;
    const int times = ComboBox2->currentText().toInt();
    for (int i = 0; i < times; ++i) {
        if (!WriteRaw(data))
            return;
        CountSent(data.size());
        QCoreApplication::processEvents();
    }
    AppendDataLine(QStringLiteral(" 发送数据："), data, QStringLiteral("[%1次]").arg(times));
    Memo3->clear();
}

void TForm1::suiButton13Click()
{
    sent_ = 0;
    received_ = 0;
    ShowCounters();
}

void TForm1::suiButton15Click()
{
    fileTest_->show();
    fileTest_->raise();
    fileTest_->activateWindow();
}
