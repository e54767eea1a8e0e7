/*
 * Checks how the engine answers link-level packets from a DTU that OnlineDtuFixture has logged in:
 * heartbeats with and without a temperature, logouts, ping replies, alarms and remote data, over
 * TCP and UDP. Each test compares the packets the scripted DTU receives with the host's recorded
 * event lines. It also covers packets that cannot be tied to the online channel, such as those
 * from another port or address, from an unknown ID, or arriving after a logout.
 */
#include "OnlineDtuFixture.h"

using quoritest::ScriptedTcpDtu;
using quoritest::ScriptedUdpDtu;
using quoritest::waitUntil;

using LinkRepliesTest = OnlineDtuFixture;

namespace {
const QString kNoSuchDtu = QStringLiteral("没有这个DTU!");
const QString kUnknownBeat = QStringLiteral("收到未知的心跳包，DTU并未登陆，要求重新登陆!");
const QString kUnknownPing = QStringLiteral("收到未知的PING包，DTU并未登陆，要求重新登陆!");
const QString kMoved = QStringLiteral("ip,port变化，要求重新登陆!");

// Builds the expected host event line "SysError -1 <text> <id>", with the id defaulting to the
// fixture's DTU.
QString sysError(const QString& text, const char* id = "ABC00001")
{
    return "SysError -1 " + text + " " + QString::fromLatin1(id);
}
} // namespace

TEST_F(LinkRepliesTest, HeartbeatReplyOvertakesQueuedData)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    // While the drive is suspended, three chunks wait in the queue and even the heartbeat reply is
    // held back. Once the drive resumes, the reply goes out ahead of all three chunks.
    control.SuspendDrive();
    const QList<QByteArray> chunks = {BuildDataPacket(ptData, "1"), BuildDataPacket(ptData, "2"),
                                      BuildDataPacket(ptData, "3")};
    for (const QByteArray& c : chunks)
        engine().AppendToQueue(channel(), FramePacket(c));
    dtu.send(BuildHeartbeat(id));
    ASSERT_TRUE(waitForLine("Beat ABC00001"));
    EXPECT_TRUE(dtu.packets.isEmpty());
    control.ResumeDrive();

    ASSERT_TRUE(waitUntil([&] { return dtu.packets.size() >= 4; }));
    EXPECT_EQ(dtu.packets, QList<QByteArray>({BuildHeartbeatAccepted(id), chunks[0], chunks[1], chunks[2]}));
}

TEST_F(LinkRepliesTest, TemperatureNeedsAllEightBytes)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    channel()->AutoPing = true;
    // Seven trailing bytes give only a Beat, eight give Beat plus Temp, and nine give Temp from
    // the first eight only, so five lines in all. The Temp values are the hex of '1'..'8'. A
    // heartbeat also clears AutoPing.
    dtu.send(BuildHeartbeat(id) + "1234567");
    dtu.send(BuildHeartbeat(id) + "12345678");
    dtu.send(BuildHeartbeat(id) + "123456789");
    ASSERT_TRUE(waitUntil([&] { return events.lines.size() >= 5; }));
    EXPECT_EQ(events.lines, QStringList({"Beat ABC00001", "Beat ABC00001", "Temp ABC00001 31 32 33 34 35 36 37 38",
                                         "Beat ABC00001", "Temp ABC00001 31 32 33 34 35 36 37 38"}));
    EXPECT_FALSE(channel()->AutoPing);
}

TEST_F(LinkRepliesTest, TcpHeartbeatsThatCannotBeAttributed)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);

    // A second connection of the online DTU comes from another port.
    ScriptedTcpDtu second;
    ASSERT_TRUE(second.connect(servicePort()));
    // A heartbeat for the online ID from a connection on another port is answered with a relogin
    // request and reported as moved, while the bound channel stays online.
    second.send(BuildHeartbeat(id));
    QByteArray reply;
    ASSERT_TRUE(second.next(reply));
    EXPECT_EQ(reply, BuildReloginRequest(id));
    EXPECT_EQ(events.lines, QStringList({sysError(kMoved)}));
    EXPECT_EQ(channel()->Status, csOnline);
    events.lines.clear();

    // An unknown ID gets no answer.
    second.send(BuildHeartbeat("XYZ00009"));
    ASSERT_TRUE(waitForLine(sysError(kNoSuchDtu, "XYZ00009")));
    // The pump gives any reply time to arrive; none may come for an unknown ID.
    quoritest::pump(50);
    EXPECT_TRUE(second.packets.isEmpty());
}

