/*
 * Builds and wires the console's main window. The constructor fills in any hooks left empty and
 * lays out the button panel above a splitter that holds the DTU list and the log. It then creates
 * the serial relay, the one-second timer, the menus and the tray. After that it connects logging,
 * starts the OPC bridge, creates the control and runs FormCreate. Every menu item, button and
 * timer tick reaches its TfrmMain operation through RunCommand. Closing the window never ends the
 * program: the window hides to the tray or is minimised. Log lines take their time from TimeText,
 * which caches the clock's text for each second.
 */
#include "console/TfrmMain.h"
#include "console/ControlHost.h"
#include "console/DtuListView.h"
#include "console/LogMemo.h"
#include "console/Messages.h"
#include "console/OpcBadLines.h"
#include "console/OpcWriteBuffer.h"
#include "console/SerialRelay.h"

#include "platform/codec/Cp936.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Each item gets the object name the header promises. The action is returned so the caller can
// connect it, disable it or make it checkable.
QAction* addItem(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

// Drawn at run time: a 32x32 blue rounded square with a white circle in it. The same icon serves
// the window and the tray.
QIcon trayIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 100, 210));
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(9, 9, 14, 14));
    return QIcon(pixmap);
}

} // namespace

// ownClock_ is read from hooks_.now before the default clock is filled in below, so it is true
// only when the caller gave no clock. This works because hooks_ is declared, and so initialised,
// before ownClock_.
TfrmMain::TfrmMain(TDataModule1& dataModule, Hooks hooks, QWidget* parent)
    : QMainWindow(parent), dm_(dataModule), hooks_(std::move(hooks)), ownClock_(!hooks_.now)
{
    if (ownClock_)
        hooks_.now = [] { return QDateTime::currentDateTime(); };
    if (!hooks_.terminate)
        // Not quit(): that asks every window to close first, and a main
        // window that only minimises would refuse and keep the program.
        hooks_.terminate = [] { QCoreApplication::exit(0); };
    // The default asks the desktop on every call, so closeEvent sees a tray that appears after
    // start-up.
    if (!hooks_.trayAvailable)
        hooks_.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    BuildWindow();
    // Both callbacks capture this, which is why the destructor sets them back to empty.
    dm_.setLog([this](const QString& line) { AddLog(line); });
    // Errors that come while an error box is open go to the log.
    SetApplicationErrorLog([this](const QString& line) { AddLog(TimeText() + QStringLiteral(" ") + line); });
    StartOpcBridge(hooks_.opcPort, hooks_.opcAddress);
    // Quorilink1 exists before FormCreate runs.
    quorilink1_ = std::make_unique<ControlHost>(*this, [this](const QString& text) { ReportHandlerError(text); });
    // Runs last, so the control, the widgets, the timer and the bridge all exist when FormCreate
    // uses them.
    RunCommand([this] { FormCreate(); }, this);
}

TfrmMain::~TfrmMain()
{
    // The data module is held by reference and set up outside the window, so its log callback must
    // stop pointing at this window.
    dm_.setLog({});
    SetApplicationErrorLog({});
}

void TfrmMain::ReportHandlerError(const QString& text)
{
    PostApplicationError(text, this);
}

