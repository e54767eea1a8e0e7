#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class TDataCenter;
class TKPZCameraController;
class QWidget;
namespace quori::net {
class TcpConnection;
class UdpEndpoint;
}

enum ChannelStatus : int32_t { csOffline = 0, csDisconnected = 1, csOnline = 2 };
enum ChannelProtocol : uint8_t { cpTcp = 0, cpUdp = 1 };

// Idle value of PingTimeoutMs: a ping runs exactly while it is above 0.
constexpr int32_t kPingIdle = -10000;

// One registered DTU: what the engine knows of it. Owned by the engine's
// DtuList. Fields written by the drive thread or read by it (SendQueue,
// Socket, Status, QueueSentCount) change only under the engine Lock; the
// rest belong to the loop thread.
class TDTUChannel {
public:
    TDTUChannel(TDataCenter* owner, QByteArray id, QByteArray password);
    ~TDTUChannel();
    TDTUChannel(const TDTUChannel&) = delete;
    TDTUChannel& operator=(const TDTUChannel&) = delete;

    // Resets every field but the ID, password and owner to its state right
    // after registration.
    void InitChannel();

    QByteArray RecvBuffer;          // TCP reassembly of the bound connection
    QByteArray DTUID;               // 8 bytes, compared exactly
    QByteArray Password;            // 6 bytes
    QByteArray PhoneNo;             // trimmed phone text of the last login
    uint8_t Protocol = cpTcp;       // transport of the last login
    uint16_t HeartbeatInterval = 0; // seconds
    uint32_t SentInPass = 0;        // drive pass that last sent it a queued packet
    QByteArray LinkIdent;           // identity text of the last login
    QByteArray Version;             // version text of the last login
    QByteArray ExtraInfo;           // extra information of a TCP login
    uint32_t LastSeq = 0;
    uint32_t SendCount = 0;
    uint32_t QueueSentCount = 0;
    uint32_t ReadCount = 0;
    uint16_t JpegFrame = 0;
    QByteArray JpegBuffer;
    bool JpegHasEnd = false;        // JpegBuffer holds FF D9 somewhere
    QString PeerAddr;               // dotted public address
    int32_t PeerPort = 0;
    QString LocalAddr;              // the DTU's own address from its login
    int32_t LocalPort = 0;
    int64_t LogonTime = 0;          // ms since the epoch; 0 = never
    int64_t LastUpdate = 0;         // ms since the epoch; 0 = never
    int32_t Status = csOffline;
    int32_t PingTimeoutMs = kPingIdle;
    int32_t PingSeconds = 0;
    int64_t PingDeadline = 0;       // ms since the epoch
    int32_t PingRetries = 0;
    bool AutoPing = false;
    QByteArray AddrText;
    QByteArray InfoText;
    QByteArray UserPage;
    TDataCenter* Owner = nullptr;
    // Framed TCP packets not yet started, in send order. A packet the
    // connection took part of has left it: the connection keeps its rest.
    QList<QByteArray> SendQueue;
    std::optional<QByteArray> PendingData; // the one pending upstream payload
    QByteArray ConfigReply;
    QByteArray UpgradeReply;
    QByteArray ExpansionReply;
    QWidget* UpgradeForm = nullptr;       // the DTU's firmware download dialog
    // Made at the DTU's first snapshot: none is an idle controller, which a
    // fleet of DTUs without cameras then costs nothing.
    std::unique_ptr<TKPZCameraController> Camera;
    quori::net::TcpConnection* Socket = nullptr;
    std::unique_ptr<quori::net::UdpEndpoint> VComEndpoint1;
    std::unique_ptr<quori::net::UdpEndpoint> VComEndpoint2;

    // Stored reply of a remote type (16, 17, 32), or null for another type.
    QByteArray* ReplyOfType(int remoteType);
    // The camera controller, made when first needed.
    TKPZCameraController& CameraController();
};
