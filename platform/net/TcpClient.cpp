/*
 * Drives one non-blocking IPv4 connection through Closed, Connecting and Connected. connectTo
 * starts the connect and asks for writability. onWritable turns the first writable wake into
 * onConnected or onError, and onReadable hands received bytes to onRead until the peer ends. Both
 * handlers run inside a HandlerDepth scope, so whenIdle can defer freeing the client.
 */
#include "platform/net/TcpClient.h"

#include "platform/net/NetAddress.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quori::net {

TcpClient::~TcpClient()
{
    close();
}

bool TcpClient::connectTo(const QString& host, uint16_t port, const QString& localAddress)
{
    close();
    host_ = host;
    port_ = port;
    auto sa = resolveIPv4(host, port);
    if (!sa)
        return false;
    std::optional<sockaddr_in> local;
    if (!localAddress.isEmpty() && !(local = resolveIPv4(localAddress, 0)))
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (local && ::bind(fd, reinterpret_cast<const sockaddr*>(&*local), sizeof *local) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    state_ = State::Connecting;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&*sa), sizeof *sa);
    // Even an immediate connect is finished through onWritable, which sees the Connecting state
    // and fires onConnected from the loop.
    if (rc == 0) {
        Reactor::forCurrentThread().add(fd_, this, true);
        return true;
    }
    if (errno != EINPROGRESS) {
        ::close(fd_);
        fd_ = -1;
        state_ = State::Closed;
        return false;
    }
    Reactor::forCurrentThread().add(fd_, this, true);
    return true;
}

long TcpClient::send(const char* data, size_t len)
{
    if (state_ != State::Connected)
        return -1;
    const ssize_t n = ::send(fd_, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0)
        return long(n);
    // Zero means no room now and the caller may retry. -1 means not connected or a hard error,
    // which here neither closes the socket nor fires onError.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    return -1;
}

void TcpClient::close()
{
    if (fd_ < 0)
        return;
    Reactor::forCurrentThread().remove(fd_);
    ::close(fd_);
    fd_ = -1;
    state_ = State::Closed;
}

void TcpClient::fail(int err)
{
    close();
    if (onError)
        onError(err);
}

void TcpClient::onWritable()
{
    if (state_ != State::Connecting)
        return;
    HandlerDepth::Scope self(depth_);
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
        fail(err);
        return;
    }
    state_ = State::Connected;
    // Write interest is dropped once connected; otherwise a writable socket would wake the loop on
    // every pass.
    Reactor::forCurrentThread().setWantWrite(fd_, false);
    if (onConnected)
        onConnected();
}

void TcpClient::onReadable()
{
    HandlerDepth::Scope self(depth_);
    if (state_ == State::Connecting) {
        // A readable wake during connecting finishes the connect first; if it fails, nothing is
        // read.
        onWritable();
        if (state_ != State::Connected)
            return;
    }
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
        if (onRead)
            onRead(QByteArray(buf, int(n)));
        return;
    }
    if (n == 0) {
        close();
        if (onDisconnected)
            onDisconnected();
        return;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        fail(errno);
}

} // namespace quori::net
