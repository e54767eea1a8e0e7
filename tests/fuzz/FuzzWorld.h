#pragma once
// One engine, made once per fuzzing process, with a fleet of DTUs that every
// input finds in the same state: three logged in over detached TCP
// connections with packets waiting in their send queues, one logged in over
// UDP, one registered and never seen. An input runs operations against it
// (reads of TCP connections, datagrams, peers going away); after every
// operation and at the end the world checks what must hold whatever the
// bytes were, and aborts on a violation so that the fuzzer keeps the input.
#include "FuzzHost.h"
#include "FuzzScript.h"
#include "engine/EngineClock.h"
#include "platform/net/TcpConnectionRef.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class TQuorilink;
class TDataCenter;
class TDTUChannel;
namespace quori::net {
class TcpConnection;
}

namespace quorifuzz {

// Reports the broken rule and aborts.
[[noreturn]] void Fail(const char* what);

// Once per process, from LLVMFuzzerInitialize: the Qt application object.
void InitFuzzApplication(int* argc, char*** argv);

struct FleetDtu {
    QByteArray id;
    QByteArray password;
    QByteArray identity;
    QByteArray version;
    enum class Link { Tcp, Udp, None } link;
    int slot; // TCP: the connection slot it logs in on
};

// What a DTU that an input never named must still look like afterwards.
struct ChannelSnapshot {
    const TDTUChannel* channel = nullptr;
    int32_t status = 0;
    const quori::net::TcpConnection* socket = nullptr;
    QList<QByteArray> sendQueue;
    bool keptBytes = false; // the connection keeps the rest of a packet
    std::optional<QByteArray> pendingData;
    uint32_t readCount = 0;
    uint32_t sendCount = 0;
    uint32_t queueSentCount = 0;
    int64_t lastUpdate = 0;
    uint32_t lastSeq = 0;
    uint16_t jpegFrame = 0;
    QByteArray jpegBuffer;
    QByteArray configReply;
    QByteArray upgradeReply;
    QByteArray expansionReply;
    QByteArray linkIdent;
    QString peerAddr;
    int32_t peerPort = 0;
    int32_t pingTimeoutMs = 0;
    QByteArray recvBuffer;
    int32_t cameraState = 0;
};

// The fleet every input finds: IDs, passwords and how each is logged in.
const std::vector<FleetDtu>& Fleet();
// The full login a fleet DTU logs in with.
QByteArray FleetLogin(const FleetDtu& d);

// The one page of its own a fleet DTU has (the second DTU's).
inline constexpr char kFleetUserPage[] = "<html>page of DTU00002</html>";

// TCP connection slots (0-2: the fleet's own connections) and UDP senders.
inline constexpr int kSlots = 8;
inline constexpr int kUdpSenders = 3;

class FuzzWorld {
public:
    static FuzzWorld& get();

    TDataCenter& engine() const { return *engine_; }
    FuzzHost& host() { return host_; }
    const std::vector<FleetDtu>& fleet() const { return fleet_; }

    // The fleet as every input finds it; the host then acts by `hostMode`.
    void begin(uint8_t hostMode);
    // Runs a whole script input: host byte, operations, end().
    void runScript(const uint8_t* data, size_t size, Flavour flavour);

    // The slot's connection; a slot without one gets a new, unbound one.
    quori::net::TcpConnection& connection(int slot);
    // A new unbound connection outside the slots (closed by end()).
    quori::net::TcpConnection& openExtra(const QString& addr, int port);
    void tcpRead(int slot, const QByteArray& bytes);
    void tcpRead(quori::net::TcpConnection& conn, const QByteArray& bytes);
    void tcpDrop(int slot, bool asError);
    void udpDatagram(int sender, const QByteArray& datagram);
    QString udpSenderAddress(int sender) const;
    uint16_t udpSenderPort(int sender) const;

    // Checks the structure and, when a connection closed, lets the loop
    // free it, as it does between two socket events.
    void turnLoop();
    // One operation of the script, then a turn of the loop.
    void runOperation(ScriptReader& in, Flavour flavour);
    void deliverWaitingEvents();
    // Whether a handler of the DTU's events is on the stack or its events wait.
    static bool eventsWait(const TDTUChannel& c);
    // The full checks, a drain of the send queues, and the clean-up.
    void end();

private:
    FuzzWorld();
    void registerFleet();
    void loginFleet();
    void fillQueues();
    ChannelSnapshot snapshot(const TDTUChannel* c) const;
    // `full` adds the identity look-up, which costs more than the rest.
    void checkStructure(bool full);
    bool touched(const FleetDtu& d) const;
    void checkUntouched();
    void drainQueues();
    void tearDown();
    void drainSinks();
    bool isOpenedConnection(const void* conn) const;

    std::unique_ptr<TQuorilink> control_;
    TDataCenter* engine_ = nullptr;
    FuzzHost host_;
    struct FixedClock : EngineClock {
        int64_t nowMs() const override { return 1'700'000'000'000; }
    } clock_;
    std::vector<FleetDtu> fleet_;
    std::array<int, kUdpSenders> sinks_{-1, -1, -1};
    std::array<uint16_t, kUdpSenders> sinkPorts_{0, 0, 0};

    std::array<quori::net::TcpConnection*, kSlots> slots_{};
    // Every connection the input opened that the world has not let go of:
    // held, so that none is freed while the world may still look at it (a
    // closed one stays bound while its end waits behind a host's nested
    // loop); let go of once closed and unbound.
    struct Opened {
        quori::net::TcpConnection* conn;
        quori::net::TcpConnectionRef ref;
    };
    std::vector<Opened> opened_;
    // Every TCP stream (one per connection) and datagram the input delivered.
    QList<QByteArray> streams_;
    QHash<const void*, qsizetype> streamOf_; // connection -> its stream
    std::array<bool, kSlots> slotUsed_{};
    std::vector<ChannelSnapshot> baseline_; // by fleet index
    std::vector<QByteArray> baselineOut_;    // framed queue of each fleet DTU
    std::vector<const quori::net::TcpConnection*> fleetConnections_;
};

} // namespace quorifuzz
