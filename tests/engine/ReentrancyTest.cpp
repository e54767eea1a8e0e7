// A host that does real work inside its event handlers: it shows a message
// box (a nested loop, played by the scripted prompts) and closes the DTU or
// stops the service, while more of the DTU's bytes arrive. Nothing may be
// freed under a handler still on the stack, and no packet may be handled
// twice or out of order.
#include "EngineFixture.h"
#include "LoopbackPeer.h"

#include "engine/protocol/DtuPackets.h"
#include "platform/ui/ScriptedPrompts.h"
#include "support/LoopWait.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDtu.h"

#include <functional>

using namespace quoritest;

namespace {

const QByteArray Id = "ABC00001";
const QByteArray Pwd = "123456";

// Records every event and then runs the test's reaction to its line.
class ReactingHost : public RecordingEvents {
public:
    std::function<void(const QString& line)> react;

    void OnDTUData(const QByteArray& id, int len) override { record([&] { RecordingEvents::OnDTUData(id, len); }); }
    void OnDTUDataX(const QByteArray& id, const QByteArray& d) override
    {
        record([&] { RecordingEvents::OnDTUDataX(id, d); });
    }
    void OnDTUDisconnect(const QByteArray& id) override { record([&] { RecordingEvents::OnDTUDisconnect(id); }); }
    void OnTcpSniff(int status) override
    {
        record([&] { lines << QString("TcpSniff %1").arg(status); });
    }
    void OnPingResult(const QByteArray& id, int result) override
    {
        record([&] { RecordingEvents::OnPingResult(id, result); });
    }

private:
    template <class Record> void record(Record&& r)
    {
        r();
        if (react)
            react(lines.last());
    }
};

struct ReentrancyTest : ::testing::Test {
    TQuorilink control;
    ReactingHost host;
    ScriptedPrompts prompts;
    ScopedPrompts scoped{prompts};

    void SetUp() override
    {
        prompts.setModalMs(60);
        control.setEvents(&host);
        ASSERT_EQ(control.Init(), 0);
        ASSERT_EQ(engine().RegisterDTU(Id, Pwd), 0);
        ASSERT_EQ(control.StartService(0), 0);
    }
    void TearDown() override
    {
        host.react = nullptr;
        control.DeInit();
        control.setEvents(nullptr);
    }
    TDataCenter& engine() { return *control.engine(); }
    int port() { return engine().SocketSet->Server->port(); }

    // The host's message box: it waits (running the loop) until dismissed.
    void messageBox(const QString& text) { Prompts::current().message(QStringLiteral("提示"), text); }

    bool logIn(LoopbackPeer& dtu)
    {
        if (!dtu.connect(port()) || !dtu.login(Id, Pwd))
            return false;
        const bool in = waitUntil([&] { return engine().IsOnline(Id); }) && !dtu.read(FrameHeaderLength + 18).isEmpty();
        host.lines.clear();
        return in;
    }
    QStringList dataLines() const { return host.lines.filter("DataX"); }
};

QString dataXLine(const QByteArray& payload)
{
    return "DataX " + QString::fromLatin1(Id) + " " + QString::fromLatin1(payload.toHex(' '));
}

} // namespace

TEST_F(ReentrancyTest, ClosingTheDtuThenShowingABoxInsideADataEvent)
{
    LoopbackPeer dtu;
    ASSERT_TRUE(logIn(dtu));
    bool reacted = false;
    host.react = [&](const QString& line) {
        if (reacted || !line.startsWith("Data "))
            return;
        reacted = true;
        EXPECT_EQ(engine().CloseLink(Id), 0);
        messageBox(QStringLiteral("DTU关闭"));
    };
    // Two packets in one read: the second is not handled once the first
    // one's handler has closed the connection.
    ASSERT_TRUE(dtu.send(FramePacket(BuildDataPacket(ptData, "aaa")) + FramePacket(BuildDataPacket(ptData, "bbb"))));
    ASSERT_TRUE(waitUntil([&] { return reacted && prompts.shown().size() == 1; }));
    pump(30);
    EXPECT_EQ(host.lines, (QStringList{"Data ABC00001 3", "Disconnect ABC00001", dataXLine("aaa")}));
    EXPECT_EQ(engine().FindDTU(Id)->Status, csDisconnected);
    EXPECT_TRUE(waitUntil([&] {
        dtu.readAvailable();
        return dtu.closedByCenter;
    }));
}

