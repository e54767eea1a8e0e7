/*
 * Checks how the engine handles DTU logins over TCP and UDP: the reply bytes, the recorded "Login
 * id password result" event lines, the fields stored on the DTU's channel, counter resets,
 * takeovers, identity conflicts, auto-registration and phone parsing. Each test starts with the
 * service running and ABC00001 and ABC00002 registered with password 123456. Scripted DTUs connect
 * on loopback, or packets are delivered straight into the server in process. Events arrive
 * asynchronously, so tests wait or pump the loop before they compare the recorded lines.
 */
#include "EngineFixture.h"

#include "support/ScriptedDtu.h"

#include "engine/protocol/LoginPacket.h"
#include "engine/protocol/TcpFraming.h"

#include <functional>
#include <memory>

using namespace quoritest;

namespace {

// Big-endian encoding, most significant byte first: 7 becomes 00 00 00 07.
QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}

struct LoginTest : ControlFixture {
    void SetUp() override
    {
        ControlFixture::SetUp();
        // Every test connects through servicePort(), so the service must be running before any DTU
        // is created.
        ASSERT_EQ(control.StartService(0), 0);
        ASSERT_EQ(engine().RegisterDTU("ABC00001", "123456"), 0);
        ASSERT_EQ(engine().RegisterDTU("ABC00002", "123456"), 0);
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void; a failed connect still returns the DTU.
    std::unique_ptr<ScriptedTcpDtu> connectedDtu()
    {
        auto dtu = std::make_unique<ScriptedTcpDtu>();
        EXPECT_TRUE(dtu->connect(servicePort()));
        return dtu;
    }
    // Accepted TCP reply: 0x01, the ID, an accepted flag of 0x01, then the sent and read counts;
    // ("ABC00001", 7, 9) gives 1+8+1+4+4 = 18 bytes.
    QByteArray loginReplyTcp(const char* id, quint32 sent, quint32 read)
    {
        return QByteArray("\x01", 1) + id + QByteArray("\x01", 1) + be32(sent) + be32(read);
    }
};

} // namespace

TEST_F(LoginTest, GoodTcpLoginStoresFieldsBindsAndAnswers)
{
    auto dtu = connectedDtu();
    dtu->login("ABC00001", "123456", LoginLayout::FullLength, 0, 0, "ident-1", "V2.1 A", "EX");
    QByteArray reply;
    ASSERT_TRUE(dtu->next(reply));
    EXPECT_EQ(reply, loginReplyTcp("ABC00001", 0, 0));
    // The event is recorded asynchronously, so it may come after the reply.
    ASSERT_TRUE(waitUntil([&] { return events.lines.size() >= 1; }));
    EXPECT_EQ(events.lines.first(), "Login ABC00001 123456 0");

    TDTUChannel* c = engine().FindDTU("ABC00001");
    EXPECT_EQ(c->Status, csOnline);
    EXPECT_NE(c->Socket, nullptr);
    // None of these values is passed to login(), so they come from the scripted DTU's default
    // packet fields.
    EXPECT_EQ(c->PhoneNo().toByteArray(), "13800000000");
    EXPECT_EQ(c->LocalAddr(), "10.1.2.3");
    EXPECT_EQ(c->LocalPort, 5001);
    EXPECT_EQ(c->PeerAddr, "127.0.0.1");
    EXPECT_EQ(c->HeartbeatInterval, 60);
    EXPECT_EQ(c->LinkIdent, "ident-1");
    EXPECT_EQ(c->Version, "V2.1 A");
    EXPECT_EQ(c->ExtraInfo.left(2), "EX");
    EXPECT_EQ(c->Protocol, cpTcp);
    EXPECT_GT(c->LogonTime, 0);
}

// The reply reports QueueSentCount and ReadCount as they were before any reset; SendCount (3)
// never appears in it.
TEST_F(LoginTest, ReplyCarriesCountsFromBeforeTheReset)
{
    TDTUChannel* c = engine().FindDTU("ABC00001");
    c->QueueSentCount = 7;
    c->ReadCount = 9;
    c->SendCount = 3;
    auto dtu = connectedDtu();
    dtu->login("ABC00001", "123456", LoginLayout::FullLength, 5, 0);
    QByteArray reply;
    ASSERT_TRUE(dtu->next(reply));
    EXPECT_EQ(reply, loginReplyTcp("ABC00001", 7, 9));
    EXPECT_EQ(c->ReadCount, 9u); // counter A = 5 keeps the counters running

    // A zero counter A resets all three counters, but the reply still carries the old 7 and 9.
    dtu->login("ABC00001", "123456", LoginLayout::FullLength, 0, 0);
    ASSERT_TRUE(dtu->next(reply));
    EXPECT_EQ(reply, loginReplyTcp("ABC00001", 7, 9));
    EXPECT_EQ(c->QueueSentCount, 0u);
    EXPECT_EQ(c->ReadCount, 0u);
    EXPECT_EQ(c->SendCount, 0u);
}

