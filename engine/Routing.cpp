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

// A login or logout changes what the DTU is; what follows it is checked
// against that.
bool ChangesState(quint8 type)
{
    return type == ptLogin || type == ptLogout;
}

// The datagrams a DTU sends, each naming it right behind its type: the
// table's types but the probe, and 0x06, which UDP ignores.
bool NamesUdpDtu(quint8 type)
{
    return type != ptRemoteData && IsTcpPacketType(type, true);
}

WaitingEvent TcpEvent(TcpConnection& conn, QByteArrayView packet, PacketPart part)
{
    WaitingEvent e;
    e.kind = WaitingEvent::TcpPacket;
    e.part = part;
    e.packet = packet.toByteArray();
    e.conn = TcpConnectionRef(conn);
    return e;
}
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
    // The end of a DTU's connection follows what the DTU sent before it. (A
    // host that closes a DTU is told by CloseLink, which unbinds the
    // connection first.)
    TDTUChannel* dtu = boundChannel(conn);
    if (!dtu)
        return;
    if (dtu->Events.canDeliverNow()) {
        Delivering delivering(*this, dtu);
        ReportDisconnect(conn);
        return;
    }
    WaitingEvent e;
    e.kind = WaitingEvent::Closed;
    e.conn = TcpConnectionRef(conn);
    Wait(dtu, std::move(e), true);
}

void TDataCenter::ReportDisconnect(TcpConnection& conn)
{
    QByteArray id;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        TDTUChannel* channel = boundChannel(conn);
        if (!channel)
            return;
        channel->Status = csDisconnected;
        channel->Socket = nullptr;
        conn.userData = nullptr;
        id = channel->DTUID;
    }
    Events().OnDTUDisconnect(id);
}

// ------------------------------------------------------------------ reads

void TDataCenter::ServerClientRead(TcpConnection& conn, QByteArrayView data)
{
    TDTUChannel* channel = boundChannel(conn);
    if (!channel) {
        ReadUnbound(conn, data);
        return;
    }
    // The usual read of a DTU is one whole packet, with nothing kept from
    // earlier reads: it is handled where it lies.
    if (channel->RecvBuffer.isEmpty()) {
        const std::optional<quint16> length = ReadU16BE(data, 0);
        if (length && *length > 0 && *length <= MaxTcpPacketLength && data.size() == FrameHeaderLength + *length) {
            TakeTcpPacket(conn, channel, data.sliced(FrameHeaderLength));
            return;
        }
    }
    channel->RecvBuffer.append(data);
    CutStream(conn);
}

