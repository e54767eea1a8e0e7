// The built quoridesk program, started as the run command starts it: a
// working folder prepared by its script, a DTU row added to rtuinfo from
// outside, no display. A DTU then logs in on the fixed service port.
#include "ConsoleFixture.h"

#include <QProcess>
#include <QProcessEnvironment>

using namespace consoletest;
using quoritest::waitUntil;

namespace {

bool prepareDesk(const QString& folder)
{
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(QUORI_PREPARE_DESK), folder});
    return script.waitForFinished(30000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

} // namespace

TEST(ProgramTest, TheProgramStartsInItsFolderAndADtuLogsInOnItsServicePort)
{
    TempRegistry registry; // the program registers the control here
    QTemporaryDir scratch;
    const QString desk = scratch.filePath(QStringLiteral("desk"));
    ASSERT_TRUE(prepareDesk(desk));
    const QString database = desk + QStringLiteral("/quoridesk.sqlite");
    ASSERT_TRUE(QFile::exists(desk + QStringLiteral("/zuze.ini")));
    {
        TestDatabase db(database);
        db.addRtu(QStringLiteral("DTU00001"), QStringLiteral("123456"), QStringLiteral("一号楼"));
    }
    ASSERT_TRUE(prepareDesk(desk)); // once: what exists is kept
    {
        TestDatabase db(database);
        ASSERT_EQ(db.rows(QStringLiteral("select RTUID from rtuinfo")).size(), 1);
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(desk);
    QByteArray output;
    QObject::connect(&program, &QProcess::readyReadStandardOutput, [&] { output += program.readAllStandardOutput(); });
    // The build puts the programs beside the test programs.
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quoridesk"), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.program().toStdString() << ": " << program.errorString().toStdString();

    auto printed = [&](const QString& text) { return QString::fromUtf8(output).contains(text); };
    ASSERT_TRUE(waitUntil([&] { return printed(QStringLiteral(" 服务启动成功,服务端口号=65000")); }, 30000))
        << output.toStdString() << program.readAllStandardError().toStdString();

    quoritest::ScriptedTcpDtu dtu;
    ASSERT_TRUE(dtu.connect(kServicePort));
    dtu.login("DTU00001", "123456");
    QByteArray reply;
    ASSERT_TRUE(dtu.next(reply, 10000));
    EXPECT_EQ(reply.left(10), QByteArray("\x01" "DTU00001" "\x01"));
    EXPECT_TRUE(waitUntil([&] { return printed(QStringLiteral(" 收到登录包,dtuid=DTU00001,密码=******,登录成功")); }, 10000))
        << output.toStdString();
    {
        TestDatabase db(database);
        EXPECT_TRUE(waitUntil([&] { return db.onlineOf(QStringLiteral("DTU00001")) == QStringLiteral("1"); }, 10000));
    }

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
}
