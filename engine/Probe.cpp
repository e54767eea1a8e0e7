// The link probe between centers: the probing side (NetDectect) over TCP and
// UDP at once, and the answers every running service port gives.
#include "engine/CMPPSet.h"
#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"
#include "engine/protocol/ProbePackets.h"
#include "platform/net/TcpClient.h"
#include "platform/net/TcpServer.h"
#include "platform/net/UdpEndpoint.h"

#include <stdexcept>

using quori::net::TcpConnection;

namespace {
constexpr int kSniffAnswered = 0;
}

void TDataCenter::ProbeCenter(const QString& host, int port)
{
    TCMPPSet* sockets = SocketSet.get();
    if (!sockets || !sockets->ProbeClient || !sockets->UdpEndpoint)
        throw std::runtime_error("the link probe needs the running service");
    // connectTo drops a connection of an earlier probe first.
    sockets->ProbeClient->connectTo(host, uint16_t(port));
    sockets->UdpEndpoint->setRemote(host, uint16_t(port));
    sockets->UdpEndpoint->sendTo(host, uint16_t(port), BuildProbeRequest());
}

void TDataCenter::ProbeClientConnect()
{
    if (SocketSet && SocketSet->ProbeClient)
        SocketSet->ProbeClient->send(TcpProbeBytes());
}

void TDataCenter::ProbeClientRead(const QByteArray& data)
{
    // Only an answer that arrives whole in one read counts.
    if (IsTcpProbeAnswer(data))
        Events().OnTcpSniff(kSniffAnswered);
}

void TDataCenter::ProbeClientError(int)
{
    if (SocketSet && SocketSet->ProbeClient)
        SocketSet->ProbeClient->close();
}

void TDataCenter::HandleTcpProbe(TcpConnection& conn, QByteArrayView packet)
{
    // The answer goes without a length field; the connection stays open.
    if (ClassifyProbe(packet) == ProbeKind::Request)
        conn.sendAll(BuildProbeAnswer());
}

void TDataCenter::HandleUdpProbe(const QByteArray& packet, const QString& fromAddr, int fromPort)
{
    switch (ClassifyProbe(packet)) {
    case ProbeKind::Request: SendUdpTo(fromAddr, fromPort, BuildProbeAnswer()); break;
    // Whether or not this center asked: an answer is an answer.
    case ProbeKind::Answer: Events().OnUdpSniff(kSniffAnswered); break;
    default: break;
    }
}
