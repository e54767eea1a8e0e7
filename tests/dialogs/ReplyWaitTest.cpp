// The reply wait against a device whose replies are stored at given times
// of a virtual clock, the way the engine stores them: one reply per DTU and
// type, a newer one replacing an older one, reading empties it.
#include "dialogs/framework/ParamTransport.h"
#include "dialogs/framework/ReplyWait.h"
#include "dialogs/framework/WaitClock.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

class VirtualClock : public WaitClock {
public:
    void sleepThenPump(int ms) override
    {
        now += ms;
        if (onSleep)
            onSleep();
    }
    qint64 nowMs() const override { return now; }
    qint64 now = 0;
    std::function<void()> onSleep;
};

class StoredReplies : public ParamTransport {
public:
    explicit StoredReplies(const VirtualClock& clock) : clock_(clock) {}

    void at(qint64 ms, const char* hex) { arrivals_.append({ms, QByteArray::fromHex(hex)}); }

    void write(const QByteArray&) override {}
    bool read(QByteArray& bytes) override
    {
        ++reads;
        while (!arrivals_.isEmpty() && arrivals_.first().first <= clock_.now)
            stored_ = arrivals_.takeFirst().second;
        if (stored_.isEmpty())
            return false;
        bytes = std::exchange(stored_, QByteArray());
        return true;
    }
    // What a later reader would find.
    QByteArray leftOver()
    {
        QByteArray out;
        read(out);
        return out;
    }

    int reads = 0;

private:
    const VirtualClock& clock_;
    QList<QPair<qint64, QByteArray>> arrivals_;
    QByteArray stored_;
};

// The bytes a wait collects from a transport whose pieces hide nothing.
QByteArray Collect(ParamTransport& device, WaitClock& clock, int timeoutMs, const ReplyWaitGuards& guards = {})
{
    SourceReader reader(device);
    return CollectReply(reader, clock, timeoutMs, guards).bytes;
}

struct ReplyWaitTest : ::testing::Test {
    VirtualClock clock;
    StoredReplies device{clock};
};

} // namespace

TEST_F(ReplyWaitTest, NoReplyWithin32sEndsAfter320Polls)
{
    EXPECT_EQ(Collect(device, clock, 32000), QByteArray());
    EXPECT_EQ(device.reads, 320);
    EXPECT_EQ(clock.now, 32000);
}

TEST_F(ReplyWaitTest, ATimeOutBelow100msReadsNothing)
{
    device.at(0, "F0");
    EXPECT_EQ(Collect(device, clock, 99), QByteArray());
    EXPECT_EQ(device.reads, 0);
    EXPECT_EQ(device.leftOver(), QByteArray::fromHex("F0"));
}

TEST_F(ReplyWaitTest, TheReplyEndsAfter41EmptyPolls)
{
    device.at(250, "F0");
    EXPECT_EQ(Collect(device, clock, 32000), QByteArray::fromHex("F0"));
    // First read at 300 ms, then 41 empty polls of 10 ms.
    EXPECT_EQ(clock.now, 300 + 410);
}

TEST_F(ReplyWaitTest, PartsWithinTheCollectRhythmAreJoinedInOrder)
{
    device.at(0, "A00002");
    device.at(200, "3001");
    EXPECT_EQ(Collect(device, clock, 32000), QByteArray::fromHex("A000023001"));
}

