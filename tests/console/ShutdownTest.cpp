// The built console ended by a signal, as an operator ends it without a
// window (Ctrl+C, kill): its service stops as "停止服务" stops it, no DTU
// stays marked online, COM1 and its lock file are released and the program
// ends. And at its start no DTU is marked online before it has seen it log
// in, whatever an earlier run left.
#include "DeskProgram.h"

#include "support/PtyPair.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>

using namespace consoletest;
using quoritest::waitUntil;

namespace {

// The lock files of a serial device, in the folders where serial port
// lock files are kept.
QStringList lockFilesOf(const QString& devicePath)
{
    QString name = devicePath;
    if (name.startsWith(QStringLiteral("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList found;
    for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
                               "/var/lock/lockdev", "/run/lock"}) {
        const QString path = QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
        if (QFileInfo::exists(path))
            found << path;
    }
    return found;
}

class ShutdownTest : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(ShutdownTest, ASignalStopsTheServiceClearsTheOnlineMarksReleasesCom1AndEnds)
{
    const int signal = GetParam();
    PtyPair com1;
    ASSERT_TRUE(com1.isOpen());
    DeskProgram desk;
    ASSERT_TRUE(desk.prepare()); // DTU00001
    {
        TestDatabase db(desk.database);
        db.addRtu(QStringLiteral("DTU00002"), QStringLiteral("123456"));
        // What a run that was killed left behind.
        db.exec(QStringLiteral("update rtuinfo set online = '1'"));
    }
    QProcessEnvironment settings;
    settings.insert(QStringLiteral("QUORI_COM1"), com1.slavePath());
    ASSERT_TRUE(desk.start(settings)) << desk.output.toStdString();
    {
        TestDatabase db(desk.database);
        EXPECT_EQ(db.onlineOf(QStringLiteral("DTU00001")), QStringLiteral("0"));
        EXPECT_EQ(db.onlineOf(QStringLiteral("DTU00002")), QStringLiteral("0"));
    }
    EXPECT_FALSE(lockFilesOf(com1.slavePath()).isEmpty()) << "COM1 is not open";

    // One DTU on TCP, one on UDP (no connection that a stop could close).
    quoritest::ScriptedTcpDtu tcp;
    ASSERT_TRUE(tcp.connect(kServicePort));
    tcp.login("DTU00001", "123456");
    quoritest::ScriptedUdpDtu udp;
    udp.port = kServicePort;
    udp.login("DTU00002", "123456");
    {
        TestDatabase db(desk.database);
        ASSERT_TRUE(waitUntil([&] {
            return db.onlineOf(QStringLiteral("DTU00001")) == QStringLiteral("1")
                && db.onlineOf(QStringLiteral("DTU00002")) == QStringLiteral("1");
        }, 10000)) << desk.output.toStdString();
    }

    QProcess& program = desk.program.process;
    ASSERT_EQ(::kill(pid_t(program.processId()), signal), 0);
    ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(desk.printed(QStringLiteral(" 服务停止"))) << desk.output.toStdString();
    EXPECT_TRUE(tcp.waitClosed());
    TestDatabase db(desk.database);
    EXPECT_EQ(db.onlineOf(QStringLiteral("DTU00001")), QStringLiteral("0"));
    EXPECT_EQ(db.onlineOf(QStringLiteral("DTU00002")), QStringLiteral("0"));
    EXPECT_EQ(lockFilesOf(com1.slavePath()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Signals, ShutdownTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

namespace {

// Whether the other program lets the database go while the console waits
// for it at its end.
class ShutdownWhileLockedTest : public ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(ShutdownWhileLockedTest, CommandsTakenAreStoredOnceTheDatabaseIsFreeOrLoggedAsNotRun)
{
    const bool released = GetParam();
    DeskProgram desk;
    desk.dtus << QStringLiteral("DTU00002");
    ASSERT_TRUE(desk.prepare());
    ASSERT_TRUE(desk.start()) << desk.output.toStdString();
    quoritest::ScriptedTcpDtu first, second;
    ASSERT_TRUE(first.connect(kServicePort));
    first.login("DTU00001", "123456");
    ASSERT_TRUE(second.connect(kServicePort));
    second.login("DTU00002", "123456");
    TestDatabase other(desk.database);
    ASSERT_TRUE(waitUntil([&] {
        return other.onlineOf(QStringLiteral("DTU00001")) == QStringLiteral("1")
            && other.onlineOf(QStringLiteral("DTU00002")) == QStringLiteral("1");
    }, 10000)) << desk.output.toStdString();

    // Another program holds the database while an OPC client writes 40
    // commands: the console takes them and keeps them.
    OpcClient opc;
    ASSERT_TRUE(opc.connect(DeskOpcTest::kOpcPort));
    other.exec(QStringLiteral("begin exclusive"));
    QByteArray block;
    for (int i = 1; i <= 40; ++i)
        block += "DTU00001.COMSTR=c" + QByteArray::number(i) + "\r\n";
    opc.send(block);
    ASSERT_TRUE(waitUntil([&] { return desk.printed(QStringLiteral("数据库被锁定,OPC命令稍后写入")); }, 10000))
        << desk.output.toStdString();

    QProcess& program = desk.program.process;
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return desk.printed(QStringLiteral("数据库被锁定,程序退出前最多等待3秒")); }, 10000))
        << desk.output.toStdString();
    if (released)
        other.exec(QStringLiteral("commit"));
    ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    if (!released)
        other.exec(QStringLiteral("commit"));

    QList<QStringList> expected;
    for (int i = 1; i <= 40; ++i)
        expected << QStringList{QStringLiteral("DTU00001"), QStringLiteral("COMSTR"), QStringLiteral("c%1").arg(i)};
    if (released) {
        // Stored, for the next start to run; every DTU offline.
        EXPECT_EQ(other.rows(QStringLiteral("select RTUID, ACTION, value from writebuf order by rowid")), expected);
        EXPECT_EQ(other.onlineOf(QStringLiteral("DTU00001")), QStringLiteral("0"));
        EXPECT_EQ(other.onlineOf(QStringLiteral("DTU00002")), QStringLiteral("0"));
        EXPECT_FALSE(desk.printed(QStringLiteral("未执行"))) << desk.output.toStdString();
        EXPECT_FALSE(desk.printed(QStringLiteral("未能标记为离线"))) << desk.output.toStdString();
    } else {
        // Lost, and said so: how many, and each; and the DTUs still marked.
        EXPECT_EQ(other.rows(QStringLiteral("select count(*) from writebuf")), QList<QStringList>{{QStringLiteral("0")}});
        EXPECT_TRUE(desk.printed(QStringLiteral("数据库被锁定,40条OPC命令未能写入,不执行"))) << desk.output.toStdString();
        EXPECT_EQ(desk.timesPrinted(QStringLiteral("未执行的OPC命令: DTU00001.COMSTR")), 40);
        EXPECT_TRUE(desk.printed(QStringLiteral("以下DTU在rtuinfo中未能标记为离线: DTU00001,DTU00002")))
            << desk.output.toStdString();
        EXPECT_EQ(other.onlineOf(QStringLiteral("DTU00001")), QStringLiteral("1"));
    }
}

INSTANTIATE_TEST_SUITE_P(Lock, ShutdownWhileLockedTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ReleasedWithinTheWait" : "HeldBeyondIt");
                         });
