// The console's handlers of the control's events, driven by DTUs over
// loopback through the real control and its connection point.
#include "ConsoleFixture.h"

#include "console/OpcBadLines.h"

#include "engine/DTUChannel.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"

#include "platform/codec/Cp936.h"

#include <QLineEdit>
#include <functional>
#include <map>

using namespace consoletest;
using quoritest::waitUntil;

namespace {

// The ID as text, for rtuinfo, the list and OPC lines.
const QString kId = QStringLiteral("DTU00001");
// The same ID as the raw bytes the protocol packets carry.
const QByteArray kRawId = "DTU00001";
const QByteArray kPassword = "123456";

// A DTU's remote reply of the extension channel.
QByteArray expansionReply(const QByteArray& payload)
{
    // Wraps the payload in a remote packet of the extension type, carrying this DTU's ID and
    // password, the way a DTU answers the center.
    return BuildRemotePacket(rtExpansion, kRawId, kPassword, payload);
}

} // namespace

// Fixture: the console is started with DTU00001 registered and logged in over TCP. Its login reply
// has been read, and the input request is waiting in the DTU's queue.
struct OnlineConsoleTest : ConsoleTest {
    std::unique_ptr<quoritest::ScriptedTcpDtu> dtu;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        prepareFolder();
        // leafinfo holds two nodes for DTU00001 (Pressure, then FlowRate) and one for DTU00002, so
        // a disconnect must send "BAD" lines for DTU00001's two nodes only.
        db->addRtu(kId, QString::fromLatin1(kPassword), QStringLiteral("一号楼"));
        db->exec(QStringLiteral("insert into leafinfo (RTUID, LeafName) values (?, ?), (?, ?), (?, ?)"),
                 {kId, QStringLiteral("Pressure"), QStringLiteral("DTU00002"), QStringLiteral("Other"), kId,
                  QStringLiteral("FlowRate")});
        // start() must come after the rows, because the registry loads at start.
        start();
        // The tests tick themselves: a tick between an event and the look
        // at what it queued would hand the lines on and mark the row idle.
        main().Timer1().stop();
        // The login reply is taken here; the input request is only waited for and stays queued, so
        // tests can read it with nextRemote.
        dtu = loginDtu(kRawId);
        QByteArray reply;
        ASSERT_TRUE(dtu->next(reply)); // the login reply
        ASSERT_TRUE(waitUntil([&] { return dtu->packets.size() >= 1; })); // the input request
        // Boxes shown during setup do not count against the tests.
        prompts.clear();
    }

    // Waits for the next packet the center sends and parses it as a remote
    // request.
    RemotePacketFields nextRemote()
    {
        // EXPECT rather than ASSERT: when no packet comes, the test records a failure and parses
        // an empty packet.
        QByteArray packet;
        EXPECT_TRUE(dtu->next(packet));
        return ParseRemotePacket(packet);
    }

    // Sends a packet and waits until the log has grown by `lines` lines.
    void sendAndWait(const QByteArray& packet, int lines)
    {
        // Counts lines, not their text, so lines logged for other reasons while waiting also count
        // toward `lines`.
        const int before = int(log().size());
        dtu->send(packet);
        ASSERT_TRUE(waitUntil([&] { return log().size() >= before + lines; })) << packet.toHex().toStdString();
    }

    // The lines logged since index `from`; a value taken before the action isolates that action's
    // lines.
    QStringList newLines(int from) { return log().mid(from); }
};

