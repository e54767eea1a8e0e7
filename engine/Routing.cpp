// Connections on the service port: accepting and losing them, cutting the
// TCP stream into packets, routing every packet to its handler, and keeping
// each DTU's events in its order while a handler of one of them is on the
// stack.
#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"
#include "engine/protocol/ByteFields.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/LinkProtocol.h"
#include "engine/protocol/TcpFraming.h"
#include "platform/net/TcpServer.h"

#include <algorithm>
#include <utility>

using quori::net::TcpConnection;
using quori::net::TcpConnectionRef;

namespace {
constexpr int kAcceptedSendBuffer = 2166;

TDTUChannel* boundChannel(const TcpConnection& conn)
{
    return static_cast<TDTUChannel*>(conn.userData);
}

// Whether a TCP packet's type is in the routing table; the probe only on a
// connection no login has bound.
bool IsTcpPacketType(quint8 type, bool bound)
{
    switch (type) {
    case ptLogin:
    case ptHeartbeat:
    case ptLogout:
    case ptAlarm:
    case ptPing:
    case ptRemoteData:
    case ptRemoteConfig:
    case ptRemoteUpgrade:
    case ptRemoteExpansion:
    case ptSeqData:
    case ptData:
    case ptData2:
    case ptData3: return true;
    case ptProbe: return !bound;
    default: return false;
    }
}

// The datagrams a DTU sends, each naming it right behind its type: the
// table's types but the probe, and 0x06, which UDP ignores.
bool NamesUdpDtu(quint8 type)
{
    return type != ptRemoteData && IsTcpPacketType(type, true);
}

WaitingEvent TcpEvent(TcpConnection& conn, QByteArrayView packet)
{
    WaitingEvent e;
    e.kind = WaitingEvent::TcpPacket;
    e.packet = packet.toByteArray();
    e.conn = TcpConnectionRef(conn);
    return e;
}

// Whether the stream holds a packet to take (or a length that ends it).
bool FrameReady(const QByteArray& stream)
{
    const std::optional<quint16> length = ReadU16BE(stream, 0);
    return length && (*length > MaxTcpPacketLength || stream.size() - FrameHeaderLength >= *length);
}

// The most a relogin reads of the connection it replaces: what the kernel
// holds for it, with room to spare.
constexpr qsizetype kTakeOverLimit = 16 * 1024 * 1024;
} // namespace

// ------------------------------------------------------------ connections

void TDataCenter::ServerClientConnect(TcpConnection& conn)
{
    conn.setSendBufferSize(kAcceptedSendBuffer);
}

void TDataCenter::ServerClientError(TcpConnection& conn, int)
{
    conn.close();
}

void TDataCenter::ServerClientDisconnect(TcpConnection& conn)
{
    // The DTU is unbound at once; the host is told in the DTU's order. (A
    // host that closes a DTU is told by CloseLink, which unbinds the
    // connection first.)
    TDTUChannel* dtu = boundChannel(conn);
    if (!dtu)
        return;
    Settle(dtu);
    const QByteArray id = dtu->DTUID;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        dtu->Status = csDisconnected;
        dtu->Socket = nullptr;
        conn.userData = nullptr;
    }
    if (dtu->Events.canDeliverNow()) {
        Delivering delivering(*this, dtu);
        Events().OnDTUDisconnect(id);
        return;
    }
    WaitingEvent e;
    e.kind = WaitingEvent::Closed;
    Wait(dtu, std::move(e));
}

// ------------------------------------------------------------------ reads

// A read of a bound connection being taken packet by packet where it lies.
struct TDataCenter::Walk {
    TcpConnection* conn;
    QByteArrayView rest; // not taken yet
    bool moved = false;  // the rest went to the stream (TakeWalkRest)
};

void TDataCenter::ServerClientRead(TcpConnection& conn, QByteArrayView data)
{
    TDTUChannel* channel = boundChannel(conn);
    if (!channel) {
        ReadUnbound(conn, data);
        return;
    }
    // A read that a nested loop runs inside a handler of this connection's
    // packet goes behind what that read has not reached yet.
    TakeWalkRest(conn);
    QByteArray& stream = channel->RecvBuffer;
    if (!stream.isEmpty() && !FrameReady(stream)) {
        // A packet cut between reads: only its rest is copied, it is
        // handled, and the read goes on where it lies.
        if (stream.size() < FrameHeaderLength) {
            const qsizetype take = std::min(FrameHeaderLength - stream.size(), data.size());
            stream.append(data.first(take));
            data = data.sliced(take);
        }
        if (const std::optional<quint16> length = ReadU16BE(stream, 0); length && *length <= MaxTcpPacketLength) {
            const qsizetype take = std::min(FrameHeaderLength + *length - stream.size(), data.size());
            stream.append(data.first(take));
            data = data.sliced(take);
        }
        CutStream(conn);
    }
    channel = conn.isOpen() ? boundChannel(conn) : nullptr;
    if (channel && channel->RecvBuffer.isEmpty()) {
        WalkRead(conn, data);
    } else if (channel && !data.isEmpty()) {
        channel->RecvBuffer.append(data);
        CutStream(conn);
    }
    UpdateReading(conn);
}

