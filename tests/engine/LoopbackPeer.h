#pragma once
// A DTU on a plain loopback socket that the test drives step by step: it
// reads only when asked (a slow reader), or resets its link mid-stream.
#include "engine/protocol/LoginPacket.h"
#include "engine/protocol/TcpFraming.h"
#include "support/LoopWait.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quoritest {

class LoopbackPeer {
public:
    // receiveBuffer > 0 shrinks the socket's receive buffer before connecting.
    explicit LoopbackPeer(int receiveBuffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // Each send leaves at once, as a DTU's packets do.
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    ~LoopbackPeer() { close(); }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool connect(int port)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    bool send(const QByteArray& bytes)
    {
        return fd_ >= 0 && ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    bool sendPacket(const QByteArray& packet) { return send(FramePacket(packet)); }
    bool login(const QByteArray& id, const QByteArray& pwd)
    {
        LoginPacketFields f;
        f.id = id;
        f.password = pwd;
        f.heartbeatInterval = 60;
        return sendPacket(BuildLoginPacket(f));
    }
    // What the socket holds now, without waiting; notes the peer's close.
    QByteArray readAvailable()
    {
        QByteArray got;
        char buf[65536];
        while (fd_ >= 0) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                got.append(buf, n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                closedByCenter = true;
            break;
        }
        return got;
    }
    // Reads, running the Qt loop meanwhile, until `count` bytes arrived in
    // all or the time is up; returns what arrived.
    QByteArray read(qsizetype count, int ms = 5000)
    {
        QByteArray got;
        waitUntil([&] {
            got += readAvailable();
            return got.size() >= count;
        }, ms);
        return got;
    }
    // Drops the link with a reset, as a modem that loses its carrier.
    void reset()
    {
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close();
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    bool closedByCenter = false;

private:
    int fd_;
};

// The packets of a received TCP byte stream; the bytes that do not make a
// whole packet are left in `rest`.
inline QList<QByteArray> CutPackets(const QByteArray& stream, QByteArray* rest = nullptr)
{
    QList<QByteArray> packets;
    TcpFrameCutter cutter(stream, MaxFramedPacketLength);
    for (TcpFrameStep s = cutter.next(); s.kind == TcpFrameStep::Packet; s = cutter.next())
        packets << s.packet;
    if (rest)
        *rest = cutter.remainder();
    return packets;
}

} // namespace quoritest
