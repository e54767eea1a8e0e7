#include "engine/DataCenter.h"

#include "engine/CMPPSet.h"
#include "engine/DriveThread.h"
#include "engine/EngineEvents.h"
#include "engine/KPZCameraController.h"
#include "engine/Quorilink.h"
#include "platform/net/TcpServer.h"
#include "platform/net/UdpEndpoint.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>
#include <utility>

namespace {
constexpr int kUdpSendBuffer = 2162;
}

QString FormatEngineTime(int64_t ms)
{
    if (ms == 0)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

TDataCenter::TDataCenter(TQuorilink* owner) : Owner(owner), Clock(&defaultClock_) {}

TDataCenter::~TDataCenter()
{
    if (DtuList)
        RemoveAllDTUs();
}

EngineEvents& TDataCenter::Events() const
{
    static NullEngineEvents silent;
    return Owner ? Owner->events() : silent;
}

// ------------------------------------------------------------- life cycle

void TDataCenter::InitCenter(const QString& name)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Lock); // the drive thread reads it
        StopFlag = 0;
    }
    QThread::msleep(200);
    EngineName = name;
    if (DtuList)
        return;
    if (qEnvironmentVariableIsSet("QUORI_AUTO_REGISTER_PREFIX"))
        AutoRegisterPrefix = qgetenv("QUORI_AUTO_REGISTER_PREFIX");
    DtuList = std::make_unique<std::vector<std::unique_ptr<TDTUChannel>>>();
    SocketSet = std::make_unique<TCMPPSet>(this);
    DataFormat = dfBinary;
    setActive(false);
    SetLastError(0, QString());
}

void TDataCenter::SetLastError(int code, const QString& text)
{
    // A firmware download worker records a missing DTU too.
    std::lock_guard<std::recursive_mutex> guard(Lock);
    LastErrorCode = code;
    LastErrorText = text;
}

int32_t TDataCenter::LastError()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return LastErrorCode;
}

void TDataCenter::SetPeerPort(TDTUChannel* channel, int port)
{
    // Only the loop thread writes it, so it may compare without the lock.
    if (channel->PeerPort == port)
        return;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    channel->PeerPort = port;
}

void TDataCenter::RecordNotFound(const QByteArray& id)
{
    SetLastError(1004, QStringLiteral("队列中没有找到DTUID=") + QString::fromLatin1(id) + QStringLiteral("的DTU"));
}

// -------------------------------------------------------------- registry

size_t TDataCenter::LowerBound(const QByteArray& id) const
{
    auto& list = *DtuList;
    auto it = std::lower_bound(list.begin(), list.end(), id,
                               [](const std::unique_ptr<TDTUChannel>& c, const QByteArray& key) { return c->DTUID < key; });
    return size_t(it - list.begin());
}

int TDataCenter::RegisterDTU(const QByteArray& id, const QByteArray& password)
{
    if (id.size() != 8) {
        SetLastError(1001, QStringLiteral("DTUID长度非法"));
        return -1;
    }
    if (password.size() != 6) {
        SetLastError(1002, QStringLiteral("DTU登录密码长度非法"));
        return -2;
    }
    if (FindDTU(id)) {
        SetLastError(1003, QStringLiteral("DTUID重复"));
        return -3;
    }
    auto channel = std::make_unique<TDTUChannel>(this, id, password);
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        const size_t pos = LowerBound(id);
        byId_.insert(channel.get());
        DtuList->insert(DtuList->begin() + ptrdiff_t(pos), std::move(channel));
    }
    SetLastError(0, QString());
    return 0;
}

void TDataCenter::ReleaseChannel(TDTUChannel* channel)
{
    SetLinkIdent(channel, QByteArray());
    channel->Events.drop();
    ForgetQueued(channel);
    channel->SendQueue.clear();
    channel->PendingData.reset();
    if (TDTUChannelExtras* x = channel->ExtrasIfAny()) {
        x->Camera.reset();
        x->VComEndpoint1.reset();
        x->VComEndpoint2.reset();
    }
}

