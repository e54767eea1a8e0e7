// The small messages of a logged-in DTU: heartbeats, logouts, alarms, ping
// replies and type 0x06 packets. A registered DTU that talks to the center
// without being logged in at that address is asked to log in again.
#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/TcpFraming.h"
#include "platform/net/TcpServer.h"

#include <utility>

using quori::net::TcpConnection;

namespace {

constexpr int kRemoteDataType = ptRemoteData;

enum class Sender { Unregistered, NotLoggedIn, Moved, Accepted };

// Over TCP the DTU must come from its recorded address and port.
Sender CheckTcpSender(const TDTUChannel* c, const TcpConnection& conn)
{
    if (!c)
        return Sender::Unregistered;
    if (c->Status != csOnline)
        return Sender::NotLoggedIn;
    if (conn.remoteAddress() != c->PeerAddr || conn.remotePort() != c->PeerPort)
        return Sender::Moved;
    return Sender::Accepted;
}

// Over UDP only the address counts; the port may change under a NAT.
Sender CheckUdpSender(const TDTUChannel* c, const QString& fromAddr)
{
    if (!c)
        return Sender::Unregistered;
    if (c->Status != csOnline)
        return Sender::NotLoggedIn;
    if (fromAddr != c->PeerAddr)
        return Sender::Moved;
    return Sender::Accepted;
}

const QString& UnknownDtuText()
{
    static const QString text = QStringLiteral("没有这个DTU!");
    return text;
}
const QString& UnknownHeartbeatText()
{
    static const QString text = QStringLiteral("收到未知的心跳包，DTU并未登陆，要求重新登陆!");
    return text;
}
const QString& UnknownPingText()
{
    static const QString text = QStringLiteral("收到未知的PING包，DTU并未登陆，要求重新登陆!");
    return text;
}
const QString& MovedText()
{
    static const QString text = QStringLiteral("ip,port变化，要求重新登陆!");
    return text;
}

// The sender's check, made by the link's part and kept for the host's.
template <typename Check>
Sender Decide(PacketTurn& turn, Check&& check)
{
    if (HasLinkPart(turn.part))
        turn.verdict = uint8_t(check());
    return Sender(turn.verdict);
}

// A refused heartbeat, ping reply or type 0x06 packet: the re-login request
// where the DTU can be reached (the link's part) and the reason to the host
// (the host's). True when the sender was accepted.
template <typename Reply>
bool AcceptOrRefuse(TDataCenter& engine, PacketPart part, Sender verdict, const QByteArray& id,
                    const QString& notLoggedInText, Reply&& reply)
{
    if (verdict == Sender::Accepted)
        return true;
    if (HasLinkPart(part) && verdict != Sender::Unregistered)
        reply(BuildReloginRequest(id));
    if (HasHostPart(part)) {
        switch (verdict) {
        case Sender::Unregistered: engine.Events().OnSysError(-1, UnknownDtuText(), id); break;
        case Sender::NotLoggedIn: engine.Events().OnSysError(-1, notLoggedInText, id); break;
        case Sender::Moved: engine.Events().OnSysError(-1, MovedText(), id); break;
        case Sender::Accepted: break;
        }
    }
    return false;
}

// A ping reply ends the running ping and clears the watchdog's mark.
// What the host hears of a heartbeat, whichever way it came.
void ReportHeartbeat(EngineEvents& events, const HeartbeatFields& f)
{
    events.OnDTUBeat(f.id);
    if (f.temperature)
        events.OnDTUTemp(f.id, *f.temperature);
}

void EndPing(TDTUChannel* c, int64_t now)
{
    c->LastUpdate = now;
    c->PingTimeoutMs = kPingIdle;
    c->PingRetries = 0;
    c->AutoPing = false;
}

} // namespace

// ------------------------------------------------------------- heartbeat

void TDataCenter::HandleTcpHeartbeat(TcpConnection& conn, QByteArrayView packet, PacketTurn& turn)
{
    const PacketPart part = turn.part;
    const HeartbeatFields f = ParseHeartbeat(packet);
    TDTUChannel* c = FindDTU(f.id);
    if (!AcceptOrRefuse(*this, part, Decide(turn, [&] { return CheckTcpSender(c, conn); }), f.id, UnknownHeartbeatText(),
                        [&conn](const QByteArray& p) { conn.sendAll(FramePacket(p)); }))
        return;
    if (HasLinkPart(part)) {
        // Ahead of queued data, so a busy link still answers its heartbeats.
        QueueHeartbeatReply(c, FramePacket(BuildHeartbeatAccepted(f.id)));
        c->LastUpdate = Now();
        c->AutoPing = false;
    }
    if (HasHostPart(part))
        ReportHeartbeat(Events(), f);
}

void TDataCenter::HandleUdpHeartbeat(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn)
{
    const PacketPart part = turn.part;
    const HeartbeatFields f = ParseHeartbeat(packet);
    TDTUChannel* c = FindDTU(f.id);
    if (!AcceptOrRefuse(*this, part, Decide(turn, [&] { return CheckUdpSender(c, fromAddr); }), f.id, UnknownHeartbeatText(),
                        [&](const QByteArray& p) { SendUdpTo(fromAddr, fromPort, p); }))
        return;
    if (HasLinkPart(part)) {
        SetPeerPort(c, fromPort);
        SendUdpTo(fromAddr, fromPort, BuildHeartbeatAccepted(f.id));
        c->LastUpdate = Now();
        c->AutoPing = false;
    }
    if (HasHostPart(part))
        ReportHeartbeat(Events(), f);
}

