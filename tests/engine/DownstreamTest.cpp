// Downstream sending end to end over loopback: chunking, the send queue and
// the drive thread, remote frames, and closing links.
#include "DownstreamSupport.h"

#include "engine/DriveThread.h"
#include "engine/KPZCameraController.h"
#include "support/ScriptedDtu.h"

#include "engine/protocol/LoginPacket.h"

#include <utility>

using namespace quoritest;

namespace {
const QByteArray A = "ABC00001";
const QByteArray B = "ABC00002";
const QByteArray C = "ABC00003";
const QByteArray Pwd = "123456";
const QByteArray Unknown = "NOSUCH01";
} // namespace

struct DownstreamTest : ControlFixture {
    HookedEvents hooked;

    void SetUp() override
    {
        ControlFixture::SetUp();
        control.setEvents(&hooked);
        ASSERT_EQ(control.StartService(0), 0);
        for (const QByteArray& id : {A, B, C})
            ASSERT_EQ(engine().RegisterDTU(id, Pwd), 0);
    }

    TDTUChannel* channel(const QByteArray& id) { return engine().FindDTU(id); }

    bool loginTcp(ScriptedTcpDtu& dtu, const QByteArray& id, const QByteArray& identity = {})
    {
        if (!dtu.connect(servicePort()))
            return false;
        dtu.login(id, Pwd, LoginLayout::FullLength, 0, 0, identity);
        QByteArray reply;
        return dtu.next(reply) && reply.at(0) == char(ptLogin) && engine().IsOnline(id);
    }
    bool loginUdp(ScriptedUdpDtu& dtu, const QByteArray& id)
    {
        dtu.port = servicePort();
        dtu.login(id, Pwd);
        QByteArray reply;
        return dtu.next(reply) && engine().IsOnline(id);
    }
    bool loginRaw(LoopbackPeer& dtu, const QByteArray& id)
    {
        if (!dtu.connect(servicePort()) || !dtu.login(id, Pwd))
            return false;
        const QByteArray reply = dtu.read(FrameHeaderLength + LinkLayout::TcpLoginReplyLength);
        return reply.size() == FrameHeaderLength + LinkLayout::TcpLoginReplyLength && engine().IsOnline(id);
    }
    qsizetype queued(const QByteArray& id)
    {
        std::lock_guard<std::recursive_mutex> guard(engine().Lock);
        return channel(id)->SendQueue.size();
    }
    uint32_t queueSent(const QByteArray& id)
    {
        std::lock_guard<std::recursive_mutex> guard(engine().Lock);
        return channel(id)->QueueSentCount;
    }
};

// ------------------------------------------------------------- chunking

TEST_F(DownstreamTest, TcpPayloadsArriveInChunksOfAtMost1080BytesAndCountOnce)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(loginTcp(dtu, A));
    const struct {
        int size;
        QList<int> chunks;
    } cases[] = {{1080, {1080}}, {1081, {1080, 1}}, {2161, {1080, 1080, 1}}, {0, {0}}, {3000, {1080, 1080, 840}}};
    uint32_t calls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray payload = Pattern(c.size);
        EXPECT_EQ(engine().SendToDTU(A, payload, c.size), c.size);
        EXPECT_EQ(channel(A)->SendCount, ++calls);
        QByteArray joined;
        for (int n : c.chunks) {
            QByteArray packet;
            ASSERT_TRUE(dtu.next(packet));
            EXPECT_EQ(packet.size(), n + 1);
            EXPECT_EQ(packet.at(0), char(ptData));
            joined += packet.mid(1);
        }
        EXPECT_EQ(joined, payload);
    }
    pump(30);
    EXPECT_TRUE(dtu.packets.isEmpty());
    EXPECT_EQ(queueSent(A), 1u + 2u + 3u + 1u + 3u);
}

