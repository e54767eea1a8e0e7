/*
 * Runs one single-threaded epoll loop over standard input, a TCP listener, a UDP socket and each
 * accepted TCP connection, telling them apart by the 64-bit tag in each event. Command lines go to
 * command(), and start() must arrive before any socket exists. TCP bytes pass through
 * readConnection, cutFrames and handleTcpPacket; datagrams go through readDatagrams. Logins and
 * heartbeats get prebuilt replies with the sender's ID patched in, while data packets only update
 * counters_. byFd_ owns the Connection objects by descriptor until closeConnection or the
 * destructor frees them.
 */
#include "bench/baseline/BaselineServer.h"

#include "bench/common/MonoClock.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/LinkProtocol.h"
#include "engine/protocol/TcpFraming.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// These tags come from the top of the 64-bit range, which no descriptor number reaches, so they
// never collide with a connection's tag.
constexpr uint64_t kStdinTag = ~uint64_t(0);
constexpr uint64_t kListenTag = ~uint64_t(0) - 1;
constexpr uint64_t kUdpTag = ~uint64_t(0) - 2;

const QByteArray kBlankId(int(LinkLayout::IdLength), '\0');

// Offset of the payload in a data packet, or -1 for a packet too short.
long payloadOffset(const char* packet, size_t size, size_t idBytes)
{
    // The header is the type byte, then idBytes, then a sequence field only for ptSeqData. TCP
    // passes 0 ID bytes and UDP passes IdLength, so a UDP ptSeqData packet needs at least 1 +
    // IdLength + SequenceLength bytes or this returns -1.
    const size_t head = 1 + idBytes + (quint8(packet[0]) == ptSeqData ? size_t(LinkLayout::SequenceLength) : 0);
    return size < head ? -1 : long(head);
}

} // namespace

// The TCP templates are framed, so their ID lies FrameHeaderLength bytes further in than in the
// UDP templates; the senders patch each template at its own offset.
BaselineServer::BaselineServer()
    : tcpLoginReply_(FramePacket(BuildTcpLoginAccepted(kBlankId, 0, 0))),
      tcpBeatReply_(FramePacket(BuildHeartbeatAccepted(kBlankId))),
      udpLoginReply_(BuildUdpLoginAccepted(kBlankId)),
      udpBeatReply_(BuildHeartbeatAccepted(kBlankId))
{
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kStdinTag;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, STDIN_FILENO, &ev);
}

BaselineServer::~BaselineServer()
{
    for (Connection* c : byFd_)
        if (c) {
            ::close(c->fd);
            delete c;
        }
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (udpFd_ >= 0)
        ::close(udpFd_);
    ::close(epollFd_);
}

void BaselineServer::run()
{
    epoll_event events[256];
    while (!quit_) {
        // There is no timeout, so the loop sleeps until an event. A signal gives n < 0 with EINTR;
        // the for loop then runs zero times and the wait repeats.
        const int n = epoll_wait(epollFd_, events, 256, -1);
        if (n < 0 && errno != EINTR)
            return;
        // quit_ is tested for each event so that, once quit or the end of input is seen, the rest
        // of the batch is dropped.
        for (int i = 0; i < n && !quit_; ++i) {
            const uint64_t tag = events[i].data.u64;
            if (tag == kStdinTag) {
                if (!bench::answerCommands(input_, [this](const std::string& line) { return command(line); })) {
                    quit_ = true;
                    break;
                }
            } else if (tag == kListenTag) {
                acceptAll();
            } else if (tag == kUdpTag) {
                readDatagrams();
            } else {
                const int fd = int(tag);
                if (size_t(fd) < byFd_.size() && byFd_[size_t(fd)])
                    readConnection(*byFd_[size_t(fd)]);
            }
        }
    }
}

