#pragma once
#include "engine/HostEventQueue.h"

#include <QByteArray>
#include <QByteArrayView>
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

// What a DTU needs only once it uses a rarer feature (camera images,
// stored remote replies, the user page, the firmware dialog, virtual COM
// ports): made on first use, so that a fleet that never uses them carries
// one pointer per DTU for all of it.
struct TDTUChannelExtras {
    QByteArray JpegBuffer;
    uint16_t JpegFrame = 0;
    bool JpegHasEnd = false;        // JpegBuffer holds FF D9 somewhere
    QByteArray UserPage;
    QByteArray ConfigReply;
    QByteArray UpgradeReply;
    QByteArray ExpansionReply;
    QWidget* UpgradeForm = nullptr; // the DTU's firmware download dialog
    std::unique_ptr<TKPZCameraController> Camera;
    std::unique_ptr<quori::net::UdpEndpoint> VComEndpoint1;
    std::unique_ptr<quori::net::UdpEndpoint> VComEndpoint2;
};

// One registered DTU: what the engine knows of it. Owned by the engine's
// DtuList (and, once removed while a handler of its events is on the stack,
// by the engine until that returns). Fields written by the drive thread or
// read by it (SendQueue, Socket, Status, QueueSentCount) change only under
// the engine Lock; the rest belong to the loop thread. What the DTU sends
// reaches the host in the DTU's order through Events, whose class states
// the rules.
class TDTUChannel {
public:
    static constexpr int kPasswordLength = 6;
    static constexpr int kPhoneCapacity = 16; // the width of a login's phone field

    TDTUChannel(TDataCenter* owner, QByteArray id, QByteArrayView password);
    ~TDTUChannel();
    TDTUChannel(const TDTUChannel&) = delete;
    TDTUChannel& operator=(const TDTUChannel&) = delete;

    // Resets every field but the ID, password and owner to its state right
    // after registration.
    void InitChannel();

    QByteArray DTUID;               // 8 bytes, compared exactly
    QByteArray RecvBuffer;          // TCP reassembly of the bound connection
    QByteArray LinkIdent;           // identity text of the last login
    QByteArray Version;             // version text of the last login
    QByteArray ExtraInfo;           // extra information of a TCP login
    QByteArray AddrText;
    QByteArray InfoText;
    QString PeerAddr;               // dotted public address
    // Framed TCP packets not yet started, in send order. A packet the
    // connection took part of has left it: the connection keeps its rest.
    QList<QByteArray> SendQueue;
    std::optional<QByteArray> PendingData; // the one pending upstream payload
    TDataCenter* Owner = nullptr;
    quori::net::TcpConnection* Socket = nullptr;
    int64_t LogonTime = 0;          // ms since the epoch; 0 = never
    int64_t LastUpdate = 0;         // ms since the epoch; 0 = never
    int64_t PingDeadline = 0;       // ms since the epoch
    uint32_t LastSeq = 0;
    uint32_t SendCount = 0;
    uint32_t QueueSentCount = 0;
    uint32_t ReadCount = 0;
    uint32_t SentInPass = 0;        // drive pass that last sent it a queued packet
    int32_t PeerPort = 0;
    int32_t LocalPort = 0;
    uint32_t LocalIPv4 = 0;         // the DTU's own address from its login, first octet highest
    int32_t Status = csOffline;
    int32_t PingTimeoutMs = kPingIdle;
    int32_t PingSeconds = 0;
    int32_t PingRetries = 0;
    uint16_t HeartbeatInterval = 0; // seconds
    uint8_t Protocol = cpTcp;       // transport of the last login
    bool HasLocalAddr = false;      // a login reported LocalIPv4
    bool AutoPing = false;
    // Its events that wait for the host, in its order.
    HostEventQueue Events;

    QByteArrayView Password() const { return {password_, kPasswordLength}; }
    bool PasswordIs(QByteArrayView password) const { return password == Password(); }
    // The trimmed phone text of the last login.
    QByteArrayView PhoneNo() const { return {phone_, phoneLength_}; }
    // Keeps at most kPhoneCapacity bytes, all a login can carry.
    void SetPhoneNo(QByteArrayView phone);
    // The DTU's own address in dotted form, empty while no login reported it.
    QString LocalAddr() const;

    // The rarer fields, made on first use.
    TDTUChannelExtras& Extras();
    // The rarer fields if any was ever needed, else null.
    TDTUChannelExtras* ExtrasIfAny() const { return extras_.get(); }
    // Stored reply of a remote type (16, 17, 32), to store into or take
    // from, or null for another type.
    QByteArray* ReplyOfType(int remoteType);
    // The same to look at only: empty while none was stored, without making
    // the rarer fields.
    const QByteArray* StoredReplyOfType(int remoteType) const;
    // The camera controller, made when first needed.
    TKPZCameraController& CameraController();
    // The camera controller if one was made, else null.
    TKPZCameraController* CameraIfAny() const { return extras_ ? extras_->Camera.get() : nullptr; }

private:
    std::unique_ptr<TDTUChannelExtras> extras_;
    char password_[kPasswordLength];
    char phone_[kPhoneCapacity];
    uint8_t phoneLength_ = 0;
};
