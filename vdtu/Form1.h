#pragma once
#include "vdtu/SerialRelayBuffer.h"
#include "vdtu/VirtualDtuPackets.h"

#include <QByteArray>
#include <QFile>
#include <QMainWindow>
#include <QSerialPort>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTcpSocket;
class QTimer;
class QUdpSocket;

// The virtual DTU's window: its settings, the buttons that send login,
// heartbeat, data, alarm and logout, the log of what the center answers,
// the serial-port relay and the timed file sending. Everything runs in the
// GUI thread; waits keep the Qt loop running. Every component carries its
// name as objectName.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // How long a login waits for the center's answer before the log says
    // that none came (the center does not answer an ID it does not know).
    static constexpr int LoginReplyWaitMs = 5000;

    // Logged in: btlogon disabled and the other four buttons enabled. The
    // buttons are the only record of it.
    bool IsLoggedIn() const;

    // Also hands every line of the logs (Memo1, Memo2) to `echo`, e.g. to
    // print it where nobody sees the window.
    void setLogEcho(std::function<void(const QString&)> echo) { logEcho_ = std::move(echo); }

    // Button and timer handlers.
    void btlogonClick();
    void btBeatClick();
    void btDataClick();
    void btlogoutClick();
    void btAlarmClick();
    void Button1Click();
    void VComClick();
    void Timer1Timer();
    // The login's answer did not come in time.
    void LoginTimerTimer();
    void btOpenFileClick();
    void btSendFileClick();
    void Timer2Timer();
    void btStopSendClick();
    // The port reports an error: one that means the line is gone closes it.
    void XModem1Error(QSerialPort::SerialPortError error);

    // Socket events.
    void ClientSocket1Read();
    void ClientSocket1Disconnect();
    void ClientSocket1Error();
    void NMUDP1DataReceived();
    // Asks for a host to use instead of one that cannot be resolved; empty
    // when the operator cancels.
    QString NMUDP1InvalidHost();

protected:
    // FormCloseQuery: refuses to close while logged in.
    void closeEvent(QCloseEvent* event) override;
    // The key filters of edit6, edinteval and edPackLen.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Failed: not sent (no connection, a send error, or the wait was given
    // up); TooLong: the transport cannot carry the packet whole.
    enum class SendResult { Sent, TooLong, Failed };

    void BuildWindow();
    QWidget* BuildSettingsTab();
    QWidget* BuildTestTab();
    QWidget* BuildFileTab();

    void SetLoggedIn(bool loggedIn);
    vdtu::DtuTransport Protocol() const;

    QByteArray BuildLoginPacket() const;
    QByteArray BuildHeartbeatPacket() const;
    QByteArray BuildLogoutPacket() const;
    QByteArray BuildAlarmPacket() const;
    QByteArray DtuId() const;
    QByteArray SendData() const;
    // 'Z' and '[' packets of the chosen transport.
    QByteArray BuildCom1DataPacket(const QByteArray& data) const;
    QByteArray BuildCom2DataPacket(const QByteArray& data) const;

    // TCP: host and port from Edit1 and Edit2, then waits up to ten times
    // 100 ms for the connection. Throws vdtu::ConversionError for the port.
    bool ConnectCenter(bool reopen);
    // Writes the framed packet, waiting retryMs at a time while the
    // connection holds too much unsent data; gives up when it is gone or
    // when keepWaiting() turns false (checked before the first write too).
    SendResult WriteFramed(const QByteArray& packet, int retryMs, const std::function<bool()>& keepWaiting);
    // Writes the framed packet at once behind whatever is still unsent, so
    // that login, heartbeat, alarm and logout never wait on a slow center.
    SendResult WriteFramedNow(const QByteArray& packet);
    // One datagram to Edit1:Edit2 from local port Edit7. Throws
    // vdtu::ConversionError.
    SendResult SendUdpPacket(const QByteArray& packet);
    // Heartbeat and alarm: framed on a connected TCP link, or one datagram.
    void SendLinkPacket(const QByteArray& packet);
    bool BindUdp(quint16 port);
    // Sends one data packet per checked port, repeatCount times, while
    // logged in.
    void SendDataOverTcp(const QByteArray& data, int repeatCount);
    void SendDataOverUdp(const QByteArray& data, int repeatCount);

    void RoutePacket(const QByteArray& packet, bool fromUdp);
    void ShowLoginReply(const QByteArray& packet);
    void ShowHeartbeatReply(const QByteArray& packet);
    void ShowCom1Data(const QByteArray& data);
    void ShowCom2Data(const QByteArray& data);
    void ShowCenterData(const QByteArray& data, const QString& what, bool show);

    void RelaySerialBuffer();
    // Throws vdtu::ConversionError.
    SendResult SendSerialChunk(const QByteArray& chunk);
    // False when the send must end: a setting that is no number, or a
    // packet the transport cannot carry. `run` is the send it belongs to.
    bool SendFilePacket(const QByteArray& bytes, quint64 run);
    // Ends the file send: timer off, file closed, buttons back to opening.
    void StopFileSend();
    void CloseSendFile();
    void ShowOpenFileName();

    static QString NowText();
    void Log(const QString& line);
    void LogNow(const QString& text);
    // A line of the file-send log Memo2.
    void FileLog(const QString& line);
    void UpdatePanel();
    void ShowMessage(const QString& text);
    void ShowConversionError(const vdtu::ConversionError& e);
    // Runs the Qt loop for ms milliseconds.
    static void Pause(int ms);

    // Settings tab.
    QTabWidget* PageControl1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QCheckBox* VCom = nullptr;
    QLineEdit* Edit4 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QLabel* Label6 = nullptr;
    // Test tab.
    QPushButton* btlogon = nullptr;
    QPushButton* btBeat = nullptr;
    QPushButton* btData = nullptr;
    QPushButton* btlogout = nullptr;
    QPushButton* btAlarm = nullptr;
    QPlainTextEdit* edit6 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QCheckBox* CKCOM1 = nullptr;
    QCheckBox* CKCOM2 = nullptr;
    QCheckBox* cbHex = nullptr;
    QCheckBox* cbReceive = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel = nullptr;
    QPushButton* Button1 = nullptr;
    // File tab.
    QLineEdit* edinteval = nullptr;
    QLineEdit* edPackLen = nullptr;
    QPushButton* btOpenFile = nullptr;
    QPushButton* btSendFile = nullptr;
    QPushButton* btStopSend = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QLabel* lbFileName = nullptr;
    // Non-visual components.
    QTcpSocket* ClientSocket1 = nullptr;
    QUdpSocket* NMUDP1 = nullptr;
    QSerialPort* XModem1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* LoginTimer = nullptr; // runs from a login sent until its answer

    std::function<void(const QString&)> logEcho_;
    qint64 sentCount_ = 0;
    qint64 receivedCount_ = 0;
    QByteArray tcpReceiveBuffer_;
    // The window is closing its own connection (a new login, the hidden
    // close button): the disconnect that follows is not the center's.
    bool closingLink_ = false;

    vdtu::SerialRelayBuffer serialBuffer_;
    int emptyPolls_ = 0;
    bool relaying_ = false; // a relay is waiting on the connection
    bool portClosePending_ = false; // the lost line is closed on the next loop pass

    QFile sendFile_;
    qsizetype packetLength_ = 0;
    // Counts file sends started and ended; a tick whose send ended while it
    // waited on the center sees another number and stops.
    quint64 fileRun_ = 0;
};
