/*
 * Simulates a fleet of DTUs from one epoll descriptor on one thread. Each epoll registration
 * carries a tag whose top byte is the kind (DTU connection, shared UDP socket or external watch)
 * and whose low 56 bits are the slot, socket index or descriptor, so step() dispatches each event
 * directly. Logins queue in waiting_, and startLogins() releases them while fewer than loginWindow
 * are in flight. An accepted answer marks a DTU Online, schedules its heartbeats in a min-heap and
 * adds it to the round-robin list that sendData walks. TCP bytes a socket does not take stay in
 * the DTU's out buffer until EPOLLOUT, while data writes are dropped instead when the connection
 * is already blocked.
 */
#include "bench/load/LoadGenerator.h"

#include "bench/common/FleetIds.h"
#include "bench/common/MqttPackets.h"
#include "bench/common/MonoClock.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/LinkProtocol.h"
#include "engine/protocol/LoginPacket.h"
#include "engine/protocol/TcpFraming.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <algorithm>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#ifndef IP_BIND_ADDRESS_NO_PORT
// Defined here when the system headers lack the name, so the setsockopt in startConnect still
// builds.
#define IP_BIND_ADDRESS_NO_PORT 24
#endif

namespace {

constexpr uint64_t kDtuTag = 1;
constexpr uint64_t kUdpTag = 2;
constexpr uint64_t kWatchTag = 3;
// Kind in the top 8 bits, index in the low 56: tag(kDtuTag, 5) is 0x0100000000000005, and step()
// splits it back with a shift and a mask.
uint64_t tag(uint64_t kind, uint64_t index) { return (kind << 56) | index; }

// A UDP login left unanswered for half a second is sent again by resendUdpLogins.
constexpr int64_t kUdpLoginRetryNs = 500'000'000;
// Packets sent per loop turn at most, so reads keep up with writes.
constexpr uint64_t kSendsPerTurn = 2048;

// Port converted to network byte order; sa starts zeroed, so the unused padding is zero too.
sockaddr_in ipv4(const std::string& address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    return sa;
}

} // namespace

LoadGenerator::LoadGenerator(LoadConfig config) : config_(std::move(config))
{
    // An empty list still gives connections a source address to bind.
    if (config_.sourceAddresses.empty())
        config_.sourceAddresses = {"127.0.0.1"};
    // Raised to 8 so that every payload has room for the 8-byte send stamp makeData writes.
    if (config_.dataBytes < 8)
        config_.dataBytes = 8;
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    // The framed TCP 'Z' packet is the same for every TCP DTU, so it is built once here and only
    // its stamp is rewritten per packet.
    tcpDataTemplate_ = FramePacket(BuildDataPacket(ptData, QByteArray(config_.dataBytes, 'u')));
}

LoadGenerator::~LoadGenerator()
{
    // Connections are closed before the epoll descriptor they are registered with.
    closeAll();
    ::close(epollFd_);
}

// ---------------------------------------------------------------- logins

double LoadGenerator::loginTcp(char letter, int count, int64_t deadlineNs)
{
    return login(letter, count, false, deadlineNs);
}

double LoadGenerator::loginUdp(char letter, int count, int64_t deadlineNs)
{
    // Opened on the first UDP login only; later UDP fleets share the same sockets.
    if (udpFds_.empty())
        openUdpSockets();
    return login(letter, count, true, deadlineNs);
}

