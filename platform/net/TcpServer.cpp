#include "platform/net/TcpServer.h"

#include "platform/net/NetAddress.h"

#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <iterator>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quori::net {

namespace {

// Closed connections are freed only once the loop is back in control and
// no handler of theirs is on the stack, so that a handler deeper in the
// stack may still look at the one it was given.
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

// ---------------------------------------------------------------- connection

TcpConnection::TcpConnection(TcpServer* server, int fd, uint64_t id, QString addr, int port)
    : server_(server), id_(id), fd_(fd), remotePort_(port), remoteAddr_(std::move(addr))
{
}

TcpConnection::~TcpConnection()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (rare_ && rare_->keptTotal)
        *rare_->keptTotal -= kept_.size();
}

std::mutex& TcpConnection::writeMutex() const
{
    // A power of two well above the threads that write (the loop and the
    // drive thread), so that two of them rarely meet on one lock.
    static std::mutex locks[64];
    return locks[id_ % std::size(locks)];
}

TcpConnection::Rare& TcpConnection::rare()
{
    if (!rare_)
        rare_ = std::make_unique<Rare>();
    return *rare_;
}

QByteArray& TcpConnection::captured()
{
    std::lock_guard<std::mutex> guard(writeMutex());
    return rare().captured;
}

QByteArray TcpConnection::captured() const
{
    std::lock_guard<std::mutex> guard(writeMutex());
    return rare_ ? rare_->captured : QByteArray();
}

void TcpConnection::setDetachedTakeLimit(qsizetype bytes)
{
    std::lock_guard<std::mutex> guard(writeMutex());
    rare().takeLimit = bytes;
}

long TcpConnection::takeDetachedLocked(const char* data, qsizetype len)
{
    Rare& r = rare();
    const qsizetype n = r.takeLimit < 0 ? len : std::min(len, r.takeLimit);
    r.captured.append(data, n);
    return long(n);
}

void ConnectionDeleter::destroy(TcpConnection* c) { delete c; }

TcpConnectionRef::TcpConnectionRef(TcpConnection& conn) : conn_(&conn)
{
    conn_->depth_.enter();
}

TcpConnectionRef& TcpConnectionRef::operator=(TcpConnectionRef&& other) noexcept
{
    if (this != &other) {
        TcpConnectionRef gone(std::move(*this));
        conn_ = std::exchange(other.conn_, nullptr);
    }
    return *this;
}

TcpConnectionRef::~TcpConnectionRef()
{
    if (conn_)
        conn_->depth_.leave();
}

void TcpConnection::bury()
{
    // A handler of this connection is still on the stack (it closed it, or
    // a nested loop it runs did): freed once the last one has returned.
    if (depth_.busy()) {
        depth_.whenIdle([this] { bury(); });
        return;
    }
    if (buried_)
        return;
    buried_ = true;
    graveyard.dead.push_back(this);
    if (!graveyard.scheduled) {
        graveyard.scheduled = true;
        QTimer::singleShot(0, [] { graveyard.purge(); });
    }
}

