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
    while (!serialBuffer_.isEmpty()) {
        const QByteArray chunk = serialBuffer_.takeChunk(vdtu::MaxRelayChunk);
        LogNow(vdtu::kSendDataLine + vdtu::BytesToLogText(chunk));
        if (!SendSerialChunk(chunk)) {
            // Kept for the next relay instead of being lost.
            serialBuffer_.putBack(chunk);
            break;
        }
    }
    UpdatePanel();
    relaying_ = false;
}

bool TForm1::SendSerialChunk(const QByteArray& chunk)
{
    try {
        switch (Protocol()) {
        case vdtu::DtuTransport::Tcp:
            if (!ConnectCenter(false)) {
                Log(vdtu::kConnectFailedLine);
                return false;
            }
            return WriteFramed(BuildCom1DataPacket(chunk), 20) == WriteResult::Sent;
        case vdtu::DtuTransport::Udp: {
            const bool sent = SendUdpPacket(BuildCom1DataPacket(chunk));
            Pause(10);
            return sent;
        }
        case vdtu::DtuTransport::None:
            return false;
        }
    } catch (const vdtu::ConversionError& e) {
        ShowConversionError(e);
    }
    return false;
}
