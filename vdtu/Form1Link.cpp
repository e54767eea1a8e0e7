// The link client: login, heartbeat, data, alarm and logout over TCP or
// UDP, and what the center sends back.
#include "vdtu/Form1.h"

#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/TcpFraming.h"
#include "platform/codec/Hex.h"
#include "platform/ui/Prompts.h"
#include "vdtu/LogTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHostInfo>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <utility>

using vdtu::ConversionError;
using vdtu::DtuTransport;

namespace {

// Unsent bytes the TCP socket may hold before a data write waits: a long
// data run then follows the pace of the connection instead of growing
// memory.
constexpr qint64 kMaxUnsentTcpBytes = 64 * 1024;
// The largest UDP payload one IPv4 datagram carries.
constexpr qsizetype kMaxUdpPayload = 65507;
constexpr int kConnectTries = 10;
constexpr int kConnectWaitMs = 100;
constexpr quint8 kAlarmCode = 0x01;

const QString& kConnectFailed = vdtu::kConnectFailedLine;

QHostAddress ResolveHost(const QString& host)
{
    QHostAddress address;
    if (address.setAddress(host))
        return address;
    if (host.trimmed().isEmpty())
        return {};
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    return {};
}

} // namespace

QByteArray TForm1::DtuId() const
{
    return vdtu::TextToBytes(Edit9->text());
}

QByteArray TForm1::BuildLoginPacket() const
{
    return vdtu::BuildDtuLogin({Edit9->text(), Edit10->text(), Edit3->text(), Edit7->text(), Edit8->text()});
}

QByteArray TForm1::BuildHeartbeatPacket() const
{
    return BuildHeartbeat(DtuId());
}

QByteArray TForm1::BuildLogoutPacket() const
{
    return BuildLogout(DtuId());
}

QByteArray TForm1::BuildAlarmPacket() const
{
    return BuildAlarm(DtuId(), kAlarmCode);
}

QByteArray TForm1::SendData() const
{
    return vdtu::DataFromMemoText(edit6->toPlainText(), cbHex->isChecked());
}

QByteArray TForm1::BuildCom1DataPacket(const QByteArray& data) const
{
    return vdtu::BuildDtuDataPacket(ptData, DtuId(), data, Protocol());
}

QByteArray TForm1::BuildCom2DataPacket(const QByteArray& data) const
{
    return vdtu::BuildDtuDataPacket(ptData2, DtuId(), data, Protocol());
}

// ------------------------------------------------------------ transports

bool TForm1::ConnectCenter(bool reopen)
{
    const int port = vdtu::StrToInt(Edit2->text());
    const bool connected = ClientSocket1->state() == QAbstractSocket::ConnectedState;
    if (reopen || !connected) {
        closingLink_ = true;
        if (connected)
            ClientSocket1->close();
        if (ClientSocket1->state() != QAbstractSocket::UnconnectedState)
            ClientSocket1->abort();
        closingLink_ = false; // the socket is closed: its disconnect has come
        tcpReceiveBuffer_.clear();
        ClientSocket1->connectToHost(Edit1->text(), quint16(port));
    }
    for (int i = 0; i < kConnectTries; ++i) {
        const auto state = ClientSocket1->state();
        // A refused or failed attempt ends early: there is nothing to wait for.
        if (state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState)
            break;
        Pause(kConnectWaitMs);
    }
    return ClientSocket1->state() == QAbstractSocket::ConnectedState;
}

TForm1::SendResult TForm1::WriteFramed(const QByteArray& packet, int retryMs,
                                       const std::function<bool()>& keepWaiting)
{
    // A length field that cannot hold the packet would make the center cut
    // the stream in the wrong places.
    const std::optional<QByteArray> framed = FramePacketChecked(packet);
    if (!framed)
        return SendResult::TooLong;
    for (;;) {
        if (ClientSocket1->state() != QAbstractSocket::ConnectedState || !keepWaiting())
            return SendResult::Failed;
        if (ClientSocket1->bytesToWrite() < kMaxUnsentTcpBytes) {
            ClientSocket1->write(*framed);
            return SendResult::Sent;
        }
        Pause(retryMs);
    }
}

