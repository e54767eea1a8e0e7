#pragma once
#include <atomic>

// The passing of time in a worker thread that polls without a message loop
// (the ARM download). The product sleeps for real; a test puts a clock of
// its own in place that lets the worker's sleeps pass in virtual time.
// Thread safe.
class WorkerClock {
public:
    virtual ~WorkerClock() = default;

    // Lets `ms` pass, or less once `stop` is set (at the latest when
    // Interrupt is called after setting it). Worker thread.
    virtual void sleep(int ms, const std::atomic<bool>& stop) = 0;
    // A flag some sleep watches was just set: that sleep ends now. The real
    // clock sleeps in steps short enough not to need it. Any thread.
    virtual void interrupt() {}

    // The process-wide clock: the real one unless a test set another.
    static WorkerClock& current();
    // null restores the real clock. The caller keeps `clock` alive while it
    // is current.
    static void setCurrent(WorkerClock* clock);
};

// Makes `clock` current for a scope and restores the previous one.
class ScopedWorkerClock {
public:
    explicit ScopedWorkerClock(WorkerClock& clock);
    ~ScopedWorkerClock();
    ScopedWorkerClock(const ScopedWorkerClock&) = delete;
    ScopedWorkerClock& operator=(const ScopedWorkerClock&) = delete;

private:
    WorkerClock* previous_;
};
