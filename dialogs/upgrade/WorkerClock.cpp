/*
 * Keeps the process-wide clock in an atomic pointer and falls back to a real clock built on first
 * use when none is set; ScopedWorkerClock saves and restores that pointer, so scopes nest.
 */
#include "dialogs/upgrade/WorkerClock.h"

#include <QThread>
#include <atomic>

namespace {

class RealWorkerClock : public WorkerClock {
public:
    void sleep(int ms, const std::atomic<bool>& stop) override
    {
        // A stop already set skips the sleep; one set during it does not cut it short.
        if (!stop.load())
            QThread::msleep(ulong(ms));
    }
};

std::atomic<WorkerClock*> currentClock{nullptr};

WorkerClock& realClock()
{
    static RealWorkerClock clock;
    return clock;
}

} // namespace

WorkerClock& WorkerClock::current()
{
    WorkerClock* clock = currentClock.load();
    return clock ? *clock : realClock();
}

void WorkerClock::setCurrent(WorkerClock* clock)
{
    currentClock.store(clock);
}

ScopedWorkerClock::ScopedWorkerClock(WorkerClock& clock) : previous_(currentClock.load())
{
    WorkerClock::setCurrent(&clock);
}

ScopedWorkerClock::~ScopedWorkerClock()
{
    WorkerClock::setCurrent(previous_);
}