TForm1::SendResult TForm1::WriteFramedNow(const QByteArray& packet)
{
    const std::optional<QByteArray> framed = FramePacketChecked(packet);
    if (!framed)
        return SendResult::TooLong;
    if (ClientSocket1->state() != QAbstractSocket::ConnectedState)
        return SendResult::Failed;
    // The socket keeps what the kernel does not take yet and sends it in
    // order, so the frame stays whole behind the data before it.
    return ClientSocket1->write(*framed) == framed->size() ? SendResult::Sent : SendResult::Failed;
}

bool TForm1::BindUdp(quint16 port)
{
    if (NMUDP1->state() == QAbstractSocket::BoundState && (port == 0 || NMUDP1->localPort() == port))
        return true;
    NMUDP1->abort();
    return NMUDP1->bind(QHostAddress(QHostAddress::AnyIPv4), port, QAbstractSocket::DontShareAddress);
}

TForm1::SendResult TForm1::SendUdpPacket(const QByteArray& packet)
{
    const int localPort = vdtu::StrToInt(Edit7->text());
    const int remotePort = vdtu::StrToInt(Edit2->text());
    if (packet.size() > kMaxUdpPayload)
        return SendResult::TooLong;
    if (!BindUdp(quint16(localPort)))
        return SendResult::Failed;
    QHostAddress remote = ResolveHost(Edit1->text());
    while (remote.isNull()) {
        const QString host = NMUDP1InvalidHost();
        if (host.isEmpty())
            return SendResult::Failed;
        remote = ResolveHost(host);
    }
    return NMUDP1->writeDatagram(packet, remote, quint16(remotePort)) == packet.size() ? SendResult::Sent
                                                                                        : SendResult::Failed;
}

QString TForm1::NMUDP1InvalidHost()
{
    return Prompts::current()
        .input(QStringLiteral("Invalid Host!"), QStringLiteral("Specify a new host:"), {}, this)
        .value_or(QString());
}

// --------------------------------------------------------------- buttons

void TForm1::btlogonClick()
{
    sentCount_ = 0;
    receivedCount_ = 0;
    UpdatePanel();
    try {
        const QByteArray packet = BuildLoginPacket();
        LoginTimer->stop(); // an earlier login's wait ends with this one
        switch (Protocol()) {
        case DtuTransport::Tcp:
            if (!ConnectCenter(true)) {
                Log(kConnectFailed);
                return;
            }
            if (WriteFramedNow(packet) == SendResult::Sent)
                LoginTimer->start();
            break;
        case DtuTransport::Udp:
            if (SendUdpPacket(packet) != SendResult::Sent)
                Log(QStringLiteral("服务器未启动服务!"));
            else
                LoginTimer->start();
            break;
        case DtuTransport::None:
            break;
        }
    } catch (const ConversionError& e) {
        ShowConversionError(e);
    }
}

void TForm1::btBeatClick()
{
    SendLinkPacket(BuildHeartbeatPacket());
}

void TForm1::btAlarmClick()
{
    SendLinkPacket(BuildAlarmPacket());
}

void TForm1::SendLinkPacket(const QByteArray& packet)
{
    try {
        if (Protocol() == DtuTransport::Tcp) {
            if (ClientSocket1->state() == QAbstractSocket::ConnectedState)
                WriteFramedNow(packet);
            else
                Log(kConnectFailed);
        } else if (Protocol() == DtuTransport::Udp) {
            SendUdpPacket(packet);
        }
    } catch (const ConversionError& e) {
        ShowConversionError(e);
    }
}

