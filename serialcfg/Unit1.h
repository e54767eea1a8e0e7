#pragma once
#include "dialogs/framework/ParamDialog.h"

#include <QByteArray>
#include <QPointer>
#include <QSerialPort>
#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class SerialPortTransport;
class TfrmFileTest;

// The serial configuration tool's main window: a DTU or sensor on a local
// serial port. The parameter sheet of the broadcast-device dialog with its
// read, write, defaults and reset bound to the port (each request a
// ConfigFrame), the port settings, the frame log, the port monitor on
// Timer1 (stopped while a request waits), and the transparent test page
// that types data or sends files through the device. GUI thread.
class TForm1 : public ParamDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- handlers
    void FormActivate() override;
    // The port reopened with the settings of the page ("打开串口", and a
    // change of the rate or format chosen).
    void Button3Click();
    // The transparent page: send the input, zero the counts, the file
    // window, the hex mode.
    void suiButton11Click();
    void suiButton13Click();
    void suiButton15Click();
    void CheckBox2Click();

    // ---- for the file transfer window
    // Writes raw bytes to the port and logs their "下行：" line (the head
    // of a long packet, PacketLog.h); a closed port shows its error and
    // sends nothing (false).
    bool WriteRaw(const QByteArray& bytes);
    void CountSent(qsizetype bytes);
    // A line of the data display: the time, `what`, in hex mode the bytes
    // in hex between braces, the bytes as text, `tail`. Of a long packet
    // only its head is shown (PacketLog.h).
    void AppendDataLine(const QString& what, const QByteArray& bytes, const QString& tail = {});
    TfrmFileTest& FileTest() { return *fileTest_; }

    // Lines each display keeps (the frame log, the data display and the
    // file window's log): a device that keeps talking fills none of them
    // without bound, as each line shows a head (PacketLog.h).
    static constexpr int DisplayLines = 1000;
    // Makes `display` one of the tool's displays: its newest DisplayLines
    // lines, no undo history.
    static void BoundDisplay(QPlainTextEdit* display);

    quint32 SentCount() const { return sent_; }
    quint32 ReceivedCount() const { return received_; }

signals:
    // The main window was closed: the program ends.
    void Closed();

protected:
    // Timer1, the port monitor: what came outside a wait is shown as
    // received data; the counters are refreshed.
    void MonitorTick() override;
    void closeEvent(QCloseEvent* event) override;

private:
    static ParamDialogSetup MakeSetup();
    void FormCreate();
    // Opens the port as it is set now; whether it opened.
    bool OpenPort();
    void ShowPortOpened(const QString& rate, const QString& format);
    void ShowPortFailed();
    // The bytes the port received since the last look: logged, shown as
    // received data and passed on to the receive file.
    void ShowPortInput();
    // lineGet_ as a received-data line (its head, PacketLog.h): the bytes
    // outside serial frames in clear, each frame masked by `mask` as the
    // frame log masks it, the rest of a frame begun in an earlier piece
    // hidden (ReceivedDataMask).
    void ShowReceivedBytes(const ReplyMask& mask);
    void ShowCounters();
    void PortError(QSerialPort::SerialPortError error);
    void ShowPortClosedError();
    QWidget* BuildPortGroup();
    QWidget* BuildTransparentPage();

    SerialPortTransport* transport_ = nullptr; // the framework owns it
    QString deviceName_;                       // the port's name as typed
    QByteArray lineGet_;                       // TLineGet, the receive buffer
    quint32 sent_ = 0;
    quint32 received_ = 0;
    bool portClosePending_ = false;
    std::unique_ptr<TfrmFileTest> fileTest_;

public:
    QSerialPort* XMODEM1 = nullptr;
    QGroupBox* PortGroup = nullptr;
    QLineEdit* Edit1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox6 = nullptr;
    QPushButton* Button3 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QPlainTextEdit* Memo3 = nullptr;
    QGroupBox* InputGroup = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QPushButton* suiButton11 = nullptr;
    QStatusBar* StatusBar2 = nullptr;
    QPushButton* suiButton15 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPushButton* suiButton13 = nullptr;
};
