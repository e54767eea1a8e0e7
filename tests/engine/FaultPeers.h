#pragma once
// Peers of the fault tests: a DTU on a plain loopback socket that the test
// drives step by step (it may stop reading, or reset its link), and the
// check that a DTU not at fault got all of its packets and events in order.
#include "EngineFixture.h"

#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/LoginPacket.h"
#include "engine/protocol/TcpFraming.h"
#include "support/LoopWait.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quoritest {

class LoopbackPeer {
public:
    // receiveBuffer > 0 shrinks the socket's receive buffer before connecting.
    explicit LoopbackPeer(int receiveBuffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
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

// A DTU that is not at fault: it sends numbered data up, the host sends
// numbered data down to it, and afterwards both directions must be whole
// and in order.
class Witness {
public:
    explicit Witness(QByteArray dtuId, int receiveBuffer = 0) : id(std::move(dtuId)), receiveBuffer_(receiveBuffer) {}

    const QByteArray id;
    const QByteArray password = "wpass1";

    std::unique_ptr<LoopbackPeer> link;
    QByteArray stream;          // received bytes not yet cut into packets
    QList<QByteArray> packets;  // the center's packets, as received
    quint32 sentUp = 0;
    int sentDown = 0;

    // Connects, logs in and takes the login reply.
    bool logIn(int port)
    {
        link = std::make_unique<LoopbackPeer>(receiveBuffer_);
        stream.clear();
        packets.clear();
        if (!link->connect(port) || !link->login(id, password) || !takePackets(1))
            return false;
        return packets.takeFirst().left(LinkLayout::ReplyLength) == BuildUdpLoginAccepted(id);
    }
    static QByteArray upPayload(const QByteArray& id, quint32 n) { return id + "-up-" + QByteArray::number(n); }
    static QByteArray downPayload(const QByteArray& id, int n) { return id + "-down-" + QByteArray::number(n); }

    bool sendUp()
    {
        ++sentUp;
        return link->sendPacket(BuildTcpSeqData(sentUp, upPayload(id, sentUp)));
    }
    void sendDown(TDataCenter& engine)
    {
        const QByteArray payload = downPayload(id, ++sentDown);
        engine.SendToDTU(id, payload, int(payload.size()));
    }
    // Reads (running the loop) until `count` packets arrived or the time is up.
    bool takePackets(qsizetype count, int ms = 10000)
    {
        return waitUntil([&] {
            stream += link->readAvailable();
            TcpFrameCutter cutter(stream, MaxFramedPacketLength);
            for (TcpFrameStep s = cutter.next(); s.kind == TcpFrameStep::Packet; s = cutter.next())
                packets << s.packet;
            stream = cutter.remainder();
            return packets.size() >= count;
        }, ms);
    }

    // The events the host must have seen of this DTU, given the sequence
    // numbers of the data that reached the center.
    QStringList expectedEvents(quint32 first, quint32 last) const
    {
        QStringList lines;
        for (quint32 n = first; n <= last; ++n) {
            const QByteArray p = upPayload(id, n);
            lines << QString("Data %1 %2").arg(QString::fromLatin1(id)).arg(p.size());
            lines << "DataX " + QString::fromLatin1(id) + " " + QString::fromLatin1(p.toHex(' '));
        }
        return lines;
    }
    QList<QByteArray> expectedDown(int first, int last) const
    {
        QList<QByteArray> out;
        for (int n = first; n <= last; ++n)
            out << BuildDataPacket(ptData, downPayload(id, n));
        return out;
    }

private:
    int receiveBuffer_;
};

// The host's lines that name the DTU.
inline QStringList linesOf(const RecordingEvents& events, const QByteArray& id)
{
    QStringList out;
    for (const QString& line : events.lines)
        if (line.contains(QString::fromLatin1(id)))
            out << line;
    return out;
}

} // namespace quoritest