void TDataCenter::WalkRead(TcpConnection& conn, QByteArrayView data)
{
    // The whole packets of a read are handled where they lie, without a
    // copy; what is left (a packet not complete yet, or the packets past
    // this pass's share) goes to the stream.
    Walk walk{&conn, data};
    walks_.push_back(&walk);
    for (int taken = 0; !walk.moved;) {
        TDTUChannel* c = conn.isOpen() ? boundChannel(conn) : nullptr;
        if (!c || taken == HostEventQueue::kPacketsPerPass || c->Events.atCap())
            break;
        const std::optional<quint16> length = ReadU16BE(walk.rest, 0);
        if (!length || (*length <= MaxTcpPacketLength && walk.rest.size() - FrameHeaderLength < *length))
            break;
        if (*length > MaxTcpPacketLength) {
            walk.rest = {};
            conn.close();
            break;
        }
        const QByteArrayView packet = walk.rest.sliced(FrameHeaderLength, *length);
        walk.rest = walk.rest.sliced(FrameHeaderLength + *length);
        if (packet.isEmpty())
            continue;
        // Off the rest before it is handled: a nested loop's read of this
        // connection takes the rest first.
        TakeTcpPacket(conn, c, packet);
        ++taken;
    }
    std::erase(walks_, &walk);
    if (walk.moved || walk.rest.isEmpty())
        return;
    if (TDTUChannel* c = conn.isOpen() ? boundChannel(conn) : nullptr)
        c->RecvBuffer.append(walk.rest);
}

void TDataCenter::TakeWalkRest(TcpConnection& conn)
{
    for (Walk* w : walks_) {
        if (w->conn != &conn || w->moved)
            continue;
        w->moved = true;
        if (TDTUChannel* c = boundChannel(conn); c && !w->rest.isEmpty())
            c->RecvBuffer.prepend(w->rest.toByteArray());
    }
}

void TDataCenter::CutStream(TcpConnection& conn)
{
    // Each packet leaves the stream before it is handled: a read that a
    // nested loop runs inside a handler goes on from there, neither
    // repeating nor overtaking it. A login may bind the connection to
    // another DTU (its stream moves along); a host may remove the DTU or
    // close the link, whose rest is then dropped.
    for (int taken = 0; taken < HostEventQueue::kPacketsPerPass; ++taken) {
        TDTUChannel* c = conn.isOpen() ? boundChannel(conn) : nullptr;
        if (!c || c->RecvBuffer.isEmpty() || c->Events.atCap())
            return;
        TcpFrameStep step = TakeFrame(c->RecvBuffer);
        if (step.kind == TcpFrameStep::Close) {
            conn.close();
            return;
        }
        if (step.kind == TcpFrameStep::NeedMore)
            return;
        TakeTcpPacket(conn, c, step.packet);
    }
}

void TDataCenter::UpdateReading(TcpConnection& conn)
{
    if (!conn.isOpen())
        return;
    const TDTUChannel* c = boundChannel(conn);
    const bool capped = c && c->Events.atCap();
    const bool cut = c && FrameReady(c->RecvBuffer);
    conn.holdReading(capped || cut);
    if (cut && !capped)
        ListForCutting(conn);
}

void TDataCenter::ReadUnbound(TcpConnection& conn, QByteArrayView data)
{
    // A browser, or the first packet of this read; nothing is carried over
    // to the next read.
    if (data.startsWith("GET /")) {
        HandleBrowserRequest(conn, data.toByteArray());
        conn.close();
        return;
    }
    const FirstPacketResult first = FirstPacketOfRead(data);
    if (first.kind == FirstPacketResult::Close) {
        conn.close();
        return;
    }
    if (first.kind != FirstPacketResult::Packet)
        return;
    const quint8 type = quint8(first.packet.at(0));
    if (!IsTcpPacketType(type, false)) {
        conn.close();
        return;
    }
    if (type == ptLogin) {
        TakeTcpLogin(conn, first.packet);
        return;
    }
    Delivering delivering(*this, nullptr);
    PacketTurn turn;
    RouteTcpPacket(conn, first.packet, turn);
}

