// A host that shows a message box (a nested loop) inside its handler of a
// DTU's packet while the DTU goes on sending: what keeps the link alive is
// answered while the box is up, everything else follows that packet in the
// order the DTU sent it (also when it comes back on a new connection, a
// second one or over UDP), nothing of it is lost, ReadData reads the
// packet of its own event, and the host's sends reach the DTU before the
// reply to its logout.
#include "DownstreamSupport.h"

#include "engine/RemoteCOM.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/LoginPacket.h"
#include "platform/net/IntervalTimer.h"
#include "support/LoopWait.h"
#include "support/ScriptedDtu.h"

#include <QEventLoop>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <functional>
#include <random>
#include <thread>
#include <utility>

using namespace quoritest;

namespace {

const QByteArray X = "ABC00001"; // the DTU whose packet's handler shows the box
const QByteArray Y = "ABC00002"; // another DTU; its packets show how far the loop has read
const QByteArray Pwd = "123456";

// Records every event. Inside the first event of X's first data packet it
// runs the box, then reads the packet as a host does; it sends each of X's
// payloads back from their second event when asked to.
class BoxHost : public RecordingEvents {
public:
    std::function<void()> box;
    std::function<void(const QByteArray&)> onDataX;
    std::function<void(const QByteArray&)> onBeat;

