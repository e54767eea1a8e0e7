/*
 * Keeps one DTU's waiting events and the totals the engine's rules rely on. The storage is made on
 * the first push and freed by release() once empty, or by drop(). Every push adds its cost to the
 * byte total, and pop subtracts that same cost. The queue also counts whole events for settle(),
 * holds the refused logins' own byte share, and keeps a cap flag that stays set until the queue
 * empties.
 */
#include "engine/HostEventQueue.h"

#include <deque>
#include <utility>

namespace {
// What a waiting event costs beside its packet's bytes: the event itself
// and the packet's own allocation.
constexpr qsizetype kEventOverheadBytes = qsizetype(sizeof(WaitingEvent)) + 32;

// A 100-byte packet costs 100 plus sizeof(WaitingEvent) plus 32. A count event, whose packet is
// empty, costs the overhead alone.
qsizetype cost(const WaitingEvent& e)
{
    return e.packet.size() + kEventOverheadBytes;
}
} // namespace

struct HostEventQueue::Waiting {
    std::deque<WaitingEvent> events;
    qsizetype bytes = 0;
    // Lets settle() return at once when no logout waits whole.
    int whole = 0;     // events waiting whole
    // Counts only events that came through pushRefusal(); pop() gives their cost back.
    qsizetype refusalBytes = 0;
    bool capped = false;
};

HostEventQueue::HostEventQueue() = default;

HostEventQueue::~HostEventQueue() = default;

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

bool HostEventQueue::atCap() const
{
    return waiting_ && waiting_->capped;
}

void HostEventQueue::push(WaitingEvent&& event)
{
    if (!waiting_)
        waiting_ = std::make_unique<Waiting>();
    waiting_->bytes += cost(event);
    // push() never refuses an event. It only marks the cap, and whether the connection is read is
    // decided by whoever checks atCap().
    if (waiting_->bytes >= kCapBytes)
        waiting_->capped = true;
    if (event.part == PacketPart::Whole)
        ++waiting_->whole;
    waiting_->events.push_back(std::move(event));
}

void HostEventQueue::pushRefusal(WaitingEvent&& event)
{
    const qsizetype c = cost(event);
    const qsizetype held = waiting_ ? waiting_->refusalBytes : 0;
    // A refusal is dropped when it would push the refusals' share past kRefusalBytes or bring the
    // total to the cap. The drop is counted as DroppedLogins.
    if (held + c > kRefusalBytes || bytes() + c >= kCapBytes) {
        countDropped(WaitingEvent::DroppedLogins);
        return;
    }
    event.refusal = true;
    push(std::move(event));
    // push() has made the storage by now.
    waiting_->refusalBytes += c;
}

void HostEventQueue::countDropped(WaitingEvent::Kind kind)
{
    if (waiting_ && !waiting_->events.empty()) {
        WaitingEvent& newest = waiting_->events.back();
        // Drops of the same kind in a row share one event and raise its count. Any other event in
        // between starts a new count.
        if (newest.kind == kind) {
            ++newest.count;
            return;
        }
    }
    WaitingEvent count;
    count.kind = kind;
    count.count = 1;
    push(std::move(count));
}

WaitingEvent HostEventQueue::pop()
{
    // Precondition: the queue is not empty, so waiting_ exists.
    WaitingEvent event = std::move(waiting_->events.front());
    waiting_->events.pop_front();
    waiting_->bytes -= cost(event);
    if (event.refusal)
        waiting_->refusalBytes -= cost(event);
    if (event.part == PacketPart::Whole)
        --waiting_->whole;
    // The cap clears only when the queue is empty, not when the bytes fall below kCapBytes.
    if (waiting_->events.empty())
        waiting_->capped = false;
    return event;
}

void HostEventQueue::settle(const std::function<void(WaitingEvent&)>& linkPart)
{
    if (!waiting_ || waiting_->whole == 0)
        return;
    // Reset before the loop. Each whole event becomes a host-only event before `linkPart` runs on
    // it.
    waiting_->whole = 0;
    for (WaitingEvent& e : waiting_->events) {
        if (e.part != PacketPart::Whole)
            continue;
        e.part = PacketPart::Host;
        linkPart(e);
    }
}

void HostEventQueue::release()
{
    // Storage that still holds events is kept.
    if (waiting_ && waiting_->events.empty())
        waiting_.reset();
}

bool HostEventQueue::drop()
{
    // Taken out first: letting go of an event's connection may run whatever
    // waited for it to be free.
    std::unique_ptr<Waiting> gone = std::move(waiting_);
    if (!gone)
        return false;
    // The events are destroyed with `gone` when the function returns. The result tells the caller
    // whether a disconnect the host has not yet heard of went with them.
    for (const WaitingEvent& e : gone->events)
        if (e.kind == WaitingEvent::Closed)
            return true;
    return false;
}
