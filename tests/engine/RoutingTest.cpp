#include "EngineFixture.h"

#include "support/ScriptedDtu.h"

#include <memory>
#include <vector>

using namespace quoritest;

namespace {

struct RoutingTest : ControlFixture {
    void SetUp() override
    {
        ControlFixture::SetUp();
        ASSERT_EQ(control.StartService(0), 0);
        ASSERT_EQ(engine().RegisterDTU("ABC00001", "123456"), 0);
        ASSERT_EQ(engine().RegisterDTU("ABC00002", "123456"), 0);
    }
    QByteArray login(const char* id, qsizetype len = 15)
    {
        LoginPacketFields f;
        f.id = id;
        f.password = "123456";
        return BuildLoginPacket(f, len);
    }
    // A DTU logged in over TCP, its reply taken.
    std::unique_ptr<ScriptedTcpDtu> boundDtu(const char* id)
    {
        auto dtu = std::make_unique<ScriptedTcpDtu>();
        EXPECT_TRUE(dtu->connect(servicePort()));
        dtu->send(login(id));
        QByteArray reply;
        EXPECT_TRUE(dtu->next(reply));
        return dtu;
    }
};

} // namespace

TEST_F(RoutingTest, BoundConnectionReassemblesAcrossReads)
{
    auto dtu = boundDtu("ABC00001");
    const QByteArray framed = FramePacket(login("ABC00001"));
    // Two whole packets, a frame of length 0, and half of a third.
    dtu->sendRaw(framed + QByteArray(2, '\0') + framed + framed.left(7));
    QByteArray reply;
    ASSERT_TRUE(dtu->next(reply));
    ASSERT_TRUE(dtu->next(reply));
    EXPECT_FALSE(dtu->next(reply, 200));
    dtu->sendRaw(framed.mid(7));
    EXPECT_TRUE(dtu->next(reply));
    EXPECT_EQ(events.lines.size(), 4);
}

TEST_F(RoutingTest, AFrameWhoseBodyAloneLooksLikeAFrameIsReadAsTheRestOfItsOwn)
{
    auto dtu = boundDtu("ABC00001");
    events.lines.clear();
    // A heartbeat of 579 bytes (extra bytes are allowed): its own first two
    // bytes, 02 41, read as the length 577, which is what follows them.
    const QByteArray beat = BuildHeartbeat("ABC00001") + QByteArray(570, 'x');
    ASSERT_EQ(beat.size(), 579);
    const QByteArray framed = FramePacket(beat);
    dtu->sendRaw(framed.left(FrameHeaderLength));
    pump(50);
    dtu->sendRaw(framed.mid(FrameHeaderLength));
    ASSERT_TRUE(waitUntil([&] { return events.lines.contains("Beat ABC00001"); }));
    pump(20);
    EXPECT_FALSE(dtu->closedByPeer);
}

TEST_F(RoutingTest, OversizedFrameOrUnknownTypeClosesABoundConnection)
{
    auto dtu = boundDtu("ABC00001");
    QByteArray frame("\x04\x3E", 2); // 1086
    frame += QByteArray(1086, 'Z');
    dtu->sendRaw(frame);
    ASSERT_TRUE(dtu->waitClosed());
    ASSERT_TRUE(waitUntil([&] { return events.lines.contains("Disconnect ABC00001"); }));
    EXPECT_EQ(engine().FindDTU("ABC00001")->Status, csDisconnected);

    // A type outside the table drops what follows it in the same read.
    auto other = boundDtu("ABC00002");
    const int before = events.lines.size();
    other->sendRaw(FramePacket(QByteArray("\x07xx", 3)) + FramePacket(login("ABC00002")));
    ASSERT_TRUE(other->waitClosed());
    pump(50);
    EXPECT_EQ(events.lines.mid(before), QStringList({"Disconnect ABC00002"}));
}

TEST_F(RoutingTest, UnboundConnectionUsesOnlyTheFirstPacketOfARead)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(dtu.connect(servicePort()));
    dtu.sendRaw(FramePacket(login("ABC00001")) + FramePacket(login("ABC00002")));
    QByteArray reply;
    ASSERT_TRUE(dtu.next(reply));
    EXPECT_FALSE(dtu.next(reply, 200));
    EXPECT_EQ(events.lines, QStringList({"Login ABC00001 123456 0"}));

    // A single byte does nothing; "GET /" on a bound connection is a frame
    // of length 0x4745 and closes it.
    dtu.sendRaw("G");
    pump(50);
    EXPECT_FALSE(dtu.closedByPeer);
    dtu.sendRaw("ET / HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(dtu.waitClosed());
}

TEST_F(RoutingTest, LoginSplitOverTwoReadsOnAnUnboundConnection)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(dtu.connect(servicePort()));
    const QByteArray framed = FramePacket(login("ABC00001", 37));
    dtu.sendRaw(framed.left(2 + 15)); // a complete 15-byte login as far as it goes
    QByteArray reply;
    ASSERT_TRUE(dtu.next(reply));
    EXPECT_EQ(engine().FindDTU("ABC00001")->HeartbeatInterval, 240);
}

TEST_F(RoutingTest, ManyMisbehavingConnectionsLeaveTheOthersServed)
{
    auto good = boundDtu("ABC00001");
    std::vector<std::unique_ptr<ScriptedTcpDtu>> bad;
    for (int i = 0; i < 1000; ++i) {
        auto b = std::make_unique<ScriptedTcpDtu>();
        b->client.connectTo("127.0.0.1", uint16_t(servicePort()));
        bad.push_back(std::move(b));
    }
    ASSERT_TRUE(waitUntil([&] {
        for (auto& b : bad)
            if (!b->connected && !b->closedByPeer)
                return false;
        return true;
    }, 20000));
    for (size_t i = 0; i < bad.size(); ++i) {
        switch (i % 4) {
        case 0: bad[i]->sendRaw(QByteArray("\xFF\xFF garbage", 10)); break;
        case 1: bad[i]->sendRaw(QByteArray("\x00\x20\x01", 3)); break; // half a frame
        case 2: bad[i]->sendRaw(QByteArray("\x00\x02\x99\x01", 4)); break; // unknown type
        default: break; // nothing at all
        }
    }
    pump(200);
    bad.clear(); // all vanish
    pump(200);

    good->send(login("ABC00001"));
    QByteArray reply;
    ASSERT_TRUE(good->next(reply));
    EXPECT_EQ(engine().FindDTU("ABC00001")->Status, csOnline);
    ASSERT_TRUE(waitUntil([&] { return engine().SocketSet->Server->connectionCount() == 1; }));
}
