#pragma once
#include "platform/net/Reactor.h"

#include <functional>

namespace quori::net {

// A repeating timer on a timer descriptor watched by the thread's reactor.
// Between its ticks it costs the loop nothing, where a running Qt timer is
// looked at on every wake-up of the loop: a busy center wakes thousands of
// times a second. Use it only in the thread that made it.
class IntervalTimer : public ReadyHandler {
public:
    explicit IntervalTimer(std::function<void()> onTick);
    ~IntervalTimer() override;
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    // Takes effect at the next start().
    void setInterval(int ms) { intervalMs_ = ms; }
    int interval() const { return intervalMs_; }
    // (Re)starts: the next tick is one interval from now.
    void start();
    void stop();
    bool isActive() const { return active_; }
    // Milliseconds to the next tick; -1 while stopped.
    int remainingTime() const;

    void onReadable() override;

private:
    int fd_ = -1;
    int intervalMs_ = 0;
    bool active_ = false;
    std::function<void()> onTick_;
};

} // namespace quori::net
