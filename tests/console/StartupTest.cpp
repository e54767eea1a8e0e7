// Start-up, service control, the port prompt, exit, closing to the tray
// and the timer tick of the console's main window.
#include "ConsoleFixture.h"

#include "console/SerialRelay.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "platform/codec/Cp936.h"
#include "platform/net/TcpServer.h"

#include <QSystemTrayIcon>

using namespace consoletest;
using quoritest::waitUntil;

namespace {

const QString kDbFailed = QStringLiteral("数据库打开失败，请检查数据库设置");
const QString kStarted = kNow + QStringLiteral(" 服务启动成功,服务端口号=65000");

bool serviceListens(int port = kServicePort)
{
    quoritest::ScriptedTcpDtu probe;
    return probe.connect(port);
}

} // namespace

TEST_F(ConsoleTest, StartRegistersTheFirstTwentyRowsCountingRefusedOnesAndStartsTheService)
{
    prepareFolder();
    for (int i = 1; i <= 25; ++i) {
        QString id = QStringLiteral("DTU%1").arg(i, 5, 10, QLatin1Char('0'));
        QString password = QStringLiteral("123456");
        if (i == 2)
            id = QStringLiteral("SHORT02"); // 7 characters
        if (i == 5)
            password = QStringLiteral("12345");
        if (i == 7)
            id = QStringLiteral("DTU00001"); // a duplicate
        db->addRtu(id, password, QStringLiteral("地址%1").arg(i));
    }
    start();

    // Rows 1 to 20 were offered; rows 2, 5 and 7 were refused and still
    // used their places, so rows 21 to 25 never were.
    QStringList expected;
    for (int i = 1; i <= 20; ++i)
        if (i != 2 && i != 5 && i != 7)
            expected << QStringLiteral("DTU%1").arg(i, 5, 10, QLatin1Char('0'));
    EXPECT_EQ(control().GetDTUCount(), 17);
    EXPECT_EQ(captions(), expected);
    EXPECT_EQ(log(), QStringList{kStarted});
    EXPECT_TRUE(main().Timer1().isActive());
    EXPECT_FALSE(component<QPushButton>("btStartService")->isEnabled());
    EXPECT_TRUE(component<QPushButton>("btStopService")->isEnabled());
    EXPECT_FALSE(component("MenuStartService")->isEnabled());
    EXPECT_TRUE(component("MenuStopService")->isEnabled());
    EXPECT_TRUE(serviceListens());

    // Each row is offline with its address; the control received it.
    const int row = list().rowOf(QStringLiteral("DTU00003"));
    EXPECT_EQ(list().stateIcon(row), DtuListModel::Offline);
    EXPECT_EQ(list().image(row), DtuListModel::NoImage);
    EXPECT_EQ(list().subItem(row, DtuListModel::Address), QStringLiteral("地址3"));
    EXPECT_EQ(engine().FindDTU("DTU00003")->AddrText, Cp936::fromUnicode(QStringLiteral("地址3")));
}

