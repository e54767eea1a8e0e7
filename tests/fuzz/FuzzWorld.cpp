/*
 * Drives the engine through one fuzz input at a time against a world that lives for the whole
 * process: one control with its engine, the recording host, three loopback datagram sinks and a
 * fleet of five DTUs. InitFuzzApplication must run before get(), whose constructor fails without
 * an application. runScript calls begin, which registers, logs in and loads the fleet and
 * snapshots it, then turns each decoded operation into a TCP read, a drop or a UDP datagram,
 * turning the loop after each. end then checks the engine's structure, that DTUs no input named
 * are unchanged and get their queued packets, and tears everything down for the next input.
 */
#include "FuzzWorld.h"

#include "engine/CMPPSet.h"
#include "engine/DataCenter.h"
#include "engine/KPZCameraController.h"
#include "engine/Quorilink.h"
#include "engine/protocol/ByteFields.h"
#include "engine/protocol/CenterPackets.h"
#include "platform/net/IntervalTimer.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/LoginPacket.h"
#include "engine/protocol/TcpFraming.h"
#include "platform/net/TcpServer.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using quori::net::TcpConnection;

namespace quorifuzz {

// Aborts rather than returning, so the fuzzer records the input as a crash; stderr is flushed
// first so the message is written before the abort.
void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

void InitFuzzApplication(int* argc, char*** argv)
{
    // The function-local static makes only the first call build the application; it is never
    // deleted, and Qt needs argc and argv to stay valid as long as it lives.
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
}

namespace {

struct TcpPeer {
    const char* addr;
    int port; // 0: the first UDP sink's port
};
// Slots 0-2 are the fleet's connections; 3 comes from the same address
// and port as DTU 0, 4 from its address only, 5 from where the UDP DTU
// sends, 6 and 7 from nowhere known.
constexpr TcpPeer kTcpPeers[kSlots] = {
    {"127.0.0.11", 5001}, {"127.0.0.12", 5002}, {"127.0.0.13", 5003}, {"127.0.0.11", 5001},
    {"127.0.0.11", 6001}, {"127.0.0.1", 0},     {"127.0.0.16", 5006}, {"127.0.0.17", 5007},
};

// A datagram sink on a loopback address, drained after every input.
int bindSink(const char* address, uint16_t& port)
{
    // The address is bound with port 0 from the zeroed sockaddr, so the kernel picks a free port,
    // which getsockname reads back into port; the socket is non-blocking so drainSinks can empty
    // it without waiting.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &sa.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        Fail("cannot bind a datagram sink on loopback");
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    return fd;
}

QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

// Five DTUs built once: three log in over TCP on slots 0 to 2, one over UDP with no slot, and one
// is registered but never logs in.
const std::vector<FleetDtu>& Fleet()
{
    // Versions that take each branch of the extension codes; identities
    // that another DTU's login may claim.
    static const std::vector<FleetDtu> fleet = {
        {"DTU00001", "pw0001", "IDENT-A", "V2.0", FleetDtu::Link::Tcp, 0},
        {"DTU00002", "pw0002", "", "V1 A", FleetDtu::Link::Tcp, 1},
        {"DTU00003", "pw0003", "IDENT-C", "DUZ-7", FleetDtu::Link::Tcp, 2},
        {"DTU00004", "pw0004", "IDENT-D", "U1", FleetDtu::Link::Udp, -1},
        {"DTU00005", "pw0005", "", "", FleetDtu::Link::None, -1},
    };
    return fleet;
}

QByteArray FleetLogin(const FleetDtu& d)
{
    LoginPacketFields f;
    f.id = d.id;
    f.password = d.password;
    // Everything but ID, password, identity and version is the same for each fleet member, so
    // their logins differ only in those fields.
    f.ownAddress = {10, 0, 0, 9};
    f.ownPort = 7000;
    f.phone = "13800000000";
    f.heartbeatInterval = 60;
    f.identity = d.identity;
    f.counterA = 1; // keeps the counters of a repeated login
    f.version = d.version;
    return BuildLoginPacket(f);
}

FuzzWorld& FuzzWorld::get()
{
    // Never destroyed: the engine's threads and sockets live as long as the process.
    static FuzzWorld* world = new FuzzWorld();
    return *world;
}

FuzzWorld::FuzzWorld() : control_(std::make_unique<TQuorilink>())
{
    // Fails unless InitFuzzApplication ran first; the sinks' ports are read back from the kernel
    // here, and connection() and the UDP senders use them from then on.
    if (!QCoreApplication::instance())
        Fail("InitFuzzApplication was not called");
    fleet_ = Fleet();
    sinks_[0] = bindSink("127.0.0.1", sinkPorts_[0]);
    sinks_[1] = bindSink("127.0.0.1", sinkPorts_[1]);
    sinks_[2] = bindSink("127.0.0.2", sinkPorts_[2]);

    control_->setEvents(&host_);
    // Any nonzero result from Init or StartService counts as failure; only after a start is the
    // engine taken and given the world's clock.
    if (control_->Init() != 0 || control_->StartService(0) != 0)
        Fail("the service does not start");
    engine_ = control_->engine();
    engine_->Clock = &clock_;
    host_.engine = engine_;
    // The world drains the queues itself, at the end of an input; the
    // watchdog would only add time-dependent work.
    control_->SuspendDrive();
    control_->watchdogTimer()->stop();
}

QString FuzzWorld::udpSenderAddress(int sender) const
{
    // The second sender is the UDP DTU under a new port (as behind a NAT),
    // the third another address.
    return sender % kUdpSenders == 2 ? QStringLiteral("127.0.0.2") : QStringLiteral("127.0.0.1");
}

// Each sender index wraps by kUdpSenders onto a sink's port, so sender 0 sends from the first
// sink's address and port, where the UDP DTU logs in, and sender 1 from the same address under the
// second sink's port.
uint16_t FuzzWorld::udpSenderPort(int sender) const
{
    return sinkPorts_[size_t(sender % kUdpSenders)];
}

// ------------------------------------------------------------------ setup

void FuzzWorld::registerFleet()
{
    // RegisterDTU returns 0 on success; begin runs this first for each input, after tearDown
    // removed every DTU.
    for (const FleetDtu& d : fleet_)
        if (engine_->RegisterDTU(d.id, d.password) != 0)
            Fail("the fleet does not register");
}

void FuzzWorld::loginFleet()
{
    // A TCP login is framed and delivered on the DTU's slot connection, which must then be bound
    // to that DTU's channel; a UDP login comes from sender 0 and must leave the channel online. A
    // DTU with no link stays registered only.
    quori::net::TcpServer& server = *engine_->SocketSet->Server;
    for (const FleetDtu& d : fleet_) {
        if (d.link == FleetDtu::Link::Tcp) {
            TcpConnection& conn = connection(d.slot);
            server.deliver(conn, FramePacket(FleetLogin(d)));
            if (conn.userData != engine_->FindDTU(d.id))
                Fail("a fleet DTU does not log in over TCP");
        } else if (d.link == FleetDtu::Link::Udp) {
            engine_->UdpDataReceived(FleetLogin(d).left(LoginLayout::ExtraInfoOffset), udpSenderAddress(0),
                                     udpSenderPort(0));
            if (engine_->FindDTU(d.id)->Status != csOnline)
                Fail("a fleet DTU does not log in over UDP");
        }
    }
}

// Gives the TCP fleet DTUs queued downlink packets, stored replies and pending data, so the
// untouched checks compare a non-empty state.
void FuzzWorld::fillQueues()
{
    TDataCenter& e = *engine_;
    const QByteArray& d0 = fleet_[0].id;
    const QByteArray& d1 = fleet_[1].id;
    const QByteArray& d2 = fleet_[2].id;
    // DTU 0: a camera snapshot under way (its first-port data feeds the
    // camera), data in several chunks and an extension request.
    e.GetPic(d0);
    e.SendToDTU(d0, "down-0", 6);
    // Built once and kept for every input, so each input queues the same bytes.
    static const QByteArray big = patterned(2500);
    e.SendToDTU2(d0, big, int(big.size()));
    e.SendRemote(d0, QByteArray("\x03\x01", 2), 0x20, 2);
    e.SetUserInfo(d0, 0, "<addr & \"zero\">");
    e.SetUserInfo(d0, 1, "work <1>");
    // DTU 1: data on the third channel, a ping, a stored configuration
    // reply and a page of its own.
    e.SendToDTU3(d1, "down-1", 6);
    e.StartPing(d1, 30);
    // This read also marks slot 1 used and records a stream, but begin clears both after
    // fillQueues, so setup reads never count as an input naming the DTU.
    tcpRead(fleet_[1].slot, FramePacket(BuildRemotePacket(rtConfig, d1, fleet_[1].password, "cfg-1")));
    e.SetUserInfo(d1, 2, kFleetUserPage);
    // DTU 2: data the host has not read yet.
    e.SendToDTU(d2, "x", 1);
    tcpRead(fleet_[2].slot, FramePacket(BuildDataPacket(ptData, "pending-2")));
}

// Copies what checkUntouched compares; a channel without extras keeps the snapshot's defaults for
// the stored replies, and one without a camera records a camera state of -1.
ChannelSnapshot FuzzWorld::snapshot(const TDTUChannel* c) const
{
    ChannelSnapshot s;
    s.channel = c;
    s.status = c->Status;
    s.socket = c->Socket;
    s.sendQueue = c->SendQueue;
    s.keptBytes = c->Socket && c->Socket->hasKept();
    s.pendingData = c->PendingData;
    s.readCount = c->ReadCount;
    s.sendCount = c->SendCount;
    s.queueSentCount = c->QueueSentCount;
    s.lastUpdate = c->LastUpdate;
    s.lastSeq = c->LastSeq;
    if (const TDTUChannelExtras* x = c->ExtrasIfAny()) {
        s.jpegFrame = x->JpegFrame;
        s.jpegBuffer = x->JpegBuffer;
        s.configReply = x->ConfigReply;
        s.upgradeReply = x->UpgradeReply;
        s.expansionReply = x->ExpansionReply;
    }
    s.linkIdent = c->LinkIdent;
    s.peerAddr = c->PeerAddr;
    s.peerPort = c->PeerPort;
    s.pingTimeoutMs = c->PingTimeoutMs;
    s.recvBuffer = c->RecvBuffer;
    s.cameraState = c->CameraIfAny() ? c->CameraIfAny()->CameraState : -1;
    return s;
}

void FuzzWorld::begin(uint8_t hostMode)
{
    // Automation is dropped and the host made passive for setup, so the fleet's login and queue
    // events neither go through a control nor make the host act on the engine.
    host_.dropAutomation();
    host_.setPassive();
    host_.clear();
    registerFleet();
    loginFleet();
    fillQueues();
    // turnLoop also runs checkStructure(false); the full check then confirms the setup left a
    // consistent engine before it becomes the baseline.
    turnLoop();
    checkStructure(true);

    baseline_.clear();
    baselineOut_.clear();
    fleetConnections_.clear();
    for (const FleetDtu& d : fleet_) {
        const TDTUChannel* c = engine_->FindDTU(d.id);
        baseline_.push_back(snapshot(c));
        baselineOut_.push_back(c->SendQueue.join());
        fleetConnections_.push_back(c->Socket);
        // Captured output is cleared so that after drainQueues a connection's capture holds
        // exactly what was queued at the baseline, compared against baselineOut_.
        if (c->Socket)
            c->Socket->captured().clear();
    }
    streams_.clear();
    streamOf_.clear();
    slotUsed_.fill(false);
    // Events recorded during setup are dropped, so host_.records holds only what the input caused.
    host_.clear();
    // The input's first event is the first of a new control.
    host_.freshAutomation();
    // The mode is set after the control is made, so the new control's first events can already
    // trigger the host's action.
    host_.setMode(hostMode);
}

// ------------------------------------------------------------- operations

TcpConnection& FuzzWorld::connection(int slot)
{
    slot &= kSlots - 1;
    // Connections open lazily, on a slot's first use, from the slot's peer address; a port of 0 in
    // the table stands for the first sink's port. turnLoop resets a slot whose connection closed,
    // so its next use opens a new one.
    if (!slots_[size_t(slot)]) {
        const TcpPeer& p = kTcpPeers[slot];
        slots_[size_t(slot)] = &openExtra(QString::fromLatin1(p.addr), p.port ? p.port : sinkPorts_[0]);
    }
    return *slots_[size_t(slot)];
}

TcpConnection& FuzzWorld::openExtra(const QString& addr, int port)
{
    TcpConnection& conn = engine_->SocketSet->Server->acceptDetached(addr, port);
    // Every connection opened is kept in opened_ with a reference, so checkStructure can compare a
    // channel's socket pointer against this list before following it.
    opened_.push_back({&conn, quori::net::TcpConnectionRef(conn)});
    return conn;
}

void FuzzWorld::tcpRead(TcpConnection& conn, const QByteArray& bytes)
{
    // One stream per connection, so that an ID cut across reads still counts.
    const auto known = streamOf_.constFind(&conn);
    // Reads on one connection are appended to one stream, so an ID split across two reads, say
    // "DTU0" then "0001", is still found by touched.
    if (known == streamOf_.cend()) {
        streamOf_.insert(&conn, streams_.size());
        streams_.append(bytes);
    } else {
        streams_[*known] += bytes;
    }
    engine_->SocketSet->Server->deliver(conn, bytes);
}

void FuzzWorld::tcpRead(int slot, const QByteArray& bytes)
{
    slot &= kSlots - 1;
    // The slot counts as used even when the chunk is empty, which makes touched treat the fleet
    // DTU on that slot as named.
    slotUsed_[size_t(slot)] = true;
    tcpRead(connection(slot), bytes);
}

void FuzzWorld::tcpDrop(int slot, bool asError)
{
    slot &= kSlots - 1;
    slotUsed_[size_t(slot)] = true;
    TcpConnection* conn = slots_[size_t(slot)];
    // Dropping a slot never opens a connection: an unopened or already closed slot does nothing,
    // though it is still marked used.
    if (!conn || !conn->isOpen())
        return;
    // The variant bit picks a socket error, ECONNRESET through the server, over an orderly close
    // by the peer.
    if (asError)
        engine_->SocketSet->Server->onError(*conn, ECONNRESET);
    else
        conn->close();
}

void FuzzWorld::udpDatagram(int sender, const QByteArray& datagram)
{
    // Each datagram is its own stream, so touched only sees an ID that lies whole within one
    // datagram.
    streams_.append(datagram);
    engine_->UdpDataReceived(datagram, udpSenderAddress(sender), udpSenderPort(sender));
}

void FuzzWorld::runOperation(ScriptReader& in, Flavour flavour)
{
    // For example op 0x2A in the TCP flavour has kind (0x2A >> 3) & 3 = 1 and bit 0x20 set: a read
    // of the slot's connection, then a reset instead of a close.
    const uint8_t op = in.byte();
    const int slot = op & (kSlots - 1);
    const bool variant = op & 0x20;
    switch (DecodeOpKind(op, flavour)) {
    case OpKind::TcpRead: tcpRead(slot, in.chunk()); break;
    case OpKind::TcpReadClose:
        tcpRead(slot, in.chunk());
        tcpDrop(slot, variant);
        break;
    case OpKind::TcpDrop: tcpDrop(slot, variant); break;
    case OpKind::UdpDatagram: udpDatagram(slot, in.chunk()); break;
    }
    // The loop is turned after every operation, including ones a nested host handler runs, so the
    // structure is checked between operations.
    turnLoop();
}

void FuzzWorld::runScript(const uint8_t* data, size_t size, Flavour flavour)
{
    ScriptReader in(data, size);
    // The first byte is the host mode; an empty input reads 0, a mode in which the host acts on no
    // event, and runs no operation.
    begin(in.byte());
    // A host handler running its nested loop calls this to consume the next operation from the
    // same reader, so operations can run inside an event fired by an earlier one; it is cleared
    // before end so no handler reaches the reader afterwards.
    host_.nestedStep = [&] {
        if (!in.atEnd())
            runOperation(in, flavour);
    };
    while (!in.atEnd())
        runOperation(in, flavour);
    deliverWaitingEvents();
    host_.nestedStep = nullptr;
    end();
}

void FuzzWorld::deliverWaitingEvents()
{
    // What waited while a host's handler ran its nested loop reaches the
    // host a slice per pass of the loop; once it has, nothing waits and no
    // connection is held back.
    const auto waiting = [&] {
        return std::any_of(engine_->DtuList->begin(), engine_->DtuList->end(),
                           [](const auto& c) { return !c->Events.empty() || (c->Socket && c->Socket->readingHeld()); });
    };
    // A connection held back is read again from the loop once its DTU's
    // events are delivered, which may make events wait again: the loop runs
    // until several passes in a row found nothing waiting.
    for (int pass = 0, quiet = 0; pass < 4096 && quiet < 8; ++pass) {
        // Each pass lets Qt deliver what is queued; quiet counts passes in a row that found
        // nothing waiting, so the loop ends after 8 such passes or at 4096 passes.
        QCoreApplication::processEvents();
        quiet = waiting() ? 0 : quiet + 1;
    }
    for (const auto& c : *engine_->DtuList) {
        if (!c->Events.empty())
            Fail("a DTU's events still wait for the host after the loop ran");
        if (c->Socket && c->Socket->readingHeld())
            Fail("a DTU's connection is still held back once none of its events waits");
        if (!c->RecvBuffer.isEmpty() && c->Socket && c->Socket->isOpen()) {
            // Whole packets left cut after the loop ran were never taken.
            const std::optional<quint16> length = ReadU16BE(c->RecvBuffer, 0);
            if (length && c->RecvBuffer.size() - 2 >= *length)
                Fail("whole packets of a connection are left cut, and nothing will take them");
        }
        if (c->Events.busy())
            Fail("a DTU's handler counts as on the stack after every handler returned");
    }
}

// ----------------------------------------------------------------- checks

bool FuzzWorld::eventsWait(const TDTUChannel& c)
{
    // A DTU counts as waiting while events are queued for it or one of its handlers is still
    // running.
    return !c.Events.empty() || c.Events.busy();
}

bool FuzzWorld::isOpenedConnection(const void* conn) const
{
    // Only pointers are compared, so a freed connection's address can be tested without reading
    // it.
    return std::any_of(opened_.begin(), opened_.end(), [conn](const Opened& o) { return o.conn == conn; });
}

void FuzzWorld::checkStructure(bool full)
{
    const auto& list = *engine_->DtuList;
    for (size_t i = 0; i < list.size(); ++i) {
        const TDTUChannel* c = list[i].get();
        // A strict less-than between neighbours checks both the order and that no ID appears
        // twice.
        if (i > 0 && !(list[i - 1]->DTUID < c->DTUID))
            Fail("the DTU list is not sorted by ID, or holds an ID twice");
        if (c->DTUID.size() != 8 || c->Password().size() != 6)
            Fail("a registered DTU has an ID or password of the wrong length");
        if (c->Socket) {
            // Compared before it is followed: a freed connection must not be read.
            if (!isOpenedConnection(c->Socket))
                Fail("a channel holds a connection that is gone");
            // The end of a connection unbinds it when it comes, whatever
            // waits for the host.
            if (!c->Socket->isOpen())
                Fail("a channel holds a closed connection");
            if (c->Socket->userData != c)
                Fail("a channel's connection is not bound back to it");
            if (c->Protocol != cpTcp)
                Fail("a UDP DTU holds a TCP connection");
        }
        if (c->Status == csDisconnected && c->Socket)
            Fail("a disconnected DTU still holds its connection");
        // In full checks the identity look-up must return a channel listed under its own ID, with
        // the same identity and an ID no greater than any other channel claiming it, so it finds
        // the lowest such ID.
        if (full && !c->LinkIdent.isEmpty()) {
            const TDTUChannel* holder = engine_->FindDTUByIdent(c->LinkIdent);
            if (!holder || engine_->FindDTU(holder->DTUID) != holder || holder->LinkIdent != c->LinkIdent
                || c->DTUID < holder->DTUID)
                Fail("the identity look-up disagrees with the channels");
        }
    }
    // The reverse direction: every opened connection still bound to a channel must be open and
    // bound to a listed channel whose socket is that connection.
    for (const Opened& o : opened_) {
        const TcpConnection* conn = o.conn;
        const auto* bound = static_cast<const TDTUChannel*>(conn->userData);
        if (!bound)
            continue;
        const bool listed = std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.get() == bound; });
        if (!listed)
            Fail("a connection is bound to a channel that is gone");
        if (!conn->isOpen())
            Fail("a closed connection is still bound to a channel");
        if (bound->Socket != conn)
            Fail("a connection is bound to a channel that holds another");
    }
}

