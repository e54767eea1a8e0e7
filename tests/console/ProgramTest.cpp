// The built quoridesk program, started as the run command starts it: a
// working folder prepared by its script, a DTU row added to rtuinfo from
// outside, no display. A DTU then logs in on the fixed service port, the
// window driver's socket operates the window from outside, and an OPC
// client on the fixed port 20000 gets the DTU's values and writes to it.
#include "ConsoleFixture.h"

#include "engine/protocol/DtuPackets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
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

// A client of the program's window driver socket.
class Driver {
public:
    bool connect(const QString& path)
    {
        return waitUntil([&] {
            if (socket_.state() != QLocalSocket::ConnectedState) {
                socket_.abort();
                socket_.connectToServer(path);
                socket_.waitForConnected(100);
            }
            return socket_.state() == QLocalSocket::ConnectedState;
        }, 20000);
    }

    void send(const QJsonObject& request)
    {
        socket_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        socket_.flush();
    }

    // Sends one line and waits for its answer; prompt lines that come
    // meanwhile are kept.
    QJsonObject call(const QJsonObject& request)
    {
        send(request);
        QJsonObject answer;
        waitUntil([&] {
            buffer_ += socket_.readAll();
            for (qsizetype nl = buffer_.indexOf('\n'); nl >= 0; nl = buffer_.indexOf('\n')) {
                const QJsonObject line = QJsonDocument::fromJson(buffer_.left(nl)).object();
                buffer_.remove(0, nl + 1);
                if (line.contains(QStringLiteral("prompt")))
                    prompts << line.value(QStringLiteral("text")).toString();
                else
                    answer = line;
            }
            return !answer.isEmpty();
        }, 20000);
        return answer;
    }

    static QJsonObject command(const char* verb, const char* path)
    {
        return {{QStringLiteral("ui"), QLatin1String(verb)}, {QStringLiteral("path"), QLatin1String(path)}};
    }
    QJsonObject ui(const char* verb, const char* path) { return call(command(verb, path)); }

    QStringList prompts;

private:
    QLocalSocket socket_;
    QByteArray buffer_;
};

// The program started in a prepared folder with one DTU in rtuinfo,
// running until the service has started.
struct Desk {
    TempRegistry registry; // the program registers the control here
    QTemporaryDir scratch;
    QString folder = scratch.filePath(QStringLiteral("desk"));
    QProcess program;
    QByteArray output;

    bool start(const QProcessEnvironment& env)
    {
        if (!prepareDesk(folder))
            return false;
        {
            TestDatabase db(folder + QStringLiteral("/quoridesk.sqlite"));
            db.addRtu(QStringLiteral("DTU00001"), QStringLiteral("123456"), QStringLiteral("一号楼"));
        }
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(folder);
        QObject::connect(&program, &QProcess::readyReadStandardOutput, [this] { output += program.readAllStandardOutput(); });
        // The build puts the programs beside the test programs.
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quoridesk"), {});
        return program.waitForStarted(10000)
            && waitUntil([&] { return printed(QStringLiteral(" 服务启动成功,服务端口号=65000")); }, 30000);
    }
    bool printed(const QString& text) const { return QString::fromUtf8(output).contains(text); }
    ~Desk()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }
};

QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORI_COM1"), QStringLiteral("/nonexistent/com1"));
    return env;
}

} // namespace

TEST(ProgramTest, AnOpcClientOnPort20000GetsTheDtusValuesAndWritesToIt)
{
    Desk desk;
    ASSERT_TRUE(desk.start(offscreen())) << desk.output.toStdString() << desk.program.readAllStandardError().toStdString();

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
        TestDatabase db(desk.folder + QStringLiteral("/quoridesk.sqlite"));
        EXPECT_TRUE(db.rows(QStringLiteral("select * from writebuf")).isEmpty());
    }
}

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
    QProcessEnvironment env = offscreen();
    const QString socketPath = scratch.filePath(QStringLiteral("ui.sock"));
    env.insert(QStringLiteral("QUORI_UI_DRIVER"), socketPath);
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

    // From outside through the window driver: the list and the log, exit
    // refused while the service runs, then stop and exit.
    Driver driver;
    ASSERT_TRUE(driver.connect(socketPath));
    const QJsonArray rows = driver.ui("get", "frmMain/ListView1").value(QStringLiteral("ret")).toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("DTU00001"));
    EXPECT_EQ(rows[0].toArray()[18].toString(), QStringLiteral("一号楼"));
    const QJsonArray lines = driver.ui("get", "frmMain/Memo1").value(QStringLiteral("ret")).toArray();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].toString().endsWith(QStringLiteral(" 服务启动成功,服务端口号=65000")));

    EXPECT_EQ(driver.ui("click", "frmMain/MenuExit").value(QStringLiteral("ret")), QJsonValue::Null);
    EXPECT_EQ(driver.prompts, QStringList{QStringLiteral("请先停止服务，才能退出")});
    EXPECT_EQ(program.state(), QProcess::Running);
    driver.ui("click", "frmMain/btStopService");
    EXPECT_TRUE(dtu.waitClosed());
    driver.send(Driver::command("click", "frmMain/MenuExit")); // the program ends: no answer to wait for
    EXPECT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(10000);
    }
}