TEST_F(ReentrancyTest, StoppingTheServiceThenShowingABoxInsideTcpAndUdpEvents)
{
    const auto stopAndShow = [&](bool& reacted) {
        return [&](const QString& line) {
            if (reacted || !line.startsWith("Data "))
                return;
            reacted = true;
            EXPECT_EQ(control.StopService(), 0);
            messageBox(QStringLiteral("服务已停止"));
        };
    };
    {
        LoopbackPeer dtu;
        ASSERT_TRUE(logIn(dtu));
        bool reacted = false;
        host.react = stopAndShow(reacted);
        ASSERT_TRUE(dtu.send(FramePacket(BuildDataPacket(ptData, "tcp")) + FramePacket(BuildDataPacket(ptData, "more"))));
        ASSERT_TRUE(waitUntil([&] { return reacted && prompts.shown().size() == 1; }));
        pump(30);
        EXPECT_FALSE(engine().Active);
        EXPECT_EQ(dataLines(), QStringList{dataXLine("tcp")});
    }

    // Started again: over UDP, with a batch of datagrams behind the one
    // whose handler stops the service.
    host.lines.clear();
    ASSERT_EQ(control.StartService(0), 0);
    ScriptedUdpDtu udp;
    udp.port = port();
    udp.login(Id, Pwd);
    QByteArray reply;
    ASSERT_TRUE(udp.next(reply));
    bool reacted = false;
    host.react = stopAndShow(reacted);
    for (const char* payload : {"udp1", "udp2", "udp3"})
        udp.send(BuildUdpData(ptData, Id, payload));
    ASSERT_TRUE(waitUntil([&] { return reacted && prompts.shown().size() == 2; }));
    pump(30);
    EXPECT_FALSE(engine().Active);
    EXPECT_EQ(dataLines(), QStringList{dataXLine("udp1")});

    // The stopped service starts again and serves.
    host.react = nullptr;
    ASSERT_EQ(control.StartService(0), 0);
    LoopbackPeer again;
    ASSERT_TRUE(logIn(again));
}

TEST_F(ReentrancyTest, StoppingTheServiceThenShowingABoxInsideAProbeAnswer)
{
    TQuorilink other;
    ASSERT_EQ(other.StartService(0), 0);
    bool reacted = false;
    host.react = [&](const QString& line) {
        if (reacted || !line.startsWith("TcpSniff"))
            return;
        reacted = true;
        EXPECT_EQ(control.StopService(), 0);
        messageBox(QStringLiteral("探测成功"));
    };
    engine().ProbeCenter("127.0.0.1", other.engine()->SocketSet->Server->port());
    ASSERT_TRUE(waitUntil([&] { return reacted && prompts.shown().size() == 1; }));
    pump(30);
    EXPECT_FALSE(engine().Active);
}

TEST_F(ReentrancyTest, ABoxInsideADataEventNeitherRepeatsNorReordersTheStream)
{
    LoopbackPeer dtu;
    ASSERT_TRUE(logIn(dtu));
    bool reacted = false;
    host.react = [&](const QString& line) {
        if (reacted || line != dataXLine("aaa"))
            return;
        reacted = true;
        // More arrives while the box is up: the nested loop reads it.
        ASSERT_TRUE(dtu.sendPacket(BuildDataPacket(ptData, "ccc")));
        messageBox(QStringLiteral("收到数据"));
    };
    ASSERT_TRUE(dtu.send(FramePacket(BuildDataPacket(ptData, "aaa")) + FramePacket(BuildDataPacket(ptData, "bbb"))));
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= 3; }));
    pump(50);
    EXPECT_EQ(dataLines(), (QStringList{dataXLine("aaa"), dataXLine("bbb"), dataXLine("ccc")}));
}