TEST_F(ConsoleTest, ADatabaseThatCannotOpenLeavesOneLineNoRegistryAndNoService)
{
    struct Case {
        const char* name;
        QByteArray ini; // empty: no zuze.ini at all
        bool notADatabase;
    };
    const Case cases[] = {
        {"no zuze.ini", {}, false},
        {"no data source", "Provider=Microsoft.Jet.OLEDB.4.0", false},
        {"missing file", "Data Source=missing.sqlite", false},
        {"not a database", "Data Source=notes.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path(QStringLiteral("zuze.ini")));
        if (!c.ini.isEmpty())
            writeFile(QStringLiteral("zuze.ini"), c.ini);
        if (c.notADatabase)
            writeFile(QStringLiteral("notes.txt"), QByteArray(4096, 'x'));
        start();
        EXPECT_EQ(log(), QStringList{kDbFailed});
        EXPECT_EQ(list().rowCount(), 0);
        EXPECT_EQ(control().GetDTUCount(), 0);
        EXPECT_FALSE(main().Timer1().isActive());
        EXPECT_TRUE(component<QPushButton>("btStartService")->isEnabled());
        EXPECT_FALSE(component<QPushButton>("btStopService")->isEnabled());
        EXPECT_FALSE(serviceListens());
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing.sqlite")))); // opening creates nothing
        console.reset();
    }
}

TEST_F(ConsoleTest, AfterADatabaseFailureAStartReadsZuzeIniAgainAndStartsWithoutRegistry)
{
    start();
    ASSERT_EQ(log(), QStringList{kDbFailed});
    prepareFolder();
    db->addRtu(QStringLiteral("DTU00001"), QStringLiteral("123456"));
    click("btStartService");
    EXPECT_EQ(log(), (QStringList{kDbFailed, kStarted}));
    EXPECT_TRUE(main().DataModule1().isOpen());
    EXPECT_EQ(control().GetDTUCount(), 0); // the registry is loaded only at creation
    EXPECT_TRUE(serviceListens());
}

TEST_F(ConsoleTest, ADatabaseFailureAtAStartIsLoggedAndTheServiceStartsAllTheSame)
{
    prepareFolder();
    start();
    click("btStopService");
    writeFile(QStringLiteral("zuze.ini"), "Data Source=gone.sqlite");
    click("MenuStartService");
    EXPECT_EQ(log().mid(2), (QStringList{kDbFailed, kStarted}));
    EXPECT_TRUE(serviceListens());
}

TEST_F(ConsoleTest, StopClosesTheDtusStopsTheServiceAndAStartRunsItAgain)
{
    prepareFolder();
    db->addRtu(QStringLiteral("DTU00001"), QStringLiteral("123456"));
    start();
    auto dtu = loginDtu("DTU00001");
    ASSERT_TRUE(quoritest::waitUntil([&] { return list().stateIcon(0) == DtuListModel::Online; }));

    click("MenuStopService");
    EXPECT_TRUE(dtu->waitClosed());
    EXPECT_EQ(log().last(), kNow + QStringLiteral(" 服务停止"));
    EXPECT_FALSE(main().Timer1().isActive());
    EXPECT_TRUE(component<QPushButton>("btStartService")->isEnabled());
    EXPECT_TRUE(component("MenuStartService")->isEnabled());
    EXPECT_FALSE(component<QPushButton>("btStopService")->isEnabled());
    EXPECT_FALSE(component("MenuStopService")->isEnabled());
    EXPECT_FALSE(serviceListens());
    EXPECT_TRUE(main().DataModule1().isOpen()); // the database stays open

    click("btStartService");
    EXPECT_EQ(log().last(), kStarted);
    EXPECT_TRUE(main().Timer1().isActive());
    auto again = loginDtu("DTU00001");
    EXPECT_TRUE(quoritest::waitUntil([&] { return list().stateIcon(0) == DtuListModel::Online; }));
}

TEST_F(ConsoleTest, AServiceThatCannotStartIsLoggedAndChangesNothing)
{
    // Another program (another console) holds the service port, and its
    // DTU is online in the shared table.
    quori::net::TcpServer other;
    ASSERT_TRUE(other.listen(kServicePort));
    prepareFolder();
    db->addRtu(QStringLiteral("DTU00001"), QStringLiteral("123456"));
    db->exec(QStringLiteral("update rtuinfo set online = '1'"));
    start();
    EXPECT_EQ(log(), QStringList{kNow + QStringLiteral(" 服务启动失败,端口65000已被占用")});
    EXPECT_TRUE(component<QPushButton>("btStartService")->isEnabled());
    EXPECT_FALSE(component<QPushButton>("btStopService")->isEnabled());
    EXPECT_FALSE(main().Timer1().isActive());
    EXPECT_EQ(db->onlineOf(QStringLiteral("DTU00001")), QStringLiteral("1"));
    // Ending it (a signal) leaves the other's row as well.
    main().ShutDown();
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(db->onlineOf(QStringLiteral("DTU00001")), QStringLiteral("1"));

    // Once the port is free, a start makes the rows this console's.
    other.close();
    click("btStartService");
    EXPECT_EQ(log().last(), kStarted);
    EXPECT_EQ(db->onlineOf(QStringLiteral("DTU00001")), QStringLiteral("0"));
}

TEST_F(ConsoleTest, ThePortPromptTakesOnlyIntegersFrom1025To65535)
{
    prepareFolder();
    start();
    struct Case {
        QString typed;
        int port; // 0: refused
    };
    const Case cases[] = {
        {QStringLiteral("1024"), 0},  {QStringLiteral("65536"), 0}, {QStringLiteral("70000"), 0},
        {QStringLiteral("abc"), 0},   {QStringLiteral(""), 0},      {QStringLiteral("12.5"), 0},
        {QStringLiteral("99999999999999999999"), 0},                {QStringLiteral("1025"), 1025},
        {QStringLiteral("65535"), 65535},
    };
    int expected = kServicePort;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        prompts.clear();
        prompts.queueText(c.typed);
        click("N3");
        const auto shown = prompts.shown();
        ASSERT_GE(shown.size(), 1);
        EXPECT_EQ(shown[0].kind, PromptKind::Input);
        EXPECT_EQ(shown[0].caption, QStringLiteral("服务端口号设置"));
        EXPECT_EQ(shown[0].text, QStringLiteral("请输入服务端口号(1025-65535):"));
        EXPECT_EQ(shown[0].initialText, QString::number(expected));
        if (c.port) {
            expected = c.port;
            EXPECT_EQ(shown.size(), 1);
        } else {
            ASSERT_EQ(shown.size(), 2);
            EXPECT_EQ(shown[1].text, QStringLiteral("输入非法,请输入1025-65535之间的整数"));
        }
        EXPECT_EQ(main().ServicePort(), expected);
    }
    prompts.clear();
    prompts.queueReject();
    click("N3");
    EXPECT_EQ(main().ServicePort(), 65535);

    // The running service keeps its port; the next start takes the new one.
    EXPECT_TRUE(serviceListens(kServicePort));
    prompts.queueText(QStringLiteral("1025"));
    click("N3");
    click("btStopService");
    click("btStartService");
    EXPECT_EQ(log().last(), kNow + QStringLiteral(" 服务启动成功,服务端口号=1025"));
    EXPECT_TRUE(serviceListens(1025));

    // A new start of the program begins with 65000 again.
    console.reset();
    start();
    EXPECT_EQ(main().ServicePort(), kServicePort);
    EXPECT_EQ(log().last(), kStarted);
}