TEST_F(DownstreamTest, EachPortHasItsTypeAndTakesTheFirstDataLenBytes)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(loginTcp(dtu, A));
    using Send = int (TDataCenter::*)(const QByteArray&, const QByteArray&, int);
    const struct {
        Send send;
        int dataLen;
        char type;
        QByteArray sent;
    } cases[] = {
        {&TDataCenter::SendToDTU, 4, char(ptData), "abcd"},
        {&TDataCenter::SendToDTU2, 99, char(ptData2), "abcdefghij"},
        {&TDataCenter::SendToDTU3, -1, char(ptData3), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ((engine().*c.send)(A, "abcdefghij", c.dataLen), c.sent.size());
        QByteArray packet;
        ASSERT_TRUE(dtu.next(packet));
        EXPECT_EQ(packet, c.type + c.sent);
    }
}

TEST_F(DownstreamTest, UdpChunksAreSingleDatagramsToTheDtusAddress)
{
    ScriptedUdpDtu dtu;
    ASSERT_TRUE(loginUdp(dtu, A));
    const QByteArray payload = Pattern(2161);
    EXPECT_EQ(engine().SendToDTU3(A, payload, 2161), 2161);
    EXPECT_EQ(channel(A)->SendCount, 1u);
    QByteArray joined;
    for (int n : {1080, 1080, 1}) {
        QByteArray datagram;
        ASSERT_TRUE(dtu.next(datagram));
        EXPECT_EQ(datagram.size(), n + 1);
        EXPECT_EQ(datagram.at(0), char(ptData3));
        joined += datagram.mid(1);
    }
    EXPECT_EQ(joined, payload);
    EXPECT_TRUE(channel(A)->SendQueue.isEmpty());
    EXPECT_EQ(engine().SocketSet->UdpEndpoint->remotePort(), dtu.endpoint.localPort());
}

// --------------------------------------------------------- remote frames

TEST_F(DownstreamTest, RemoteFramesCarryIdPasswordAndASigned16BitLength)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(loginTcp(dtu, A));
    const QByteArray payload = "0123456789";
    const struct {
        int type;
        int length;
        quint8 sentType;
        QByteArray sent;
    } cases[] = {
        {16, 10, 0x10, payload},
        {17, 99, 0x11, payload},          // never more than the payload holds
        {32, 0x10004, 0x20, "0123"},      // only the low 16 bits count
        {16, 40000, 0x10, ""},            // negative as a 16-bit count
        {0x120, 3, 0x20, "012"},          // the type's low byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const QByteArray frame = char(c.sentType) + A + Pwd + c.sent;
        EXPECT_EQ(engine().SendRemote(A, payload, c.type, c.length), frame.size());
        QByteArray packet;
        ASSERT_TRUE(dtu.next(packet));
        EXPECT_EQ(packet, frame);
    }
    EXPECT_EQ(channel(A)->SendCount, 0u); // remote frames are not data sends
}

TEST_F(DownstreamTest, UdpRemoteFramesGoWholeOrNotAtAll)
{
    ScriptedUdpDtu dtu;
    ASSERT_TRUE(loginUdp(dtu, A));
    const QByteArray largest = Pattern(1600 - LinkLayout::RemotePayloadOffset);
    EXPECT_EQ(engine().SendRemote(A, largest, 16, int(largest.size())), 1600);
    QByteArray datagram;
    ASSERT_TRUE(dtu.next(datagram));
    EXPECT_EQ(datagram, char(rtConfig) + A + Pwd + largest);

    const QByteArray tooLong = largest + "x";
    EXPECT_EQ(engine().SendRemote(A, tooLong, 16, int(tooLong.size())), -1);
    pump(30);
    EXPECT_TRUE(dtu.datagrams.isEmpty());
}

TEST_F(DownstreamTest, TcpRemoteFramesOverTheLinksLimitAreRefused)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(loginTcp(dtu, A));
    const QByteArray largest = Pattern(MaxTcpPacketLength - LinkLayout::RemotePayloadOffset);
    const QByteArray tooLong = largest + "x";
    EXPECT_EQ(engine().SendRemote(A, tooLong, 16, int(tooLong.size())), -1);
    EXPECT_EQ(queued(A), 0);
    // The largest frame a DTU takes still goes, and it is the next packet.
    EXPECT_EQ(engine().SendRemote(A, largest, 16, int(largest.size())), MaxTcpPacketLength);
    QByteArray packet;
    ASSERT_TRUE(dtu.next(packet));
    EXPECT_EQ(packet, char(rtConfig) + A + Pwd + largest);
}

