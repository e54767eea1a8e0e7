#pragma once
#include "console/ControlEvents.h"
#include "console/OpcBridge.h"
#include "console/OpcOutbox.h"

#include <QByteArray>

#include <QDateTime>
#include <QMainWindow>
#include <functional>
#include <memory>

class ControlHost;
class DtuListView;
class LogMemo;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class SerialRelay;
class TDataModule1;
class OpcBadLines;
class OpcWriteBuffer;
class TfrmAddDTU;
class TfrmNodeconfig;

// What the program (or a test) sets around the main window.
struct TfrmMainHooks {
    std::function<QDateTime()> now;              // the time in log lines (default: the clock)
    std::function<void()> terminate;             // ends the program (default: quit the loop)
    std::function<void(const QString&)> echoLog; // also receives each log line (default: none)
    std::function<bool()> trayAvailable;         // whether a tray can show the icon (default: ask the desktop)
    int opcPort = OpcBridge::DefaultPort;        // the OPC bridge's port (0: any free port)
    QString opcAddress;                          // the address it listens on (default: OpcListenAddress)
};

// The address the OPC bridge listens on: the configured one, else the
// setting QUORI_OPC_ADDRESS (an OPC server on another machine), else the
// loopback address.
QString OpcListenAddress(const QString& configured);

// The console's main window: it hosts the control `Quorilink1`, keeps the
// DTU list `ListView1` and the log `Memo1`, starts and stops the service,
// and handles the control's events. Every component carries its name as
// objectName. Everything runs in the GUI thread.
//
// The operations are public so that the window's menus, buttons and timer,
// the other forms and the tests reach the same code. Called directly they
// let a failure (a failed control call, a database error) out as an
// exception; through their menu item, button or timer it becomes the
// application's error message.
class TfrmMain : public QMainWindow, public ControlEvents {
    Q_OBJECT
public:
    // DTUs registered from the database at start, and the add command's limit.
    static constexpr int MaxDtuCount = 20;
    static constexpr int InitialServicePort = 65000;
    // The log keeps at most this many lines: each line added beyond it
    // removes the oldest, and each tick of Timer1 trims back to it.
    static constexpr int MaxLogLines = 200;
    // An analogue report deletes the first line when the log holds more.
    static constexpr int MaxLogLinesAtAnalogue = 100;
    // How long the program's end waits for a database another program holds.
    static constexpr int EndLockWaitMs = 3000;

    using Hooks = TfrmMainHooks;