void TcpConnection::setSendBufferSize(int bytes)
{
    if (fd_ >= 0)
        setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

void TcpConnection::countKeptIn(std::shared_ptr<std::atomic<qsizetype>> total)
{
    std::lock_guard<std::mutex> guard(writeMutex());
    std::shared_ptr<std::atomic<qsizetype>>& keptTotal = rare().keptTotal;
    if (keptTotal)
        *keptTotal -= kept_.size();
    keptTotal = std::move(total);
    if (keptTotal)
        *keptTotal += kept_.size();
}

void TcpConnection::keepLocked(const char* data, qsizetype len)
{
    kept_.append(data, len);
    if (rare_ && rare_->keptTotal)
        *rare_->keptTotal += len;
}

void TcpConnection::dropKeptLocked(qsizetype n)
{
    n = std::min(n, kept_.size());
    kept_.remove(0, n);
    if (rare_ && rare_->keptTotal)
        *rare_->keptTotal -= n;
}

long TcpConnection::failLocked()
{
    dropKeptLocked(kept_.size());
    // The peer is gone. Its end is its own, as if a read had met it: the
    // loop thread reads what it sent before, then closes.
    if (!failed_.exchange(true) && server_)
        server_->readToEndLater(id_, place_.load(std::memory_order_relaxed));
    return -1;
}

long TcpConnection::writeKeptLocked()
{
    if (detached_ && !kept_.isEmpty()) {
        dropKeptLocked(takeDetachedLocked(kept_.constData(), kept_.size()));
        return long(kept_.size());
    }
    if (kept_.isEmpty() || fd_ < 0)
        return long(kept_.size());
    const ssize_t n = ::send(fd_, kept_.constData(), size_t(kept_.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0)
        dropKeptLocked(n);
    else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return failLocked();
    return long(kept_.size());
}

bool TcpConnection::hasKept() const
{
    return pendingBytes() > 0;
}

size_t TcpConnection::pendingBytes() const
{
    std::lock_guard<std::mutex> guard(writeMutex());
    return size_t(kept_.size());
}

size_t TcpConnection::socketQueuedBytes() const
{
    std::lock_guard<std::mutex> guard(writeMutex());
    int queued = 0;
    if (fd_ < 0 || ::ioctl(fd_, SIOCOUTQ, &queued) != 0 || queued < 0)
        return 0;
    return size_t(queued);
}

long TcpConnection::flushKeptFromAnyThread()
{
    std::lock_guard<std::mutex> guard(writeMutex());
    if (!isOpen() || (!detached_ && fd_ < 0))
        return -1;
    return writeKeptLocked();
}

long TcpConnection::offerFromAnyThread(const char* data, size_t len)
{
    std::lock_guard<std::mutex> guard(writeMutex());
    if (detached_ && isOpen()) {
        if (!kept_.isEmpty())
            return 0;
        const long n = takeDetachedLocked(data, qsizetype(len));
        // Taken in part: the rest is this connection's and leaves first.
        if (size_t(n) < len)
            keepLocked(data + n, qsizetype(len - size_t(n)));
        return n;
    }
    if (fd_ < 0 || !isOpen())
        return -1;
    if (!kept_.isEmpty())
        return 0;
    if (len == 0)
        return 0;
    const ssize_t n = ::send(fd_, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
        return failLocked();
    }
    // Taken in part: the rest is this connection's and leaves first.
    if (size_t(n) < len)
        keepLocked(data + n, qsizetype(len - size_t(n)));
    return long(n);
}

void TcpConnection::sendAll(const QByteArray& bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    bool keeps = false;
    {
        std::lock_guard<std::mutex> guard(writeMutex());
        if (detached_) {
            if (!kept_.isEmpty()) {
                keepLocked(bytes.constData(), bytes.size());
                return;
            }
            const long n = takeDetachedLocked(bytes.constData(), bytes.size());
            if (n < bytes.size())
                keepLocked(bytes.constData() + n, bytes.size() - n);
            return;
        }
        if (fd_ < 0)
            return;
        if (kept_.isEmpty()) {
            const ssize_t n = ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                failLocked();
                return;
            }
            const qsizetype taken = n > 0 ? qsizetype(n) : 0;
            if (taken < bytes.size())
                keepLocked(bytes.constData() + taken, bytes.size() - taken);
        } else {
            keepLocked(bytes.constData(), bytes.size());
        }
        keeps = !kept_.isEmpty();
    }
    if (keeps && !wantWrite_) {
        wantWrite_ = true;
        watch();
    }
}

void TcpConnection::onWritable()
{
    bool empty = false;
    bool failed = false;
    {
        std::lock_guard<std::mutex> guard(writeMutex());
        if (fd_ < 0)
            return;
        const long rest = writeKeptLocked();
        failed = rest < 0;
        empty = rest == 0;
    }
    if (failed) {
        if (lingering_)
            finishLinger();
        return;
    }
    if (!empty)
        return;
    if (lingering_) {
        finishLinger();
    } else {
        wantWrite_ = false;
        watch();
    }
}

void TcpConnection::watch()
{
    if (fd_ >= 0 && !muted_)
        Reactor::forCurrentThread().setInterest(fd_, !held_, wantWrite_);
}

void TcpConnection::holdReading(bool hold)
{
    if (held_ == hold)
        return;
    held_ = hold;
    if (hold || lingering_ || !isOpen()) {
        watch();
        return;
    }
    if (muted_) {
        muted_ = false;
        if (fd_ >= 0)
            Reactor::forCurrentThread().add(fd_, this, wantWrite_);
    } else {
        watch();
    }
    // What was given meanwhile follows, from the loop: the caller may first
    // take up what it kept of this connection's stream.
    bool given = false;
    {
        std::lock_guard<std::mutex> guard(writeMutex());
        given = rare_ && !rare_->delivered.isEmpty();
    }
    if ((given || failed_) && server_) {
        TcpServer* server = server_;
        const uint64_t id = id_;
        const uint32_t place = place_.load(std::memory_order_relaxed);
        QMetaObject::invokeMethod(&server->context_, [server, id, place] {
            TcpConnection* c = server->find(id, place);
            if (!c || c->held_)
                return;
            HandlerDepth::Scope self(c->depth_);
            QByteArray bytes;
            while (c->isOpen() && !c->held_ && c->takeDelivered(bytes))
                c->handleRead(bytes);
            if (c->isOpen() && !c->held_ && c->failed_)
                c->read(true);
        }, Qt::QueuedConnection);
    }
}

QByteArray TcpConnection::takeUnread(qsizetype limit, bool* ended)
{
    QByteArray out;
    if (ended)
        *ended = false;
    if (detached_) {
        QByteArray bytes;
        while (out.size() < limit && takeDelivered(bytes))
            out += bytes;
        return out;
    }
    if (fd_ < 0 || lingering_)
        return out;
    char buf[65536];
    while (out.size() < limit) {
        const ssize_t n = ::recv(fd_, buf, size_t(std::min<qsizetype>(qsizetype(sizeof buf), limit - out.size())), MSG_DONTWAIT);
        if (n > 0) {
            out.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (ended)
            *ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || failed_;
        break;
    }
    return out;
}

bool TcpConnection::takeDelivered(QByteArray& bytes)
{
    std::lock_guard<std::mutex> guard(writeMutex());
    if (!rare_ || rare_->delivered.isEmpty())
        return false;
    bytes = rare_->delivered.takeFirst();
    return true;
}

void TcpConnection::close()
{
    closeInternal(true);
}

namespace {
// How long a closed connection may keep its socket to deliver what it
// kept.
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
    Reactor::forCurrentThread().remove(fd_);
    {
        std::lock_guard<std::mutex> guard(writeMutex());
        dropKeptLocked(kept_.size());
        ::close(fd_);
        fd_ = -1;
    }
    bury();
}

void TcpConnection::closeInternal(bool fireEvent)
{
    if (!open_.exchange(false))
        return;
    // With bytes still to deliver the socket lingers: the connection is
    // closed for everyone, but its descriptor stays until the rest is out.
    TcpServer* server = nullptr;
    bool linger = false;
    {
        std::lock_guard<std::mutex> guard(writeMutex());
        linger = fd_ >= 0 && !kept_.isEmpty();
        if (!linger && fd_ >= 0) {
            Reactor::forCurrentThread().remove(fd_);
            ::close(fd_);
            fd_ = -1;
        }
        server = server_;
        server_ = nullptr;
    }
    if (server) {
        server->retire(this);
        if (fireEvent && server->onDisconnect) {
            HandlerDepth::Scope mine(depth_);
            HandlerDepth::Scope theirs(server->depth_);
            server->onDisconnect(*this);
        }
    }
    if (!linger) {
        bury();
        return;
    }
    lingering_ = true;
    wantWrite_ = true;
    held_ = false;
    if (muted_) {
        muted_ = false;
        Reactor::forCurrentThread().add(fd_, this, true);
    } else {
        watch();
    }
    Lingering& l = lingering();
    const uint64_t token = l.nextToken++;
    l.tokens[this] = token;
    QTimer::singleShot(kLingerLimitMs, &l.context, [this, token] {
        auto it = lingering().tokens.find(this);
        if (it != lingering().tokens.end() && it->second == token)
            finishLinger();
    });
}

void TcpConnection::handleRead(QByteArrayView data)
{
    TcpServer* server = server_;
    if (!server)
        return;
    HandlerDepth::Scope mine(depth_);
    HandlerDepth::Scope theirs(server->depth_);
    if (server->onRead)
        server->onRead(*this, data);
}

void TcpConnection::onReadable()
{
    read(false);
}

void TcpConnection::onReadableAtEnd()
{
    read(true);
}

void TcpConnection::read(bool atEnd)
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
    if (held_) {
        // A hang-up is reported whatever is watched and would wake the loop
        // again and again: the socket is left out until it is read again.
        if (!muted_ && fd_ >= 0) {
            Reactor::forCurrentThread().remove(fd_);
            muted_ = true;
        }
        return;
    }
    if (fd_ < 0 || !server_)
        return;
    // Until this returns, nothing frees this connection, whatever its
    // handlers (and the loops they run) do.
    HandlerDepth::Scope self(depth_);
    const qsizetype bound = server_->readBound_;
    for (;;) {
        // What is readable now, up to the bound, is one read. The usual read
        // is handed on where it lies, without a copy; a short read emptied
        // the socket (asking again would only get EAGAIN, a second system
        // call per read: the reactor reports what comes next).
        char buf[65536];
        qsizetype inBuf = 0;
        QByteArray joined; // a read larger than the buffer
        bool ended = false;
        int error = 0;
        for (;;) {
            const qsizetype want = std::min<qsizetype>(qsizetype(sizeof buf), bound - joined.size());
            const ssize_t n = ::recv(fd_, buf, size_t(want), MSG_DONTWAIT);
            if (n > 0) {
                if (joined.isEmpty() && (n < want || n == bound)) {
                    inBuf = n;
                    break;
                }
                joined.append(buf, n);
                if (n < want || joined.size() >= bound)
                    break;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                ended = true;
            else if (errno == EAGAIN || errno == EWOULDBLOCK)
                ended = failed_; // a write met the peer's end, and all it sent is read
            else
                error = errno;
            break;
        }
        const QByteArrayView data = joined.isEmpty() ? QByteArrayView(buf, inBuf) : QByteArrayView(joined);
        if (!data.isEmpty()) {
            handleRead(data);
            if (!isOpen() || held_)
                return;
        }
        if (error) {
            if (TcpServer* server = server_; server && server->onError) {
                HandlerDepth::Scope theirs(server->depth_);
                server->onError(*this, error);
                if (!isOpen())
                    return;
            }
            close();
            return;
        }
        if (ended) {
            close();
            return;
        }
        // A peer that has ended sends nothing more: the rest of what it sent,
        // and its end, come now. Otherwise the rest waits for the next pass,
        // so that one busy peer cannot starve the others.
        if (!atEnd || data.isEmpty())
            return;
    }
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
    for (TcpConnection* c : conns) {
        {
            std::lock_guard<std::mutex> guard(c->writeMutex());
            c->server_ = nullptr;
        }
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
        list(c);
        Reactor::forCurrentThread().add(fd, c);
        if (onConnect) {
            HandlerDepth::Scope self(depth_);
            onConnect(*c);
        }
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
    list(c);
    if (onConnect) {
        HandlerDepth::Scope self(depth_);
        onConnect(*c);
    }
    return *c;
}

void TcpServer::setReadBound(qsizetype bytes)
{
    readBound_ = std::max<qsizetype>(bytes, 1);
}

void TcpServer::deliver(TcpConnection& conn, const QByteArray& bytes)
{
    if (!conn.isOpen() || bytes.isEmpty())
        return;
    {
        // Not read while held, as a socket's bytes would not be; nor before
        // what came earlier.
        std::lock_guard<std::mutex> guard(conn.writeMutex());
        if (conn.held_ || (conn.rare_ && !conn.rare_->delivered.isEmpty())) {
            conn.rare().delivered.append(bytes);
            return;
        }
    }
    conn.handleRead(bytes);
}

void TcpServer::list(TcpConnection* c)
{
    c->place_.store(uint32_t(connections_.size()), std::memory_order_relaxed);
    connections_.push_back(c);
}

void TcpServer::retire(TcpConnection* c)
{
    const uint32_t at = c->place_.load(std::memory_order_relaxed);
    if (at >= connections_.size() || connections_[at] != c)
        return;
    TcpConnection* last = connections_.back();
    connections_[at] = last;
    last->place_.store(at, std::memory_order_relaxed);
    connections_.pop_back();
}

TcpConnection* TcpServer::find(uint64_t id, uint32_t place) const
{
    // The place is right unless others left the list meanwhile.
    if (place < connections_.size() && connections_[place]->id() == id)
        return connections_[place];
    auto it = std::find_if(connections_.begin(), connections_.end(), [id](const TcpConnection* k) { return k->id() == id; });
    return it != connections_.end() ? *it : nullptr;
}

void TcpServer::readToEndLater(uint64_t id, uint32_t place)
{
    QMetaObject::invokeMethod(&context_, [this, id, place] {
        // A held connection is read to its end once it is read again.
        if (TcpConnection* c = find(id, place); c && !c->held_) {
            if (c->detached_)
                c->close();
            else
                c->read(true);
        }
    }, Qt::QueuedConnection);
}

} // namespace quori::net
