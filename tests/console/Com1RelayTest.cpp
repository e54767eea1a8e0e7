// The serial relay: text a device writes on COM1 (a pseudo-terminal here)
// reaches the OPC clients as raw lines at the next tick.
#include "ConsoleFixture.h"

#include "console/SerialRelay.h"

#include "support/PtyPair.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

using namespace consoletest;
using quoritest::waitUntil;

struct Com1RelayTest : ConsoleTest {
    PtyPair com1;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        ASSERT_TRUE(com1.isOpen());
        qputenv("QUORI_COM1", com1.slavePath().toLocal8Bit());
        prepareFolder();
    }
};

TEST_F(Com1RelayTest, TextOnCom1ReachesEveryOpcClientAtTheNextTick)
{
    start(); // the start of the service opens COM1
    SerialRelay& relay = main().XModem1();
    ASSERT_TRUE(relay.isOpen());
    main().Timer1().stop(); // the test ticks
    OpcClient client;
    ASSERT_TRUE(client.connect(opcPort()));

    // A line written in two pieces within the gathering time is one read.
    // The second piece comes once the first step of the gathering has
    // passed, and is at the port before the loop runs on: a gathering of
    // one step would have read without it.
    auto* gather = relay.findChild<QTimer*>();
    ASSERT_NE(gather, nullptr);
    int steps = 0;
    QObject secondPiece; // the writer of the second piece, for this test only
    QObject::connect(gather, &QTimer::timeout, &secondPiece, [&] {
        if (++steps != 1)
            return;
        const int before = com1.pendingAtPort();
        EXPECT_TRUE(com1.write("\xD6\xD0\xCE\xC4")); // Chinese text in code page 936
        QElapsedTimer t;
        t.start();
        while (com1.pendingAtPort() < before + 4 && !t.hasExpired(5000))
            QThread::usleep(50);
    });
    ASSERT_TRUE(com1.write("level=12.5 "));
    ASSERT_TRUE(waitUntil([&] { return !main().Outbox().isEmpty(); }));
    QObject::disconnect(gather, nullptr, &secondPiece, nullptr);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(main().Outbox().items(), QList<QByteArray>{"level=12.5 \xD6\xD0\xCE\xC4\r\n"});
    main().Timer1Timer();
    EXPECT_TRUE(client.waitFor("level=12.5 \xD6\xD0\xCE\xC4\r\n\r\n"));
    EXPECT_EQ(client.received, QByteArray("level=12.5 \xD6\xD0\xCE\xC4\r\n\r\n"));
    EXPECT_TRUE(com1.readAvailable().isEmpty()); // nothing is written to the port

    // Stopping the service leaves the port open; lines wait in the outbox.
    click("btStopService");
    EXPECT_TRUE(relay.isOpen());
    ASSERT_TRUE(com1.write("after stop"));
    ASSERT_TRUE(waitUntil([&] { return !main().Outbox().isEmpty(); }));
    EXPECT_EQ(main().Outbox().items(), QList<QByteArray>{"after stop\r\n"});
}

TEST_F(Com1RelayTest, AMissingPortIsIgnoredAndAHungUpOneIsOpenedAgainAtTheNextStart)
{
    qputenv("QUORI_COM1", path(QStringLiteral("no-such-port")).toLocal8Bit());
    start();
    EXPECT_FALSE(main().XModem1().isOpen());
    EXPECT_TRUE(log().last().endsWith(QStringLiteral(" 服务启动成功,服务端口号=65000")));
    EXPECT_TRUE(prompts.shown().isEmpty());

    // A device that hangs up is closed once.
    PtyPair other;
    qputenv("QUORI_COM1", other.slavePath().toLocal8Bit());
    click("btStopService");
    click("btStartService");
    ASSERT_TRUE(main().XModem1().isOpen());
    other.closeMaster();
    EXPECT_TRUE(waitUntil([&] { return !main().XModem1().isOpen(); }));

    qputenv("QUORI_COM1", com1.slavePath().toLocal8Bit());
    click("btStopService");
    click("btStartService");
    EXPECT_TRUE(main().XModem1().isOpen());
    ASSERT_TRUE(com1.write("back"));
    EXPECT_TRUE(waitUntil([&] { return main().Outbox().items().contains("back\r\n"); }));
}

TEST_F(Com1RelayTest, TheBytesOfEachReadReachTheClientsUnchanged)
{
    start();
    ASSERT_TRUE(main().XModem1().isOpen());
    main().Timer1().stop();
    OpcClient client;
    ASSERT_TRUE(client.connect(opcPort()));

    // Bytes that are no code page 936 text; then a Chinese character split
    // over two reads.
    const QList<QByteArray> reads = {QByteArray("\x80\xFF\x41\xB2"), QByteArray("\xD6"), QByteArray("\xD0")};
    QByteArray expected;
    for (const QByteArray& read : reads) {
        ASSERT_TRUE(com1.write(read));
        ASSERT_TRUE(waitUntil([&] { return !main().Outbox().isEmpty(); }));
        main().Timer1Timer();
        expected += read + "\r\n\r\n";
        ASSERT_TRUE(client.waitFor(expected)) << client.received.toHex().toStdString();
    }
    EXPECT_EQ(client.received.toHex(' '), expected.toHex(' '));
}
