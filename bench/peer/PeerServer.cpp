/*
 * Serves the runner's commands for the peer broker from one epoll loop that watches standard input
 * and, after start, one subscriber socket. On start, BrokerProcess launches the broker, then
 * subscribe() connects a client, completes the connect and subscribe exchanges with readPacket()
 * while the socket still blocks, and only then makes it non-blocking and adds it to epoll.
 * readSubscription() cuts each read into packets, counts each PUBLISH in counters_ and keeps a
 * trailing partial packet in stream_, which also carries bytes read past the SUBACK into the first
 * read. stats() adds the broker's CPU time and memory to this process's own.
 */
#include "bench/peer/PeerServer.h"

#include "bench/common/MonoClock.h"
#include "bench/common/MqttPackets.h"
#include "bench/common/ProcessStats.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint64_t kStdinTag = 1;
constexpr uint64_t kSubscriberTag = 2;
constexpr uint16_t kSubscribeId = 1;

// Reads one whole packet from a blocking-style exchange during the start.
std::optional<QByteArray> readPacket(int fd, std::string& stream, int timeoutMs, uint8_t& type)
{
    const int64_t deadline = bench::nowNs() + int64_t(timeoutMs) * 1'000'000;
    for (;;) {
        // Cuts from the start of stream on each pass; a whole packet's body is copied out before
        // the consumed bytes, stream.size() minus what is left, are erased, since f->body points
        // into stream.
        bench::mqtt::FrameCutter cutter(QByteArrayView(stream.data(), qsizetype(stream.size())));
        if (const auto f = cutter.next()) {
            type = f->type;
            QByteArray body = f->body.toByteArray();
            stream.erase(0, stream.size() - size_t(cutter.rest().size()));
            return body;
        }
        // Time left in ms, recomputed each pass; timeout, peer close or a receive error give
        // nullopt, with any partial packet left in stream.
        const int64_t left = (deadline - bench::nowNs()) / 1'000'000;
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            return std::nullopt;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return std::nullopt;
        stream.append(buf, size_t(n));
    }
}

// Loops over partial sends; MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and
// a send of 0 bytes counts as failure rather than being retried.
bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

PeerServer::PeerServer()
{
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kStdinTag;
    // Standard input is watched level-triggered under tag 1 from the start; the subscriber joins
    // under tag 2 only once subscribe() succeeds.
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, STDIN_FILENO, &ev);
}

PeerServer::~PeerServer()
{
    if (subscriberFd_ >= 0)
        ::close(subscriberFd_);
    broker_.stop();
    ::close(epollFd_);
}

void PeerServer::run()
{
    epoll_event events[16];
    while (!quit_) {
        // Blocks with no timeout; an interrupted wait leaves n negative, so no event is handled
        // and the loop waits again, while any other error ends the run.
        const int n = epoll_wait(epollFd_, events, 16, -1);
        if (n < 0 && errno != EINTR)
            return;
        for (int i = 0; i < n && !quit_; ++i) {
            // Any other tag is standard input: answerCommands gets the line buffer and command()
            // for each line, and a false from it ends the run.
            if (events[i].data.u64 == kSubscriberTag) {
                readSubscription();
                continue;
            }
            if (!bench::answerCommands(input_, [this](const std::string& line) { return command(line); })) {
                quit_ = true;
                break;
            }
        }
    }
}

std::string PeerServer::command(const std::string& line)
{
    const std::vector<std::string> w = bench::splitWords(line);
    if (w.empty())
        return bench::Reply("error").add("what", std::string("empty")).text();
    if (w[0] == "start")
        return start();
    if (w[0] == "register")
        return bench::Reply().add("seconds", 0.0).text(); // clients need no registration
    if (w[0] == "stats")
        return stats().text();
    if (w[0] == "reset_delay") {
        counters_.delay.clear();
        return bench::Reply().text();
    }
    if (w[0] == "quit") {
        quit_ = true;
        return bench::Reply().text();
    }
    return bench::Reply("error").add("what", std::string("unknown")).text();
}

std::string PeerServer::start()
{
    if (!broker_.start()) {
        std::fprintf(stderr, "quoripeer: %s\n", broker_.why().c_str());
        return bench::Reply("error").add("what", std::string("broker")).text();
    }
    std::string why;
    if (!subscribe(why)) {
        std::fprintf(stderr, "quoripeer: the subscription failed at %s\n", why.c_str());
        return bench::Reply("error").add("what", why).text();
    }
    return bench::Reply().add("port", int64_t(broker_.port())).add("broker_pid", int64_t(broker_.pid())).text();
}

