// The serial-port bridge between a local program's UDP ports and a DTU.
#include "OnlineDtuFixture.h"
#include "engine/protocol/CenterPackets.h"

namespace {

// A local program's UDP port, collecting what it receives.
struct LocalPort {
    quori::net::UdpEndpoint endpoint;
    QList<QByteArray> received;
    bool open(int port)
    {
        endpoint.onDatagram = [this](const QByteArray& d, const QString&, uint16_t) { received << d; };
        return endpoint.bind(uint16_t(port), "127.0.0.1");
    }
    bool next(QByteArray& datagram)
    {
        if (!quoritest::waitUntil([this] { return !received.isEmpty(); }, 10000))
            return false;
        datagram = received.takeFirst();
        return true;
    }
};

struct VComBridgeFixture : OnlineDtuFixture {
    quoritest::ScriptedTcpDtu dtu;
    void SetUp() override
    {
        OnlineDtuFixture::SetUp();
        loginTcp(dtu);
    }
    void upstream(const QByteArray& data) { dtu.send(BuildDataPacket(ptData, data)); }

    // Opens the DTU's bridge on a port P whose partners P + 1000 (as the
    // upstream port) and P + 2000 (as the local program) the test holds.
    // The engine binds P itself, so a candidate is tried, never probed and
    // let go (another test could take it meanwhile). 0 when none worked.
    int openBridge(LocalPort& upstreamPort, LocalPort& program)
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (!program.open(0))
                continue;
            const int p = program.endpoint.localPort() - 2000;
            if (p >= 1024 && upstreamPort.open(p + 1000) && engine().OpenVirtualCom(id, p) == 0
                && channel()->Extras().VComEndpoint1->localPort() == p)
                return p;
            // Taken by someone else: forget the endpoints and try another.
            channel()->Extras().VComEndpoint1.reset();
            channel()->Extras().VComEndpoint2.reset();
            upstreamPort.endpoint.close();
        }
        return 0;
    }
};

} // namespace

TEST_F(VComBridgeFixture, RelaysUpstreamToTheLastSenderAndDownstreamAsFirstPortData)
{
    LocalPort upstreamPort, program;
    const int p = openBridge(upstreamPort, program);
    ASSERT_GT(p, 0);
    ASSERT_EQ(channel()->Extras().VComEndpoint1->localPort(), p);

    QByteArray datagram;
    upstream("meter 1");
    ASSERT_TRUE(upstreamPort.next(datagram));
    EXPECT_EQ(datagram, "meter 1");

    // The local program sends from its own port to the bridge port.
    program.endpoint.sendTo("127.0.0.1", uint16_t(p), QByteArray("read all"));
    QByteArray packet;
    ASSERT_TRUE(dtu.next(packet));
    EXPECT_EQ(packet, BuildDataPacket(ptData, "read all"));

    // From now on upstream data go back to that program.
    upstream("meter 2");
    ASSERT_TRUE(program.next(datagram));
    EXPECT_EQ(datagram, "meter 2");
    quoritest::pump(50);
    EXPECT_TRUE(upstreamPort.received.isEmpty());
}

TEST_F(VComBridgeFixture, UnregisteredDtuGetsMinusThreeAndALaterCallKeepsTheFirstPort)
{
    LocalPort firstUpstream, program;
    EXPECT_EQ(engine().OpenVirtualCom("NOSUCH01", 5000), -3);
    EXPECT_FALSE(channel()->Extras().VComEndpoint1);
    const int p = openBridge(firstUpstream, program);
    ASSERT_GT(p, 0);

    // Another port, whose upstream partner the test holds.
    LocalPort otherUpstream;
    ASSERT_TRUE(otherUpstream.open(0));
    const int other = otherUpstream.endpoint.localPort() - 1000;
    EXPECT_EQ(engine().OpenVirtualCom(id, other), 0);
    EXPECT_EQ(channel()->Extras().VComEndpoint1->localPort(), p);

    upstream("still here");
    QByteArray datagram;
    ASSERT_TRUE(firstUpstream.next(datagram));
    EXPECT_EQ(datagram, "still here");
    quoritest::pump(50);
    EXPECT_TRUE(otherUpstream.received.isEmpty());
}

TEST_F(VComBridgeFixture, DownstreamForADtuNotOnlineIsDropped)
{
    LocalPort upstreamPort, program;
    const int p = openBridge(upstreamPort, program);
    ASSERT_GT(p, 0);
    dtu.client.close();
    ASSERT_TRUE(waitForLine("Disconnect ABC00001"));

    program.endpoint.sendTo("127.0.0.1", uint16_t(p), QByteArray("lost"));
    // The datagram was taken: the endpoint now points at its sender.
    ASSERT_TRUE(quoritest::waitUntil([&] { return channel()->Extras().VComEndpoint1->remotePort() == p + 2000; }));
    EXPECT_TRUE(channel()->SendQueue.isEmpty());
}