int TDataCenter::RemoveDTU(const QByteArray& idOfCaller)
{
    // Our own copy: the caller's may be the channel's DTUID, which goes
    // with the channel when the host removes it from the disconnect event.
    const QByteArray id = idOfCaller;
    if (!FindDTU(id))
        return -1;
    // Without the lock: the close tells the host, whose handler may do
    // anything, and may already remove the DTU.
    CloseLink(id);
    std::unique_ptr<TDTUChannel> gone;
    {
        // The drive thread and download workers look DTUs up under the lock.
        std::lock_guard<std::recursive_mutex> guard(Lock);
        TDTUChannel* channel = FindDTU(id);
        if (!channel)
            return 0;
        ReleaseChannel(channel);
        if (channel->Socket) {
            channel->Socket->userData = nullptr;
            channel->Socket = nullptr;
        }
        byId_.erase(channel);
        const auto at = DtuList->begin() + ptrdiff_t(LowerBound(id));
        gone = std::move(*at);
        DtuList->erase(at);
    }
    // A handler of its events is still on the stack: it goes once that
    // returns.
    if (gone->Events.busy()) {
        gone->Events.retired = true;
        retired_.push_back(std::move(gone));
    }
    return 0;
}

void TDataCenter::RemoveAllDTUs()
{
    if (!DtuList)
        return;
    // Exactly those registered now: a handler of a disconnect may add one.
    std::vector<QByteArray> ids;
    ids.reserve(DtuList->size());
    for (const auto& c : *DtuList)
        ids.push_back(c->DTUID);
    for (const QByteArray& id : ids)
        RemoveDTU(id);
}

TDTUChannel* TDataCenter::FindDTU(const QByteArray& id) const
{
    return byId_.find(id);
}

TDTUChannel* TDataCenter::FindDTUByIdent(const QByteArray& ident) const
{
    if (!DtuList)
        return nullptr;
    if (ident.isEmpty()) {
        for (const auto& c : *DtuList)
            if (c->LinkIdent.isEmpty())
                return c.get();
        return nullptr;
    }
    // The first in list order is the one with the lowest ID.
    TDTUChannel* first = nullptr;
    identIndex_.forEach(ident, [&](TDTUChannel* c) {
        if (!first || c->DTUID < first->DTUID)
            first = c;
    });
    return first;
}

void TDataCenter::SetLinkIdent(TDTUChannel* channel, const QByteArray& ident)
{
    if (channel->LinkIdent == ident)
        return;
    if (!channel->LinkIdent.isEmpty())
        identIndex_.erase(channel);
    channel->LinkIdent = ident;
    if (!ident.isEmpty())
        identIndex_.insert(channel);
}

int TDataCenter::IndexOfDTU(const QByteArray& id) const
{
    if (!DtuList)
        return -1;
    const size_t pos = LowerBound(id);
    if (pos < DtuList->size() && (*DtuList)[pos]->DTUID == id)
        return int(pos);
    return -1;
}

int TDataCenter::IndexOfPhone(const QByteArray& phone) const
{
    if (!DtuList)
        return -1;
    for (size_t i = 0; i < DtuList->size(); ++i)
        if ((*DtuList)[i]->PhoneNo() == QByteArrayView(phone))
            return int(i);
    return -1;
}

QByteArray TDataCenter::IDAt(int position) const
{
    if (!DtuList || position < 0 || size_t(position) >= DtuList->size())
        return QByteArray();
    return (*DtuList)[size_t(position)]->DTUID;
}

int TDataCenter::CountDTUs() const
{
    return DtuList ? int(DtuList->size()) : 0;
}

int TDataCenter::CountOnline() const
{
    if (!DtuList)
        return -1;
    return int(std::count_if(DtuList->begin(), DtuList->end(),
                             [](const std::unique_ptr<TDTUChannel>& c) { return c->Status == csOnline; }));
}

bool TDataCenter::IsOnline(const QByteArray& id) const
{
    const TDTUChannel* c = FindDTU(id);
    return c && c->Status == csOnline;
}

QByteArray TDataCenter::VersionOf(const QByteArray& id) const
{
    const TDTUChannel* c = FindDTU(id);
    return c ? c->Version : QByteArray();
}

void TDataCenter::MarkOffline(TDTUChannel* channel)
{
    std::lock_guard<std::recursive_mutex> guard(Lock); // the drive thread reads it
    channel->Status = csOffline;
}

int TDataCenter::GetDTUInfo(const QByteArray& id, DTUInfo& out) const
{
    const TDTUChannel* c = FindDTU(id);
    if (!c) {
        out.PhoneNo.clear();
        out.Protocol.clear();
        out.Sin_Addr.clear();
        out.Local_Addr.clear();
        out.Logon_Time.clear();
        out.Update_Time.clear();
        return -1;
    }
    out.PhoneNo = c->PhoneNo().toByteArray();
    out.Protocol = (c->Protocol == cpUdp ? QByteArray("UDP Ver=") : QByteArray("TCP Ver=")) + c->Version;
    out.Sin_Addr = c->PeerAddr;
    out.Sin_Port = c->PeerPort;
    out.Local_Addr = c->LocalAddr();
    out.Local_Port = c->LocalPort;
    out.Logon_Time = FormatEngineTime(c->LogonTime);
    out.Update_Time = FormatEngineTime(c->LastUpdate);
    out.Status = c->Status;
    out.SendCount = int32_t(c->SendCount);
    out.ReadCount = int32_t(c->ReadCount);
    return 0;
}

