#pragma once
#include "platform/net/TcpConnectionRef.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TDTUChannel;

// Which part of a packet's handling a call does. The link's part is what
// the DTU and the watchdog need: the check of the sender (or the password),
// the replies, the binding of a connection, the end of a ping, a stored
// reply a dialog or download worker waits for, the time of its last sign of
// life. The host's part is the host's events and what they read (the
// pending data, the counts).
enum class PacketPart : uint8_t { Link = 1, Host = 2, Whole = 3 };
inline bool HasLinkPart(PacketPart p) { return uint8_t(p) & uint8_t(PacketPart::Link); }
inline bool HasHostPart(PacketPart p) { return uint8_t(p) & uint8_t(PacketPart::Host); }

// One call of a packet's handler. The link's part records what it decided
// (whether the sender, or the login, was accepted, and why not), so that
// the host's part, which may run much later, tells the host what was true
// when the packet came, whatever changed since.
struct PacketTurn {
    PacketPart part = PacketPart::Whole;
    uint8_t verdict = 0;
    // The DTU the packet was read for (TCP data, whose packet names none);
    // set for the host's part.
    TDTUChannel* dtu = nullptr;
};

// One event of a DTU that waits for the host: the host's part of a packet
// that came on a TCP connection or from a UDP sender (or a logout whole),
// the end of its connection, a count of what did not fit, or the bytes an
// ended connection left unfinished.
struct WaitingEvent {
    enum Kind : uint8_t { TcpPacket, UdpPacket, Closed, DroppedDatagrams, DroppedLogins, LostBytes };
    Kind kind = TcpPacket;
    PacketPart part = PacketPart::Host;
    uint8_t verdict = 0;                   // TcpPacket, UdpPacket: of the link's part
    uint16_t fromPort = 0;                 // UdpPacket
    bool refusal = false;                  // a refused login's (pushRefusal())
    uint32_t count = 0;                    // Dropped*, LostBytes
    QByteArray packet;                     // TcpPacket, UdpPacket
    quori::net::TcpConnectionRef conn;     // TcpPacket
    QString fromAddr;                      // UdpPacket
};