    // Builds the window, makes the OPC bridge listen, creates the control
    // (raising ControlCallError when it cannot), then runs FormCreate.
    explicit TfrmMain(TDataModule1& dataModule, Hooks hooks = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    void setAddDialog(TfrmAddDTU* dialog) { frmAddDTU_ = dialog; }
    void setNodeWindow(TfrmNodeconfig* window) { frmNodeconfig_ = window; }
    // Where a flush of the OPC outbox sends its text (the bridge's clients
    // from the start); none drops it.
    void setOpcSender(OpcSender sender) { opcSender_ = std::move(sender); }

    ControlHost& Quorilink1() const { return *quorilink1_; }
    TDataModule1& DataModule1() const { return dm_; }
    DtuListView& ListView1() const { return *listView1_; }
    LogMemo& Memo1() const { return *memo1_; }
    QTimer& Timer1() const { return *timer1_; }
    OpcOutbox& Outbox() { return opcOutbox_; }
    OpcBridge& ServerSocket1() const { return *serverSocket1_; }
    OpcWriteBuffer& WriteBuffer() const { return *opcWrites_; }
    OpcBadLines& BadLines() const { return *opcBadLines_; }
    SerialRelay& XModem1() const { return *xModem1_; }
    int ServicePort() const { return servicePort_; }

    // ---- start-up and service control
    void FormCreate();
    void btStartServiceClick(); // also MenuStartService
    void btStopServiceClick();  // also MenuStopService
    void N3Click();             // the service-port prompt
    void N10Click();            // the control's version
    void MenuExitClick();
    // The end by a signal (Ctrl+C, kill): the OPC commands taken are
    // stored (SaveOpcWrites), the service stops as "停止服务" stops it, no
    // DTU stays marked online in rtuinfo (those that a locked database
    // keeps marked are logged), COM1 is released (its lock file removed),
    // and the program ends.
    void ShutDown();
    void SysTray1IconDblClick();
    void Timer1Timer();

    // ---- the DTU list and its commands
    void RefreshDtuRow(const QString& id);
    void RebuildDtuList();
    // Closes `ids` (CloseDTU each), or runs `close` (CloseAllDTU). The
    // control tells no disconnect for a DTU on UDP that it closes, its
    // watchdog's close included (there is no connection to end), so those
    // of `ids` that the list shows online and the control no longer has
    // online are marked offline here, as a logout marks them.
    void CloseDtus(const QStringList& ids, const std::function<void()>& close = {});
    // A DTU gone offline: its rtuinfo mark, its OPC state and its row.
    void MarkDtuOffline(const QString& id);
    QStringList RegisteredDtuIds();
    bool ListHasCaption(const QString& id) const;
    void DTU2Click(); // add
    void DTU3Click(); // delete
    void DTU4Click(); // close
    void DTU5Click(); // close all
    void N7Click();   // counter reset
    void N1Click();   // "显示列表": no action
    void N2Click();   // small icons
    void N9Click();   // remote configuration of the first selected DTU
    void DTU7Click(); // firmware download of the first selected DTU

    // ---- operator commands on the selected rows
    void N11Click();  // DO1 high
    void N14Click();  // DO1 low
    void DO21Click(); // DO2 high
    void DO22Click(); // DO2 low
    void DO31Click(); // DO3 high
    void DO32Click(); // DO3 low
    void N15Click();  // read the outputs
    void DI1Click();  // read the inputs
    void N19Click();  // read all
    void AD2Click();  // analogue values
    void AD3Click();  // analogue output, to the ID 00000000
    void N16Click();  // local query on
    void N17Click();  // local query off
    void HEX1Click(); // after HEX1's tick toggled: the send group's caption, Memo2 emptied
    void N18Click();  // shows the node window
    // The send tool: Memo2 to the selected online rows, ComboBox2 times.
    // The loop runs after each send.
    void suiButton1Click();
    void SendToDtuCom1(const QString& id, const QByteArray& payload);
    void SendToDtuCom2(const QString& id, const QByteArray& payload);
    void Button1Click(); // "GETCRC16"

    // ---- the OPC bridge, the write buffer and the serial relay
    void ServerSocket1ClientConnect();
    // One read of a client: its commands into writebuf.
    void ServerSocket1ClientRead(OpcBridge::ClientId client, QByteArrayView block);
    // Executes and deletes rows of writebuf (a bounded number per call).
    void PollWriteBuf();
    void XModem1Data(const QByteArray& bytes);

    // ---- the control's events
    void Quorilink1DTULogin(const QString& id, const QString& password, int status) override;
    void Quorilink1DTUData(const QString& id, int dataLen) override;
    void Quorilink1DTUBeat(const QString& id) override;
    void Quorilink1DTUDisconnect(const QString& id) override;
    void Quorilink1DTULogout(const QString& id) override;
    void Quorilink1SysError(int errorCode, const QString& message, const QString& id) override;
    void Quorilink1DTUAlarm(const QString& id, int alarmCode) override;
    void Quorilink1EXPComCtr(const QString& id, int status) override;
    void Quorilink1EXPComData(const QString& id, int comId, int dataLen, const QString& data) override;
    void Quorilink1EXPIO(const QString& id, int operMode, int operMap, int ioData) override;
    void Quorilink1ADValue(const QString& id, int channel, int intValue, double voltage, double current) override;
    void Quorilink1DIAlarm(const QString& id, int channel, int level, const QString& time) override;
    void Quorilink1PingResult(const QString& id, int result) override;

    // ---- shared by the handlers and commands
    // A line the console builds, as code page 936 text.
    void QueueOpcLine(const QString& text);
    // A line of raw bytes (the serial relay's reads), sent unchanged.
    void QueueOpcRawLine(const QByteArray& bytes);
    void FlushOpcOutbox();
    // The current local date and time as log lines show it.
    QString TimeText() const;
    void AddLog(const QString& line);

protected:
    // FormClose: the window hides to the tray (without a tray it is
    // minimised); the program and the service go on.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    QWidget* BuildPanel();
    void BuildMenus();
    void BuildTray();
    // Connects a menu item or button to an operation run as a command.
    void onTriggered(QAction* action, void (TfrmMain::*operation)());
    void onClicked(QPushButton* button, void (TfrmMain::*operation)());
    // An error of an event handler: shown once the control's firing code has
    // returned.
    void ReportHandlerError(const QString& text);
    // Runs a database step of an event handler. When it fails, the error is
    // reported and the handler goes on with the steps that do not need it;
    // false then.
    bool TryDatabaseStep(const std::function<void()>& step);
    void SetServiceRunning(bool running);
    // The program ends: every OPC client's connection ends as a close
    // ends it, and the commands taken are stored, waiting for a locked
    // database up to EndLockWaitMs; those that cannot be are logged as not
    // run.
    void SaveOpcWrites();
    void StartOpcBridge(int port, const QString& address);
    QStringList SelectedIds() const;
    bool IsListedOnline(const QString& id) const;
    void SetOutputs(int map, int data);
    // Runs `send` for each selected DTU and logs `logText` + ID for the
    // online ones while the data tip is on; with no selection, a message.
    void SendToSelected(const std::function<void(const QString&)>& send, const QString& logText);
    void LogSend(const QString& id, const QByteArray& payload, const QString& repeatText);
    void CountSend(const QString& id, int result);
    void ExecuteWrite(const QString& id, const QString& action, const QByteArray& value);
    void ReadConnectionFile();
    // A payload's bytes as the log shows them: text of the system code
    // page (936).
    static QString PayloadText(const QByteArray& bytes);

    TDataModule1& dm_;
    Hooks hooks_;
    TfrmAddDTU* frmAddDTU_ = nullptr;
    TfrmNodeconfig* frmNodeconfig_ = nullptr;
    std::unique_ptr<ControlHost> quorilink1_;
    std::unique_ptr<OpcWriteBuffer> opcWrites_;
    std::unique_ptr<OpcBadLines> opcBadLines_;
    OpcOutbox opcOutbox_;
    OpcSender opcSender_;
    int servicePort_ = InitialServicePort;
    // The service has started once: the online flags in rtuinfo are this
    // console's to clear (a console whose service never started, e.g. a
    // second one beside a running one, leaves them alone).
    bool serviceHasRun_ = false;
    bool ownClock_; // no `now` hook was given: TimeText reads the clock
    // TimeText of the clock, made once a second.
    mutable qint64 clockSecond_ = -1;
    mutable QString clockText_;

    DtuListView* listView1_ = nullptr;
    LogMemo* memo1_ = nullptr;
    QTimer* timer1_ = nullptr;
    OpcBridge* serverSocket1_ = nullptr;
    SerialRelay* xModem1_ = nullptr;
    QPushButton* btStartService_ = nullptr;
    QPushButton* btStopService_ = nullptr;
    QGroupBox* sendGroup_ = nullptr;
    QPlainTextEdit* memo2_ = nullptr;
    QComboBox* comboBox2_ = nullptr;
    QCheckBox* ckcom1_ = nullptr;
    QCheckBox* ckcom2_ = nullptr;
    QAction* menuStartService_ = nullptr;
    QAction* menuStopService_ = nullptr;
    QAction* hex1_ = nullptr;
    QAction* nDataTip_ = nullptr;
    QMenu* popupMenu1_ = nullptr;
    QMenu* popupMenu2_ = nullptr;
    QSystemTrayIcon* sysTray1_ = nullptr;
};