// -------------------------------------------------- reads of stored data

int TDataCenter::PendingDataLen(const QByteArray& id)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    TDTUChannel* c = FindDTU(id);
    if (!c) {
        RecordNotFound(id);
        return -1;
    }
    return c->PendingData ? int(c->PendingData->size()) : 0;
}

int TDataCenter::TakePendingData(const QByteArray& id, int maxLen, QByteArray& out)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    out.clear();
    TDTUChannel* c = FindDTU(id);
    if (!c)
        return -1;
    if (c->PendingData) {
        const int n = std::clamp<int>(int16_t(maxLen), 0, int(c->PendingData->size()));
        out = c->PendingData->left(n);
        c->PendingData.reset();
    }
    return 0;
}

int TDataCenter::RemoteReplyLen(const QByteArray& id, int remoteType)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    TDTUChannel* c = FindDTU(id);
    if (!c) {
        RecordNotFound(id);
        return -1;
    }
    const QByteArray* reply = c->StoredReplyOfType(remoteType);
    return reply ? int(reply->size()) : 0;
}

int TDataCenter::TakeRemoteReply(const QByteArray& id, int remoteType, int maxLen, QByteArray& out)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    out.clear();
    TDTUChannel* c = FindDTU(id);
    if (!c)
        return -1;
    if (const QByteArray* stored = c->StoredReplyOfType(remoteType); stored && !stored->isEmpty()) {
        QByteArray* reply = c->ReplyOfType(remoteType);
        const int n = std::clamp<int>(int16_t(maxLen), 0, int(reply->size()));
        out = reply->left(n);
        reply->clear();
    }
    return 0;
}

// ------------------------------------------------------------ send queue

void TDataCenter::AppendToQueue(TDTUChannel* channel, const QByteArray& framed)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    channel->SendQueue.append(framed);
    queued_.insert(channel);
    WakeDrive();
}

void TDataCenter::WakeDrive()
{
    if (Owner)
        Owner->WakeDrive();
}

void TDataCenter::InsertAtQueueFront(TDTUChannel* channel, const QByteArray& framed)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Only heartbeat replies go to the front, and the front is never a
    // packet under way (the connection keeps the rest of that): one reply
    // waiting there answers every heartbeat since, so a DTU that never
    // reads cannot pile them up.
    if (!channel->SendQueue.isEmpty() && channel->SendQueue.front() == framed)
        return;
    channel->SendQueue.prepend(framed);
    queued_.insert(channel);
    WakeDrive();
}

void TDataCenter::QueueHeartbeatReply(TDTUChannel* channel, const QByteArray& framed)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!WriteAheadOfPass(channel, framed))
        InsertAtQueueFront(channel, framed);
}

namespace {
constexpr int64_t kPassIntervalNs = 2'000'000;
}

int64_t TDataCenter::PassDelayNs() const
{
    return drivePassStartNs_ + kPassIntervalNs - Clock->passClockNs();
}

bool TDataCenter::WriteAheadOfPass(TDTUChannel* c, const QByteArray& framed)
{
    // Exactly what a pass would do for this DTU, done now: only while passes
    // run, with nothing queued or under way before it, one packet per DTU
    // and pass, passes 2 ms apart.
    const TDriveThread* drive = Owner ? Owner->driveThread() : nullptr;
    if (!drive || drive->IsSuspended() || !Active)
        return false;
    if (!c->SendQueue.isEmpty() || c->Status != csOnline || !c->Socket || !c->Socket->isOpen()
        || c->Socket->hasKept())
        return false;
    const int64_t now = Clock->passClockNs();
    const bool due = now - drivePassStartNs_ >= kPassIntervalNs;
    // With no other DTU to serve, the thread sleeps: this is a pass of its
    // own, now. Otherwise it is the DTU's share of the coming pass, which
    // then skips the DTU.
    const bool ownPass = due && drive->IsIdle();
    const uint32_t pass = drivePass_ + 1;
    if (!ownPass && (c->SentInPass == pass || (c->SentInPass == drivePass_ && !due)))
        return false;
    if (c->Socket->offerFromAnyThread(framed) <= 0)
        return false;
    if (ownPass) {
        drivePass_ = pass;
        drivePassStartNs_ = now;
    }
    c->SentInPass = pass;
    ++c->QueueSentCount;
    if (c->Socket->hasKept()) {
        // The rest goes with the following passes.
        queued_.insert(c);
        WakeDrive();
    }
    return true;
}