bool PeerServer::subscribe(std::string& why)
{
    namespace mqtt = bench::mqtt;
    subscriberFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(broker_.port());
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Each failing step below names itself in why, which start() logs and sends back to the runner
    // as the error's what.
    if (::connect(subscriberFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        why = "connect";
        return false;
    }
    const int one = 1;
    setsockopt(subscriberFd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    uint8_t type = 0;
    // No keep-alive: the subscriber only listens, and the broker keeps it.
    if (!sendAll(subscriberFd_, mqtt::buildConnect("bench-host", 0))) {
        why = "send";
        return false;
    }
    // Waits up to 5 s; bytes read past the CONNACK stay in stream_.
    const auto connAck = readPacket(subscriberFd_, stream_, 5000, type);
    if (!connAck || type != mqtt::ConnAck || mqtt::connAckCode(*connAck) != 0) {
        why = "connack";
        return false;
    }
    if (!sendAll(subscriberFd_, mqtt::buildSubscribe(kSubscribeId, mqtt::kUplinkFilter, 0))) {
        why = "send";
        return false;
    }
    const auto subAck = readPacket(subscriberFd_, stream_, 5000, type);
    // The SUBACK body expected here is the 2-byte packet id and one return code; 0x80 is MQTT's
    // failure code for a subscription.
    if (!subAck || type != mqtt::SubAck || subAck->size() != 3 || uint8_t(subAck->at(2)) == 0x80) {
        why = "suback";
        return false;
    }
    // Made non-blocking only after the handshake; epoll wakes the loop on data and, through
    // EPOLLRDHUP, when the broker closes the connection.
    fcntl(subscriberFd_, F_SETFL, fcntl(subscriberFd_, F_GETFL) | O_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.u64 = kSubscriberTag;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, subscriberFd_, &ev);
    return true;
}

void PeerServer::readSubscription()
{
    namespace mqtt = bench::mqtt;
    // Kept static rather than on the stack. One recv per wake-up; with level-triggered epoll, data
    // still queued wakes the loop again.
    static char buf[65536];
    const ssize_t n = ::recv(subscriberFd_, buf, sizeof buf, MSG_DONTWAIT);
    // End of stream or a hard error drops the socket from epoll and counts a disconnect; EAGAIN,
    // EWOULDBLOCK and EINTR just wait for the next event.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, subscriberFd_, nullptr);
        ++counters_.disconnects;
        return;
    }
    if (n < 0)
        return;
    // Cut in place when nothing is left over from the last read.
    std::string joined;
    QByteArrayView bytes(buf, n);
    // With 10 bytes left over and 4096 read, the 4106 joined bytes are cut; moving stream_ leaves
    // it empty until it is reassigned below.
    if (!stream_.empty()) {
        joined = std::move(stream_);
        joined.append(buf, size_t(n));
        bytes = QByteArrayView(joined.data(), qsizetype(joined.size()));
    }
    mqtt::FrameCutter cutter(bytes);
    while (const auto f = cutter.next()) {
        // Only PUBLISH packets count; one that fails to parse counts as an error and the cutting
        // goes on.
        if (f->type != mqtt::Publish)
            continue;
        const auto publish = mqtt::parsePublish(f->flags, f->body);
        if (!publish) {
            ++counters_.errors;
            continue;
        }
        ++counters_.data;
        ++counters_.dataWithBytes;
        ++counters_.reads;
        counters_.payloadSeen(publish->payload.data(), size_t(publish->payload.size()));
    }
    // rest() views buf or joined, both still alive here, so the tail is copied while it is valid.
    stream_.assign(cutter.rest().data(), size_t(cutter.rest().size()));
}

bench::Reply PeerServer::stats() const
{
    // What the user's side costs: the broker and its subscriber together.
    const int64_t subCpu = bench::cpuTimeNs();
    const int64_t subRss = bench::residentBytes();
    const pid_t broker = broker_.pid();
    // The broker's figures are 0 when no broker runs.
    const int64_t brokerCpu = broker > 0 ? bench::cpuTimeNs(broker) : 0;
    const int64_t brokerRss = broker > 0 ? bench::residentBytes(broker) : 0;
    return counters_.stats(subCpu + brokerCpu, subRss + brokerRss)
        .add("broker_cpu_ns", brokerCpu)
        .add("broker_rss", brokerRss);
}
