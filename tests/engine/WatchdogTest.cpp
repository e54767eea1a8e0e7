// The link watchdog and pings, with the engine's clock set by the test and
// each watchdog tick run by hand.
#include "DownstreamSupport.h"

#include "platform/net/IntervalTimer.h"
#include "support/ScriptedDtu.h"

#include <QTimer>

using namespace quoritest;

namespace {
const QByteArray A = "ABC00001";
const QByteArray B = "ABC00002";
const QByteArray Pwd = "123456";
} // namespace

// Fixture for the watchdog tests. It reports events through `hooked`, puts the engine on the
// settable `clock` and stops the watchdog timer. It registers A and B with one password, so each
// test logs them in, moves `clock.t` and runs `WatchdogTimerTick` itself.
struct WatchdogTest : ControlFixture {
    HookedEvents hooked;
    SetClock clock;
    // Read when the fixture is built, before SetUp. The clock is never moved before login, so a
    // login stamps `LastUpdate` with exactly t0, and every time below is an offset from it.
    int64_t t0 = clock.t;

    void SetUp() override
    {
        ControlFixture::SetUp();
        control.setEvents(&hooked);
        engine().Clock = &clock;
        ASSERT_EQ(control.StartService(0), 0);
        // Without this, a real timer tick could fire at a clock value the test did not choose and
        // send extra pings or change the retry count.
        control.watchdogTimer()->stop(); // the test runs the ticks
        for (const QByteArray& id : {A, B})
            ASSERT_EQ(engine().RegisterDTU(id, Pwd), 0);
    }

    TDTUChannel* channel(const QByteArray& id) { return engine().FindDTU(id); }

    // Logs in at t0; the scripted login announces a 60 s heartbeat.
    bool loginTcp(ScriptedTcpDtu& dtu, const QByteArray& id)
    {
        if (!dtu.connect(servicePort()))
            return false;
        dtu.login(id, Pwd);
        QByteArray reply;
        // Checking `LastUpdate == t0` makes sure that `tickAt(x)` means x ms of silence since
        // login.
        return dtu.next(reply) && engine().IsOnline(id) && channel(id)->LastUpdate == t0;
    }
    void tickAt(int64_t sinceLogin)
    {
        clock.t = t0 + sinceLogin;
        control.WatchdogTimerTick();
    }
    // Whether exactly `count` pings reached the DTU (and nothing else).
    static bool gotPings(ScriptedTcpDtu& dtu, int count, const QByteArray& id)
    {
        for (int i = 0; i < count; ++i) {
            QByteArray packet;
            if (!dtu.next(packet) || packet != BuildPing(id, Pwd))
                return false;
        }
        // After the expected pings, a short pump lets any extra packet arrive, so a surplus ping
        // or other packet shows up in `packets`.
        pump(20);
        return dtu.packets.isEmpty();
    }
};

TEST_F(WatchdogTest, ASilentTcpDtuIsPingedFourTimesThenClosed)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(loginTcp(dtu, A));
    // The threshold is five 60 s heartbeats plus 30 s: 330000 ms. A tick at exactly this value
    // does not ping, because the silence must be strictly longer.
    const int64_t silence = (5 * 60 + 30) * 1000;
    hooked.lines.clear();

    tickAt(silence); // not yet later than the threshold
    EXPECT_FALSE(channel(A)->AutoPing);
    EXPECT_TRUE(gotPings(dtu, 0, A));

    const int64_t first = silence + 1;
    tickAt(first);
    EXPECT_TRUE(channel(A)->AutoPing);
    // The watchdog ping waits 6 s per attempt. With first = 330001, the deadline is t0 + 336001.
    EXPECT_EQ(channel(A)->PingSeconds, 6);
    EXPECT_EQ(channel(A)->PingTimeoutMs, 6000);
    EXPECT_EQ(channel(A)->PingDeadline, t0 + first + 6000);
    EXPECT_TRUE(gotPings(dtu, 1, A));

    tickAt(first + 6000); // at the deadline, not after it
    EXPECT_EQ(channel(A)->PingRetries, 0);
    EXPECT_TRUE(gotPings(dtu, 0, A));

    // Each tick, 10 s after the last, lands past the previous deadline, which fell 6 s after the
    // last ping. So it counts a retry, sends a ping and moves the deadline. Retry 1: the tick at
    // 340001 is later than 336001, and the new deadline is 346001.
    for (int retry = 1; retry <= 3; ++retry) {
        tickAt(first + retry * 10000);
        EXPECT_EQ(channel(A)->PingRetries, retry);
        EXPECT_EQ(channel(A)->PingDeadline, t0 + first + retry * 10000 + 6000);
        EXPECT_TRUE(gotPings(dtu, 1, A)) << retry;
    }
    EXPECT_TRUE(hooked.lines.isEmpty());

    // After three retries, the deadline of the last attempt (first + 36000) has passed. The link
    // is closed first, then the result -1 is reported, and the ping fields return to idle.
    tickAt(first + 40000);
    EXPECT_EQ(hooked.lines, (QStringList{"Disconnect ABC00001", "Ping ABC00001 -1"}));
    EXPECT_EQ(channel(A)->Status, csDisconnected);
    EXPECT_EQ(channel(A)->PingTimeoutMs, kPingIdle);
    EXPECT_TRUE(dtu.waitClosed());
}

