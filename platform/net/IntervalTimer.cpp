#include "platform/net/IntervalTimer.h"

#include <cstdint>
#include <stdexcept>
#include <sys/timerfd.h>
#include <unistd.h>

namespace quori::net {

namespace {

timespec fromMs(int ms)
{
    timespec t{};
    t.tv_sec = ms / 1000;
    t.tv_nsec = long(ms % 1000) * 1000000L;
    return t;
}

} // namespace

IntervalTimer::IntervalTimer(std::function<void()> onTick) : onTick_(std::move(onTick))
{
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("timerfd_create failed");
    Reactor::forCurrentThread().add(fd_, this);
}

IntervalTimer::~IntervalTimer()
{
    Reactor::forCurrentThread().remove(fd_);
    ::close(fd_);
}

void IntervalTimer::start()
{
    // A zero interval would disarm the descriptor: tick as soon as possible.
    const int ms = intervalMs_ > 0 ? intervalMs_ : 1;
    itimerspec spec{};
    spec.it_value = fromMs(ms);
    spec.it_interval = fromMs(ms);
    timerfd_settime(fd_, 0, &spec, nullptr);
    active_ = true;
}

void IntervalTimer::stop()
{
    const itimerspec off{};
    timerfd_settime(fd_, 0, &off, nullptr);
    active_ = false;
}

int IntervalTimer::remainingTime() const
{
    if (!active_)
        return -1;
    itimerspec now{};
    timerfd_gettime(fd_, &now);
    return int(now.it_value.tv_sec * 1000 + now.it_value.tv_nsec / 1000000);
}

void IntervalTimer::onReadable()
{
    uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) != ssize_t(sizeof expirations))
        return;
    // Ticks missed while the loop was busy make one tick, as a Qt timer's do.
    if (active_)
        onTick_();
}

} // namespace quori::net
