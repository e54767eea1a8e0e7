// The run command's start of the console: the serial relay's COM1 stays
// closed unless QUORI_COM1 names its device (on many servers the first
// serial port is the kernel's console); a named device is relayed as the
// console always relays it. And the README's walk-through, step by step
// with the built programs: a row added, the console started, the virtual
// DTU started without a display and operated through its window driver, a
// DTU logged in, its meter record on port 20000, and a command from there
// arriving at the virtual DTU.
#include "RunCommandDesk.h"

#include "support/DrivenProgram.h"
#include "support/OpenDevices.h"
#include "support/PtyPair.h"

using namespace consoletest;
using quoritest::waitUntil;

TEST(RunCommand, StartsTheConsoleWithCom1ClosedUnlessQuoriCom1NamesADevice)
{
    {
        RunCommandDesk desk;
        ASSERT_TRUE(desk.start()) << desk.output.toStdString(); // prepares its folder itself
        EXPECT_TRUE(desk.printed(QStringLiteral(" 串口COM1未打开:未指定设备(QUORI_COM1)"))) << desk.output.toStdString();
        EXPECT_EQ(quoritest::OpenTtyDevices(desk.process.processId()), QStringList());
        EXPECT_TRUE(desk.stop());
    }

    // A device named: what it writes reaches the OPC clients.
    PtyPair com1;
    ASSERT_TRUE(com1.isOpen());
    RunCommandDesk desk;
    QProcessEnvironment settings;
    settings.insert(QStringLiteral("QUORI_COM1"), com1.slavePath());
    ASSERT_TRUE(desk.start(settings)) << desk.output.toStdString();
    OpcClient opc;
    ASSERT_TRUE(opc.connect(20000));
    ASSERT_TRUE(waitUntil([&] { return desk.printed(QStringLiteral("OPC Server建立连接")); }, 10000));
    ASSERT_TRUE(com1.write("level=12.5"));
    EXPECT_TRUE(opc.waitFor("level=12.5\r\n\r\n", 10000)) << opc.received.toStdString();
    EXPECT_TRUE(desk.stop());
}

TEST(WalkThrough, ADtuLogsInItsMeterRecordReachesPort20000AndACommandReachesIt)
{
    // The row, added to the folder the first start made.
    RunCommandDesk desk;
    ASSERT_TRUE(desk.prepare());
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {desk.database,
                  QStringLiteral("insert into rtuinfo (RTUID, password, addr) values ('DTU00001', '123456', 'pump house')")});
    ASSERT_TRUE(sqlite.waitForFinished(10000) && sqlite.exitCode() == 0) << sqlite.readAllStandardError().toStdString();
    ASSERT_TRUE(desk.start()) << desk.output.toStdString();

    // An OPC client on port 20000 from the start.
    OpcClient reader;
    ASSERT_TRUE(reader.connect(20000));

    // The virtual DTU without a display, operated through its driver.
    quoritest::DrivenProgram sim;
    sim.withoutDisplay = true;
    QByteArray simPrinted;
    QObject::connect(&sim.process, &QProcess::readyReadStandardOutput,
                     [&] { simPrinted += sim.process.readAllStandardOutput(); });
    const auto simSaid = [&](const QString& text) { return QString::fromUtf8(simPrinted).contains(text); };
    ASSERT_TRUE(sim.start(quoritest::BuiltProgram(QStringLiteral("quorisim"))));
    const QJsonObject done{{QStringLiteral("ret"), QJsonValue::Null}};
    EXPECT_EQ(sim.ui("set", "TForm1/Edit9", {{"text", "DTU00001"}}), done);
    EXPECT_EQ(sim.ui("set", "TForm1/Edit10", {{"text", "123456"}}), done);
    EXPECT_EQ(sim.ui("click", "TForm1/btlogon"), done);
    EXPECT_TRUE(waitUntil([&] { return desk.printed(QStringLiteral(" 收到登录包,dtuid=DTU00001,密码=******,登录成功")); }, 10000))
        << desk.output.toStdString();
    EXPECT_TRUE(waitUntil([&] { return simSaid(QStringLiteral(" 登陆成功")); }, 10000)) << simPrinted.toStdString();
    EXPECT_TRUE(reader.waitFor("DTU00001.OnLine=1\r\n\r\n", 10000)) << reader.received.toStdString();

    // A meter record: pressure 0.123, temperature 25, total 100, flow 12.345.
    EXPECT_EQ(sim.ui("check", "TForm1/cbHex", {{"on", true}}), done);
    EXPECT_EQ(sim.ui("set", "TForm1/edit6",
                     {{"text", "0000000000000000003DFBE76D41C8000000000000000000000000006400003039"}}),
              done);
    EXPECT_EQ(sim.ui("click", "TForm1/btData"), done);
    for (const QByteArray line : {QByteArray("DTU00001.Pressure=0.123000003397465\r\n\r\n"),
                                  QByteArray("DTU00001.Temperature=25\r\n\r\n"),
                                  QByteArray("DTU00001.WMeterSum=100\r\n\r\n"),
                                  QByteArray("DTU00001.FlowRate=12.3450002670288\r\n\r\n")})
        EXPECT_TRUE(reader.waitFor(line, 10000)) << line.toStdString() << " in\n" << reader.received.toStdString();

    // A command from another OPC client.
    OpcClient writer;
    ASSERT_TRUE(writer.connect(20000));
    writer.send("DTU00001.COMSTR=hi\r\n");
    // HEX is ticked: the bytes in hex, then as text.
    EXPECT_TRUE(waitUntil([&] { return simSaid(QStringLiteral(" 收到中心给COM1数据:{6869}hi")); }, 10000))
        << simPrinted.toStdString();

    EXPECT_TRUE(desk.stop());
}