void TForm1::btDataClick()
{
    int repeatCount = 0;
    try {
        repeatCount = vdtu::StrToInt(ComboBox2->currentText());
    } catch (const ConversionError& e) {
        ShowConversionError(e);
        return;
    }
    const QByteArray data = SendData();
    LogNow(vdtu::kSendDataLine + edit6->toPlainText() + QStringLiteral("[") +
           ComboBox2->currentText() + QStringLiteral("次]"));
    try {
        if (Protocol() == DtuTransport::Tcp)
            SendDataOverTcp(data, repeatCount);
        else if (Protocol() == DtuTransport::Udp)
            SendDataOverUdp(data, repeatCount);
    } catch (const ConversionError& e) {
        ShowConversionError(e);
    }
}

void TForm1::SendDataOverTcp(const QByteArray& data, int repeatCount)
{
    if (ClientSocket1->state() != QAbstractSocket::ConnectedState) {
        Log(kConnectFailed);
        return;
    }
    // A logout pressed while a write waits on the center ends the run.
    const auto loggedIn = [this] { return IsLoggedIn(); };
    for (int i = 0; i < repeatCount; ++i) {
        for (QCheckBox* port : {CKCOM1, CKCOM2}) {
            if (!port->isChecked())
                continue;
            const QByteArray packet = port == CKCOM1 ? BuildCom1DataPacket(data) : BuildCom2DataPacket(data);
            const SendResult result = WriteFramed(packet, 10, loggedIn);
            if (result == SendResult::TooLong)
                Log(vdtu::kPacketTooLongLine);
            if (result != SendResult::Sent) {
                UpdatePanel();
                return;
            }
            sentCount_ += data.size();
        }
        if (!IsLoggedIn())
            break;
        UpdatePanel();
        Pause(10);
        if (!IsLoggedIn())
            break;
    }
    UpdatePanel();
}

void TForm1::SendDataOverUdp(const QByteArray& data, int repeatCount)
{
    for (int i = 0; i < repeatCount; ++i) {
        for (QCheckBox* port : {CKCOM1, CKCOM2}) {
            if (!port->isChecked())
                continue;
            const SendResult result =
                SendUdpPacket(port == CKCOM1 ? BuildCom1DataPacket(data) : BuildCom2DataPacket(data));
            if (result == SendResult::TooLong) {
                Log(vdtu::kPacketTooLongLine);
                UpdatePanel();
                return;
            }
            Pause(10);
            if (result == SendResult::Sent)
                sentCount_ += data.size();
        }
        UpdatePanel();
        if (!IsLoggedIn())
            break;
    }
}

void TForm1::btlogoutClick()
{
    const QByteArray packet = BuildLogoutPacket();
    try {
        if (Protocol() == DtuTransport::Tcp) {
            vdtu::StrToInt(Edit2->text());
            if (ClientSocket1->state() != QAbstractSocket::ConnectedState) {
                Log(QStringLiteral("服务器连接已经失效!"));
                SetLoggedIn(false);
                return;
            }
            WriteFramedNow(packet);
        } else if (Protocol() == DtuTransport::Udp) {
            SendUdpPacket(packet);
        }
    } catch (const ConversionError& e) {
        ShowConversionError(e);
        return;
    }
    // Logged out at once; the center's reply is not waited for.
    SetLoggedIn(false);
}

void TForm1::Button1Click()
{
    closingLink_ = true;
    ClientSocket1->close();
    // Unsent bytes delay the disconnect: it then clears the flag itself.
    if (ClientSocket1->state() == QAbstractSocket::UnconnectedState)
        closingLink_ = false;
}

// --------------------------------------------------------------- receive

