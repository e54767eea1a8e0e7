#pragma once
// Helpers of the downstream and watchdog tests: a DTU socket the test reads
// only when it chooses (a slow reader, or one that resets its link), a sink
// whose handlers can call back into the engine, and a clock the test sets.
#include "EngineFixture.h"

#include "engine/EngineClock.h"
#include "engine/protocol/LoginPacket.h"
#include "engine/protocol/TcpFraming.h"
#include "support/LoopWait.h"

#include <QThread>
#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quoritest {

// A TCP DTU on a plain socket: nothing is read until the test asks.
class RawTcpDtu {
public:
    // receiveBuffer > 0 shrinks the socket's receive buffer before connecting.
    explicit RawTcpDtu(int receiveBuffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    ~RawTcpDtu()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawTcpDtu(const RawTcpDtu&) = delete;
    RawTcpDtu& operator=(const RawTcpDtu&) = delete;

    bool connect(int port)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    bool sendPacket(const QByteArray& packet)
    {
        const QByteArray framed = FramePacket(packet);
        return ::send(fd_, framed.constData(), size_t(framed.size()), MSG_NOSIGNAL) == framed.size();
    }
    bool login(const QByteArray& id, const QByteArray& pwd)
    {
        LoginPacketFields f;
        f.id = id;
        f.password = pwd;
        f.heartbeatInterval = 60;
        return sendPacket(BuildLoginPacket(f));
    }
    // Reads, running the Qt loop meanwhile, until `count` bytes arrived in
    // all or the time is up; returns what arrived.
    QByteArray read(qsizetype count, int ms = 5000)
    {
        QByteArray got;
        waitUntil([&] {
            char buf[65536];
            for (;;) {
                const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
                if (n <= 0)
                    break;
                got.append(buf, n);
            }
            return got.size() >= count;
        }, ms);
        return got;
    }
    // Drops the link with a reset, as a modem that loses its carrier.
    void reset()
    {
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd_);
        fd_ = -1;
    }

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

// Payload bytes that differ from chunk to chunk, so a lost or repeated
// chunk shows.
inline QByteArray Pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 1080) & 0xFF);
    return bytes;
}

// A clock that stands still until the test sets it.
class SetClock : public EngineClock {
public:
    int64_t t = 1'700'000'000'000;
    int64_t nowMs() const override { return t; }
};

} // namespace quoritest

// The recording sink with handlers that may call back into the engine, as a
// host does, and a note of the thread each disconnect arrived in.
class HookedEvents : public RecordingEvents {
public:
    std::function<void(const QByteArray&)> onDisconnect;
    std::function<void(const QByteArray&, int)> onPingResult;
    QList<QThread*> disconnectThreads;

    void OnDTUDisconnect(const QByteArray& id) override
    {
        RecordingEvents::OnDTUDisconnect(id);
        disconnectThreads << QThread::currentThread();
        if (onDisconnect)
            onDisconnect(id);
    }
    void OnPingResult(const QByteArray& id, int result) override
    {
        RecordingEvents::OnPingResult(id, result);
        if (onPingResult)
            onPingResult(id, result);
    }
};
