// The standard-DTU dialog driven from outside the process, as an operator
// would use it: the script host opens it for a configuration device on
// loopback and operates it with {"ui":...} and {"answer":...} lines.
#include "com/TempRegistry.h"
#include "support/ConfigDevice.h"
#include "support/LoopWait.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QString ScriptHostPath()
{
    QString bin = qEnvironmentVariable("QUORI_BUILD_BIN");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    return bin + QStringLiteral("/quoriscript");
}

std::string Text(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// The host's lines, events set aside.
class Host {
public:
    Host()
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            buffer += process.readAllStandardOutput();
            for (qsizetype nl = buffer.indexOf('\n'); nl >= 0; nl = buffer.indexOf('\n')) {
                const QJsonObject line = QJsonDocument::fromJson(buffer.left(nl)).object();
                buffer.remove(0, nl + 1);
                if (!line.contains(QStringLiteral("event")))
                    lines << line;
            }
        });
        process.start(ScriptHostPath(), {});
    }
    ~Host()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    void send(const QByteArray& line) { process.write(line + '\n'); }
    QJsonObject next(int ms = 15000)
    {
        if (!quoritest::waitUntil([&] { return !lines.isEmpty(); }, ms))
            return QJsonObject{{QStringLiteral("timeout"), true}};
        return lines.takeFirst();
    }
    QJsonObject ask(const QByteArray& line)
    {
        send(line);
        return next();
    }

    QProcess process;
    QByteArray buffer;
    QList<QJsonObject> lines;
};

QJsonObject Ret(const QJsonValue& v)
{
    return QJsonObject{{QStringLiteral("ret"), v}};
}

// Starts the host's service; the service binds the port itself, so a port
// in use is another try. 0 when none was taken.
int StartService(Host& host)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int candidate = 20000 + int(QRandomGenerator::global()->bounded(40000));
        const QJsonObject r = host.ask(QStringLiteral(R"({"call":"StartService","args":[%1]})").arg(candidate).toUtf8());
        if (r.value("ret").toInt() == 0)
            return candidate;
    }
    return 0;
}

} // namespace