void TDataCenter::TakeTcpPacket(TcpConnection& conn, TDTUChannel* dtu, QByteArrayView packet)
{
    const quint8 type = quint8(packet.at(0));
    if (!IsTcpPacketType(type, true)) {
        conn.close();
        return;
    }
    // A login joins the order of the DTU it names.
    if (type == ptLogin) {
        TakeTcpLogin(conn, packet);
        return;
    }
    if (dtu->Events.canDeliverNow()) {
        Delivering delivering(*this, dtu);
        PacketTurn turn;
        RouteTcpPacket(conn, packet, turn);
        return;
    }
    WaitTcpPacket(conn, dtu, packet);
}

void TDataCenter::WaitTcpPacket(TcpConnection& conn, TDTUChannel* dtu, QByteArrayView packet)
{
    Settle(dtu);
    WaitingEvent e = TcpEvent(conn, packet);
    if (quint8(packet.at(0)) == ptLogout) {
        e.part = PacketPart::Whole;
    } else {
        PacketTurn turn{PacketPart::Link};
        RouteTcpPacket(conn, packet, turn);
        e.verdict = turn.verdict;
    }
    Wait(dtu, std::move(e));
}

void TDataCenter::TakeTcpLogin(TcpConnection& conn, QByteArrayView packet)
{
    TDTUChannel* dtu = FindDTU(PacketId(packet));
    if (!dtu) {
        Delivering delivering(*this, nullptr);
        PacketTurn turn;
        HandleTcpLogin(conn, packet, turn);
        return;
    }
    // Checked, answered and bound now, whatever waits; what it takes over
    // from an old connection waits before its event.
    PacketTurn turn{PacketPart::Link};
    HandleTcpLogin(conn, packet, turn);
    const LoginVerdict verdict = LoginVerdict(turn.verdict);
    if (verdict == LoginVerdict::Unanswered)
        return; // no event; the host may have removed the DTU meanwhile
    if (dtu->Events.canDeliverNow()) {
        Delivering delivering(*this, dtu);
        turn.part = PacketPart::Host;
        HandleTcpLogin(conn, packet, turn);
        return;
    }
    WaitingEvent e = TcpEvent(conn, packet);
    e.verdict = turn.verdict;
    if (verdict == LoginVerdict::Refused) {
        // A failed attempt holds no descriptor while its event waits.
        if (!boundChannel(conn))
            conn.close();
        dtu->Events.pushRefusal(std::move(e));
        return;
    }
    Wait(dtu, std::move(e));
}

void TDataCenter::TakeUdpLogin(const QByteArray& packet, const QString& fromAddr, int fromPort)
{
    TDTUChannel* dtu = FindDTU(PacketId(packet));
    if (!dtu) {
        Delivering delivering(*this, nullptr);
        PacketTurn turn;
        HandleUdpLogin(packet, fromAddr, fromPort, turn);
        return;
    }
    PacketTurn turn{PacketPart::Link};
    HandleUdpLogin(packet, fromAddr, fromPort, turn);
    if (dtu->Events.canDeliverNow()) {
        Delivering delivering(*this, dtu);
        turn.part = PacketPart::Host;
        HandleUdpLogin(packet, fromAddr, fromPort, turn);
        return;
    }
    WaitingEvent e;
    e.kind = WaitingEvent::UdpPacket;
    e.verdict = turn.verdict;
    e.packet = packet;
    e.fromAddr = fromAddr;
    e.fromPort = uint16_t(fromPort);
    if (LoginVerdict(turn.verdict) == LoginVerdict::Refused)
        dtu->Events.pushRefusal(std::move(e));
    else
        Wait(dtu, std::move(e));
}

