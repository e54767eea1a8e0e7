// File sending: an opened file goes to the center as first-port data, one
// packet of the chosen length per tick of Timer2.
#include "vdtu/Form1.h"

#include "platform/ui/Prompts.h"
#include "vdtu/LogTexts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kMaxInterval = 100000;
constexpr int kMaxPacketLength = 100000;

} // namespace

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
    packetLength_ = qMax(packetLength, 0);
    // A timer with no interval never fires.
    if (interval > 0)
        Timer2->start();
    edinteval->clear();
    edPackLen->clear();
    btStopSend->setEnabled(true);
    btSendFile->setEnabled(false);
}

void TForm1::Timer2Timer()
{
    Timer2->stop();
    const QByteArray bytes = sendFile_.read(packetLength_);
    SendFilePacket(bytes);
    // The send keeps the loop running: a stop pressed meanwhile has closed
    // the file, and the timer stays off.
    if (!sendFile_.isOpen())
        return;
    if (bytes.size() < packetLength_) {
        CloseSendFile();
        Memo2->appendPlainText(QStringLiteral("文件发送完毕!"));
        btStopSend->setEnabled(false);
        btOpenFile->setEnabled(true);
        return;
    }
    Timer2->start();
}

void TForm1::SendFilePacket(const QByteArray& bytes)
{
    Memo2->appendPlainText(NowText() + vdtu::kSendDataLine + vdtu::BytesToLogText(bytes));
    try {
        switch (Protocol()) {
        case vdtu::DtuTransport::Tcp:
            if (!ConnectCenter(false)) {
                Memo2->appendPlainText(vdtu::kConnectFailedLine);
                break;
            }
            switch (WriteFramed(BuildCom1DataPacket(bytes), 20)) {
            case WriteResult::Sent:
                sentCount_ += bytes.size();
                break;
            case WriteResult::TooLong:
                Memo2->appendPlainText(vdtu::kPacketTooLongLine);
                break;
            case WriteResult::ConnectionGone:
                break;
            }
            break;
        case vdtu::DtuTransport::Udp:
            if (SendUdpPacket(BuildCom1DataPacket(bytes)))
                sentCount_ += bytes.size();
            break;
        case vdtu::DtuTransport::None:
            break;
        }
    } catch (const vdtu::ConversionError& e) {
        ShowConversionError(e);
    }
    UpdatePanel();
}

void TForm1::btStopSendClick()
{
    Timer2->stop();
    btOpenFile->setEnabled(true);
    btStopSend->setEnabled(false);
    CloseSendFile();
}

void TForm1::CloseSendFile()
{
    if (sendFile_.isOpen())
        sendFile_.close();
}
