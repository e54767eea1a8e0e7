// File sending: an opened file goes to the center as first-port data, one
// packet of the chosen length per tick of Timer2.
#include "vdtu/Form1.h"

#include "platform/ui/Prompts.h"
#include "vdtu/LogTexts.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Upper bound in milliseconds for the packet interval; larger values are refused with a message,
// while negative ones are not caught here.
constexpr int kMaxInterval = 100000;
constexpr int kMaxPacketLength = 100000;

} // namespace

// A cancelled dialog leaves the current file open. Otherwise the previous file is closed before
// the new one is opened read-only, so a failed open leaves no file and a label that says so.
void TForm1::btOpenFileClick()
{
    const std::optional<QString> path =
        Prompts::current().openFileName(QStringLiteral("选择文件"), QString(), QStringLiteral("*.*"), this);
    if (!path)
        return;
    CloseSendFile();
    sendFile_.setFileName(*path);
    if (!sendFile_.open(QIODevice::ReadOnly)) {
        ShowMessage(QStringLiteral("读取文件失败!"));
        return;
    }
    ShowOpenFileName();
    btSendFile->setEnabled(true);
    btOpenFile->setEnabled(false);
}

void TForm1::btSendFileClick()
{
    if (!IsLoggedIn()) {
        ShowMessage(QStringLiteral("请先登录中心"));
        return;
    }
    if (edPackLen->text().isEmpty()) {
        ShowMessage(QStringLiteral("请输入包长度"));
        return;
    }
    if (edinteval->text().isEmpty()) {
        ShowMessage(QStringLiteral("请输入时间间隔"));
        return;
    }
    int interval = 0;
    int packetLength = 0;
    // Both fields are parsed before either is used, so a bad value in either one starts nothing.
    try {
        interval = vdtu::StrToInt(edinteval->text());
        packetLength = vdtu::StrToInt(edPackLen->text());
    } catch (const vdtu::ConversionError& e) {
        ShowConversionError(e);
        return;
    }
    if (interval > kMaxInterval) {
        ShowMessage(QStringLiteral("最大延时不能超过100000ms"));
        return;
    }
    if (packetLength > kMaxPacketLength) {
        ShowMessage(QStringLiteral("最大包长度不能超过100000字节"));
        return;
    }
    Timer2->setInterval(interval);
    // A negative length is clamped to zero bytes per packet.
    packetLength_ = qMax(packetLength, 0);
    // A new run number lets ticks and waits from an earlier run see that they are stale.
    ++fileRun_;
    // A timer with no interval never fires.
    if (interval > 0)
        Timer2->start();
    // The fields are emptied, so each send needs fresh values.
    edinteval->clear();
    edPackLen->clear();
    btStopSend->setEnabled(true);
    btSendFile->setEnabled(false);
}

// The timer is stopped while the packet goes out, so no second tick starts during the send's
// pauses. It is restarted only if the run continues. Example: with a length of 100, a 250-byte
// file goes as 100, 100 and 50 bytes, and 50 < 100 ends the run. A 200-byte file sends an empty
// last packet.
void TForm1::Timer2Timer()
{
    Timer2->stop();
    const quint64 run = fileRun_;
    const QByteArray bytes = sendFile_.read(packetLength_);
    const bool goesOn = SendFilePacket(bytes, run);
    // The send keeps the loop running: a stop pressed meanwhile ended this
    // run, and whatever was done since (another file opened) is not ours.
    if (fileRun_ != run)
        return;
    if (!goesOn) {
        StopFileSend();
        return;
    }
    if (bytes.size() < packetLength_) {
        StopFileSend();
        FileLog(QStringLiteral("文件发送完毕!"));
        return;
    }
    Timer2->start();
}

// Returns false only for a bad setting or an oversized packet. A failed connect or write returns
// true, so the run goes on at the next tick.
bool TForm1::SendFilePacket(const QByteArray& bytes, quint64 run)
{
    FileLog(NowText() + vdtu::kSendDataLine + vdtu::BytesToLogText(bytes));
    SendResult result = SendResult::Failed;
    try {
        switch (Protocol()) {
        case vdtu::DtuTransport::Tcp:
            if (!ConnectCenter(false)) {
                // Dropped; the next tick tries the connection again.
                FileLog(vdtu::kConnectFailedLine);
                break;
            }
            // While the socket holds too many unsent bytes, the write waits in 20 ms steps. It
            // gives up once the run number changes.
            result = WriteFramed(BuildCom1DataPacket(bytes), 20, [this, run] { return fileRun_ == run; });
            break;
        case vdtu::DtuTransport::Udp:
            result = SendUdpPacket(BuildCom1DataPacket(bytes));
            break;
        case vdtu::DtuTransport::None:
            break;
        }
    } catch (const vdtu::ConversionError& e) {
        ShowConversionError(e);
        return false;
    }
    // Only payload bytes are counted, not the framing.
    if (result == SendResult::Sent)
        sentCount_ += bytes.size();
    UpdatePanel();
    if (result == SendResult::TooLong) {
        FileLog(vdtu::kPacketTooLongLine);
        return false;
    }
    return true;
}

void TForm1::btStopSendClick()
{
    StopFileSend();
}

// Raising the run number makes a send that is still waiting, and the tick that started it, give
// up. The send button stays disabled until a file is opened again.
void TForm1::StopFileSend()
{
    ++fileRun_;
    Timer2->stop();
    btOpenFile->setEnabled(true);
    btStopSend->setEnabled(false);
    CloseSendFile();
}

void TForm1::CloseSendFile()
{
    if (sendFile_.isOpen())
        sendFile_.close();
    // The label is refreshed even when no file was open.
    ShowOpenFileName();
}

void TForm1::ShowOpenFileName()
{
    if (!sendFile_.isOpen()) {
        lbFileName->setText(QStringLiteral("文件：（未打开）"));
        lbFileName->setToolTip(QString());
        return;
    }
    // The label shows only the file name; the tooltip holds the full path.
    lbFileName->setText(QStringLiteral("文件：") + QFileInfo(sendFile_.fileName()).fileName());
    lbFileName->setToolTip(sendFile_.fileName());
}