double LoadGenerator::login(char letter, int count, bool udp, int64_t deadlineNs)
{
    // New DTUs are appended after the existing ones, so each fleet's slots are contiguous from
    // base, which slotOf relies on to map an ID back to a slot.
    const size_t base = dtus_.size();
    fleetBase_[letter] = base;
    dtus_.resize(base + size_t(count));
    for (int i = 0; i < count; ++i) {
        Dtu& d = dtus_[base + size_t(i)];
        d.id = bench::fleetId(letter, i);
        d.udp = udp;
        if (udp) {
            // DTUs are spread over the sockets by index: with 4 sockets, DTU 5 uses socket 1.
            d.udpSocket = i % int(udpFds_.size());
            d.dataTemplate = BuildUdpData(ptData, d.id, QByteArray(config_.dataBytes, 'u'));
        } else if (config_.mqtt) {
            d.dataTemplate =
                bench::mqtt::buildPublish(bench::mqtt::uplinkTopic(d.id), QByteArray(config_.dataBytes, 'u'));
        }
        waiting_.push_back(base + size_t(i));
    }
    firstLoginNs_ = 0;
    lastAnswerNs_ = 0;
    // waitingNext_ only grows, so earlier batches already count as released, and the wait ends
    // once this batch has all been released and has ended (answered, refused or failed).
    runUntil([&] { return waitingNext_ == waiting_.size() && inFlight_ == 0; }, deadlineNs);
    // Zero when no login started or none ended before the deadline.
    if (firstLoginNs_ == 0 || lastAnswerNs_ == 0)
        return 0;
    // For example, a first login at 1.0e9 ns and a last answer at 3.5e9 ns give 2.5 seconds.
    return double(lastAnswerNs_ - firstLoginNs_) / 1e9;
}

void LoadGenerator::startLogins()
{
    // Each pass releases queued DTUs until loginWindow are in flight; answers free places for
    // later turns.
    while (inFlight_ < config_.loginWindow && waitingNext_ < waiting_.size()) {
        const size_t slot = waiting_[waitingNext_++];
        if (firstLoginNs_ == 0)
            firstLoginNs_ = bench::nowNs();
        ++inFlight_;
        // A UDP DTU sends its login at once, while a TCP DTU connects first and step() sends its
        // login when the connect completes.
        if (dtus_[slot].udp)
            sendLogin(slot);
        else
            startConnect(slot);
    }
}

void LoadGenerator::startConnect(size_t slot)
{
    Dtu& d = dtus_[slot];
    const sockaddr_in server = ipv4(config_.serverAddress, config_.port);
    // Each source address is tried at most once per connection.
    for (size_t attempt = 0; attempt < config_.sourceAddresses.size(); ++attempt) {
        // With perSource 10000, the 10001st connection moves on to the next address.
        if (onSource_ >= config_.perSource) {
            source_ = (source_ + 1) % config_.sourceAddresses.size();
            onSource_ = 0;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        const int one = 1;
        // The port is picked at connect time, per destination: a source
        // address then serves the whole ephemeral range for this server.
        setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
        const sockaddr_in source = ipv4(config_.sourceAddresses[source_], 0);
        // Only a successful bind leads to a connect; a failure of either leaves its code in errno
        // for the checks below.
        int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source);
        if (rc == 0)
            rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server);
        // On a non-blocking socket the connect normally reports EINPROGRESS, and EPOLLOUT later
        // tells that it has finished.
        if (rc == 0 || errno == EINPROGRESS) {
            ++onSource_;
            d.fd = fd;
            d.state = State::Connecting;
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLOUT;
            ev.data.u64 = tag(kDtuTag, slot);
            epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
            return;
        }
        const int err = errno;
        ::close(fd);
        // Only port shortage tries another address; any other error ends the attempt.
        if (err != EADDRNOTAVAIL && err != EADDRINUSE)
            break;
        // Ports of this source address ran short: the next one.
        source_ = (source_ + 1) % config_.sourceAddresses.size();
        onSource_ = 0;
    }
    ++counters_.connectFailures;
    // The DTU was counted in inFlight_ by startLogins, and endLogin with Failed releases that
    // place.
    endLogin(slot, State::Failed);
}

