#pragma once
#include <QtGlobal>

// The passing of time in a reply wait: sleep, then let the message loop run
// what is pending, so the windows, sockets and timers keep working while a
// dialog waits. The product sleeps for real; a test puts a clock of its own
// in place (ScopedWaitClock) so that a 32 s time-out runs in test time.
// GUI thread.
class WaitClock {
public:
    virtual ~WaitClock() = default;

    virtual void sleepThenPump(int ms) = 0;
    // The time on this clock in ms, from a start of its own; it never goes
    // back. A limit on a wait is measured here: the real clock's sleeps and
    // the events run between them may take longer than was asked.
    virtual qint64 nowMs() const = 0;

    // The process-wide clock: the real one unless a test set another.
    static WaitClock& current();
    // null restores the real clock. The caller keeps `clock` alive while it
    // is current.
    static void setCurrent(WaitClock* clock);
};

// Makes `clock` current for a scope and restores the previous one.
class ScopedWaitClock {
public:
    explicit ScopedWaitClock(WaitClock& clock);
    ~ScopedWaitClock();
    ScopedWaitClock(const ScopedWaitClock&) = delete;
    ScopedWaitClock& operator=(const ScopedWaitClock&) = delete;

private:
    WaitClock* previous_;
};