// The order matters: listView1_ must exist before BuildMenus, which attaches popupMenu1_ to it.
void TfrmMain::BuildWindow()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("GPRS数据中心 For BVK OPC Server V2.3"));
    setWindowIcon(trayIcon());

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(BuildPanel());

    auto* splitter = new QSplitter(Qt::Vertical, central);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    listView1_ = new DtuListView(splitter);
    memo1_ = new LogMemo(splitter);
    // echoLog may be empty, which is the default when no echo is wanted.
    memo1_->setEcho(hooks_.echoLog);
    // The memo removes the oldest line itself once MaxLogLines is passed; Timer1Timer also trims
    // the log back to that limit.
    memo1_->setMaxLines(MaxLogLines);
    splitter->addWidget(listView1_);
    splitter->addWidget(memo1_);
    // Extra height is shared 3:2. For example, 500 spare pixels give the list 300 and the log 200.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);

    // The relay is only created here. btStartServiceClick opens it, and each gathered read then
    // goes to XModem1Data.
    xModem1_ = new SerialRelay(this);
    xModem1_->onRead = [this](const QByteArray& bytes) { XModem1Data(bytes); };

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    // The timer is started and stopped only by the service commands, so it ticks once a second
    // only while the service runs.
    timer1_->setInterval(1000);
    connect(timer1_, &QTimer::timeout, this, [this] { RunCommand([this] { Timer1Timer(); }, this); });

    BuildMenus();
    BuildTray();

    // The frame is centred on the screen's available area. On a 1920x1080 area at the origin, a
    // 1024x700 frame lands at (448,190).
    resize(1024, 700);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QWidget* TfrmMain::BuildPanel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 4);

    // The service group sits on the left at its natural width; the send group beside it takes all
    // the extra width, with a stretch factor of 1.
    auto* service = new QGroupBox(QStringLiteral("服务"), panel);
    service->setObjectName(QStringLiteral("GroupBox1"));
    auto* serviceButtons = new QVBoxLayout(service);
    btStartService_ = new QPushButton(QStringLiteral("启动服务"), service);
    btStartService_->setObjectName(QStringLiteral("btStartService"));
    btStopService_ = new QPushButton(QStringLiteral("停止服务"), service);
    btStopService_->setObjectName(QStringLiteral("btStopService"));
    // Stop starts disabled. Its enabled state is what MenuExitClick and ShutDown read as "the
    // service is running", and SetServiceRunning flips it.
    btStopService_->setEnabled(false);
    serviceButtons->addWidget(btStartService_);
    serviceButtons->addWidget(btStopService_);
    onClicked(btStartService_, &TfrmMain::btStartServiceClick);
    onClicked(btStopService_, &TfrmMain::btStopServiceClick);
    row->addWidget(service);

    // The send group: its caption is "HEX" while HEX1 is ticked.
    sendGroup_ = new QGroupBox(QString(), panel);
    sendGroup_->setObjectName(QStringLiteral("GroupBox2"));
    auto* send = new QHBoxLayout(sendGroup_);
    memo2_ = new QPlainTextEdit(sendGroup_);
    memo2_->setObjectName(QStringLiteral("Memo2"));
    memo2_->setFixedHeight(64);
    send->addWidget(memo2_, 1);
    auto* controls = new QGridLayout;
    auto* repeatLabel = new QLabel(QStringLiteral("次数"), sendGroup_);
    comboBox2_ = new QComboBox(sendGroup_);
    comboBox2_->setObjectName(QStringLiteral("ComboBox2"));
    // The combo is editable, so any repeat count can be typed in; the listed values are only
    // presets, and 1 is chosen at start.
    comboBox2_->setEditable(true);
    comboBox2_->addItems({QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("1000"),
                          QStringLiteral("10000")});
    comboBox2_->setCurrentText(QStringLiteral("1"));
    auto* sendButton = new QPushButton(QStringLiteral("发送数据"), sendGroup_);
    sendButton->setObjectName(QStringLiteral("suiButton1"));
    onClicked(sendButton, &TfrmMain::suiButton1Click);
    auto* crcButton = new QPushButton(QStringLiteral("GETCRC16"), sendGroup_);
    crcButton->setObjectName(QStringLiteral("Button1"));
    onClicked(crcButton, &TfrmMain::Button1Click);
    // New sends go to DTU COM1 by default; COM2 starts unticked.
    ckcom1_ = new QCheckBox(QStringLiteral("发给DTU COM1"), sendGroup_);
    ckcom1_->setObjectName(QStringLiteral("ckcom1"));
    ckcom1_->setChecked(true);
    ckcom2_ = new QCheckBox(QStringLiteral("发给DTU COM2"), sendGroup_);
    ckcom2_->setObjectName(QStringLiteral("ckcom2"));
    // Row 0 holds the count label, the combo, Send and GETCRC16. Row 1 puts COM1 under the combo
    // and Send, and COM2 under GETCRC16.
    controls->addWidget(repeatLabel, 0, 0);
    controls->addWidget(comboBox2_, 0, 1);
    controls->addWidget(sendButton, 0, 2);
    controls->addWidget(crcButton, 0, 3);
    controls->addWidget(ckcom1_, 1, 1, 1, 2);
    controls->addWidget(ckcom2_, 1, 3);
    send->addLayout(controls);
    row->addWidget(sendGroup_, 1);
    return panel;
}

