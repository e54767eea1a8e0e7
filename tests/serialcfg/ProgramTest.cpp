// The built quoricfg operated from outside through its window driver,
// against a serial configuration device on a pseudo-terminal pair.
#include "support/DrivenProgram.h"
#include "support/OpenDevices.h"
#include "support/SerialConfigDevice.h"
#include "support/TwoByteAnswers.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace quoritest;
using quoritest::TwoByte::Record;
using quoritest::TwoByte::ReadRequest;
using quoritest::TwoByte::WriteRequest;

// The device answers by exact request bytes: each on() pairs one request with its reply, and any
// request none of them matches gets the otherwise() reply, a read reply with no records.
TEST(QuoricfgProgram, ReadsWritesAndResetsADeviceWhenDrivenFromOutside)
{
    SerialConfigDevice device;
    ASSERT_TRUE(device.isOpen());
    // The empty read request is answered with two records: 0x0030's serial text and 0x0049's
    // single byte 2, which the table below must show as its caption text.
    device.on(ReadRequest({}), SerialFrame::ReadReply(Record(0x0030, "ABC00001") + Record(0x0049, QByteArray(1, 2))));
    // 0x0056's value FFFF is a signed word, so the table shows it as -1 rather than 65535.
    device.on(ReadRequest({0x0050, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005C, 0xF000}),
              SerialFrame::ReadReply(Record(0x0056, QByteArray::fromHex("FFFF"))));
    device.on(WriteRequest(0x0059, "kPa"), SerialFrame::Ack());
    device.on(QByteArray::fromHex("E006"), SerialFrame::Ack());
    device.otherwise(SerialFrame::ReadReply({}));

    DrivenProgram tool;
    QProcessEnvironment env;
    // The tool opens COM1 on whatever device this variable names, here the pseudo-terminal's end.
    env.insert(QStringLiteral("QUORI_COM1"), device.path());
    ASSERT_TRUE(tool.start(BuiltProgram("quoricfg"), {}, {}, env));
    // Each listed window is an object with its object name under "object"; both the main window
    // and the file transfer window must exist after start.
    const QJsonArray windows = tool.command({{"ui", "windows"}}).value("ret").toArray();
    QStringList names;
    for (const QJsonValue& w : windows)
        names << w.toObject().value("object").toString();
    EXPECT_TRUE(names.contains("TForm1")) << names.join(' ').toStdString();
    EXPECT_TRUE(names.contains("TfrmFileTest")) << names.join(' ').toStdString();
    // Activation rebuilds the table: the read goes after it.
    ASSERT_TRUE(tool.waitActive("TForm1"));

    tool.ui("click", "TForm1/btRead");
    const QJsonArray rows = tool.ui("get", "TForm1/ListView1").value("ret").toArray();
    // Table rows are arrays with the caption in column 0 and the value in column 2; a missing
    // caption yields "(no row)" so the failure message stays readable.
    auto valueOf = [&](const QString& caption) {
        for (const QJsonValue& r : rows)
            if (r.toArray().at(0).toString() == caption)
                return r.toArray().at(2).toString();
        return QStringLiteral("(no row)");
    };
    EXPECT_EQ(valueOf("30"), "ABC00001");
    EXPECT_EQ(valueOf("49"), QStringLiteral("有心跳包，中心应答"));
    EXPECT_EQ(valueOf("56"), "-1");
    // Panel 3 of the status bar carries the outcome of the last operation; panel 1 carries the
    // port's state.
    EXPECT_EQ(tool.ui("get", "TForm1/StatusBar1").value("ret").toArray().at(3).toString(), QStringLiteral("[参数读取完毕]"));
    // The read ends after three requests, so requests 0 to 2 are the read, index 3 is the write
    // and index 4 the reset.
    EXPECT_EQ(device.requests.size(), 3);

    int row = -1;
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].toArray().at(0).toString() == "59")
            row = r;
    ASSERT_GE(row, 0);
    tool.ui("select", "TForm1/ListView1", {{"row", row}});
    tool.ui("set", "TForm1/GEdit", {{"text", "kPa"}});
    tool.ui("click", "TForm1/btWrite");
    EXPECT_EQ(tool.ui("get", "TForm1/StatusBar1").value("ret").toArray().at(3).toString(), QStringLiteral("[参数设置成功]"));
    EXPECT_EQ(device.requests.value(3), WriteRequest(0x0059, "kPa"));

    // The confirmation box's answer is queued before the click that shows it, because the click
    // waits on the box.
    tool.command({{"answer", "ok"}});
    tool.ui("click", "TForm1/N6");
    EXPECT_EQ(tool.ui("get", "TForm1/StatusBar1").value("ret").toArray().at(3).toString(), QStringLiteral("[复位设备成功]"));
    ASSERT_EQ(tool.prompts.size(), 1);
    EXPECT_EQ(tool.prompts[0].value("text").toString(), QStringLiteral("真的要复位设备吗？"));
    EXPECT_EQ(device.requests.value(4), QByteArray::fromHex("E006"));
}