QByteArray LoadGenerator::makeLogin(const Dtu& d) const
{
    LoginPacketFields f;
    f.id = d.id;
    f.password = bench::kFleetPassword;
    // The address, port, version and extra info are the same for every DTU; only the ID, phone and
    // identity vary.
    f.ownAddress = {10, 0, 0, 1};
    f.ownPort = 5001;
    f.phone = "1380000" + d.id.right(4);
    f.heartbeatInterval = config_.announcedHeartbeat;
    f.identity = d.id; // unique: one DTU never displaces another
    f.version = "bench DTU 1.0";
    f.extraInfo = "bench";
    return BuildLoginPacket(f);
}

void LoadGenerator::sendLogin(size_t slot)
{
    Dtu& d = dtus_[slot];
    // Stored for the UDP retry timer in resendUdpLogins.
    d.loginSentNs = bench::nowNs();
    d.state = State::LoggingIn;
    ++counters_.loginsSent;
    // In MQTT mode the CONNECT packet stands in for the login packet and travels the same TCP
    // connection.
    if (config_.mqtt) {
        const QByteArray connect = bench::mqtt::buildConnect(d.id, config_.announcedHeartbeat);
        // Not droppable: the login is kept in the out buffer even if the connection is full.
        writeTcp(d, slot, connect.constData(), size_t(connect.size()), false);
        return;
    }
    const QByteArray packet = makeLogin(d);
    if (d.udp) {
        ::send(udpFds_[size_t(d.udpSocket)], packet.constData(), size_t(packet.size()), MSG_DONTWAIT);
        return;
    }
    const QByteArray framed = FramePacket(packet);
    writeTcp(d, slot, framed.constData(), size_t(framed.size()), false);
}

void LoadGenerator::resendUdpLogins(int64_t now)
{
    // Only released DTUs can be waiting for an answer, so the scan stops at waitingNext_.
    for (size_t i = 0; i < waitingNext_; ++i) {
        Dtu& d = dtus_[waiting_[i]];
        if (d.udp && d.state == State::LoggingIn && now - d.loginSentNs > kUdpLoginRetryNs)
            sendLogin(waiting_[i]);
    }
}

void LoadGenerator::endLogin(size_t slot, State state)
{
    Dtu& d = dtus_[slot];
    // A DTU that failed in startConnect never left Waiting, yet startLogins counted it in
    // inFlight_, so Failed also gives its place back.
    const bool wasInFlight = d.state == State::Connecting || d.state == State::LoggingIn;
    d.state = state;
    if (wasInFlight || state == State::Failed) {
        --inFlight_;
        // The latest end of any login, which login() reports as the last answer.
        lastAnswerNs_ = bench::nowNs();
    }
}

void LoadGenerator::becameOnline(size_t slot)
{
    Dtu& d = dtus_[slot];
    // A repeated accept is ignored so that the DTU is listed and scheduled only once.
    if (d.state == State::Online)
        return;
    endLogin(slot, State::Online);
    ++counters_.loginsAccepted;
    (d.udp ? onlineUdp_ : onlineTcp_).push_back(slot);
    if (config_.heartbeatSeconds > 0) {
        // The first beat within half a period, so a short run sees every
        // DTU beat; then one per period.
        random_ ^= random_ << 13;
        random_ ^= random_ >> 7;
        random_ ^= random_ << 17;
        // With 15-second beats and firstBeatWithin 0.5 the window is 7.5e9 ns; the floor of 1
        // prevents a modulo by zero when the fraction is 0.
        const auto within = std::max<int64_t>(
            1, int64_t(double(config_.heartbeatSeconds) * 1e9 * std::clamp(config_.firstBeatWithin, 0.0, 1.0)));
        beats_.push({bench::nowNs() + int64_t(random_ % uint64_t(within)), slot});
    }
}

// ------------------------------------------------------------------ loop

void LoadGenerator::watch(int fd, std::function<void()> onReadable)
{
    // The descriptor itself is the tag's index, and step() matches it against this list.
    watches_.push_back({fd, std::move(onReadable)});
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = tag(kWatchTag, uint64_t(fd));
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
}