// sendall needs exactly four words, and only the fourth, the payload size, is read. register and
// idlepass answer with fixed zeros.
std::string BaselineServer::command(const std::string& line)
{
    const std::vector<std::string> w = bench::splitWords(line);
    if (w.empty())
        return bench::Reply("error").add("what", std::string("empty")).text();
    if (w[0] == "start" && w.size() == 2)
        return start(uint16_t(std::stoi(w[1]))) ? bench::Reply().text() : bench::Reply("error").text();
    if (w[0] == "register")
        return bench::Reply().add("seconds", 0.0).text(); // nothing to register
    if (w[0] == "stats")
        return counters_.stats().text();
    if (w[0] == "reset_delay") {
        counters_.delay.clear();
        return bench::Reply().text();
    }
    if (w[0] == "sendall" && w.size() == 4)
        return sendToAll(std::stoi(w[3]));
    if (w[0] == "idlepass")
        return bench::Reply().add("pass_us_min", 0.0).add("pass_us_median", 0.0).text();
    if (w[0] == "quit") {
        quit_ = true;
        return bench::Reply().text();
    }
    return bench::Reply("error").add("what", std::string("unknown")).text();
}

// Binds a TCP listener and a UDP socket to the same port on every IPv4 address; only the listener
// gets SO_REUSEADDR. A failed bind or listen returns false before either socket is added to epoll.
bool BaselineServer::start(uint16_t port)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    udpFd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listenFd_, SOMAXCONN) != 0
        || ::bind(udpFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenTag;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    ev.data.u64 = kUdpTag;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, udpFd_, &ev);
    return true;
}

void BaselineServer::acceptAll()
{
    for (;;) {
        // Loops until accept4 fails, which on this non-blocking listener includes an empty
        // backlog, so one readiness event takes every waiting connection.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (size_t(fd) >= byFd_.size())
            byFd_.resize(size_t(fd) + 1024, nullptr);
        auto* c = new Connection;
        c->fd = fd;
        byFd_[size_t(fd)] = c;
        epoll_event ev{};
        // The event is level-triggered, so bytes left unread after the bounded rounds raise it
        // again. EPOLLRDHUP reports a peer shutdown; recv then returns 0 and the connection is
        // closed.
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.u64 = uint64_t(fd);
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    }
}

void BaselineServer::readConnection(Connection& c)
{
    // One static buffer can serve every connection because the loop is single-threaded and
    // cutFrames copies any unfinished frame into pending before the next recv.
    static char buf[65536];
    // Bounded like any fair server: one busy peer cannot hold the loop.
    for (int round = 0; round < 4; ++round) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            closeConnection(c);
            return;
        }
        if (n < 0)
            return;
        bool open;
        if (c.pending.empty()) {
            open = cutFrames(c, buf, size_t(n));
        } else {
            std::string joined = std::move(c.pending);
            c.pending.clear();
            joined.append(buf, size_t(n));
            open = cutFrames(c, joined.data(), joined.size());
        }
        // When open is false, the Connection has already been deleted and must not be touched. A
        // read shorter than the buffer means the socket is drained for now.
        if (!open || size_t(n) < sizeof buf)
            return;
    }
}

bool BaselineServer::cutFrames(Connection& c, const char* data, size_t size)
{
    size_t off = 0;
    // Each frame is a header whose first two bytes give the body length, high byte first, followed
    // by the body. A length above MaxTcpPacketLength closes the connection, and a zero-length
    // frame is skipped. Any partial header or body goes to pending.
    while (size - off >= size_t(FrameHeaderLength)) {
        const size_t length = (size_t(quint8(data[off])) << 8) | quint8(data[off + 1]);
        if (length > size_t(MaxTcpPacketLength)) {
            closeConnection(c);
            return false;
        }
        if (size - off - size_t(FrameHeaderLength) < length)
            break;
        off += size_t(FrameHeaderLength);
        if (length > 0)
            handleTcpPacket(c, data + off, length);
        off += length;
    }
    if (off < size)
        c.pending.assign(data + off, size - off);
    return true;
}

