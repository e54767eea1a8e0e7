#pragma once
#include <QFile>
#include <QWidget>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TForm1;

// The file transfer window: sends a file raw over the tool's port in
// packets of a set length, one packet per tick of Timer2 (every interval
// seconds), and writes what the port monitor receives into a file while
// its switch is on. It uses the main window's port, sent count, data
// display and hex mode. Only a regular file is taken for sending; a file
// that fails to read, or a port found closed (the device gone), ends its
// send as a failure, with a line in this window's log. Created once with
// the main window, shown modeless. GUI thread.
class TfrmFileTest : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFileTest(TForm1& main);
    ~TfrmFileTest() override;

    // ---- handlers
    void btOpenFileClick();
    void btSendFileClick();
    void btStopSendClick();
    void Timer2Timer();
    void CheckBox1Click();

    // ---- for the main window's port monitor
    bool ReceiveFileOpen() const;
    void AppendReceived(const QByteArray& bytes);

    QLineEdit* edPackLen = nullptr;
    QLineEdit* edinteval = nullptr;
    QPushButton* btOpenFile = nullptr;
    QPushButton* btSendFile = nullptr;
    QPushButton* btStopSend = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QTimer* Timer2 = nullptr;

private:
    // Writes the chunk raw to the main window's port and logs it here (its
    // head, PacketLog.h); false, nothing logged, when the port is closed
    // (its error was shown).
    bool SendFileChunk(const QByteArray& bytes);
    // Back to idle: the clock stopped, the file closed, "打开文件" enabled.
    void EndSend();
    void ShowMessage(const QString& text);

    TForm1& main_;
    std::unique_ptr<QFile> sendFile_; // open for reading while a file is chosen
    QFile receiveFile_;
    qint64 packetLength_ = 0;
    // Changes whenever a send starts or ends: a tick that ran the loop
    // finds out whether its send still runs.
    quint64 sendId_ = 0;
};