TEST_F(ReentrancyTest, ABoxInsideTheDataEventOfAOnePacketReadNeitherRepeatsNorReordersTheStream)
{
    LoopbackPeer dtu;
    ASSERT_TRUE(logIn(dtu));
    const QByteArray third = FramePacket(BuildDataPacket(ptData, "ccc"));
    bool reacted = false;
    host.react = [&](const QString& line) {
        if (reacted || line != dataXLine("aaa"))
            return;
        reacted = true;
        // While the box is up: a whole packet, then half of the next.
        ASSERT_TRUE(dtu.sendPacket(BuildDataPacket(ptData, "bbb")));
        pump(20);
        ASSERT_TRUE(dtu.send(third.left(4)));
        messageBox(QStringLiteral("收到数据"));
    };
    // A read of exactly one packet.
    ASSERT_TRUE(dtu.sendPacket(BuildDataPacket(ptData, "aaa")));
    ASSERT_TRUE(waitUntil([&] { return reacted && prompts.shown().size() == 1; }));
    ASSERT_TRUE(dtu.send(third.mid(4)));
    ASSERT_TRUE(waitUntil([&] { return dataLines().size() >= 3; }));
    pump(50);
    EXPECT_EQ(dataLines(), (QStringList{dataXLine("aaa"), dataXLine("bbb"), dataXLine("ccc")}));
}

TEST_F(ReentrancyTest, ClosingTheDtuThenShowingABoxInsideAGivenUpPing)
{
    LoopbackPeer dtu;
    ASSERT_TRUE(logIn(dtu));
    bool reacted = false;
    host.react = [&](const QString& line) {
        if (reacted || !line.startsWith("Ping "))
            return;
        reacted = true;
        EXPECT_EQ(engine().CloseLink(Id), 0);
        messageBox(QStringLiteral("PING失败"));
    };
    ASSERT_EQ(engine().StartPing(Id, 1), 0);
    // The DTU never answers: four attempts expire, one per watchdog tick.
    for (int tick = 0; tick < 4; ++tick) {
        engine().FindDTU(Id)->PingDeadline = 0;
        control.WatchdogTimerTick();
    }
    ASSERT_TRUE(reacted);
    pump(30);
    EXPECT_EQ(host.lines.filter("Ping"), QStringList{"Ping ABC00001 -1"});
    EXPECT_EQ(engine().FindDTU(Id)->Status, csDisconnected);
}