// A rejection is 10 bytes ending in 0x00; result -1 means a wrong password, -2 an unknown ID.
TEST_F(LoginTest, WrongPasswordAndUnknownId)
{
    auto dtu = connectedDtu();
    // A wrong password, and logins that end inside the password field: the
    // password counts whole, never by its first bytes.
    for (const QByteArray& pwd : {QByteArray("654321"), QByteArray("12345"), QByteArray("1"), QByteArray()}) {
        // 0x01 plus the 8-byte ID is 9 bytes, so an empty pwd gives a login that ends right after
        // the ID.
        dtu->send(QByteArray("\x01" "ABC00001", 9) + pwd);
        QByteArray reply;
        ASSERT_TRUE(dtu->next(reply)) << pwd.constData();
        EXPECT_EQ(reply, QByteArray("\x01" "ABC00001" "\x00", 10)) << pwd.constData();
        EXPECT_EQ(engine().FindDTU("ABC00001")->Status, csOffline) << pwd.constData();
        ASSERT_TRUE(waitUntil([&] { return !events.lines.isEmpty(); }));
        EXPECT_EQ(events.lines.takeFirst(), "Login ABC00001 " + QString::fromLatin1(pwd) + " -1");
    }

    // An unregistered ID gets no reply; the connection stays unbound.
    QByteArray reply;
    dtu->login("XYZ00001", "123456");
    // 300 ms with no bytes is taken as proof that no reply was sent.
    EXPECT_FALSE(dtu->next(reply, 300));
    EXPECT_EQ(events.lines, QStringList({"Login XYZ00001 123456 -2"}));
}

// Length 15 is 1 type byte + 8 ID bytes + 6 password bytes, so the packet ends right after the
// password; 16 and 18 stop inside later fields. None of them may overwrite the stored address and
// port, and each gets the 240 s heartbeat default.
TEST_F(LoginTest, ShortLoginsTakeDefaultsAndKeepOwnAddress)
{
    TDTUChannel* c = engine().FindDTU("ABC00001");
    c->LocalIPv4 = 0x01020304;
    c->HasLocalAddr = true;
    c->LocalPort = 99;
    auto dtu = connectedDtu();
    for (qsizetype len : {15, 16, 18}) {
        dtu->login("ABC00001", "123456", len);
        QByteArray reply;
        ASSERT_TRUE(dtu->next(reply)) << len;
        EXPECT_EQ(c->LocalAddr(), "1.2.3.4") << len;
        EXPECT_EQ(c->LocalPort, 99) << len;
        EXPECT_EQ(c->HeartbeatInterval, 240) << len;
        EXPECT_TRUE(c->PhoneNo().isEmpty()) << len;
    }
}

TEST_F(LoginTest, SecondConnectionTakesOverWithoutDisconnectEvent)
{
    auto first = connectedDtu();
    first->login("ABC00001", "123456");
    QByteArray reply;
    ASSERT_TRUE(first->next(reply));
    auto second = connectedDtu();
    second->login("ABC00001", "123456");
    ASSERT_TRUE(second->next(reply));
    ASSERT_TRUE(first->waitClosed());
    // Lets any late Disconnect event arrive, so the comparison below proves that none was fired
    // for the replaced connection.
    pump(50);
    EXPECT_EQ(events.lines, QStringList({"Login ABC00001 123456 0", "Login ABC00001 123456 0"}));
    EXPECT_EQ(engine().FindDTU("ABC00001")->Status, csOnline);

    // Losing the bound connection does report it.
    second->client.close();
    // Only the connection currently bound to the DTU reports a Disconnect; its status becomes
    // csDisconnected rather than csOffline.
    ASSERT_TRUE(waitUntil([&] { return events.lines.size() == 3; }));
    EXPECT_EQ(events.lines.last(), "Disconnect ABC00001");
    EXPECT_EQ(engine().FindDTU("ABC00001")->Status, csDisconnected);
}

