// The serial-port bridge: a pair of local UDP endpoints per DTU through
// which a local program talks to the DTU's first serial port.
#include "engine/DataCenter.h"
#include "platform/net/UdpEndpoint.h"

using quori::net::UdpEndpoint;

namespace {

const QString kLocalHost = QStringLiteral("LOCALHOST");
const QString kBindAddress = QStringLiteral("127.0.0.1");
constexpr int kUpstreamPortOffset = 1000;
constexpr int kSecondPortOffset = 2000;
constexpr qsizetype kMaxBridgeDatagram = 2048;
constexpr int kFirstPortData = 1; // SendChunked kind of 'Z' data

// A datagram from the local program: it becomes the endpoint's remote, so
// the DTU's next upstream data go back to it, and its bytes go down to the
// DTU as first-port data (dropped when the DTU is not online).
void relayDownstream(TDataCenter& engine, TDTUChannel* channel, UdpEndpoint& endpoint, const QByteArray& datagram,
                     const QString& fromAddr, uint16_t fromPort)
{
    if (datagram.isEmpty())
        return;
    endpoint.setRemote(fromAddr, fromPort);
    engine.SendChunked(channel, kFirstPortData, datagram.left(kMaxBridgeDatagram));
}

std::unique_ptr<UdpEndpoint> openEndpoint(int port, int remotePort)
{
    auto endpoint = std::make_unique<UdpEndpoint>();
    endpoint->setRemote(kLocalHost, uint16_t(remotePort));
    // A port that cannot be bound leaves the endpoint without one; the
    // caller is not told.
    endpoint->bind(uint16_t(port), kBindAddress);
    return endpoint;
}

// Datagram handler of a channel's first endpoint.
void VComReceive(TDataCenter& engine, TDTUChannel* channel, const QByteArray& datagram, const QString& fromAddr,
                 uint16_t fromPort)
{
    relayDownstream(engine, channel, *channel->Extras().VComEndpoint1, datagram, fromAddr, fromPort);
}

// Datagram handler of a channel's second endpoint. It shares the first
// one's port number without sharing the port, so its bind fails and in
// practice it receives nothing.
void VComReceive2(TDataCenter& engine, TDTUChannel* channel, const QByteArray& datagram, const QString& fromAddr,
                  uint16_t fromPort)
{
    relayDownstream(engine, channel, *channel->Extras().VComEndpoint2, datagram, fromAddr, fromPort);
}

} // namespace

int TDataCenter::OpenVirtualCom(const QByteArray& id, int port)
{
    TDTUChannel* c = FindDTU(id);
    if (!c)
        return -3;
    // The first call fixes the ports; later calls change nothing.
    TDTUChannelExtras& x = c->Extras();
    if (!x.VComEndpoint1) {
        x.VComEndpoint1 = openEndpoint(port, port + kUpstreamPortOffset);
        x.VComEndpoint1->onDatagram = [this, c](const QByteArray& d, const QString& a, uint16_t p) {
            VComReceive(*this, c, d, a, p);
        };
    }
    if (!x.VComEndpoint2) {
        x.VComEndpoint2 = openEndpoint(port, port + kSecondPortOffset);
        x.VComEndpoint2->onDatagram = [this, c](const QByteArray& d, const QString& a, uint16_t p) {
            VComReceive2(*this, c, d, a, p);
        };
    }
    return 0;
}

void TDataCenter::RelayToVirtualCom(TDTUChannel* channel, const QByteArray& payload)
{
    const TDTUChannelExtras* x = channel->ExtrasIfAny();
    UdpEndpoint* endpoint = x ? x->VComEndpoint1.get() : nullptr;
    if (!endpoint)
        return;
    const QString host = endpoint->remoteHost();
    if (host.isEmpty())
        return;
    endpoint->sendTo(host, endpoint->remotePort(), payload.left(kMaxBridgeDatagram));
}