// ------------------------------------------------------- refused sends

TEST_F(DownstreamTest, NothingIsSentToADtuThatIsNotOnline)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(loginTcp(dtu, A));
    dtu.client.close();
    ASSERT_TRUE(waitUntil([&] { return channel(A)->Status == csDisconnected; }));

    const std::function<int(const QByteArray&)> sends[] = {
        [&](const QByteArray& id) { return engine().SendToDTU(id, "x", 1); },
        [&](const QByteArray& id) { return engine().SendToDTU2(id, "x", 1); },
        [&](const QByteArray& id) { return engine().SendToDTU3(id, "x", 1); },
        [&](const QByteArray& id) { return engine().SendRemote(id, "x", 16, 1); },
        [&](const QByteArray& id) { return engine().StartPing(id, 1); },
    };
    for (size_t i = 0; i < std::size(sends); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sends[i](A), -2); // lost its connection
        EXPECT_EQ(sends[i](B), -2); // never logged in
        EXPECT_EQ(sends[i](Unknown), -3);
    }
    for (const QByteArray& id : {A, B}) {
        EXPECT_TRUE(channel(id)->SendQueue.isEmpty());
        EXPECT_EQ(channel(id)->PingTimeoutMs, kPingIdle);
    }
    EXPECT_EQ(channel(A)->SendCount, 0u);
}

TEST_F(DownstreamTest, AddrAndInfoTextsOnThePortTwoCallAreStoredNotSent)
{
    // Even for a DTU that is not online.
    EXPECT_EQ(engine().SendToDTU2(B, "ADDR=Harbour road 5", 19), 0);
    EXPECT_EQ(channel(B)->AddrText, "Harbour road 5");
    EXPECT_EQ(engine().SendToDTU2(B, "INFO=pump 2 of 3", 9), 0);
    EXPECT_EQ(channel(B)->InfoText, "pump");
    EXPECT_EQ(engine().SendToDTU2(Unknown, "ADDR=x", 6), -3);

    ScriptedTcpDtu dtu;
    ASSERT_TRUE(loginTcp(dtu, A));
    EXPECT_EQ(engine().SendToDTU2(A, "ADDR=Quay 1", 11), 0);
    EXPECT_EQ(engine().SendToDTU2(A, "ADDX=1", 6), 6);
    QByteArray packet;
    ASSERT_TRUE(dtu.next(packet));
    EXPECT_EQ(packet, "[ADDX=1");
    EXPECT_EQ(channel(A)->AddrText, "Quay 1");
    EXPECT_EQ(channel(A)->SendCount, 1u);
}

// ------------------------------------------------- queue and drive thread

TEST_F(DownstreamTest, PacketsQueuedBeforeALostConnectionLeaveInOrderAfterTheNextLogin)
{
    ScriptedTcpDtu first;
    ASSERT_TRUE(loginTcp(first, A));
    control.SuspendDrive();
    ASSERT_EQ(engine().SendToDTU(A, "one", 3), 3);
    ASSERT_EQ(engine().SendRemote(A, "two", 16, 3), 18);
    ASSERT_EQ(engine().SendToDTU3(A, "three", 5), 5);
    first.client.close();
    ASSERT_TRUE(waitUntil([&] { return channel(A)->Status == csDisconnected; }));
    control.ResumeDrive();
    pump(20);
    EXPECT_EQ(queued(A), 3);

    control.SuspendDrive();
    ScriptedTcpDtu second;
    ASSERT_TRUE(loginTcp(second, A));
    engine().InsertAtQueueFront(channel(A), FramePacket(BuildHeartbeatAccepted(A)));
    control.ResumeDrive();
    const QByteArray expected[] = {BuildHeartbeatAccepted(A), "Zone", char(rtConfig) + A + Pwd + "two", "\\three"};
    for (const QByteArray& e : expected) {
        QByteArray packet;
        ASSERT_TRUE(second.next(packet));
        EXPECT_EQ(packet, e);
    }
    EXPECT_EQ(queueSent(A), 4u);
    EXPECT_EQ(queued(A), 0);
}

