#pragma once
// The built quoridesk program in a working folder of its own, prepared by
// its script as the run command prepares it, without a display, operated
// from outside the process: through its window driver socket, its printed
// log, and its fixed ports (the console's tests run each in a network
// namespace of their own).
#include "ConsoleFixture.h"
#include "support/DrivenProgram.h"

#include "engine/protocol/DtuPackets.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace consoletest {

inline bool PrepareDesk(const QString& folder)
{
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(QUORI_PREPARE_DESK), folder});
    return script.waitForFinished(30000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

struct DeskProgram {
    TempRegistry registry; // the program registers the control here
    QTemporaryDir scratch;
    QString folder = scratch.filePath(QStringLiteral("desk"));
    QString database = folder + QStringLiteral("/quoridesk.sqlite");
    QByteArray output; // what it printed; before the program, whose end may still print
    quoritest::DrivenProgram program;

    QStringList dtus{QStringLiteral("DTU00001")}; // registered at the start, password 123456
    // COM1 names a device that does not exist; false: QUORI_COM1 is not set
    // at all, as for a console started by hand.
    bool com1Named = true;

    // The folder prepared, with the DTUs in rtuinfo.
    bool prepare()
    {
        if (!PrepareDesk(folder))
            return false;
        TestDatabase db(database);
        for (const QString& id : dtus)
            db.addRtu(id, QStringLiteral("123456"));
        return true;
    }
    // Starts the program in the folder with the settings and waits until
    // its service runs.
    bool start(const QProcessEnvironment& settings = {})
    {
        QObject::connect(&program.process, &QProcess::readyReadStandardOutput,
                         [this] { output += program.process.readAllStandardOutput(); });
        QProcessEnvironment env = settings;
        if (!com1Named)
            program.unset << QStringLiteral("QUORI_COM1");
        else if (!env.contains(QStringLiteral("QUORI_COM1")))
            env.insert(QStringLiteral("QUORI_COM1"), QStringLiteral("/nonexistent/com1"));
        return program.start(quoritest::BuiltProgram(QStringLiteral("quoridesk")), {}, folder, env)
            && quoritest::waitUntil([&] { return printed(QStringLiteral(" 服务启动成功,服务端口号=65000")); }, 30000);
    }
    bool printed(const QString& text) const { return QString::fromUtf8(output).contains(text); }
    int timesPrinted(const QString& text) const { return int(QString::fromUtf8(output).count(text)); }
};

// The program started, with its DTU DTU00001 logging in on the service
// port and OPC clients on the fixed port 20000.
struct DeskOpcTest : ::testing::Test {
    static constexpr int kOpcPort = 20000;
    // What `DTU00001.DO1=1`, `.DO1=0` and `.DO2=1` send the DTU.
    inline static const QByteArray kOutput1High = QByteArray::fromHex("0300010001");
    inline static const QByteArray kOutput1Low = QByteArray::fromHex("0300010000");
    inline static const QByteArray kOutput2High = QByteArray::fromHex("0300020002");
    DeskProgram desk;
    quoritest::ScriptedTcpDtu dtu;

    void SetUp() override
    {
        ASSERT_TRUE(desk.prepare());
        ASSERT_TRUE(desk.start()) << desk.output.toStdString();
    }

    // The DTU logged in, its login reply and input request taken.
    void login()
    {
        ASSERT_TRUE(dtu.connect(kServicePort));
        dtu.login("DTU00001", "123456");
        ASSERT_TRUE(quoritest::waitUntil([&] { return dtu.packets.size() >= 2; }, 10000));
        dtu.packets.clear();
    }
    // A packet the DTU got as the test compares it: a remote frame's
    // payload, a data packet whole ('Z' and its bytes).
    static QByteArray payloadOf(const QByteArray& packet)
    {
        return packet.startsWith('Z') ? packet : ParseRemotePacket(packet).payload;
    }
    // The payload of the next packet the DTU gets.
    QByteArray nextPayload()
    {
        QByteArray packet;
        if (!dtu.next(packet, 10000))
            return "(none)";
        return payloadOf(packet);
    }
    // Every payload the DTU gets before a marker that the client writes
    // after what it wrote so far: what its commands sent, and nothing more.
    QList<QByteArray> payloadsBeforeMarker(OpcClient& opc, int ms = 30000)
    {
        const QByteArray marker = "Zmarker";
        opc.send("\r\nDTU00001.COMSTR=marker\r\n");
        QList<QByteArray> payloads;
        QElapsedTimer t;
        t.start();
        for (QByteArray packet;;) {
            const int left = int(ms - t.elapsed());
            if (left <= 0 || !dtu.next(packet, left)) {
                payloads << "(no marker)";
                return payloads;
            }
            if (packet == marker)
                return payloads;
            payloads << payloadOf(packet);
        }
    }
    int writebufCount()
    {
        TestDatabase db(desk.database);
        return db.rows(QStringLiteral("select count(*) from writebuf")).value(0).value(0).toInt();
    }
    // The program's log line printed for each client that connects.
    int connects() const { return desk.timesPrinted(QStringLiteral("OPC Server建立连接")); }
};

} // namespace consoletest