void LoadGenerator::unwatch(int fd)
{
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    // Removes the first watch on this descriptor.
    for (auto it = watches_.begin(); it != watches_.end(); ++it)
        if (it->fd == fd) {
            watches_.erase(it);
            return;
        }
}

bool LoadGenerator::runUntil(const std::function<bool()>& done, int64_t deadlineNs)
{
    while (!done()) {
        // The deadline is checked before each turn, and each turn waits at most 1 ms, so the
        // overrun stays small.
        if (bench::nowNs() >= deadlineNs)
            return done();
        step(1);
    }
    return true;
}

void LoadGenerator::runFor(int64_t ns)
{
    const int64_t end = bench::nowNs() + ns;
    // The predicate never holds, so the loop runs until the time is up.
    runUntil([] { return false; }, end);
}

void LoadGenerator::step(int timeoutMs)
{
    // All sending happens before the wait, using one timestamp for this turn.
    const int64_t now = bench::nowNs();
    startLogins();
    if (!udpFds_.empty() && inFlight_ > 0)
        resendUdpLogins(now);
    sendHeartbeats(now);
    if (rate_ != 0)
        sendData(now);

    epoll_event events[1024];
    // Flat out, the loop comes back at once; at a set rate it sends what is
    // due each millisecond.
    const int n = epoll_wait(epollFd_, events, 1024, rate_ < 0 ? 0 : timeoutMs);
    for (int i = 0; i < n; ++i) {
        // Splits the tag set at registration back into its kind and index.
        const uint64_t kind = events[i].data.u64 >> 56;
        const uint64_t index = events[i].data.u64 & ((uint64_t(1) << 56) - 1);
        if (kind == kWatchTag) {
            for (const Watch& w : watches_)
                if (uint64_t(w.fd) == index) {
                    // A copy, because the callback may erase its own entry from watches_.
                    auto callback = w.onReadable; // may unwatch itself
                    callback();
                    break;
                }
            continue;
        }
        if (kind == kUdpTag) {
            readUdp(int(index));
            continue;
        }
        const size_t slot = size_t(index);
        Dtu& d = dtus_[slot];
        // The DTU may have been closed by an earlier event in this same batch.
        if (d.fd < 0)
            continue;
        const uint32_t ev = events[i].events;
        // An error or hang-up also ends a connect, so SO_ERROR is checked to tell a failure from a
        // success.
        if (d.state == State::Connecting && (ev & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(d.fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) {
                ++counters_.connectFailures;
                closeDtu(slot, State::Failed);
                continue;
            }
            // Write interest is dropped before the login; writeTcp turns it back on if the login
            // does not fit.
            wantWrite(slot, false);
            sendLogin(slot);
            continue;
        }
        // Queued bytes are flushed first, then anything the center sent is read.
        if ((ev & EPOLLOUT) && d.blocked)
            flushOut(slot);
        if (ev & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP))
            readTcp(slot);
    }
}

// ------------------------------------------------------------- sending

bool LoadGenerator::writeTcp(Dtu& d, size_t slot, const char* data, size_t size, bool droppable)
{
    // While bytes are queued, new bytes go behind them to keep the stream in order, and droppable
    // data is refused instead.
    if (d.blocked) {
        if (droppable)
            return false;
        d.out.append(data, size);
        return true;
    }
    // MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE.
    const ssize_t n = ::send(d.fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == ssize_t(size))
        return true;
    // Any error other than a full buffer or an interruption closes the DTU.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        closeDtu(slot, State::Closed);
        return false;
    }
    // Nothing was taken, so the droppable bytes are discarded, but the connection is marked
    // blocked so later data is skipped until EPOLLOUT.
    if (n <= 0 && droppable) {
        d.blocked = true;
        wantWrite(slot, true);
        return false;
    }
    // A partly written packet must be completed, even a droppable one, or the stream would lose
    // its framing: if 60 of 100 bytes went, the last 40 are kept.
    d.out.append(data + (n > 0 ? n : 0), size - size_t(n > 0 ? n : 0));
    d.blocked = true;
    wantWrite(slot, true);
    return true;
}