TEST(ScriptUiTest, AnOperatorDrivesTheDialogThroughTheScriptHost)
{
    ASSERT_TRUE(QFileInfo::exists(ScriptHostPath()));
    TempRegistry registry;
    Host host;
    ASSERT_TRUE(host.process.waitForStarted(10000));
    ASSERT_EQ(Text(host.ask(R"({"call":"Init"})")), R"({"out":[],"ret":0})");
    ASSERT_EQ(Text(host.ask(R"({"call":"AddDTU","args":["ABC00001","123456"]})")), R"({"out":[],"ret":0})");
    const int port = StartService(host);
    ASSERT_NE(port, 0);

    quoritest::ConfigDevice device("ABC00001", "123456", "BVT300 AE V2");
    ASSERT_TRUE(device.login(port));
    device.onHex("3001", quoritest::ConfigDevice::Ack());
    device.onHex("4F", quoritest::ConfigDevice::Late(1500, QByteArray::fromHex("A000023001")));
    device.otherwise(quoritest::ConfigDevice::Hex("A0"));

    EXPECT_EQ(Text(host.ask(R"({"call":"RemoteCfg","args":["ABC00001"]})")), R"({"out":[],"ret":null})");
    bool listed = false;
    for (const QJsonValue& w : host.ask(R"({"ui":"windows"})").value("ret").toArray())
        listed |= w.toObject().value("object") == "TfrmRemoteCfg" && w.toObject().value("visible").toBool();
    EXPECT_TRUE(listed);
    EXPECT_EQ(host.ask(R"({"ui":"get","path":"TfrmRemoteCfg/lbDTUInfo"})").value("ret"), "DTUID:ABC00001");

    // A write, as a person picks a row and a value and clicks "设置".
    EXPECT_EQ(host.ask(R"({"ui":"select","path":"TfrmRemoteCfg/ListView1","row":0})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"choose","path":"TfrmRemoteCfg/GComboBox","text":"用户控制模式"})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"click","path":"TfrmRemoteCfg/suiButton2"})"), Ret(QJsonValue::Null));
    EXPECT_EQ(device.requests, QList<QByteArray>({QByteArray::fromHex("3001")}));
    EXPECT_EQ(host.ask(R"({"ui":"get","path":"TfrmRemoteCfg/Memo1"})").value("ret").toArray(),
              QJsonArray({QStringLiteral("下行：30 01 "), QStringLiteral("上行：F0 "), QStringLiteral("[参数设置成功]")}));
    const QJsonObject grid = host.ask(R"({"ui":"get","path":"TfrmRemoteCfg/ListView1"})");
    EXPECT_EQ(grid.value("ret").toArray().at(0).toArray().at(2), QStringLiteral("用户控制模式"));
    EXPECT_EQ(grid.value("enabled"), true);

    // The reset box, answered "cancel": nothing is sent.
    EXPECT_EQ(host.ask(R"({"answer":"cancel"})"), Ret(QJsonValue::Null));
    host.send(R"({"ui":"click","path":"TfrmRemoteCfg/N6"})");
    EXPECT_EQ(host.next(), QJsonObject({{"prompt", QStringLiteral("提示")},
                                        {"text", QStringLiteral("真的要复位设备吗？")},
                                        {"answer", "cancel"}}));
    EXPECT_EQ(host.next(), Ret(QJsonValue::Null));
    EXPECT_EQ(device.requests.size(), 1);

    // A line that comes while the read waits is answered inside the wait,
    // before the read's own answer.
    host.send(R"({"ui":"click","path":"TfrmRemoteCfg/suiButton14"})");
    quoritest::pump(300);
    host.send(R"({"ui":"get","path":"TfrmRemoteCfg/StatusBar1"})");
    const QJsonObject during = host.next();
    EXPECT_EQ(during.value("ret").toArray().at(3), QStringLiteral("[参数读取中，请稍候...]")) << Text(during);
    EXPECT_EQ(host.next(), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"get","path":"TfrmRemoteCfg/StatusBar1"})").value("ret").toArray().at(3),
              QStringLiteral("[参数读取完毕]"));

    EXPECT_TRUE(host.ask(R"({"ui":"click","path":"TfrmRemoteCfg/NoSuchButton"})").contains("error"));
    host.send(R"({"quit":true})");
    ASSERT_TRUE(quoritest::waitUntil([&] { return host.process.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(host.process.exitCode(), 0) << host.process.readAllStandardError().toStdString();
}

TEST(ScriptUiTest, LinesThatComeWhileTheIoPanelIsUpOperateIt)
{
    ASSERT_TRUE(QFileInfo::exists(ScriptHostPath()));
    TempRegistry registry;
    Host host;
    ASSERT_TRUE(host.process.waitForStarted(10000));
    ASSERT_EQ(Text(host.ask(R"({"call":"Init"})")), R"({"out":[],"ret":0})");
    ASSERT_EQ(Text(host.ask(R"({"call":"AddDTU","args":["EDT00001","123456"]})")), R"({"out":[],"ret":0})");
    const int port = StartService(host);
    ASSERT_NE(port, 0);
    quoritest::ConfigDevice device("EDT00001", "123456", "DUZ-E V2.1");
    ASSERT_TRUE(device.login(port));
    device.otherwise(quoritest::ConfigDevice::Ack());

    EXPECT_EQ(Text(host.ask(R"({"call":"RemoteCfg","args":["EDT00001"]})")), R"({"out":[],"ret":null})");
    EXPECT_EQ(host.ask(R"({"ui":"select","path":"TfrmRemoteCfgE/ListView1","row":14})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"get","path":"TfrmRemoteCfgE/GLabel"})").value("ret"), QStringLiteral("I/O口参数配置"));
    EXPECT_EQ(host.ask(R"({"ui":"set","path":"TfrmRemoteCfgE/GEdit","text":"0000000000000000"})"), Ret(QJsonValue::Null));

    // "I/O配置" answers once the modal panel is closed; the lines in between
    // operate the panel.
    host.send(R"({"ui":"click","path":"TfrmRemoteCfgE/Button8"})");
    EXPECT_EQ(host.ask(R"({"ui":"edit","path":"TForm2/XStringGrid1","row":0,"column":1,"text":"输出"})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"edit","path":"TForm2/XStringGrid1","row":15,"column":3,"text":"上升沿触发"})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"click","path":"TForm2/Button1"})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.next(), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"get","path":"TfrmRemoteCfgE/GEdit"})").value("ret"), "0001000080000000");
    EXPECT_TRUE(device.requests.isEmpty());

    EXPECT_EQ(host.ask(R"({"ui":"click","path":"TfrmRemoteCfgE/btWrite"})"), Ret(QJsonValue::Null));
    EXPECT_EQ(device.requests, QList<QByteArray>({QByteArray::fromHex("3A0001000080000000")}));
    host.send(R"({"quit":true})");
    ASSERT_TRUE(quoritest::waitUntil([&] { return host.process.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(host.process.exitCode(), 0) << host.process.readAllStandardError().toStdString();
}