TEST_F(ReplyWaitTest, ACollectionLimitEndsADeviceThatNeverFallsSilent)
{
    // A byte every 10 ms from 250 ms on, for much longer than any limit.
    for (int ms = 250; ms < 100000; ms += 10)
        device.at(ms, "55");
    ReplyWaitGuards guards;
    guards.collectUntilMs = 2300;
    // First read at 300 ms, then 200 polls of 10 ms, each with its byte.
    EXPECT_EQ(Collect(device, clock, 32000, guards), QByteArray(201, char(0x55)));
    EXPECT_EQ(clock.now, 2300);
    clock.now += 10;
    EXPECT_EQ(device.leftOver(), QByteArray::fromHex("55")); // the device goes on

    // A wait's own limit counts from its first bytes.
    VirtualClock clock4;
    StoredReplies device4{clock4};
    for (int ms = 250; ms < 100000; ms += 10)
        device4.at(ms, "55");
    ReplyWaitGuards own;
    own.collectLimitMs = 2000;
    EXPECT_EQ(Collect(device4, clock4, 32000, own), QByteArray(201, char(0x55)));
    EXPECT_EQ(clock4.now, 300 + 2000);

    // A limit already past when the first bytes come: they are the reply.
    VirtualClock clock2;
    StoredReplies device2{clock2};
    for (int ms = 250; ms < 100000; ms += 10)
        device2.at(ms, "55");
    guards.collectUntilMs = 100;
    EXPECT_EQ(Collect(device2, clock2, 32000, guards), QByteArray::fromHex("55"));
    EXPECT_EQ(clock2.now, 300);

    // A slow reply that falls silent within the limit ends as it would
    // without one.
    VirtualClock clock3;
    StoredReplies device3{clock3};
    device3.at(0, "A000");
    device3.at(400, "02");
    device3.at(800, "3001");
    guards.collectUntilMs = 2000;
    EXPECT_EQ(Collect(device3, clock3, 32000, guards), QByteArray::fromHex("A000023001"));
    EXPECT_EQ(clock3.now, 800 + 410);
}

TEST_F(ReplyWaitTest, TheCollectionLimitIsTimeOnTheClockNotACountOfPolls)
{
    // A loaded machine: each 10 ms sleep, with the events run after it,
    // takes 30 ms.
    clock.onSleep = [&] { clock.now += 20; };
    for (int ms = 0; ms < 100000; ms += 10)
        device.at(ms, "55");
    ReplyWaitGuards guards;
    guards.collectUntilMs = 3000;
    const QByteArray reply = Collect(device, clock, 32000, guards);
    EXPECT_GE(clock.now, 3000);
    EXPECT_LT(clock.now, 3000 + 30);
    EXPECT_EQ(reply.size(), 1 + 3000 / 30);
}

TEST_F(ReplyWaitTest, APartTooLateStaysForTheNextReader)
{
    device.at(0, "A00002");
    device.at(500, "3001");
    EXPECT_EQ(Collect(device, clock, 32000), QByteArray::fromHex("A00002"));
    clock.now = 600;
    EXPECT_EQ(device.leftOver(), QByteArray::fromHex("3001"));
}

TEST_F(ReplyWaitTest, ANewerReplyOverwritesAPartNotYetRead)
{
    // Both arrive between two polls: only the newer one is there to read.
    device.at(10, "01");
    device.at(20, "02");
    EXPECT_EQ(Collect(device, clock, 32000), QByteArray::fromHex("02"));
}

TEST_F(ReplyWaitTest, TheClosingFlagEndsOnlyTheFirstPhase)
{
    bool closing = false;
    clock.onSleep = [&] { closing = clock.now >= 300; };
    EXPECT_EQ(Collect(device, clock, 32000, {[&] { return closing; }, {}}), QByteArray());
    EXPECT_EQ(clock.now, 300);
    EXPECT_EQ(device.reads, 3);

    // Once bytes came, closing does not cut the reply short.
    VirtualClock clock2;
    StoredReplies device2{clock2};
    device2.at(0, "A000");
    device2.at(100, "0230");
    closing = false;
    clock2.onSleep = [&] { closing = true; };
    EXPECT_EQ(Collect(device2, clock2, 32000, {[&] { return closing; }, {}}), QByteArray::fromHex("A0000230"));
}

TEST_F(ReplyWaitTest, AGoneOwnerStopsTheWaitWithoutAnotherRead)
{
    bool gone = false;
    clock.onSleep = [&] { gone = clock.now >= 200; };
    EXPECT_EQ(Collect(device, clock, 32000, {{}, [&] { return gone; }}), QByteArray());
    EXPECT_EQ(device.reads, 2);

    device.at(0, "F0");
    gone = false;
    clock.now = 0;
    clock.onSleep = [&] { gone = true; };
    device.reads = 0;
    EXPECT_EQ(Collect(device, clock, 32000, {{}, [&] { return gone; }}), QByteArray());
    EXPECT_EQ(device.reads, 1);
}
