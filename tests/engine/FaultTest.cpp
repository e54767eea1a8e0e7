// Faults on the service port, over loopback: peers that reset in the middle
// of a frame, a peer that never reads, thousands of half-open connections,
// and a service restart while DTUs send. In each, the DTUs not at fault
// keep their queued packets, their order and their events.
#include "FaultPeers.h"

#include <algorithm>
#include <sys/resource.h>

using namespace quoritest;

namespace {

// Index of the first packet where the lists differ (the shorter list's
// size when one is a prefix of the other); -1 when equal.
qsizetype firstDifference(const QList<QByteArray>& got, const QList<QByteArray>& expected)
{
    const qsizetype n = std::min(got.size(), expected.size());
    for (qsizetype i = 0; i < n; ++i)
        if (got[i] != expected[i])
            return i;
    return got.size() == expected.size() ? -1 : n;
}

QByteArray pattern(int index, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((index * 31 + i * 7) & 0xFF);
    return bytes;
}

struct FaultFixture : ControlFixture {
    Witness a{"WITNES01"};
    Witness b{"WITNES02"};

    void SetUp() override
    {
        ControlFixture::SetUp();
        ASSERT_EQ(engine().RegisterDTU(a.id, a.password), 0);
        ASSERT_EQ(engine().RegisterDTU(b.id, b.password), 0);
        ASSERT_EQ(control.StartService(0), 0);
        ASSERT_TRUE(a.logIn(servicePort()));
        ASSERT_TRUE(b.logIn(servicePort()));
        events.lines.clear();
    }

    // One step of the witnesses' traffic: a packet up and one down each.
    void witnessRound()
    {
        for (Witness* w : {&a, &b}) {
            ASSERT_TRUE(w->sendUp());
            w->sendDown(engine());
        }
    }

