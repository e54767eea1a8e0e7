// The standard-DTU dialog driven from outside the process, as an operator
// would use it: the script host opens it for a configuration device on
// loopback and operates it with {"ui":...} and {"answer":...} lines.
#include "com/TempRegistry.h"
#include "support/ConfigDevice.h"
#include "support/LoopWait.h"
#include "support/ScriptHostProcess.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

using quoritest::ConfigDevice;
using quoritest::JsonLine;
using quoritest::ScriptHostProcess;

namespace {

QJsonObject Ret(const QJsonValue& v)
{
    return QJsonObject{{QStringLiteral("ret"), v}};
}

struct ScriptUiTest : ::testing::Test {
    TempRegistry registry; // the host inherits QUORI_REGISTRY
    ScriptHostProcess host{ScriptHostProcess::Events::SetAside};
    std::unique_ptr<ConfigDevice> device;

    // The host's control initialised with the DTU added and its service
    // started; a configuration device of the version logged in as the DTU.
    void startWithDevice(const char* id, const char* version)
    {
        ASSERT_TRUE(QFileInfo::exists(quoritest::ScriptHostPath()));
        ASSERT_TRUE(host.process.waitForStarted(10000));
        ASSERT_EQ(JsonLine(host.ask(R"({"call":"Init"})")), R"({"out":[],"ret":0})");
        ASSERT_EQ(JsonLine(host.ask(QStringLiteral(R"({"call":"AddDTU","args":["%1","123456"]})")
                                        .arg(QLatin1String(id))
                                        .toUtf8())),
                  R"({"out":[],"ret":0})");
        const int port = host.startService();
        ASSERT_NE(port, 0);
        device = std::make_unique<ConfigDevice>(id, "123456", version);
        ASSERT_TRUE(device->login(port));
    }
};

} // namespace

TEST_F(ScriptUiTest, AnOperatorDrivesTheDialogThroughTheScriptHost)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice("ABC00001", "BVT300 AE V2"));
    device->onHex("3001", ConfigDevice::Ack());
    device->onHex("4F", ConfigDevice::Late(1500, QByteArray::fromHex("A000023001")));
    device->otherwise(ConfigDevice::Hex("A0"));

    EXPECT_EQ(JsonLine(host.ask(R"({"call":"RemoteCfg","args":["ABC00001"]})")), R"({"out":[],"ret":null})");
    bool listed = false;
    for (const QJsonValue& w : host.ask(R"({"ui":"windows"})").value("ret").toArray())
        listed |= w.toObject().value("object") == "TfrmRemoteCfg" && w.toObject().value("visible").toBool();
    EXPECT_TRUE(listed);
    // Its first activation rebuilds the table: a row is picked after it.
    ASSERT_TRUE(host.waitActive("TfrmRemoteCfg"));
    EXPECT_EQ(host.ask(R"({"ui":"get","path":"TfrmRemoteCfg/lbDTUInfo"})").value("ret"), "DTUID:ABC00001");

    // A write, as a person picks a row and a value and clicks "设置".
    EXPECT_EQ(host.ask(R"({"ui":"select","path":"TfrmRemoteCfg/ListView1","row":0})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"choose","path":"TfrmRemoteCfg/GComboBox","text":"用户控制模式"})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"click","path":"TfrmRemoteCfg/suiButton2"})"), Ret(QJsonValue::Null));
    EXPECT_EQ(device->requests, QList<QByteArray>({QByteArray::fromHex("3001")}));
    EXPECT_EQ(host.ask(R"({"ui":"get","path":"TfrmRemoteCfg/Memo1"})").value("ret").toArray(),
              QJsonArray({QStringLiteral("下行：30 01 "), QStringLiteral("上行：** "), QStringLiteral("[参数设置成功]")}));
    const QJsonObject grid = host.ask(R"({"ui":"get","path":"TfrmRemoteCfg/ListView1"})");
    EXPECT_EQ(grid.value("ret").toArray().at(0).toArray().at(2), QStringLiteral("用户控制模式"));
    EXPECT_EQ(grid.value("enabled"), true);

    // The reset box, answered "cancel": nothing is sent.
    EXPECT_EQ(host.ask(R"({"answer":"cancel"})"), Ret(QJsonValue::Null));
    host.send(R"({"ui":"click","path":"TfrmRemoteCfg/N6"})");
    EXPECT_EQ(host.nextObject(), QJsonObject({{"prompt", QStringLiteral("提示")},
                                        {"text", QStringLiteral("真的要复位设备吗？")},
                                        {"answer", "cancel"}}));
    EXPECT_EQ(host.nextObject(), Ret(QJsonValue::Null));
    EXPECT_EQ(device->requests.size(), 1);

    // A line that comes while the read waits is answered inside the wait,
    // before the read's own answer.
    host.send(R"({"ui":"click","path":"TfrmRemoteCfg/suiButton14"})");
    quoritest::pump(300);
    host.send(R"({"ui":"get","path":"TfrmRemoteCfg/StatusBar1"})");
    const QJsonObject during = host.nextObject();
    EXPECT_EQ(during.value("ret").toArray().at(3), QStringLiteral("[参数读取中，请稍候...]")) << JsonLine(during);
    EXPECT_EQ(host.nextObject(), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"get","path":"TfrmRemoteCfg/StatusBar1"})").value("ret").toArray().at(3),
              QStringLiteral("[参数读取完毕]"));

    // A check box's command has an "on" of its own: still a window command.
    EXPECT_EQ(host.ask(R"({"ui":"check","path":"TfrmRemoteCfg/CheckBox1","on":false})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"get","path":"TfrmRemoteCfg/Memo1"})").value("visible"), false);
    EXPECT_EQ(host.ask(R"({"ui":"check","path":"TfrmRemoteCfg/CheckBox1","on":true})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"get","path":"TfrmRemoteCfg/Memo1"})").value("visible"), true);

    EXPECT_TRUE(host.ask(R"({"ui":"click","path":"TfrmRemoteCfg/NoSuchButton"})").contains("error"));
    EXPECT_TRUE(host.quit()) << host.process.readAllStandardError().toStdString();
}

