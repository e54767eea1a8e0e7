#pragma once
#include "platform/net/Reactor.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace quori::net {

class TcpServer;

// One accepted connection. Events arrive in the loop thread; the object
// stays valid until the loop returns from the event that closed it, so a
// read handler may close its own connection and then look at isOpen().
class TcpConnection : public ReadyHandler {
public:
    uint64_t id() const { return id_; }
    const QString& remoteAddress() const { return remoteAddr_; }
    int remotePort() const { return remotePort_; }
    bool isOpen() const { return open_.load(std::memory_order_acquire); }

    // Loop thread.
    void setSendBufferSize(int bytes);
    // Writes what the socket takes now; returns that count, or -1 when the
    // connection is closed or failed. Loop thread.
    long send(const char* data, size_t len);
    long send(const QByteArray& bytes) { return send(bytes.constData(), size_t(bytes.size())); }
    // Sends all of it: what the socket does not take now is kept and
    // written as the peer reads, also after close(). Loop thread.
    void sendAll(const QByteArray& bytes);
    // Bytes sendAll keeps until the peer reads them. Loop thread.
    size_t pendingBytes() const { return size_t(pendingOut_.size()); }
    // Closes the connection and runs the server's disconnect handler; bytes
    // kept by sendAll still go out before the socket really closes (within
    // a bounded time). Loop thread.
    void close();

    // Any thread (the drive thread): non-blocking write. Returns the count
    // taken (> 0), 0 when the socket would block, -1 on a connection error;
    // an error also asks the loop thread to close the connection.
    long sendFromAnyThread(const char* data, size_t len);

    // Owner's back-reference (the channel a login bound it to).
    void* userData = nullptr;

    // A detached connection has no socket: what is sent to it is kept in
    // `captured`. Tests and fuzzers feed the read path through these.
    bool isDetached() const { return detached_; }
    QByteArray captured;

private:
    friend class TcpServer;
    friend struct ConnectionDeleter;
    TcpConnection(TcpServer* server, int fd, uint64_t id, QString addr, int port);
    ~TcpConnection() override;
    void onReadable() override;
    void onWritable() override;
    void closeInternal(bool fireEvent);
    void finishLinger();

    TcpServer* server_;
    int fd_;
    uint64_t id_;
    QString remoteAddr_;
    int remotePort_;
    std::atomic<bool> open_{true};
    bool detached_ = false;
    QByteArray pendingOut_; // kept by sendAll until the socket takes it
    bool lingering_ = false;
    std::mutex writeMutex_; // guards fd_ (and captured) between a sender thread and close()
};

// Listening TCP server whose connection events run in the loop thread of
// the thread that created it. Not thread safe, except as noted on
// TcpConnection.
class TcpServer : public ReadyHandler {
public:
    TcpServer();
    ~TcpServer() override;

    std::function<void(TcpConnection&)> onConnect;
    std::function<void(TcpConnection&)> onDisconnect;
    // A read: all bytes now readable, in one piece.
    std::function<void(TcpConnection&, const QByteArray&)> onRead;
    // A socket error on a connection; without a handler the connection is closed.
    std::function<void(TcpConnection&, int err)> onError;

    // Listens on all addresses (or the given one); false when the port
    // cannot be listened on.
    bool listen(uint16_t port, const QString& address = QString());
    uint16_t port() const { return port_; }
    bool isListening() const { return listenFd_ >= 0; }
    // Stops listening and drops every connection without disconnect events.
    void close();

    size_t connectionCount() const { return connections_.size(); }

    // A connection without a socket, as if accepted from addr:port (the
    // connect handler runs). Its bytes come from deliver(); its sends are
    // captured. Loop thread.
    TcpConnection& acceptDetached(const QString& addr, int port);
    // Hands bytes to the read handler as one read of that connection.
    void deliver(TcpConnection& conn, const QByteArray& bytes);

private:
    friend class TcpConnection;
    void onReadable() override;
    // Takes one waiting caller and closes it at once, using the spare
    // descriptor; false when there is none or no caller.
    bool refuseOne();
    void retire(TcpConnection* c);
    void closeLater(uint64_t id);

    int listenFd_ = -1;
    // Held back while listening: when the process runs out of descriptors,
    // it makes room to refuse a caller instead of leaving it waiting.
    int spareFd_ = -1;
    uint16_t port_ = 0;
    uint64_t nextId_ = 1;
    std::unordered_map<uint64_t, TcpConnection*> connections_;
    std::vector<TcpConnection*> retired_;
    QObject context_; // target of work posted from other threads
};

} // namespace quori::net