void TDataCenter::ForgetQueued(TDTUChannel* channel)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    queued_.erase(channel);
}

bool TDataCenter::FlushSendQueues()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Only channels with queued packets (or whose connection still keeps
    // the rest of one) are visited; their set is ordered like the DTU list,
    // so the order of a full walk is kept.
    bool more = false;
    ++drivePass_;
    drivePassStartNs_ = Clock->passClockNs();
    for (auto it = queued_.begin(); it != queued_.end();) {
        TDTUChannel* c = *it;
        quori::net::TcpConnection* socket = c->Socket && c->Socket->isOpen() ? c->Socket : nullptr;
        if (c->SentInPass == drivePass_) {
            // Its packet of this pass left ahead of it (a heartbeat reply).
        } else if (socket && socket->hasKept()) {
            // The rest of a packet under way goes first, alone in this pass;
            // it finishes on its connection even after a logout.
            c->SentInPass = drivePass_;
            if (socket->flushKeptFromAnyThread() < 0)
                return true; // the loop thread handles the lost connection
        } else if (socket && c->Status == csOnline && !c->SendQueue.isEmpty()) {
            // One packet per DTU and pass. Once the connection has taken
            // some of it, it is the connection's: it leaves the queue.
            const long taken = socket->offerFromAnyThread(c->SendQueue.front());
            if (taken < 0)
                return true;
            if (taken > 0) {
                c->SendQueue.removeFirst();
                ++c->QueueSentCount;
                c->SentInPass = drivePass_;
            }
        }
        const bool kept = socket && socket->hasKept();
        if (c->SendQueue.isEmpty() && !kept) {
            it = queued_.erase(it);
            continue;
        }
        // Packets of a DTU that is offline or without a connection wait for
        // its next login, which wakes the thread.
        more = more || kept || (socket && c->Status == csOnline);
        ++it;
    }
    return more;
}

long TDataCenter::SendUdpTo(const QString& addr, int port, const QByteArray& datagram)
{
    if (!SocketSet || !SocketSet->UdpEndpoint)
        return -1;
    return SocketSet->UdpEndpoint->sendTo(addr, uint16_t(port), datagram);
}

// --------------------------------------------------------------- service

void TDataCenter::setActive(bool active)
{
    std::lock_guard<std::recursive_mutex> guard(Lock); // the drive thread reads it
    Active = active ? 1 : 0;
}

int TDataCenter::OpenService(int port)
{
    if (Active)
        return 0;
    if (!SocketSet) {
        setActive(false);
        SetLastError(1006, QStringLiteral("ActiveX控件未初始化"));
        return -1;
    }
    QThread::msleep(200);
    SocketSet->CreateSockets();
    bool ok = port >= 0 && port <= 65535;
    if (ok) {
        SocketSet->Server->close();
        ok = SocketSet->Server->listen(uint16_t(port));
    }
    if (ok) {
        // The UDP endpoint takes the port number the server got (port 0
        // picks one). A failure to bind it is not detected.
        if (SocketSet->UdpEndpoint->bind(SocketSet->Server->port()))
            SocketSet->UdpEndpoint->setSendBufferSize(kUdpSendBuffer);
        setActive(true);
        if (Owner)
            Owner->ResumeDrive();
        return 0;
    }
    if (Owner)
        Owner->SuspendDrive();
    SocketSet->ReleaseSockets();
    SetLastError(1000, QStringLiteral("启动服务失败，Socket资源创建失败"));
    setActive(false);
    return -1;
}

int TDataCenter::CloseService()
{
    if (!Active)
        return 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        if (Owner)
            Owner->SuspendDrive();
    }
    if (!SocketSet) {
        setActive(false);
        SetLastError(1006, QStringLiteral("ActiveX控件未初始化"));
        return -1;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        Active = 0;
        for (const auto& c : *DtuList) {
            // Nothing more of them reaches the host.
            c->Events.drop();
            if (c->Socket) {
                c->Socket->userData = nullptr;
                c->Socket = nullptr;
            }
            c->Status = csOffline;
        }
    }
    // Firmware download dialogs of the DTUs are closed by the control.
    if (Owner)
        Owner->CloseUpgradeForms();
    SocketSet->ReleaseSockets();
    return 0;
}
