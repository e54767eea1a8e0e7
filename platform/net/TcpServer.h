#pragma once
#include "platform/net/HandlerDepth.h"
#include "platform/net/Reactor.h"
#include "platform/net/TcpConnectionRef.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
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

// One accepted connection. Events arrive in the loop thread. A closed
// connection stays valid until no handler of its own is on the stack any
// more (a handler may close it and then look at isOpen(), also after a
// nested loop ran) and the loop is back in control.
//
// Bytes leave a connection in the order they were given, each piece whole:
// what the socket does not take of a piece is kept and goes out before
// anything else, whichever thread gave it.
//
// A readiness hands the read handler what the socket holds, up to the
// server's read bound, so that a pass of the loop takes a bounded share of
// each busy peer; once the peer has closed (or reset) the link, what it
// sent is read at once, and its end right after it. The end is the peer's
// also when a write met it first.
class TcpConnection : public ReadyHandler {
public:
    uint64_t id() const { return id_; }
    const QString& remoteAddress() const { return remoteAddr_; }
    int remotePort() const { return remotePort_; }
    bool isOpen() const { return open_.load(std::memory_order_acquire); }

    // Loop thread.
    void setSendBufferSize(int bytes);
    // Sends all of it, after whatever the connection keeps: what the socket
    // does not take now is kept and written as the peer reads, also after
    // close(). Loop thread.
    void sendAll(const QByteArray& bytes);
    // Bytes the connection keeps until the peer reads them. Any thread.
    size_t pendingBytes() const;
    // Bytes the socket has taken that the peer has not received yet (its
    // send queue). Loop thread.
    size_t socketQueuedBytes() const;
    // Closes the connection and runs the server's disconnect handler; kept
    // bytes still go out before the socket really closes (within a bounded
    // time). Loop thread.
    void close();

    // Any thread (the drive thread). Offers one packet: -1 when the
    // connection is closed or failed (a failure also has the loop thread
    // read what the peer sent before, then end it as the peer's close); 0 when nothing of it was taken, because the connection
    // still keeps bytes or the socket would block (offer it again later);
    // otherwise the count taken now, the rest of the packet being kept.
    long offerFromAnyThread(const char* data, size_t len);
    long offerFromAnyThread(const QByteArray& bytes) { return offerFromAnyThread(bytes.constData(), size_t(bytes.size())); }
    // Any thread. Writes what the connection keeps, as far as the socket
    // takes it: -1 when the connection is closed or failed, otherwise the
    // bytes still kept.
    long flushKeptFromAnyThread();
    // Any thread.
    bool hasKept() const;

    // Stops reading the connection, so that the kernel's flow control holds
    // its peer back, or reads it again. While it is held, nothing of it is
    // read, its end included; bytes given to TcpServer::deliver() wait too.
    // Loop thread.
    void holdReading(bool hold);
    bool readingHeld() const { return held_; }

    // Reads now, held or not, what the peer sent and no read has handed on
    // yet (for a detached connection, what deliver() kept), at most `limit`
    // bytes: what a connection about to be closed in favour of another still
    // holds; `ended` tells whether the peer had closed or reset it by then.
    // Loop thread.
    QByteArray takeUnread(qsizetype limit, bool* ended = nullptr);

    // Adds the bytes this connection keeps to `total`, for as long as it
    // keeps them, so that an owner can bound what a group of connections
    // holds. Loop thread, before anything is kept.
    void countKeptIn(std::shared_ptr<std::atomic<qsizetype>> total);

    // Owner's back-reference (the channel a login bound it to).
    void* userData = nullptr;

    // A detached connection has no socket: what is sent to it is kept in
    // captured(). Tests and fuzzers feed the read path through these.
    bool isDetached() const { return detached_; }
    QByteArray& captured();
    QByteArray captured() const;
    // A detached connection takes at most `bytes` of each write and keeps
    // the rest, which the next writes of what it keeps take in the same
    // steps: a socket whose peer reads slowly. Loop thread, before any write.
    void setDetachedTakeLimit(qsizetype bytes);

private:
    friend class TcpServer;
    friend struct ConnectionDeleter;
    // What few connections need: the captured bytes of a detached one, the
    // total a browser connection's kept bytes count in.
    struct Rare {
        QByteArray captured;
        qsizetype takeLimit = -1; // a detached connection's; -1: all
        std::shared_ptr<std::atomic<qsizetype>> keptTotal;
        QList<QByteArray> delivered; // given to a detached one while held
    };

