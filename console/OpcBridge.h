#pragma once
#include "console/OpcNewestValues.h"
#include "console/OpcOutbox.h"

#include "platform/net/TcpServer.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The OPC text bridge's listener `ServerSocket1`: a non-blocking TCP server
// that at most MaxClients OPC clients connect to; one more is closed at
// once. Each read of a client is one block for `onClientRead`; `sendToAll`
// writes to every client in the order they connected. A socket error
// closes that client quietly. Loop thread.
class OpcBridge : public QObject {
public:
    using ClientId = uint64_t;

    static constexpr uint16_t DefaultPort = 20000;
    static constexpr int MaxClients = 16;
    // A client that does not read keeps at most about this many bytes in
    // the console, and all clients together at most about MaxKeptBytes:
    // beyond them a client loses its copy of a flush, all but the newest
    // value of every key, which it gets once it reads again.
    static constexpr size_t MaxKeptBytesPerClient = 1024 * 1024;
    static constexpr size_t MaxKeptBytes = 8 * 1024 * 1024;

    explicit OpcBridge(QObject* parent = nullptr);
    ~OpcBridge() override;

    // Listens on `port` (0: any free port, see port()) of the address (an
    // IPv4 address or host name; empty: every local interface); false when
    // it cannot.
    bool listen(uint16_t port, const QString& address = QString());
    bool isListening() const { return server_.isListening(); }
    uint16_t port() const { return server_.port(); }

    std::function<void(ClientId)> onClientConnect;
    std::function<void(ClientId)> onClientDisconnect;
    // A client beyond MaxClients was closed: once until a place is free again.
    std::function<void()> onClientRefused;
    // The bytes of one read; valid for the call only.
    std::function<void(ClientId, QByteArrayView block)> onClientRead;

    // The lines to every connected client, in connection order. What a
    // client's socket does not take at once is kept and written as it
    // reads. A client that already holds bytes and would exceed the bounds
    // loses this copy whole, so its lines stay whole, but keeps the newest
    // line of every key, sent ahead of the next flush it can take.
    void sendToAll(const OpcBatch& batch);

    int clientCount() const { return int(clients_.size()); }
    // Bytes kept for all clients together, the missed values included.
    size_t keptBytes() const;

private:
    struct Client {
        quori::net::TcpConnection* connection;
        OpcNewestValues missed{qsizetype(MaxKeptBytesPerClient)};
        size_t kept() const { return connection->pendingBytes() + size_t(missed.bytes()); }
    };
    Client* clientOf(const quori::net::TcpConnection& c);

    quori::net::TcpServer server_;
    std::vector<std::unique_ptr<Client>> clients_; // in connection order
    bool refusing_ = false;
};