TEST_F(WatchdogTest, AHostPingIsGivenUpWithoutClosingTheLink)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(loginTcp(dtu, A));
    hooked.lines.clear();

    EXPECT_EQ(engine().StartPing(A, 5), 0); // PingDTU with a TimeOut of 20
    EXPECT_EQ(channel(A)->PingTimeoutMs, 5000);
    EXPECT_FALSE(channel(A)->AutoPing);
    EXPECT_TRUE(gotPings(dtu, 1, A));
    // A host ping goes through the same three retries as a watchdog ping.
    for (int tick = 1; tick <= 3; ++tick) {
        tickAt(tick * 10000);
        EXPECT_TRUE(gotPings(dtu, 1, A)) << tick;
    }
    // On giving up, a host ping reports only -1 and leaves the DTU online, unlike the watchdog
    // ping above.
    tickAt(40000);
    EXPECT_EQ(hooked.lines, QStringList{"Ping ABC00001 -1"});
    EXPECT_EQ(channel(A)->Status, csOnline);
    EXPECT_EQ(channel(A)->PingTimeoutMs, kPingIdle);

    tickAt(50000); // idle again: nothing more
    EXPECT_EQ(hooked.lines.size(), 1);
    EXPECT_TRUE(gotPings(dtu, 0, A));
}

TEST_F(WatchdogTest, ANewPingRestartsTheCountAndTheDeadline)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(loginTcp(dtu, A));
    ASSERT_EQ(engine().StartPing(A, 1), 0);
    // Each tick is past the 1 s deadline, so each one adds a retry.
    tickAt(10000);
    tickAt(20000);
    ASSERT_EQ(channel(A)->PingRetries, 2);

    clock.t = t0 + 25000;
    ASSERT_EQ(engine().StartPing(A, 2), 0);
    EXPECT_EQ(channel(A)->PingRetries, 0);
    EXPECT_EQ(channel(A)->PingSeconds, 2);
    EXPECT_EQ(channel(A)->PingDeadline, t0 + 27000);
    // Four pings: the first StartPing, two retries, and the ping sent by the second StartPing.
    EXPECT_TRUE(gotPings(dtu, 4, A));
}

TEST_F(WatchdogTest, AnAnsweredPingEndsWithResultZero)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(loginTcp(dtu, A));
    hooked.lines.clear();
    // 400 s of silence is past the 330 s threshold, so this tick starts a watchdog ping.
    tickAt(400000); // a watchdog ping
    ASSERT_TRUE(gotPings(dtu, 1, A));

    dtu.send(BuildPingReply(A));
    ASSERT_TRUE(waitUntil([&] { return hooked.lines.contains("Ping ABC00001 0"); }));
    EXPECT_EQ(channel(A)->PingTimeoutMs, kPingIdle);
    EXPECT_FALSE(channel(A)->AutoPing);

    // Once the ping is answered and idle, the next tick sends nothing and reports nothing.
    tickAt(410000);
    EXPECT_TRUE(gotPings(dtu, 0, A));
    EXPECT_EQ(hooked.lines, QStringList{"Ping ABC00001 0"});
}

