// The built program's OPC port 20000 under clients that do not play by the
// rules, and with another program holding its database's write lock: the
// console refuses and logs what goes beyond its bounds, loses no command
// and keeps serving the DTUs.
#include "DeskProgram.h"
#include "OpcFixture.h"

#include "engine/protocol/DtuPackets.h"

using namespace consoletest;
using quoritest::waitUntil;

namespace {

constexpr int kOpcPort = DeskOpcTest::kOpcPort;

using OpcHostileClientTest = DeskOpcTest;

} // namespace

TEST_F(OpcHostileClientTest, AnOverlongCommandIsRefusedAndLoggedAndTheCommandBehindItRuns)
{
    login();
    OpcClient opc;
    ASSERT_TRUE(opc.connect(kOpcPort));
    // A value of a megabyte, and a command after its line end.
    opc.send("DTU00001.COMSTR=" + QByteArray(1024 * 1024, 'x'));
    opc.send("\r\nDTU00001.DO1=1\r\n");
    EXPECT_EQ(nextPayload(), kOutput1High);
    EXPECT_EQ(desk.timesPrinted(QStringLiteral("OPC命令超出长度上限,已拒绝: DTU00001")), 1) << desk.output.toStdString();
    EXPECT_EQ(writebufCount(), 0);
}

TEST_F(OpcHostileClientTest, AClientFloodingCommandsHasABoundedNumberWaiting)
{
    login();
    OpcClient opc;
    ASSERT_TRUE(opc.connect(kOpcPort));
    ASSERT_TRUE(waitUntil([&] { return connects() == 1; }, 10000));
    // While another program holds the database nothing runs: every command
    // taken waits. An overlong line behind the flood shows, logged, that
    // the console has read all of it.
    TestDatabase other(desk.database);
    other.exec(QStringLiteral("begin exclusive"));
    QByteArray block;
    for (int i = 1; i <= 5 * OpcWriteBuffer::MaxWaitingPerClient; ++i)
        block += "DTU00001.COMSTR=" + QByteArray::number(i) + "\r\n";
    opc.send(block + "MARKER00." + QByteArray(MaxOpcCommandBytes, 'x') + "\r\n");
    ASSERT_TRUE(waitUntil([&] { return desk.printed(QStringLiteral("OPC命令超出长度上限,已拒绝: MARKER00")); }, 20000))
        << desk.output.toStdString();
    EXPECT_EQ(desk.timesPrinted(QStringLiteral("OPC命令等待执行已达上限,已拒绝: DTU00001")), 1);
    other.exec(QStringLiteral("commit"));

    // What was taken runs: exactly the first 200.
    QList<QByteArray> expected;
    for (int i = 1; i <= OpcWriteBuffer::MaxWaitingPerClient; ++i)
        expected << "Z" + QByteArray::number(i);
    ASSERT_TRUE(waitUntil([&] { return dtu.packets.size() >= expected.size(); }, 60000)) << dtu.packets.size();
    QList<QByteArray> got;
    while (!dtu.packets.isEmpty())
        got << payloadOf(dtu.packets.takeFirst());
    got += payloadsBeforeMarker(opc);
    EXPECT_EQ(got, expected);
}

TEST_F(OpcHostileClientTest, AClientBeyondTheBoundIsClosedAndTheRefusalLoggedOnce)
{
    std::vector<std::unique_ptr<OpcClient>> clients;
    for (int i = 0; i < OpcBridge::MaxClients; ++i) {
        clients.push_back(std::make_unique<OpcClient>());
        ASSERT_TRUE(clients.back()->connect(kOpcPort));
    }
    ASSERT_TRUE(waitUntil([&] { return connects() == OpcBridge::MaxClients; }, 10000));
    OpcClient refused, refusedToo;
    ASSERT_TRUE(refused.connect(kOpcPort));
    EXPECT_TRUE(waitUntil([&] { return refused.closed; }, 10000));
    ASSERT_TRUE(refusedToo.connect(kOpcPort));
    EXPECT_TRUE(waitUntil([&] { return refusedToo.closed; }, 10000));
    const QString refusal = QStringLiteral("OPC Server连接数已达上限%1,新连接被拒绝").arg(OpcBridge::MaxClients);
    EXPECT_EQ(desk.timesPrinted(refusal), 1) << desk.output.toStdString();

    // A place freed is taken (once the console has seen the client leave),
    // and its client served.
    clients.front().reset();
    std::unique_ptr<OpcClient> next;
    ASSERT_TRUE(waitUntil([&] {
        if (!next || next->closed) {
            next = std::make_unique<OpcClient>();
            next->connect(kOpcPort);
        }
        return connects() == OpcBridge::MaxClients + 1;
    }, 10000));
    login();
    EXPECT_TRUE(next->waitFor("DTU00001.OnLine=1\r\n\r\n", 10000)) << next->received.toStdString();
    EXPECT_FALSE(next->closed);
}

