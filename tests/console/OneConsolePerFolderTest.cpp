// One console per working folder: a console started again on a folder
// whose console runs says which process holds it and ends with a non-zero
// status, before it touches a row or a port; the first one goes on serving
// its DTUs. A folder whose console ended (however) can be started again.
#include "DeskProgram.h"

#include "support/LoopWait.h"

#include "engine/protocol/DtuPackets.h"

using namespace consoletest;
using quoritest::waitUntil;

namespace {

struct Ended {
    int status = -1;
    QByteArray printed;
};

// The program started once more in the folder, without a display, run to
// its end.
Ended runAgainIn(const QString& folder)
{
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUORI_UI_DRIVER"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("QUORI_COM1"), QStringLiteral("/nonexistent/com1"));
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(folder);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(quoritest::BuiltProgram(QStringLiteral("quoridesk")), {});
    Ended ended;
    if (!second.waitForFinished(30000)) {
        second.kill();
        second.waitForFinished(5000);
        ended.printed = "(still running) " + second.readAll();
        return ended;
    }
    ended.status = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    ended.printed = second.readAll();
    return ended;
}

} // namespace

TEST(OneConsolePerFolder, ASecondStartOnAFolderInUseSaysWhoHoldsItAndChangesNoRow)
{
    DeskProgram desk;
    ASSERT_TRUE(desk.prepare());
    ASSERT_TRUE(desk.start()) << desk.output.toStdString();
    quoritest::ScriptedTcpDtu dtu;
    ASSERT_TRUE(dtu.connect(kServicePort));
    dtu.login("DTU00001", "123456");
    ASSERT_TRUE(waitUntil([&] { return dtu.packets.size() >= 2; }, 10000)); // the reply and the input request
    TestDatabase db(desk.database);
    ASSERT_TRUE(waitUntil([&] { return db.onlineOf(QStringLiteral("DTU00001")) == QStringLiteral("1"); }, 10000));

    const Ended second = runAgainIn(desk.folder);
    EXPECT_NE(second.status, 0) << second.printed.toStdString();
    const QString said = QString::fromUtf8(second.printed);
    EXPECT_TRUE(said.contains(QStringLiteral("已被另一个控制台使用(进程%1)").arg(desk.program.process.processId())))
        << second.printed.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("服务启动"))) << second.printed.toStdString();

    // The first console's row and DTU are as they were: it still answers.
    EXPECT_EQ(db.onlineOf(QStringLiteral("DTU00001")), QStringLiteral("1"));
    dtu.packets.clear();
    dtu.send(BuildHeartbeat("DTU00001"));
    QByteArray reply;
    EXPECT_TRUE(dtu.next(reply, 10000));
    EXPECT_TRUE(reply.startsWith(char(0x02))) << reply.toHex().toStdString();
    EXPECT_FALSE(dtu.closedByPeer);
}

TEST(OneConsolePerFolder, AFolderWhoseConsoleWasKilledStartsAgain)
{
    DeskProgram first;
    ASSERT_TRUE(first.prepare());
    ASSERT_TRUE(first.start()) << first.output.toStdString();
    first.program.process.kill(); // no clean-up of any kind
    ASSERT_TRUE(first.program.process.waitForFinished(10000));

    DeskProgram again;
    again.scratch.remove(); // the same folder, not a new one
    again.folder = first.folder;
    again.database = first.database;
    ASSERT_TRUE(again.start()) << again.output.toStdString();
}