void FuzzWorld::turnLoop()
{
    checkStructure(false);
    for (auto& slot : slots_)
        if (slot && !slot->isOpen())
            slot = nullptr;
    // Let go of only once nothing may still hand it to a DTU: a closed
    // connection waits in a DTU's events for its end's turn, or, unbound,
    // with the login it brought.
    const bool someEventsWait = std::any_of(engine_->DtuList->begin(), engine_->DtuList->end(),
                                            [](const auto& c) { return eventsWait(*c); });
    if (someEventsWait)
        return;
    // std::erase_if removes closed, unbound connections from opened_ and returns how many went;
    // this runs only when no DTU has events waiting or a handler running.
    const size_t let = std::erase_if(opened_, [](const Opened& o) { return !o.conn->isOpen() && !o.conn->userData; });
    if (let == 0)
        return; // nothing for the loop to free
    QCoreApplication::processEvents();
}

bool FuzzWorld::touched(const FleetDtu& d) const
{
    // A DTU counts as named when its slot was read or dropped, or its ID, or its non-empty
    // identity, appears in any stream of TCP bytes or datagrams.
    if (d.slot >= 0 && slotUsed_[size_t(d.slot)])
        return true;
    for (const QByteArray& s : streams_)
        if (s.contains(d.id) || (!d.identity.isEmpty() && s.contains(d.identity)))
            return true;
    return false;
}

