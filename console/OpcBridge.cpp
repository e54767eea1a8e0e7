#include "console/OpcBridge.h"

#include "platform/net/NetAddress.h"

#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using quori::net::TcpConnection;

namespace {
constexpr qsizetype kLineBreak = 2; // the CR LF a flush puts after each item
}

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
        // A small send buffer, counted in the client's bound: the lines a
        // client that does not read cannot take wait here, where it is
        // sent the newest values once it reads again.
        c.setSendBufferSize(SendBufferBytes);
        clients_.push_back(std::make_unique<Client>(&c));
        if (onClientConnect)
            onClientConnect(c.id(), c.remoteAddress());
    };
    server_.onDisconnect = [this](TcpConnection& c) {
        const auto it = std::find_if(clients_.begin(), clients_.end(),
                                     [&](const auto& client) { return client->connection == &c; });
        if (it == clients_.end())
            return; // a refused one
        const bool reset = (*it)->reset;
        clients_.erase(it);
        refusing_ = false;
        if (onClientDisconnect)
            onClientDisconnect(c.id(), reset);
    };
    server_.onRead = [this](TcpConnection& c, QByteArrayView block) {
        if (!clientOf(c))
            return;
        if (onClientRead)
            onClientRead(c.id(), block);
    };
    server_.onError = [this](TcpConnection& c, int) {
        if (Client* client = clientOf(c))
            client->reset = true;
        c.close();
    };
}

OpcBridge::~OpcBridge()
{
    clients_.clear();
    server_.close();
}

namespace {

// Why the port cannot be listened on, in the operator's language where the
// reason is a common one.
QString ListenFailureText(int error)
{
    switch (error) {
    case EADDRINUSE:
        return QStringLiteral("端口已被其他程序占用");
    case EADDRNOTAVAIL:
        return QStringLiteral("本机没有这个地址");
    case EACCES:
        return QStringLiteral("没有使用该端口的权限");
    default:
        return QString::fromLocal8Bit(strerror(error));
    }
}

} // namespace

bool OpcBridge::listen(uint16_t port, const QString& address)
{
    clients_.clear();
    newest_.clear();
    refusing_ = false;
    listenError_.clear();
    if (!address.isEmpty() && !quori::net::resolveIPv4(address, port)) {
        listenError_ = QStringLiteral("不是IPv4地址或主机名");
        return false;
    }
    if (!server_.listen(port, address)) {
        listenError_ = ListenFailureText(errno);
        return false;
    }
    return true;
}

OpcBridge::Client* OpcBridge::clientOf(const TcpConnection& c)
{
    for (const auto& client : clients_)
        if (client->connection == &c)
            return client.get();
    return nullptr;
}

qsizetype OpcBridge::sendFitting(Client& client, const OpcBatch& batch)
{
    qsizetype next = 0;   // the first line not sent
    qsizetype offset = 0; // where it begins in the batch's bytes
    while (next < batch.items.size()) {
        // What the socket took of the last piece makes room for the next.
        const size_t kept = client.kept();
        if (kept >= MaxKeptBytesPerClient)
            break;
        const qsizetype room = qsizetype(MaxKeptBytesPerClient - kept);
        qsizetype end = next;
        qsizetype endOffset = offset;
        while (end < batch.items.size() && endOffset + batch.items[end].size() + kLineBreak - offset <= room) {
            endOffset += batch.items[end].size() + kLineBreak;
            ++end;
        }
        if (end == next)
            break;
        client.connection->sendAll(next == 0 && end == batch.items.size() ? batch.bytes
                                                                          : batch.bytes.mid(offset, endOffset - offset));
        next = end;
        offset = endOffset;
    }
    return next;
}

void OpcBridge::sendToAll(const OpcBatch& batch)
{
    // A write error closes its client later, from the loop: no client goes
    // away during this walk, and nothing here calls out.
    const quint64 base = newest_.nextAge(); // the age of the batch's first line
    bool added = false;
    const auto keepNewest = [&] {
        if (!std::exchange(added, true))
            newest_.add(batch);
    };
    for (const auto& each : clients_) {
        Client& client = *each;
        if (client.behind) {
            // What it missed first, once it can take it.
            if (client.kept() + size_t(newest_.bytesBetween(client.from, base)) > MaxKeptBytesPerClient) {
                keepNewest();
                continue;
            }
            const QByteArray missed = newest_.linesBetween(client.from, base);
            if (!missed.isEmpty())
                client.connection->sendAll(missed);
            client.behind = false;
        }
        const qsizetype sent = sendFitting(client, batch);
        if (sent < batch.items.size()) {
            keepNewest();
            client.behind = true;
            client.from = base + quint64(sent);
        }
    }
    // Only what a client behind has still to take is kept.
    bool anyBehind = false;
    quint64 oldest = newest_.nextAge();
    for (const auto& client : clients_) {
        if (client->behind) {
            anyBehind = true;
            oldest = std::min(oldest, client->from);
        }
    }
    if (anyBehind)
        newest_.forgetBefore(oldest);
    else
        newest_.clear();
}

size_t OpcBridge::keptBytes() const
{
    size_t total = size_t(newest_.bytes());
    for (const auto& client : clients_)
        total += client->kept();
    return total;
}

size_t OpcBridge::mostKeptByAClient() const
{
    size_t most = 0;
    for (const auto& client : clients_)
        most = std::max(most, client->kept());
    return most;
}
