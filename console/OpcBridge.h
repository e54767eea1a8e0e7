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

class QTimer;

// The OPC text bridge's listener `ServerSocket1`: a non-blocking TCP server
// that at most MaxClients OPC clients connect to; one more is closed at
// once. Each read of a client goes to `onClientRead`, and a client that
// sent nothing for QuietMs since its last read is reported quiet; each
// tick's lines go to every client in the order they connected. A socket
// error closes that client quietly. Loop thread.
//
// What the console keeps for the clients is bounded: each client's lines
// that its socket has not taken (it does not read) at most
// MaxKeptBytesPerClient, the newest value of every key for the clients
// that fell behind at most MaxNewestValueBytes, so MaxKeptBytes in all.
class OpcBridge : public QObject {
public:
    using ClientId = uint64_t;

    static constexpr uint16_t DefaultPort = 20000;
    static constexpr int MaxClients = 16;
    static constexpr size_t MaxKeptBytesPerClient = 512 * 1024;
    static constexpr size_t MaxNewestValueBytes = 512 * 1024;
    static constexpr size_t MaxKeptBytes = MaxClients * MaxKeptBytesPerClient + MaxNewestValueBytes;
    // A client that ends its commands by pausing rather than with a line
    // end: this long without a byte from it ends its command.
    static constexpr int QuietMs = 200;

    explicit OpcBridge(QObject* parent = nullptr);
    ~OpcBridge() override;

    // Listens on `port` (0: any free port, see port()) of the address (an
    // IPv4 address or host name; empty: every local interface); false when
    // it cannot, and listenError() says why.
    bool listen(uint16_t port, const QString& address = QString());
    bool isListening() const { return server_.isListening(); }
    uint16_t port() const { return server_.port(); }
    const QString& listenError() const { return listenError_; }

    std::function<void(ClientId)> onClientConnect;
    std::function<void(ClientId)> onClientDisconnect;
    // A client beyond MaxClients was closed: once until a place is free again.
    std::function<void()> onClientRefused;
    // The bytes of one read; valid for the call only.
    std::function<void(ClientId, QByteArrayView block)> onClientRead;
    // The client sent nothing for QuietMs since its last read.
    std::function<void(ClientId)> onClientQuiet;

    // One tick: the batch's lines to every connected client, in connection
    // order, as far as each client's bound takes them. A client whose bound
    // stops a line falls behind: that line and the rest of the batch reach
    // it as the newest value of each key (lines of no key are lost to it),
    // sent as soon as it can take them, at a tick, whether or not the tick
    // has lines of its own; it then takes the ticks' lines again. Lines
    // stay whole.
    void sendToAll(const OpcBatch& batch);

    int clientCount() const { return int(clients_.size()); }
    // Bytes kept for all clients together: their sockets' unsent lines and
    // the newest values kept for clients behind.
    size_t keptBytes() const;
    // The most bytes one client's socket keeps.
    size_t mostKeptByAClient() const;

private:
    struct Client {
        Client(quori::net::TcpConnection* c, QTimer* t) : connection(c), quiet(t) {}
        ~Client();
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;
        quori::net::TcpConnection* connection;
        QTimer* quiet;       // since its last read; a child of the bridge
        bool behind = false; // it takes the newest values aged from `from` first
        quint64 from = 0;
        size_t kept() const { return connection->pendingBytes(); }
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