void LoadGenerator::flushOut(size_t slot)
{
    Dtu& d = dtus_[slot];
    // The out buffer is empty when a droppable write blocked, so writability alone clears the
    // block.
    if (!d.out.empty()) {
        const ssize_t n = ::send(d.fd, d.out.data(), d.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                closeDtu(slot, State::Closed);
            return;
        }
        // Removes what the socket took; a remainder waits for the next EPOLLOUT.
        d.out.erase(0, size_t(n));
        if (!d.out.empty())
            return;
    }
    d.blocked = false;
    wantWrite(slot, false);
}

void LoadGenerator::wantWrite(size_t slot, bool want)
{
    epoll_event ev{};
    // EPOLLRDHUP is always requested so that a peer's close is seen as a read event.
    ev.events = EPOLLIN | EPOLLRDHUP | (want ? uint32_t(EPOLLOUT) : 0u);
    ev.data.u64 = tag(kDtuTag, slot);
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, dtus_[slot].fd, &ev);
}

void LoadGenerator::sendHeartbeats(int64_t now)
{
    const int64_t period = int64_t(config_.heartbeatSeconds) * 1'000'000'000;
    // Pops every beat now due; the heap keeps the earliest due time on top.
    while (!beats_.empty() && beats_.top().first <= now) {
        const auto [due, slot] = beats_.top();
        beats_.pop();
        Dtu& d = dtus_[slot];
        // A DTU that is no longer online is not rescheduled, so its entry leaves the heap.
        if (d.state != State::Online)
            continue;
        if (config_.mqtt) {
            // Built once on first use; the ping is the same for every DTU.
            static const QByteArray ping = bench::mqtt::buildPingReq();
            writeTcp(d, slot, ping.constData(), size_t(ping.size()), false);
        } else if (const QByteArray beat = BuildHeartbeat(d.id); d.udp) {
            ::send(udpFds_[size_t(d.udpSocket)], beat.constData(), size_t(beat.size()), MSG_DONTWAIT);
        } else {
            const QByteArray framed = FramePacket(beat);
            writeTcp(d, slot, framed.constData(), size_t(framed.size()), false);
        }
        ++counters_.beatsSent;
        // The next due time is counted from the previous one, not from now, so late turns do not
        // drift: due at 10 s with a 15 s period gives 25 s.
        beats_.push({due + period, slot});
    }
}

void LoadGenerator::setDataRate(double totalPerSecond, bool udp, int packetsPerWrite)
{
    // Restarts the rate accounting, so the target is measured from this call.
    rate_ = totalPerSecond;
    dataUdp_ = udp;
    perWrite_ = std::max(packetsPerWrite, 1);
    rateStartNs_ = bench::nowNs();
    sentSinceRateStart_ = 0;
}

QByteArray LoadGenerator::makeData(Dtu& d)
{
    const int64_t now = bench::nowNs();
    QByteArray packet;
    if (config_.mqtt) {
        packet = d.dataTemplate;
        // The stamp is written at the start of the payload, which is the packet's last dataBytes
        // bytes.
        std::memcpy(packet.data() + packet.size() - config_.dataBytes, &now, sizeof now);
    } else if (config_.dataType == 'P') {
        QByteArray payload(config_.dataBytes, 'u');
        std::memcpy(payload.data(), &now, sizeof now);
        // Each 'P' packet carries the DTU's next sequence number, starting at 1.
        ++d.sequence;
        packet = d.udp ? BuildUdpSeqData(d.id, d.sequence, payload) : FramePacket(BuildTcpSeqData(d.sequence, payload));
    } else {
        // The 'Z' layout is the same for every packet of a DTU: the
        // builders' packet with the stamp written into its payload.
        packet = d.udp ? d.dataTemplate : tcpDataTemplate_;
        std::memcpy(packet.data() + packet.size() - config_.dataBytes, &now, sizeof now);
    }
    return packet;
}

