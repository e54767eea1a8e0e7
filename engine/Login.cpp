// Admission of a DTU: password check, what its login reports, binding of
// its TCP connection, the reply, and the host's login event.
#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/LoginPacket.h"
#include "engine/protocol/TcpFraming.h"
#include "platform/net/TcpServer.h"

#include <utility>

using quori::net::TcpConnection;

namespace {

// Fields both transports store the same way.
void storeCommonLoginFields(TDTUChannel* c, const LoginFields& f, const QString& peerAddr, int peerPort, int64_t now)
{
    c->SetPhoneNo(f.phone);
    if (f.localAddr) {
        c->LocalIPv4 = *f.localAddr;
        c->HasLocalAddr = true;
    }
    if (f.localPort)
        c->LocalPort = *f.localPort;
    c->PeerAddr = peerAddr;
    c->PeerPort = peerPort;
    c->LogonTime = now;
    c->LastUpdate = now;
    c->AutoPing = false;
    c->PingTimeoutMs = kPingIdle;
    c->PingRetries = 0;
}

// A DTU whose identity is its own ID keeps one copy of those bytes.
QByteArray identityOf(const TDTUChannel* c, const QByteArray& identity)
{
    return identity == c->DTUID ? c->DTUID : identity;
}

} // namespace

void TDataCenter::HandleTcpLogin(TcpConnection& conn, QByteArrayView packet, PacketTurn& turn)
{
    const LoginFields f = ParseLogin(packet, LinkTransport::Tcp);
    TDTUChannel* c = FindDTU(f.id);
    if (!c) {
        // Names no DTU, so it waits for nothing.
        Events().OnDTULogin(f.id, f.password, -2);
        if (!AutoRegisterPrefix.isEmpty() && f.id.startsWith(AutoRegisterPrefix))
            RegisterDTU(f.id, f.password);
        return;
    }
    if (HasLinkPart(turn.part))
        turn.verdict = uint8_t(AdmitTcp(conn, c, f));
    if (HasHostPart(turn.part))
        ReportLogin(f, LoginVerdict(turn.verdict));
}

LoginVerdict TDataCenter::AdmitTcp(TcpConnection& conn, TDTUChannel* c, const LoginFields& f)
{
    if (!c->PasswordIs(f.password)) {
        conn.sendAll(FramePacket(BuildLoginRefused(f.id)));
        return LoginVerdict::Refused;
    }
    // Before anything changes: what the old connection holds is the DTU's
    // as it was, and so is a logout that waits.
    if (c->Socket && c->Socket != &conn)
        TakeOverStream(c, *c->Socket);
    Settle(c);

    {
        // A download worker sends to the DTU by these.
        std::lock_guard<std::recursive_mutex> guard(Lock);
        storeCommonLoginFields(c, f, conn.remoteAddress(), conn.remotePort(), Now());
        c->Protocol = cpTcp;
    }
    c->InfoText.clear();
    c->Version = sharedTexts_.share(f.version);
    c->ExtraInfo = sharedTexts_.share(f.extraInfo);

    uint32_t sentBefore = 0;
    uint32_t readBefore = 0;
    {
        // The drive thread reads the status and counts what it sends.
        std::lock_guard<std::recursive_mutex> guard(Lock);
        c->Status = csOnline;
        sentBefore = c->QueueSentCount;
        readBefore = c->ReadCount;
        if (f.counterA == 0 && f.counterB == 0) {
            c->SendCount = 0;
            c->ReadCount = 0;
            c->QueueSentCount = 0;
        }
    }
    c->HeartbeatInterval = f.heartbeatInterval;
    SetLinkIdent(c, QByteArray());

    // Another DTU holding this identity is dropped first; this login gets no
    // answer, so the DTU logs in again and then finds the identity free.
    if (!f.identity.isEmpty() && !f.version.contains("DUZ")) {
        TDTUChannel* holder = nullptr;
        identIndex_.forEach(f.identity, [&](TDTUChannel* other) {
            if (other != c && (!holder || other->DTUID < holder->DTUID))
                holder = other;
        });
        if (holder) {
            CloseLink(holder->DTUID);
            return LoginVerdict::Unanswered;
        }
    }
    SetLinkIdent(c, identityOf(c, f.identity));

    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        if (c->Socket && c->Socket != &conn) {
            TcpConnection* old = c->Socket;
            old->userData = nullptr; // its close must not report this DTU
            c->Socket = nullptr;
            old->close();
        }
        auto* previous = static_cast<TDTUChannel*>(conn.userData);
        if (previous != c) {
            if (previous)
                previous->Socket = nullptr;
            // The rest of this connection's stream comes along; bytes left
            // from the DTU's earlier connection went with it.
            c->RecvBuffer = previous ? std::exchange(previous->RecvBuffer, QByteArray()) : QByteArray();
        }
        c->Socket = &conn;
        conn.userData = c;
        // At once, before any queued packet: the drive thread may send one
        // as soon as the lock is free.
        conn.sendAll(FramePacket(BuildTcpLoginAccepted(c->DTUID, sentBefore, readBefore)));
        // Packets queued while the DTU was away can go now.
        if (!c->SendQueue.isEmpty())
            WakeDrive();
    }
    return LoginVerdict::Accepted;
}

void TDataCenter::ReportLogin(const LoginFields& f, LoginVerdict verdict)
{
    switch (verdict) {
    case LoginVerdict::Refused: Events().OnDTULogin(f.id, f.password, -1); break;
    case LoginVerdict::Accepted:
        Events().OnDTULogin(f.id, f.password, 0);
        if (!f.extraInfo.isEmpty())
            Events().OnExInfo(f.id, f.extraInfo);
        break;
    case LoginVerdict::Unanswered: break;
    }
}

void TDataCenter::HandleUdpLogin(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn)
{
    const LoginFields f = ParseLogin(packet, LinkTransport::Udp);
    TDTUChannel* c = FindDTU(f.id);
    if (!c) {
        Events().OnDTULogin(f.id, f.password, -2);
        return;
    }
    if (HasLinkPart(turn.part))
        turn.verdict = uint8_t(AdmitUdp(c, f, fromAddr, fromPort));
    if (HasHostPart(turn.part))
        ReportLogin(f, LoginVerdict(turn.verdict));
}

LoginVerdict TDataCenter::AdmitUdp(TDTUChannel* c, const LoginFields& f, const QString& fromAddr, int fromPort)
{
    if (!c->PasswordIs(f.password)) {
        SendUdpTo(fromAddr, fromPort, BuildLoginRefused(f.id));
        return LoginVerdict::Refused;
    }
    if (c->Socket)
        TakeOverStream(c, *c->Socket);
    Settle(c);

    {
        // A download worker sends to the DTU by these.
        std::lock_guard<std::recursive_mutex> guard(Lock);
        storeCommonLoginFields(c, f, fromAddr, fromPort, Now());
        c->Protocol = cpUdp;
    }
    c->Version = sharedTexts_.share(f.version);
    c->HeartbeatInterval = f.heartbeatInterval;
    SetLinkIdent(c, identityOf(c, f.identity));
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        c->Status = csOnline;
        c->SendCount = 0;
        c->ReadCount = 0;
        if (TcpConnection* old = c->Socket) {
            old->userData = nullptr;
            c->Socket = nullptr;
            old->close();
        }
    }
    SendUdpTo(fromAddr, fromPort, BuildUdpLoginAccepted(c->DTUID));
    return LoginVerdict::Accepted;
}
