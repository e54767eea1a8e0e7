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
// once. Each read of a client goes to `onClientRead`; each tick's lines go
// to every client in the order they connected. A socket error closes that
// client quietly. Loop thread.
//
// What the console keeps for the clients is bounded: each client's lines
// that it has not received (it does not read), those its socket holds
// included, at most MaxKeptBytesPerClient; the newest value of every key
// for the clients that fell behind at most MaxNewestValueBytes; so
// MaxKeptBytes in all. A client's socket is given a send buffer of
// SendBufferBytes, so that most of what waits for it waits here, where a
// client behind is sent the newest values instead.
class OpcBridge : public QObject {
public:
    using ClientId = uint64_t;

    static constexpr uint16_t DefaultPort = 20000;
    static constexpr int MaxClients = 16;
    static constexpr size_t MaxKeptBytesPerClient = 512 * 1024;
    static constexpr size_t MaxNewestValueBytes = 512 * 1024;
    static constexpr size_t MaxKeptBytes = MaxClients * MaxKeptBytesPerClient + MaxNewestValueBytes;
    static constexpr int SendBufferBytes = 64 * 1024;

    explicit OpcBridge(QObject* parent = nullptr);
    ~OpcBridge() override;

    // Listens on `port` (0: any free port, see port()) of the address (an
    // IPv4 address or host name; empty: every local interface); false when
    // it cannot, and listenError() says why.
    bool listen(uint16_t port, const QString& address = QString());
    bool isListening() const { return server_.isListening(); }
    uint16_t port() const { return server_.port(); }
    const QString& listenError() const { return listenError_; }

    // A client connected from the peer address.
    std::function<void(ClientId, const QString& peer)> onClientConnect;
    // A client went away: it closed the connection, or it was reset (a
    // socket error).
    std::function<void(ClientId, bool reset)> onClientDisconnect;
    // A client beyond MaxClients was closed: once until a place is free again.
    std::function<void()> onClientRefused;
    // The bytes of one read; valid for the call only.
    std::function<void(ClientId, QByteArrayView block)> onClientRead;

    // One tick: the batch's lines to every connected client, in connection
    // order, as far as each client's bound takes them. A client whose bound
    // stops a line falls behind: that line and the rest of the batch reach
    // it as the newest value of each key (lines of no key are lost to it),
    // sent as soon as it can take them, at a tick, whether or not the tick
    // has lines of its own; it then takes the ticks' lines again. Lines
    // stay whole.
    void sendToAll(const OpcBatch& batch);

    int clientCount() const { return int(clients_.size()); }
    // Bytes kept for all clients together: their lines not received, in
    // the console and in their sockets, and the newest values kept for
    // clients behind.
    size_t keptBytes() const;
    // The most bytes kept for one client, its socket's included.
    size_t mostKeptByAClient() const;

private:
    struct Client {
        explicit Client(quori::net::TcpConnection* c) : connection(c) {}
        quori::net::TcpConnection* connection;
        bool behind = false; // it takes the newest values aged from `from` first
        bool reset = false;  // a socket error ends it
        quint64 from = 0;
        // What it has not received: kept by the connection, and in its
        // socket's send queue.
        size_t kept() const { return connection->pendingBytes() + connection->socketQueuedBytes(); }
    };
    Client* clientOf(const quori::net::TcpConnection& c);
    // Sends the client the batch's lines as far as its bound takes them;
    // returns the index of the first line not sent.
    qsizetype sendFitting(Client& client, const OpcBatch& batch);

    quori::net::TcpServer server_;
    std::vector<std::unique_ptr<Client>> clients_; // in connection order
    OpcNewestValues newest_{qsizetype(MaxNewestValueBytes)};
    bool refusing_ = false;
    QString listenError_;
};
