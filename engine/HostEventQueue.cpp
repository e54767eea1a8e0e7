#include "engine/HostEventQueue.h"

#include "platform/net/TcpServer.h"

#include <deque>
#include <utility>

namespace {
// What a waiting event costs beside its packet's bytes: the event itself
// and the packet's own allocation.
constexpr qsizetype kEventOverheadBytes = qsizetype(sizeof(WaitingEvent)) + 32;
} // namespace

struct HostEventQueue::Waiting {
    struct Entry {
        WaitingEvent event;
        bool changesState;
    };
    std::deque<Entry> events;
    qsizetype bytes = 0;
    int stateChanges = 0;
    std::vector<quori::net::TcpConnectionRef> held;
};

HostEventQueue::HostEventQueue() = default;

HostEventQueue::~HostEventQueue()
{
    drop();
}

bool HostEventQueue::empty() const
{
    return !waiting_ || waiting_->events.empty();
}

size_t HostEventQueue::size() const
{
    return waiting_ ? waiting_->events.size() : 0;
}

qsizetype HostEventQueue::bytes() const
{
    return waiting_ ? waiting_->bytes : 0;
}

bool HostEventQueue::waitsForStateChange() const
{
    return waiting_ && waiting_->stateChanges > 0;
}

bool HostEventQueue::holdsBack() const
{
    return waiting_ && !waiting_->held.empty();
}

void HostEventQueue::push(WaitingEvent&& event, bool changesState)
{
    if (!waiting_)
        waiting_ = std::make_unique<Waiting>();
    waiting_->bytes += event.packet.size() + kEventOverheadBytes;
    if (changesState)
        ++waiting_->stateChanges;
    waiting_->events.push_back({std::move(event), changesState});
}

void HostEventQueue::countDropped()
{
    if (waiting_ && !waiting_->events.empty()) {
        WaitingEvent& newest = waiting_->events.back().event;
        if (newest.kind == WaitingEvent::DroppedDatagrams) {
            ++newest.dropped;
            return;
        }
    }
    WaitingEvent count;
    count.kind = WaitingEvent::DroppedDatagrams;
    count.dropped = 1;
    push(std::move(count), false);
}

WaitingEvent HostEventQueue::pop()
{
    Waiting::Entry entry = std::move(waiting_->events.front());
    waiting_->events.pop_front();
    waiting_->bytes -= entry.event.packet.size() + kEventOverheadBytes;
    if (entry.changesState)
        --waiting_->stateChanges;
    return std::move(entry.event);
}

void HostEventQueue::holdBack(quori::net::TcpConnection& conn)
{
    if (conn.readingHeld() || !conn.isOpen())
        return;
    if (!waiting_)
        waiting_ = std::make_unique<Waiting>();
    conn.holdReading(true);
    waiting_->held.emplace_back(conn);
}

namespace {
std::vector<quori::net::TcpConnectionRef> readAgain(std::vector<quori::net::TcpConnectionRef> held)
{
    for (const quori::net::TcpConnectionRef& conn : held)
        conn->holdReading(false);
    return held;
}
} // namespace

std::vector<quori::net::TcpConnectionRef> HostEventQueue::release()
{
    if (!waiting_ || !waiting_->events.empty())
        return {};
    std::vector<quori::net::TcpConnectionRef> held = std::move(waiting_->held);
    waiting_.reset();
    return readAgain(std::move(held));
}

std::vector<quori::net::TcpConnectionRef> HostEventQueue::drop()
{
    if (!waiting_)
        return {};
    // Taken out first: letting go of a connection may run whatever waited
    // for it to be free.
    std::unique_ptr<Waiting> gone = std::move(waiting_);
    return readAgain(std::move(gone->held));
}