TEST_F(LoginTest, UdpLoginClosesTheTcpBindingSilently)
{
    auto tcp = connectedDtu();
    tcp->login("ABC00001", "123456");
    QByteArray reply;
    ASSERT_TRUE(tcp->next(reply));

    ScriptedUdpDtu udp;
    udp.port = servicePort();
    // The accepted UDP reply is only 10 bytes, with no counts.
    udp.login("ABC00001", "123456"); // 37 bytes, as the virtual DTU sends
    ASSERT_TRUE(udp.next(reply));
    EXPECT_EQ(reply, QByteArray("\x01" "ABC00001" "\x01", 10));
    ASSERT_TRUE(tcp->waitClosed());
    pump(50);
    TDTUChannel* c = engine().FindDTU("ABC00001");
    EXPECT_EQ(c->Protocol, cpUdp);
    EXPECT_EQ(c->Status, csOnline);
    EXPECT_EQ(c->Socket, nullptr);
    // A UDP login leaves no socket and gets a 3600 s heartbeat; the peer port is taken from the
    // datagram's source.
    EXPECT_EQ(c->HeartbeatInterval, 3600);
    EXPECT_EQ(c->PeerPort, udp.endpoint.localPort());
    EXPECT_EQ(events.lines, QStringList({"Login ABC00001 123456 0", "Login ABC00001 123456 0"}));

    // A wrong password after a good UDP login still gets the rejection reply.
    udp.login("ABC00001", "000000");
    ASSERT_TRUE(udp.next(reply));
    EXPECT_EQ(reply, QByteArray("\x01" "ABC00001" "\x00", 10));
}

// X claims identity SAME; Y then claims it too under another ID.
TEST_F(LoginTest, IdentityHeldByAnotherDtuIsFreedFirstUnlessDuz)
{
    auto x = connectedDtu();
    x->login("ABC00001", "123456", LoginLayout::FullLength, 0, 0, "SAME");
    QByteArray reply;
    ASSERT_TRUE(x->next(reply));

    auto y = connectedDtu();
    y->login("ABC00002", "123456", LoginLayout::FullLength, 0, 0, "SAME", "V1");
    // Y's first login closes X and clears X's identity, but Y gets no reply and must log in a
    // second time.
    ASSERT_TRUE(x->waitClosed());
    EXPECT_FALSE(y->next(reply, 200)); // no answer: Y logs in again
    EXPECT_TRUE(engine().FindDTU("ABC00001")->LinkIdent.isEmpty());
    y->login("ABC00002", "123456", LoginLayout::FullLength, 0, 0, "SAME", "V1");
    ASSERT_TRUE(y->next(reply));
    EXPECT_EQ(engine().FindDTU("ABC00002")->LinkIdent, "SAME");

    // With DUZ in its version, a DTU shares the identity.
    auto x2 = connectedDtu();
    // Because the version contains DUZ, Y keeps its connection and both channels hold SAME.
    x2->login("ABC00001", "123456", LoginLayout::FullLength, 0, 0, "SAME", "DUZ-1");
    ASSERT_TRUE(x2->next(reply));
    EXPECT_FALSE(y->closedByPeer);
    EXPECT_EQ(engine().FindDTU("ABC00001")->LinkIdent, "SAME");
    EXPECT_EQ(engine().FindDTU("ABC00002")->LinkIdent, "SAME");

    // Its own previous identity never conflicts.
    y->login("ABC00002", "123456", LoginLayout::FullLength, 0, 0, "SAME", "V1");
    // Y re-claiming SAME does not conflict with Y's own entry, but it closes x2, which shares that
    // identity.
    EXPECT_TRUE(x2->waitClosed()); // but the other holder does
}

TEST_F(LoginTest, AutoRegistrationOverTcpOnly)
{
    // An unknown ID with this prefix is registered on its first TCP login, which is still answered
    // -2 with no reply; the second login succeeds.
    engine().AutoRegisterPrefix = "steward";
    auto dtu = connectedDtu();
    dtu->login("stewardA", "abcdef");
    QByteArray reply;
    EXPECT_FALSE(dtu->next(reply, 300));
    EXPECT_EQ(events.lines.last(), "Login stewardA abcdef -2");
    ASSERT_NE(engine().FindDTU("stewardA"), nullptr);
    dtu->login("stewardA", "abcdef");
    ASSERT_TRUE(dtu->next(reply));
    EXPECT_EQ(events.lines.last(), "Login stewardA abcdef 0");

    ScriptedUdpDtu udp;
    udp.port = servicePort();
    // A UDP login with the prefix registers nothing.
    udp.login("stewardB", "abcdef");
    pump(200);
    EXPECT_EQ(engine().FindDTU("stewardB"), nullptr);

    // With the prefix cleared, auto-registration stops.
    engine().AutoRegisterPrefix.clear();
    dtu->login("stewardC", "abcdef");
    pump(200);
    EXPECT_EQ(engine().FindDTU("stewardC"), nullptr);
}