void TDataCenter::TakeOverStream(TDTUChannel* dtu, TcpConnection& old)
{
    // What the old connection holds is the DTU's, and comes before what
    // follows the relogin: what a read was walking, what was cut, what the
    // kernel holds.
    TakeWalkRest(old);
    QByteArray stream = std::exchange(dtu->RecvBuffer, QByteArray());
    bool ended = false;
    stream += old.takeUnread(kTakeOverLimit, &ended);
    for (;;) {
        TcpFrameStep step = TakeFrame(stream);
        if (step.kind != TcpFrameStep::Packet)
            break;
        const quint8 type = quint8(step.packet.at(0));
        if (!IsTcpPacketType(type, true)) {
            stream.clear(); // it would have ended the connection here
            break;
        }
        if (type != ptLogin) // overtaken by the login that replaces it
            WaitTcpPacket(old, dtu, step.packet);
    }
    if (!stream.isEmpty()) {
        WaitingEvent lost;
        lost.kind = WaitingEvent::LostBytes;
        lost.count = uint32_t(stream.size());
        Wait(dtu, std::move(lost));
    }
    // The DTU had ended it before it logged in again: the host is told, as
    // it would have been had the end been read first.
    if (ended) {
        WaitingEvent e;
        e.kind = WaitingEvent::Closed;
        Wait(dtu, std::move(e));
    }
}

void TDataCenter::Settle(TDTUChannel* dtu)
{
    dtu->Events.settle([this](WaitingEvent& e) {
        PacketTurn turn{PacketPart::Link};
        if (e.kind == WaitingEvent::TcpPacket)
            RouteTcpPacket(*e.conn, e.packet, turn);
        else if (e.kind == WaitingEvent::UdpPacket)
            RouteUdpPacket(e.packet, e.fromAddr, e.fromPort, turn);
        e.verdict = turn.verdict;
    });
}

void TDataCenter::RouteTcpPacket(TcpConnection& conn, QByteArrayView packet, PacketTurn& turn)
{
    switch (quint8(packet.at(0))) {
    case ptLogin: HandleTcpLogin(conn, packet, turn); break;
    case ptHeartbeat: HandleTcpHeartbeat(conn, packet, turn); break;
    case ptLogout: HandleTcpLogout(conn, packet, turn); break;
    case ptAlarm: HandleTcpAlarm(conn, packet, turn); break;
    case ptPing: HandleTcpPingReply(conn, packet, turn); break;
    case ptRemoteData: HandleTcpRemoteData(conn, packet, turn); break;
    case ptRemoteConfig:
    case ptRemoteUpgrade:
    case ptRemoteExpansion: HandleTcpRemoteReply(conn, packet, turn); break;
    case ptSeqData:
    case ptData:
    case ptData2:
    case ptData3: HandleTcpData(conn, packet, turn); break;
    case ptProbe: HandleTcpProbe(conn, packet); break;
    default: break;
    }
}

void TDataCenter::UdpDataReceived(const QByteArray& datagram, const QString& fromAddr, int fromPort)
{
    if (datagram.size() < 2)
        return;
    const quint8 type = quint8(datagram.at(0));
    if (type == ptLogin) {
        TakeUdpLogin(datagram, fromAddr, fromPort);
        return;
    }
    TDTUChannel* dtu = NamesUdpDtu(type) ? FindDTU(PacketId(datagram)) : nullptr;
    if (!dtu || dtu->Events.canDeliverNow()) {
        Delivering delivering(*this, dtu);
        PacketTurn turn;
        RouteUdpPacket(datagram, fromAddr, fromPort, turn);
        return;
    }
    Settle(dtu);
    // A logout waits whole, unless it cannot wait at all.
    const bool whole = type == ptLogout && !dtu->Events.atCap();
    PacketTurn turn{PacketPart::Link};
    if (!whole)
        RouteUdpPacket(datagram, fromAddr, fromPort, turn);
    // Past the cap the host's part is dropped: UDP cannot hold the DTU back.
    if (dtu->Events.atCap()) {
        dtu->Events.countDropped(WaitingEvent::DroppedDatagrams);
        return;
    }
    WaitingEvent e;
    e.kind = WaitingEvent::UdpPacket;
    e.part = whole ? PacketPart::Whole : PacketPart::Host;
    e.verdict = turn.verdict;
    e.packet = datagram;
    e.fromAddr = fromAddr;
    e.fromPort = uint16_t(fromPort);
    Wait(dtu, std::move(e));
}

void TDataCenter::RouteUdpPacket(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketTurn& turn)
{
    switch (quint8(packet.at(0))) {
    case ptLogin: HandleUdpLogin(packet, fromAddr, fromPort, turn); break;
    case ptHeartbeat: HandleUdpHeartbeat(packet, fromAddr, fromPort, turn); break;
    case ptLogout: HandleUdpLogout(packet, fromAddr, fromPort, turn); break;
    case ptAlarm: HandleUdpAlarm(packet, fromAddr, fromPort, turn); break;
    case ptPing: HandleUdpPingReply(packet, fromAddr, fromPort, turn); break;
    case ptRemoteConfig:
    case ptRemoteUpgrade:
    case ptRemoteExpansion: HandleUdpRemoteReply(packet, fromAddr, fromPort, turn); break;
    case ptSeqData:
    case ptData:
    case ptData2:
    case ptData3: HandleUdpData(packet, fromAddr, fromPort, turn); break;
    case ptProbe: HandleUdpProbe(packet, fromAddr, fromPort); break;
    default: break; // 0x06 and unknown types are ignored on UDP
    }
}

