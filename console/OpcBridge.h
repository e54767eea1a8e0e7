#pragma once
#include "platform/net/TcpServer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// The OPC text bridge's listener `ServerSocket1`: a non-blocking TCP server
// on every local interface that any number of OPC clients connect to. Each
// read of a client is one block for `onClientRead` (nothing is carried over
// to the next read); `sendToAll` writes to every client in the order they
// connected. A socket error closes that client quietly. Loop thread.
class OpcBridge : public QObject {
public:
    static constexpr uint16_t DefaultPort = 20000;
    // A client that does not read keeps at most about this many bytes in
    // the console: beyond it the client loses its copy of a flush.
    static constexpr size_t MaxKeptBytesPerClient = 1024 * 1024;

    explicit OpcBridge(QObject* parent = nullptr);
    ~OpcBridge() override;

    // Listens on `port` (0: any free port, see port()); false when it cannot.
    bool listen(uint16_t port);
    bool isListening() const { return server_.isListening(); }
    uint16_t port() const { return server_.port(); }

    std::function<void()> onClientConnect;
    std::function<void(const QByteArray& block)> onClientRead;

    // The bytes to every connected client, in connection order. What a
    // client's socket does not take at once is kept and written as it
    // reads; a client that already holds bytes and would exceed the cap
    // loses this copy whole, so its lines stay whole.
    void sendToAll(const QByteArray& bytes);

    int clientCount() const { return int(clients_.size()); }
    // Bytes kept for all clients together.
    size_t keptBytes() const;

private:
    quori::net::TcpServer server_;
    std::vector<quori::net::TcpConnection*> clients_; // in connection order
};