TEST_F(LinkRepliesTest, LogoutThenHeartbeatAndDataAreRefused)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    control.SuspendDrive();
    engine().AppendToQueue(channel(), FramePacket(BuildDataPacket(ptData, "queued")));
    // The DTU's unread data and its logout arrive while the host's packet is still queued. The
    // queued packet goes out before the logout reply, and the logout empties the queue and the
    // pending data but keeps the socket bound.
    dtu.send(BuildDataPacket(ptData, "unread"));
    dtu.send(BuildLogout(id));
    // What the host queued before the logout goes out first, then the reply.
    QByteArray reply;
    ASSERT_TRUE(dtu.next(reply));
    EXPECT_EQ(reply, BuildDataPacket(ptData, "queued"));
    ASSERT_TRUE(dtu.next(reply));
    EXPECT_EQ(reply, BuildLogoutAccepted(id));
    ASSERT_TRUE(waitForLine("Logout ABC00001"));
    EXPECT_EQ(channel()->Status, csOffline);
    EXPECT_TRUE(channel()->SendQueue.isEmpty());
    EXPECT_EQ(engine().PendingDataLen(id), 0);
    EXPECT_NE(channel()->Socket, nullptr);
    control.ResumeDrive();
    events.lines.clear();

    // Once offline, a heartbeat and a ping reply each get a relogin request with their own error
    // text, data gets only an error event, and a second logout gets nothing.
    dtu.send(BuildHeartbeat(id));
    ASSERT_TRUE(dtu.next(reply));
    EXPECT_EQ(reply, BuildReloginRequest(id));
    dtu.send(BuildDataPacket(ptData, "late"));
    dtu.send(BuildLogout(id)); // already offline: nothing
    dtu.send(BuildPingReply(id));
    ASSERT_TRUE(dtu.next(reply));
    EXPECT_EQ(reply, BuildReloginRequest(id));
    EXPECT_EQ(events.lines, QStringList({sysError(kUnknownBeat), "SysError -1 tcp data packet,DTU未登陆 ",
                                         sysError(kUnknownPing)}));
    EXPECT_TRUE(dtu.packets.isEmpty());

    // The connection stays bound: logging in again on it works.
    dtu.login(id, pwd);
    ASSERT_TRUE(waitForLine("Login ABC00001 123456 0"));
    EXPECT_EQ(channel()->Status, csOnline);
}

TEST_F(LinkRepliesTest, UdpHeartbeatFollowsThePortButNotTheAddress)
{
    ScriptedUdpDtu dtu;
    loginUdp(dtu);

    ScriptedUdpDtu newPort;
    newPort.port = servicePort();
    // A UDP heartbeat from a new port on the same address is accepted and moves PeerPort to that
    // port. Its temperature "ABCDEFGH" is reported as 41..48.
    newPort.send(BuildHeartbeat(id, QByteArrayView("ABCDEFGH")));
    QByteArray reply;
    ASSERT_TRUE(newPort.next(reply));
    EXPECT_EQ(reply, BuildHeartbeatAccepted(id));
    EXPECT_EQ(events.lines, QStringList({"Beat ABC00001", "Temp ABC00001 41 42 43 44 45 46 47 48"}));
    EXPECT_EQ(channel()->PeerPort, newPort.endpoint.localPort());
    events.lines.clear();

    ScriptedUdpDtu otherAddress;
    ASSERT_TRUE(otherAddress.endpoint.bind(0, "127.0.0.2"));
    otherAddress.port = servicePort();
    // From another address the heartbeat gets a relogin request and a moved error, and both status
    // and PeerPort stay unchanged.
    otherAddress.send(BuildHeartbeat(id));
    ASSERT_TRUE(otherAddress.next(reply));
    EXPECT_EQ(reply, BuildReloginRequest(id));
    EXPECT_EQ(events.lines, QStringList({sysError(kMoved)}));
    EXPECT_EQ(channel()->Status, csOnline);
    EXPECT_EQ(channel()->PeerPort, newPort.endpoint.localPort());
    events.lines.clear();

    // Neither a logout nor an alarm from there counts.
    otherAddress.send(BuildAlarm(id, 3));
    otherAddress.send(BuildLogout(id));
    syncUdp(newPort);
    EXPECT_TRUE(events.lines.isEmpty());
    EXPECT_EQ(channel()->Status, csOnline);

    // The logout from the DTU's address is answered at the sender.
    newPort.send(BuildLogout(id));
    ASSERT_TRUE(newPort.next(reply));
    EXPECT_EQ(reply, BuildLogoutAccepted(id));
    EXPECT_EQ(channel()->Status, csOffline);

    // Over UDP, an offline ping reply is reported with the unknown-heartbeat text, not the
    // unknown-ping text that TCP gives.
    newPort.send(BuildPingReply(id));
    ASSERT_TRUE(newPort.next(reply));
    EXPECT_EQ(reply, BuildReloginRequest(id));
    EXPECT_EQ(events.lines, QStringList({"Logout ABC00001", sysError(kUnknownBeat)}));
}

