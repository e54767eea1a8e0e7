#include "engine/CMPPSet.h"

#include "engine/DataCenter.h"
#include "platform/net/TcpClient.h"
#include "platform/net/TcpServer.h"
#include "platform/net/UdpEndpoint.h"

#include <QTimer>
#include <algorithm>

template <typename T>
void TCMPPSet::retire(std::unique_ptr<T>& socket)
{
    if (!socket)
        return;
    // Closed, it gets no more events; but a handler of it may be on the
    // stack (the service stopped from inside an event), and a nested loop
    // may run before that handler returns: it is freed once the loop is
    // back in control and none of its handlers is on the stack.
    T* raw = socket.get();
    retired_.push_back(std::shared_ptr<T>(std::move(socket)));
    raw->whenIdle([this, raw] {
        idle_.push_back(raw);
        if (idle_.size() == 1)
            QTimer::singleShot(0, &context_, [this] { freeIdle(); });
    });
}

void TCMPPSet::freeIdle()
{
    const std::vector<const void*> idle = std::exchange(idle_, {});
    std::erase_if(retired_, [&](const std::shared_ptr<void>& s) {
        return std::find(idle.begin(), idle.end(), s.get()) != idle.end();
    });
}

TCMPPSet::TCMPPSet(TDataCenter* owner) : Owner(owner) {}

TCMPPSet::~TCMPPSet()
{
    if (Server)
        Server->close();
    if (UdpEndpoint)
        UdpEndpoint->close();
    if (ProbeClient)
        ProbeClient->close();
}

void TCMPPSet::CreateSockets()
{
    TDataCenter* engine = Owner;
    if (!Server) {
        Server = std::make_unique<quori::net::TcpServer>();
        Server->setReadBound(kReadBound);
        Server->onConnect = [engine](quori::net::TcpConnection& c) { engine->ServerClientConnect(c); };
        Server->onDisconnect = [engine](quori::net::TcpConnection& c) { engine->ServerClientDisconnect(c); };
        Server->onRead = [engine](quori::net::TcpConnection& c, QByteArrayView d) { engine->ServerClientRead(c, d); };
        Server->onError = [engine](quori::net::TcpConnection& c, int e) { engine->ServerClientError(c, e); };
    }
    if (!UdpEndpoint) {
        UdpEndpoint = std::make_unique<quori::net::UdpEndpoint>();
        UdpEndpoint->onDatagram = [engine](const QByteArray& d, const QString& addr, uint16_t port) {
            engine->UdpDataReceived(d, addr, port);
        };
    }
    if (!ProbeClient) {
        ProbeClient = std::make_unique<quori::net::TcpClient>();
        // No disconnect handler: the end of a probe connection means nothing.
        ProbeClient->onConnected = [engine] { engine->ProbeClientConnect(); };
        ProbeClient->onRead = [engine](const QByteArray& d) { engine->ProbeClientRead(d); };
        ProbeClient->onError = [engine](int e) { engine->ProbeClientError(e); };
    }
}

void TCMPPSet::ReleaseSockets()
{
    if (Server)
        Server->close();
    if (UdpEndpoint)
        UdpEndpoint->close();
    if (ProbeClient)
        ProbeClient->close();
    retire(Server);
    retire(UdpEndpoint);
    retire(ProbeClient);
}
