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
        if (!quoritest::waitUntil([this] { return !received.isEmpty(); }, 3000))
            return false;
        datagram = received.takeFirst();
        return true;
    }
};

bool udpPortFree(int port)
{
    quori::net::UdpEndpoint probe;
    return port > 0 && port < 65536 && probe.bind(uint16_t(port), "127.0.0.1");
}

// A port P with P, P + 1000 and P + 2000 free (the example's 5000, 6000
// and 7000).
int freeBridgePort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        quori::net::UdpEndpoint any;
        if (!any.bind(0, "127.0.0.1"))
            continue;
        const int p = any.localPort() - 2000 * (1 + attempt % 3);
        any.close();
        if (udpPortFree(p) && udpPortFree(p + 1000) && udpPortFree(p + 2000))
            return p;
    }
    return 0;
}

struct VComBridgeFixture : OnlineDtuFixture {
    quoritest::ScriptedTcpDtu dtu;
    void SetUp() override
    {
        OnlineDtuFixture::SetUp();
        loginTcp(dtu);
    }
    void upstream(const QByteArray& data) { dtu.send(BuildDataPacket(ptData, data)); }
};

} // namespace

TEST_F(VComBridgeFixture, RelaysUpstreamToTheLastSenderAndDownstreamAsFirstPortData)
{
    const int p = freeBridgePort();
    ASSERT_GT(p, 0);
    LocalPort upstreamPort, program;
    ASSERT_TRUE(upstreamPort.open(p + 1000));
    ASSERT_TRUE(program.open(p + 2000));

    ASSERT_EQ(engine().OpenVirtualCom(id, p), 0);
    ASSERT_EQ(channel()->VComEndpoint1->localPort(), p);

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
    const int p = freeBridgePort();
    ASSERT_GT(p, 0);
    EXPECT_EQ(engine().OpenVirtualCom("NOSUCH01", p), -3);
    EXPECT_TRUE(udpPortFree(p)) << "nothing was opened";
    EXPECT_FALSE(channel()->VComEndpoint1);

    ASSERT_EQ(engine().OpenVirtualCom(id, p), 0);
    const int other = freeBridgePort();
    ASSERT_GT(other, 0);
    LocalPort firstUpstream, otherUpstream;
    ASSERT_TRUE(firstUpstream.open(p + 1000));
    ASSERT_TRUE(otherUpstream.open(other + 1000));

    EXPECT_EQ(engine().OpenVirtualCom(id, other), 0);
    EXPECT_EQ(channel()->VComEndpoint1->localPort(), p);
    EXPECT_TRUE(udpPortFree(other));

    upstream("still here");
    QByteArray datagram;
    ASSERT_TRUE(firstUpstream.next(datagram));
    EXPECT_EQ(datagram, "still here");
    quoritest::pump(50);
    EXPECT_TRUE(otherUpstream.received.isEmpty());
}

TEST_F(VComBridgeFixture, DownstreamForADtuNotOnlineIsDropped)
{
    const int p = freeBridgePort();
    ASSERT_GT(p, 0);
    ASSERT_EQ(engine().OpenVirtualCom(id, p), 0);
    dtu.client.close();
    ASSERT_TRUE(waitForLine("Disconnect ABC00001"));

    LocalPort program;
    ASSERT_TRUE(program.open(p + 2000));
    program.endpoint.sendTo("127.0.0.1", uint16_t(p), QByteArray("lost"));
    // The datagram was taken: the endpoint now points at its sender.
    ASSERT_TRUE(quoritest::waitUntil([&] { return channel()->VComEndpoint1->remotePort() == p + 2000; }));
    EXPECT_TRUE(channel()->SendQueue.isEmpty());
}
