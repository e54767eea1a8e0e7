#pragma once
#include "bench/common/ControlLines.h"
#include "bench/common/ServerCounters.h"

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

// The least a server must do for the bench's work, as the measure of what
// this machine allows: one epoll loop that accepts, reads, cuts frames,
// answers logins and heartbeats with fixed replies, counts data packets
// (reading their send stamps) and, on command, writes one data packet to
// every logged-in connection. No registry, no checks beyond the framing.
// Driven through standard input and output (ControlLines.h).
class BaselineServer {
public:
    BaselineServer();
    ~BaselineServer();
    BaselineServer(const BaselineServer&) = delete;
    BaselineServer& operator=(const BaselineServer&) = delete;

    // Runs until "quit" or the end of standard input.
    void run();

private:
    struct Connection {
        int fd = -1;
        bool loggedIn = false;
        std::string pending; // a frame not yet complete
    };

    std::string command(const std::string& line);
    bool start(uint16_t port);
    void acceptAll();
    void readConnection(Connection& c);
    // Returns false when the connection was closed.
    bool cutFrames(Connection& c, const char* data, size_t size);
    void handleTcpPacket(Connection& c, const char* packet, size_t size);
    void readDatagrams();
    void closeConnection(Connection& c);
    std::string sendToAll(int payloadBytes);

    int epollFd_ = -1;
    int listenFd_ = -1;
    int udpFd_ = -1;
    bool quit_ = false;
    bench::LineBuffer input_;
    std::vector<Connection*> byFd_;
    bench::ServerCounters counters_;
    // Replies with the ID left blank; the ID of the packet answered is
    // copied in.
    QByteArray tcpLoginReply_;
    QByteArray tcpBeatReply_;
    QByteArray udpLoginReply_;
    QByteArray udpBeatReply_;
};