TEST_F(DownstreamTest, ASlowReaderHoldsUpNobodyAndLosesNothing)
{
    LoopbackPeer slow(4096);
    ASSERT_TRUE(loginRaw(slow, A));
    ScriptedTcpDtu quick;
    ASSERT_TRUE(loginTcp(quick, B));

    // Far more than the two sockets' buffers hold.
    const int chunks = 400;
    const QByteArray payload = Pattern(qsizetype(chunks) * 1080);
    ASSERT_EQ(engine().SendToDTU(A, payload, int(payload.size())), payload.size());
    // The drive thread fills the slow socket, then finds it full pass after pass.
    uint32_t before = 0;
    ASSERT_TRUE(waitUntil([&] {
        const uint32_t now = queueSent(A);
        const bool stalled = now > 0 && now == before;
        before = now;
        pump(50);
        return stalled;
    }, 10000));
    ASSERT_GT(queued(A), 0);

    ASSERT_EQ(engine().SendToDTU(B, "meanwhile", 9), 9);
    QByteArray packet;
    ASSERT_TRUE(quick.next(packet));
    EXPECT_EQ(packet, "Zmeanwhile");
    EXPECT_GT(queued(A), 0); // still stuck, yet B was served

    const qsizetype total = qsizetype(chunks) * (FrameHeaderLength + 1 + 1080);
    QByteArray rest;
    const QList<QByteArray> received = CutPackets(slow.read(total, 20000), &rest);
    ASSERT_EQ(received.size(), chunks);
    EXPECT_TRUE(rest.isEmpty());
    QByteArray joined;
    for (const QByteArray& p : received) {
        EXPECT_EQ(p.at(0), char(ptData));
        joined += p.mid(1);
    }
    EXPECT_EQ(joined, payload);
    EXPECT_TRUE(waitUntil([&] { return queueSent(A) == uint32_t(chunks); }));
    EXPECT_EQ(queued(A), 0);
}

TEST_F(DownstreamTest, APassSendsAtMostOnePacketPerDtu)
{
    ScriptedTcpDtu a, b;
    ASSERT_TRUE(loginTcp(a, A));
    ASSERT_TRUE(loginTcp(b, B));
    control.SuspendDrive();
    for (const char* payload : {"a1", "a2", "a3"})
        ASSERT_EQ(engine().SendToDTU(A, payload, 2), 2);
    ASSERT_EQ(engine().SendToDTU(B, "b1", 2), 2);
    for (const qsizetype left : {2, 1, 0}) {
        engine().FlushSendQueues();
        EXPECT_EQ(queued(A), left);
        EXPECT_EQ(queued(B), 0);
    }
    QByteArray packet;
    for (const char* expected : {"Za1", "Za2", "Za3"}) {
        ASSERT_TRUE(a.next(packet));
        EXPECT_EQ(packet, expected);
    }
}

TEST_F(DownstreamTest, TheDriveThreadSleepsWhileNothingCanBeSentAndWakesForWhatCan)
{
    TDriveThread& drive = *control.driveThread();
    ScriptedTcpDtu first;
    ASSERT_TRUE(loginTcp(first, A));
    ASSERT_TRUE(waitUntil([&] { return drive.IsIdle(); }));

    // A packet queued wakes it; once sent, it sleeps again.
    ASSERT_EQ(engine().SendToDTU(A, "wake", 4), 4);
    QByteArray packet;
    ASSERT_TRUE(first.next(packet));
    EXPECT_EQ(packet, "Zwake");
    ASSERT_TRUE(waitUntil([&] { return drive.IsIdle(); }));

    // A packet left for a DTU whose connection was lost waits asleep, and
    // goes when the DTU logs in again.
    control.SuspendDrive();
    ASSERT_EQ(engine().SendToDTU(A, "kept", 4), 4);
    first.client.close();
    ASSERT_TRUE(waitUntil([&] { return channel(A)->Status == csDisconnected; }));
    control.ResumeDrive();
    ASSERT_TRUE(waitUntil([&] { return drive.IsIdle(); }));
    EXPECT_EQ(queued(A), 1);
    ScriptedTcpDtu second;
    ASSERT_TRUE(loginTcp(second, A));
    ASSERT_TRUE(second.next(packet));
    EXPECT_EQ(packet, "Zkept");
}

