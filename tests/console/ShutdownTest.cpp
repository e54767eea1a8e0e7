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