    TcpConnection(TcpServer* server, int fd, uint64_t id, QString addr, int port);
    ~TcpConnection() override;
    friend class TcpConnectionRef;
    void onReadable() override;
    void onReadableAtEnd() override;
    void onWritable() override;
    // Reads one bounded piece; at the end, everything left and the end.
    void read(bool atEnd);
    void handleRead(QByteArrayView data);
    // Bytes given to deliver() while held, the oldest first.
    bool takeDelivered(QByteArray& bytes);
    void watch();
    void closeInternal(bool fireEvent);
    void finishLinger();
    void bury();
    // Under writeMutex_.
    long writeKeptLocked();
    // A detached connection's write: what it takes goes to captured().
    long takeDetachedLocked(const char* data, qsizetype len);
    void keepLocked(const char* data, qsizetype len);
    void dropKeptLocked(qsizetype n);
    long failLocked();
    Rare& rare();
    // Guards fd_, kept_, server_ and rare_ between threads. Connections share
    // a few locks, each held only around one connection's own writes, so
    // that a connection carries no lock of its own.
    std::mutex& writeMutex() const;

    TcpServer* server_; // written under writeMutex(); null once closed
    uint64_t id_;
    int fd_;
    int remotePort_;
    QString remoteAddr_;
    QByteArray kept_; // bytes the socket has not taken yet, in order
    std::unique_ptr<Rare> rare_;
    HandlerDepth depth_;
    std::atomic<bool> open_{true};
    // A write found the peer gone: what is left is read, then it ends.
    std::atomic<bool> failed_{false};
    bool detached_ = false;
    bool lingering_ = false;
    bool held_ = false;      // not read: holdReading()
    bool muted_ = false;     // held, and left out of the reactor after a hang-up
    bool wantWrite_ = false; // the reactor reports room to write
    bool buried_ = false;
    // Where the server lists it; read from any thread as a hint only.
    std::atomic<uint32_t> place_{0};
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
    // A read: all bytes now readable, in one piece. The bytes lie in the
    // connection's receive buffer: valid for the call only.
    std::function<void(TcpConnection&, QByteArrayView)> onRead;
    // A socket error on a connection; without a handler the connection is closed.
    std::function<void(TcpConnection&, int err)> onError;

    // The most one readiness of a connection hands the read handler (at
    // least 1; 256 kB unless set). Loop thread.
    void setReadBound(qsizetype bytes);
    qsizetype readBound() const { return readBound_; }

    // Listens on all addresses (or the given one); false when the port
    // cannot be listened on.
    bool listen(uint16_t port, const QString& address = QString());
    uint16_t port() const { return port_; }
    bool isListening() const { return listenFd_ >= 0; }
    // Stops listening and drops every connection without disconnect events.
    void close();
    // Whether a handler of the server or of one of its connections is on
    // the stack; the server must not be freed then (see whenIdle).
    bool inHandler() const { return depth_.busy(); }
    // Runs `fn` once no such handler is on the stack (at once when none is).
    void whenIdle(std::function<void()> fn) { depth_.whenIdle(std::move(fn)); }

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
    // Reads what is left of the connection of that ID in the loop thread, if
    // it is still open, up to its end; `place` is where it was listed when
    // asked.
    void readToEndLater(uint64_t id, uint32_t place);
    // The open connection of that ID, looked for at `place` first.
    TcpConnection* find(uint64_t id, uint32_t place) const;
    void list(TcpConnection* c);

    int listenFd_ = -1;
    // Held back while listening: when the process runs out of descriptors,
    // it makes room to refuse a caller instead of leaving it waiting.
    int spareFd_ = -1;
    uint16_t port_ = 0;
    uint64_t nextId_ = 1;
    // The open connections, in no order; each knows its place in the list,
    // so that one leaves it by swapping with the last.
    std::vector<TcpConnection*> connections_;
    HandlerDepth depth_;
    QObject context_; // target of work posted from other threads
    qsizetype readBound_ = 256 * 1024;
};

} // namespace quori::net