TEST_F(DownstreamTest, AHeartbeatReplyWrittenAheadIsTheDtusPacketOfItsPass)
{
    ScriptedTcpDtu a;
    ASSERT_TRUE(loginTcp(a, A));
    PassClock clock;
    std::unique_lock<std::recursive_mutex> noPassButOurs(engine().Lock);
    EngineClock* const realClock = engine().Clock;
    engine().Clock = &clock;
    const QByteArray reply = BuildHeartbeatAccepted(A);
    auto beat = [&](int n) {
        a.send(BuildHeartbeat(A));
        return waitUntil([&] { return hooked.lines.count("Beat ABC00001") == n; });
    };
    QByteArray packet;

    engine().FlushSendQueues();
    // Nothing waits for the DTU: its reply leaves at once, as its packet of
    // the coming pass, which then passes it over.
    ASSERT_TRUE(beat(1));
    ASSERT_TRUE(a.next(packet));
    EXPECT_EQ(packet, reply);
    EXPECT_EQ(queueSent(A), 1u);
    ASSERT_EQ(engine().SendToDTU(A, "x", 1), 1);
    engine().FlushSendQueues();
    EXPECT_EQ(queued(A), 1);
    engine().FlushSendQueues();
    EXPECT_EQ(queued(A), 0);
    ASSERT_TRUE(a.next(packet));
    EXPECT_EQ(packet, "Zx");

    // Within 2 ms of the pass that sent it a packet, the reply waits for
    // the next pass.
    ASSERT_TRUE(beat(2));
    EXPECT_EQ(queued(A), 1);
    clock.ns += 2'000'000;
    engine().FlushSendQueues();
    EXPECT_EQ(queued(A), 0);
    ASSERT_TRUE(a.next(packet));
    EXPECT_EQ(packet, reply);
    clock.ns += 2'000'000;
    ASSERT_TRUE(beat(3));
    EXPECT_EQ(queued(A), 0);
    ASSERT_TRUE(a.next(packet));
    EXPECT_EQ(packet, reply);
    EXPECT_EQ(queueSent(A), 4u);

    engine().Clock = realClock;
}

TEST_F(DownstreamTest, AHeartbeatReplyWrittenAheadInPartWakesTheDriveThreadForItsRest)
{
    // A link that takes a few bytes of each write: the reply the loop
    // thread writes at once, as the DTU's own pass, is taken in part. The
    // drive thread, asleep while nothing is queued, must be woken for the
    // rest.
    auto& server = *engine().SocketSet->Server;
    quori::net::TcpConnection& conn = server.acceptDetached("127.0.0.9", 5001);
    LoginPacketFields f;
    f.id = A;
    f.password = Pwd;
    f.heartbeatInterval = 60;
    server.deliver(conn, FramePacket(BuildLoginPacket(f)));
    ASSERT_TRUE(engine().IsOnline(A));
    TDriveThread& drive = *control.driveThread();
    ASSERT_TRUE(waitUntil([&] { return drive.IsIdle(); }));
    conn.captured().clear();
    conn.setDetachedTakeLimit(3);
    const QByteArray reply = FramePacket(BuildHeartbeatAccepted(A));

    {
        // Held across the write and the look: the drive thread this write
        // wakes takes the rest only once the lock is free.
        std::lock_guard<std::recursive_mutex> guard(engine().Lock);
        server.deliver(conn, FramePacket(BuildHeartbeat(A)));
        ASSERT_EQ(queued(A), 0);
        ASSERT_EQ(std::as_const(conn).captured(), reply.left(3)) << "written at once, in part";
    }
    EXPECT_TRUE(waitUntil([&] { return std::as_const(conn).captured() == reply; }));
    EXPECT_TRUE(waitUntil([&] { return drive.IsIdle(); }));
}

// A DTU that reads slowly, with a packet far larger than the sockets'
// buffers under way: the connection has taken part of it and keeps the
// rest. No send of the engine makes one that long (a remote frame over the
// link's limit is refused): it goes into the queue as it is.
struct CongestedLinkTest : DownstreamTest {
    const QByteArray big = Pattern(30000);
    const QByteArray frame = char(rtConfig) + A + Pwd + big;
    LoopbackPeer slow{4096};

