/*
 * Drives the loopback TCP server, client and UDP endpoint through the event loop and checks what
 * their callbacks report. Most tests use a fixture whose server records every connect, disconnect
 * and read. Each test acts through clients or raw sockets, then waits with waitUntil or pump,
 * because connects, reads and ends only arrive while the loop runs. The cases cover handlers that
 * close connections, writes from other threads, bounded and held reading, and how a peer's reset
 * is ordered against its data.
 */
#include "platform/net/TcpClient.h"
#include "platform/net/TcpServer.h"
#include "platform/net/UdpEndpoint.h"
#include "support/LoopWait.h"
#include "support/PortHolder.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quori::net;
using quoritest::pump;
using quoritest::waitUntil;

namespace {

// Records the server's callbacks; last points at the most recently accepted connection, which
// tests then act on directly.
struct ServerFixture : ::testing::Test {
    TcpServer server;
    std::vector<QByteArray> reads;
    int connects = 0;
    int disconnects = 0;
    TcpConnection* last = nullptr;

    void SetUp() override
    {
        server.onConnect = [this](TcpConnection& c) { ++connects; last = &c; };
        server.onDisconnect = [this](TcpConnection&) { ++disconnects; };
        server.onRead = [this](TcpConnection&, QByteArrayView d) { reads.push_back(d.toByteArray()); };
        ASSERT_TRUE(server.listen(0, "127.0.0.1"));
    }
};

} // namespace

TEST_F(ServerFixture, AcceptsReadsAndSeesPeerClose)
{
    TcpClient client;
    bool connected = false;
    client.onConnected = [&] { connected = true; };
    // connectTo only starts the connect and success shows up later, so the test waits for both the
    // client's onConnected and the server's onConnect.
    ASSERT_TRUE(client.connectTo("127.0.0.1", server.port()));
    ASSERT_TRUE(waitUntil([&] { return connected && connects == 1; }));
    EXPECT_EQ(last->remoteAddress(), "127.0.0.1");
    EXPECT_GT(last->remotePort(), 0);

    client.send(QByteArray("hello"));
    ASSERT_TRUE(waitUntil([&] { return !reads.empty(); }));
    EXPECT_EQ(reads.front(), "hello");

    // The client's close reaches the server as a peer close: onDisconnect fires once and the
    // connection leaves the server's count.
    client.close();
    ASSERT_TRUE(waitUntil([&] { return disconnects == 1; }));
    EXPECT_EQ(server.connectionCount(), 0u);
}

// Two clients connect but only a sends, so only a's connection is closed by the handler, and a
// sees that as its own disconnect. Closing the server afterwards ends b's connection without
// another onDisconnect.
TEST_F(ServerFixture, HandlerMayCloseItsOwnConnectionAndServerCloseFiresNothing)
{
    server.onRead = [this](TcpConnection& c, QByteArrayView d) {
        reads.push_back(d.toByteArray());
        c.close();
        EXPECT_FALSE(c.isOpen()); // still valid to look at after closing
    };
    TcpClient a, b;
    bool aGone = false;
    a.onDisconnected = [&] { aGone = true; };
    a.connectTo("127.0.0.1", server.port());
    b.connectTo("127.0.0.1", server.port());
    ASSERT_TRUE(waitUntil([&] { return connects == 2 && a.isConnected() && b.isConnected(); }));
    a.send(QByteArray("x"));
    ASSERT_TRUE(waitUntil([&] { return disconnects == 1 && aGone; }));

    server.close();
    pump(50);
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(server.isListening());
}

