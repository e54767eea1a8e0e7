/*
 * Drives TQuorilink through its service lifecycle using ControlFixture's control and engine: Init,
 * StartService, StopService and DeInit, each also called twice or out of order. After each step
 * the tests check the engine's Active flag, whether the drive thread is suspended, the watchdog
 * timer, the bound TCP/UDP port and the registry, format and error state that each step keeps or
 * resets.
 */
#include "EngineFixture.h"

#include "engine/DriveThread.h"
#include "platform/net/IntervalTimer.h"
#include "support/ListeningPorts.h"
#include "support/LoopWait.h"

#include <QTimer>

using LifecycleTest = ControlFixture;

TEST_F(LifecycleTest, StartTwiceKeepsThePortAndRunsTheDrive)
{
    ASSERT_EQ(control.StartService(0), 0);
    const int port = servicePort();
    EXPECT_GT(port, 0);
    EXPECT_TRUE(engine().Active);
    EXPECT_FALSE(control.driveThread()->IsSuspended());
    EXPECT_EQ(engine().SocketSet->UdpEndpoint->localPort(), port);

    // With the watchdog stopped, a second StartService on a different port must keep the first
    // port and only restart the watchdog.
    control.watchdogTimer()->stop();
    EXPECT_EQ(control.StartService(port + 1), 0);
    EXPECT_EQ(servicePort(), port);
    EXPECT_TRUE(control.watchdogTimer()->isActive());
}

TEST_F(LifecycleTest, StartingARunningServiceLeavesARunningWatchdogToTick)
{
    ASSERT_EQ(control.StartService(0), 0);
    quori::net::IntervalTimer* watchdog = control.watchdogTimer();
    ASSERT_TRUE(watchdog->isActive());
    // Restarting the 10 s watchdog and pumping about 60 ms gives a remaining time that is at least
    // 40 ms under the full interval. A later StartService must not push it back up.
    watchdog->start();
    quoritest::pump(60);
    const int before = watchdog->remainingTime();
    ASSERT_LT(before, 10000 - 40);
    // A host that calls it more often than every 10 s must not starve the
    // watchdog.
    EXPECT_EQ(control.StartService(0), 0);
    EXPECT_LE(watchdog->remainingTime(), before);
}

TEST_F(LifecycleTest, BusyPortFailsWithError1000ThenAFreePortWorks)
{
    quori::net::TcpServer other;
    ASSERT_TRUE(other.listen(0));
    // The port is held by another listener, so startup fails: -1, LastErrorCode 1000, the engine
    // is inactive, the drive is suspended and no Server is left behind. A retry on port 0 then
    // succeeds.
    EXPECT_EQ(control.StartService(other.port()), -1);
    EXPECT_EQ(engine().LastErrorCode, 1000);
    EXPECT_EQ(engine().LastErrorText, QStringLiteral("启动服务失败，Socket资源创建失败"));
    EXPECT_FALSE(engine().Active);
    EXPECT_TRUE(control.driveThread()->IsSuspended());
    EXPECT_FALSE(engine().SocketSet->Server);

    EXPECT_EQ(control.StartService(0), 0);
    EXPECT_TRUE(engine().Active);
}

TEST_F(LifecycleTest, StopMarksEveryDtuOfflineWithoutEventsAndKeepsQueues)
{
    ASSERT_EQ(engine().RegisterDTU("ABC00001", "123456"), 0);
    ASSERT_EQ(engine().RegisterDTU("ABC00002", "123456"), 0);
    ASSERT_EQ(control.StartService(0), 0);
    TDTUChannel* a = engine().FindDTU("ABC00001");
    TDTUChannel* b = engine().FindDTU("ABC00002");
    // Statuses are set directly, so Stop is seen turning both online and disconnected channels
    // offline. The queued packet is three bytes with an embedded zero, hence the explicit length.
    a->Status = csOnline;
    b->Status = csDisconnected;
    engine().AppendToQueue(a, QByteArray("\x00\x01Z", 3));

    EXPECT_EQ(control.StopService(), 0);
    EXPECT_EQ(a->Status, csOffline);
    EXPECT_EQ(b->Status, csOffline);
    EXPECT_EQ(a->Socket, nullptr);
    EXPECT_EQ(a->SendQueue.size(), 1);
    EXPECT_TRUE(events.lines.isEmpty());
    EXPECT_FALSE(engine().Active);
    EXPECT_TRUE(control.driveThread()->IsSuspended());
    EXPECT_FALSE(control.watchdogTimer()->isActive());

    EXPECT_EQ(control.StopService(), 0); // already stopped
}

TEST_F(LifecycleTest, SecondInitKeepsRegistryFormatServiceAndLastError)
{
    ASSERT_EQ(engine().RegisterDTU("ABC00001", "123456"), 0);
    engine().DataFormat = dfHex;
    ASSERT_EQ(control.StartService(0), 0);
    // Registering an existing ID again sets LastErrorCode to 1003. The second Init is then checked
    // to leave that code unchanged.
    engine().RegisterDTU("ABC00001", "123456"); // 1003
    TDataCenter* before = control.engine();

    EXPECT_EQ(control.Init(), 0);
    EXPECT_EQ(control.engine(), before);
    EXPECT_EQ(engine().CountDTUs(), 1);
    EXPECT_EQ(engine().DataFormat, dfHex);
    EXPECT_TRUE(engine().Active);
    EXPECT_EQ(engine().LastErrorCode, 1003);
}

TEST_F(LifecycleTest, DeInitStopsTearsDownAndCanRepeat)
{
    ASSERT_EQ(engine().RegisterDTU("ABC00001", "123456"), 0);
    engine().DataFormat = dfText;
    ASSERT_EQ(control.StartService(0), 0);
    const int port = servicePort();
    ASSERT_TRUE(quoritest::tcpListeningPorts().contains(port));

    // DeInit stops the service and releases the engine, drive thread and watchdog, and calling it
    // again still returns 0.
    EXPECT_EQ(control.DeInit(), 0);
    EXPECT_EQ(control.engine(), nullptr);
    EXPECT_EQ(control.driveThread(), nullptr);
    EXPECT_EQ(control.watchdogTimer(), nullptr);
    EXPECT_EQ(control.DeInit(), 0);
    quoritest::pump(20);

    // Nothing listens on the port any more (read from the system rather
    // than by listening there: another test may have it by now), and a new
    // Init starts from scratch.
    EXPECT_FALSE(quoritest::tcpListeningPorts().contains(port));
    EXPECT_EQ(control.Init(), 0);
    EXPECT_EQ(engine().CountDTUs(), 0);
    // A fresh Init after DeInit starts from defaults: no DTUs, binary format and error code 0.
    EXPECT_EQ(engine().DataFormat, dfBinary);
    EXPECT_EQ(engine().LastErrorCode, 0);
}

TEST(Lifecycle, StartWithoutInitInitialisesAndStopBeforeInitIsHarmless)
{
    TQuorilink control;
    // StopService before any Init returns 0, and StartService without Init creates the engine
    // itself.
    EXPECT_EQ(control.StopService(), 0);
    EXPECT_EQ(control.StartService(0), 0);
    ASSERT_NE(control.engine(), nullptr);
    EXPECT_TRUE(control.engine()->Active);
    EXPECT_EQ(control.StopService(), 0);
    EXPECT_EQ(control.DeInit(), 0);
}