// ---------------------------------------------------------------- logout

void TDataCenter::HandleTcpLogout(TcpConnection& conn, QByteArrayView packet, PacketTurn& turn)
{
    const QByteArray id = PacketId(packet);
    TDTUChannel* c = FindDTU(id);
    if (Decide(turn, [&] { return CheckTcpSender(c, conn); }) != Sender::Accepted)
        return;
    if (HasHostPart(turn.part) && !HasLinkPart(turn.part)) {
        Events().OnDTULogout(id);
        return;
    }
    QList<QByteArray> queued;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        c->Status = csOffline;
        c->PendingData.reset();
        // What the host sent the DTU before its logout goes out before the
        // reply; nothing of it is left for a later login.
        queued = std::exchange(c->SendQueue, {});
        ForgetQueued(c);
        for (const QByteArray& p : queued) {
            conn.sendAll(p);
            ++c->QueueSentCount;
        }
        // The connection stays bound: a new login on it is welcome.
        conn.sendAll(FramePacket(BuildLogoutAccepted(id)));
    }
    if (HasHostPart(turn.part))
        Events().OnDTULogout(id);
}

void TDataCenter::HandleUdpLogout(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn)
{
    const QByteArray id = PacketId(packet);
    TDTUChannel* c = FindDTU(id);
    if (Decide(turn, [&] { return CheckUdpSender(c, fromAddr); }) != Sender::Accepted)
        return;
    if (HasLinkPart(turn.part)) {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock);
            c->Status = csOffline;
        }
        SendUdpTo(fromAddr, fromPort, BuildLogoutAccepted(id));
    }
    if (HasHostPart(turn.part))
        Events().OnDTULogout(id);
}

// ----------------------------------------------------------------- alarm

void TDataCenter::HandleTcpAlarm(TcpConnection& conn, QByteArrayView packet, PacketTurn& turn)
{
    const PacketPart part = turn.part;
    const std::optional<AlarmFields> alarm = ParseAlarm(packet);
    if (!alarm)
        return;
    TDTUChannel* c = FindDTU(alarm->id);
    if (Decide(turn, [&] { return CheckTcpSender(c, conn); }) != Sender::Accepted)
        return;
    if (HasLinkPart(part))
        c->LastUpdate = Now();
    if (HasHostPart(part))
        Events().OnDTUAlarm(alarm->id, alarm->code);
}

void TDataCenter::HandleUdpAlarm(const QByteArray& packet, const QString& fromAddr, int, PacketTurn& turn)
{
    const PacketPart part = turn.part;
    const std::optional<AlarmFields> alarm = ParseAlarm(packet);
    if (!alarm)
        return;
    TDTUChannel* c = FindDTU(alarm->id);
    if (Decide(turn, [&] { return CheckUdpSender(c, fromAddr); }) != Sender::Accepted)
        return;
    if (HasLinkPart(part))
        c->LastUpdate = Now();
    if (HasHostPart(part))
        Events().OnDTUAlarm(alarm->id, alarm->code);
}

// ------------------------------------------------------------ ping reply

void TDataCenter::HandleTcpPingReply(TcpConnection& conn, QByteArrayView packet, PacketTurn& turn)
{
    const PacketPart part = turn.part;
    const QByteArray id = PacketId(packet);
    TDTUChannel* c = FindDTU(id);
    if (!AcceptOrRefuse(*this, part, Decide(turn, [&] { return CheckTcpSender(c, conn); }), id, UnknownPingText(),
                        [&conn](const QByteArray& p) { conn.sendAll(FramePacket(p)); }))
        return;
    if (HasLinkPart(part))
        EndPing(c, Now());
    if (HasHostPart(part))
        Events().OnPingResult(id, 0);
}

void TDataCenter::HandleUdpPingReply(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn)
{
    const PacketPart part = turn.part;
    const QByteArray id = PacketId(packet);
    TDTUChannel* c = FindDTU(id);
    if (!AcceptOrRefuse(*this, part, Decide(turn, [&] { return CheckUdpSender(c, fromAddr); }), id, UnknownHeartbeatText(),
                        [&](const QByteArray& p) { SendUdpTo(fromAddr, fromPort, p); }))
        return;
    if (HasLinkPart(part)) {
        SetPeerPort(c, fromPort);
        EndPing(c, Now());
    }
    if (HasHostPart(part))
        Events().OnPingResult(id, 0);
}

// ------------------------------------------------------------ type 0x06

void TDataCenter::HandleTcpRemoteData(TcpConnection& conn, QByteArrayView packet, PacketTurn& turn)
{
    const PacketPart part = turn.part;
    const RemoteDataFields f = ParseRemoteData(packet);
    TDTUChannel* c = FindDTU(f.id);
    if (!AcceptOrRefuse(*this, part, Decide(turn, [&] { return CheckTcpSender(c, conn); }), f.id, UnknownPingText(),
                        [&conn](const QByteArray& p) { conn.sendAll(FramePacket(p)); }))
        return;
    if (HasLinkPart(part)) {
        // Proof of life like a ping reply, but the retry count is left alone.
        c->LastUpdate = Now();
        c->PingTimeoutMs = kPingIdle;
        c->AutoPing = false;
    }
    if (HasHostPart(part)) {
        // The first length counts the whole packet, the second only the data.
        Events().OnDTURemote(f.id, int(packet.size()), kRemoteDataType);
        Events().OnDTURemoteX(f.id, kRemoteDataType, f.data);
    }
}
