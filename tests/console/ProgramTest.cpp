// The built quoridesk program, started as the run command starts it: a
// working folder prepared by its script, a DTU row added to rtuinfo from
// outside, no display. A DTU then logs in on the fixed service port, the
// window driver's socket operates the window from outside, and an OPC
// client on the fixed port 20000 gets the DTU's values and writes to it.
#include "ConsoleFixture.h"
#include "support/DrivenProgram.h"

#include "engine/protocol/DtuPackets.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

using namespace consoletest;
using quoritest::DrivenProgram;
using quoritest::waitUntil;

namespace {

bool prepareDesk(const QString& folder)
{
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(QUORI_PREPARE_DESK), folder});
    return script.waitForFinished(30000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

// The program in a working folder of its own, without a display, operated
// from outside through its window driver socket.
struct Desk {
    TempRegistry registry; // the program registers the control here
    QTemporaryDir scratch;
    QString folder = scratch.filePath(QStringLiteral("desk"));
    QString database = folder + QStringLiteral("/quoridesk.sqlite");
    // Before the program: its output handler appends here until it ends.
    QByteArray output;
    DrivenProgram program;

    // The folder prepared by its script, with one DTU in rtuinfo.
    bool prepare()
    {
        if (!prepareDesk(folder))
            return false;
        TestDatabase db(database);
        db.addRtu(QStringLiteral("DTU00001"), QStringLiteral("123456"), QStringLiteral("一号楼"));
        return true;
    }
    // Starts the program in the folder and waits until its service runs.
    bool start()
    {
        QObject::connect(&program.process, &QProcess::readyReadStandardOutput,
                         [this] { output += program.process.readAllStandardOutput(); });
        QProcessEnvironment env;
        env.insert(QStringLiteral("QUORI_COM1"), QStringLiteral("/nonexistent/com1"));
        return program.start(quoritest::BuiltProgram(QStringLiteral("quoridesk")), {}, folder, env)
            && waitUntil([&] { return printed(QStringLiteral(" 服务启动成功,服务端口号=65000")); }, 30000);
    }
    bool printed(const QString& text) const { return QString::fromUtf8(output).contains(text); }
};

} // namespace

TEST(ProgramTest, AnOpcClientOnPort20000GetsTheDtusValuesAndWritesToIt)
{
    Desk desk;
    ASSERT_TRUE(desk.prepare());
    ASSERT_TRUE(desk.start()) << desk.output.toStdString();

    OpcClient opc;
    ASSERT_TRUE(opc.connect(20000));
    EXPECT_TRUE(waitUntil([&] { return desk.printed(QStringLiteral("OPC Server建立连接")); }, 10000));

    quoritest::ScriptedTcpDtu dtu;
    ASSERT_TRUE(dtu.connect(kServicePort));
    dtu.login("DTU00001", "123456");
    ASSERT_TRUE(waitUntil([&] { return dtu.packets.size() >= 2; }, 10000)); // the reply and the input request
    dtu.packets.clear();
    EXPECT_TRUE(opc.waitFor("DTU00001.OnLine=1\r\n\r\nDTU00001.LoginTime=", 10000)) << opc.received.toStdString();

    // A write command reaches the DTU as an I/O frame at a following tick.
    opc.send("DTU00001.DO1=1\r\n");
    QByteArray frame;
    ASSERT_TRUE(dtu.next(frame, 10000));
    const RemotePacketFields f = ParseRemotePacket(frame);
    EXPECT_EQ(f.type, rtExpansion);
    EXPECT_EQ(f.id, QByteArray("DTU00001"));
    EXPECT_EQ(f.payload, QByteArray::fromHex("0300010001")); // outputs: map 1, data 1
    {
        // The tick removes the row once it has queued the frame: the DTU
        // may have the frame before the row is gone.
        TestDatabase db(desk.database);
        EXPECT_TRUE(waitUntil([&] { return db.rows(QStringLiteral("select * from writebuf")).isEmpty(); }, 10000));
    }
}