TEST_F(ReentrancyTest, PacketsReadInsideAPacketsFirstEventFollowItsLastEventInStreamOrder)
{
    // The host runs a nested loop inside the first event of packet aaa while
    // more of the stream arrives, each piece in a read of its own. Whatever
    // came, its events follow aaa's last one, in stream order; another
    // DTU's packets are handled inside the loop meanwhile. A DTU that goes
    // away after its packets is reported gone after them.
    const QByteArray other = "ABC00002";
    ASSERT_EQ(engine().RegisterDTU(other, Pwd), 0);
    const QString otherData = "Data " + QString::fromLatin1(other) + " 3";
    const QString otherDataX = "DataX " + QString::fromLatin1(other) + " " + RecordingEvents::hex("zzz");
    const QString login = QString("Login %1 %2 0").arg(QString::fromLatin1(Id), QString::fromLatin1(Pwd));
    LoginPacketFields again;
    again.id = Id;
    again.password = Pwd;
    again.heartbeatInterval = 60;
    struct Row {
        const char* what;
        QList<QByteArray> ownPackets; // arriving while the loop runs
        bool otherDtuSends;
        QStringList expected;
        bool closes = false; // the DTU closes its connection after its packets
    };
    const Row rows[] = {
        {"two more packets",
         {BuildDataPacket(ptData, "bbb"), BuildDataPacket(ptData, "ccc")},
         false,
         {"Data ABC00001 3", dataXLine("aaa"), "Data ABC00001 3", dataXLine("bbb"), "Data ABC00001 3",
          dataXLine("ccc")}},
        {"a packet, a logout and a login",
         {BuildDataPacket(ptData, "bbb"), BuildLogout(Id), BuildLoginPacket(again)},
         false,
         {"Data ABC00001 3", dataXLine("aaa"), "Data ABC00001 3", dataXLine("bbb"), "Logout ABC00001", login}},
        {"a packet, and one of another DTU",
         {BuildDataPacket(ptData, "bbb")},
         true,
         {"Data ABC00001 3", otherData, otherDataX, dataXLine("aaa"), "Data ABC00001 3", dataXLine("bbb")}},
        {"two more packets, and the DTU goes away",
         {BuildDataPacket(ptData, "bbb"), BuildDataPacket(ptData, "ccc")},
         false,
         {"Data ABC00001 3", dataXLine("aaa"), "Data ABC00001 3", dataXLine("bbb"), "Data ABC00001 3",
          dataXLine("ccc"), "Disconnect ABC00001"},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LoopbackPeer dtu;
        ASSERT_TRUE(logIn(dtu));
        LoopbackPeer second;
        if (row.otherDtuSends) {
            ASSERT_TRUE(second.connect(port()) && second.login(other, Pwd));
            ASSERT_TRUE(waitUntil([&] { return engine().IsOnline(other); }));
        }
        host.lines.clear();
        bool reacted = false;
        host.react = [&](const QString& line) {
            if (reacted || line != "Data ABC00001 3")
                return;
            reacted = true;
            // The loop runs until it has read all that was sent: the packets
            // wait for the host, or (wrongly) their events came already.
            const TDTUChannel* c = engine().FindDTU(Id);
            const qsizetype linesBefore = host.lines.size();
            for (const QByteArray& p : row.ownPackets) {
                ASSERT_TRUE(dtu.sendPacket(p));
                pump(10);
            }
            if (row.otherDtuSends)
                ASSERT_TRUE(second.sendPacket(BuildDataPacket(ptData, "zzz")));
            if (row.closes)
                dtu.close();
            const size_t waiting = size_t(row.ownPackets.size()) + (row.closes ? 1 : 0);
            EXPECT_TRUE(waitUntil([&] {
                const bool ownRead = c->Events.size() >= waiting || host.lines.size() > linesBefore + 2;
                return ownRead && (!row.otherDtuSends || host.lines.contains(otherDataX));
            }));
        };
        ASSERT_TRUE(dtu.sendPacket(BuildDataPacket(ptData, "aaa")));
        ASSERT_TRUE(waitUntil([&] { return host.lines.size() >= row.expected.size(); }));
        host.react = nullptr;
        EXPECT_EQ(host.lines.join(" | ").toStdString(), row.expected.join(" | ").toStdString());
        dtu.close();
        second.close();
        ASSERT_TRUE(waitUntil([&] { return !engine().IsOnline(Id) && !engine().IsOnline(other); }));
    }
}

TEST_F(ReentrancyTest, AHostClosingADtuThatWentAwayDropsWhatItSentAfterThatPacket)
{
    // Inside aaa's first event a nested loop runs while the DTU sends bbb
    // and ccc and goes away. bbb is delivered after aaa; the host closes the
    // DTU inside bbb's first event: it is told at once, once, and ccc is
    // dropped.
    LoopbackPeer dtu;
    ASSERT_TRUE(logIn(dtu));
    const TDTUChannel* c = engine().FindDTU(Id);
    int dataEvents = 0;
    host.react = [&](const QString& line) {
        if (line != "Data ABC00001 3")
            return;
        if (++dataEvents == 2) {
            EXPECT_EQ(engine().CloseLink(Id), 0);
            return;
        }
        if (dataEvents != 1)
            return;
        ASSERT_TRUE(dtu.send(FramePacket(BuildDataPacket(ptData, "bbb")) + FramePacket(BuildDataPacket(ptData, "ccc"))));
        dtu.close();
        EXPECT_TRUE(waitUntil([&] { return !c->Socket || !c->Socket->isOpen(); }));
    };
    ASSERT_TRUE(dtu.sendPacket(BuildDataPacket(ptData, "aaa")));
    ASSERT_TRUE(waitUntil([&] { return host.lines.contains("Disconnect ABC00001"); }));
    ASSERT_TRUE(waitUntil([&] { return host.lines.size() >= 5; }));
    host.react = nullptr;
    EXPECT_EQ(host.lines, (QStringList{"Data ABC00001 3", dataXLine("aaa"), "Data ABC00001 3", "Disconnect ABC00001",
                                       dataXLine("bbb")}));
    EXPECT_EQ(engine().FindDTU(Id)->Status, csDisconnected);
    EXPECT_EQ(engine().FindDTU(Id)->Socket, nullptr);
}