TEST(OpcListenAddressTest, TheBridgeListensOnTheLoopbackAddressUnlessTheSettingNamesAnother)
{
    struct Case {
        QString setting;
        const char* reachable;
        const char* unreachable;
    };
    const Case cases[] = {
        {QString(), "127.0.0.1", "127.0.0.2"},
        {QStringLiteral("127.0.0.2"), "127.0.0.2", "127.0.0.1"},
        {QStringLiteral("0.0.0.0"), "127.0.0.2", nullptr},
    };
    for (const Case& c : cases) {
        DeskProgram desk;
        ASSERT_TRUE(desk.prepare());
        QProcessEnvironment settings;
        if (!c.setting.isEmpty())
            settings.insert(QStringLiteral("QUORI_OPC_ADDRESS"), c.setting);
        ASSERT_TRUE(desk.start(settings)) << desk.output.toStdString();
        SilentClient reachable(kOpcPort, c.reachable);
        EXPECT_TRUE(reachable.connected()) << c.setting.toStdString();
        EXPECT_TRUE(waitUntil([&] { return desk.printed(QStringLiteral("OPC Server建立连接")); }, 10000));
        if (c.unreachable) {
            SilentClient unreachable(kOpcPort, c.unreachable);
            EXPECT_FALSE(unreachable.connected()) << c.setting.toStdString();
        }
    }
}

TEST_F(OpcHostileClientTest, ALockedDatabaseHoldsNothingUpAndLosesNoCommandOrDtuState)
{
    OpcClient opc;
    ASSERT_TRUE(opc.connect(kOpcPort));
    ASSERT_TRUE(waitUntil([&] { return connects() == 1; }, 10000));

    // Another program holds the write lock.
    TestDatabase other(desk.database);
    other.exec(QStringLiteral("begin immediate"));
    login(); // answered, and the input request sent, while the state waits
    ASSERT_TRUE(waitUntil([&] { return desk.printed(QStringLiteral("数据库被锁定,DTU在线状态稍后写入")); }, 10000));
    opc.send("DTU00001.DO1=1\r\n");
    ASSERT_TRUE(waitUntil([&] { return desk.printed(QStringLiteral("数据库被锁定,OPC命令稍后写入")); }, 10000));
    opc.send("DTU00001.DO2=1\r\n");
    for (int beat = 0; beat < 3; ++beat) {
        dtu.send(BuildHeartbeat("DTU00001"));
        QByteArray reply;
        ASSERT_TRUE(dtu.next(reply, 10000));
        EXPECT_EQ(reply.left(1), QByteArray(1, char(ptHeartbeat)));
    }
    EXPECT_EQ(desk.timesPrinted(QStringLiteral("数据库被锁定,OPC命令稍后写入")), 1);
    EXPECT_TRUE(dtu.packets.isEmpty());

    // Released: the commands run in order and the state is written.
    other.exec(QStringLiteral("commit"));
    EXPECT_EQ(nextPayload(), kOutput1High);
    EXPECT_EQ(nextPayload(), kOutput2High);
    EXPECT_TRUE(waitUntil([&] { return other.onlineOf(QStringLiteral("DTU00001")) == QStringLiteral("1"); }, 10000));
    // No message box came up.
    EXPECT_FALSE(desk.program.ui(QStringLiteral("get"), QStringLiteral("frmMain/Memo1")).isEmpty());
    EXPECT_TRUE(desk.program.prompts.isEmpty()) << desk.output.toStdString();
}
