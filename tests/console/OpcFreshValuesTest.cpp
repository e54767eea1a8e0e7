// What the OPC clients of the built program on port 20000 are shown: a
// client that stopped reading is sent the newest values once it reads
// again, whether or not new lines come, within its first megabyte read;
// DTUs that go away while another program holds the database get their
// "BAD" lines once the database is free, in the order they went away.
#include "DeskProgram.h"
#include "OpcFixture.h"

using namespace consoletest;
using quoritest::waitUntil;

namespace {

constexpr int kOpcPort = DeskOpcTest::kOpcPort;

using OpcFreshValuesTest = DeskOpcTest;

// A first-port data packet of a meter whose total is `total`.
QByteArray meterData(qint32 total)
{
    QByteArray payload = QByteArray(9, '\x11') + QByteArray::fromHex("3DFBE76D41C80000") + QByteArray(8, '\x22');
    for (int shift = 24; shift >= 0; shift -= 8)
        payload += char(quint32(total) >> shift);
    return "Z" + payload + QByteArray::fromHex("00003039");
}

} // namespace

TEST_F(OpcFreshValuesTest, AClientThatReadsAgainIsSentTheNewestValuesAtTheNextTickWithoutNewLines)
{
    // 1000 OPC items of DTU00001: each time it goes away the console sends
    // a line of about a kilobyte for each, a megabyte in all.
    TestDatabase(desk.database)
        .exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) "
                             "insert into leafinfo (RTUID, LeafName) select 'DTU00001', 'item' || i || ? from n"),
              {QString(1000, QLatin1Char('x'))});
    SilentClient slow(kOpcPort);
    ASSERT_TRUE(slow.connected());
    // A client that reads all: it shows when the console has sent a line.
    OpcClient watcher;
    ASSERT_TRUE(watcher.connect(kOpcPort));
    ASSERT_TRUE(waitUntil([&] { return connects() == 2; }, 10000));

    // The DTU comes and goes until far more has been sent to the client
    // than it reads or the console keeps for it.
    const int cycles = 20;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        quoritest::ScriptedTcpDtu visit;
        ASSERT_TRUE(visit.connect(kServicePort));
        visit.login("DTU00001", "123456");
        ASSERT_TRUE(waitUntil([&] { return !visit.packets.isEmpty(); }, 10000));
        visit.client.close();
        ASSERT_TRUE(waitUntil([&] { return desk.timesPrinted(QStringLiteral("TCP连接断开,dtuid=DTU00001")) == cycle; }, 10000));
    }
    // It comes back with a meter total; then the fleet is quiet.
    login();
    dtu.send(meterData(12345));
    ASSERT_TRUE(waitUntil([&] { return desk.printed(QStringLiteral("水表度数(立方米)：12345")); }, 10000));
    ASSERT_TRUE(watcher.waitFor("DTU00001.WMeterSum=12345\r\n\r\n", 30000));

    // The client reads again: the total reaches it, no line coming after,
    // behind no more than what the console keeps for it (its socket's
    // included) and the newest values it missed; what the client's own
    // socket holds aside.
    qsizetype at = -1;
    EXPECT_TRUE(waitUntil([&] {
        slow.readArrived();
        at = slow.received.indexOf("DTU00001.WMeterSum=12345\r\n\r\n");
        return at >= 0;
    }, 30000)) << slow.received.size();
    const qsizetype clientsOwn = 16 * 1024;
    EXPECT_LE(at, qsizetype(OpcBridge::MaxKeptBytesPerClient + OpcBridge::MaxNewestValueBytes) + clientsOwn);
}

TEST_F(OpcFreshValuesTest, ADtuThatGoesAwayWhileTheDatabaseIsLockedGetsItsBadLinesOnceItIsFree)
{
    {
        TestDatabase db(desk.database);
        db.exec(QStringLiteral("insert into leafinfo (RTUID, LeafName) values ('DTU00001', 'Flow'), ('DTU00001', 'Level')"));
    }
    OpcClient opc;
    ASSERT_TRUE(opc.connect(kOpcPort));
    login();
    ASSERT_TRUE(opc.waitFor("DTU00001.OnLine=1\r\n\r\n", 10000));

    // Another program holds the database while the DTU goes away.
    TestDatabase other(desk.database);
    other.exec(QStringLiteral("begin exclusive"));
    dtu.client.close();
    ASSERT_TRUE(opc.waitFor("DTU00001.OnLine=0\r\n\r\nDTU00001.DisconnectTime=", 10000)) << opc.received.toStdString();
    other.exec(QStringLiteral("commit"));

    EXPECT_TRUE(opc.waitFor("DTU00001.Flow=BAD\r\n\r\nDTU00001.Level=BAD\r\n\r\n", 10000)) << opc.received.toStdString();
    EXPECT_TRUE(waitUntil([&] { return other.onlineOf(QStringLiteral("DTU00001")) == QStringLiteral("0"); }, 10000));
    // No message box came up.
    EXPECT_FALSE(desk.program.ui(QStringLiteral("get"), QStringLiteral("frmMain/Memo1")).isEmpty());
    EXPECT_TRUE(desk.program.prompts.isEmpty()) << desk.output.toStdString();
}

namespace {

// With a second DTU, DTU00002, registered too.
struct OpcBadLinesTest : DeskOpcTest {
    void SetUp() override
    {
        desk.dtus << QStringLiteral("DTU00002");
        DeskOpcTest::SetUp();
    }
};

} // namespace

TEST_F(OpcBadLinesTest, DtusThatGoAwayWhileTheDatabaseIsLockedGetTheirBadLinesInTheOrderTheyWentAway)
{
    TestDatabase(desk.database)
        .exec(QStringLiteral("insert into leafinfo (RTUID, LeafName) values ('DTU00001', 'Flow'), ('DTU00002', 'Level'), "
                             "('DTU00001', 'Valve'), ('DTU00002', 'Pump')"));
    OpcClient opc;
    ASSERT_TRUE(opc.connect(kOpcPort));
    login();
    quoritest::ScriptedTcpDtu second;
    ASSERT_TRUE(second.connect(kServicePort));
    second.login("DTU00002", "123456");
    ASSERT_TRUE(opc.waitFor("DTU00002.OnLine=1\r\n\r\n", 10000));

    // Another program holds the database while DTU00002 goes away, then
    // DTU00001.
    TestDatabase other(desk.database);
    other.exec(QStringLiteral("begin exclusive"));
    second.client.close();
    ASSERT_TRUE(opc.waitFor("DTU00002.OnLine=0\r\n\r\n", 10000)) << opc.received.toStdString();
    dtu.client.close();
    ASSERT_TRUE(opc.waitFor("DTU00001.OnLine=0\r\n\r\n", 10000)) << opc.received.toStdString();
    other.exec(QStringLiteral("commit"));

    const QByteArray bad = "DTU00002.Level=BAD\r\n\r\nDTU00002.Pump=BAD\r\n\r\n"
                           "DTU00001.Flow=BAD\r\n\r\nDTU00001.Valve=BAD\r\n\r\n";
    EXPECT_TRUE(opc.waitFor(bad, 10000)) << opc.received.toStdString();
}