TEST_F(LinkRepliesTest, AlarmOnlyOfTenBytesFromTheDtu)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    // Only an alarm of exactly ten bytes raises an event; one extra byte drops it, and neither
    // gets a reply.
    dtu.send(BuildAlarm(id, 4) + "x");
    dtu.send(BuildAlarm(id, 4));
    syncTcp(dtu);
    EXPECT_EQ(events.lines, QStringList({"Alarm ABC00001 4"}));
    EXPECT_TRUE(dtu.packets.isEmpty()); // no reply

    events.lines.clear();
    // With the channel marked offline, the alarm is silently dropped, while the heartbeat still
    // draws a relogin request.
    channel()->Status = csOffline;
    dtu.send(BuildAlarm(id, 5));
    dtu.send(BuildHeartbeat(id));
    QByteArray reply;
    ASSERT_TRUE(dtu.next(reply));
    EXPECT_EQ(reply, BuildReloginRequest(id));
    EXPECT_EQ(events.lines, QStringList({sysError(kUnknownBeat)}));
}

TEST_F(LinkRepliesTest, PingReplyEndsThePingEvenWhenNoneRan)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    TDTUChannel* c = channel();
    // A ping reply resets the ping state even with no ping running: timeout back to kPingIdle,
    // retries to 0, AutoPing off and LastUpdate refreshed. A repeated reply reports 0 again.
    c->PingTimeoutMs = 5000;
    c->PingRetries = 2;
    c->AutoPing = true;
    c->LastUpdate = 1;
    dtu.send(BuildPingReply(id));
    ASSERT_TRUE(waitForLine("Ping ABC00001 0"));
    EXPECT_EQ(c->PingTimeoutMs, kPingIdle);
    EXPECT_EQ(c->PingRetries, 0);
    EXPECT_FALSE(c->AutoPing);
    EXPECT_GT(c->LastUpdate, 1);

    events.lines.clear();
    dtu.send(BuildPingReply(id));
    ASSERT_TRUE(waitForLine("Ping ABC00001 0"));

    ScriptedTcpDtu second;
    ASSERT_TRUE(second.connect(servicePort()));
    second.send(BuildPingReply(id));
    QByteArray reply;
    ASSERT_TRUE(second.next(reply));
    EXPECT_EQ(reply, BuildReloginRequest(id));
    EXPECT_TRUE(events.lines.contains(sysError(kMoved)));
}

TEST_F(LinkRepliesTest, RemoteDataReportsPacketAndDataLengths)
{
    ScriptedTcpDtu dtu;
    loginTcp(dtu);
    TDTUChannel* c = channel();
    c->PingTimeoutMs = 5000;
    c->PingRetries = 2;
    c->AutoPing = true;
    // The packet length in the Remote line grows with the payload: 12 for three bytes and 9 for
    // none. Unlike a ping reply, remote data resets the timeout and AutoPing but leaves
    // PingRetries at 2. Delivering the data leaves no reply length stored for 6.
    dtu.send(BuildRemoteDataPacket(id, hexBytes("010203")));
    dtu.send(BuildRemoteDataPacket(id, ""));
    ASSERT_TRUE(waitUntil([&] { return events.lines.size() >= 4; }));
    EXPECT_EQ(events.lines, QStringList({"Remote ABC00001 12 6", "RemoteX ABC00001 6 01 02 03", "Remote ABC00001 9 6",
                                         "RemoteX ABC00001 6 "}));
    EXPECT_EQ(c->PingTimeoutMs, kPingIdle);
    EXPECT_EQ(c->PingRetries, 2);
    EXPECT_FALSE(c->AutoPing);
    EXPECT_EQ(engine().RemoteReplyLen(id, 6), 0);

    events.lines.clear();
    dtu.send(BuildRemoteDataPacket("XYZ00009", "a"));
    ASSERT_TRUE(waitForLine(sysError(kNoSuchDtu, "XYZ00009")));
}