void TfrmMain::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* system = bar->addMenu(QStringLiteral("系统"));
    system->setObjectName(QStringLiteral("MenuSystem"));
    menuStartService_ = addItem(system, "MenuStartService", QStringLiteral("启动服务"));
    menuStopService_ = addItem(system, "MenuStopService", QStringLiteral("停止服务"));
    // Mirrors btStopService_, so the menu and the button always agree through SetServiceRunning.
    menuStopService_->setEnabled(false);
    QAction* n3 = addItem(system, "N3", QStringLiteral("设置端口号"));
    system->addSeparator();
    QAction* n10 = addItem(system, "N10", QStringLiteral("获取控件版本信息"));
    QAction* exit = addItem(system, "MenuExit", QStringLiteral("退出系统"));
    onTriggered(menuStartService_, &TfrmMain::btStartServiceClick);
    onTriggered(menuStopService_, &TfrmMain::btStopServiceClick);
    onTriggered(n3, &TfrmMain::N3Click);
    onTriggered(n10, &TfrmMain::N10Click);
    onTriggered(exit, &TfrmMain::MenuExitClick);

    QMenu* test = bar->addMenu(QStringLiteral("测试"));
    test->setObjectName(QStringLiteral("MenuTest"));
    addItem(test, "MenuStartTest", QStringLiteral("启动测试"));
    addItem(test, "MenuStopTest", QStringLiteral("停止测试"))->setEnabled(false);
    addItem(test, "MenuTestConfig", QStringLiteral("测试配置"));
    test->addSeparator();
    onTriggered(addItem(test, "N16", QStringLiteral("开本地命令")), &TfrmMain::N16Click);
    onTriggered(addItem(test, "N17", QStringLiteral("关本地命令")), &TfrmMain::N17Click);

    QMenu* dtu = bar->addMenu(QStringLiteral("DTU管理"));
    dtu->setObjectName(QStringLiteral("MenuDtu"));
    onTriggered(addItem(dtu, "DTU2", QStringLiteral("新增DTU")), &TfrmMain::DTU2Click);
    onTriggered(addItem(dtu, "DTU3", QStringLiteral("删除DTU")), &TfrmMain::DTU3Click);
    onTriggered(addItem(dtu, "DTU4", QStringLiteral("关闭DTU")), &TfrmMain::DTU4Click);
    onTriggered(addItem(dtu, "DTU5", QStringLiteral("关闭全部DTU")), &TfrmMain::DTU5Click);
    onTriggered(addItem(dtu, "N7", QStringLiteral("数据统计清零")), &TfrmMain::N7Click);
    dtu->addSeparator();
    hex1_ = addItem(dtu, "HEX1", QStringLiteral("HEX格式显示"));
    hex1_->setCheckable(true); // each click toggles the tick
    onTriggered(hex1_, &TfrmMain::HEX1Click);
    nDataTip_ = addItem(dtu, "NDataTip", QStringLiteral("显示数据附加提示"));
    nDataTip_->setCheckable(true);
    // Ticked at start, so sends to online DTUs are logged until the operator unticks it.
    nDataTip_->setChecked(true);
    dtu->addSeparator();
    onTriggered(addItem(dtu, "N9", QStringLiteral("DTU远程配置")), &TfrmMain::N9Click);
    onTriggered(addItem(dtu, "DTU7", QStringLiteral("DTU远程固件升级")), &TfrmMain::DTU7Click);

    QMenu* ad = bar->addMenu(QStringLiteral("AD数据"));
    ad->setObjectName(QStringLiteral("MenuAD"));
    onTriggered(addItem(ad, "AD2", QStringLiteral("AD采集")), &TfrmMain::AD2Click);
    onTriggered(addItem(ad, "AD3", QStringLiteral("AD输出")), &TfrmMain::AD3Click);

    QMenu* outputs = bar->addMenu(QStringLiteral("DO控制"));
    outputs->setObjectName(QStringLiteral("MenuDO"));
    onTriggered(addItem(outputs, "N11", QStringLiteral("设置DO1为高")), &TfrmMain::N11Click);
    onTriggered(addItem(outputs, "N14", QStringLiteral("设置DO1为低")), &TfrmMain::N14Click);
    onTriggered(addItem(outputs, "DO21", QStringLiteral("设置DO2为高")), &TfrmMain::DO21Click);
    onTriggered(addItem(outputs, "DO22", QStringLiteral("设置DO2为低")), &TfrmMain::DO22Click);
    onTriggered(addItem(outputs, "DO31", QStringLiteral("设置DO3为高")), &TfrmMain::DO31Click);
    onTriggered(addItem(outputs, "DO32", QStringLiteral("设置DO3为低")), &TfrmMain::DO32Click);
    onTriggered(addItem(outputs, "N15", QStringLiteral("读取DO状态")), &TfrmMain::N15Click);

    // Menus that act when clicked.
    QAction* n18 = bar->addAction(QStringLiteral("配置"));
    n18->setObjectName(QStringLiteral("N18"));
    onTriggered(n18, &TfrmMain::N18Click);
    QAction* di1 = bar->addAction(QStringLiteral("DI采集"));
    di1->setObjectName(QStringLiteral("DI1"));
    onTriggered(di1, &TfrmMain::DI1Click);
    QAction* n19 = bar->addAction(QStringLiteral("读取所有"));
    n19->setObjectName(QStringLiteral("N19"));
    onTriggered(n19, &TfrmMain::N19Click);

    // The list's right-click menu switches between list and small-icon display.
    popupMenu1_ = new QMenu(this);
    popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    onTriggered(addItem(popupMenu1_, "N1", QStringLiteral("显示列表")), &TfrmMain::N1Click);
    onTriggered(addItem(popupMenu1_, "N2", QStringLiteral("显示图标")), &TfrmMain::N2Click);
    listView1_->setContextMenu(popupMenu1_);
}