void FuzzWorld::checkUntouched()
{
    for (size_t i = 0; i < fleet_.size(); ++i) {
        const FleetDtu& d = fleet_[i];
        if (touched(d))
            continue;
        const TDTUChannel* c = engine_->FindDTU(d.id);
        const ChannelSnapshot& was = baseline_[i];
        // The channel pointer must match the baseline's, so a DTU removed and registered again
        // fails even with equal fields.
        if (c != was.channel)
            Fail("a DTU no input named was removed or replaced");
        const ChannelSnapshot now = snapshot(c);
        if (now.status != was.status || now.socket != was.socket || now.peerAddr != was.peerAddr
            || now.peerPort != was.peerPort || now.linkIdent != was.linkIdent)
            Fail("a DTU no input named changed its link");
        if (now.sendQueue != was.sendQueue || now.keptBytes != was.keptBytes)
            Fail("the send queue of a DTU no input named changed");
        if (now.pendingData != was.pendingData || now.readCount != was.readCount || now.sendCount != was.sendCount
            || now.queueSentCount != was.queueSentCount || now.lastUpdate != was.lastUpdate
            || now.lastSeq != was.lastSeq || now.recvBuffer != was.recvBuffer)
            Fail("the received data of a DTU no input named changed");
        if (now.jpegFrame != was.jpegFrame || now.jpegBuffer != was.jpegBuffer || now.cameraState != was.cameraState
            || now.configReply != was.configReply || now.upgradeReply != was.upgradeReply
            || now.expansionReply != was.expansionReply || now.pingTimeoutMs != was.pingTimeoutMs)
            Fail("the stored replies of a DTU no input named changed");
        for (const HostEventRecord& r : host_.records)
            if (r.id == d.id)
                Fail("an event named a DTU no input named");
    }
}