    void SetUp() override
    {
        DownstreamTest::SetUp();
        ASSERT_TRUE(loginRaw(slow, A));
        hooked.lines.clear();
        engine().AppendToQueue(channel(A), FramePacket(frame));
        ASSERT_TRUE(waitUntil([&] { return keptByConnection(); }));
    }
    bool keptByConnection()
    {
        std::lock_guard<std::recursive_mutex> guard(engine().Lock);
        return channel(A)->Socket && channel(A)->Socket->hasKept();
    }
    // Reads until the stream holds `count` whole packets (or the time is
    // up), then a little longer to see that nothing follows them.
    QList<QByteArray> readPackets(qsizetype count)
    {
        QByteArray stream;
        QByteArray rest;
        waitUntil([&] {
            stream += slow.readAvailable();
            return CutPackets(stream, &rest).size() >= count;
        });
        pump(50);
        stream += slow.readAvailable();
        QList<QByteArray> packets = CutPackets(stream, &rest);
        EXPECT_TRUE(rest.isEmpty()) << "the stream ends inside a frame";
        return packets;
    }
};

TEST_F(CongestedLinkTest, AHeartbeatReplyWaitsForTheRestOfTheFrameUnderWay)
{
    engine().InsertAtQueueFront(channel(A), FramePacket(BuildHeartbeatAccepted(A)));
    EXPECT_EQ(readPackets(2), (QList<QByteArray>{frame, BuildHeartbeatAccepted(A)}));
}

TEST_F(CongestedLinkTest, AnImmediateReplyGoesAfterTheRestOfTheFrameAndIsNeverLost)
{
    // Queued, not started: an immediate reply goes before it.
    ASSERT_EQ(engine().SendToDTU(A, "queued", 6), 6);
    // The DTU logs in again on the same connection; its reply cannot cut
    // into the frame, nor be lost because the socket is full.
    ASSERT_TRUE(slow.login(A, Pwd));
    ASSERT_TRUE(waitUntil([&] { return hooked.lines.contains("Login ABC00001 123456 0"); }));
    const QList<QByteArray> got = readPackets(3);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0], frame);
    EXPECT_EQ(got[1].left(LinkLayout::ReplyLength), BuildUdpLoginAccepted(A));
    EXPECT_EQ(got[1].size(), LinkLayout::TcpLoginReplyLength);
    EXPECT_EQ(got[2], "Zqueued");
}

TEST_F(CongestedLinkTest, ALogoutLetsTheFrameAndWhatWasQueuedBeforeItGoOutFirst)
{
    ASSERT_EQ(engine().SendToDTU(A, "before logout", 13), 13);
    ASSERT_TRUE(slow.sendPacket(BuildLogout(A)));
    ASSERT_TRUE(waitUntil([&] { return hooked.lines.contains("Logout ABC00001"); }));
    EXPECT_EQ(readPackets(3), (QList<QByteArray>{frame, "Zbefore logout", BuildLogoutAccepted(A)}));

    // Logged in again, on the same connection and on a new one: nothing
    // queued before the logout comes again, nor the frame a second time.
    ASSERT_TRUE(slow.login(A, Pwd));
    const QList<QByteArray> again = readPackets(1);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].left(LinkLayout::ReplyLength), BuildUdpLoginAccepted(A));
    ScriptedTcpDtu next;
    ASSERT_TRUE(loginTcp(next, A));
    pump(50);
    EXPECT_TRUE(next.packets.isEmpty());
}

TEST_F(CongestedLinkTest, ALogoutOverUdpLetsTheFrameFinishOnItsConnection)
{
    // From the DTU's own address: the DTU goes offline while its connection
    // stays, and nothing else is written on it. The drive thread alone
    // still owes it the rest of the frame, and must keep at it.
    ASSERT_EQ(engine().SendToDTU(A, "before logout", 13), 13);
    ScriptedUdpDtu udp;
    udp.port = servicePort();
    udp.send(BuildLogout(A));
    ASSERT_TRUE(waitUntil([&] { return hooked.lines.contains("Logout ABC00001"); }));
    EXPECT_EQ(channel(A)->Status, csOffline);
    EXPECT_EQ(readPackets(1), QList<QByteArray>{frame});
}