// The log's first line is skipped; the login's own line follows it, with the password masked.
TEST_F(OnlineConsoleTest, ASuccessfulLoginIsLoggedMarkedOnlineQueuedRefreshedAndAsksForTheInputs)
{
    EXPECT_EQ(log().mid(1), QStringList{kNow + QStringLiteral(" 收到登录包,dtuid=DTU00001,密码=******,登录成功")});
    EXPECT_EQ(db->onlineOf(kId), QStringLiteral("1"));
    // The login queues exactly two OPC lines, each ending in "\r\n"; the login time is the
    // fixture's fixed clock value kNow.
    EXPECT_EQ(opcLines(),
              (QStringList{QStringLiteral("DTU00001.OnLine=1\r\n"), QStringLiteral("DTU00001.LoginTime=") + kNow + "\r\n"}));
    const int row = list().rowOf(kId);
    EXPECT_EQ(list().stateIcon(row), DtuListModel::Online);
    EXPECT_EQ(list().image(row), DtuListModel::Idle);
    // Phone number, protocol and the DTU's own address and port come from the scripted DTU's
    // login. The peer address is where it connected from, loopback.
    EXPECT_EQ(list().subItem(row, DtuListModel::PhoneNo), QStringLiteral("13800000000"));
    EXPECT_TRUE(list().subItem(row, DtuListModel::Protocol).startsWith(QStringLiteral("TCP")));
    EXPECT_EQ(list().subItem(row, DtuListModel::OwnAddress), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(list().subItem(row, DtuListModel::OwnPort), QStringLiteral("5001"));
    EXPECT_EQ(list().subItem(row, DtuListModel::PeerAddress), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(list().subItem(row, DtuListModel::LogonTime).isEmpty());
    EXPECT_EQ(list().subItem(row, DtuListModel::Address), QStringLiteral("一号楼"));

    // EXPIO (mode 1, map 0, data 0) as a remote request of the extension channel.
    const RemotePacketFields request = nextRemote();
    EXPECT_EQ(request.type, rtExpansion);
    EXPECT_EQ(request.id, kRawId);
    EXPECT_EQ(request.payload.size(), 5);
    EXPECT_EQ(request.payload.mid(1), QByteArray(4, '\0'));
}

TEST_F(OnlineConsoleTest, AFailedLoginOnlyWritesItsLine)
{
    // The outbox is emptied first, so the check at the end shows that the failed logins queue
    // nothing.
    console->frmMain.Outbox().takeAll();
    struct Case {
        QByteArray id, password;
        QString line;
    };
    // DTU00002 is in the table but not in the control, so it is refused as an illegal ID. DTU00003
    // is in the control with password 111111, so 999999 is refused as a wrong password.
    db->addRtu(QStringLiteral("DTU00002"), QStringLiteral("654321"));
    // DTU00002 is in the table but not registered (the registry loads at start).
    control().AddDTU(QStringLiteral("DTU00003"), QStringLiteral("111111"));
    const Case cases[] = {
        {"DTU00003", "999999", QStringLiteral(" 收到登录包,dtuid=DTU00003,密码=******,登录失败,密码错误")},
        {"DTU00002", "654321", QStringLiteral(" 收到登录包,dtuid=DTU00002,密码=******,登录失败,DTUID非法")},
    };
    for (const Case& c : cases) {
        const int before = int(log().size());
        // `other` lives to the end of the iteration, so its connection is still open while the log
        // is read.
        auto other = loginDtu(c.id, c.password);
        ASSERT_TRUE(waitUntil([&] { return log().size() > before; }));
        // pump(100) gives any further lines time to arrive, so the check shows there is exactly
        // one.
        quoritest::pump(100);
        EXPECT_EQ(newLines(before), QStringList{kNow + c.line});
    }
    EXPECT_TRUE(main().Outbox().isEmpty());
    EXPECT_EQ(db->onlineOf(QStringLiteral("DTU00002")), QString());
    EXPECT_TRUE(prompts.shown().isEmpty());
}

TEST_F(OnlineConsoleTest, LogoutAndDisconnectMarkOfflineQueueAndKeepTheDecodedColumns)
{
    const int row = list().rowOf(kId);
    // SentCount and Pressure are set as markers: the logout must clear the first and keep the
    // second.
    list().setSubItem(row, DtuListModel::SentCount, QStringLiteral("7"));
    list().setSubItem(row, DtuListModel::Pressure, QStringLiteral("0.12300"));
    main().Outbox().takeAll();

    int before = int(log().size());
    // A logout queues only OnLine=0: no disconnect time and no "BAD" lines.
    sendAndWait(BuildLogout(kRawId), 1);
    EXPECT_EQ(newLines(before), QStringList{kNow + QStringLiteral(" 收到注销,dtuid=DTU00001")});
    EXPECT_EQ(db->onlineOf(kId), QStringLiteral("0"));
    EXPECT_EQ(takeOpcLines(), QStringList{QStringLiteral("DTU00001.OnLine=0\r\n")});
    EXPECT_EQ(list().stateIcon(row), DtuListModel::Offline);
    EXPECT_EQ(list().image(row), DtuListModel::NoImage);
    // Columns 0 to ReceivedCount inclusive are cleared. The decoded columns after them, such as
    // Pressure and the address, keep their values.
    for (int n = 0; n <= DtuListModel::ReceivedCount; ++n)
        EXPECT_EQ(list().subItem(row, n), QString()) << n;
    EXPECT_EQ(list().subItem(row, DtuListModel::Pressure), QStringLiteral("0.12300"));
    EXPECT_EQ(list().subItem(row, DtuListModel::Address), QStringLiteral("一号楼"));

    // Online again, then the connection drops.
    dtu = loginDtu(kRawId);
    ASSERT_TRUE(waitUntil([&] { return db->onlineOf(kId) == QStringLiteral("1"); }));
    main().Outbox().takeAll();
    before = int(log().size());
    dtu->client.close();
    ASSERT_TRUE(waitUntil([&] { return log().size() > before; }));
    EXPECT_EQ(newLines(before), QStringList{kNow + QStringLiteral(" TCP连接断开,dtuid=DTU00001")});
    EXPECT_EQ(db->onlineOf(kId), QStringLiteral("0"));
    // A dropped connection queues the disconnect time and one "BAD" line for each of the DTU's
    // leafinfo nodes, in the order they were inserted.
    EXPECT_EQ(takeOpcLines(), (QStringList{QStringLiteral("DTU00001.OnLine=0\r\n"),
                                           QStringLiteral("DTU00001.DisconnectTime=") + kNow + "\r\n",
                                           QStringLiteral("DTU00001.Pressure=BAD\r\n"),
                                           QStringLiteral("DTU00001.FlowRate=BAD\r\n")}));
    EXPECT_EQ(list().stateIcon(row), DtuListModel::Offline);
    // The list keeps the DTU after the link drops.
    EXPECT_EQ(captions(), QStringList{kId}); // the list keeps the DTU
}

TEST_F(OnlineConsoleTest, BadLinesThatALockedDatabaseHoldsUpGoOutAtTheFirstTickThatCanReadTheNames)
{
    // Each tick's batch is captured instead of being sent, so even an empty batch is recorded.
    QList<QByteArray> sent; // what each tick hands the OPC clients
    main().setOpcSender([&](const OpcBatch& batch) { sent << batch.bytes; });
    main().Outbox().takeAll();
    const QString locked = QStringLiteral("数据库被锁定,DTU节点的BAD状态稍后发送: ");

    // Another program holds the database while the DTU goes away.
    db->exec(QStringLiteral("begin exclusive"));
    const qsizetype before = log().size();
    dtu->client.close();
    ASSERT_TRUE(waitUntil([&] { return !main().BadLines().waiting().isEmpty(); }));
    EXPECT_EQ(main().BadLines().waiting(), QStringList{kId});
    EXPECT_EQ(takeOpcLines(), (QStringList{QStringLiteral("DTU00001.OnLine=0\r\n"),
                                           QStringLiteral("DTU00001.DisconnectTime=") + kNow + "\r\n"}));
    // A tick while the lock is held sends one empty batch and logs the "locked" notice once.
    main().Timer1Timer(); // still held: nothing yet
    EXPECT_EQ(sent, QList<QByteArray>{QByteArray()});
    EXPECT_EQ(log().mid(before).filter(locked).size(), 1);

    // Free: the next tick sends them.
    db->exec(QStringLiteral("commit"));
    main().Timer1Timer();
    // Once the lock is released, the next tick sends both nodes' lines, each followed by an empty
    // line, and clears the wait.
    EXPECT_EQ(sent.last(), QByteArray("DTU00001.Pressure=BAD\r\n\r\nDTU00001.FlowRate=BAD\r\n\r\n"));
    EXPECT_TRUE(main().BadLines().waiting().isEmpty());
    EXPECT_EQ(db->onlineOf(kId), QStringLiteral("0"));

    // Gone again while it is held, and back before it is free: its items
    // are good again, and get no "BAD".
    dtu = loginDtu(kRawId);
    ASSERT_TRUE(waitUntil([&] { return db->onlineOf(kId) == QStringLiteral("1"); }));
    db->exec(QStringLiteral("begin exclusive"));
    dtu->client.close();
    ASSERT_TRUE(waitUntil([&] { return !main().BadLines().waiting().isEmpty(); }));
    // Logging in again while the lock is held takes the ID off the waiting list, so the ticks
    // after the commit carry no "BAD" for it.
    dtu = loginDtu(kRawId);
    ASSERT_TRUE(waitUntil([&] { return main().BadLines().waiting().isEmpty(); }));
    db->exec(QStringLiteral("commit"));
    sent.clear();
    main().Timer1Timer();
    // Two ticks, two batches: the first sends what the login queued, the second what came after;
    // together they must hold no "BAD".
    main().Timer1Timer();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_FALSE((sent[0] + sent[1]).contains("BAD")) << (sent[0] + sent[1]).toStdString();
    EXPECT_EQ(db->onlineOf(kId), QStringLiteral("1"));
    EXPECT_TRUE(prompts.shown().isEmpty());
}

TEST_F(OnlineConsoleTest, TheOnlineColumnIsSetOnlyWhenExactlyOneRowHasTheId)
{
    // A second row with the same ID. With 'x' in both rows, the check shows the logout wrote
    // neither.
    db->addRtu(kId, QString::fromLatin1(kPassword), QStringLiteral("二号楼"));
    db->exec(QStringLiteral("update rtuinfo set online = 'x'"));
    sendAndWait(BuildLogout(kRawId), 1);
    EXPECT_EQ(db->rows(QStringLiteral("select online from rtuinfo")),
              (QList<QStringList>{{QStringLiteral("x")}, {QStringLiteral("x")}}));
}

TEST_F(OnlineConsoleTest, AHeartbeatSwitchesTheTimerOnAndMarksTheRow)
{
    // Stopping the service stops Timer1 and takes the DTUs offline; restarting does not restart
    // the timer, and stop() makes sure it is off.
    click("btStopService"); // the timer goes off; DTUs go offline
    click("btStartService");
    main().Timer1().stop(); // as if the service had been started from elsewhere
    dtu = loginDtu(kRawId);
    ASSERT_TRUE(waitUntil([&] { return list().stateIcon(0) == DtuListModel::Online; }));
    main().Outbox().takeAll();

    const int before = int(log().size());
    // A heartbeat restarts Timer1, queues only OnLine=1 and shows the heartbeat image.
    sendAndWait(BuildHeartbeat(kRawId), 1);
    EXPECT_TRUE(main().Timer1().isActive());
    EXPECT_EQ(newLines(before), QStringList{kNow + QStringLiteral(" 收到心跳包,dtuid=DTU00001")});
    EXPECT_EQ(takeOpcLines(), QStringList{QStringLiteral("DTU00001.OnLine=1\r\n")});
    EXPECT_EQ(list().image(0), DtuListModel::Heartbeat);
}

TEST_F(OnlineConsoleTest, MeterPayloadsAreLoggedQueuedListedAndSummarised)
{
    struct Case {
        const char* name;
        QByteArray payload;
        QStringList lines;      // after the data line
        QStringList opc;        // after OnLine=1
        QStringList columns;    // 13 to 16
        QString summary;
    };
    // Layout: 9 filler bytes, then 4-byte pressure and temperature, 8 more filler bytes, then
    // 4-byte total and flow; 33 bytes in all. An "AB" packet is too short for any field.
    auto payload = [](const char* pressure, const char* temperature, const char* total, const char* flow) {
        return QByteArray(9, '\x11') + QByteArray::fromHex(pressure) + QByteArray::fromHex(temperature)
            + QByteArray(8, '\x22') + QByteArray::fromHex(total) + QByteArray::fromHex(flow);
    };
    const QString update = QStringLiteral("DTU00001.UpdateTime=") + kNow;
    // Traced from the expectations: 3DFBE76D shows as 0.12300 and 41C80000 as 25; FFFFFFFE is a
    // signed -2; 00003039 (12345) shows as 12.345. FFFFFFFF in a field leaves it out of the log,
    // the OPC lines, the column and the summary.
    const Case cases[] = {
        {"all fields", payload("3DFBE76D", "41C80000", "FFFFFFFE", "00003039"),
         {QStringLiteral("=======数据解析结果============"), QStringLiteral("压力(Mpa)：0.12300"),
          QStringLiteral("温度(°C)：25"), QStringLiteral("水表度数(立方米)：-2"),
          QStringLiteral("瞬时流量(立方米/小时)：12.345")},
         {QStringLiteral("DTU00001.Pressure=0.123000003397465"), QStringLiteral("DTU00001.Temperature=25"), update,
          QStringLiteral("DTU00001.WMeterSum=-2"), QStringLiteral("DTU00001.FlowRate=12.3450002670288")},
         {QStringLiteral("0.12300"), QStringLiteral("25"), QStringLiteral("-2"), QStringLiteral("12.345")},
         QStringLiteral("压力:0.12300Mpa\r\n  温度:25°C\r\n瞬时流量(立方米/小时)：12.345")},
        {"pressure absent", payload("FFFFFFFF", "C1200000", "00000064", "FFFFFFFF"),
         {QStringLiteral("=======数据解析结果============"), QStringLiteral("温度(°C)：-10"),
          QStringLiteral("水表度数(立方米)：100")},
         {QStringLiteral("DTU00001.Temperature=-10"), update, QStringLiteral("DTU00001.WMeterSum=100")},
         {QString(), QStringLiteral("-10"), QStringLiteral("100"), QString()},
         QStringLiteral("\r\n  温度:-10°C")},
        {"too short for any field", QByteArray("AB"), {QStringLiteral("=======数据解析结果============")}, {update},
         {QString(), QString(), QString(), QString()}, QString()},
    };
    int received = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main().Outbox().takeAll();
        const int before = int(log().size());
        // Waits for the data line plus the expected result lines.
        sendAndWait(BuildDataPacket(ptData, c.payload), 1 + int(c.lines.size()));
        const QStringList lines = newLines(before);
        // The data line shows the payload decoded from the code page, up to its first newline.
        EXPECT_EQ(lines.first(), kNow + QStringLiteral(" 收到RTU串口1数据包,dtuid=DTU00001,数据内容:")
                                     + Cp936::toUnicode(c.payload).split(QLatin1Char('\n')).first());
        // The result lines are the log's last ones, so anything logged between the data line and
        // them is not checked.
        EXPECT_EQ(lines.mid(lines.size() - c.lines.size()), c.lines);
        QStringList opc;
        for (const QString& item : takeOpcLines())
            opc << item.chopped(2);
        EXPECT_EQ(opc, QStringList{QStringLiteral("DTU00001.OnLine=1")} + c.opc);
        const int row = list().rowOf(kId);
        EXPECT_EQ(list().image(row), DtuListModel::DataReceived);
        // The received counter goes up once per packet across the cases: 1, 2, 3.
        EXPECT_EQ(list().subItem(row, DtuListModel::ReceivedCount), QString::number(++received));
        // Columns 13 to 16 hold pressure, temperature, total and flow, formatted as in the log;
        // the OPC lines carry the full double value.
        EXPECT_EQ((QStringList{list().subItem(row, 13), list().subItem(row, 14), list().subItem(row, 15),
                               list().subItem(row, 16)}),
                  c.columns);
        EXPECT_EQ(engine().FindDTU(kRawId)->InfoText, Cp936::fromUnicode(c.summary));
        // The handler read the packet through ReadData, so none is left pending.
        EXPECT_EQ(engine().FindDTU(kRawId)->PendingData.has_value(), false); // ReadData took it
    }
}

TEST_F(OnlineConsoleTest, TheDisplayOptionsShapeTheDataLine)
{
    struct Case {
        bool hex, tip;
        QString line;
    };
    // The tip option adds the time and the packet description, and the hex option adds " {HEX:41
    // 42 }" before the text. With both off, only the raw text "AB" remains.
    const Case cases[] = {
        {false, true, kNow + QStringLiteral(" 收到RTU串口1数据包,dtuid=DTU00001,数据内容:AB")},
        {true, true, kNow + QStringLiteral(" 收到RTU串口1数据包,dtuid=DTU00001,数据内容: {HEX:41 42 }AB")},
        {true, false, QStringLiteral(" {HEX:41 42 }AB")},
        {false, false, QStringLiteral("AB")},
    };
    // HEX1 starts unchecked and NDataTip checked. Each is triggered only when its state differs
    // from the case, since a trigger toggles it.
    QAction* hex = component("HEX1");
    QAction* tip = component("NDataTip");
    EXPECT_FALSE(hex->isChecked());
    EXPECT_TRUE(tip->isChecked());
    for (const Case& c : cases) {
        if (hex->isChecked() != c.hex)
            hex->trigger();
        if (tip->isChecked() != c.tip)
            tip->trigger();
        const int before = int(log().size());
        // Two lines per packet: the data line and the parse header; the first of the new lines is
        // checked.
        sendAndWait(BuildDataPacket(ptData, "AB"), 2);
        EXPECT_EQ(log()[before], c.line);
    }
    // HEX1 also captions the send group and empties the data to send.
    EXPECT_EQ(main().findChild<QGroupBox*>(QStringLiteral("GroupBox2"))->title(), QString());
    hex->trigger();
    EXPECT_EQ(main().findChild<QGroupBox*>(QStringLiteral("GroupBox2"))->title(), QStringLiteral("HEX"));
}

TEST_F(OnlineConsoleTest, IoReportsAreLoggedAndQueued)
{
    // The login's input request is taken, so later reads see only new packets.
    nextRemote(); // the input request of the login
    main().Outbox().takeAll();
    int before = int(log().size());
    // Inputs: map 0x05, data 0x01 -> DI1 high, DI3 low, nothing else.
    sendAndWait(expansionReply(QByteArray::fromHex("0400050001")), 2);
    EXPECT_EQ(newLines(before), (QStringList{kNow + QStringLiteral("DI1值：高"), kNow + QStringLiteral("DI3值：低")}));
    EXPECT_EQ(takeOpcLines(), (QStringList{QStringLiteral("DTU00001.DI1=1\r\n"), QStringLiteral("DTU00001.DI3=0\r\n")}));

    // Outputs: all three, whatever the map.
    before = int(log().size());
    // Outputs ignore the map (here 0): data 0x05 gives DO1 and DO3 high, DO2 low, so three lines
    // each in the log and the OPC queue.
    sendAndWait(expansionReply(QByteArray::fromHex("0300000005")), 3);
    EXPECT_EQ(newLines(before), (QStringList{kNow + QStringLiteral("DO1值：高"), kNow + QStringLiteral("DO2值：低"),
                                            kNow + QStringLiteral("DO3值：高")}));
    EXPECT_EQ(takeOpcLines(), (QStringList{QStringLiteral("DTU00001.DO1=1\r\n"), QStringLiteral("DTU00001.DO2=0\r\n"),
                                           QStringLiteral("DTU00001.DO3=1\r\n")}));

    // Mode 0 reports nothing.
    main().Quorilink1EXPIO(kId, 0, 0xFF, 0xFF);
    EXPECT_TRUE(main().Outbox().isEmpty());
}

TEST_F(OnlineConsoleTest, AnAnalogueReportOfChannelOneAsksForTheOutputs)
{
    nextRemote();
    main().Outbox().takeAll();
    // An analogue list of two values: raw 1024 on channels 1 and 2.
    const int before = int(log().size());
    // Per the line above, raw 1024 is shown as 6.6 V and 27.5 mA; the OPC value is the current.
    sendAndWait(expansionReply(QByteArray::fromHex("180204000400")), 2);
    EXPECT_EQ(newLines(before),
              (QStringList{QStringLiteral("收到A/D数据,DTUID=DTU00001,通道号=1,整数值=1024,电压=6.6V,电流=27.5mA"),
                           QStringLiteral("收到A/D数据,DTUID=DTU00001,通道号=2,整数值=1024,电压=6.6V,电流=27.5mA")}));
    EXPECT_EQ(takeOpcLines(), (QStringList{QStringLiteral("DTU00001.AD1=27.5\r\n"), QStringLiteral("DTU00001.AD2=27.5\r\n")}));
    // Only channel 1 asked for the output states.
    const RemotePacketFields request = nextRemote();
    EXPECT_EQ(request.type, rtExpansion);
    EXPECT_EQ(request.payload.mid(1), QByteArray(4, '\0'));
    quoritest::pump(100);
    EXPECT_TRUE(dtu->packets.isEmpty());
}

TEST_F(OnlineConsoleTest, AnAnalogueReportTrimsALongLogByOneLine)
{
    // 150 lines fill the log, so the next line must push an old one out.
    for (int i = 0; i < 150; ++i)
        main().AddLog(QStringLiteral("line %1").arg(i));
    const int before = main().Memo1().lineCount();
    // Called directly: the line count stays the same and the new line is last, with no time
    // prefix.
    main().Quorilink1ADValue(kId, 2, 1, 0.5, 0);
    EXPECT_EQ(main().Memo1().lineCount(), before);
    EXPECT_EQ(log().last(), QStringLiteral("收到A/D数据,DTUID=DTU00001,通道号=2,整数值=1,电压=0.5V,电流=0mA"));
}

TEST_F(OnlineConsoleTest, InputAlarmsPortSwitchAnswersAndSecondPortDataAreLogged)
{
    main().Outbox().takeAll();
    int before = int(log().size());
    // Three alarm lines. The third has no level text, and only DI2 and DI3 get OPC lines.
    sendAndWait(expansionReply(QByteArray::fromHex("06010202010303FF")), 3);
    EXPECT_EQ(newLines(before), (QStringList{QStringLiteral("DTU00001DI告警：DI通道=1,电平变为低"),
                                            QStringLiteral("DTU00001DI告警：DI通道=2,电平变为高"),
                                            QStringLiteral("DTU00001DI告警：DI通道=3")}));
    EXPECT_EQ(takeOpcLines(), (QStringList{QStringLiteral("DTU00001.DI2=0\r\n"), QStringLiteral("DTU00001.DI3=1\r\n")}));

    before = int(log().size());
    // The extension-channel codes F0 and F1 are logged as a successful and a failed COM control
    // reply.
    sendAndWait(expansionReply(QByteArray::fromHex("F0")), 1);
    sendAndWait(expansionReply(QByteArray::fromHex("F1")), 1);
    EXPECT_EQ(newLines(before), (QStringList{QStringLiteral("收到COM口控制应答包,dtuid=DTU00001,COM口控制成功"),
                                            QStringLiteral("收到COM口控制应答包,dtuid=DTU00001,COM口控制失败")}));

    // Second-port data through the extension channel: the handler reads the
    // pending packet, which this report also is.
    before = int(log().size());
    // Report 0x10 is logged as GPS text. Reading it through the pending packet also leaves nothing
    // pending.
    sendAndWait(expansionReply(QByteArray("\x10$GPGGA,1")), 1);
    EXPECT_EQ(newLines(before), QStringList{QStringLiteral("收到GPS数据:$GPGGA,1")});
    EXPECT_FALSE(engine().FindDTU(kRawId)->PendingData.has_value());
}

TEST_F(OnlineConsoleTest, AlarmCodeFourPingsCodeSixteenLogsAndAGivenUpPingCloses)
{
    nextRemote();
    const int before = int(log().size());
    // Alarm code 16 logs one line and sends nothing.
    dtu->send(BuildAlarm(kRawId, 16));
    ASSERT_TRUE(waitUntil([&] { return log().size() > before; }));
    EXPECT_EQ(newLines(before), QStringList{kNow + QStringLiteral(":DTU00001告警！")});

    dtu->send(BuildAlarm(kRawId, 4));
    QByteArray ping;
    // Code 4 makes the center ping: the packet starts with the ping type, followed by the 8-byte
    // ID.
    ASSERT_TRUE(dtu->next(ping));
    EXPECT_EQ(quint8(ping[0]), ptPing);
    EXPECT_EQ(ping.mid(1, 8), kRawId);
    EXPECT_EQ(log().size(), before + 1); // code 4 logs nothing

    // The DTU never answers: once the ping is given up (60 s, 15 s an
    // attempt) the handler closes it.
    for (int i = 0; i < 8 && !dtu->closedByPeer; ++i) {
        engine().Clock->advance(16000);
        engine().CheckLinks();
        quoritest::pump(20);
    }
    EXPECT_TRUE(dtu->waitClosed());
    // The handler's close of the link takes the DTU offline in rtuinfo.
    EXPECT_TRUE(waitUntil([&] { return db->onlineOf(kId) == QStringLiteral("0"); }));
}

TEST_F(OnlineConsoleTest, AnotherPingResultDoesNothingAndSystemErrorsAreLogged)
{
    // A ping result of 0 does not close the link.
    main().Quorilink1PingResult(kId, 0);
    quoritest::pump(100);
    EXPECT_FALSE(dtu->closedByPeer);
    // System errors are logged after kNow and two spaces, with an empty dtuid when none is given.
    main().Quorilink1SysError(-1, QStringLiteral("没有这个DTU!"), QString());
    EXPECT_EQ(log().last(), kNow + QStringLiteral("  系统错误:dtuid=,错误消息=没有这个DTU!"));
    // From the control: a remote reply of an unregistered ID.
    const int before = int(log().size());
    // A remote reply from an unregistered ID makes the control raise its own system error, logged
    // with that ID.
    dtu->send(BuildRemotePacket(rtExpansion, "UNKNOWN1", kPassword, QByteArray::fromHex("F0")));
    ASSERT_TRUE(waitUntil([&] { return log().size() > before; }));
    EXPECT_EQ(log().last(), kNow + QStringLiteral("  系统错误:dtuid=UNKNOWN1,错误消息=没有这个DTU!"));
}

TEST_F(OnlineConsoleTest, AHandlersDatabaseErrorBecomesTheApplicationsMessageAndTheProgramGoesOn)
{
    // Without leafinfo, the disconnect handler fails at its node lookup.
    db->exec(QStringLiteral("drop table leafinfo"));
    const int before = int(log().size());
    dtu->client.close();
    ASSERT_TRUE(waitUntil([&] { return !prompts.shown().isEmpty(); }));
    // The box shows the application's caption, and the error text names the missing table.
    EXPECT_EQ(prompts.shown()[0].caption, QStringLiteral("RA-DERA Vedavo"));
    EXPECT_TRUE(prompts.shown()[0].text.contains(QStringLiteral("leafinfo"))) << prompts.shown()[0].text.toStdString();
    // The steps before the failing one were done; the program goes on.
    EXPECT_EQ(newLines(before), QStringList{kNow + QStringLiteral(" TCP连接断开,dtuid=DTU00001")});
    EXPECT_EQ(list().stateIcon(0), DtuListModel::Offline);
    dtu = loginDtu(kRawId);
    EXPECT_TRUE(waitUntil([&] { return list().stateIcon(0) == DtuListModel::Online; }));
}

TEST_F(OnlineConsoleTest, AHandlersDatabaseErrorShowsItsTextAndTheStepsThatDoNotNeedItStillRun)
{
    struct Case {
        const char* name;
        std::function<void()> breakIt, repair;
        QString inText;   // part of the error's text
        bool nodesLookedUp; // leafinfo can still be read
    };
    // A closed database also blocks the leafinfo lookup, so no "BAD" lines. A missing rtuinfo
    // still lets the nodes be read. Each repair restores what its break took.
    const Case cases[] = {
        {"database closed", [&] { main().DataModule1().close(); }, [&] { ASSERT_TRUE(main().DataModule1().open()); },
         QStringLiteral("not open"), false},
        {"rtuinfo missing", [&] { db->exec(QStringLiteral("drop table rtuinfo")); },
         [&] { db->exec(QStringLiteral("create table rtuinfo (RTUID text, password text, online text, addr text)")); },
         QStringLiteral("rtuinfo"), true},
    };
    // The DTU goes offline first, so each case starts with a fresh login.
    dtu->client.close();
    ASSERT_TRUE(waitUntil([&] { return db->onlineOf(kId) == QStringLiteral("0"); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        prompts.clear();
        main().Outbox().takeAll();

        // The login: its row update fails; the OPC lines, the row and the
        // request for the input states do not need it.
        dtu = loginDtu(kRawId);
        QByteArray reply;
        ASSERT_TRUE(dtu->next(reply));
        const RemotePacketFields request = nextRemote();
        EXPECT_EQ(request.type, rtExpansion);
        EXPECT_EQ(request.payload.mid(1), QByteArray(4, '\0'));
        ASSERT_TRUE(waitUntil([&] { return !prompts.shown().isEmpty(); }));
        EXPECT_EQ(prompts.shown()[0].caption, QStringLiteral("RA-DERA Vedavo"));
        EXPECT_TRUE(prompts.shown()[0].text.contains(c.inText)) << prompts.shown()[0].text.toStdString();
        EXPECT_EQ(takeOpcLines(),
                  (QStringList{QStringLiteral("DTU00001.OnLine=1\r\n"), QStringLiteral("DTU00001.LoginTime=") + kNow + "\r\n"}));
        EXPECT_EQ(list().stateIcon(list().rowOf(kId)), DtuListModel::Online);

        // The disconnect: the same for its row update; the nodes' lines need
        // leafinfo only.
        prompts.clear();
        // The offline state is waited for before the boxes, since the list update does not depend
        // on the database.
        dtu->client.close();
        ASSERT_TRUE(waitUntil([&] { return list().stateIcon(list().rowOf(kId)) == DtuListModel::Offline; }));
        ASSERT_TRUE(waitUntil([&] { return !prompts.shown().isEmpty(); }));
        QStringList expected{QStringLiteral("DTU00001.OnLine=0\r\n"), QStringLiteral("DTU00001.DisconnectTime=") + kNow + "\r\n"};
        if (c.nodesLookedUp)
            expected << QStringLiteral("DTU00001.Pressure=BAD\r\n") << QStringLiteral("DTU00001.FlowRate=BAD\r\n");
        EXPECT_EQ(takeOpcLines(), expected);
        // Every box shown during the disconnect carries the case's error text.
        for (const ScriptedPrompts::Shown& shown : prompts.shown())
            EXPECT_TRUE(shown.text.contains(c.inText)) << shown.text.toStdString();
        c.repair();
    }
}

TEST_F(ConsoleTest, AnIdOfEightCodePageBytesInFewerCharactersIsAddedLogsInAndHasItsDataHandled)
{
    prepareFolder();
    start();
    // Six characters, eight code-page bytes: the dialog counts bytes, so this ID is accepted.
    const QString id = QStringLiteral("测试1234"); // 6 characters, 8 bytes
    const QByteArray rawId = Cp936::fromUnicode(id);
    ASSERT_EQ(rawId.size(), 8);

    TfrmAddDTU& add = console->frmAddDTU;
    add.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(id);
    add.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("123456"));
    // The button's handler is called directly; the dialog is never shown.
    add.suiButton1Click();
    ASSERT_EQ(captions(), QStringList{id}) << messages().join(QLatin1Char('|')).toStdString();

    // The DTU logs in with the raw code-page bytes of the ID.
    auto dtu = loginDtu(rawId);
    ASSERT_TRUE(waitUntil([&] { return list().stateIcon(0) == DtuListModel::Online; }));
    main().Outbox().takeAll();
    const int before = int(log().size());
    dtu->send(BuildDataPacket(ptData, "AB"));
    ASSERT_TRUE(waitUntil([&] { return log().size() >= before + 2; }));
    // The log and the OPC lines show the ID decoded back to Unicode.
    EXPECT_EQ(log()[before], kNow + QStringLiteral(" 收到RTU串口1数据包,dtuid=测试1234,数据内容:AB"));
    EXPECT_EQ(list().subItem(0, DtuListModel::ReceivedCount), QStringLiteral("1"));
    EXPECT_EQ(opcLines().first(), QStringLiteral("测试1234.OnLine=1\r\n"));
    EXPECT_TRUE(prompts.shown().isEmpty());
}

// The control tells no disconnect when it closes a DTU on UDP: whichever
// way the console closes one, the DTU goes offline in rtuinfo, on the OPC
// side and in the list, as a logout takes it.
struct UdpDtuClosedByTheConsole : ConsoleTest, ::testing::WithParamInterface<const char*> {
    // The only DTU, so it is row 0 of the list.
    const QString udpId = QStringLiteral("DTU00002");
};

TEST_P(UdpDtuClosedByTheConsole, IsMarkedOffline)
{
    // The four ways to close the DTU, keyed by the test parameter. at() throws std::out_of_range
    // for a name that is not a key.
    const std::map<std::string, std::function<void()>> closes = {
        {"WatchdogPingsInVain", [&] {
             // Silent hours on the engine's clock: pinged, pinged again,
             // closed, and the console's handler of the failed ping runs.
             for (int tick = 0; tick < 40 && list().stateIcon(0) == DtuListModel::Online; ++tick) {
                 engine().Clock->advance(600000);
                 engine().CheckLinks();
             }
         }},
        {"CloseDtu", [&] {
             select({udpId});
             click("DTU4");
         }},
        {"CloseAllDtus", [&] { click("DTU5"); }},
        {"StopService", [&] { click("btStopService"); }},
    };
    prepareFolder();
    db->addRtu(udpId, QStringLiteral("123456"));
    start();
    // With Timer1 stopped, the queued OPC lines stay in place until takeOpcLines reads them.
    main().Timer1().stop(); // the test looks at what the handlers queued
    quoritest::ScriptedUdpDtu dtu;
    // The scripted UDP DTU must be pointed at the service port before it logs in.
    dtu.port = kServicePort;
    dtu.login("DTU00002", "123456");
    ASSERT_TRUE(waitUntil([&] { return db->onlineOf(udpId) == QStringLiteral("1"); }));
    ASSERT_EQ(list().stateIcon(0), DtuListModel::Online);
    // The login's lines are discarded, so only the close's lines remain.
    takeOpcLines();

    closes.at(GetParam())();
    EXPECT_EQ(db->onlineOf(udpId), QStringLiteral("0"));
    // Only OnLine=0 is queued, as for a logout: no disconnect time and no "BAD" lines.
    EXPECT_EQ(takeOpcLines(), QStringList{QStringLiteral("DTU00002.OnLine=0\r\n")});
    EXPECT_EQ(list().stateIcon(0), DtuListModel::Offline);
}

// Each value must be a key of the `closes` map.
INSTANTIATE_TEST_SUITE_P(Ways, UdpDtuClosedByTheConsole,
                         ::testing::Values("WatchdogPingsInVain", "CloseDtu", "CloseAllDtus", "StopService"));