void TDataCenter::CutStream(TcpConnection& conn)
{
    // Each packet leaves the stream before it is handled: a read that a
    // nested loop runs inside a handler goes on from there, neither
    // repeating nor overtaking it. A login may bind the connection to
    // another DTU (its stream moves along); a host may remove the DTU or
    // close the link, whose rest is then dropped.
    for (;;) {
        TDTUChannel* c = conn.isOpen() && !conn.readingHeld() ? boundChannel(conn) : nullptr;
        if (!c || c->RecvBuffer.isEmpty())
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
    // A login joins the order of the DTU it names. While that DTU's events
    // wait, so does the login, and the connection is not read until it is
    // handled: what the DTU sends on it next follows its login.
    TDTUChannel* dtu = type == ptLogin ? FindDTU(PacketId(first.packet)) : nullptr;
    if (dtu && !dtu->Events.canDeliverNow()) {
        Wait(dtu, TcpEvent(conn, first.packet, PacketPart::Whole), true);
        dtu->Events.holdBack(conn);
        return;
    }
    Delivering delivering(*this, dtu);
    RouteTcpPacket(conn, first.packet, PacketPart::Whole);
}

void TDataCenter::TakeTcpPacket(TcpConnection& conn, TDTUChannel* dtu, QByteArrayView packet)
{
    const quint8 type = quint8(packet.at(0));
    if (!IsTcpPacketType(type, true)) {
        conn.close();
        return;
    }
    if (dtu->Events.canDeliverNow()) {
        Delivering delivering(*this, dtu);
        RouteTcpPacket(conn, packet, PacketPart::Whole);
        return;
    }
    const bool changesState = ChangesState(type);
    if (changesState || dtu->Events.waitsForStateChange()) {
        Wait(dtu, TcpEvent(conn, packet, PacketPart::Whole), changesState);
        // What comes after a login on this connection follows the login.
        if (type == ptLogin)
            dtu->Events.holdBack(conn);
    } else {
        RouteTcpPacket(conn, packet, PacketPart::Link);
        Wait(dtu, TcpEvent(conn, packet, PacketPart::Host), false);
    }
    if (dtu->Events.full())
        dtu->Events.holdBack(conn);
}

void TDataCenter::RouteTcpPacket(TcpConnection& conn, QByteArrayView packet, PacketPart part)
{
    switch (quint8(packet.at(0))) {
    case ptLogin: HandleTcpLogin(conn, packet); break;
    case ptHeartbeat: HandleTcpHeartbeat(conn, packet, part); break;
    case ptLogout: HandleTcpLogout(conn, packet); break;
    case ptAlarm: HandleTcpAlarm(conn, packet, part); break;
    case ptPing: HandleTcpPingReply(conn, packet, part); break;
    case ptRemoteData: HandleTcpRemoteData(conn, packet, part); break;
    case ptRemoteConfig:
    case ptRemoteUpgrade:
    case ptRemoteExpansion: HandleTcpRemoteReply(conn, packet, part); break;
    case ptSeqData:
    case ptData:
    case ptData2:
    case ptData3: HandleTcpData(conn, packet, part); break;
    case ptProbe: HandleTcpProbe(conn, packet); break;
    default: break;
    }
}

void TDataCenter::UdpDataReceived(const QByteArray& datagram, const QString& fromAddr, int fromPort)
{
    if (datagram.size() < 2)
        return;
    const quint8 type = quint8(datagram.at(0));
    TDTUChannel* dtu = NamesUdpDtu(type) ? FindDTU(PacketId(datagram)) : nullptr;
    if (!dtu || dtu->Events.canDeliverNow()) {
        Delivering delivering(*this, dtu);
        RouteUdpPacket(datagram, fromAddr, fromPort, PacketPart::Whole);
        return;
    }
    const bool changesState = ChangesState(type);
    const bool whole = changesState || dtu->Events.waitsForStateChange();
    if (!whole)
        RouteUdpPacket(datagram, fromAddr, fromPort, PacketPart::Link);
    // Past the cap the host's part is dropped: UDP cannot hold the DTU back.
    if (dtu->Events.full()) {
        dtu->Events.countDropped();
        return;
    }
    WaitingEvent e;
    e.kind = WaitingEvent::UdpPacket;
    e.part = whole ? PacketPart::Whole : PacketPart::Host;
    e.packet = datagram;
    e.fromAddr = fromAddr;
    e.fromPort = uint16_t(fromPort);
    Wait(dtu, std::move(e), changesState);
}

void TDataCenter::RouteUdpPacket(const QByteArray& packet, const QString& fromAddr, int fromPort, PacketPart part)
{
    switch (quint8(packet.at(0))) {
    case ptLogin: HandleUdpLogin(packet, fromAddr, fromPort); break;
    case ptHeartbeat: HandleUdpHeartbeat(packet, fromAddr, fromPort, part); break;
    case ptLogout: HandleUdpLogout(packet, fromAddr, fromPort); break;
    case ptAlarm: HandleUdpAlarm(packet, fromAddr, fromPort, part); break;
    case ptPing: HandleUdpPingReply(packet, fromAddr, fromPort, part); break;
    case ptRemoteConfig:
    case ptRemoteUpgrade:
    case ptRemoteExpansion: HandleUdpRemoteReply(packet, fromAddr, fromPort, part); break;
    case ptSeqData:
    case ptData:
    case ptData2:
    case ptData3: HandleUdpData(packet, fromAddr, fromPort, part); break;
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
    if (!c->Events.empty())
        engine_.ListForDelivery(c);
    else if (c->Events.holdsBack())
        engine_.ReadAgain(c->Events.release());
    else
        c->Events.release(); // returns the queue's memory, if it had any
}

void TDataCenter::Wait(TDTUChannel* dtu, WaitingEvent&& event, bool changesState)
{
    dtu->Events.push(std::move(event), changesState);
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
    if (deliveryAsked_)
        return;
    deliveryAsked_ = true;
    QMetaObject::invokeMethod(&deliveryContext_, [this] { DeliverWaitingSlice(); }, Qt::QueuedConnection);
}

void TDataCenter::DeliverWaitingSlice()
{
    // A slice per DTU and pass: the loop reads the others in between.
    deliveryAsked_ = false;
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
}

void TDataCenter::DeliverWaiting(TDTUChannel* dtu, WaitingEvent event)
{
    Delivering delivering(*this, dtu);
    switch (event.kind) {
    case WaitingEvent::TcpPacket: {
        // A connection that ended while its login waited was bound to no
        // DTU, so nobody was told: the DTU it logs in is told right after.
        const bool endedUnbound = !event.conn->isOpen() && !boundChannel(*event.conn);
        RouteTcpPacket(*event.conn, event.packet, event.part);
        if (endedUnbound && boundChannel(*event.conn))
            ReportDisconnect(*event.conn);
        break;
    }
    case WaitingEvent::UdpPacket: RouteUdpPacket(event.packet, event.fromAddr, event.fromPort, event.part); break;
    case WaitingEvent::Closed: ReportDisconnect(*event.conn); break;
    case WaitingEvent::DroppedDatagrams:
        Events().OnSysError(-1, QStringLiteral("主机处理不及,已丢弃%1个UDP数据包").arg(event.dropped), dtu->DTUID);
        break;
    }
}

void TDataCenter::ReadAgain(std::vector<TcpConnectionRef> held)
{
    // What was cut from their streams before they were held back comes
    // first; what the sockets hold, the loop reads next.
    for (const TcpConnectionRef& conn : held)
        CutStream(*conn);
}