int LoadGenerator::sendData(size_t slot, int count)
{
    Dtu& d = dtus_[slot];
    if (d.state != State::Online)
        return 0;
    // A blocked TCP connection skips its turn and the skip is counted.
    if (!d.udp && d.blocked) {
        ++counters_.blockedSkips;
        return 0;
    }
    if (d.udp) {
        // One call for the lot; each datagram is still one packet.
        const auto n = size_t(count);
        std::vector<QByteArray> packets(n);
        std::vector<iovec> iov(n);
        std::vector<mmsghdr> msgs(n);
        for (size_t i = 0; i < n; ++i) {
            packets[i] = makeData(d);
            // Each iovec points into packets, which lives until after sendmmsg returns.
            iov[i].iov_base = packets[i].data();
            iov[i].iov_len = size_t(packets[i].size());
            msgs[i] = mmsghdr{};
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        const int sent = sendmmsg(udpFds_[size_t(d.udpSocket)], msgs.data(), unsigned(count), MSG_DONTWAIT);
        // A short or failed batch counts as one skip, and a negative result counts as none sent.
        if (sent < count)
            ++counters_.blockedSkips;
        counters_.dataSent += uint64_t(std::max(sent, 0));
        return std::max(sent, 0);
    }
    // Several packets in one write, as a DTU's stream carries them when it
    // sends faster than its link drains.
    QByteArray bytes = makeData(d);
    for (int i = 1; i < count; ++i)
        bytes.append(makeData(d));
    // Droppable: when the connection is full, all these packets are skipped instead of queued.
    if (!writeTcp(d, slot, bytes.constData(), size_t(bytes.size()), true)) {
        ++counters_.blockedSkips;
        return 0;
    }
    counters_.dataSent += uint64_t(count);
    return count;
}

void LoadGenerator::sendData(int64_t now)
{
    const std::vector<size_t>& fleet = dataUdp_ ? onlineUdp_ : onlineTcp_;
    if (fleet.empty())
        return;
    // Flat out, each turn sends up to 2048 writes' worth of packets.
    uint64_t due = kSendsPerTurn * uint64_t(perWrite_);
    if (rate_ > 0) {
        // At 1000 packets a second, 2.5 s after the rate was set the target is 2500; with 2400
        // sent, 100 are due, capped by the flat-out limit.
        const auto target = uint64_t(double(now - rateStartNs_) * rate_ / 1e9);
        due = target > sentSinceRateStart_ ? std::min(target - sentSinceRateStart_, due) : 0;
    }
    // At most one sweep over the fleet per turn: a full fleet is left for
    // the next turn.
    uint64_t sent = 0;
    for (size_t tried = 0; sent < due && tried < fleet.size(); ++tried) {
        // The cursor moves before use, so the round robin resumes after the DTU served last.
        cursor_ = (cursor_ + 1) % fleet.size();
        sent += uint64_t(sendData(fleet[cursor_], int(std::min<uint64_t>(due - sent, uint64_t(perWrite_)))));
    }
    sentSinceRateStart_ += sent;
    if (rate_ > 0 && sent < due)
        sentSinceRateStart_ += due - sent; // what could not go is not owed later
}

// ------------------------------------------------------------- reading

void LoadGenerator::readTcp(size_t slot)
{
    Dtu& d = dtus_[slot];
    char buf[16384];
    for (;;) {
        const ssize_t n = ::recv(d.fd, buf, sizeof buf, MSG_DONTWAIT);
        // A zero-length read means the server closed the connection.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            ++counters_.closedByServer;
            closeDtu(slot, State::Closed);
            return;
        }
        if (n < 0)
            break;
        d.in.append(buf, n);
        // A short read means the socket is drained, which saves one recv.
        if (size_t(n) < sizeof buf)
            break;
    }
    if (config_.mqtt) {
        brokerPackets(slot);
        return;
    }
    // Cuts whole frames from the bytes gathered so far; a partial frame stays for the next read.
    TcpFrameCutter cutter(d.in, MaxFramedPacketLength);
    for (TcpFrameStep s = cutter.next(); s.kind == TcpFrameStep::Packet; s = cutter.next()) {
        centerPacket(slot, s.packet);
        if (dtus_[slot].fd < 0)
            return;
    }
    dtus_[slot].in = cutter.remainder();
}

