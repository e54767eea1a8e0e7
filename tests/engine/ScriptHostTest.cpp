// The script host driven through a pipe: registration, creation through the
// registry, calls by name, events and prompts as JSON lines, against a DTU
// on loopback.
#include "com/TempRegistry.h"
#include "support/LoopWait.h"
#include "support/ScriptedDtu.h"

#include "engine/protocol/LinkProtocol.h"
#include "platform/net/TcpServer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QString scriptHostPath()
{
    QString bin = qEnvironmentVariable("QUORI_BUILD_BIN");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    return bin + QStringLiteral("/quoriscript");
}

// A wide string as the host prints it.
QJsonObject wide(const QString& text, const char* memoryHex)
{
    return QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("hex"), QString::fromLatin1(memoryHex)}};
}

QJsonObject wideAscii(const QString& text)
{
    QByteArray memory;
    for (QChar c : text)
        memory += char(c.unicode()) + QByteArray(1, '\0');
    return QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("hex"), QString::fromLatin1(memory.toHex().toUpper())}};
}

// Objects compared as compact JSON text (keys sorted), readable on failure.
std::string json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

std::string result(const QJsonValue& ret, const QJsonArray& out = {})
{
    return json(QJsonObject{{QStringLiteral("ret"), ret}, {QStringLiteral("out"), out}});
}

class ScriptHostProcess {
public:
    ScriptHostProcess()
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            stdoutBytes += process.readAllStandardOutput();
            for (qsizetype nl = stdoutBytes.indexOf('\n'); nl >= 0; nl = stdoutBytes.indexOf('\n')) {
                lines << stdoutBytes.left(nl);
                stdoutBytes.remove(0, nl + 1);
            }
        });
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(scriptHostPath(), {});
    }
    ~ScriptHostProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void send(const QByteArray& line) { process.write(line + '\n'); }

    // The next line the host printed, parsed.
    QJsonObject nextObject(int ms = 5000)
    {
        if (!quoritest::waitUntil([&] { return !lines.isEmpty(); }, ms))
            return QJsonObject{{QStringLiteral("timeout"), true}};
        return QJsonDocument::fromJson(lines.takeFirst()).object();
    }
    std::string next(int ms = 5000) { return json(nextObject(ms)); }

    QProcess process;
    QByteArray stdoutBytes;
    QList<QByteArray> lines;
};

} // namespace

TEST(ScriptHostTest, DrivesTheControlThroughAPipe)
{
    ASSERT_TRUE(QFileInfo::exists(scriptHostPath())) << scriptHostPath().toStdString();
    TempRegistry registry; // the child inherits QUORI_REGISTRY
    // A port that was free a moment ago, for the service the script starts.
    int port = 0;
    {
        quori::net::TcpServer probe;
        ASSERT_TRUE(probe.listen(0, QStringLiteral("127.0.0.1")));
        port = probe.port();
    }

    ScriptHostProcess host;
    ASSERT_TRUE(host.process.waitForStarted(10000));

    host.send(R"({"call":"GetDTUCount"})");
    const QJsonObject early = host.nextObject(15000);
    EXPECT_TRUE(early.value(QStringLiteral("hr")).toInt() < 0) << json(early);
    EXPECT_EQ(early.value(QStringLiteral("error")).toString(), QStringLiteral("ActiveX控件未初始化"));

    host.send(R"({"call":"Init"})");
    EXPECT_EQ(host.next(), result(0));
    host.send(R"({"call":"AddDTU","args":["ABC00001","123456"]})");
    EXPECT_EQ(host.next(), result(0));
    host.send(QStringLiteral(R"({"call":"StartService","args":[%1]})").arg(port).toUtf8());
    EXPECT_EQ(host.next(), result(0));

    quoritest::ScriptedTcpDtu dtu;
    ASSERT_TRUE(dtu.connect(port));
    dtu.login("ABC00001", "123456");
    QByteArray reply;
    ASSERT_TRUE(dtu.next(reply));
    EXPECT_EQ(host.next(), json({{QStringLiteral("event"), QStringLiteral("OnDTULogin")},
                                 {QStringLiteral("args"),
                                  QJsonArray{wideAscii(QStringLiteral("ABC00001")), wideAscii(QStringLiteral("123456")), 0}}}));
    // The full login carries extra information: its bytes in format 0.
    EXPECT_EQ(host.nextObject().value(QStringLiteral("event")).toString(), QStringLiteral("OnExInfo"));

    // Data in format 0: three bytes in three characters.
    dtu.send(BuildDataPacket(ptData, QByteArray::fromHex("010203")));
    EXPECT_EQ(host.next(), json({{QStringLiteral("event"), QStringLiteral("OnDTUData")},
                                 {QStringLiteral("args"), QJsonArray{wideAscii(QStringLiteral("ABC00001")), 3}}}));
    const QJsonObject dataX = host.nextObject();
    EXPECT_EQ(dataX.value(QStringLiteral("event")).toString(), QStringLiteral("OnDTUDataX"));
    EXPECT_EQ(dataX.value(QStringLiteral("args")).toArray().at(2).toObject().value(QStringLiteral("hex")).toString(),
              QStringLiteral("010203000000"));

    // Read into a string of two characters passed by reference.
    host.send(R"({"call":"ReadData","args":["ABC00001",{"buf":2},3]})");
    EXPECT_EQ(host.next(), result(0, {wide(QString::fromUtf16(u"\u0201\u0003"), "01020300")}));

    host.send("this is not json");
    EXPECT_TRUE(host.nextObject().contains(QStringLiteral("error")));

    host.send(R"({"call":"SendData","args":["ABC00001",{"bytes":"0A0B"},2]})");
    EXPECT_EQ(host.next(), result(2, {wide(QString::fromUtf16(u"\u0B0A"), "0A0B")}));
    QByteArray packet;
    ASSERT_TRUE(dtu.next(packet));
    EXPECT_EQ(packet, QByteArray("Z") + QByteArray::fromHex("0A0B"));

    // A prompt the control shows, answered by default, then the call's line.
    host.send(R"({"call":"RemoteCfg","args":["XYZ00009"]})");
    EXPECT_EQ(host.next(), json({{QStringLiteral("prompt"), QString()},
                                 {QStringLiteral("text"), QStringLiteral("DTU不在线,不能进行远程设置")},
                                 {QStringLiteral("answer"), QStringLiteral("ok")}}));
    EXPECT_EQ(host.next(), result(QJsonValue::Null));

    host.send(R"({"quit":true})");
    ASSERT_TRUE(quoritest::waitUntil([&] { return host.process.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(host.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process.exitCode(), 0) << host.process.readAllStandardError().toStdString();
}