TEST_F(ServerFixture, SendFromAnotherThreadAndErrorClosesInLoopThread)
{
    TcpClient client;
    QByteArray got;
    client.onRead = [&](const QByteArray& d) { got += d; };
    client.connectTo("127.0.0.1", server.port());
    ASSERT_TRUE(waitUntil([&] { return connects == 1 && client.isConnected(); }));
    TcpConnection* conn = last;
    long taken = 0;
    // offerFromAnyThread returns how many bytes it took, here all 3, and those bytes then arrive
    // at the client.
    std::thread t([&] { taken = conn->offerFromAnyThread("abc", 3); });
    t.join();
    EXPECT_EQ(taken, 3);
    ASSERT_TRUE(waitUntil([&] { return got == "abc"; }));

    // Once the peer is gone, a write fails and the loop thread (not the
    // writer) runs the disconnect.
    // (The writer stops at the error; the engine's lock plays that part.)
    client.close();
    // Writes repeat every 2 ms, at most 500 times, until one fails. The peer's close may need
    // several writes before the socket reports it, and the failing write returns -1.
    long result = 0;
    std::thread writer([&] {
        for (int i = 0; i < 500 && (result = conn->offerFromAnyThread("zzzz", 4)) >= 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    writer.join();
    EXPECT_EQ(result, -1);
    ASSERT_TRUE(waitUntil([&] { return disconnects == 1; }));
}

TEST(TcpServer, PortInUseCannotBeListenedOn)
{
    TcpServer first, second;
    ASSERT_TRUE(first.listen(0, "127.0.0.1"));
    // A second server cannot listen on a port that the first already holds on the same address.
    EXPECT_FALSE(second.listen(first.port(), "127.0.0.1"));
}

TEST(TcpClient, RefusedConnectionReportsError)
{
    // nobodyListens supplies a port with no server behind it, so the connect is refused.
    const quoritest::PortHolder nobodyListens;
    const uint16_t port = nobodyListens.port();
    ASSERT_GT(port, 0);
    TcpClient client;
    int err = 0;
    client.onError = [&](int e) { err = e; };
    // connectTo still returns true; the refusal comes later through onError with a non-zero code,
    // after which the client is no longer active.
    ASSERT_TRUE(client.connectTo("127.0.0.1", port));
    ASSERT_TRUE(waitUntil([&] { return err != 0; }));
    EXPECT_FALSE(client.isActive());
}

TEST(UdpEndpoint, DatagramsBothWaysWithSender)
{
    UdpEndpoint a, b;
    ASSERT_TRUE(a.bind(0, "127.0.0.1"));
    ASSERT_TRUE(b.bind(0, "127.0.0.1"));
    QByteArray got;
    QString from;
    uint16_t fromPort = 0;
    b.onDatagram = [&](const QByteArray& d, const QString& addr, uint16_t port) {
        got = d;
        from = addr;
        fromPort = port;
    };
    // The payload starts with a zero byte and holds a byte above 0x7F, so the test checks that
    // datagrams pass as raw bytes rather than text.
    const QByteArray payload("\x00\xF0\x01", 3);
    EXPECT_EQ(a.sendTo("127.0.0.1", b.localPort(), payload), 3);
    ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, payload);
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, a.localPort());

    a.setRemote("LOCALHOST", 7000);
    EXPECT_EQ(a.remoteHost(), "LOCALHOST");
    EXPECT_EQ(a.remotePort(), 7000);
    EXPECT_GT(a.sendTo("LOCALHOST", b.localPort(), QByteArray("n")), 0);
}

TEST_F(ServerFixture, SendAllDeliversEverythingEvenAfterClose)
{
    TcpClient client;
    QByteArray got;
    bool gone = false;
    client.onRead = [&](const QByteArray& d) { got += d; };
    client.onDisconnected = [&] { gone = true; };
    client.connectTo("127.0.0.1", server.port());
    ASSERT_TRUE(waitUntil([&] { return connects == 1 && client.isConnected(); }));
    // A small send buffer and a 4 MiB payload mean most of the data is still waiting when close
    // runs.
    last->setSendBufferSize(2166);
    QByteArray big(4 * 1024 * 1024, '\0');
    // char(i * 7) gives varying bytes, so a lost, repeated or reordered piece would fail the
    // comparison.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    last->sendAll(big);
    last->close(); // the rest still goes out
    // onDisconnect has already run inside close, before the queued bytes have gone out.
    EXPECT_EQ(disconnects, 1);
    // The wait allows up to 20 s for 4 MiB to drain through the loop before the client sees the
    // end.
    ASSERT_TRUE(waitUntil([&] { return gone; }, 20000));
    EXPECT_EQ(got.size(), big.size());
    EXPECT_EQ(got, big);
}

TEST_F(ServerFixture, ConnectionsLeavingInAnyOrderLeaveTheOthersListedAndWorking)
{
    std::vector<TcpConnection*> accepted;
    std::vector<TcpConnection*> gone;
    server.onConnect = [&](TcpConnection& c) { accepted.push_back(&c); };
    server.onDisconnect = [&](TcpConnection& c) { gone.push_back(&c); };
    constexpr int kCount = 6;
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (int i = 0; i < kCount; ++i) {
        clients.push_back(std::make_unique<TcpClient>());
        clients.back()->connectTo("127.0.0.1", server.port());
        // One at a time, so that accepted[i] is clients[i]'s.
        ASSERT_TRUE(waitUntil([&] { return int(accepted.size()) == i + 1 && clients.back()->isConnected(); }));
    }

    // The first, the last and one in the middle leave.
    accepted[0]->close();
    accepted[5]->close();
    accepted[2]->close();
    // Three closes leave 3 of the 6 connections, and each close removes its connection from the
    // count at once.
    EXPECT_EQ(server.connectionCount(), size_t(kCount - 3));

    // A failed write from another thread closes that connection and no other.
    clients[3]->close();
    // Client 3 has closed, so writes to its server side eventually fail. The fourth disconnect
    // must be this one, leaving 2 connections.
    TcpConnection* failing = accepted[3];
    long result = 0;
    std::thread writer([&] {
        for (int i = 0; i < 500 && (result = failing->offerFromAnyThread("zzzz", 4)) >= 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    writer.join();
    EXPECT_EQ(result, -1);
    ASSERT_TRUE(waitUntil([&] { return gone.size() == 4; }));
    EXPECT_EQ(gone.back(), failing);
    EXPECT_EQ(server.connectionCount(), 2u);

    // The rest still read, and a stopped server closes them silently.
    for (int i : {1, 4}) {
        reads.clear();
        server.onRead = [this](TcpConnection&, QByteArrayView d) { reads.push_back(d.toByteArray()); };
        clients[size_t(i)]->send(QByteArray::number(i));
        ASSERT_TRUE(waitUntil([&] { return !reads.empty(); })) << i;
        EXPECT_EQ(reads.front(), QByteArray::number(i));
    }
    // Stopping the server drops the two remaining connections without onDisconnect, so gone stays
    // at 4.
    server.close();
    pump(20);
    EXPECT_EQ(gone.size(), 4u);
    EXPECT_EQ(server.connectionCount(), 0u);
}

namespace {
// A plain blocking client socket on loopback.
struct RawClient {
    // The socket is made along with the object and the destructor closes it, so every exit from a
    // test releases it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ~RawClient() { close(); }
    bool connect(uint16_t port)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    // MSG_NOSIGNAL keeps a send to a gone peer from raising SIGPIPE; the result is true only when
    // one call sent the whole buffer.
    bool send(const QByteArray& bytes) { return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size(); }
    void reset()
    {
        // SO_LINGER on with a zero timeout makes the close abort the connection with a reset
        // instead of an orderly shutdown.
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close();
    }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};
} // namespace

TEST_F(ServerFixture, AReadinessHandsOnABoundedShareOfABusyPeer)
{
    // No single onRead may carry more than 2048 bytes, so 20 KiB from one peer must come in at
    // least 10 reads, with nothing lost.
    server.setReadBound(2048);
    RawClient client;
    ASSERT_TRUE(client.connect(server.port()));
    const QByteArray flood(20 * 1024, 'f');
    ASSERT_TRUE(client.send(flood));
    qsizetype total = 0;
    ASSERT_TRUE(waitUntil([&] {
        total = 0;
        for (const QByteArray& r : reads)
            total += r.size();
        return total == flood.size();
    }));
    for (const QByteArray& r : reads)
        EXPECT_LE(r.size(), 2048);
}

TEST_F(ServerFixture, AHeldConnectionIsReadNeitherItsBytesNorItsEndUntilItIsReadAgain)
{
    // The peer sends and ends, by a close or by a reset, while its
    // connection is held: nothing of it reaches the handler until it is
    // read again; then its bytes (a reset may have taken them) and its end.
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "close");
        connects = 0;
        reads.clear();
        last = nullptr;
        std::vector<std::string> seen; // reads and ends of the first connection, in order
        server.onConnect = [&](TcpConnection& c) {
            ++connects;
            // Only the first connection is held; the marker connection opened later is read
            // normally.
            if (connects == 1) {
                last = &c;
                c.holdReading(true);
            }
        };
        server.onRead = [&](TcpConnection& c, QByteArrayView d) {
            if (&c == last)
                seen.push_back(d.toByteArray().toStdString());
            else
                reads.push_back(d.toByteArray());
        };
        server.onDisconnect = [&](TcpConnection& c) {
            if (&c == last)
                seen.push_back("end");
        };
        RawClient held;
        ASSERT_TRUE(held.connect(server.port()));
        ASSERT_TRUE(waitUntil([&] { return connects == 1; }));
        ASSERT_TRUE(held.send("abc"));
        if (reset)
            held.reset();
        else
            held.close();
        // A second connection's read shows that the loop read what was there.
        RawClient marker;
        ASSERT_TRUE(marker.connect(server.port()));
        ASSERT_TRUE(marker.send("x"));
        ASSERT_TRUE(waitUntil([&] { return !reads.empty(); }));
        EXPECT_TRUE(seen.empty());
        // The marker's read shows the loop has run while the held socket's data and end were
        // waiting, yet seen is still empty.
        EXPECT_TRUE(last->readingHeld());

        // Releasing the hold lets the loop read what waits: the bytes first, then the end.
        last->holdReading(false);
        ASSERT_TRUE(waitUntil([&] { return !seen.empty() && seen.back() == "end"; }));
        // A reset may discard "abc" before it is read, so after a reset the end alone also passes.
        if (reset)
            EXPECT_TRUE(seen == (std::vector<std::string>{"abc", "end"}) || seen == (std::vector<std::string>{"end"}));
        else
            EXPECT_EQ(seen, (std::vector<std::string>{"abc", "end"}));
    }
}

// takeUnread pulls bytes directly out of a held connection, at most the given count per call,
// without calling onRead.
TEST_F(ServerFixture, WhatAHeldConnectionHoldsCanBeTakenWithoutAnyRead)
{
    std::vector<std::string> seen;
    server.onConnect = [&](TcpConnection& c) {
        ++connects;
        last = &c;
        c.holdReading(true);
    };
    server.onRead = [&](TcpConnection&, QByteArrayView d) { seen.push_back(d.toByteArray().toStdString()); };
    RawClient client;
    ASSERT_TRUE(client.connect(server.port()));
    ASSERT_TRUE(waitUntil([&] { return connects == 1; }));
    ASSERT_TRUE(client.send("abc"));
    ASSERT_TRUE(client.send("def"));
    QByteArray taken;
    // The bytes may arrive in pieces, so takes are added up until both sends are in; a further
    // take then finds nothing.
    ASSERT_TRUE(waitUntil([&] {
        taken += last->takeUnread(1024);
        return taken == "abcdef";
    }));
    EXPECT_EQ(last->takeUnread(1024), QByteArray());
    EXPECT_TRUE(seen.empty());
}

TEST_F(ServerFixture, AResetThatAWriteMeetsFirstEndsTheConnectionAfterWhatThePeerSentBefore)
{
    std::vector<std::string> seen;
    server.onRead = [&](TcpConnection&, QByteArrayView d) { seen.push_back(d.toByteArray().toStdString()); };
    server.onDisconnect = [&](TcpConnection&) { seen.push_back("end"); };
    RawClient client;
    ASSERT_TRUE(client.connect(server.port()));
    ASSERT_TRUE(waitUntil([&] { return connects == 1; }));
    ASSERT_TRUE(client.send("abc"));
    // The reset follows "abc" before the loop reads anything, so both the data and the abort are
    // waiting on the server's socket.
    client.reset();
    // The write meets the reset before the loop has read anything; what it
    // asks of the loop runs before the loop looks at the socket.
    // The reset reaches the socket a moment after the peer sent it: writes
    // go on, without the loop running, until one meets it.
    long offered = 0;
    // The loop makes up to 5000 tries, 1 ms apart. The event loop never runs here, so the failing
    // write is the first to meet the reset.
    for (int tries = 0; tries < 5000 && (offered = last->offerFromAnyThread("x", 1)) >= 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_LT(offered, 0);
    // Running the posted events here puts the write's request first, yet the order checked is
    // still "abc" and then the end.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(waitUntil([&] { return !seen.empty() && seen.back() == "end"; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"abc", "end"}));
}