void TfrmMain::BuildTray()
{
    popupMenu2_ = new QMenu(this);
    popupMenu2_->setObjectName(QStringLiteral("PopupMenu2"));
    // The tray's only item opens the remote configuration, as it always has.
    onTriggered(addItem(popupMenu2_, "MenuItem1", QStringLiteral("显示主窗口")), &TfrmMain::N9Click);

    sysTray1_ = new QSystemTrayIcon(trayIcon(), this);
    sysTray1_->setObjectName(QStringLiteral("SysTray1"));
    sysTray1_->setToolTip(QStringLiteral("BREVANT Data Center"));
    sysTray1_->setContextMenu(popupMenu2_);
    // Only a double-click restores the window; the context menu comes from setContextMenu, not
    // from this handler.
    connect(sysTray1_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            SysTray1IconDblClick();
    });
    // Left hidden when no tray exists at build time; closeEvent shows it later if one has
    // appeared.
    if (hooks_.trayAvailable())
        sysTray1_->show();
}

// Each trigger runs the member function through RunCommand, the same wrapper the timer and
// FormCreate use.
void TfrmMain::onTriggered(QAction* action, void (TfrmMain::*operation)())
{
    connect(action, &QAction::triggered, this, [this, operation] { RunCommand([&] { (this->*operation)(); }, this); });
}

void TfrmMain::onClicked(QPushButton* button, void (TfrmMain::*operation)())
{
    // QPushButton::clicked carries a checked flag, which the lambda drops; the operation takes no
    // arguments.
    connect(button, &QPushButton::clicked, this, [this, operation] { RunCommand([&] { (this->*operation)(); }, this); });
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window, and with it the program, alive in both branches. Only
    // MenuExitClick or ShutDown end the program.
    event->ignore();
    // A hidden window comes back only through the tray icon, and the exit
    // command is inside it: without a tray the window is minimised instead.
    if (hooks_.trayAvailable()) {
        sysTray1_->show(); // a tray that appeared since the start
        hide();
    } else {
        showMinimized();
    }
}

void TfrmMain::SysTray1IconDblClick()
{
    // showNormal brings the window back whether it was hidden or minimised; raise and
    // activateWindow then bring it to the front.
    showNormal();
    raise();
    activateWindow();
}

QString TfrmMain::TimeText() const
{
    static const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    // With a now hook, every call formats the hook's time, so a test can control every log stamp.
    if (!ownClock_)
        return hooks_.now().toString(format);
    // Making a local time asks the system for its time zone, which costs
    // more than a whole data event: the clock's text is made once a second.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    // clockSecond_ starts at -1, so the first call always builds the text. Calls within the same
    // epoch second, such as two at second 100, reuse it; the first call at 101 rebuilds it.
    if (second != clockSecond_) {
        clockSecond_ = second;
        clockText_ = QDateTime::fromSecsSinceEpoch(second).toString(format);
    }
    return clockText_;
}

void TfrmMain::AddLog(const QString& line)
{
    // The log memo enforces the line limit and forwards each line to the echo hook set in
    // BuildWindow.
    memo1_->addLine(line);
}

QString TfrmMain::PayloadText(const QByteArray& bytes)
{
    // Payload bytes are decoded as code page 936, the same encoding QueueOpcLine uses for the
    // lines the console builds.
    return Cp936::toUnicode(bytes);
}