    // Everything the witnesses sent arrived, and everything sent to them,
    // each in order and nothing else about them.
    void expectWitnessesWhole()
    {
        for (Witness* w : {&a, &b}) {
            SCOPED_TRACE(w->id.toStdString());
            ASSERT_TRUE(w->takePackets(w->sentDown));
            EXPECT_EQ(firstDifference(w->packets, w->expectedDown(1, w->sentDown)), -1);
            const QStringList expected = w->expectedEvents(1, w->sentUp);
            ASSERT_TRUE(waitUntil([&] { return linesOf(events, w->id).size() >= expected.size(); }));
            EXPECT_EQ(linesOf(events, w->id), expected);
            EXPECT_EQ(engine().FindDTU(w->id)->Status, csOnline);
        }
    }
};

// ------------------------------------------------------------------ resets

TEST_F(FaultFixture, PeersResettingMidFrameLeaveTheOthersWhole)
{
    // Rogues that log in (with data queued for them) or stay unbound, send
    // the first part of a frame and reset, between the witnesses' packets.
    QList<QByteArray> boundRogues;
    for (int round = 0; round < 24; ++round) {
        const QByteArray rogueId = QByteArray("ROGUE") + QByteArray::number(100 + round);
        LoopbackPeer rogue;
        ASSERT_TRUE(rogue.connect(servicePort()));
        if (round % 2 == 0) {
            ASSERT_EQ(engine().RegisterDTU(rogueId, "rpass1"), 0);
            ASSERT_TRUE(rogue.login(rogueId, "rpass1"));
            ASSERT_TRUE(waitUntil([&] { return engine().IsOnline(rogueId); }));
            engine().SendToDTU(rogueId, pattern(round, 3000), 3000);
            boundRogues << rogueId;
        }
        const QByteArray frame = FramePacket(BuildTcpSeqData(1, pattern(round, 600)));
        ASSERT_TRUE(rogue.send(frame.left(1 + round * 13 % 400)));
        witnessRound();
        pump(2);
        rogue.reset();
    }
    expectWitnessesWhole();
    // Every rogue's reset was seen as the loss of its link.
    for (const QByteArray& id : boundRogues) {
        ASSERT_TRUE(waitUntil([&] { return events.lines.contains("Disconnect " + QString::fromLatin1(id)); }))
            << id.toStdString();
        EXPECT_EQ(engine().FindDTU(id)->Status, csDisconnected);
    }
    EXPECT_FALSE(events.lines.contains("Disconnect WITNES01"));
    EXPECT_FALSE(events.lines.contains("Disconnect WITNES02"));
}

// ------------------------------------------------------------ slow reader

TEST_F(FaultFixture, APeerThatNeverReadsHoldsUpOnlyItself)
{
    const QByteArray slowId = "SLOWDTU1";
    Witness slow{slowId, 4096};
    ASSERT_EQ(engine().RegisterDTU(slowId, slow.password), 0);
    ASSERT_TRUE(slow.logIn(servicePort()));

    // Far more than both socket buffers hold.
    constexpr int kQueued = 300;
    for (int i = 0; i < kQueued; ++i)
        ASSERT_EQ(engine().SendToDTU(slowId, pattern(i, 1000), 1000), 1000);
    for (int round = 0; round < 30; ++round) {
        witnessRound();
        pump(1);
    }
    expectWitnessesWhole();
    {
        std::lock_guard<std::recursive_mutex> guard(engine().Lock);
        const TDTUChannel* c = engine().FindDTU(slowId);
        EXPECT_GT(c->SendQueue.size(), kQueued / 2) << "the slow peer was not held up at all";
    }

    // Once it reads, it gets everything, whole and in order.
    ASSERT_TRUE(slow.takePackets(kQueued, 60000));
    ASSERT_EQ(slow.packets.size(), kQueued);
    QList<QByteArray> expected;
    for (int i = 0; i < kQueued; ++i)
        expected << BuildDataPacket(ptData, pattern(i, 1000));
    EXPECT_EQ(firstDifference(slow.packets, expected), -1);
}

// -------------------------------------------------------------- half-open

TEST_F(FaultFixture, ThousandsOfHalfOpenConnectionsLeaveTheOthersWhole)
{
    // Each half-open peer holds two descriptors in this process.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    const int count = int(std::min<rlim_t>(3000, (limit.rlim_cur - 200) / 2));
    ASSERT_GE(count, 1000) << "too few descriptors for the test";

    const size_t before = engine().SocketSet->Server->connectionCount();
    std::vector<std::unique_ptr<LoopbackPeer>> peers;
    peers.reserve(size_t(count));
    LoginPacketFields f;
    f.id = "HALFOPEN";
    f.password = "hpass1";
    const QByteArray login = FramePacket(BuildLoginPacket(f));
    for (int i = 0; i < count; ++i) {
        auto peer = std::make_unique<LoopbackPeer>();
        ASSERT_TRUE(peer->connect(servicePort())) << i;
        // Half a length field, or the length and part of the packet.
        ASSERT_TRUE(peer->send(login.left(i % 2 ? 1 : 10)));
        peers.push_back(std::move(peer));
        if (i % 32 == 0) {
            QCoreApplication::processEvents();
            if (i % 256 == 0)
                witnessRound();
        }
    }
    ASSERT_TRUE(waitUntil([&] { return engine().SocketSet->Server->connectionCount() >= before + size_t(count); },
                          30000));
    for (int round = 0; round < 10; ++round)
        witnessRound();
    expectWitnessesWhole();

    // The port still takes a new DTU.
    Witness newcomer{"NEWCOMER"};
    ASSERT_EQ(engine().RegisterDTU(newcomer.id, newcomer.password), 0);
    ASSERT_TRUE(newcomer.logIn(servicePort()));

    peers.clear();
    EXPECT_TRUE(waitUntil([&] { return engine().SocketSet->Server->connectionCount() <= before + 1; }, 30000));
}

// ----------------------------------------------------------- stop, start

TEST_F(FaultFixture, AServiceRestartWhileDtusSendKeepsWhatWasQueued)
{
    // Two DTUs read slowly, so much of their downstream data is still
    // queued when the service stops; the fixture's two keep sending up
    // through the stop and the start.
    const int port = servicePort();
    Witness slowA{"WITNES03", 4096};
    Witness slowB{"WITNES04", 4096};
    const QList<Witness*> slow{&slowA, &slowB};
    const QList<Witness*> senders{&a, &b};
    QHash<QByteArray, QList<QByteArray>> queued;
    for (Witness* w : slow) {
        ASSERT_EQ(engine().RegisterDTU(w->id, w->password), 0);
        ASSERT_TRUE(w->logIn(port));
    }
    ASSERT_TRUE(waitUntil([&] { return events.lines.size() == 2; }));
    events.lines.clear();
    for (Witness* w : slow) {
        // First a packet larger than both socket buffers together, so the
        // link is sure to hold only part of it when the service stops. No
        // send of the engine makes one that long: it goes into the queue
        // as it is.
        const QByteArray big = pattern(99, 20000);
        const QByteArray frame = BuildRemotePacket(rtExpansion, w->id, w->password, big);
        engine().AppendToQueue(engine().FindDTU(w->id), FramePacket(frame));
        queued[w->id] << frame;
        for (int i = 0; i < 60; ++i) {
            const QByteArray payload = w->id + pattern(i, 700);
            engine().SendToDTU(w->id, payload, int(payload.size()));
            queued[w->id] << BuildDataPacket(ptData, payload);
        }
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(w->sendUp());
    }
    const auto sendersSend = [&] {
        for (Witness* w : senders)
            w->sendUp();
        pump(2);
    };
    for (int round = 0; round < 10; ++round)
        sendersSend();
    // All the slow DTUs sent is in, so their links close without a reset.
    for (Witness* w : slow) {
        const QStringList expected = w->expectedEvents(1, w->sentUp);
        ASSERT_TRUE(waitUntil([&] { return linesOf(events, w->id) == expected; }));
    }

    // Stop while the connections hold only part of a packet.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::recursive_mutex> guard(engine().Lock);
        const bool cut = std::all_of(slow.begin(), slow.end(), [&](Witness* w) {
            const TDTUChannel* c = engine().FindDTU(w->id);
            return c->Socket && c->Socket->hasKept();
        });
        if (cut) {
            EXPECT_EQ(control.StopService(), 0);
        }
        return cut;
    })) << "no packet was ever cut by a full socket";
    QHash<QByteArray, QList<QByteArray>> left;
    for (Witness* w : slow) {
        std::lock_guard<std::recursive_mutex> guard(engine().Lock);
        const TDTUChannel* c = engine().FindDTU(w->id);
        for (const QByteArray& framed : c->SendQueue)
            left[w->id] << framed.mid(FrameHeaderLength);
        EXPECT_EQ(c->Status, csOffline);
    }
    for (int round = 0; round < 5; ++round)
        sendersSend();
    // A fresh port: the old one, free for a moment, may be anyone's now.
    ASSERT_EQ(control.StartService(0), 0);
    const int newPort = servicePort();
    for (int round = 0; round < 5; ++round)
        sendersSend();

    for (Witness* w : slow) {
        SCOPED_TRACE(w->id.toStdString());
        const QList<QByteArray>& all = queued[w->id];
        const QList<QByteArray>& rest = left[w->id];
        ASSERT_FALSE(rest.isEmpty()) << "nothing was left queued at the stop";
        // The old link delivers what it was handed, whole and in order (the
        // packet it took part of included); the queue kept at the stop holds
        // exactly the rest.
        ASSERT_TRUE(waitUntil([&] {
            w->takePackets(0, 0);
            return w->link->closedByCenter;
        }));
        w->takePackets(0, 0);
        EXPECT_EQ(firstDifference(w->packets + rest, all), -1);
        // After the restart the DTU logs in again and gets that rest.
        ASSERT_TRUE(w->logIn(newPort));
        ASSERT_TRUE(w->takePackets(rest.size(), 30000));
        EXPECT_EQ(firstDifference(w->packets, rest), -1);
    }

    // Upstream of the DTUs that kept sending: what reached the host is in
    // order without repeats, and all they send after logging in again.
    for (Witness* w : senders) {
        SCOPED_TRACE(w->id.toStdString());
        ASSERT_TRUE(w->logIn(newPort));
        const quint32 firstAfter = w->sentUp + 1;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(w->sendUp());
        const QStringList tail = w->expectedEvents(firstAfter, w->sentUp);
        ASSERT_TRUE(waitUntil([&] {
            const QStringList lines = linesOf(events, w->id);
            return lines.mid(lines.size() - tail.size()) == tail;
        }));
        quint32 last = 0;
        for (const QString& line : linesOf(events, w->id)) {
            if (!line.startsWith("DataX"))
                continue;
            const QByteArray payload = QByteArray::fromHex(line.section(' ', 2).toLatin1());
            const quint32 n = payload.mid(payload.lastIndexOf('-') + 1).toUInt();
            EXPECT_GT(n, last) << "upstream data out of order or repeated";
            last = n;
        }
    }
    EXPECT_EQ(events.lines.filter("Disconnect").size(), 0);
}

} // namespace
