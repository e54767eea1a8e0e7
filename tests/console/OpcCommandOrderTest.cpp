// The commands an OPC client writes to the built program's port 20000 run
// whole and in the order it wrote them: while another program reads the
// database, wherever TCP cuts the bytes on their way and however long the
// client pauses inside a line, and while another client floods the
// console, reconnecting to do so. A line a connection's end leaves unended
// does not run; commands written one a write, without line ends, run apart.
#include "DeskProgram.h"
#include "OpcFixture.h"

#include <QTimer>

using namespace consoletest;
using quoritest::waitUntil;

namespace {

constexpr int kOpcPort = DeskOpcTest::kOpcPort;
const QString kRefusedLong = QStringLiteral("OPC命令超出长度上限,已拒绝: ");
const QString kRefusedFull = QStringLiteral("OPC命令等待执行已达上限,已拒绝: ");

using OpcCommandOrderTest = DeskOpcTest;

// Writes the pieces one after another, pausing between them.
void writePieces(OpcClient& client, const QList<QByteArray>& pieces, int pauseMs)
{
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            quoritest::pump(pauseMs);
        client.send(pieces[i]);
    }
}

} // namespace

TEST_F(OpcCommandOrderTest, ARowTheDatabaseCannotDeleteWhileAReportReadsItRunsFirstAtTheNextTick)
{
    login();
    OpcClient opc;
    ASSERT_TRUE(opc.connect(kOpcPort));
    QByteArray block;
    QList<QByteArray> expected;
    for (int i = 0; i < 40; ++i) {
        const QByteArray token = "token" + QByteArray::number(i);
        block += "DTU00001.DO1=1\r\nDTU00001.COMSTR=" + token + "\r\nDTU00001.DO1=0\r\n";
        expected << kOutput1High << "Z" + token << kOutput1Low;
    }
    opc.send(block);

    // A report reads the table as soon as the commands are in it, and holds
    // its read lock until a tick of the console has met it.
    TestDatabase report(desk.database);
    ASSERT_TRUE(waitUntil([&] {
        return report.rows(QStringLiteral("select count(*) from writebuf")).value(0).value(0).toInt() >= 100;
    }, 10000));
    report.exec(QStringLiteral("begin"));
    ASSERT_FALSE(report.rows(QStringLiteral("select count(*) from writebuf")).isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        return desk.printed(QStringLiteral("数据库被锁定,OPC命令稍后执行")) || desk.printed(QStringLiteral("writebuf的行未能删除"));
    }, 10000)) << desk.output.toStdString();
    report.exec(QStringLiteral("commit"));

    EXPECT_EQ(payloadsBeforeMarker(opc, 60000), expected);
    EXPECT_FALSE(desk.printed(QStringLiteral("writebuf的行未能删除"))) << desk.output.toStdString();
}

TEST_F(OpcCommandOrderTest, ACommandCutAnywhereOnItsWayRunsWholeHoweverLongTheClientPauses)
{
    login();
    OpcClient opc;
    ASSERT_TRUE(opc.connect(kOpcPort));
    // Its first line: from here on it ends its commands with line ends.
    ASSERT_EQ(payloadsBeforeMarker(opc), QList<QByteArray>());
    const QByteArray longLine = "DTU00001.COMSTR=" + QByteArray(1500 - 16, 'x');
    struct Case {
        const char* where;
        QList<QByteArray> pieces; // written with the pause between them
        int pauseMs;
        QList<QByteArray> sent; // what the DTU gets
    };
    const Case cases[] = {
        {"inside the key", {"DTU00001.COM", "STR=SET 1000\r\n"}, 300, {"ZSET 1000"}},
        {"before the =", {"DTU00001.DO1", "=1\r\n"}, 1000, {kOutput1High}},
        {"after the =", {"DTU00001.DO1=", "0\r\n"}, 300, {kOutput1Low}},
        {"inside the value", {"DTU00001.COMSTR=SET 10", "00\r\n"}, 300, {"ZSET 1000"}},
        {"inside the value, 1 s", {"DTU00001.COMSTR=SET 10", "00\r\n"}, 1000, {"ZSET 1000"}},
        {"inside a value that has no effect whole", {"DTU00001.DO1=1", "0\r\n"}, 300, {}},
        {"between CR and LF", {"DTU00001.DO2=1\r", "\nDTU00001.DO1=0\r\n"}, 1000, {kOutput2High, kOutput1Low}},
        {"in three places", {"DTU0", "0001.DO1=", "1", "\r\n"}, 300, {kOutput1High}},
        {"an over-long line cut before its limit", {longLine.left(984), longLine.mid(984) + "\r\n"}, 300, {}},
    };
    for (const Case& c : cases) {
        writePieces(opc, c.pieces, c.pauseMs);
        EXPECT_EQ(payloadsBeforeMarker(opc), c.sent) << c.where;
    }
    EXPECT_EQ(desk.timesPrinted(kRefusedLong + QStringLiteral("DTU00001")), 1) << desk.output.toStdString();
}