TEST(ProgramTest, TheProgramStartsInItsFolderAndADtuLogsInOnItsServicePort)
{
    Desk desk;
    ASSERT_TRUE(prepareDesk(desk.folder));
    ASSERT_TRUE(QFile::exists(desk.folder + QStringLiteral("/zuze.ini")));
    {
        TestDatabase db(desk.database);
        db.addRtu(QStringLiteral("DTU00001"), QStringLiteral("123456"), QStringLiteral("一号楼"));
    }
    ASSERT_TRUE(prepareDesk(desk.folder)); // once: what exists is kept
    {
        TestDatabase db(desk.database);
        ASSERT_EQ(db.rows(QStringLiteral("select RTUID from rtuinfo")).size(), 1);
    }

    QProcess& program = desk.program.process;
    ASSERT_TRUE(desk.start()) << program.program().toStdString() << ": " << program.errorString().toStdString()
                              << "\n" << desk.output.toStdString();

    quoritest::ScriptedTcpDtu dtu;
    ASSERT_TRUE(dtu.connect(kServicePort));
    dtu.login("DTU00001", "123456");
    QByteArray reply;
    ASSERT_TRUE(dtu.next(reply, 10000));
    EXPECT_EQ(reply.left(10), QByteArray("\x01" "DTU00001" "\x01"));
    EXPECT_TRUE(waitUntil([&] { return desk.printed(QStringLiteral(" 收到登录包,dtuid=DTU00001,密码=******,登录成功")); }, 10000))
        << desk.output.toStdString();
    {
        TestDatabase db(desk.database);
        EXPECT_TRUE(waitUntil([&] { return db.onlineOf(QStringLiteral("DTU00001")) == QStringLiteral("1"); }, 10000));
    }

    // From outside through the window driver: the list and the log, exit
    // refused while the service runs, then stop and exit.
    DrivenProgram& driver = desk.program;
    const QJsonArray rows = driver.ui("get", "frmMain/ListView1").value(QStringLiteral("ret")).toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("DTU00001"));
    EXPECT_EQ(rows[0].toArray()[18].toString(), QStringLiteral("一号楼"));
    const QJsonArray lines = driver.ui("get", "frmMain/Memo1").value(QStringLiteral("ret")).toArray();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].toString().endsWith(QStringLiteral(" 服务启动成功,服务端口号=65000")));

    // The add dialog is modal: the lines that come while it is up, each on
    // its own, operate it; the click that opened it answers once it closed.
    driver.send({{QStringLiteral("ui"), QStringLiteral("click")}, {QStringLiteral("path"), QStringLiteral("frmMain/DTU2")}});
    ASSERT_TRUE(driver.waitActive(QStringLiteral("frmAddDTU")));
    EXPECT_EQ(driver.ui("get", "frmAddDTU/Edit1").value(QStringLiteral("visible")), true);
    EXPECT_EQ(driver.ui("click", "frmAddDTU/suiButton2"), QJsonObject({{QStringLiteral("ret"), QJsonValue::Null}}));
    EXPECT_EQ(driver.nextAnswer(), QJsonObject({{QStringLiteral("ret"), QJsonValue::Null}}));

    EXPECT_EQ(driver.ui("click", "frmMain/MenuExit").value(QStringLiteral("ret")), QJsonValue::Null);
    QStringList prompted;
    for (const QJsonObject& p : driver.prompts)
        prompted << p.value(QStringLiteral("text")).toString();
    EXPECT_EQ(prompted, QStringList{QStringLiteral("请先停止服务，才能退出")});
    EXPECT_EQ(program.state(), QProcess::Running);
    driver.ui("click", "frmMain/btStopService");
    EXPECT_TRUE(dtu.waitClosed());
    // The program ends: no answer to wait for.
    driver.send({{QStringLiteral("ui"), QStringLiteral("click")}, {QStringLiteral("path"), QStringLiteral("frmMain/MenuExit")}});
    EXPECT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
