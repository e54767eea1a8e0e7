/*
 * Supplies the clock that reply waits sleep and tell time by. A process-wide pointer, when set,
 * replaces the real clock. ScopedWaitClock sets one for its own lifetime and restores the previous
 * one, so these scopes must nest.
 */
#include "dialogs/framework/WaitClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>

namespace {

class RealWaitClock : public WaitClock {
public:
    RealWaitClock() { started_.start(); }
    void sleepThenPump(int ms) override
    {
        QThread::msleep(ulong(ms));
        // Events are processed after each sleep, so the dialog may close or be destroyed during a
        // wait.
        QCoreApplication::processEvents();
    }
    qint64 nowMs() const override { return started_.elapsed(); }

private:
    QElapsedTimer started_; // monotonic
};

std::atomic<WaitClock*> currentClock{nullptr};

WaitClock& realClock()
{
    static RealWaitClock clock;
    return clock;
}

} // namespace

WaitClock& WaitClock::current()
{
    WaitClock* clock = currentClock.load();
    // With no clock set, the real clock is used; it is a function-local static that starts timing
    // on its first use.
    return clock ? *clock : realClock();
}

void WaitClock::setCurrent(WaitClock* clock)
{
    currentClock.store(clock);
}

ScopedWaitClock::ScopedWaitClock(WaitClock& clock) : previous_(currentClock.load())
{
    WaitClock::setCurrent(&clock);
}

ScopedWaitClock::~ScopedWaitClock()
{
    WaitClock::setCurrent(previous_);
}