void BaselineServer::handleTcpPacket(Connection& c, const char* packet, size_t size)
{
    const quint8 type = quint8(packet[0]);
    const size_t idEnd = size_t(LinkLayout::IdOffset + LinkLayout::IdLength);
    if ((type == ptLogin || type == ptHeartbeat) && size >= idEnd) {
        QByteArray& reply = type == ptLogin ? tcpLoginReply_ : tcpBeatReply_;
        // The sender's ID is copied into the shared template at FrameHeaderLength + IdOffset
        // before sending; the next login or heartbeat overwrites it again. Repeated logins are
        // each counted.
        std::memcpy(reply.data() + FrameHeaderLength + LinkLayout::IdOffset, packet + LinkLayout::IdOffset,
                    size_t(LinkLayout::IdLength));
        ::send(c.fd, reply.constData(), size_t(reply.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (type == ptLogin) {
            c.loggedIn = true;
            ++counters_.logins;
        } else {
            ++counters_.beats;
        }
        return;
    }
    if (IsDataPacketType(type)) {
        const long at = payloadOffset(packet, size, 0);
        // Data counts only after a login on this same connection. Before that, or when the packet
        // is too short for its header, it counts as an error.
        if (!c.loggedIn || at < 0) {
            ++counters_.errors;
            return;
        }
        ++counters_.data;
        ++counters_.dataWithBytes;
        counters_.payloadSeen(packet + at, size - size_t(at));
    }
}

void BaselineServer::readDatagrams()
{
    // A batch of datagrams per system call, as any server built for volume
    // takes them.
    constexpr int kBatch = 16;
    constexpr size_t kSlot = 65536;
    // There are 16 slots of 64 KiB, allocated once and reused by every call. Each readiness event
    // takes up to 16 rounds of 16 datagrams, and the headers are rebuilt each round.
    static std::vector<char> storage(size_t(kBatch) * kSlot);
    const size_t idEnd = size_t(LinkLayout::IdOffset + LinkLayout::IdLength);
    for (int round = 0; round < 16; ++round) {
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
        const int n = ::recvmmsg(udpFd_, messages, kBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0)
            return;
        for (int i = 0; i < n; ++i) {
            const char* buf = static_cast<const char*>(buffers[i].iov_base);
            const size_t size = messages[i].msg_len;
            if (size < 2)
                continue;
            const quint8 type = quint8(buf[0]);
            if ((type == ptLogin || type == ptHeartbeat) && size >= idEnd) {
                QByteArray& reply = type == ptLogin ? udpLoginReply_ : udpBeatReply_;
                // UDP keeps no login state: the reply goes back to the sender's address, and data
                // from any address is counted. Short datagrams are dropped without counting an
                // error.
                std::memcpy(reply.data() + LinkLayout::IdOffset, buf + LinkLayout::IdOffset, size_t(LinkLayout::IdLength));
                ::sendto(udpFd_, reply.constData(), size_t(reply.size()), MSG_DONTWAIT,
                         reinterpret_cast<const sockaddr*>(&from[i]), messages[i].msg_hdr.msg_namelen);
                ++(type == ptLogin ? counters_.logins : counters_.beats);
            } else if (IsDataPacketType(type)) {
                const long at = payloadOffset(buf, size, size_t(LinkLayout::IdLength));
                if (at < 0)
                    continue;
                ++counters_.data;
                ++counters_.dataWithBytes;
                counters_.payloadSeen(buf + at, size - size_t(at));
            }
        }
        if (n < kBatch)
            return;
    }
}

void BaselineServer::closeConnection(Connection& c)
{
    // The descriptor is removed from epoll before it is closed. The object is then deleted, so
    // callers must not use c afterwards. Only logged-in connections count as disconnects.
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    byFd_[size_t(c.fd)] = nullptr;
    if (c.loggedIn)
        ++counters_.disconnects;
    delete &c;
}

std::string BaselineServer::sendToAll(int payloadBytes)
{
    // One frame is built per command, with payloadBytes 'd' bytes as its payload. Only the send
    // loop is timed, and it walks the connections in descriptor order. A send that writes any
    // bytes counts as sent.
    const QByteArray frame = FramePacket(BuildDataPacket(ptData, QByteArray(payloadBytes, 'd')));
    const int64_t t0 = bench::nowNs();
    int64_t sent = 0;
    for (Connection* c : byFd_)
        if (c && c->loggedIn && ::send(c->fd, frame.constData(), size_t(frame.size()), MSG_DONTWAIT | MSG_NOSIGNAL) > 0)
            ++sent;
    const double us = double(bench::nowNs() - t0) / 1000.0;
    return bench::Reply().add("queue_us", 0.0).add("pass_us", us).add("sent", sent).text();
}
