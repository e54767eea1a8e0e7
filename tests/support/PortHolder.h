#pragma once
// A loopback port that nothing listens on and nobody else can take while
// the holder lives: a socket bound to it that never listens (a connection
// to it is refused; a datagram to it is dropped unanswered). Tests that
// need "a port where nothing answers" hold one instead of closing a socket
// and hoping nobody picks its port before they use it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace quoritest {

class PortHolder {
public:
    // TCP by default; `udp` also holds the same port number for datagrams.
    explicit PortHolder(bool udp = false)
    {
        tcp_ = bindLoopback(SOCK_STREAM, 0);
        if (tcp_ >= 0 && udp)
            udp_ = bindLoopback(SOCK_DGRAM, port_);
    }
    ~PortHolder()
    {
        if (tcp_ >= 0)
            ::close(tcp_);
        if (udp_ >= 0)
            ::close(udp_);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    // 0 when no port could be held.
    uint16_t port() const { return tcp_ >= 0 ? port_ : 0; }

private:
    // Address reuse lets the holder's owner listen on the port too (a
    // center paused and resumed on the port it holds).
    int bindLoopback(int type, uint16_t port)
    {
        const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        port_ = ntohs(sa.sin_port);
        return fd;
    }

    int tcp_ = -1;
    int udp_ = -1;
    uint16_t port_ = 0;
};

} // namespace quoritest
