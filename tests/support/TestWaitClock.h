#pragma once
// A wait clock for tests: a dialog's sleeps advance a virtual time instead
// of the wall clock, so a 32 s time-out takes no real time. Whatever acts at
// virtual times (a configuration device's delayed replies) is told each
// time the clock moves, and the clock moves on only once nothing is in
// flight between the test's peers and the control (each listener says when
// it is quiet), so every poll sees exactly what has arrived by its virtual
// time.
#include "dialogs/framework/WaitClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QThread>
#include <algorithm>
#include <functional>

namespace quoritest {

class TestClockListener {
public:
    virtual ~TestClockListener() = default;
    // The virtual time is now `now` ms: act on what is due.
    virtual void advanceTo(qint64 now) = 0;
    // Nothing sent is still on its way.
    virtual bool quiet() const = 0;
};

class TestWaitClock : public WaitClock {
public:
    qint64 now() const { return now_; }
    int sleeps() const { return sleeps_; }

    void sleepThenPump(int ms) override
    {
        ++sleeps_;
        pass(ms);
    }
    qint64 nowMs() const override { return now_; }
    // Time passes while the operator does nothing.
    void pass(int ms)
    {
        now_ += ms;
        const QList<TestClockListener*> listeners = listeners_;
        for (TestClockListener* l : listeners)
            if (listeners_.contains(l))
                l->advanceTo(now_);
        settle();
    }
    // Runs the loop until every listener is quiet (a few seconds at most:
    // a test then fails on what did not arrive instead of hanging).
    void settle()
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const bool quiet = std::all_of(listeners_.begin(), listeners_.end(),
                                           [](const TestClockListener* l) { return l->quiet(); });
            if (quiet || t.elapsed() > 5000)
                break;
            QThread::usleep(100);
        }
        QCoreApplication::processEvents();
    }

    void add(TestClockListener* l) { listeners_.append(l); }
    void remove(TestClockListener* l) { listeners_.removeAll(l); }

private:
    qint64 now_ = 0;
    int sleeps_ = 0;
    QList<TestClockListener*> listeners_;
};

// Runs a function once, at the first step of virtual time at which the
// condition holds (an operator acting while a dialog waits or a download
// runs).
class When : public TestClockListener {
public:
    When(TestWaitClock& clock, std::function<bool()> condition, std::function<void()> act)
        : clock_(clock), condition_(std::move(condition)), act_(std::move(act))
    {
        clock_.add(this);
    }
    ~When() override { clock_.remove(this); }
    void advanceTo(qint64) override
    {
        if (!done && condition_()) {
            done = true;
            act_();
        }
    }
    bool quiet() const override { return true; }
    bool done = false;

private:
    TestWaitClock& clock_;
    std::function<bool()> condition_;
    std::function<void()> act_;
};

// Runs a function once when the virtual time reaches `at`.
class AtTime : public When {
public:
    AtTime(TestWaitClock& clock, qint64 at, std::function<void()> act)
        : When(clock, [&clock, at] { return clock.now() >= at; }, std::move(act))
    {
    }
};

} // namespace quoritest