TEST_F(ConsoleTest, ExitIsRefusedWhileTheServiceRuns)
{
    prepareFolder();
    start();
    click("MenuExit");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("请先停止服务，才能退出")});
    EXPECT_EQ(prompts.shown()[0].caption, QStringLiteral("RA-DERA Vedavo"));
    EXPECT_EQ(terminated, 0);
    click("btStopService");
    click("MenuExit");
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(messages().size(), 1);
}

TEST_F(ConsoleTest, ClosingOnlyHidesTheWindowAndTheTrayBringsItBack)
{
    prepareFolder();
    db->addRtu(QStringLiteral("DTU00001"), QStringLiteral("123456"));
    start();
    main().show();
    auto dtu = loginDtu("DTU00001");
    ASSERT_TRUE(quoritest::waitUntil([&] { return list().stateIcon(0) == DtuListModel::Online; }));
    const QStringList before = log();

    EXPECT_FALSE(main().close());
    EXPECT_FALSE(main().isVisible());
    EXPECT_FALSE(dtu->closedByPeer);
    EXPECT_TRUE(serviceListens());
    auto* tray = main().findChild<QSystemTrayIcon*>(QStringLiteral("SysTray1"));
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), QStringLiteral("BREVANT Data Center"));
    EXPECT_TRUE(tray->isVisible());
    emit tray->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(main().isVisible());
    EXPECT_EQ(log(), before);
}