void FuzzWorld::drainQueues()
{
    // A channel can send only while online with an open connection; the loop flushes until none of
    // those has queued packets or kept bytes, for at most 4096 passes, then fails if any still
    // has.
    const auto sendable = [](const TDTUChannel& c) {
        return c.Status == csOnline && c.Socket && c.Socket->isOpen();
    };
    for (int pass = 0; pass < 4096; ++pass) {
        const bool work = std::any_of(engine_->DtuList->begin(), engine_->DtuList->end(), [&](const auto& c) {
            return sendable(*c) && (!c->SendQueue.isEmpty() || c->Socket->hasKept());
        });
        if (!work)
            break;
        engine_->FlushSendQueues();
    }
    for (const auto& c : *engine_->DtuList)
        if (sendable(*c) && (!c->SendQueue.isEmpty() || c->Socket->hasKept()))
            Fail("the drive pass leaves packets of a connected DTU behind");
    for (size_t i = 0; i < fleet_.size(); ++i) {
        if (touched(fleet_[i]) || fleet_[i].link != FleetDtu::Link::Tcp)
            continue;
        // checkUntouched ran first and confirmed an untouched DTU's socket equals its baseline
        // one, so this pointer is still its open connection; the capture must equal the whole
        // queue joined at baseline.
        if (fleetConnections_[i]->captured() != baselineOut_[i])
            Fail("a DTU no input named did not get its queued packets, whole and in order");
    }
}