TEST(QuoricfgProgram, ABoxShownBeforeAnyoneDrivesItIsReportedToTheFirstClientAndPrinted)
{
    // The port's box comes at start, before a client can connect.
    DrivenProgram tool;
    QProcessEnvironment env;
    env.insert(QStringLiteral("QUORI_COM1"), QStringLiteral("/nonexistent/tty"));
    ASSERT_TRUE(tool.start(BuiltProgram("quoricfg"), {}, {}, env));
    ASSERT_TRUE(tool.waitActive("TForm1"));
    ASSERT_EQ(tool.prompts.size(), 1);
    // The box was shown before any client connected, so it is reported once the first client
    // connects, together with the "ok" it was answered with.
    EXPECT_EQ(tool.prompts[0],
              QJsonObject({{"prompt", "quoricfg"}, {"text", "Cannot open device COM1 (/nonexistent/tty)"}, {"answer", "ok"}}));
    EXPECT_EQ(tool.ui("get", "TForm1/StatusBar1").value("ret").toArray().at(1).toString(), QStringLiteral("COM1打开失败"));
    QByteArray printed;
    // Each readAllStandardOutput call returns only new output, so it is gathered across polls
    // until the whole printed line is present.
    EXPECT_TRUE(waitUntil([&] {
        printed += tool.process.readAllStandardOutput();
        return printed.contains("[quoricfg] Cannot open device COM1 (/nonexistent/tty)\n");
    })) << printed.toStdString();
}

// On a server without a display the tool runs all the same, on Qt's
// offscreen platform, operated through its window driver.
TEST(QuoricfgProgram, StartsWithoutADisplay)
{
    DrivenProgram tool;
    tool.withoutDisplay = true;
    QProcessEnvironment env;
    env.insert(QStringLiteral("QUORI_COM1"), QStringLiteral("/nonexistent/tty"));
    ASSERT_TRUE(tool.start(BuiltProgram("quoricfg"), {}, {}, env)) << tool.process.errorString().toStdString();
    QStringList names;
    for (const QJsonValue& w : tool.command({{"ui", "windows"}}).value("ret").toArray())
        names << w.toObject().value("object").toString();
    EXPECT_TRUE(names.contains("TForm1")) << names.join(' ').toStdString();
}

// COM1 is opened only when someone named its device: on many servers the
// first serial port is the kernel's console. Started without QUORI_COM1,
// the tool opens no serial device and its box and port status say why.
TEST(QuoricfgProgram, WithoutQuoriCom1NoSerialDeviceIsOpenedAndTheToolSaysSo)
{
    DrivenProgram tool;
    tool.withoutDisplay = true;
    // The variable is removed from the environment the tool inherits, not just left empty.
    tool.unset << QStringLiteral("QUORI_COM1");
    ASSERT_TRUE(tool.start(BuiltProgram("quoricfg")));
    ASSERT_TRUE(tool.waitActive("TForm1"));
    ASSERT_EQ(tool.prompts.size(), 1);
    EXPECT_EQ(tool.prompts[0].value("text").toString(), QStringLiteral("Cannot open device COM1 (no device: set QUORI_COM1)"));
    EXPECT_EQ(tool.ui("get", "TForm1/StatusBar1").value("ret").toArray().at(1).toString(), QStringLiteral("COM1打开失败"));
    // No tty device may appear among the process's open files.
    EXPECT_EQ(OpenTtyDevices(tool.process.processId()), QStringList());
}
