// Serial emulation: bytes from a local serial port go to the center as
// first-port data once the port falls silent; the center's data for either
// port goes out of it (Form1Link.cpp writes it).
#include "vdtu/Form1.h"

#include "vdtu/LogTexts.h"
#include "vdtu/SerialDevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPort>
#include <QTimer>

namespace {

// Empty polls after which the collected bytes go out: 50 to 200 ms after
// the port falls silent.
constexpr int kQuietPolls = 3;

} // namespace

void TForm1::VComClick()
{
    if (XModem1->isOpen())
        XModem1->close();
    if (!VCom->isChecked()) {
        Label6->clear();
        return;
    }
    const QString name = Edit4->text();
    const QString baud = vdtu::BaudRateText(ComboBox3->currentText());
    XModem1->setPortName(vdtu::SerialDevicePath(name));
    XModem1->setBaudRate(baud.toInt());
    XModem1->setDataBits(QSerialPort::Data8);
    XModem1->setParity(QSerialPort::NoParity);
    XModem1->setStopBits(QSerialPort::OneStop);
    XModem1->setFlowControl(QSerialPort::NoFlowControl);
    if (XModem1->open(QIODevice::ReadWrite))
        Label6->setText(name + QStringLiteral("打开成功，") + QStringLiteral("BaudRate=") + baud);
    else
        Label6->setText(name + QStringLiteral("打开失败!"));
}

void TForm1::XModem1Error(QSerialPort::SerialPortError error)
{
    // A line that is gone (the peer hung up, the adapter was pulled) keeps
    // reporting the same error at every poll: close it once instead.
    const bool lineGone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
                          error == QSerialPort::WriteError;
    if (!lineGone || !XModem1->isOpen() || portClosePending_)
        return;
    portClosePending_ = true;
    // Closed from the loop, not from inside the port's own notification.
    QTimer::singleShot(0, this, [this] {
        portClosePending_ = false;
        if (!XModem1->isOpen())
            return;
        XModem1->close();
        VCom->setChecked(false);
        Label6->setText(Edit4->text() + QStringLiteral("已断开!"));
    });
}

void TForm1::Timer1Timer()
{
    // Bytes that arrive while logged out stay in the port until a login.
    if (!XModem1->isOpen() || !IsLoggedIn() || relaying_)
        return;
    const QByteArray bytes = serialBuffer_.room() > 0 ? XModem1->read(serialBuffer_.room()) : QByteArray();
    if (!bytes.isEmpty()) {
        serialBuffer_.append(bytes);
        return;
    }
    if (++emptyPolls_ <= kQuietPolls)
        return;
    emptyPolls_ = 0;
    if (!serialBuffer_.isEmpty())
        RelaySerialBuffer();
}

void TForm1::RelaySerialBuffer()
{
    // The sends below keep the loop running; the ticks in between must not
    // start a second relay of the same buffer.
    relaying_ = true;
    try {
        while (!serialBuffer_.isEmpty()) {
            const QByteArray chunk = serialBuffer_.takeChunk(vdtu::MaxRelayChunk);
            LogNow(vdtu::kSendDataLine + vdtu::BytesToLogText(chunk));
            if (SendSerialChunk(chunk) == SendResult::Failed) {
                // Kept for the next relay instead of being lost.
                serialBuffer_.putBack(chunk);
                break;
            }
        }
    } catch (const vdtu::ConversionError& e) {
        // A setting that is no number ends the relay of this burst: kept,
        // it would raise the same error at every quiet poll.
        serialBuffer_.clear();
        ShowConversionError(e);
    }
    UpdatePanel();
    relaying_ = false;
}

TForm1::SendResult TForm1::SendSerialChunk(const QByteArray& chunk)
{
    switch (Protocol()) {
    case vdtu::DtuTransport::Tcp:
        if (!ConnectCenter(false)) {
            Log(vdtu::kConnectFailedLine);
            return SendResult::Failed;
        }
        return WriteFramed(BuildCom1DataPacket(chunk), 20, [this] { return IsLoggedIn(); });
    case vdtu::DtuTransport::Udp: {
        const SendResult result = SendUdpPacket(BuildCom1DataPacket(chunk));
        Pause(10);
        return result;
    }
    case vdtu::DtuTransport::None:
        break;
    }
    return SendResult::Failed;
}