void FuzzWorld::end()
{
    // QUORI_FUZZ_TRACE=1 shows what an input made the engine report, to
    // read a crashing input by.
    static const bool trace = qEnvironmentVariableIsSet("QUORI_FUZZ_TRACE");
    if (trace) {
        for (const HostEventRecord& r : host_.records)
            std::fprintf(stderr, "event %d %s\n", r.event, r.id.toHex().constData());
        for (size_t i = 0; i < fleet_.size(); ++i)
            std::fprintf(stderr, "%s %s\n", fleet_[i].id.constData(), touched(fleet_[i]) ? "named" : "untouched");
    }
    // The host is made passive so no check or drain makes it act on the engine; checkUntouched
    // runs before drainQueues, which empties the send queues it compares.
    host_.setPassive();
    checkStructure(true);
    checkUntouched();
    drainQueues();
    tearDown();
}

void FuzzWorld::drainSinks()
{
    char buf[2048];
    // Each sink is read with MSG_DONTWAIT until recv returns -1, once no datagram is left, so
    // nothing sent during one input stays queued into the next.
    for (int fd : sinks_)
        while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) >= 0) {
        }
}

void FuzzWorld::tearDown()
{
    // Every opened connection is closed and opened_ cleared before the DTUs are removed, and the
    // slots cleared so the next input opens fresh ones; RemoveAllDTUs must leave a count of 0.
    for (const Opened& o : opened_)
        if (o.conn->isOpen())
            o.conn->close();
    opened_.clear();
    slots_.fill(nullptr);
    engine_->RemoveAllDTUs();
    if (engine_->CountDTUs() != 0)
        Fail("DTUs are left after removing them all");
    QCoreApplication::processEvents();
    drainSinks();
    // The control goes and the records are cleared, so the next begin starts with a host that
    // reports to no control.
    host_.dropAutomation();
    host_.clear();
}

} // namespace quorifuzz