// ------------------------------------------------ the DTUs' waiting events

TDataCenter::Delivering::Delivering(TDataCenter& engine, TDTUChannel* channel) : engine_(engine), channel_(channel)
{
    if (channel_)
        channel_->Events.enter();
}

TDataCenter::Delivering::~Delivering()
{
    if (!channel_ || !channel_->Events.leave())
        return;
    TDTUChannel* c = channel_;
    if (c->Events.retired) {
        // Removed meanwhile: nothing of it is on the stack any more.
        std::erase_if(engine_.retired_, [c](const std::unique_ptr<TDTUChannel>& r) { return r.get() == c; });
        return;
    }
    if (!c->Events.empty()) {
        engine_.ListForDelivery(c);
        return;
    }
    c->Events.release(); // returns the queue's memory, if it had any
    // Held back at the cap: read again.
    if (c->Socket && c->Socket->readingHeld())
        engine_.UpdateReading(*c->Socket);
}

void TDataCenter::Wait(TDTUChannel* dtu, WaitingEvent&& event)
{
    dtu->Events.push(std::move(event));
    // With no handler of the DTU on the stack, a slice delivers it; else
    // the last handler to return asks for one.
    if (!dtu->Events.busy())
        ListForDelivery(dtu);
}

void TDataCenter::ListForDelivery(TDTUChannel* dtu)
{
    if (dtu->Events.listed)
        return;
    dtu->Events.listed = true;
    toDeliver_.push_back(dtu->DTUID);
    AskForPass();
}

void TDataCenter::ListForCutting(TcpConnection& conn)
{
    for (const TcpConnectionRef& listed : toCut_)
        if (listed.get() == &conn)
            return;
    toCut_.emplace_back(conn);
    AskForPass();
}

void TDataCenter::AskForPass()
{
    if (passAsked_)
        return;
    passAsked_ = true;
    QMetaObject::invokeMethod(&deliveryContext_, [this] { RunPass(); }, Qt::QueuedConnection);
}

void TDataCenter::RunPass()
{
    // A slice per DTU and a share of each cut stream per pass: the loop
    // reads the others in between.
    passAsked_ = false;
    const std::vector<QByteArray> ids = std::exchange(toDeliver_, {});
    for (const QByteArray& id : ids) {
        TDTUChannel* c = FindDTU(id);
        if (!c)
            continue;
        c->Events.listed = false;
        for (int n = 0; n < HostEventQueue::kSliceEvents && !c->Events.busy() && !c->Events.empty(); ++n) {
            DeliverWaiting(c, c->Events.pop());
            // The host may have removed the DTU (and added one of that ID).
            if (FindDTU(id) != c)
                break;
        }
    }
    const std::vector<TcpConnectionRef> conns = std::exchange(toCut_, {});
    for (const TcpConnectionRef& conn : conns) {
        CutStream(*conn);
        UpdateReading(*conn);
    }
}

void TDataCenter::DeliverWaiting(TDTUChannel* dtu, WaitingEvent event)
{
    Delivering delivering(*this, dtu);
    PacketTurn turn{event.part, event.verdict, dtu};
    const QByteArray id = dtu->DTUID;
    switch (event.kind) {
    case WaitingEvent::TcpPacket: RouteTcpPacket(*event.conn, event.packet, turn); break;
    case WaitingEvent::UdpPacket: RouteUdpPacket(event.packet, event.fromAddr, event.fromPort, turn); break;
    case WaitingEvent::Closed: Events().OnDTUDisconnect(id); break;
    case WaitingEvent::DroppedDatagrams:
        Events().OnSysError(-1, QStringLiteral("主机处理不及,已丢弃%1个UDP数据包").arg(event.count), id);
        break;
    case WaitingEvent::DroppedLogins:
        Events().OnSysError(-1, QStringLiteral("主机处理不及,已丢弃%1个登录失败事件").arg(event.count), id);
        break;
    case WaitingEvent::LostBytes:
        Events().OnSysError(-1, QStringLiteral("重新登录前的连接断开,丢失%1字节不完整的数据包").arg(event.count), id);
        break;
    }
}