TEST_F(ConsoleTest, WithoutATrayClosingMinimisesTheWindowSoItCanComeBack)
{
    trayAvailable = false;
    prepareFolder();
    start();
    main().show();
    auto* tray = main().findChild<QSystemTrayIcon*>(QStringLiteral("SysTray1"));
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(tray->isVisible());

    EXPECT_FALSE(main().close());
    EXPECT_TRUE(main().isVisible());
    EXPECT_TRUE(main().isMinimized());
    EXPECT_TRUE(serviceListens());

    // Restored, the window still offers its exit once the service is stopped.
    main().showNormal();
    click("btStopService");
    click("MenuExit");
    EXPECT_EQ(terminated, 1);
}

TEST_F(ConsoleTest, TheVersionCommandShowsTheControlsVersion)
{
    prepareFolder();
    start();
    click("N10");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("BV-Quorimax ActiveX Thread Version4.26 QNW")});
}

TEST_F(ConsoleTest, EachTickTrimsTheLogBackTo200LinesFlushesTheOutboxAndIdlesOnlineRows)
{
    prepareFolder();
    db->addRtu(QStringLiteral("DTU00001"), QStringLiteral("123456"));
    db->addRtu(QStringLiteral("DTU00002"), QStringLiteral("123456"));
    start();
    auto dtu = loginDtu("DTU00001");
    ASSERT_TRUE(quoritest::waitUntil([&] { return list().stateIcon(0) == DtuListModel::Online; }));
    list().setImage(0, DtuListModel::Heartbeat);

    for (int i = 0; i < 250; ++i)
        main().AddLog(QStringLiteral("line %1").arg(i));
    QList<QByteArray> sent;
    main().setOpcSender([&](const OpcBatch& batch) { sent << batch.bytes; });
    main().Timer1Timer();

    // A busy fleet adds several lines a second: one tick trims them all.
    const QStringList lines = log();
    ASSERT_EQ(lines.size(), TfrmMain::MaxLogLines);
    EXPECT_EQ(lines.last(), QStringLiteral("line 249"));
    EXPECT_EQ(lines.first(), QStringLiteral("line 50"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].startsWith("DTU00001.OnLine=1\r\n\r\n"));
    EXPECT_TRUE(main().Outbox().isEmpty());
    EXPECT_EQ(list().image(0), DtuListModel::Idle);
    EXPECT_EQ(list().image(1), DtuListModel::NoImage); // offline rows have none

    // Nothing queued: an empty batch, which sends the clients only what
    // they missed; and without a sender the text is dropped.
    main().Timer1Timer();
    EXPECT_EQ(sent, (QList<QByteArray>{sent.value(0), QByteArray()}));
    main().setOpcSender({});
    main().QueueOpcLine(QStringLiteral("DTU00001.OnLine=1"));
    main().Timer1Timer();
    EXPECT_TRUE(main().Outbox().isEmpty());
}

TEST_F(ConsoleTest, AtStartNoDtuIsMarkedOnlineBeforeItLogsIn)
{
    prepareFolder();
    db->addRtu(QStringLiteral("DTU00001"), QStringLiteral("123456"));
    db->addRtu(QStringLiteral("DTU00002"), QStringLiteral("123456"));
    // What an earlier run that was killed left behind.
    db->exec(QStringLiteral("update rtuinfo set online = '1'"));
    start();
    EXPECT_EQ(captions(), QStringList({QStringLiteral("DTU00001"), QStringLiteral("DTU00002")}));
    EXPECT_EQ(db->onlineOf(QStringLiteral("DTU00001")), QStringLiteral("0"));
    EXPECT_EQ(db->onlineOf(QStringLiteral("DTU00002")), QStringLiteral("0"));
    auto dtu = loginDtu("DTU00001");
    EXPECT_TRUE(waitUntil([&] { return db->onlineOf(QStringLiteral("DTU00001")) == QStringLiteral("1"); }));
}

