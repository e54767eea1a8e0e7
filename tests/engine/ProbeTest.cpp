// The link probe between two centers on loopback.
#include "EngineFixture.h"
#include "engine/protocol/ProbePackets.h"
#include "support/LoopWait.h"
#include "support/PortHolder.h"
#include "support/ScriptedDtu.h"

namespace {

class SniffEvents : public RecordingEvents {
public:
    void OnTcpSniff(int status) override { lines << QString("TcpSniff %1").arg(status); }
    void OnUdpSniff(int status) override { lines << QString("UdpSniff %1").arg(status); }
};

struct ProbeFixture : ::testing::Test {
    TQuorilink prober;
    SniffEvents events;

    void SetUp() override
    {
        prober.setEvents(&events);
        ASSERT_EQ(prober.Init(), 0);
        ASSERT_EQ(prober.StartService(0), 0);
    }
    void TearDown() override
    {
        prober.DeInit();
        prober.setEvents(nullptr);
    }
    TDataCenter& engine() { return *prober.engine(); }
};

} // namespace

TEST_F(ProbeFixture, ProbingARunningCenterFiresBothSniffEvents)
{
    TQuorilink target;
    ASSERT_EQ(target.StartService(0), 0);
    const int targetPort = target.engine()->SocketSet->Server->port();

    engine().ProbeCenter("127.0.0.1", targetPort);
    ASSERT_TRUE(quoritest::waitUntil([&] { return events.lines.size() == 2; }));
    events.lines.sort();
    EXPECT_EQ(events.lines, (QStringList{"TcpSniff 0", "UdpSniff 0"}));
    // The UDP endpoint keeps pointing at the probed center.
    EXPECT_EQ(engine().SocketSet->UdpEndpoint->remoteHost(), "127.0.0.1");
    EXPECT_EQ(engine().SocketSet->UdpEndpoint->remotePort(), targetPort);

    // A second probe replaces the first connection and is answered again.
    events.lines.clear();
    engine().ProbeCenter("127.0.0.1", targetPort);
    ASSERT_TRUE(quoritest::waitUntil([&] { return events.lines.size() == 2; }));
    quoritest::pump(100);
    EXPECT_EQ(events.lines.size(), 2);
    target.DeInit();
}

TEST_F(ProbeFixture, ProbingNeedsTheRunningService)
{
    ASSERT_EQ(prober.StopService(), 0);
    EXPECT_THROW(engine().ProbeCenter("127.0.0.1", 1), std::exception);
}

TEST_F(ProbeFixture, ProbingAClosedPortFiresNothing)
{
    // Held, so that nothing comes to listen there while the probe runs.
    const quoritest::PortHolder closed(true);
    ASSERT_GT(closed.port(), 0);
    engine().ProbeCenter("127.0.0.1", closed.port());
    quoritest::pump(300);
    EXPECT_EQ(events.lines, QStringList());
    // The failed client is closed, not left connecting.
    EXPECT_FALSE(engine().SocketSet->ProbeClient->isActive());
}

TEST_F(ProbeFixture, OnlyATcpAnswerInOneReadCounts)
{
    // A fake center that answers the TCP probe as the test says.
    quori::net::TcpServer fake;
    quori::net::TcpConnection* probed = nullptr;
    QByteArray asked;
    fake.onRead = [&](quori::net::TcpConnection& c, QByteArrayView d) {
        probed = &c;
        asked += d;
    };
    ASSERT_TRUE(fake.listen(0, "127.0.0.1"));

    struct Case {
        const char* name;
        QList<QByteArray> parts; // each written in a read of its own
        QStringList events;
    } cases[] = {
        {"whole", {QByteArray("\xF0\x01", 2)}, {"TcpSniff 0"}},
        {"split", {QByteArray("\xF0", 1), QByteArray("\x01", 1)}, {}},
        {"other", {QByteArray("\xF0\x02", 2)}, {}},
        {"longer", {QByteArray("\xF0\x01\x00", 3)}, {}},
    };
    for (const Case& c : cases) {
        events.lines.clear();
        probed = nullptr;
        asked.clear();
        engine().ProbeCenter("127.0.0.1", fake.port());
        ASSERT_TRUE(quoritest::waitUntil([&] { return asked.size() == 4; })) << c.name;
        EXPECT_EQ(asked, TcpProbeBytes()) << c.name;
        for (const QByteArray& part : c.parts) {
            probed->sendAll(part);
            quoritest::pump(150);
        }
        EXPECT_EQ(events.lines, c.events) << c.name;
    }
}

TEST_F(ProbeFixture, ServicePortAnswersProbesOfUnboundConnectionsAndDatagrams)
{
    const int port = engine().SocketSet->Server->port();
    struct Case {
        QByteArray sent;
        QByteArray answer;
    } cases[] = {
        {QByteArray::fromHex("0003F000"), QByteArray::fromHex("F001")},
        {QByteArray::fromHex("0002F000"), QByteArray::fromHex("F001")},
        {QByteArray::fromHex("0002F002"), {}},
    };
    // Reads of the service port, counted on their way to the engine: an
    // unbound connection's read is one packet, so a probe after a case's
    // bytes must come in a read of its own.
    quori::net::TcpServer& server = *engine().SocketSet->Server;
    int reads = 0;
    const auto engineRead = server.onRead;
    server.onRead = [&](quori::net::TcpConnection& c, QByteArrayView d) {
        ++reads;
        engineRead(c, d);
    };
    // Data of no DTU, answered with a re-login request: what came before
    // that answer is what the case's bytes brought.
    const QByteArray marker = FramePacket("Zmarker");
    const QByteArray markerAnswer = FramePacket(BuildAnonymousReloginRequest());
    for (const Case& c : cases) {
        quoritest::ScriptedTcpDtu peer;
        ASSERT_TRUE(peer.connect(port));
        const int before = reads;
        peer.sendRaw(c.sent);
        ASSERT_TRUE(quoritest::waitUntil([&] { return reads > before; }, 10000));
        peer.sendRaw(marker);
        ASSERT_TRUE(quoritest::waitUntil([&] { return peer.raw.endsWith(markerAnswer); }, 10000)) << c.sent.toHex().constData();
        EXPECT_EQ(peer.raw, c.answer + markerAnswer) << c.sent.toHex().constData();
        EXPECT_FALSE(peer.closedByPeer);
    }
    server.onRead = engineRead;

    quoritest::ScriptedUdpDtu udp;
    udp.port = port;
    udp.send(BuildProbeRequest());
    QByteArray answer;
    ASSERT_TRUE(udp.next(answer));
    EXPECT_EQ(answer, BuildProbeAnswer());
    EXPECT_EQ(events.lines.filter(QStringLiteral("Sniff")), QStringList());
}

TEST_F(ProbeFixture, UnsolicitedUdpAnswerFiresUdpSniff)
{
    quoritest::ScriptedUdpDtu other;
    other.port = engine().SocketSet->Server->port();
    other.send(QByteArray::fromHex("F002"));
    other.send(BuildProbeAnswer());
    ASSERT_TRUE(quoritest::waitUntil([&] { return !events.lines.isEmpty(); }));
    quoritest::pump(50);
    EXPECT_EQ(events.lines, QStringList{"UdpSniff 0"});
}