TEST_F(WatchdogTest, AGivenUpUdpDtuGoesOfflineWithOnlyThePingResult)
{
    ScriptedUdpDtu dtu;
    dtu.port = servicePort();
    dtu.login(A, Pwd);
    QByteArray datagram;
    ASSERT_TRUE(dtu.next(datagram));
    ASSERT_TRUE(engine().IsOnline(A));
    // The threshold comes from the interval the UDP login announced: silence of 5 intervals plus
    // 30 s, plus 1 ms.
    const int64_t first = (5 * int64_t(channel(A)->HeartbeatInterval) + 30) * 1000 + 1;
    hooked.lines.clear();

    // Four pings: the first one plus three retries, 10 s apart.
    for (int attempt = 0; attempt < 4; ++attempt) {
        tickAt(first + attempt * 10000);
        ASSERT_TRUE(dtu.next(datagram)) << attempt;
        EXPECT_EQ(datagram, BuildPing(A, Pwd));
    }
    tickAt(first + 40000);
    EXPECT_EQ(hooked.lines, QStringList{"Ping ABC00001 -1"});
    // A UDP DTU has no connection to close, so it goes offline with no Disconnect line.
    EXPECT_EQ(channel(A)->Status, csOffline);
}

TEST_F(WatchdogTest, TheHostMayRemoveDtusFromThePingResult)
{
    ScriptedTcpDtu a, b;
    ASSERT_TRUE(loginTcp(a, A));
    ASSERT_TRUE(loginTcp(b, B));
    // The callback removes each DTU while the tick is still reporting. The expected lines show
    // that the tick still goes on to B.
    hooked.onPingResult = [this](const QByteArray& id, int) { engine().RemoveDTU(id); };
    hooked.lines.clear();

    for (int tick = 0; tick <= 4; ++tick)
        tickAt(400000 + tick * 10000);
    EXPECT_EQ(hooked.lines, (QStringList{"Disconnect ABC00001", "Ping ABC00001 -1", "Disconnect ABC00002",
                                         "Ping ABC00002 -1"}));
    EXPECT_EQ(engine().CountDTUs(), 0);
}

TEST_F(WatchdogTest, PingsNeedARegisteredOnlineDtu)
{
    // A is registered but not logged in, which gives -2. An unknown id gives -3.
    EXPECT_EQ(engine().StartPing(A, 1), -2);
    EXPECT_EQ(channel(A)->PingTimeoutMs, kPingIdle);
    EXPECT_EQ(engine().StartPing("NOSUCH01", 1), -3);
    tickAt(1'000'000'000); // offline DTUs are not looked at
    EXPECT_TRUE(hooked.lines.isEmpty());
}

TEST_F(WatchdogTest, AnAttemptLongerThanTheMillisecondFieldStillRuns)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(loginTcp(dtu, A));
    // This is 536870911 s. Times 1000 it overflows 32 bits, so `PingTimeoutMs` is held at
    // INT32_MAX, while `PingDeadline` uses the full 64-bit product.
    const int seconds = INT32_MAX / 4; // PingDTU with the largest TimeOut
    EXPECT_EQ(engine().StartPing(A, seconds), 0);
    EXPECT_EQ(channel(A)->PingTimeoutMs, INT32_MAX);
    EXPECT_EQ(channel(A)->PingDeadline, t0 + int64_t(seconds) * 1000);
    EXPECT_TRUE(gotPings(dtu, 1, A));
}

TEST_F(WatchdogTest, EveryKindOfTrafficIsASignOfLife)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(loginTcp(dtu, A));
    const struct {
        const char* name;
        QByteArray packet;
    } kinds[] = {
        {"heartbeat", BuildHeartbeat(A)},
        {"first port data", BuildDataPacket(ptData, "z")},
        {"sequenced data", BuildTcpSeqData(1, "p")},
        {"second port data", BuildDataPacket(ptData2, "b")},
        {"third channel data", BuildDataPacket(ptData3, "c")},
        {"alarm", BuildAlarm(A, 4)},
        {"ping reply", BuildPingReply(A)},
        {"type 0x06", BuildRemoteDataPacket(A, "six")},
        {"remote reply", BuildRemotePacket(rtConfig, A, Pwd, "cfg")},
    };
    // Each packet moves the clock on by 100 s, so a `LastUpdate` equal to t0 + since shows that
    // this packet, and not an earlier one, refreshed it.
    int64_t since = 0;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        since += 100000;
        clock.t = t0 + since;
        dtu.send(k.packet);
        // A DTU that only sends this must not look silent to the watchdog.
        ASSERT_TRUE(waitUntil([&] { return channel(A)->LastUpdate == t0 + since; }, 10000));
    }
    // The tick falls exactly at the threshold, counted from the last packet. If a packet kind had
    // not refreshed `LastUpdate`, the silence would be longer and a ping would start.
    tickAt(since + (5 * 60 + 30) * 1000);
    EXPECT_FALSE(channel(A)->AutoPing);
}
