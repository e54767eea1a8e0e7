// The built quorisim operated from outside through its window driver, against
// a real control in this process.
#include "VdtuFixture.h"
#include "support/DrivenProgram.h"

#include <QFileInfo>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using quoritest::waitUntil;

namespace {

// A real control in this process whose service the program logs in to.
struct QuorisimProgram : ::testing::Test {
    TQuorilink control;
    CenterEvents events;
    int port = 0;

    void SetUp() override
    {
        control.setEvents(&events);
        ASSERT_EQ(control.Init(), 0);
        ASSERT_EQ(control.StartService(0), 0);
        port = control.engine()->SocketSet->Server->port();
    }
    void TearDown() override
    {
        control.DeInit();
        control.setEvents(nullptr);
    }
    int registerDtu(const QByteArray& id, const QByteArray& password)
    {
        return control.engine()->RegisterDTU(id, password);
    }
};

} // namespace

TEST_F(QuorisimProgram, LogsInBeatsAndLogsOutWhenDrivenFromOutside)
{
    ASSERT_EQ(registerDtu(kDtuId, kDtuPassword), 0);

    quoritest::DrivenProgram sim;
    ASSERT_TRUE(sim.start(quoritest::BuiltProgram("quorisim")));
    const QJsonObject windows = sim.command({{"ui", "windows"}});
    EXPECT_TRUE(QJsonDocument(windows).toJson().contains("TForm1")) << QJsonDocument(windows).toJson().toStdString();

    sim.ui("set", "TForm1/Edit2", {{"text", QString::number(port)}});
    sim.ui("set", "TForm1/Edit7", {{"text", "0"}}); // its own UDP port: one the system picks
    sim.ui("click", "TForm1/btlogon");
    ASSERT_TRUE(waitUntil([&] { return events.lines.contains("Login bvgprs01 704918 0"); }, 10000))
        << events.lines.join('\n').toStdString();

    // The center logs the DTU in before the window has read its answer.
    ASSERT_TRUE(waitUntil([&] { return sim.ui("get", "TForm1/btBeat").value("enabled") == QJsonValue(true); }, 10000));
    sim.ui("click", "TForm1/btBeat");
    EXPECT_TRUE(waitUntil([&] { return events.lines.contains("Beat bvgprs01"); }, 10000));
    EXPECT_EQ(sim.ui("get", "TForm1/btlogon").value("enabled"), QJsonValue(false));

    sim.ui("click", "TForm1/btlogout");
    EXPECT_TRUE(waitUntil([&] { return events.lines.contains("Logout bvgprs01"); }, 10000));
    EXPECT_EQ(sim.ui("get", "TForm1/btlogon").value("enabled"), QJsonValue(true));

}

// On a server without a display the program runs all the same (on Qt's
// offscreen platform), is operated through its window driver, and prints
// its log lines on standard output.
TEST_F(QuorisimProgram, StartsWithoutADisplayAndPrintsItsLog)
{
    ASSERT_EQ(registerDtu("DTU00001", "123456"), 0);

    quoritest::DrivenProgram sim;
    sim.withoutDisplay = true;
    QByteArray printed;
    QObject::connect(&sim.process, &QProcess::readyReadStandardOutput,
                     [&] { printed += sim.process.readAllStandardOutput(); });
    ASSERT_TRUE(sim.start(quoritest::BuiltProgram("quorisim"))) << sim.process.errorString().toStdString();
    sim.ui("set", "TForm1/Edit2", {{"text", QString::number(port)}});
    sim.ui("set", "TForm1/Edit7", {{"text", "0"}});
    sim.ui("set", "TForm1/Edit9", {{"text", "DTU00001"}});
    sim.ui("set", "TForm1/Edit10", {{"text", "123456"}});
    sim.ui("click", "TForm1/btlogon");
    EXPECT_TRUE(waitUntil([&] { return QString::fromUtf8(printed).contains(QStringLiteral(" 登陆成功")); }, 10000))
        << printed.toStdString();
    EXPECT_TRUE(events.lines.contains("Login DTU00001 123456 0")) << events.lines.join('\n').toStdString();
    sim.ui("click", "TForm1/btlogout");
    EXPECT_TRUE(waitUntil([&] { return events.lines.contains("Logout DTU00001"); }, 10000));

}

// Ended by SIGINT or SIGTERM (Ctrl+C, kill) the program ends, logged in
// or not (its window refuses to close while logged in), and takes its
// driver socket with it; one left by a program killed outright is
// replaced at the next start on that path, which is then driven as usual.
TEST_F(QuorisimProgram, ItsDriverSocketGoesWithItOnASignalAndAStaleOneIsReplaced)
{
    ASSERT_EQ(registerDtu(kDtuId, kDtuPassword), 0);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        quoritest::DrivenProgram sim;
        sim.withoutDisplay = true;
        ASSERT_TRUE(sim.start(quoritest::BuiltProgram("quorisim")));
        ASSERT_TRUE(QFileInfo::exists(sim.socketPath()));
        sim.ui("set", "TForm1/Edit2", {{"text", QString::number(port)}});
        sim.ui("set", "TForm1/Edit7", {{"text", "0"}});
        sim.ui("click", "TForm1/btlogon");
        ASSERT_TRUE(waitUntil([&] { return sim.ui("get", "TForm1/btBeat").value("enabled") == QJsonValue(true); }, 10000));
        ASSERT_EQ(::kill(pid_t(sim.process.processId()), signal), 0);
        ASSERT_TRUE(sim.process.waitForFinished(20000));
        EXPECT_EQ(sim.process.exitStatus(), QProcess::NormalExit);
        EXPECT_FALSE(QFileInfo::exists(sim.socketPath()));
    }

    // What a program killed outright leaves: a socket file nobody answers on.
    quoritest::DrivenProgram sim;
    sim.withoutDisplay = true;
    {
        const QByteArray path = sim.socketPath().toLocal8Bit();
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        ASSERT_TRUE(QFileInfo::exists(sim.socketPath()));
    }
    ASSERT_TRUE(sim.start(quoritest::BuiltProgram("quorisim")));
    EXPECT_EQ(sim.ui("get", "TForm1/btlogon").value("enabled"), QJsonValue(true));
}