TEST_F(CongestedLinkTest, TheRestOfAFrameGoesAwayWithItsConnection)
{
    ASSERT_EQ(engine().SendToDTU(A, "after", 5), 5);
    slow.reset();
    ASSERT_TRUE(waitUntil([&] { return channel(A)->Status == csDisconnected; }));
    ScriptedTcpDtu next;
    ASSERT_TRUE(loginTcp(next, A));
    QByteArray packet;
    ASSERT_TRUE(next.next(packet));
    EXPECT_EQ(packet, "Zafter");
    pump(50);
    EXPECT_TRUE(next.packets.isEmpty());
}

TEST_F(CongestedLinkTest, HeartbeatsOfADtuThatNeverReadsHoldOneReply)
{
    QByteArray beats;
    for (int i = 0; i < 2000; ++i)
        beats += FramePacket(BuildHeartbeat(A));
    ASSERT_TRUE(slow.send(beats));
    ASSERT_TRUE(waitUntil([&] { return hooked.lines.count("Beat ABC00001") == 2000; }));
    EXPECT_EQ(queued(A), 1);
    // Data queued meanwhile keeps its place behind the one reply.
    ASSERT_EQ(engine().SendToDTU(A, "data", 4), 4);
    ASSERT_TRUE(slow.sendPacket(BuildHeartbeat(A)));
    ASSERT_TRUE(waitUntil([&] { return hooked.lines.count("Beat ABC00001") == 2001; }));
    EXPECT_EQ(queued(A), 2);
    EXPECT_EQ(readPackets(3), (QList<QByteArray>{frame, BuildHeartbeatAccepted(A), "Zdata"}));
}

TEST_F(DownstreamTest, LoginsAndTheLifeCycleShareNothingWithTheDriveThreadOutsideTheLock)
{
    // Under ThreadSanitizer this shows a field that the loop thread writes
    // without the engine lock while the drive thread reads it under it.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ScriptedTcpDtu dtu;
        ASSERT_TRUE(loginTcp(dtu, A));
        hooked.lines.clear();
        for (int login = 1; login <= 3; ++login) {
            // Packets leave one per pass meanwhile, and with counters both
            // 0 the login starts the counts again.
            for (int i = 0; i < 50; ++i)
                ASSERT_EQ(engine().SendToDTU(A, "x", 1), 1);
            pump(5);
            dtu.login(A, Pwd, LoginLayout::FullLength, 0, 0);
            ASSERT_TRUE(waitUntil([&] { return hooked.lines.count("Login ABC00001 123456 0") == login; }));
        }
        ASSERT_EQ(control.Init(), 0);
        ScriptedUdpDtu udp;
        ASSERT_TRUE(loginUdp(udp, A));
        ASSERT_EQ(control.StopService(), 0);
        ASSERT_EQ(control.StartService(0), 0);
    }
}

TEST_F(DownstreamTest, AWriteErrorOfTheDriveThreadIsHandledInTheLoopThread)
{
    LoopbackPeer victim;
    ASSERT_TRUE(loginRaw(victim, A));
    ScriptedTcpDtu other;
    ASSERT_TRUE(loginTcp(other, B));

    control.SuspendDrive();
    ASSERT_EQ(engine().SendToDTU(A, "kept", 4), 4);
    ASSERT_EQ(engine().SendToDTU(A, "also", 4), 4);
    victim.reset();
    control.ResumeDrive();
    // The drive thread meets the reset while the loop does not run.
    QThread::msleep(50);
    EXPECT_TRUE(hooked.lines.filter("Disconnect").isEmpty());

    ASSERT_TRUE(waitUntil([&] { return !hooked.lines.filter("Disconnect").isEmpty(); }));
    pump(30);
    EXPECT_EQ(hooked.lines.filter("Disconnect"), QStringList{"Disconnect ABC00001"});
    EXPECT_EQ(hooked.disconnectThreads, QList<QThread*>{QThread::currentThread()});
    EXPECT_EQ(channel(A)->Status, csDisconnected);
    EXPECT_EQ(queued(A), 2);

    // The drive thread goes on serving the others.
    ASSERT_EQ(engine().SendToDTU(B, "fine", 4), 4);
    QByteArray packet;
    ASSERT_TRUE(other.next(packet));
    EXPECT_EQ(packet, "Zfine");

    ScriptedTcpDtu again;
    ASSERT_TRUE(loginTcp(again, A));
    for (const char* e : {"Zkept", "Zalso"}) {
        ASSERT_TRUE(again.next(packet));
        EXPECT_EQ(packet, e);
    }
}

