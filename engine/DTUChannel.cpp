#include "engine/DTUChannel.h"

#include "engine/KPZCameraController.h"
#include "platform/net/UdpEndpoint.h"

TDTUChannel::TDTUChannel(TDataCenter* owner, QByteArray id, QByteArray password)
    : DTUID(std::move(id)), Password(std::move(password)), Owner(owner)
{
    InitChannel();
}

TDTUChannel::~TDTUChannel() = default;

void TDTUChannel::InitChannel()
{
    RecvBuffer.clear();
    PhoneNo.clear();
    Protocol = cpTcp;
    HeartbeatInterval = 0;
    SentInPass = 0;
    LinkIdent.clear();
    Version.clear();
    ExtraInfo.clear();
    LastSeq = 0;
    SendCount = 0;
    QueueSentCount = 0;
    ReadCount = 0;
    JpegFrame = 0;
    JpegBuffer.clear();
    JpegHasEnd = false;
    PeerAddr.clear();
    PeerPort = 0;
    LocalAddr.clear();
    LocalPort = 0;
    LogonTime = 0;
    LastUpdate = 0;
    Status = csOffline;
    PingTimeoutMs = kPingIdle;
    PingSeconds = 0;
    PingDeadline = 0;
    PingRetries = 0;
    AutoPing = false;
    AddrText.clear();
    InfoText.clear();
    UserPage.clear();
    SendQueue.clear();
    PendingData.reset();
    ConfigReply.clear();
    UpgradeReply.clear();
    ExpansionReply.clear();
    UpgradeForm = nullptr;
    Camera.reset();
    Socket = nullptr;
    VComEndpoint1.reset();
    VComEndpoint2.reset();
}

TKPZCameraController& TDTUChannel::CameraController()
{
    if (!Camera)
        Camera = std::make_unique<TKPZCameraController>(this);
    return *Camera;
}

QByteArray* TDTUChannel::ReplyOfType(int remoteType)
{
    switch (remoteType) {
    case 16: return &ConfigReply;
    case 17: return &UpgradeReply;
    case 32: return &ExpansionReply;
    default: return nullptr;
    }
}