// COM1 is opened only when someone named its device: on many servers the
// first serial port is the kernel's console. Unnamed (QUORI_COM1 unset) or
// named as no device (set to empty), it stays closed and the log says so.
TEST_F(ConsoleTest, ACom1NamingNoDeviceStaysClosedTheLogSaysSoAndTheServiceStarts)
{
    prepareFolder();
    for (const bool unset : {true, false}) {
        SCOPED_TRACE(unset ? "QUORI_COM1 unset" : "QUORI_COM1 empty");
        if (unset)
            qunsetenv("QUORI_COM1");
        else
            qputenv("QUORI_COM1", "");
        start();
        EXPECT_FALSE(main().XModem1().isOpen());
        EXPECT_EQ(log(), QStringList({kNow + QStringLiteral(" 串口COM1未打开:未指定设备(QUORI_COM1)"), kStarted}));
        EXPECT_TRUE(prompts.shown().isEmpty());
        console.reset();
    }
}

TEST_F(ConsoleTest, AnOpcPortThatCannotBeListenedOnIsReportedInTheConsolesLanguage)
{
    quori::net::TcpServer holder; // another program on the port
    ASSERT_TRUE(holder.listen(0, QStringLiteral("127.0.0.1")));
    prepareFolder();
    TfrmMain::Hooks hooks;
    hooks.terminate = [this] { ++terminated; };
    hooks.opcPort = holder.port();
    console = std::make_unique<Console>(std::move(hooks));
    ASSERT_TRUE(waitUntil([&] { return !prompts.shown().isEmpty(); }));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("OPC服务端口%1(地址127.0.0.1)监听失败:端口已被其他程序占用")
                                          .arg(holder.port())});
}

// A DTU whose ID begins with the auto-register prefix: its first login is
// refused without an answer and registers it in the control; its next login
// succeeds. The console keeps it out of its list and of rtuinfo, and passes
// its data on like any DTU's.
TEST_F(ConsoleTest, AnAutoRegisteredDtuLogsInTheSecondTimeAndStaysOutOfTheListAndTheTable)
{
    prepareFolder();
    start();
    auto first = loginDtu("steward1");
    ASSERT_TRUE(waitUntil([&] {
        return log().last().endsWith(QStringLiteral(" 收到登录包,dtuid=steward1,密码=******,登录失败,DTUID非法"));
    })) << log().join('\n').toStdString();
    auto second = loginDtu("steward1");
    QByteArray reply;
    ASSERT_TRUE(second->next(reply));
    EXPECT_EQ(reply.left(10), QByteArray("\x01" "steward1" "\x01"));
    // The first connection's first answer is the one to data that no login
    // bound: its login got none.
    first->send(BuildDataPacket(ptData, QByteArray("x")));
    QByteArray answer;
    ASSERT_TRUE(first->next(answer));
    EXPECT_EQ(answer, BuildAnonymousReloginRequest());
    ASSERT_TRUE(waitUntil([&] { return log().join('\n').contains(QStringLiteral("dtuid=steward1,密码=******,登录成功")); }));
    EXPECT_TRUE(captions().isEmpty());
    EXPECT_TRUE(db->rows(QStringLiteral("select * from rtuinfo")).isEmpty());

    takeOpcLines();
    second->send(BuildDataPacket(ptData, QByteArray("hello")));
    ASSERT_TRUE(waitUntil([&] { return opcLines().contains(QStringLiteral("steward1.OnLine=1\r\n")); }))
        << opcLines().join('|').toStdString();
    EXPECT_TRUE(log().join('\n').contains(QStringLiteral("hello")));
}
