#include "platform/net/UdpEndpoint.h"

#include "platform/net/NetAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    char buf[65536];
    // Bounded so a flood on one endpoint cannot starve the loop.
    for (int i = 0; i < 256 && fd_ >= 0; ++i) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return;
        if (onDatagram)
            onDatagram(QByteArray(buf, int(n)), dottedAddress(from), ntohs(from.sin_port));
    }
}

} // namespace quori::net
