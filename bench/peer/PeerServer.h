#pragma once
#include "bench/common/ControlLines.h"
#include "bench/common/ServerCounters.h"
#include "bench/peer/BrokerProcess.h"

#include <string>

// The broker a user would pick instead of the control, with the one
// subscriber that plays the host application: it subscribes to every DTU's
// uplink (dtu/+/up), counts each message and reads its send stamp, as the
// bench host does in its data event. Driven by the runner like the other
// servers (ControlLines.h), one epoll loop for the commands and the
// subscription:
//     start <port>     starts the broker on a port of its own (the port
//                      given is not used) and subscribes; answers port=
//     register ...     nothing to register: answered at once
//     stats            counters and delays of the subscriber; cpu_ns and
//                      rss of broker and subscriber together
//     reset_delay, quit
class PeerServer {
public:
    PeerServer();
    ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    // Runs until "quit" or the end of standard input.
    void run();

private:
    std::string command(const std::string& line);
    std::string start();
    bool subscribe(std::string& why);
    void readSubscription();
    bench::Reply stats() const;

    int epollFd_ = -1;
    int subscriberFd_ = -1;
    bool quit_ = false;
    bench::LineBuffer input_;
    std::string stream_; // bytes of the subscription not yet a whole packet
    BrokerProcess broker_;
    bench::ServerCounters counters_;
};
