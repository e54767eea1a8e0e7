#pragma once
#include "platform/net/TcpConnectionRef.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace quori::net {
class TcpConnection;
}

// Which part of a packet's handling a call does. The link's part is what
// the DTU and the watchdog need: the replies to it, the end of a ping, a
// stored reply a dialog or download worker waits for, the time of its last
// sign of life. The host's part is the host's events and what they read
// (the pending data, the counts). Login and logout are always whole.
enum class PacketPart : uint8_t { Link = 1, Host = 2, Whole = 3 };
inline bool HasLinkPart(PacketPart p) { return uint8_t(p) & uint8_t(PacketPart::Link); }
inline bool HasHostPart(PacketPart p) { return uint8_t(p) & uint8_t(PacketPart::Host); }

// One event of a DTU that waits for the host: a packet that came on a TCP
// connection or from a UDP sender (whole, or the host's part of it once the
// link's part was done on arrival), the end of a connection, or the count
// of datagrams whose host part did not fit.
struct WaitingEvent {
    enum Kind : uint8_t { TcpPacket, UdpPacket, Closed, DroppedDatagrams };
    Kind kind = TcpPacket;
    PacketPart part = PacketPart::Whole;
    uint16_t fromPort = 0;                 // UdpPacket
    uint32_t dropped = 0;                  // DroppedDatagrams
    QByteArray packet;                     // TcpPacket, UdpPacket
    quori::net::TcpConnectionRef conn;     // TcpPacket, Closed
    QString fromAddr;                      // UdpPacket
};

// The events of one DTU that wait for the host, in the order the DTU sent
// them. A host may run a nested loop inside its handler of a DTU's event (a
// message box, a wait); whatever the DTU sends meanwhile must not reach the
// host before that handler returns, and must not be lost.
//
// A DTU's events are the packets of the connection bound to it, a login
// that names it on a connection not bound yet, the datagrams that name it,
// and the end of its connection.
//
// Invariants:
// - An event of the DTU reaches the host at once only when no handler of
//   the DTU's events is on the stack and none of its events waits
//   (canDeliverNow()); otherwise it waits here, behind the others.
// - What keeps the link alive does not wait: of a heartbeat, a ping reply,
//   a remote reply or data, the link's part is done when it arrives and
//   only the host's part waits. A login, logout or end of a connection
//   changes the DTU's state: it waits whole, and so does everything behind
//   it, whose checks depend on that state.
// - Waiting events are delivered once no handler of the DTU is on the
//   stack, at most kSliceEvents per DTU and pass of the loop.
// - At most about kCapBytes wait (one read more at worst). Past that, the
//   connection that brought them is not read any more, so that the kernel
//   holds the DTU back; a UDP datagram's host part past it is dropped, as a
//   full socket would drop the datagram, and counted: the host is told how
//   many in one event at that place in the order (countDropped()).
// - A connection whose login waits is not read either, so that what comes
//   after the login on it follows the login.
// - Once nothing waits, the connections held back are read again and the
//   memory of the queue is returned.
// - A host that closes the DTU or removes it, or stops the service, drops
//   what waits (and is told of the close at once).
//
// Owned by its channel. Loop thread.
class HostEventQueue {
public:
    static constexpr qsizetype kCapBytes = 1024 * 1024;
    static constexpr int kSliceEvents = 32;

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
    bool full() const { return bytes() >= kCapBytes; }
    // Whether a login, logout or end of a connection waits.
    bool waitsForStateChange() const;
    // Whether a connection is not read because of this queue.
    bool holdsBack() const;

    void push(WaitingEvent&& event, bool changesState);
    // One more datagram whose host part did not fit: counted in the newest
    // waiting event if that is a count already, else in a new one.
    void countDropped();
    // The oldest event; the queue must not be empty.
    WaitingEvent pop();

    // Stops reading the connection until nothing waits.
    void holdBack(quori::net::TcpConnection& conn);
    // Once nothing waits: returns the queue's memory, reads the connections
    // it held back again and hands them over (the caller takes up what it
    // kept of their streams).
    std::vector<quori::net::TcpConnectionRef> release();
    // Drops every waiting event, then as release().
    std::vector<quori::net::TcpConnectionRef> drop();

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