TEST_F(OpcCommandOrderTest, AClientWritingThroughABufferedStreamLosesNoCommand)
{
    login();
    OpcClient opc;
    ASSERT_TRUE(opc.connect(kOpcPort));
    // What a 1 kB buffered stream on the socket writes: full buffers,
    // whatever lines they cut.
    QByteArray stream;
    QList<QByteArray> expected;
    for (int i = 1; i <= 150; ++i) {
        const QByteArray value = "command " + QByteArray::number(i) + " of a buffered writer";
        stream += "DTU00001.COMSTR=" + value + "\r\n";
        expected << "Z" + value;
    }
    QList<QByteArray> buffers;
    for (qsizetype at = 0; at < stream.size(); at += 1024)
        buffers << stream.mid(at, 1024);
    ASSERT_GT(buffers.size(), 5);
    writePieces(opc, buffers, 20);
    EXPECT_EQ(payloadsBeforeMarker(opc, 60000), expected);
}

TEST_F(OpcCommandOrderTest, ALineThatAConnectionsEndLeavesUnendedDoesNotRun)
{
    login();
    OpcClient marker; // the same machine: its commands wait behind the others'
    ASSERT_TRUE(marker.connect(kOpcPort));
    const QString unended = QStringLiteral("OPC连接断开,未结束的命令不执行: DTU00001");
    struct Case {
        const char* how;
        bool reset;
        bool endedALine; // before the one it leaves
    };
    const Case cases[] = {
        {"a reset inside a line", true, true},
        {"a close inside a line", false, true},
        {"a reset inside the first line", true, false},
    };
    int logged = 0;
    for (const Case& c : cases) {
        auto client = std::make_unique<SilentClient>(kOpcPort);
        ASSERT_TRUE(client->connected());
        if (c.endedALine) {
            ASSERT_TRUE(client->write("DTU00001.DO1=0\r\n"));
            ASSERT_EQ(nextPayload(), kOutput1Low) << c.how;
        }
        ASSERT_TRUE(client->write("DTU00001.COMSTR=SET 10"));
        if (c.reset)
            client->reset();
        else
            client->shutdownWrite();
        ASSERT_TRUE(waitUntil([&] { return desk.timesPrinted(unended) == logged + 1; }, 10000))
            << c.how << desk.output.toStdString();
        ++logged;
        EXPECT_EQ(payloadsBeforeMarker(marker), QList<QByteArray>()) << c.how;
    }
}

TEST_F(OpcCommandOrderTest, CommandsWrittenOneAWriteWithoutLineEndsRunApart)
{
    login();
    SilentClient opc(kOpcPort);
    ASSERT_TRUE(opc.connected());
    // Its first writes, 50 ms apart: each is a command once it pauses.
    ASSERT_TRUE(opc.write("DTU00001.COMSTR=abc"));
    quoritest::pump(50);
    ASSERT_TRUE(opc.write("DTU00001.DO1=1"));
    quoritest::pump(50);
    ASSERT_TRUE(opc.write("DTU00001.DO2=1"));
    EXPECT_EQ(nextPayload(), QByteArray("Zabc"));
    EXPECT_EQ(nextPayload(), kOutput1High);
    EXPECT_EQ(nextPayload(), kOutput2High);
    // Then each write is a command as it comes.
    ASSERT_TRUE(opc.write("DTU00001.DO1=0"));
    quoritest::pump(50);
    ASSERT_TRUE(opc.write("DTU00001.COMSTR=def"));
    EXPECT_EQ(nextPayload(), kOutput1Low);
    EXPECT_EQ(nextPayload(), QByteArray("Zdef"));
}

TEST_F(OpcCommandOrderTest, ACommandEndedByAPauseRunsOnceTheClientIsQuiet)
{
    login();
    OpcClient opc;
    ASSERT_TRUE(opc.connect(kOpcPort));
    // One command a write, no line end: each runs, on its own.
    opc.send("DTU00001.DO1=1");
    EXPECT_EQ(nextPayload(), kOutput1High);
    opc.send("DTU00001.DO2=1");
    EXPECT_EQ(nextPayload(), kOutput2High);
    opc.send("DTU00001.COMSTR=last");
    EXPECT_EQ(nextPayload(), QByteArray("Zlast"));
    EXPECT_EQ(payloadsBeforeMarker(opc), QList<QByteArray>());
}

namespace {

// With a second DTU, DTU00002, logged in too.
struct OpcTwoDtuTest : DeskOpcTest {
    quoritest::ScriptedTcpDtu other;

    void SetUp() override
    {
        desk.dtus << QStringLiteral("DTU00002");
        DeskOpcTest::SetUp();
        if (HasFatalFailure())
            return;
        login();
        ASSERT_TRUE(other.connect(kServicePort));
        other.login("DTU00002", "123456");
        ASSERT_TRUE(waitUntil([&] { return other.packets.size() >= 2; }, 10000));
        other.packets.clear();
    }
};

} // namespace

