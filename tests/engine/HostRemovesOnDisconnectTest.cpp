// A host that removes a DTU from inside its disconnect event, while the
// engine is itself closing that DTU's link: found by the TCP stream fuzzer
// (the engine went on using the removed channel's own ID).
#include "DownstreamSupport.h"

#include "engine/protocol/LoginPacket.h"

namespace {

QByteArray framedLogin(const QByteArray& id, const QByteArray& identity)
{
    LoginPacketFields f;
    f.id = id;
    f.password = "123456";
    f.identity = identity;
    f.version = "V1";
    return FramePacket(BuildLoginPacket(f));
}

struct HostRemovesOnDisconnect : ::testing::Test {
    TQuorilink control;
    HookedEvents events;

    void SetUp() override
    {
        control.setEvents(&events);
        ASSERT_EQ(control.Init(), 0);
        ASSERT_EQ(control.StartService(0), 0);
        events.onDisconnect = [this](const QByteArray& id) { engine().RemoveDTU(id); };
        ASSERT_EQ(engine().RegisterDTU("HOLDER01", "123456"), 0);
        ASSERT_EQ(engine().RegisterDTU("CLAIMS01", "123456"), 0);
    }
    void TearDown() override
    {
        control.DeInit();
        control.setEvents(nullptr);
    }
    TDataCenter& engine() { return *control.engine(); }
    quori::net::TcpConnection& logIn(const QByteArray& id, const QByteArray& identity, int port)
    {
        auto& server = *engine().SocketSet->Server;
        quori::net::TcpConnection& conn = server.acceptDetached("127.0.0.9", port);
        server.deliver(conn, framedLogin(id, identity));
        return conn;
    }
};

} // namespace

TEST_F(HostRemovesOnDisconnect, WhenAnIdentityIsClaimed)
{
    logIn("HOLDER01", "IDENT-1", 5001);
    ASSERT_TRUE(engine().IsOnline("HOLDER01"));
    // The claim closes the holder's link; the host removes the holder.
    quori::net::TcpConnection& claimant = logIn("CLAIMS01", "IDENT-1", 5002);
    EXPECT_EQ(engine().FindDTU("HOLDER01"), nullptr);
    EXPECT_TRUE(events.lines.contains("Disconnect HOLDER01"));
    EXPECT_TRUE(claimant.captured().isEmpty()) << "the claiming login is not answered";
}

TEST_F(HostRemovesOnDisconnect, WhenTheHostRemovesEveryDtu)
{
    logIn("HOLDER01", "", 5001);
    logIn("CLAIMS01", "", 5002);
    engine().RemoveAllDTUs();
    EXPECT_EQ(engine().CountDTUs(), 0);
    EXPECT_EQ(events.lines.count("Disconnect HOLDER01") + events.lines.count("Disconnect CLAIMS01"), 2);
}

TEST_F(HostRemovesOnDisconnect, AndAddsOneWhileEveryDtuIsRemoved)
{
    // Removing every DTU removes those registered when it began: the one
    // the host adds meanwhile stays.
    events.onDisconnect = [this](const QByteArray&) {
        if (!engine().FindDTU("ADDED001"))
            engine().RegisterDTU("ADDED001", "123456");
    };
    logIn("HOLDER01", "", 5001);
    logIn("CLAIMS01", "", 5002);
    engine().RemoveAllDTUs();
    EXPECT_EQ(engine().CountDTUs(), 1);
    EXPECT_NE(engine().FindDTU("ADDED001"), nullptr);
    EXPECT_EQ(engine().FindDTU("HOLDER01"), nullptr);
    EXPECT_EQ(engine().FindDTU("CLAIMS01"), nullptr);
}
