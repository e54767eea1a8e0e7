#pragma once
// A worker clock for tests: a worker thread's sleeps pass in the virtual
// time of a TestWaitClock. A sleeping worker stays asleep until the test's
// virtual time reaches its wake-up time; `runUntil` (GUI thread) moves the
// virtual time on to the next wake-up whenever every worker sleeps, and
// between the steps runs the loop (so the workers' calls into the GUI
// thread are served and the devices answer). A GUI-thread wait that lets
// virtual time pass wakes the workers it passes too; a sleep whose stop
// flag is set ends at the clock's interrupt, as a worker being joined
// needs.
#include "dialogs/upgrade/WorkerClock.h"
#include "support/TestWaitClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <set>
#include <mutex>

namespace quoritest {

class LockstepWorkerClock : public WorkerClock, public TestClockListener {
public:
    explicit LockstepWorkerClock(TestWaitClock& clock) : clock_(clock), now_(clock.now()) { clock_.add(this); }
    ~LockstepWorkerClock() override { clock_.remove(this); }

    // Worker thread.
    void sleep(int ms, const std::atomic<bool>& stop) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const qint64 until = now_ + ms;
        const auto mine = sleepers_.insert(until);
        woken_.wait(lock, [&] { return now_ >= until || stop.load(); });
        sleepers_.erase(mine);
    }
    // Any thread.
    void interrupt() override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        woken_.notify_all();
    }

    // GUI thread.
    void advanceTo(qint64 now) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        now_ = now;
        woken_.notify_all();
    }
    bool quiet() const override { return true; }

    // Runs the loop and lets virtual time pass while the workers sleep,
    // until `done` holds; false when it did not within `maxVirtualMs` of
    // virtual time (or a minute of real time).
    bool runUntil(const std::function<bool()>& done, qint64 maxVirtualMs = 600000)
    {
        const qint64 start = clock_.now();
        QElapsedTimer real;
        real.start();
        while (!done()) {
            if (clock_.now() - start > maxVirtualMs || real.elapsed() > 60000)
                return done();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const qint64 next = nextWakeUp();
            if (next > clock_.now())
                clock_.pass(int(next - clock_.now()));
            else
                QThread::usleep(50);
        }
        QCoreApplication::processEvents();
        return true;
    }

    // The earliest wake-up of a worker still asleep; 0 when none sleeps or
    // one is woken and not yet running.
    qint64 nextWakeUp() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (sleepers_.empty() || *sleepers_.begin() <= now_)
            return 0;
        return *sleepers_.begin();
    }

private:
    TestWaitClock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    qint64 now_;
    std::multiset<qint64> sleepers_;
};

} // namespace quoritest