TEST_F(ScriptUiTest, LinesThatComeWhileTheIoPanelIsUpOperateIt)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice("EDT00001", "DUZ-E V2.1"));
    device->otherwise(ConfigDevice::Ack());

    EXPECT_EQ(JsonLine(host.ask(R"({"call":"RemoteCfg","args":["EDT00001"]})")), R"({"out":[],"ret":null})");
    ASSERT_TRUE(host.waitActive("TfrmRemoteCfgE"));
    EXPECT_EQ(host.ask(R"({"ui":"select","path":"TfrmRemoteCfgE/ListView1","row":14})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"get","path":"TfrmRemoteCfgE/GLabel"})").value("ret"), QStringLiteral("I/O口参数配置"));
    EXPECT_EQ(host.ask(R"({"ui":"set","path":"TfrmRemoteCfgE/GEdit","text":"0000000000000000"})"), Ret(QJsonValue::Null));

    // "I/O配置" answers once the modal panel is closed; the lines in between
    // operate the panel.
    host.send(R"({"ui":"click","path":"TfrmRemoteCfgE/Button8"})");
    ASSERT_TRUE(host.waitActive("TForm2"));
    EXPECT_EQ(host.ask(R"({"ui":"edit","path":"TForm2/XStringGrid1","row":0,"column":1,"text":"输出"})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"edit","path":"TForm2/XStringGrid1","row":15,"column":3,"text":"上升沿触发"})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"click","path":"TForm2/Button1"})"), Ret(QJsonValue::Null));
    EXPECT_EQ(host.nextObject(), Ret(QJsonValue::Null));
    EXPECT_EQ(host.ask(R"({"ui":"get","path":"TfrmRemoteCfgE/GEdit"})").value("ret"), "0001000080000000");
    EXPECT_TRUE(device->requests.isEmpty());

    EXPECT_EQ(host.ask(R"({"ui":"click","path":"TfrmRemoteCfgE/btWrite"})"), Ret(QJsonValue::Null));
    EXPECT_EQ(device->requests, QList<QByteArray>({QByteArray::fromHex("3A0001000080000000")}));
    EXPECT_TRUE(host.quit()) << host.process.readAllStandardError().toStdString();
}
