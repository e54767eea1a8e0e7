#include "platform/net/UdpEndpoint.h"

#include "platform/net/NetAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quori::net {

UdpEndpoint::~UdpEndpoint()
{
    close();
}

bool UdpEndpoint::bind(uint16_t port, const QString& address)
{
    close();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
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
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    localPort_ = ntohs(sa.sin_port);
    fd_ = fd;
    Reactor::forCurrentThread().add(fd_, this);
    return true;
}

void UdpEndpoint::close()
{
    if (fd_ < 0)
        return;
    Reactor::forCurrentThread().remove(fd_);
    ::close(fd_);
    fd_ = -1;
    localPort_ = 0;
}

void UdpEndpoint::setSendBufferSize(int bytes)
{
    if (fd_ >= 0)
        setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

long UdpEndpoint::sendTo(const QString& host, uint16_t port, const char* data, size_t len)
{
    int fd = fd_;
    bool temporary = false;
    if (fd < 0) {
        // An unbound endpoint still sends, from an ephemeral port.
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        temporary = true;
    }
    long result = -1;
    if (auto sa = resolveIPv4(host, port)) {
        const ssize_t n = ::sendto(fd, data, len, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&*sa), sizeof *sa);
        result = n < 0 ? -1 : long(n);
    }
    if (temporary)
        ::close(fd);
    return result;
}

void UdpEndpoint::setRemote(const QString& host, uint16_t port)
{
    std::lock_guard<std::mutex> guard(remoteMutex_);
    remoteHost_ = host;
    remotePort_ = port;
}

QString UdpEndpoint::remoteHost() const
{
    std::lock_guard<std::mutex> guard(remoteMutex_);
    return remoteHost_;
}

uint16_t UdpEndpoint::remotePort() const
{
    std::lock_guard<std::mutex> guard(remoteMutex_);
    return remotePort_;
}

void UdpEndpoint::onReadable()
{
    // Datagrams are taken a batch per system call: one call for however
    // many have arrived, so a lone datagram costs one call, not a second
    // one that finds nothing. Each buffer holds the largest datagram, so none
    // is ever cut. Bounded (256 a turn) so a flood cannot starve the loop.
    constexpr int kBatch = 16;
    constexpr int kRounds = 16;
    constexpr size_t kSlot = 65536;
    thread_local std::vector<char> storage(size_t(kBatch) * kSlot);
    // Until this returns, nothing frees the endpoint, whatever its handler
    // (and the loops it runs) does.
    HandlerDepth::Scope self(depth_);
    for (int round = 0; round < kRounds && fd_ >= 0; ++round) {
        mmsghdr messages[kBatch] = {};
        iovec buffers[kBatch];
        sockaddr_in from[kBatch];
        for (int i = 0; i < kBatch; ++i) {
            buffers[i].iov_base = storage.data() + size_t(i) * kSlot;
            buffers[i].iov_len = kSlot;
            messages[i].msg_hdr.msg_name = &from[i];
            messages[i].msg_hdr.msg_namelen = sizeof from[i];
            messages[i].msg_hdr.msg_iov = &buffers[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = ::recvmmsg(fd_, messages, kBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0)
            return;
        // Copied out before any handler runs: a handler that runs the loop
        // may read into the same storage.
        QByteArray datagrams[kBatch];
        for (int i = 0; i < n; ++i)
            datagrams[i] = QByteArray(static_cast<const char*>(buffers[i].iov_base), int(messages[i].msg_len));
        for (int i = 0; i < n; ++i) {
            // A handler may close the endpoint; the rest of the batch is
            // then dropped, as a closed socket's queue would be.
            if (fd_ < 0)
                return;
            if (onDatagram)
                onDatagram(datagrams[i], dottedAddress(from[i]), ntohs(from[i].sin_port));
        }
        if (n < kBatch)
            return;
    }
}

} // namespace quori::net
