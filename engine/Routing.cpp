// Connections on the service port: accepting and losing them, cutting the
// TCP stream into packets, and routing every packet to its handler.
#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"
#include "engine/protocol/ByteFields.h"
#include "engine/protocol/LinkProtocol.h"
#include "engine/protocol/TcpFraming.h"
#include "platform/net/TcpServer.h"

using quori::net::TcpConnection;

namespace {
constexpr int kAcceptedSendBuffer = 2166;

TDTUChannel* boundChannel(const TcpConnection& conn)
{
    return static_cast<TDTUChannel*>(conn.userData);
}
} // namespace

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
    // A DTU that went away while a handler of one of its packets runs a
    // nested loop: the packets it sent before going still follow that one,
    // and the read below on the stack reports the disconnect after them.
    if (conn.closedByPeer() && conn.reading())
        return;
    ReportDisconnect(conn);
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

void TDataCenter::ServerClientRead(TcpConnection& conn, QByteArrayView data)
{
    ReadPackets(conn, data);
    // The peer went away while this read's packets were handled: once they
    // are, it is reported.
    if (!conn.isOpen() && !conn.readNested())
        ReportDisconnect(conn);
}

void TDataCenter::ReadPackets(TcpConnection& conn, QByteArrayView data)
{
    TDTUChannel* channel = boundChannel(conn);
    if (channel && conn.readNested()) {
        // A handler of one of this connection's packets is on the stack
        // below, running a nested loop: these bytes wait in the stream, and
        // the read below delivers them after that packet's last event.
        channel->RecvBuffer.append(data);
        return;
    }
    if (!channel) {
        // Unbound: a browser, or the first packet of this read; nothing is
        // carried over to the next read.
        if (data.startsWith("GET /")) {
            HandleBrowserRequest(conn, data.toByteArray());
            conn.close();
            return;
        }
        const FirstPacketResult first = FirstPacketOfRead(data);
        if (first.kind == FirstPacketResult::Close)
            conn.close();
        else if (first.kind == FirstPacketResult::Packet && !RouteTcpPacket(conn, first.packet, false))
            conn.close();
        else
            DeliverWaitingPackets(conn); // a login bound it, and a nested loop read on
        return;
    }

    // The usual read of a DTU is one whole packet, with nothing kept from
    // earlier reads: it is handled where it lies.
    if (channel->RecvBuffer.isEmpty()) {
        const std::optional<quint16> length = ReadU16BE(data, 0);
        if (length && *length > 0 && *length <= MaxTcpPacketLength && data.size() == FrameHeaderLength + *length) {
            if (!RouteTcpPacket(conn, data.sliced(FrameHeaderLength), true))
                conn.close();
            else
                DeliverWaitingPackets(conn);
            return;
        }
    }
    channel->RecvBuffer.append(data);
    DeliverWaitingPackets(conn);
}

void TDataCenter::DeliverWaitingPackets(TcpConnection& conn)
{
    // The stream stays in the channel's buffer and each packet leaves it
    // before it is handled: a read that a nested loop runs inside a handler
    // only appends to it, and the packets it brought follow here, in order.
    for (;;) {
        // A login may have bound the connection to another DTU (its stream
        // moved along), a host may have removed the DTU or closed the link;
        // closed by this side, the rest of the stream is dropped. What a
        // peer sent before it went away is still delivered.
        TDTUChannel* c = conn.isOpen() || conn.closedByPeer() ? boundChannel(conn) : nullptr;
        if (!c || c->RecvBuffer.isEmpty())
            return;
        TcpFrameStep step = TakeFrame(c->RecvBuffer);
        if (step.kind == TcpFrameStep::Close) {
            conn.close();
            return;
        }
        if (step.kind == TcpFrameStep::NeedMore)
            return;
        if (!RouteTcpPacket(conn, step.packet, true)) {
            conn.close();
            return;
        }
    }
}

bool TDataCenter::RouteTcpPacket(TcpConnection& conn, QByteArrayView packet, bool bound)
{
    const quint8 type = quint8(packet.at(0));
    switch (type) {
    case ptLogin: HandleTcpLogin(conn, packet); return true;
    case ptHeartbeat: HandleTcpHeartbeat(conn, packet); return true;
    case ptLogout: HandleTcpLogout(conn, packet); return true;
    case ptAlarm: HandleTcpAlarm(conn, packet); return true;
    case ptPing: HandleTcpPingReply(conn, packet); return true;
    case ptRemoteData: HandleTcpRemoteData(conn, packet); return true;
    case ptRemoteConfig:
    case ptRemoteUpgrade:
    case ptRemoteExpansion: HandleTcpRemoteReply(conn, packet); return true;
    case ptSeqData:
    case ptData:
    case ptData2:
    case ptData3: HandleTcpData(conn, packet); return true;
    case ptProbe:
        if (bound)
            return false;
        HandleTcpProbe(conn, packet);
        return true;
    default: return false;
    }
}

void TDataCenter::UdpDataReceived(const QByteArray& datagram, const QString& fromAddr, int fromPort)
{
    if (datagram.size() < 2)
        return;
    RouteUdpPacket(datagram, fromAddr, fromPort);
}

void TDataCenter::RouteUdpPacket(const QByteArray& packet, const QString& fromAddr, int fromPort)
{
    switch (quint8(packet.at(0))) {
    case ptLogin: HandleUdpLogin(packet, fromAddr, fromPort); break;
    case ptHeartbeat: HandleUdpHeartbeat(packet, fromAddr, fromPort); break;
    case ptLogout: HandleUdpLogout(packet, fromAddr, fromPort); break;
    case ptAlarm: HandleUdpAlarm(packet, fromAddr, fromPort); break;
    case ptPing: HandleUdpPingReply(packet, fromAddr, fromPort); break;
    case ptRemoteConfig:
    case ptRemoteUpgrade:
    case ptRemoteExpansion: HandleUdpRemoteReply(packet, fromAddr, fromPort); break;
    case ptSeqData:
    case ptData:
    case ptData2:
    case ptData3: HandleUdpData(packet, fromAddr, fromPort); break;
    case ptProbe: HandleUdpProbe(packet, fromAddr, fromPort); break;
    default: break; // 0x06 and unknown types are ignored on UDP
    }
}