void LoadGenerator::readUdp(int socketIndex)
{
    char buf[2048];
    // At most 256 datagrams per event, so one busy socket cannot hold up the rest of the turn.
    for (int i = 0; i < 256; ++i) {
        const ssize_t n = ::recv(udpFds_[size_t(socketIndex)], buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0)
            return;
        const QByteArray packet(buf, int(n));
        // Replies name their DTU; data to a UDP DTU does not and is only
        // counted.
        const int slot = IsPlainDataPacketType(quint8(buf[0])) ? -1 : slotOf(PacketId(packet));
        // An unknown DTU maps to dtus_.size(), a slot centerPacket treats as none: data is still
        // counted, and any reply counts as other.
        centerPacket(slot < 0 ? dtus_.size() : size_t(slot), packet);
    }
}

void LoadGenerator::brokerPackets(size_t slot)
{
    namespace mqtt = bench::mqtt;
    mqtt::FrameCutter cutter(dtus_[slot].in);
    // Frames are handled until the cutter runs out of whole ones or meets a malformed one.
    while (const std::optional<mqtt::Frame> f = cutter.next()) {
        Dtu& d = dtus_[slot];
        switch (f->type) {
        case mqtt::ConnAck:
            // A CONNACK counts only while the DTU is logging in.
            if (d.state != State::LoggingIn)
                break;
            if (mqtt::connAckCode(f->body) == 0) {
                becameOnline(slot);
            } else {
                ++counters_.loginsRefused;
                endLogin(slot, State::Refused);
            }
            break;
        case mqtt::PingResp:
            ++counters_.beatAcks;
            // beatenTcp_ counts each DTU once, however many acks it gets.
            if (!d.beaten)
                ++beatenTcp_;
            d.beaten = true;
            break;
        case mqtt::Publish: {
            const int64_t now = bench::nowNs();
            // The first data packet after a reset also sets the start time.
            if (counters_.downReceived++ == 0)
                counters_.firstDownNs = now;
            counters_.lastDownNs = now;
            break;
        }
        default: ++counters_.otherReceived; break;
        }
    }
    // A malformed stream cannot be resynchronized, so the connection is closed.
    if (cutter.bad()) {
        closeDtu(slot, State::Closed);
        return;
    }
    dtus_[slot].in = cutter.rest().toByteArray();
}

int LoadGenerator::slotOf(const QByteArray& id) const
{
    if (id.isEmpty())
        return -1;
    // The ID's first character names the fleet.
    const auto it = fleetBase_.find(id[0]);
    if (it == fleetBase_.end())
        return -1;
    const int index = bench::fleetIndex(id, id[0]);
    // With base 1000 and index 5 the slot is 1005; an index past the fleet's end gives -1.
    if (index < 0 || it->second + size_t(index) >= dtus_.size())
        return -1;
    return int(it->second + size_t(index));
}

