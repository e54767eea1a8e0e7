#pragma once
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <string>
#include <vector>

// The DTU side of the link protocol, for a whole fleet in one epoll loop:
// TCP DTUs (one connection each) and UDP DTUs (sharing a few sockets),
// each logging in with the full login packet, then beating and sending
// 'Z' or 'P' data packets whose payload starts with the time of its own
// send (MonoClock), and counting what the center sends back. Every packet
// is made by the link protocol's own builders.
//
// In MQTT mode the same fleet talks MQTT 3.1.1 to a broker instead, over
// TCP: CONNECT for the login, PINGREQ for the heartbeat, a QoS 0 PUBLISH
// to dtu/<id>/up carrying the same payload for each data packet.
//
// Single-threaded: every method runs the loop or is called between runs.

struct LoadConfig {
    std::string serverAddress = "127.0.0.1";
    uint16_t port = 0;
    // Source addresses for TCP connections; the next is taken when one has
    // carried perSource connections or runs out of ports.
    std::vector<std::string> sourceAddresses;
    int perSource = 10000;
    int loginWindow = 1000;       // logins in flight at most
    int heartbeatSeconds = 15;    // 0: no heartbeats
    uint16_t announcedHeartbeat = 60; // interval the login announces
    int dataBytes = 64;           // payload bytes, at least 8 (the stamp)
    char dataType = 'Z';          // 'Z' or 'P'
    int udpSockets = 4;
    bool mqtt = false;            // MQTT 3.1.1 to a broker (TCP only)
    // The first heartbeat of a DTU falls within this part of a period
    // after its login (then one per period): 0.5 makes a short run see
    // every DTU beat; 1 spreads the beats evenly over the period.
    double firstBeatWithin = 0.5;
};

struct LoadCounters {
    uint64_t connectFailures = 0;
    uint64_t loginsSent = 0;
    uint64_t loginsAccepted = 0;
    uint64_t loginsRefused = 0;
    uint64_t dataSent = 0;
    uint64_t blockedSkips = 0;   // data not sent: the connection was full
    uint64_t beatsSent = 0;
    uint64_t beatAcks = 0;
    uint64_t reloginRequests = 0;
    uint64_t downReceived = 0;   // data packets from the center
    uint64_t otherReceived = 0;
    uint64_t closedByServer = 0;
    int64_t firstDownNs = 0;
    int64_t lastDownNs = 0;
};

class LoadGenerator {
public:
    explicit LoadGenerator(LoadConfig config);
    ~LoadGenerator();
    LoadGenerator(const LoadGenerator&) = delete;
    LoadGenerator& operator=(const LoadGenerator&) = delete;

    // Adds `count` DTUs of fleet `letter` and logs them in, at most
    // loginWindow at a time, until all are answered or the deadline.
    // Returns the seconds from the first connect (or datagram) to the last
    // answer.
    double loginTcp(char letter, int count, int64_t deadlineNs);
    double loginUdp(char letter, int count, int64_t deadlineNs);

    // Data of all online DTUs of one transport: `totalPerSecond` packets a
    // second spread round-robin over them, `packetsPerWrite` at a time to
    // one DTU (one write over TCP, one call over UDP); 0 stops; a negative
    // rate sends as fast as the connections take it.
    void setDataRate(double totalPerSecond, bool udp, int packetsPerWrite = 1);

    // A descriptor whose readiness the loop reports (the servers' answers).
    void watch(int fd, std::function<void()> onReadable);
    void unwatch(int fd);

    // Runs the loop until `done` holds or the deadline passes; returns done().
    bool runUntil(const std::function<bool()>& done, int64_t deadlineNs);
    void runFor(int64_t ns);

    uint16_t port() const { return config_.port; }
    // For a server that picks its port itself; before the first login.
    void setPort(uint16_t port) { config_.port = port; }
    int online(bool udp) const;
    // Online TCP DTUs whose heartbeats the center has acknowledged.
    int beatenTcp() const { return beatenTcp_; }
    const LoadCounters& counters() const { return counters_; }
    void resetDownstream();

    // Resets every connection (no lingering states left on this side).
    void closeAll();

private:
    enum class State : uint8_t { Waiting, Connecting, LoggingIn, Online, Refused, Failed, Closed };
    struct Dtu {
        QByteArray id;
        int fd = -1;        // TCP connection
        int udpSocket = -1; // index into udpFds_
        State state = State::Waiting;
        bool udp = false;
        bool blocked = false; // TCP: the connection holds unsent bytes
        bool beaten = false;
        uint32_t sequence = 0;
        int64_t loginSentNs = 0;
        std::string out;    // bytes the connection has not taken yet
        QByteArray in;      // center's bytes not yet a whole frame
        QByteArray dataTemplate; // UDP 'Z' packet with this DTU's ID; MQTT: its PUBLISH
    };
    struct Watch {
        int fd;
        std::function<void()> onReadable;
    };

    double login(char letter, int count, bool udp, int64_t deadlineNs);
    void step(int timeoutMs);
    void startLogins();
    void startConnect(size_t slot);
    void sendLogin(size_t slot);
    void resendUdpLogins(int64_t now);
    void sendHeartbeats(int64_t now);
    void sendData(int64_t now);
    // Sends up to `count` data packets of one DTU; returns those sent.
    int sendData(size_t slot, int count);
    // Writes to a TCP DTU's connection, keeping what it does not take.
    // With `droppable`, nothing is kept when the connection takes nothing
    // (false returned).
    bool writeTcp(Dtu& d, size_t slot, const char* data, size_t size, bool droppable);
    void flushOut(size_t slot);
    void readTcp(size_t slot);
    void readUdp(int socketIndex);
    void centerPacket(size_t slot, const QByteArray& packet);
    // Reads the broker's packets to an MQTT client.
    void brokerPackets(size_t slot);
    void becameOnline(size_t slot);
    void endLogin(size_t slot, State state);
    void closeDtu(size_t slot, State state);
    void wantWrite(size_t slot, bool want);
    QByteArray makeLogin(const Dtu& d) const;
    // A data packet stamped with the time of this call: each packet carries
    // the moment it was made, just before its write.
    QByteArray makeData(Dtu& d);
    int slotOf(const QByteArray& id) const;
    void openUdpSockets();

    LoadConfig config_;
    int epollFd_ = -1;
    LoadCounters counters_;
    std::vector<Dtu> dtus_;
    std::map<char, size_t> fleetBase_; // letter -> slot of its DTU 0
    std::vector<size_t> waiting_;      // slots still to log in, in order
    size_t waitingNext_ = 0;
    int inFlight_ = 0;
    int64_t firstLoginNs_ = 0;
    int64_t lastAnswerNs_ = 0;
    size_t source_ = 0;
    int onSource_ = 0;
    std::vector<int> udpFds_;
    std::vector<Watch> watches_;

    // Heartbeats: (due time, slot), earliest first.
    using Beat = std::pair<int64_t, size_t>;
    std::priority_queue<Beat, std::vector<Beat>, std::greater<Beat>> beats_;

    // Data sending of one transport.
    std::vector<size_t> onlineTcp_;
    std::vector<size_t> onlineUdp_;
    bool dataUdp_ = false;
    double rate_ = 0;
    int perWrite_ = 1;
    int64_t rateStartNs_ = 0;
    uint64_t sentSinceRateStart_ = 0;
    size_t cursor_ = 0;
    QByteArray tcpDataTemplate_; // framed 'Z' packet
    uint64_t random_ = 0x9E3779B97F4A7C15ull;
    int beatenTcp_ = 0;
};