    void OnDTUBeat(const QByteArray& id) override
    {
        RecordingEvents::OnDTUBeat(id);
        if (onBeat)
            onBeat(id);
    }
    void OnDTUData(const QByteArray& id, int len) override
    {
        RecordingEvents::OnDTUData(id, len);
        if (id == X && box)
            std::exchange(box, nullptr)();
    }
    void OnDTUDataX(const QByteArray& id, const QByteArray& d) override
    {
        RecordingEvents::OnDTUDataX(id, d);
        if (id == X && onDataX)
            onDataX(d);
    }
};

// Writes to a connection whose peer reset it until a write meets the
// reset, without running the loop (which would read the reset first): the
// reset reaches the socket a moment after the peer sent it.
bool WriteMeetsReset(quori::net::TcpConnection& conn)
{
    for (int tries = 0; tries < 5000; ++tries) {
        if (conn.offerFromAnyThread(QByteArray("x")) < 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

QString line(const char* event, const QByteArray& payload)
{
    return QString::fromLatin1(event) + " " + QString::fromLatin1(X) + " " + RecordingEvents::hex(payload);
}
QString dataLines(const QByteArray& payload)
{
    return QString("Data %1 %2|").arg(QString::fromLatin1(X)).arg(payload.size()) + line("DataX", payload);
}

} // namespace

struct HostEventOrderTest : ::testing::Test {
    TQuorilink control;
    BoxHost host;
    SetClock clock;
    LoopbackPeer marker; // Y
    int marks = 0;

    // X's links, new for each row.
    struct Links {
        LoopbackPeer tcp1;
        LoopbackPeer tcp2;
        ScriptedUdpDtu udp;
    };
    std::unique_ptr<Links> links;

    // What the row's box saw.
    bool answeredInBox = false;
    QByteArray readInBox;
    QList<int> sent; // what each echo's SendData answered

    void SetUp() override
    {
        control.setEvents(&host);
        ASSERT_EQ(control.Init(), 0);
        engine().Clock = &clock;
        ASSERT_EQ(engine().RegisterDTU(X, Pwd), 0);
        ASSERT_EQ(engine().RegisterDTU(Y, Pwd), 0);
        ASSERT_EQ(control.StartService(0), 0);
        control.watchdogTimer()->stop(); // the test runs the ticks
        ASSERT_TRUE(marker.connect(port()) && marker.login(Y, Pwd));
        ASSERT_TRUE(waitUntil([&] { return engine().IsOnline(Y); }));
    }
    void TearDown() override
    {
        host.box = nullptr;
        host.onDataX = nullptr;
        control.DeInit();
        control.setEvents(nullptr);
    }
    TDataCenter& engine() { return *control.engine(); }
    int port() { return engine().SocketSet->Server->port(); }

    // Y sends a packet, and the loop runs until its event came: what was
    // sent on other sockets before it has been read by then.
    void mark()
    {
        const QByteArray payload = "m" + QByteArray::number(++marks);
        EXPECT_TRUE(marker.sendPacket(BuildDataPacket(ptData, payload)));
        const QString seen = "DataX " + QString::fromLatin1(Y) + " " + RecordingEvents::hex(payload);
        EXPECT_TRUE(waitUntil([&] { return host.lines.contains(seen); }, 10000)) << seen.toStdString();
    }

    LoopbackPeer& tcp1() { return links->tcp1; }
    LoopbackPeer& tcp2() { return links->tcp2; }
    ScriptedUdpDtu& udp() { return links->udp; }

    bool logInOverTcp()
    {
        return tcp1().connect(port()) && tcp1().login(X, Pwd) && waitUntil([&] { return engine().IsOnline(X); })
            && !tcp1().read(FrameHeaderLength + 18).isEmpty();
    }
    bool logInOverUdp()
    {
        udp().login(X, Pwd);
        QByteArray reply;
        return udp().next(reply) && reply == BuildUdpLoginAccepted(X);
    }
    // X logs in on a new connection, and sends more on it once the loop
    // has read the login (a first read of a connection that no login has
    // bound counts only its first packet).
    void logInAgainOnTcp2AndSend(const QByteArray& payload)
    {
        EXPECT_TRUE(tcp2().connect(port()) && tcp2().login(X, Pwd));
        mark(); // the connection is taken
        mark(); // its first read is in
        EXPECT_TRUE(tcp2().sendPacket(BuildDataPacket(ptData, payload)));
        mark();
    }
    // Whether the first packet that reached a link is an accepted TCP login
    // (whose start is the UDP one's).
    bool loginAcceptedOn(LoopbackPeer& link) { return packetsOn(link, 1).value(0).startsWith(BuildUdpLoginAccepted(X)); }

    // X's events, each a line; Y's are left out.
    QStringList linesOfX() const
    {
        QStringList of;
        for (const QString& l : host.lines)
            if (!l.contains(QString::fromLatin1(Y)))
                of << l;
        return of;
    }
    // Packets that reached X on a link, until `count` came (or the time is up).
    QList<QByteArray> packetsOn(LoopbackPeer& link, qsizetype count)
    {
        QByteArray stream;
        waitUntil([&] {
            stream += link.readAvailable();
            return CutPackets(stream).size() >= count;
        }, 10000);
        return CutPackets(stream);
    }
    // Whether a link got a packet (running the loop until it came).
    bool gotOn(LoopbackPeer& link, const QByteArray& packet)
    {
        QByteArray stream;
        return waitUntil([&] {
            stream += link.readAvailable();
            return CutPackets(stream).contains(packet);
        }, 10000);
    }
    // A stranger who knows X's ID logs in with a wrong password on a
    // connection of its own: refused at once, and the connection ends.
    bool strangerRefused(LoopbackPeer& stranger)
    {
        return stranger.connect(port()) && stranger.login(X, "654321") && gotOn(stranger, BuildLoginRefused(X))
            && waitUntil([&] {
                   stranger.readAvailable();
                   return stranger.closedByCenter;
               });
    }
    bool heartbeatAnsweredOn(LoopbackPeer& link)
    {
        return link.sendPacket(BuildHeartbeat(X)) && gotOn(link, BuildHeartbeatAccepted(X));
    }
    QList<QByteArray> datagramsOnUdp(qsizetype count)
    {
        waitUntil([&] { return udp().datagrams.size() >= count; }, 10000);
        return udp().datagrams;
    }
};

TEST_F(HostEventOrderTest, WhatTheDtuDoesWhileTheHostShowsABoxFollowsInItsOrderAndItsLinkStaysAnswered)
{
    const QByteArray heartbeatReply = BuildHeartbeatAccepted(X);
    struct Row {
        const char* what;
        bool overUdp;  // X logged in over UDP (else TCP)
        bool echo;     // the host sends each of X's payloads back
        std::function<void(HostEventOrderTest&)> box; // what goes on while the box is up
        QString after; // X's events after its first one, '|' between them
        std::function<void(HostEventOrderTest&)> check = nullptr;
        // Runs in X's second data events, after the box.
        std::function<void(HostEventOrderTest&, const QByteArray&)> onDataX = nullptr;
    };
    const auto tcpData = [](HostEventOrderTest& t, const QByteArray& payload) {
        EXPECT_TRUE(t.tcp1().sendPacket(BuildDataPacket(ptData, payload)));
    };
    const auto udpData = [](HostEventOrderTest& t, const QByteArray& payload) {
        t.udp().send(BuildUdpData(ptData, X, payload));
    };
    const QString login = QString("Login %1 %2 0").arg(QString::fromLatin1(X), QString::fromLatin1(Pwd));
    const QString disconnect = "Disconnect " + QString::fromLatin1(X);
    const QString logout = "Logout " + QString::fromLatin1(X);
    const QString beat = "Beat " + QString::fromLatin1(X);
    const QString firstData = line("DataX", "aaaa");
    const QString refused = QString("Login %1 654321 -1").arg(QString::fromLatin1(X));
    const QString upgradeReply = "Remote " + QString::fromLatin1(X) + " 2 17|RemoteX " + QString::fromLatin1(X) + " 17 2f 00";
    const auto upgradeAckInBox = [](HostEventOrderTest& t) {
        EXPECT_TRUE(t.tcp1().sendPacket(BuildRemotePacket(rtUpgrade, X, Pwd, QByteArray::fromHex("2F00"))));
        TRemoteCOM worker; // what a download worker polls
        worker.RemoteEngine = &t.engine();
        worker.RemoteID = X;
        worker.RemoteType = rtUpgrade;
        QByteArray ack;
        return waitUntil([&] { return RemoteComRead(worker, ack); }) && ack == QByteArray::fromHex("2F00");
    };
    // Records sent while the backlog is delivered in slices.
    QString backlog;
    for (int n = 0; n < 100; ++n)
        backlog += "|" + dataLines("s" + QByteArray::number(n).rightJustified(3, '0'));

    const Row rows[] = {
        {"TCP: the DTU closes, logs in on a new connection and sends more", false, false,
         [&](HostEventOrderTest& t) {
             tcpData(t, "bbb");
             tcpData(t, "ccc");
             t.tcp1().close();
             t.mark();
             t.logInAgainOnTcp2AndSend("ddd");
         },
         firstData + "|" + dataLines("bbb") + "|" + dataLines("ccc") + "|" + disconnect + "|" + login + "|"
             + dataLines("ddd"),
         [](HostEventOrderTest& t) { EXPECT_TRUE(t.loginAcceptedOn(t.tcp2())); }},
        {"TCP: the DTU logs in on a second connection while the first is open", false, false,
         [&](HostEventOrderTest& t) {
             tcpData(t, "bbb");
             tcpData(t, "ccc");
             t.mark();
             t.logInAgainOnTcp2AndSend("ddd");
         },
         firstData + "|" + dataLines("bbb") + "|" + dataLines("ccc") + "|" + login + "|" + dataLines("ddd"),
         [](HostEventOrderTest& t) {
             EXPECT_TRUE(t.loginAcceptedOn(t.tcp2()));
             EXPECT_TRUE(waitUntil([&] {
                 t.tcp1().readAvailable();
                 return t.tcp1().closedByCenter;
             }));
         }},
        {"TCP, then the DTU logs in over UDP", false, false,
         [&](HostEventOrderTest& t) {
             tcpData(t, "bbb");
             tcpData(t, "ccc");
             t.mark();
             t.udp().login(X, Pwd);
             udpData(t, "ddd");
             t.mark();
         },
         firstData + "|" + dataLines("bbb") + "|" + dataLines("ccc") + "|" + login + "|" + dataLines("ddd"),
         [](HostEventOrderTest& t) {
             EXPECT_EQ(t.datagramsOnUdp(1).value(0), BuildUdpLoginAccepted(X));
             EXPECT_TRUE(waitUntil([&] {
                 t.tcp1().readAvailable();
                 return t.tcp1().closedByCenter;
             }));
         }},
        {"UDP: more datagrams", true, false,
         [&](HostEventOrderTest& t) {
             udpData(t, "bbb");
             udpData(t, "ccc");
             t.mark();
         },
         firstData + "|" + dataLines("bbb") + "|" + dataLines("ccc")},
        {"TCP: a heartbeat is answered while the box is up", false, false,
         [&](HostEventOrderTest& t) {
             EXPECT_TRUE(t.tcp1().sendPacket(BuildHeartbeat(X)));
             QByteArray stream;
             t.answeredInBox = waitUntil([&] {
                 stream += t.tcp1().readAvailable();
                 return CutPackets(stream).contains(heartbeatReply);
             });
         },
         firstData + "|" + beat, [](HostEventOrderTest& t) { EXPECT_TRUE(t.answeredInBox); }},
        {"UDP: a heartbeat is answered while the box is up", true, false,
         [&](HostEventOrderTest& t) {
             t.udp().send(BuildHeartbeat(X));
             t.answeredInBox = waitUntil([&] { return t.udp().datagrams.contains(heartbeatReply); });
         },
         firstData + "|" + beat, [](HostEventOrderTest& t) { EXPECT_TRUE(t.answeredInBox); }},
        {"TCP: a firmware download's acknowledgement is there while the box is up", false, false,
         [&](HostEventOrderTest& t) {
             EXPECT_TRUE(t.tcp1().sendPacket(BuildRemotePacket(rtUpgrade, X, Pwd, QByteArray::fromHex("2F00"))));
             TRemoteCOM worker; // what a download worker polls
             worker.RemoteEngine = &t.engine();
             worker.RemoteID = X;
             worker.RemoteType = rtUpgrade;
             QByteArray ack;
             t.answeredInBox = waitUntil([&] { return RemoteComRead(worker, ack); }) && ack == QByteArray::fromHex("2F00");
         },
         firstData + "|Remote " + QString::fromLatin1(X) + " 2 17|RemoteX " + QString::fromLatin1(X) + " 17 2f 00",
         [](HostEventOrderTest& t) { EXPECT_TRUE(t.answeredInBox); }},
        {"TCP: a long box, heartbeats all along, the watchdog ticking", false, false,
         [&](HostEventOrderTest& t) {
             // 400 s of the engine's clock, more than five 60 s intervals
             // and 30 s: silent, the DTU would be pinged and closed.
             t.answeredInBox = true;
             for (int tick = 1; tick <= 40 && t.answeredInBox; ++tick) {
                 t.clock.t += 10000;
                 EXPECT_TRUE(t.marker.sendPacket(BuildHeartbeat(Y))); // alive too
                 EXPECT_TRUE(t.tcp1().sendPacket(BuildHeartbeat(X)));
                 QByteArray stream;
                 t.answeredInBox = waitUntil([&] {
                     stream += t.tcp1().readAvailable();
                     return CutPackets(stream).contains(heartbeatReply);
                 }, 3000);
                 t.control.WatchdogTimerTick();
             }
             tcpData(t, "bbb");
             t.mark();
         },
         firstData + "|" + QStringList(40, beat).join('|') + "|" + dataLines("bbb"),
         [](HostEventOrderTest& t) {
             EXPECT_TRUE(t.answeredInBox);
             EXPECT_TRUE(t.engine().IsOnline(X));
             EXPECT_EQ(t.engine().FindDTU(X)->PingTimeoutMs, kPingIdle); // never pinged
         }},
        {"TCP: the host's echo reaches the DTU before the reply to its logout", false, true,
         [&](HostEventOrderTest& t) {
             tcpData(t, "bbb");
             t.mark();
             EXPECT_TRUE(t.tcp1().sendPacket(BuildLogout(X)));
             t.mark();
         },
         firstData + "|" + dataLines("bbb") + "|" + logout,
         [](HostEventOrderTest& t) {
             EXPECT_EQ(t.sent, (QList<int>{4, 3}));
             EXPECT_EQ(t.packetsOn(t.tcp1(), 3), (QList<QByteArray>{BuildDataPacket(ptData, "aaaa"),
                                                                  BuildDataPacket(ptData, "bbb"), BuildLogoutAccepted(X)}));
         }},
        {"UDP: the host's echo reaches the DTU before the reply to its logout", true, true,
         [&](HostEventOrderTest& t) {
             udpData(t, "bbb");
             t.mark();
             t.udp().send(BuildLogout(X));
             t.mark();
         },
         firstData + "|" + dataLines("bbb") + "|" + logout,
         [](HostEventOrderTest& t) {
             EXPECT_EQ(t.sent, (QList<int>{4, 3}));
             EXPECT_EQ(t.datagramsOnUdp(3), (QList<QByteArray>{BuildDataPacket(ptData, "aaaa"),
                                                               BuildDataPacket(ptData, "bbb"), BuildLogoutAccepted(X)}));
         }},
        {"TCP: a stranger's wrong login is refused at once, its connection ends, the DTU's heartbeat is answered", false,
         false,
         [&](HostEventOrderTest& t) {
             LoopbackPeer stranger;
             t.answeredInBox = t.strangerRefused(stranger) && t.heartbeatAnsweredOn(t.tcp1());
         },
         firstData + "|" + refused + "|" + beat, [](HostEventOrderTest& t) { EXPECT_TRUE(t.answeredInBox); }},
        {"TCP: the DTU logs in again on a new connection: answered and bound at once, its heartbeat too", false, false,
         [&](HostEventOrderTest& t) {
             t.answeredInBox = t.tcp2().connect(t.port()) && t.tcp2().login(X, Pwd) && t.loginAcceptedOn(t.tcp2())
                 && t.heartbeatAnsweredOn(t.tcp2());
         },
         firstData + "|" + login + "|" + beat,
         [](HostEventOrderTest& t) {
             EXPECT_TRUE(t.answeredInBox);
             EXPECT_TRUE(waitUntil([&] {
                 t.tcp1().readAvailable();
                 return t.tcp1().closedByCenter;
             }));
         }},
        {"TCP: a firmware download's acknowledgement after a stranger's login is there at once", false, false,
         [&](HostEventOrderTest& t) {
             LoopbackPeer stranger;
             t.answeredInBox = t.strangerRefused(stranger) && upgradeAckInBox(t);
         },
         firstData + "|" + refused + "|" + upgradeReply, [](HostEventOrderTest& t) { EXPECT_TRUE(t.answeredInBox); }},
        {"TCP: the link breaks and the DTU's next login is answered at once", false, false,
         [&](HostEventOrderTest& t) {
             t.tcp1().reset();
             // The end is taken when it arrives; only the host's event waits.
             EXPECT_TRUE(waitUntil([&] { return t.engine().FindDTU(X)->Status == csDisconnected; }));
             t.answeredInBox = t.tcp2().connect(t.port()) && t.tcp2().login(X, Pwd) && t.loginAcceptedOn(t.tcp2());
         },
         firstData + "|" + disconnect + "|" + login, [](HostEventOrderTest& t) { EXPECT_TRUE(t.answeredInBox); }},
        {"UDP: a stranger's wrong login is refused at once, the DTU's heartbeat is answered", true, false,
         [&](HostEventOrderTest& t) {
             ScriptedUdpDtu stranger;
             stranger.port = t.port();
             stranger.login(X, "654321");
             t.answeredInBox = waitUntil([&] { return stranger.datagrams.contains(BuildLoginRefused(X)); });
             t.udp().send(BuildHeartbeat(X));
             t.answeredInBox = t.answeredInBox && waitUntil([&] { return t.udp().datagrams.contains(heartbeatReply); });
         },
         firstData + "|" + refused + "|" + beat, [](HostEventOrderTest& t) { EXPECT_TRUE(t.answeredInBox); }},
        {"TCP: what the DTU sends while its backlog is delivered in slices follows the backlog", false, false,
         [&](HostEventOrderTest& t) {
             for (int n = 0; n < 100; ++n)
                 tcpData(t, "s" + QByteArray::number(n).rightJustified(3, '0'));
             t.mark();
         },
         firstData + backlog + "|" + dataLines("late"), nullptr,
         [&](HostEventOrderTest& t, const QByteArray& payload) {
             // Between two slices, with no handler of X on the stack.
             if (payload == "s040")
                 tcpData(t, "late");
         }},
        {"TCP: a reset that a write sees first is the DTU's close", false, false,
         [&](HostEventOrderTest& t) {
             tcpData(t, "bbb");
             t.mark();
             t.tcp1().reset();
             // The write meets the reset before the loop reads it; what the
             // write asks the loop to do runs first.
             EXPECT_TRUE(WriteMeetsReset(*t.engine().FindDTU(X)->Socket));
             QCoreApplication::sendPostedEvents();
             t.mark();
         },
         firstData + "|" + dataLines("bbb") + "|" + disconnect},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        links = std::make_unique<Links>();
        udp().port = port();
        host.lines.clear();
        answeredInBox = false;
        readInBox.clear();
        sent.clear();
        ASSERT_TRUE(row.overUdp ? logInOverUdp() : logInOverTcp());
        host.lines.clear();
        host.box = [&] {
            row.box(*this);
            // The host reads the packet whose event it handles.
            EXPECT_EQ(engine().TakePendingData(X, 100, readInBox), 0);
        };
        if (row.echo)
            host.onDataX = [&](const QByteArray& payload) { sent << engine().SendToDTU(X, payload, int(payload.size())); };
        if (row.onDataX)
            host.onDataX = [&](const QByteArray& payload) { row.onDataX(*this, payload); };
        if (row.overUdp)
            udpData(*this, "aaaa");
        else
            tcpData(*this, "aaaa");

        const QStringList expected = (QString("Data %1 4|").arg(QString::fromLatin1(X)) + row.after).split('|');
        EXPECT_TRUE(waitUntil([&] { return linesOfX().size() >= expected.size(); }, 20000));
        mark(); // nothing more of X follows
        EXPECT_EQ(linesOfX().join(" | ").toStdString(), expected.join(" | ").toStdString());
        EXPECT_EQ(readInBox, "aaaa");
        if (row.check)
            row.check(*this);

        // Gone before the next row: its links closed, X offline.
        host.onDataX = nullptr;
        links.reset();
        ASSERT_EQ(engine().CloseLink(X), 0);
        ASSERT_TRUE(waitUntil([&] { return !engine().IsOnline(X) && engine().FindDTU(X)->Socket == nullptr; }));
    }
}

namespace {
// A meter record as a console's DTUs send it: 33 bytes of payload, the
// first 8 its number.
QByteArray Record(int n)
{
    return QByteArray::number(n).rightJustified(8, '0') + QByteArray(25, 'r');
}
} // namespace

TEST_F(HostEventOrderTest, ManyFloodingDtusLeaveAnotherDtusHeartbeatToTheFirstPass)
{
    // Nineteen DTUs send as fast as they can while a twentieth beats. A
    // pass of the loop takes a bounded number of packets of each
    // connection, however small they are, so the heartbeat is read (and
    // answered) in the first pass that reads its socket, behind at most a
    // pass's share of each flood.
    constexpr int kFlooders = 19;
    struct Row {
        const char* what;
        int packets; // more than a pass takes
        std::function<QByteArray(int)> payload;
    };
    const Row rows[] = {
        {"meter records", 900, [](int n) { return Record(n); }},
        {"4-byte packets", 3000, [](int n) { return QByteArray::number(n % 1000).rightJustified(3, '0'); }},
    };
    std::vector<std::unique_ptr<LoopbackPeer>> flooders;
    for (int i = 0; i < kFlooders; ++i) {
        const QByteArray id = "FLD" + QByteArray::number(i).rightJustified(5, '0');
        ASSERT_EQ(engine().RegisterDTU(id, Pwd), 0);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        flooders.clear();
        for (int i = 0; i < kFlooders; ++i) {
            const QByteArray id = "FLD" + QByteArray::number(i).rightJustified(5, '0');
            flooders.push_back(std::make_unique<LoopbackPeer>());
            ASSERT_TRUE(flooders.back()->connect(port()) && flooders.back()->login(id, Pwd));
            ASSERT_TRUE(waitUntil([&] { return engine().IsOnline(id) && engine().FindDTU(id)->Socket; }));
        }
        links = std::make_unique<Links>();
        ASSERT_TRUE(logInOverTcp());
        host.lines.clear();

        // All of it waits in the sockets before the loop runs again.
        QByteArray flood;
        for (int n = 0; n < row.packets; ++n)
            flood += FramePacket(BuildDataPacket(ptData, row.payload(n)));
        for (auto& f : flooders)
            ASSERT_TRUE(f->send(flood));
        ASSERT_TRUE(tcp1().sendPacket(BuildHeartbeat(X)));
        const QString beat = "Beat " + QString::fromLatin1(X);
        ASSERT_TRUE(waitUntil([&] { return host.lines.contains(beat); }, 20000));

        const qsizetype before = host.lines.mid(0, host.lines.indexOf(beat)).filter(QRegularExpression("^Data ")).size();
        EXPECT_LE(before, kFlooders * HostEventQueue::kPacketsPerPass) << "data events before the heartbeat";
        EXPECT_TRUE(packetsOn(tcp1(), 1).contains(BuildHeartbeatAccepted(X)));
        // Nothing of the floods is lost.
        EXPECT_TRUE(waitUntil([&] { return host.lines.filter(QRegularExpression("^DataX FLD")).size() == kFlooders * row.packets; },
                              60000));
        links.reset();
        ASSERT_TRUE(waitUntil([&] { return !engine().IsOnline(X); }));
    }
}

TEST_F(HostEventOrderTest, AFloodDuringALongBoxStaysUnderTheCapAndDrainsInSlicesWhileAnotherDtuIsAnswered)
{
    // X sends 40000 records, one write after the other, while the host's
    // handler of the first shows a box. What waits for the host stays under
    // the cap (the connection is not read past it: the kernel holds X
    // back), and the watchdog does not take X for silent meanwhile; after
    // the box, the backlog reaches the host a slice per pass, while another
    // DTU's heartbeat is answered in between.
    constexpr int kRecords = 40000;
    links = std::make_unique<Links>();
    ASSERT_TRUE(logInOverTcp());
    host.lines.clear();
    const TDTUChannel* x = engine().FindDTU(X);

    std::atomic<bool> boxUp{false};
    std::atomic<bool> sentAll{false};
    std::thread sender([&] {
        // Once the host shows the box.
        while (!boxUp)
            std::this_thread::yield();
        for (int n = 0; n < kRecords; ++n)
            if (!tcp1().sendPacket(BuildDataPacket(ptData, Record(n))))
                break;
        sentAll = true;
    });
    qsizetype most = 0;
    bool heldBack = false;
    bool watchdogLeftXAlone = true;
    host.box = [&] {
        // The box stays up until X is held back: more than the cap waits.
        boxUp = true;
        waitUntil([&] {
            most = std::max(most, x->Events.bytes());
            heldBack = x->Socket->readingHeld();
            return heldBack;
        }, 60000);
        // Minutes pass with X held back, Y beating: X is not silent, what it
        // sends is only not read yet.
        for (int tick = 0; tick < 5 && heldBack; ++tick) {
            clock.t += 100000;
            const qsizetype beats = host.lines.count("Beat " + QString::fromLatin1(Y));
            EXPECT_TRUE(marker.sendPacket(BuildHeartbeat(Y)));
            EXPECT_TRUE(waitUntil([&] { return host.lines.count("Beat " + QString::fromLatin1(Y)) > beats; }));
            control.WatchdogTimerTick();
            watchdogLeftXAlone = watchdogLeftXAlone && x->PingTimeoutMs == kPingIdle && engine().IsOnline(X);
        }
        most = std::max(most, x->Events.bytes());
    };
    // Inside the drain: another DTU beats; its beat comes within a slice
    // or two of X's events.
    int xEvents = 0;
    int xEventsAtBeat = -1;
    int xEventsWhenBeatCame = -1;
    int lastRecord = -1;
    bool inOrder = true;
    host.onDataX = [&](const QByteArray& payload) {
        if (payload == "first")
            return;
        const int n = payload.left(8).toInt();
        inOrder = inOrder && n == lastRecord + 1;
        lastRecord = n;
        most = std::max(most, x->Events.bytes());
        if (++xEvents == 200) {
            xEventsAtBeat = xEvents;
            EXPECT_TRUE(marker.sendPacket(BuildHeartbeat(Y)));
        }
    };
    host.onBeat = [&](const QByteArray& id) {
        // The beat sent inside the drain, not those of the box.
        if (id == Y && xEventsAtBeat >= 0 && xEventsWhenBeatCame < 0)
            xEventsWhenBeatCame = xEvents;
    };
    ASSERT_TRUE(tcp1().sendPacket(BuildDataPacket(ptData, "first")));
    const bool all = waitUntil([&] { return lastRecord == kRecords - 1; }, 120000);
    sender.join();
    ASSERT_TRUE(all) << lastRecord;

    EXPECT_TRUE(heldBack);
    EXPECT_TRUE(watchdogLeftXAlone);
    EXPECT_LE(most, HostEventQueue::kCapBytes + 16 * 1024) << "bytes waiting for the host";
    EXPECT_TRUE(inOrder);
    ASSERT_GE(xEventsAtBeat, 0);
    ASSERT_GE(xEventsWhenBeatCame, 0);
    EXPECT_LE(xEventsWhenBeatCame - xEventsAtBeat, 2 * HostEventQueue::kSliceEvents);
    // The backlog is delivered: the queue's memory is returned and X is read again.
    EXPECT_TRUE(waitUntil([&] { return x->Events.empty() && !x->Socket->readingHeld() && x->Events.bytes() == 0; }));
    EXPECT_FALSE(x->Socket->readingHeld());
}

namespace {
// A host that does what hosts do inside their handlers, now and then: a
// nested loop, a send back, closing the DTU, removing it and adding it
// again. It checks that each DTU's records reach it in the order they
// were sent, never twice.
class ChurningHost : public NullEngineEvents {
public:
    explicit ChurningHost(TDataCenter& engine) : engine_(engine) {}
    bool ordered = true;
    int records = 0;
    int nestedLoops = 0;

    void OnDTUDataX(const QByteArray& id, const QByteArray& d) override
    {
        ++records;
        const int n = d.left(8).toInt();
        const auto it = last_.find(id);
        if (it != last_.end() && n <= *it)
            ordered = false;
        last_[id] = n;
        switch (rng_() % 64) {
        case 0:
        case 1:
        case 2:
        case 3: {
            ++nestedLoops;
            QEventLoop loop;
            QTimer::singleShot(int(rng_() % 5), &loop, &QEventLoop::quit);
            loop.exec();
            break;
        }
        case 7: engine_.CloseLink(id); break;
        case 8:
            engine_.RemoveDTU(id);
            engine_.RegisterDTU(id, Pwd);
            break;
        default:
            // Sent back: the DTU checks that its echoes come in order.
            if (rng_() % 2)
                engine_.SendToDTU(id, d, int(d.size()));
            break;
        }
    }

private:
    TDataCenter& engine_;
    QHash<QByteArray, int> last_;
    std::mt19937 rng_{35};
};
} // namespace

TEST_F(HostEventOrderTest, ManyDtusWithChurnAndNestedLoopsKeepEachDtusOrder)
{
    // A hundred DTUs come and go (new connections, second ones, logouts,
    // resets, UDP) while the host runs nested loops in some of their
    // events and sends back others, and the drive thread writes to them.
    // Each connection's echoes come in the order of the records (a DTU
    // that reads an old connection it left open may get the rest of an
    // echo there after newer ones on its new connection: two connections
    // have no order between them).
    constexpr int kDtus = 100;
    constexpr int kRounds = 6000;
    ChurningHost churning(engine());
    control.setEvents(&churning);
    struct Dtu {
        QByteArray id;
        std::unique_ptr<LoopbackPeer> tcp;
        std::unique_ptr<LoopbackPeer> old; // a first connection left open
        std::unique_ptr<ScriptedUdpDtu> udp;
        int record = 0;
        // Echoes per connection: what came of the stream, the last record.
        struct Echoes {
            QByteArray stream;
            int last = -1;
        } tcpEchoes, oldEchoes;
    };
    bool echoesInOrder = true;
    int echoes = 0;
    const auto readEchoes = [&](LoopbackPeer& link, Dtu::Echoes& e) {
        e.stream += link.readAvailable();
        QByteArray rest;
        for (const QByteArray& p : CutPackets(e.stream, &rest)) {
            if (p.size() < 9 || quint8(p.at(0)) != ptData)
                continue;
            const int n = p.mid(1, 8).toInt();
            echoesInOrder = echoesInOrder && n > e.last;
            e.last = n;
            ++echoes;
        }
        e.stream = rest;
    };
    std::vector<Dtu> dtus(kDtus);
    for (int i = 0; i < kDtus; ++i) {
        dtus[size_t(i)].id = "CHN" + QByteArray::number(i).rightJustified(5, '0');
        ASSERT_EQ(engine().RegisterDTU(dtus[size_t(i)].id, Pwd), 0);
    }
    std::mt19937 rng(3535);
    const auto logInTcp = [&](Dtu& d) {
        d.udp.reset();
        d.tcp = std::make_unique<LoopbackPeer>();
        d.tcpEchoes = {};
        EXPECT_TRUE(d.tcp->connect(port()) && d.tcp->login(d.id, Pwd));
    };
    for (int round = 0; round < kRounds; ++round) {
        Dtu& d = dtus[rng() % kDtus];
        switch (rng() % 24) {
        case 0: logInTcp(d); break;
        case 1: // a second connection while the first stays open
            d.old = std::move(d.tcp);
            d.oldEchoes = d.tcpEchoes;
            logInTcp(d);
            break;
        case 2:
            d.tcp.reset();
            d.udp = std::make_unique<ScriptedUdpDtu>();
            d.udp->port = port();
            d.udp->login(d.id, Pwd);
            break;
        case 3:
            if (d.tcp)
                d.tcp->reset();
            d.tcp.reset();
            break;
        case 4:
            if (d.tcp)
                d.tcp->sendPacket(BuildLogout(d.id));
            else if (d.udp)
                d.udp->send(BuildLogout(d.id));
            break;
        case 5:
        case 6:
            if (d.tcp)
                d.tcp->sendPacket(BuildHeartbeat(d.id));
            else if (d.udp)
                d.udp->send(BuildHeartbeat(d.id));
            break;
        default:
            if (!d.tcp && !d.udp)
                logInTcp(d);
            for (int k = int(rng() % 6); k >= 0; --k) {
                const QByteArray record = Record(++d.record);
                if (d.tcp)
                    d.tcp->sendPacket(BuildDataPacket(ptData, record));
                else
                    d.udp->send(BuildUdpData(ptData, d.id, record));
            }
            break;
        }
        // The DTUs read what comes to them, so that no socket fills up.
        for (Dtu& each : dtus) {
            if (each.tcp)
                readEchoes(*each.tcp, each.tcpEchoes);
            if (each.old)
                readEchoes(*each.old, each.oldEchoes);
            if (each.udp)
                each.udp->datagrams.clear();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // Everything settles: what waited is delivered, nothing is held back.
    EXPECT_TRUE(waitUntil([&] {
        for (const Dtu& d : dtus)
            if (const TDTUChannel* c = engine().FindDTU(d.id); c && (!c->Events.empty() || (c->Socket && c->Socket->readingHeld())))
                return false;
        return true;
    }, 30000));
    EXPECT_TRUE(churning.ordered);
    EXPECT_TRUE(echoesInOrder);
    EXPECT_GT(echoes, 1000);
    EXPECT_GT(churning.records, 1000);
    EXPECT_GT(churning.nestedLoops, 10);
    dtus.clear();
    control.setEvents(&host);
}

TEST_F(HostEventOrderTest, DatagramsPastTheCapAreCountedToTheHostAfterWhatWaited)
{
    // X on UDP sends records while the host's handler of its first shows a
    // box, until what waits reaches the cap and then a few more. A datagram
    // cannot be held back: its host part past the cap is dropped, and the
    // host is told how many, after the records that waited.
    constexpr int kDropped = 5;
    links = std::make_unique<Links>();
    udp().port = port();
    ASSERT_TRUE(logInOverUdp());
    host.lines.clear();
    const TDTUChannel* x = engine().FindDTU(X);
    const auto record = [](int n) { return Record(n) + QByteArray(1000, 'p'); };

    int waited = 0;
    host.box = [&] {
        while (!x->Events.atCap() && waited < 5000) {
            const size_t before = x->Events.size();
            udp().send(BuildUdpData(ptData, X, record(waited++)));
            ASSERT_TRUE(waitUntil([&] { return x->Events.size() > before; }));
        }
        for (int n = 0; n < kDropped; ++n) {
            udp().send(BuildUdpData(ptData, X, record(waited + n)));
            mark(); // read by now
        }
        // A heartbeat past the cap is still answered.
        udp().send(BuildHeartbeat(X));
        EXPECT_TRUE(waitUntil([&] { return udp().datagrams.contains(BuildHeartbeatAccepted(X)); }));
    };
    udp().send(BuildUdpData(ptData, X, "first"));

    const QString told = QString("SysError -1 主机处理不及,已丢弃%1个UDP数据包 %2").arg(kDropped + 1).arg(QString::fromLatin1(X));
    ASSERT_TRUE(waitUntil([&] { return linesOfX().contains(told); }, 30000)) << linesOfX().mid(linesOfX().size() - 3).join(" | ").toStdString();
    // Every record that waited came first, in order; the count is last.
    QList<int> records;
    for (const QString& l : linesOfX())
        if (l.startsWith("DataX "))
            records << QByteArray::fromHex(l.section(' ', 2).toLatin1()).left(8).toInt();
    records.removeFirst(); // "first"
    ASSERT_EQ(records.size(), waited);
    for (int n = 0; n < waited; ++n)
        ASSERT_EQ(records[n], n);
    EXPECT_EQ(linesOfX().last(), told);
    EXPECT_TRUE(waitUntil([&] { return x->Events.empty() && x->Events.bytes() == 0; }));
}

TEST_F(HostEventOrderTest, AConnectionThatEndsWhileItsLoginWaitsIsReportedEndedAfterTheLogin)
{
    // X logs in on a second connection while the host's handler of its
    // data shows a box; that connection fails (a reset) before the login's
    // event has its turn. The host gets the login, then the end, and X is
    // not left bound to a closed connection. (Found by the TCP stream
    // fuzzer.)
    links = std::make_unique<Links>();
    ASSERT_TRUE(logInOverTcp());
    host.lines.clear();
    quori::net::TcpServer& server = *engine().SocketSet->Server;
    host.box = [&] {
        quori::net::TcpConnection& second = server.acceptDetached("127.0.0.9", 5002);
        LoginPacketFields f;
        f.id = X;
        f.password = Pwd;
        server.deliver(second, FramePacket(BuildLoginPacket(f)));
        // Answered and bound at once; only its event waits.
        EXPECT_EQ(engine().FindDTU(X)->Socket, &second);
        EXPECT_TRUE(CutPackets(second.captured()).value(0).startsWith(BuildUdpLoginAccepted(X)));
        server.onError(second, ECONNRESET);
        EXPECT_FALSE(second.isOpen());
    };
    EXPECT_TRUE(tcp1().sendPacket(BuildDataPacket(ptData, "aaaa")));

    const QString login = QString("Login %1 %2 0").arg(QString::fromLatin1(X), QString::fromLatin1(Pwd));
    const QStringList expected{QString("Data %1 4").arg(QString::fromLatin1(X)), line("DataX", "aaaa"), login,
                               "Disconnect " + QString::fromLatin1(X)};
    EXPECT_TRUE(waitUntil([&] { return linesOfX().size() >= expected.size(); }, 20000));
    mark(); // nothing more of X follows
    EXPECT_EQ(linesOfX().join(" | ").toStdString(), expected.join(" | ").toStdString());
    EXPECT_FALSE(engine().IsOnline(X));
    EXPECT_EQ(engine().FindDTU(X)->Socket, nullptr);
}

TEST_F(HostEventOrderTest, WhatTheOldConnectionHeldReachesTheHostBeforeTheRelogin)
{
    // X sends numbered records of 1000 bytes on its connection and logs in
    // again on a new one: every record reaches the host as X's, once and
    // in order, before the login; then what X sends on the new connection.
    // With a box up, the records wait (past the cap X is held back, the
    // rest stays in the kernel); without one, the login may be read before
    // the records are.
    struct Row {
        const char* what;
        bool box;
        int records;
        bool pastTheCap;    // X is held back before it logs in again
        bool closesOldFirst; // X closes the old connection first
    };
    const Row rows[] = {
        {"no box", false, 200, false, false},
        {"box, under the cap", true, 200, false, false},
        {"box, held back at the cap", true, 1000, true, false},
        {"box, held back at the cap, the DTU closes the old connection first", true, 1000, true, true},
        {"box, under the cap, the DTU closes the old connection first", true, 200, false, true},
    };
    const auto record = [](int n) { return Record(n) + QByteArray(1000 - 33, 'p'); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        links = std::make_unique<Links>();
        ASSERT_TRUE(logInOverTcp());
        host.lines.clear();
        const TDTUChannel* x = engine().FindDTU(X);

        std::atomic<bool> sentAll{false};
        std::thread sender; // the loop must run while X writes
        const auto sendRecords = [&] {
            sender = std::thread([&] {
                QByteArray all;
                for (int n = 0; n < row.records; ++n)
                    all += FramePacket(BuildDataPacket(ptData, record(n)));
                sentAll = tcp1().send(all);
            });
        };
        const auto reloginAndSend = [&] {
            EXPECT_TRUE(waitUntil([&] { return sentAll.load(); }, 30000));
            if (row.box)
                EXPECT_TRUE(waitUntil([&] {
                    return row.pastTheCap ? x->Socket->readingHeld() : x->Events.size() >= size_t(row.records);
                }, 30000));
            if (row.closesOldFirst) {
                tcp1().close();
                // Past the cap its end is not read: the relogin finds it.
                if (!row.pastTheCap)
                    EXPECT_TRUE(waitUntil([&] { return x->Status == csDisconnected; }));
            }
            EXPECT_TRUE(tcp2().connect(port()) && tcp2().login(X, Pwd) && loginAcceptedOn(tcp2()));
            EXPECT_TRUE(tcp2().sendPacket(BuildDataPacket(ptData, "after")));
        };
        if (row.box) {
            host.box = [&] {
                sendRecords();
                reloginAndSend();
            };
            ASSERT_TRUE(tcp1().sendPacket(BuildDataPacket(ptData, "first")));
        } else {
            sendRecords();
            reloginAndSend();
        }
        const QString after = line("DataX", "after");
        const bool came = waitUntil([&] { return linesOfX().contains(after); }, 60000);
        sender.join();
        ASSERT_TRUE(came);

        // X's events in short: records by number, then the rest.
        QStringList seen;
        for (const QString& l : linesOfX()) {
            if (l.startsWith("Data "))
                continue;
            const QByteArray payload = QByteArray::fromHex(l.section(' ', 2).toLatin1());
            if (l.startsWith("DataX ") && payload.size() == 1000)
                seen << QString::number(payload.left(8).toInt());
            else if (l.startsWith("DataX "))
                seen << QString::fromLatin1(payload);
            else
                seen << l.section(' ', 0, 0);
        }
        QStringList expected;
        if (row.box)
            expected << "first";
        for (int n = 0; n < row.records; ++n)
            expected << QString::number(n);
        if (row.closesOldFirst)
            expected << "Disconnect";
        expected << "Login" << "after";
        EXPECT_EQ(seen.join(' ').toStdString(), expected.join(' ').toStdString());

        links.reset();
        ASSERT_EQ(engine().CloseLink(X), 0);
        ASSERT_TRUE(waitUntil([&] { return !engine().IsOnline(X) && engine().FindDTU(X)->Socket == nullptr; }));
    }
}

TEST_F(HostEventOrderTest, WrongLoginsDuringABoxAreRefusedAtOnceHoldNoConnectionAndCountAgainstTheCap)
{
    // Thousands of connections each log in as X with a wrong password while
    // the host's handler of X's data shows a box. Each is refused at once
    // and ends; their events wait in X's order up to the cap, and the host
    // is told how many more there were; X's heartbeat is answered all the
    // while.
    constexpr int kLogins = 12000;
    links = std::make_unique<Links>();
    ASSERT_TRUE(logInOverTcp());
    host.lines.clear();
    quori::net::TcpServer& server = *engine().SocketSet->Server;
    const size_t connectionsBefore = server.connectionCount();
    LoginPacketFields f;
    f.id = X;
    f.password = "654321";
    const QByteArray wrongLogin = FramePacket(BuildLoginPacket(f));
    int refusedAtOnce = 0;
    host.box = [&] {
        for (int i = 0; i < kLogins; ++i) {
            quori::net::TcpConnection& conn = server.acceptDetached("127.0.0.7", 10000 + i % 50000);
            server.deliver(conn, wrongLogin);
            refusedAtOnce += conn.captured() == FramePacket(BuildLoginRefused(X)) && !conn.isOpen();
        }
        EXPECT_EQ(server.connectionCount(), connectionsBefore);
        answeredInBox = heartbeatAnsweredOn(tcp1());
    };
    ASSERT_TRUE(tcp1().sendPacket(BuildDataPacket(ptData, "aaaa")));

    const QRegularExpression told("^SysError -1 主机处理不及,已丢弃(\\d+)个登录失败事件 " + QString::fromLatin1(X) + "$");
    ASSERT_TRUE(waitUntil([&] { return !linesOfX().filter(told).isEmpty() && linesOfX().last().startsWith("Beat"); }, 30000));
    EXPECT_EQ(refusedAtOnce, kLogins);
    EXPECT_TRUE(answeredInBox);
    const QStringList lines = linesOfX();
    const qsizetype one = lines.count(QString("Login %1 654321 -1").arg(QString::fromLatin1(X)));
    const int more = told.match(lines.filter(told).value(0)).captured(1).toInt();
    EXPECT_EQ(one + more, kLogins);
    // What waited stayed near the cap: no more events than the cap holds
    // of the smallest thing that could wait, a login's packet.
    EXPECT_LE(one * wrongLogin.size(), HostEventQueue::kCapBytes);
    EXPECT_GT(more, 0);
    // The count comes after the events that waited, then the heartbeat.
    EXPECT_EQ(lines.indexOf(told), lines.size() - 2);
}