// The events of one DTU that wait for the host, in the order the DTU sent
// them. A host may run a nested loop inside its handler of a DTU's event (a
// message box, a wait); whatever the DTU sends meanwhile must not reach the
// host before that handler returns, must not silence the DTU's link, and
// must not be lost. The engine keeps these rules; this comment is where
// they are stated, and the functions named here are where they are kept.
//
// Whose events: the packets read on the connection bound to the DTU (they
// stay the DTU's whatever becomes of that binding later), the logins that
// name it on any connection, the datagrams that name it, and the end of its
// connection.
//
// 1. Order. An event reaches the host at once only when no handler of the
//    DTU's events is on the stack and none of its events waits
//    (canDeliverNow()); otherwise it waits here, behind the others.
// 2. The link never waits (TDataCenter::TakeTcpPacket, TakeTcpLogin,
//    TakeUdpLogin, UdpDataReceived). Every packet's link part is done when it arrives,
//    logins included: a login's password is checked at once, a wrong one
//    refused at once (and, when its event has to wait, its connection is
//    closed: a failed attempt holds no descriptor), a right one answered at
//    once and bound. Only the host's part waits, with the verdict of the
//    link's part (PacketTurn); the end of a connection unbinds it at once
//    and only the host's disconnect event waits.
//    The one exception is a logout, which waits whole, so that what the
//    host sends from its handlers of the events before it goes out before
//    the reply to the logout; but only until anything more of the DTU
//    arrives, which first does the logout's link part (settle()).
// 3. Nothing is lost at a relogin (TDataCenter::TakeOverStream). When a
//    DTU logs in on a new connection (or over UDP) while an old one is
//    bound, what the old one holds (cut but not handled, or still in the
//    kernel) is read, its link parts done and its host parts queued, before
//    the login changes anything; the login's event follows them. Bytes of
//    an unfinished packet that the old connection leaves are told to the
//    host in one event (LostBytes) at that place, and so is the old
//    connection's end if the DTU had ended it before (Closed), as if it
//    had been read first.
// 4. The cap. What waits is counted in bytes with what each event costs
//    beside its packet (bytes()); from kCapBytes on (atCap(), until the
//    queue is empty again) the DTU's bound connection is not read, so that
//    the kernel holds the DTU back; a datagram's host part past it is
//    dropped and counted: the host is told how many in one event at that
//    place (countDropped()). Refused logins count too, but hold at most a
//    quarter of the cap (pushRefusal()): strangers cannot bring the queue
//    to the cap and so silence the DTU's own connection. What a relogin
//    takes over from an old connection is queued whatever the cap (at most
//    what the kernel held for it).
// 5. Passes bounded in work. One read of a connection, or one pass of the
//    loop over a connection's cut stream, takes at most kPacketsPerPass
//    packets (TDataCenter::WalkRead, CutStream; a read that completes a
//    packet cut between reads takes that one more); the rest waits cut for
//    the next pass and the connection is not read meanwhile. Waiting events are delivered
//    at most kSliceEvents per DTU and pass.
// 6. Reading again. Whether a DTU's connection is read is decided in one
//    place (TDataCenter::UpdateReading): not while its queue is at the cap
//    nor while packets cut from it wait for a pass. Once neither holds, it
//    is read again, what was cut first.
// 7. A host that closes the DTU or removes it, or stops the service, drops
//    what waits (and is told of the close at once).
//
// Owned by its channel. Loop thread.
class HostEventQueue {
public:
    static constexpr qsizetype kCapBytes = 1024 * 1024;
    static constexpr int kSliceEvents = 32;
    static constexpr int kPacketsPerPass = 64;
    static constexpr qsizetype kRefusalBytes = kCapBytes / 4;

    HostEventQueue();
    ~HostEventQueue();
    HostEventQueue(const HostEventQueue&) = delete;
    HostEventQueue& operator=(const HostEventQueue&) = delete;

    // Handlers of the DTU's events on the stack.
    bool busy() const { return depth_ > 0; }
    void enter() { ++depth_; }
    // True when the last one returned.
    bool leave() { return --depth_ == 0; }

    bool canDeliverNow() const { return depth_ == 0 && empty(); }
    bool empty() const;
    size_t size() const;
    // Bytes the waiting events hold, counted with what each costs beside its packet.
    qsizetype bytes() const;
    // Reached the cap since the queue was last empty.
    bool atCap() const;

    void push(WaitingEvent&& event);
    // A refused login's event. Refused logins hold at most a share of the
    // cap, so that whoever knows a DTU's ID cannot bring its queue to the
    // cap (which stops reading the DTU's own connection); past that share
    // they are counted (countDropped()).
    void pushRefusal(WaitingEvent&& event);
    // One more event that did not fit (DroppedDatagrams or DroppedLogins):
    // counted in the newest waiting event if that is such a count already,
    // else in a new one.
    void countDropped(WaitingEvent::Kind kind);
    // The oldest event; the queue must not be empty.
    WaitingEvent pop();
    // Runs `linkPart` on each event that waits whole (a logout), in order;
    // each then waits for its host part only.
    void settle(const std::function<void(WaitingEvent&)>& linkPart);
    // Once nothing waits: returns the queue's memory.
    void release();
    // Drops every waiting event; whether the end of the DTU's connection
    // was among them (the host was not told of it yet).
    bool drop();

private:
    struct Waiting;
    std::unique_ptr<Waiting> waiting_; // made on the first event that waits
    uint16_t depth_ = 0;

public:
    // In the engine's list of queues to deliver from.
    bool listed = false;
    // The DTU was removed while a handler of its events was on the stack:
    // its channel goes once the last one returns.
    bool retired = false;
};