void TForm1::ClientSocket1Read()
{
    tcpReceiveBuffer_ += ClientSocket1->readAll();
    // Every length a 16-bit field can hold is taken.
    TcpFrameCutter cutter(tcpReceiveBuffer_, MaxFramedPacketLength);
    QList<QByteArray> packets;
    for (TcpFrameStep step = cutter.next(); step.kind == TcpFrameStep::Packet; step = cutter.next())
        packets << step.packet;
    tcpReceiveBuffer_ = cutter.remainder();
    for (const QByteArray& packet : packets)
        RoutePacket(packet, false);
}

void TForm1::ClientSocket1Disconnect()
{
    Log(QStringLiteral("中心断开连接"));
    // Over TCP the login lives on its connection: once the center closed
    // it (it stopped, it restarted), the center holds this DTU logged out,
    // and so does the window, so that the next "登录" can be clicked. A
    // connection the window closes itself leaves the state to the operator.
    const bool ownClose = std::exchange(closingLink_, false);
    if (!ownClose && Protocol() == DtuTransport::Tcp)
        SetLoggedIn(false);
}

void TForm1::ClientSocket1Error()
{
    // Socket errors are not the operator's business: a failed connect shows
    // as "服务器连接失败!", a lost connection as its disconnect line.
}

void TForm1::NMUDP1DataReceived()
{
    while (NMUDP1->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = NMUDP1->receiveDatagram();
        RoutePacket(datagram.data(), true);
    }
}

void TForm1::RoutePacket(const QByteArray& packet, bool fromUdp)
{
    if (packet.isEmpty())
        return;
    const QByteArray body = packet.mid(1);
    switch (quint8(packet.at(0))) {
    case ptLogin:
        ShowLoginReply(packet);
        break;
    case ptHeartbeat:
        ShowHeartbeatReply(packet);
        break;
    case ptData:
        ShowCom1Data(body);
        break;
    case ptData2:
        if (!fromUdp)
            ShowCom2Data(body);
        break;
    default:
        // Pings and remote requests get no answer from the virtual DTU.
        break;
    }
}

void TForm1::ShowLoginReply(const QByteArray& packet)
{
    const std::optional<CenterReply> reply = ParseCenterReply(packet);
    if (!reply)
        return;
    LoginTimer->stop();
    if (reply->status == lsRefused) {
        LogNow(QStringLiteral(" 登陆失败"));
    } else if (reply->status == lsAccepted) {
        LogNow(QStringLiteral(" 登陆成功"));
        SetLoggedIn(true);
    }
}

void TForm1::LoginTimerTimer()
{
    // A center refuses a wrong password with an answer, but an ID it does
    // not know (or one whose identity another DTU still holds) with none.
    if (!IsLoggedIn())
        LogNow(QStringLiteral(" 登陆失败,中心无应答"));
}

void TForm1::ShowHeartbeatReply(const QByteArray& packet)
{
    const std::optional<CenterReply> reply = ParseCenterReply(packet);
    if (!reply)
        return;
    if (reply->status == lsAccepted) {
        LogNow(QStringLiteral(" 心跳成功"));
    } else if (reply->status == lsRelogin) {
        if (reply->id == AnonymousDtuId())
            Log(QStringLiteral("数据发送失败，中心要求重新登陆"));
        else
            LogNow(QStringLiteral(" 心跳失败"));
    }
}

void TForm1::ShowCom1Data(const QByteArray& data)
{
    ShowCenterData(data, QStringLiteral(" 收到中心给COM1数据:"), cbReceive->isChecked());
}

void TForm1::ShowCom2Data(const QByteArray& data)
{
    ShowCenterData(data, QStringLiteral(" 收到中心给COM2数据:"), true);
}

void TForm1::ShowCenterData(const QByteArray& data, const QString& what, bool show)
{
    receivedCount_ += data.size();
    UpdatePanel();
    if (show) {
        QString line = what;
        if (cbHex->isChecked())
            line += QStringLiteral("{") + BytesToHex(data) + QStringLiteral("}");
        LogNow(line + vdtu::BytesToLogText(data));
    }
    if (XModem1->isOpen())
        XModem1->write(data);
}
