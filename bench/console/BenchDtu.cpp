/*
 * Plays one DTU over a blocking loopback socket: `connectTo` opens it, `login` sends a framed
 * login and waits for the accepting reply, `writeAll` pushes bytes, and `waitPacket` reads frames.
 * `stream_` carries partial frames from one `waitPacket` call to the next, and whole frames of
 * other types are dropped while waiting.
 */
#include "bench/console/BenchDtu.h"
#include "bench/common/MonoClock.h"

#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/LoginPacket.h"
#include "engine/protocol/TcpFraming.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

BenchDtu::BenchDtu(QByteArray id) : id_(std::move(id)) {}

BenchDtu::~BenchDtu()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool BenchDtu::connectTo(uint16_t port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
}

bool BenchDtu::login(const QByteArray& password, int timeoutMs)
{
    LoginPacketFields f;
    f.id = id_;
    f.password = password;
    f.ownAddress = {10, 1, 2, 3};
    f.ownPort = 5001;
    f.phone = "13800000000";
    f.heartbeatInterval = 60;
    // The login reply must be a login-type packet that parses as a center reply with this DTU's ID
    // and status 1; a timeout, a closed socket or any other status gives false.
    if (!writeAll(FramePacket(BuildLoginPacket(f, LoginLayout::FullLength))))
        return false;
    const std::optional<QByteArray> reply = waitPacket(ptLogin, timeoutMs);
    if (!reply)
        return false;
    const std::optional<CenterReply> r = ParseCenterReply(*reply);
    return r && r->id == id_ && r->status == 1;
}

bool BenchDtu::writeAll(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; an interrupted
        // send is retried, and a zero or failed send gives false.
        const ssize_t n = ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

std::optional<QByteArray> BenchDtu::waitPacket(quint8 type, int timeoutMs)
{
    const int64_t deadline = bench::nowNs() + int64_t(timeoutMs) * 1000000;
    for (;;) {
        for (;;) {
            // Whole frames already buffered are drained first; a frame of another type is
            // discarded, and anything other than a whole packet stops the draining.
            const TcpFrameStep step = TakeFrame(stream_, MaxFramedPacketLength);
            if (step.kind != TcpFrameStep::Packet)
                break;
            if (quint8(step.packet[0]) == type)
                return step.packet;
        }
        const int64_t left = deadline - bench::nowNs();
        if (left <= 0)
            return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        // One millisecond is added so that a remainder under 1 ms (for example 400000 ns, which
        // rounds to 0) still blocks instead of spinning; a timeout or interrupted poll loops back
        // to the deadline check.
        if (::poll(&p, 1, int(left / 1000000) + 1) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // A return of 0 means the peer closed the connection.
        if (n <= 0)
            return std::nullopt;
        stream_.append(buf, n);
    }
}

QByteArray BenchDtu::heartbeat() const
{
    return FramePacket(BuildHeartbeat(id_));
}

QByteArray BenchDtu::dataPackets(const QByteArray& payload, int count)
{
    // The packet is framed once and copied `count` times; a count of 0 gives an empty array.
    const QByteArray one = FramePacket(BuildDataPacket(ptData, payload));
    QByteArray all;
    all.reserve(one.size() * count);
    for (int i = 0; i < count; ++i)
        all += one;
    return all;
}
