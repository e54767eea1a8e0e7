/*
 * Multiplexes many descriptors through one per-thread epoll descriptor. add and setInterest
 * register interest keyed by the descriptor number, and handlers_ maps that number back to its
 * handler. The Qt notifier watching the epoll descriptor calls dispatch, which hands each ready
 * event to its handler. A handler removed by another during a batch is skipped, because remove
 * clears its slot.
 */
#include "platform/net/Reactor.h"

#include <QEvent>
#include <QSocketNotifier>
#include <QThreadStorage>
#include <sys/epoll.h>
#include <unistd.h>
#include <functional>
#include <stdexcept>

namespace quori::net {

namespace {

// Readiness of the epoll descriptor goes straight to the reactor, without
// a signal: this runs at every wake-up of the loop.
class EpollNotifier : public QSocketNotifier {
public:
    EpollNotifier(int fd, std::function<void()> ready)
        : QSocketNotifier(fd, QSocketNotifier::Read), ready_(std::move(ready))
    {
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::SockAct)
            return QSocketNotifier::event(e);
        // A disabled notifier drops the event; returning true marks it handled either way.
        if (isEnabled())
            ready_();
        return true;
    }

private:
    std::function<void()> ready_;
};

} // namespace

Reactor& Reactor::forCurrentThread()
{
    static QThreadStorage<Reactor*> perThread;
    if (!perThread.hasLocalData())
        perThread.setLocalData(new Reactor);
    return *perThread.localData();
}

Reactor::Reactor()
{
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0)
        throw std::runtime_error("epoll_create1 failed");
    notifier_ = std::make_unique<EpollNotifier>(epollFd_, [this] { dispatch(); });
}

Reactor::~Reactor()
{
    notifier_.reset();
    if (epollFd_ >= 0)
        ::close(epollFd_);
}

void Reactor::add(int fd, ReadyHandler* handler, bool wantWrite)
{
    if (fd < 0)
        return;
    if (static_cast<size_t>(fd) >= handlers_.size())
        handlers_.resize(static_cast<size_t>(fd) + 64, nullptr);
    handlers_[fd] = handler;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | (wantWrite ? uint32_t(EPOLLOUT) : 0u);
    ev.data.fd = fd;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
}

void Reactor::setWantWrite(int fd, bool wantWrite)
{
    setInterest(fd, true, wantWrite);
}

void Reactor::setInterest(int fd, bool wantRead, bool wantWrite)
{
    epoll_event ev{};
    ev.events = (wantRead ? uint32_t(EPOLLIN | EPOLLRDHUP) : 0u) | (wantWrite ? uint32_t(EPOLLOUT) : 0u);
    ev.data.fd = fd;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &ev);
}

void Reactor::remove(int fd)
{
    if (fd < 0)
        return;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    if (static_cast<size_t>(fd) < handlers_.size())
        handlers_[fd] = nullptr;
}

void Reactor::dispatch()
{
    epoll_event events[256];
    // A zero timeout never blocks. At most 256 events are taken per pass; what stays ready is
    // reported again at the next wake-up, since no edge triggering is asked for.
    const int n = epoll_wait(epollFd_, events, 256, 0);
    for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        // A handler run earlier in this batch may have removed this one.
        if (static_cast<size_t>(fd) >= handlers_.size() || !handlers_[fd])
            continue;
        const uint32_t ev = events[i].events;
        if (ev & EPOLLOUT) {
            handlers_[fd]->onWritable();
            // onWritable may have removed the descriptor.
            if (static_cast<size_t>(fd) >= handlers_.size() || !handlers_[fd])
                continue;
        }
        // A hang-up or error goes to onReadableAtEnd instead of onReadable, so the handler reads
        // what remains knowing nothing follows.
        if (ev & (EPOLLRDHUP | EPOLLHUP | EPOLLERR))
            handlers_[fd]->onReadableAtEnd();
        else if (ev & EPOLLIN)
            handlers_[fd]->onReadable();
    }
}

} // namespace quori::net
