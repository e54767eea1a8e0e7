#include "platform/net/TcpServer.h"

#include "platform/net/NetAddress.h"

#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quori::net {

namespace {

// Closed connections are freed only after the loop is back in control, so
// that a handler deeper in the stack may still look at the one it was given.
struct Graveyard {
    std::vector<TcpConnection*> dead;
    bool scheduled = false;
    ~Graveyard() { purge(); }
    void purge();
};
thread_local Graveyard graveyard;

} // namespace

// TcpConnection's destructor is private; the graveyard is its only deleter.
struct ConnectionDeleter {
    static void destroy(TcpConnection* c);
};

void Graveyard::purge()
{
    scheduled = false;
    std::vector<TcpConnection*> batch;
    batch.swap(dead);
    for (TcpConnection* c : batch)
        ConnectionDeleter::destroy(c);
}

// Connections whose socket lingers after close(), each with the token of
// its time-out, so that a time-out never reaches one that already finished.
struct Lingering {
    QObject context; // owns the pending time-outs
    std::unordered_map<TcpConnection*, uint64_t> tokens;
    uint64_t nextToken = 1;
    ~Lingering();
};
static Lingering& lingering()
{
    thread_local Lingering l;
    return l;
}

static void bury(TcpConnection* c)
{
    graveyard.dead.push_back(c);
    if (!graveyard.scheduled) {
        graveyard.scheduled = true;
        QTimer::singleShot(0, [] { graveyard.purge(); });
    }
}

// ---------------------------------------------------------------- connection

TcpConnection::TcpConnection(TcpServer* server, int fd, uint64_t id, QString addr, int port)
    : server_(server), fd_(fd), id_(id), remoteAddr_(std::move(addr)), remotePort_(port)
{
}

TcpConnection::~TcpConnection()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void ConnectionDeleter::destroy(TcpConnection* c) { delete c; }

