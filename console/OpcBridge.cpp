#include "console/OpcBridge.h"

#include <algorithm>

using quori::net::TcpConnection;

OpcBridge::OpcBridge(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ServerSocket1"));
    server_.onConnect = [this](TcpConnection& c) {
        if (clients_.size() >= size_t(MaxClients)) {
            const bool first = !refusing_;
            refusing_ = true;
            c.close();
            if (first && onClientRefused)
                onClientRefused();
            return;
        }
        clients_.push_back(std::make_unique<Client>(Client{&c}));
        if (onClientConnect)
            onClientConnect(c.id());
    };
    server_.onDisconnect = [this](TcpConnection& c) {
        const auto it = std::find_if(clients_.begin(), clients_.end(),
                                     [&](const auto& client) { return client->connection == &c; });
        if (it == clients_.end())
            return; // a refused one
        clients_.erase(it);
        refusing_ = false;
        if (onClientDisconnect)
            onClientDisconnect(c.id());
    };
    server_.onRead = [this](TcpConnection& c, QByteArrayView block) {
        if (clientOf(c) && onClientRead)
            onClientRead(c.id(), block);
    };
    server_.onError = [](TcpConnection& c, int) { c.close(); };
}

OpcBridge::~OpcBridge()
{
    clients_.clear();
    server_.close();
}

bool OpcBridge::listen(uint16_t port, const QString& address)
{
    clients_.clear();
    refusing_ = false;
    return server_.listen(port, address);
}

OpcBridge::Client* OpcBridge::clientOf(const TcpConnection& c)
{
    for (const auto& client : clients_)
        if (client->connection == &c)
            return client.get();
    return nullptr;
}

void OpcBridge::sendToAll(const OpcBatch& batch)
{
    if (batch.bytes.isEmpty())
        return;
    // A write error closes its client later, from the loop: no client goes
    // away during this walk, and nothing here calls out.
    for (const auto& client : clients_) {
        const size_t pending = client->connection->pendingBytes();
        const size_t extra = size_t(client->missed.bytes() + batch.bytes.size());
        if (pending > 0
            && (pending + extra > MaxKeptBytesPerClient || keptBytes() + batch.bytes.size() > MaxKeptBytes)) {
            client->missed.add(batch);
            continue;
        }
        if (!client->missed.isEmpty())
            client->connection->sendAll(client->missed.take());
        client->connection->sendAll(batch.bytes);
    }
}

size_t OpcBridge::keptBytes() const
{
    size_t total = 0;
    for (const auto& client : clients_)
        total += client->kept();
    return total;
}