// A 16-byte phone fills its field and is kept whole; surrounding spaces are trimmed; an empty
// phone stays empty.
TEST_F(LoginTest, APhoneAsWideAsItsFieldIsKeptWhole)
{
    const struct {
        QByteArray sent;
        QByteArray kept;
    } cases[] = {
        {"1234567890123456", "1234567890123456"},
        {"  139 ", "139"},
        {"", ""},
    };
    auto dtu = connectedDtu();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent.constData());
        LoginPacketFields f;
        f.id = "ABC00001";
        f.password = "123456";
        f.phone = c.sent;
        dtu->send(BuildLoginPacket(f));
        QByteArray reply;
        ASSERT_TRUE(dtu->next(reply));
        DTUInfo info;
        ASSERT_EQ(engine().GetDTUInfo("ABC00001", info), 0);
        EXPECT_EQ(info.PhoneNo, c.kept);
        if (!c.kept.isEmpty()) {
            // The phone index must point at the same entry as the DTU index; an empty phone is not
            // looked up.
            EXPECT_EQ(engine().IndexOfPhone(c.kept), engine().IndexOfDTU("ABC00001"));
        }
    }
}

TEST_F(LoginTest, AnIdentityADtuGaveUpFindsNobodyOnceThatDtuIsGone)
{
    // The identity index must let go of the old identity before the DTU
    // takes a new one; a stale entry would name the removed DTU's freed
    // channel to the next look-up (a login claiming that identity).
    const auto login = LoginWithIdentity;
    // These rows use detached connections in the in-process server, so each delivered packet is
    // handled before deliver() returns.
    auto& server = *engine().SocketSet->Server;
    struct Row {
        const char* change;
        std::function<void()> apply;
    };
    const Row rows[] = {
        {"a login with another identity",
         [&] { server.deliver(server.acceptDetached("127.0.0.9", 6002), FramePacket(login("ABC00003", "NEW-ID"))); }},
        {"a login without one",
         [&] { server.deliver(server.acceptDetached("127.0.0.9", 6003), FramePacket(login("ABC00003", ""))); }},
        {"a UDP login with another identity",
         [&] {
             // The UDP login is cut at ExtraInfoOffset, so it carries no extra info.
             engine().UdpDataReceived(login("ABC00003", "NEW-ID").left(LoginLayout::ExtraInfoOffset), "127.0.0.9",
                                      6004);
         }},
        {"CloseDTU", [&] { engine().CloseLink("ABC00003"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        // Registered again on each pass, because RemoveDTU below deletes it.
        ASSERT_EQ(engine().RegisterDTU("ABC00003", "123456"), 0);
        server.deliver(server.acceptDetached("127.0.0.9", 6001), FramePacket(login("ABC00003", "OLD-ID")));
        ASSERT_EQ(engine().FindDTUByIdent("OLD-ID"), engine().FindDTU("ABC00003"));
        row.apply();
        ASSERT_NE(engine().FindDTU("ABC00003")->LinkIdent, "OLD-ID");
        ASSERT_EQ(engine().RemoveDTU("ABC00003"), 0);

        // Neither the old nor the new identity may still point at the removed DTU.
        EXPECT_EQ(engine().FindDTUByIdent("OLD-ID"), nullptr);
        EXPECT_EQ(engine().FindDTUByIdent("NEW-ID"), nullptr);
        // Another DTU claiming it logs in at once.
        quori::net::TcpConnection& claimant = server.acceptDetached("127.0.0.9", 6005);
        server.deliver(claimant, FramePacket(login("ABC00001", "OLD-ID")));
        EXPECT_TRUE(engine().IsOnline("ABC00001"));
        // captured() being non-empty shows the claimant was answered during delivery.
        EXPECT_FALSE(claimant.captured().isEmpty());
        EXPECT_EQ(engine().FindDTUByIdent("OLD-ID"), engine().FindDTU("ABC00001"));
        // Closes ABC00001 so that it does not hold OLD-ID when the next row starts.
        engine().CloseLink("ABC00001");
    }
}