void LoadGenerator::centerPacket(size_t slot, const QByteArray& packet)
{
    const quint8 type = quint8(packet.at(0));
    // Data is checked before the slot, so packets for unknown DTUs still count as received.
    if (IsPlainDataPacketType(type)) {
        const int64_t now = bench::nowNs();
        if (counters_.downReceived++ == 0)
            counters_.firstDownNs = now;
        counters_.lastDownNs = now;
        return;
    }
    const std::optional<CenterReply> reply = ParseCenterReply(packet);
    if (!reply || slot >= dtus_.size()) {
        ++counters_.otherReceived;
        return;
    }
    Dtu& d = dtus_[slot];
    if (reply->type == ptLogin) {
        // A reply that arrives after the login has ended is ignored.
        if (d.state != State::LoggingIn)
            return;
        if (reply->status == lsAccepted) {
            becameOnline(slot);
        } else {
            ++counters_.loginsRefused;
            endLogin(slot, State::Refused);
        }
    } else if (reply->type == ptHeartbeat) {
        if (reply->status == lsAccepted) {
            ++counters_.beatAcks;
            // Only TCP DTUs are counted in beatenTcp_.
            if (!d.beaten && !d.udp)
                ++beatenTcp_;
            d.beaten = true;
        } else {
            // A heartbeat reply that is not accepted counts as a request to log in again.
            ++counters_.reloginRequests;
        }
    } else {
        ++counters_.otherReceived;
    }
}

// ------------------------------------------------------------ counting

int LoadGenerator::online(bool udp) const
{
    int n = 0;
    // Counts by scanning every DTU, so the result always reflects the current states.
    for (const Dtu& d : dtus_)
        n += (d.udp == udp && d.state == State::Online) ? 1 : 0;
    return n;
}

void LoadGenerator::resetDownstream()
{
    counters_.downReceived = 0;
    counters_.firstDownNs = 0;
    counters_.lastDownNs = 0;
}

// ------------------------------------------------------------- closing

void LoadGenerator::openUdpSockets()
{
    const sockaddr_in server = ipv4(config_.serverAddress, config_.port);
    // At least one socket, even when udpSockets is zero or negative.
    for (int i = 0; i < std::max(config_.udpSockets, 1); ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int big = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        // Sockets take the source addresses in turn: with 2 addresses, socket 3 binds the second.
        const sockaddr_in source = ipv4(config_.sourceAddresses[size_t(i) % config_.sourceAddresses.size()], 0);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server);
        epoll_event ev{};
        ev.events = EPOLLIN;
        // The tag's index is the socket's position in udpFds_, taken before the push.
        ev.data.u64 = tag(kUdpTag, udpFds_.size());
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
        udpFds_.push_back(fd);
    }
}

void LoadGenerator::closeDtu(size_t slot, State state)
{
    Dtu& d = dtus_[slot];
    if (d.fd >= 0) {
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, d.fd, nullptr);
        ::close(d.fd);
        d.fd = -1;
    }
    const bool wasInFlight = d.state == State::Connecting || d.state == State::LoggingIn;
    // A closed TCP DTU no longer counts as beaten.
    if (d.beaten && !d.udp) {
        --beatenTcp_;
        d.beaten = false;
    }
    // A DTU still logging in gives its window place back through endLogin.
    if (wasInFlight)
        endLogin(slot, state);
    else
        d.state = state;
    // Queued bytes are dropped, and the slot stays in onlineTcp_ but is skipped by sendData
    // because it is no longer Online.
    d.blocked = false;
    d.out.clear();
}

void LoadGenerator::closeAll()
{
    // Linger on with a zero timeout makes close send a reset.
    const linger reset{1, 0};
    for (Dtu& d : dtus_) {
        if (d.fd < 0)
            continue;
        // A reset leaves no TIME_WAIT behind, so the next run finds every
        // port free.
        setsockopt(d.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(d.fd);
        d.fd = -1;
        d.state = State::Closed;
        d.beaten = false;
    }
    // Every TCP connection is closed, so none is beaten.
    beatenTcp_ = 0;
    for (int fd : udpFds_)
        ::close(fd);
    udpFds_.clear();
    onlineTcp_.clear();
    onlineUdp_.clear();
    // Data sending stops until setDataRate is called again.
    rate_ = 0;
}
