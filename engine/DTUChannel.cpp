/*
 * Holds one registered DTU. The constructor fixes the ID and password, then InitChannel resets
 * every other field. The rarer fields live in extras, which are made on first use and published
 * under the owner's Lock. The camera and the stored replies hang off the extras. ReplyOfType
 * creates the extras, while StoredReplyOfType and the IfAny accessors never do.
 */
#include "engine/DTUChannel.h"

#include "engine/DataCenter.h"
#include "engine/KPZCameraController.h"
#include "engine/protocol/LoginPacket.h"
#include "platform/net/UdpEndpoint.h"

#include <algorithm>
#include <mutex>

TDTUChannel::TDTUChannel(TDataCenter* owner, QByteArray id, QByteArrayView password)
    : DTUID(std::move(id)), Owner(owner)
{
    // Registration admits 6-byte passwords only; anything else is padded
    // with zeros rather than read past its end.
    std::fill(std::begin(password_), std::end(password_), '\0');
    // For example, a 4-byte "abcd" is stored as abcd followed by two zeros, and an 8-byte password
    // keeps its first 6 bytes.
    std::copy_n(password.data(), std::min<qsizetype>(password.size(), kPasswordLength), password_);
    InitChannel();
}

TDTUChannel::~TDTUChannel() = default;

void TDTUChannel::InitChannel()
{
    RecvBuffer.clear();
    phoneLength_ = 0;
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
    PeerAddr.clear();
    PeerPort = 0;
    LocalIPv4 = 0;
    HasLocalAddr = false;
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
    SendQueue.clear();
    PendingData.reset();
    Socket = nullptr;
    // Resetting the extras frees the camera, the stored replies, the user page and both virtual
    // COM endpoints together.
    extras_.reset();
}

void TDTUChannel::SetPhoneNo(QByteArrayView phone)
{
    // Longer text is cut to 16 bytes, so the length always fits uint8_t and phone_.
    phoneLength_ = uint8_t(std::min<qsizetype>(phone.size(), kPhoneCapacity));
    std::copy_n(phone.data(), phoneLength_, phone_);
}

QString TDTUChannel::LocalAddr() const
{
    return HasLocalAddr ? DottedIPv4(LocalIPv4) : QString();
}

TDTUChannelExtras& TDTUChannel::Extras()
{
    if (!extras_) {
        // A download worker looks at them under the lock.
        auto made = std::make_unique<TDTUChannelExtras>();
        // A channel without an owner has no lock to take.
        if (Owner) {
            std::lock_guard<std::recursive_mutex> guard(Owner->Lock);
            extras_ = std::move(made);
        } else {
            extras_ = std::move(made);
        }
    }
    return *extras_;
}

TKPZCameraController& TDTUChannel::CameraController()
{
    TDTUChannelExtras& x = Extras();
    // The controller is made on the first call and bound to this channel.
    if (!x.Camera)
        x.Camera = std::make_unique<TKPZCameraController>(this);
    return *x.Camera;
}

QByteArray* TDTUChannel::ReplyOfType(int remoteType)
{
    switch (remoteType) {
    // Even a store creates the extras. Any type other than 16, 17 or 32 gives null.
    case 16: return &Extras().ConfigReply;
    case 17: return &Extras().UpgradeReply;
    case 32: return &Extras().ExpansionReply;
    default: return nullptr;
    }
}

const QByteArray* TDTUChannel::StoredReplyOfType(int remoteType) const
{
    // This one shared empty array stands for an unmade reply, so callers read size 0 without
    // creating the extras.
    static const QByteArray none;
    switch (remoteType) {
    case 16: return extras_ ? &extras_->ConfigReply : &none;
    case 17: return extras_ ? &extras_->UpgradeReply : &none;
    case 32: return extras_ ? &extras_->ExpansionReply : &none;
    default: return nullptr;
    }
}