TEST_F(OpcTwoDtuTest, AClientThatReconnectsToFloodLeavesTheOpcServerItsShare)
{
    OpcClient server; // the OPC server, connected before the flood
    ASSERT_TRUE(server.connect(kOpcPort));
    ASSERT_TRUE(waitUntil([&] { return connects() == 1; }, 10000));

    // A program on another machine that writes 200 commands to DTU00002
    // and reconnects, again and again, ten times a second.
    int flooded = 0;
    QTimer flood;
    flood.setInterval(100);
    QObject::connect(&flood, &QTimer::timeout, [&] {
        SilentClient flooder(kOpcPort, "127.0.0.1", "127.0.0.2");
        QByteArray block;
        for (int i = 0; i < OpcWriteBuffer::MaxWaitingPerClient; ++i)
            block += "DTU00002.COMSTR=f" + QByteArray::number(++flooded) + "\r\n";
        flooder.write(block);
    });
    flood.start();
    // Until the console refuses its commands: it holds all it may.
    ASSERT_TRUE(waitUntil([&] { return desk.printed(kRefusedFull + QStringLiteral("DTU00002")); }, 30000))
        << desk.output.toStdString();

    // The OPC server's commands are taken, and run while most of the
    // flood's commands that were waiting before them still wait.
    QByteArray block;
    QList<QByteArray> expected;
    for (int i = 1; i <= 20; ++i) {
        block += "DTU00001.COMSTR=s" + QByteArray::number(i) + "\r\n";
        expected << "Zs" + QByteArray::number(i);
    }
    const qsizetype floodRunBefore = other.packets.size();
    server.send(block);
    QList<QByteArray> got;
    const bool done = waitUntil([&] {
        while (!dtu.packets.isEmpty())
            got << payloadOf(dtu.packets.takeFirst());
        return got.size() >= expected.size();
    }, 60000);
    const qsizetype floodRunMeanwhile = other.packets.size() - floodRunBefore;
    flood.stop();
    ASSERT_TRUE(done) << desk.output.right(3000).toStdString();
    EXPECT_EQ(got, expected);
    EXPECT_LT(floodRunMeanwhile, OpcWriteBuffer::MaxWaiting / 3);
    EXPECT_FALSE(desk.printed(kRefusedFull + QStringLiteral("DTU00001")));
    EXPECT_EQ(payloadsBeforeMarker(server), QList<QByteArray>());
}

TEST_F(OpcTwoDtuTest, AClientThatConnectsForEachCommandHasThemRunWhileAnotherFloodsAndReconnects)
{
    // A program on another machine that writes 200 commands to DTU00002,
    // ends its connection and connects again, as soon as the console has
    // closed the one before, again and again.
    int flooded = 0;
    std::unique_ptr<SilentClient> flooder;
    QTimer flood;
    flood.setInterval(20);
    QObject::connect(&flood, &QTimer::timeout, [&] {
        if (flooder && !flooder->closedByPeer())
            return;
        flooder = std::make_unique<SilentClient>(kOpcPort, "127.0.0.1", "127.0.0.2");
        QByteArray block;
        for (int i = 0; i < OpcWriteBuffer::MaxWaitingPerClient; ++i)
            block += "DTU00002.COMSTR=f" + QByteArray::number(++flooded) + "\r\n";
        flooder->write(block);
        flooder->shutdownWrite();
    });
    flood.start();
    ASSERT_TRUE(waitUntil([&] { return desk.printed(kRefusedFull + QStringLiteral("DTU00002")); }, 30000))
        << desk.output.toStdString();

    // Meanwhile a script sends 30 commands, each on a connection of its own
    // that it ends once the command is written (no line end), as
    // `printf ... | socat` does: the next once the console has closed it.
    const int commands = 30;
    int sent = 0;
    std::unique_ptr<SilentClient> script;
    QTimer scripting;
    scripting.setInterval(20);
    QObject::connect(&scripting, &QTimer::timeout, [&] {
        if (sent == commands || (script && !script->closedByPeer()))
            return;
        script = std::make_unique<SilentClient>(kOpcPort);
        script->write("DTU00001.COMSTR=c" + QByteArray::number(++sent));
        script->shutdownWrite();
    });
    scripting.start();
    QList<QByteArray> expected;
    for (int i = 1; i <= commands; ++i)
        expected << "Zc" + QByteArray::number(i);
    QList<QByteArray> got;
    const bool done = waitUntil([&] {
        while (!dtu.packets.isEmpty())
            got << payloadOf(dtu.packets.takeFirst());
        return got.size() >= expected.size();
    }, 60000);
    flood.stop();
    scripting.stop();
    ASSERT_TRUE(done) << got.size() << desk.output.right(3000).toStdString();
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(desk.printed(kRefusedFull + QStringLiteral("DTU00001")));
    EXPECT_FALSE(desk.printed(QStringLiteral("新连接被拒绝")));
}
