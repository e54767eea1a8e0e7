/*
 * Checks that the timer ticks only between start and stop, that each start counts from that
 * moment, and that a tick which stops its own timer is its last.
 */
#include "platform/net/IntervalTimer.h"
#include "support/LoopWait.h"

#include <gtest/gtest.h>

using quori::net::IntervalTimer;

TEST(IntervalTimer, TicksOnTheLoopUntilStoppedAndRestartsFromNow)
{
    int ticks = 0;
    IntervalTimer timer([&] { ++ticks; });
    timer.setInterval(20);
    EXPECT_FALSE(timer.isActive());
    // An inactive timer reports -1 as its remaining time.
    EXPECT_EQ(timer.remainingTime(), -1);
    quoritest::pump(60);
    EXPECT_EQ(ticks, 0) << "a timer never started never ticks";

    timer.start();
    EXPECT_TRUE(timer.isActive());
    EXPECT_GT(timer.remainingTime(), 0);
    EXPECT_LE(timer.remainingTime(), 20);
    ASSERT_TRUE(quoritest::waitUntil([&] { return ticks >= 3; }));

    timer.stop();
    EXPECT_FALSE(timer.isActive());
    const int stoppedAt = ticks;
    quoritest::pump(80);
    EXPECT_EQ(ticks, stoppedAt);

    // Restarting with a 60 s interval counts from now: over 59 s remain, and no tick comes within
    // the next 40 ms.
    timer.setInterval(60000);
    timer.start();
    EXPECT_GT(timer.remainingTime(), 59000);
    quoritest::pump(40);
    EXPECT_EQ(ticks, stoppedAt);
}

TEST(IntervalTimer, ATickThatStopsItsTimerIsTheLast)
{
    int ticks = 0;
    IntervalTimer* self = nullptr;
    IntervalTimer timer([&] {
        ++ticks;
        self->stop();
    });
    self = &timer;
    timer.setInterval(5);
    timer.start();
    ASSERT_TRUE(quoritest::waitUntil([&] { return ticks == 1; }));
    quoritest::pump(50);
    EXPECT_EQ(ticks, 1);
}
