// Everything the center sends to a DTU outside the immediate replies of the
// link handlers: data for its serial ports, remote frames and pings, and
// the closing of links. Over TCP a packet only joins the DTU's send queue
// (the drive thread writes it); over UDP it leaves at once. Loop thread.
#include "engine/CMPPSet.h"
#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"
#include "engine/KPZCameraController.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/TcpFraming.h"
#include "platform/net/TcpServer.h"
#include "platform/net/UdpEndpoint.h"

#include <QThread>
#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Largest datagram the center sends to a DTU.
constexpr qsizetype kMaxUdpDatagram = 1600;

LinkPacketType dataTypeOfKind(int kind)
{
    switch (kind) {
    case 1: return ptData;
    case 2: return ptData2;
    default: return ptData3;
    }
}

// The first `count` bytes of `data`, never more than it holds.
QByteArray firstBytes(const QByteArray& data, qsizetype count)
{
    return data.left(std::clamp<qsizetype>(count, 0, data.size()));
}

// Sends one datagram to the DTU's recorded peer. The endpoint also keeps
// that peer as its remembered remote, as a probe keeps its target.
void sendToPeer(TDataCenter& engine, const TDTUChannel& c, const QByteArray& datagram)
{
    if (engine.SocketSet && engine.SocketSet->UdpEndpoint)
        engine.SocketSet->UdpEndpoint->setRemote(c.PeerAddr, uint16_t(c.PeerPort));
    engine.SendUdpTo(c.PeerAddr, c.PeerPort, datagram);
}

} // namespace

// ------------------------------------------------------------ user data

int TDataCenter::SendToDTU(const QByteArray& id, const QByteArray& data, int dataLen)
{
    TDTUChannel* c = FindDTU(id);
    if (!c)
        return -3;
    return SendChunked(c, 1, firstBytes(data, dataLen));
}

int TDataCenter::SendToDTU2(const QByteArray& id, const QByteArray& data, int dataLen)
{
    TDTUChannel* c = FindDTU(id);
    if (!c)
        return -3;
    // User texts for the status page travel on the second port's call; they
    // are stored, not sent, whatever the DTU's state.
    if (data.startsWith("ADDR=")) {
        c->AddrText = firstBytes(data, dataLen).mid(5);
        return 0;
    }
    if (data.startsWith("INFO=")) {
        c->InfoText = firstBytes(data, dataLen).mid(5);
        return 0;
    }
    return SendChunked(c, 2, firstBytes(data, dataLen));
}

int TDataCenter::SendToDTU3(const QByteArray& id, const QByteArray& data, int dataLen)
{
    TDTUChannel* c = FindDTU(id);
    if (!c)
        return -3;
    return SendChunked(c, 3, firstBytes(data, dataLen));
}

int TDataCenter::SendChunked(TDTUChannel* channel, int kind, const QByteArray& payload)
{
    if (channel->Status != csOnline)
        return -2;
    const QList<QByteArray> chunks = BuildDataChunks(dataTypeOfKind(kind), payload);
    if (channel->Protocol == cpTcp) {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        for (const QByteArray& chunk : chunks)
            AppendToQueue(channel, FramePacket(chunk));
    } else {
        for (const QByteArray& chunk : chunks) {
            sendToPeer(*this, *channel, chunk);
            QThread::msleep(1); // paced, so a DTU's modem is not flooded
        }
    }
    ++channel->SendCount;
    return int(payload.size());
}

// -------------------------------------------------------- remote frames

int TDataCenter::SendRemote(const QByteArray& id, const QByteArray& payload, int remoteType, int length)
{
    TDTUChannel* c = FindDTU(id);
    if (!c)
        return -3;
    return SendRemoteFrame(c, firstBytes(payload, int16_t(length)), uint8_t(remoteType));
}

int TDataCenter::SendRemoteFrame(TDTUChannel* channel, const QByteArray& payload, uint8_t type)
{
    if (channel->Status != csOnline)
        return -2;
    const QByteArray frame = BuildRemotePacket(RemoteType(type), channel->DTUID, channel->Password(), payload);
    if (channel->Protocol == cpTcp) {
        // Refused rather than queued: a DTU takes no longer packet.
        if (frame.size() > MaxTcpPacketLength)
            return -1;
        AppendToQueue(channel, FramePacket(frame));
        return int(frame.size());
    }
    // Refused rather than cut: a DTU would take a part for a whole request.
    if (frame.size() > kMaxUdpDatagram)
        return -1;
    sendToPeer(*this, *channel, frame);
    return int(frame.size());
}

// ----------------------------------------------------------------- ping

int TDataCenter::SendPing(TDTUChannel* channel, int seconds)
{
    if (channel->Status != csOnline)
        return -2;
    const QByteArray ping = BuildPing(channel->DTUID, channel->Password());
    if (channel->Protocol == cpTcp)
        AppendToQueue(channel, FramePacket(ping));
    else
        sendToPeer(*this, *channel, ping);
    // A host's TimeOut may ask for more milliseconds than the field holds;
    // the attempt then still runs, and the deadline keeps the exact time.
    const int64_t attemptMs = int64_t(seconds) * 1000;
    channel->PingTimeoutMs = int32_t(std::min<int64_t>(attemptMs, INT32_MAX));
    channel->PingDeadline = Now() + attemptMs;
    return 0;
}

// -------------------------------------------------------------- closing

int TDataCenter::CloseLink(const QByteArray& idOfCaller)
{
    // Our own copy: the caller's may be the channel's DTUID, which goes
    // with the channel when the host removes it from the disconnect event.
    const QByteArray id = idOfCaller;
    TDTUChannel* c = FindDTU(id);
    if (!c) {
        RecordNotFound(id);
        return 0;
    }
    if (TKPZCameraController* camera = c->CameraIfAny())
        camera->Reset();
    if (c->Status == csOnline) {
        // Closed by the host: what the DTU sent that the host has not had
        // yet is dropped, and the host is told at once.
        c->Events.drop();
        if (c->Protocol == cpTcp && c->Socket) {
            quori::net::TcpConnection* conn = nullptr;
            {
                // Unbound first, so that its close reports nothing more.
                std::lock_guard<std::recursive_mutex> guard(Lock);
                conn = std::exchange(c->Socket, nullptr);
                conn->userData = nullptr;
                c->Status = csDisconnected;
            }
            conn->close();
            // With the lock free: the host's handler may show a box or stop
            // the service (which joins download workers that take the lock).
            Events().OnDTUDisconnect(id);
        } else {
            // UDP; or TCP without a connection (a login that lost its
            // identity to another DTU): nothing reaches it, so not online.
            MarkOffline(c);
        }
    } else if (c->Events.drop()) {
        // Its connection had ended, and the host had not been told yet: it
        // is told now, and what waited is dropped as above.
        Events().OnDTUDisconnect(id);
    }
    // The host's disconnect handler may have removed the DTU meanwhile.
    if (TDTUChannel* still = FindDTU(id))
        SetLinkIdent(still, QByteArray());
    return 0;
}

int TDataCenter::CloseAllLinks()
{
    if (!DtuList)
        return -1;
    QList<QByteArray> ids;
    ids.reserve(qsizetype(DtuList->size()));
    for (const auto& c : *DtuList)
        ids.append(c->DTUID);
    // Handlers of the disconnect events may remove DTUs; those are skipped.
    for (const QByteArray& id : ids)
        if (FindDTU(id))
            CloseLink(id);
    return 0;
}