void TcpConnection::setSendBufferSize(int bytes)
{
    if (fd_ >= 0)
        setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

long TcpConnection::send(const char* data, size_t len)
{
    return sendFromAnyThread(data, len);
}

long TcpConnection::sendFromAnyThread(const char* data, size_t len)
{
    std::lock_guard<std::mutex> guard(writeMutex_);
    if (detached_ && open_.load(std::memory_order_acquire)) {
        captured.append(data, qsizetype(len));
        return long(len);
    }
    if (fd_ < 0 || !open_.load(std::memory_order_acquire))
        return -1;
    if (len == 0)
        return 0;
    const ssize_t n = ::send(fd_, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0)
        return long(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    if (server_)
        server_->closeLater(id_);
    return -1;
}

void TcpConnection::sendAll(const QByteArray& bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    if (!pendingOut_.isEmpty()) {
        pendingOut_ += bytes;
        return;
    }
    const long n = send(bytes);
    if (n < 0 || n == bytes.size())
        return;
    pendingOut_ = bytes.mid(n);
    if (fd_ >= 0)
        Reactor::forCurrentThread().setWantWrite(fd_, true);
}

void TcpConnection::onWritable()
{
    if (pendingOut_.isEmpty() || fd_ < 0)
        return;
    const ssize_t n = ::send(fd_, pendingOut_.constData(), size_t(pendingOut_.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0)
        pendingOut_.remove(0, n);
    else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        pendingOut_.clear();
    if (!pendingOut_.isEmpty())
        return;
    if (lingering_)
        finishLinger();
    else
        Reactor::forCurrentThread().setWantWrite(fd_, false);
}

void TcpConnection::close()
{
    closeInternal(true);
}

namespace {
// How long a closed connection may keep its socket to deliver what
// sendAll kept.
constexpr int kLingerLimitMs = 10000;
}

Lingering::~Lingering()
{
    auto pending = std::move(tokens);
    for (auto& [c, token] : pending)
        ConnectionDeleter::destroy(c);
}

void TcpConnection::finishLinger()
{
    if (!lingering_)
        return;
    lingering_ = false;
    lingering().tokens.erase(this);
    pendingOut_.clear();
    Reactor::forCurrentThread().remove(fd_);
    {
        std::lock_guard<std::mutex> guard(writeMutex_);
        ::close(fd_);
        fd_ = -1;
    }
    bury(this);
}

void TcpConnection::closeInternal(bool fireEvent)
{
    if (!open_.exchange(false))
        return;
    // With bytes still to deliver the socket lingers: the connection is
    // closed for everyone, but its descriptor stays until the rest is out.
    const bool linger = fd_ >= 0 && !pendingOut_.isEmpty();
    if (!linger) {
        if (fd_ >= 0)
            Reactor::forCurrentThread().remove(fd_);
        std::lock_guard<std::mutex> guard(writeMutex_);
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    TcpServer* server = server_;
    if (server)
        server->retire(this);
    if (fireEvent && server && server->onDisconnect)
        server->onDisconnect(*this);
    if (!linger) {
        bury(this);
        return;
    }
    lingering_ = true;
    Lingering& l = lingering();
    const uint64_t token = l.nextToken++;
    l.tokens[this] = token;
    QTimer::singleShot(kLingerLimitMs, &l.context, [this, token] {
        auto it = lingering().tokens.find(this);
        if (it != lingering().tokens.end() && it->second == token)
            finishLinger();
    });
}

void TcpConnection::onReadable()
{
    if (lingering_) {
        // Nothing more is read from a closed connection; a peer that goes
        // away ends the wait.
        char sink[4096];
        const ssize_t n = ::recv(fd_, sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            finishLinger();
        return;
    }
    QByteArray data;
    char buf[65536];
    bool peerClosed = false;
    int error = 0;
    // Everything readable now is one read; bounded so one busy peer cannot
    // starve the others.
    while (data.size() < 256 * 1024) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            data.append(buf, n);
            // A short read emptied the socket: asking again would only get
            // EAGAIN, a second system call per read; the reactor reports
            // whatever arrives next, a closing peer included.
            if (size_t(n) < sizeof buf)
                break;
            continue;
        }
        if (n == 0)
            peerClosed = true;
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            error = errno;
        break;
    }
    if (!data.isEmpty() && server_ && server_->onRead) {
        server_->onRead(*this, data);
        if (!isOpen())
            return;
    }
    if (error) {
        if (server_ && server_->onError) {
            server_->onError(*this, error);
            if (!isOpen())
                return;
        }
        close();
        return;
    }
    if (peerClosed)
        close();
}

// -------------------------------------------------------------------- server

TcpServer::TcpServer() = default;

TcpServer::~TcpServer()
{
    close();
}

bool TcpServer::listen(uint16_t port, const QString& address)
{
    close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!address.isEmpty()) {
        auto resolved = resolveIPv4(address, port);
        if (!resolved) {
            ::close(fd);
            return false;
        }
        sa = *resolved;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    listenFd_ = fd;
    if (spareFd_ < 0)
        spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    Reactor::forCurrentThread().add(fd, this);
    return true;
}

void TcpServer::close()
{
    if (listenFd_ >= 0) {
        Reactor::forCurrentThread().remove(listenFd_);
        ::close(listenFd_);
        listenFd_ = -1;
    }
    if (spareFd_ >= 0) {
        ::close(spareFd_);
        spareFd_ = -1;
    }
    auto conns = std::move(connections_);
    connections_.clear();
    for (auto& [id, c] : conns) {
        c->server_ = nullptr;
        c->closeInternal(false);
    }
}

void TcpServer::onReadable()
{
    for (;;) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors, a caller would wait in the backlog for
            // ever and the listening socket, readable all the while, would
            // keep the loop spinning: take the caller and close it.
            if ((errno == EMFILE || errno == ENFILE) && refuseOne())
                continue;
            return;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto* c = new TcpConnection(this, fd, nextId_++, dottedAddress(sa), ntohs(sa.sin_port));
        connections_.emplace(c->id(), c);
        Reactor::forCurrentThread().add(fd, c);
        if (onConnect)
            onConnect(*c);
        if (listenFd_ < 0)
            return; // the handler stopped the server
    }
}

bool TcpServer::refuseOne()
{
    if (spareFd_ < 0)
        return false;
    ::close(spareFd_);
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd >= 0;
}

TcpConnection& TcpServer::acceptDetached(const QString& addr, int port)
{
    auto* c = new TcpConnection(this, -1, nextId_++, addr, port);
    c->detached_ = true;
    connections_.emplace(c->id(), c);
    if (onConnect)
        onConnect(*c);
    return *c;
}

void TcpServer::deliver(TcpConnection& conn, const QByteArray& bytes)
{
    if (conn.isOpen() && onRead && !bytes.isEmpty())
        onRead(conn, bytes);
}

void TcpServer::retire(TcpConnection* c)
{
    connections_.erase(c->id());
    c->server_ = nullptr;
}

void TcpServer::closeLater(uint64_t id)
{
    QMetaObject::invokeMethod(&context_, [this, id] {
        auto it = connections_.find(id);
        if (it != connections_.end())
            it->second->close();
    }, Qt::QueuedConnection);
}

} // namespace quori::net