// -------------------------------------------------------------- closing

TEST_F(DownstreamTest, ClosingAnOnlineTcpDtuDropsItsConnectionAndReportsIt)
{
    ScriptedTcpDtu dtu;
    ASSERT_TRUE(loginTcp(dtu, A, "link-a"));
    ASSERT_EQ(engine().FindDTUByIdent("link-a"), channel(A));
    channel(A)->CameraController().CameraState = 2;
    hooked.lines.clear();

    EXPECT_EQ(engine().CloseLink(A), 0);
    EXPECT_EQ(hooked.lines, QStringList{"Disconnect ABC00001"});
    EXPECT_EQ(channel(A)->Status, csDisconnected);
    EXPECT_EQ(channel(A)->Socket, nullptr);
    EXPECT_TRUE(channel(A)->LinkIdent.isEmpty());
    EXPECT_EQ(engine().FindDTUByIdent("link-a"), nullptr);
    EXPECT_EQ(channel(A)->CameraIfAny()->CameraState, 0);
    EXPECT_TRUE(dtu.waitClosed());
}

TEST_F(DownstreamTest, ClosingOtherDtusOnlyChangesTheirState)
{
    ScriptedUdpDtu udp;
    ASSERT_TRUE(loginUdp(udp, A));
    engine().SetLinkIdent(channel(A), "udp-a");
    engine().SetLinkIdent(channel(B), "offline-b");
    // Online over TCP without a connection: its login lost its identity.
    channel(C)->Status = csOnline;
    hooked.lines.clear();

    for (const QByteArray& id : {A, B, C})
        EXPECT_EQ(engine().CloseLink(id), 0);
    EXPECT_TRUE(hooked.lines.isEmpty());
    EXPECT_EQ(channel(A)->Status, csOffline);
    EXPECT_EQ(channel(B)->Status, csOffline);
    EXPECT_EQ(channel(C)->Status, csOffline);
    EXPECT_TRUE(channel(A)->LinkIdent.isEmpty());
    EXPECT_TRUE(channel(B)->LinkIdent.isEmpty());
    EXPECT_EQ(engine().FindDTUByIdent("offline-b"), nullptr);

    EXPECT_EQ(engine().CloseLink(Unknown), 0);
    EXPECT_EQ(engine().LastErrorCode, 1004);
    EXPECT_EQ(engine().LastErrorText, QStringLiteral("队列中没有找到DTUID=NOSUCH01的DTU"));
}

TEST_F(DownstreamTest, CloseAllSurvivesAHostThatRemovesEachClosedDtu)
{
    ScriptedTcpDtu a, b;
    ASSERT_TRUE(loginTcp(a, A));
    ASSERT_TRUE(loginTcp(b, B));
    ScriptedUdpDtu c;
    ASSERT_TRUE(loginUdp(c, C));
    hooked.onDisconnect = [this](const QByteArray& id) { engine().RemoveDTU(id); };
    hooked.lines.clear();

    EXPECT_EQ(engine().CloseAllLinks(), 0);
    EXPECT_EQ(hooked.lines, (QStringList{"Disconnect ABC00001", "Disconnect ABC00002"}));
    EXPECT_EQ(engine().CountDTUs(), 1);
    EXPECT_EQ(channel(C)->Status, csOffline);
    EXPECT_EQ(engine().LastErrorCode, 0);

    TDataCenter bare(nullptr);
    EXPECT_EQ(bare.CloseAllLinks(), -1);
}
