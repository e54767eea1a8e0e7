#include "console/OpcBridge.h"

#include <algorithm>

using quori::net::TcpConnection;

OpcBridge::OpcBridge(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ServerSocket1"));
    server_.onConnect = [this](TcpConnection& c) {
        clients_.push_back(&c);
        if (onClientConnect)
            onClientConnect();
    };
    server_.onDisconnect = [this](TcpConnection& c) {
        clients_.erase(std::remove(clients_.begin(), clients_.end(), &c), clients_.end());
    };
    server_.onRead = [this](TcpConnection&, QByteArrayView block) {
        if (onClientRead)
            onClientRead(block.toByteArray());
    };
    server_.onError = [](TcpConnection& c, int) { c.close(); };
}

OpcBridge::~OpcBridge()
{
    clients_.clear();
    server_.close();
}

bool OpcBridge::listen(uint16_t port)
{
    clients_.clear();
    return server_.listen(port);
}

void OpcBridge::sendToAll(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // A write error closes its client later, from the loop: no client goes
    // away during this walk.
    for (TcpConnection* c : clients_) {
        const size_t kept = c->pendingBytes();
        if (kept > 0 && kept + size_t(bytes.size()) > MaxKeptBytesPerClient)
            continue;
        c->sendAll(bytes);
    }
}

size_t OpcBridge::keptBytes() const
{
    size_t total = 0;
    for (const TcpConnection* c : clients_)
        total += c->pendingBytes();
    return total;
}
