#pragma once
// The console with a DTU logged in over loopback and its timer stopped (the
// test ticks), OPC clients connecting to its bridge, and a client that
// reads only when told.
#include "ConsoleFixture.h"
#include "support/QtPrinters.h"

#include "console/OpcWriteBuffer.h"

#include "engine/protocol/DtuPackets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace consoletest {

inline const QString kOpcDtu = QStringLiteral("DTU00001");

// A connection that reads nothing it is sent until told to. Its writes give
// way to the loop while the console has not taken them.
class SilentClient {
public:
    // To the address, from the local address `from` when one is named.
    explicit SilentClient(int port, const char* address = "127.0.0.1", const char* from = nullptr)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // each write goes out at once
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, address, &sa.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~SilentClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SilentClient(const SilentClient&) = delete;
    SilentClient& operator=(const SilentClient&) = delete;

    bool connected() const { return connected_; }
    bool write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        return quoritest::waitUntil([&] {
            const ssize_t n = ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n > 0)
                done += n;
            return done == bytes.size();
        }, 20000);
    }
    // Ends the connection with a reset instead of a close.
    void reset()
    {
        const linger abort{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(fd_);
        fd_ = -1;
    }
    // Ends its sending in order (the console sees the end); it still reads.
    void shutdownWrite() { ::shutdown(fd_, SHUT_WR); }
    // Reads what has arrived, without waiting.
    void readArrived()
    {
        char buf[65536];
        for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;)
            received.append(buf, n);
    }
    // Whether the console closed the connection (what it sent is read).
    bool closedByPeer()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return true;
            if (n < 0)
                return false;
            received.append(buf, n);
        }
    }

    QByteArray received;

private:
    int fd_ = -1;
    bool connected_ = false;
};

struct OpcBridgeTest : ConsoleTest {
    std::unique_ptr<quoritest::ScriptedTcpDtu> dtu;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        prepareFolder();
        db->addRtu(kOpcDtu, QStringLiteral("123456"));
        start();
        main().Timer1().stop(); // the test ticks
        dtu = loginDtu("DTU00001");
        ASSERT_TRUE(quoritest::waitUntil([&] { return dtu->packets.size() >= 2; })); // login reply, input request
        dtu->packets.clear();
        main().Outbox().takeAll();
    }

    QList<QStringList> writebuf() { return db->rows(QStringLiteral("select RTUID, ACTION, value from writebuf")); }
    int writebufCount() { return db->rows(QStringLiteral("select count(*) from writebuf")).value(0).value(0).toInt(); }

    // Connects an OPC client (from the local address when one is named)
    // and waits for its log line.
    std::unique_ptr<OpcClient> connectClient(const QString& from = QString())
    {
        auto client = std::make_unique<OpcClient>();
        const int before = int(log().size());
        EXPECT_TRUE(client->connect(opcPort(), from));
        EXPECT_TRUE(quoritest::waitUntil([&] { return log().size() > before; }));
        return client;
    }


    // Every payload the DTU received before a marker the test sends after
    // them: what the console sent to it so far, and nothing more.
    QList<QByteArray> payloadsSoFar()
    {
        const QByteArray marker = "Zmarker";
        control().SendData(kOpcDtu, marker.mid(1));
        EXPECT_TRUE(quoritest::waitUntil([&] { return !dtu->packets.isEmpty() && dtu->packets.last() == marker; }));
        dtu->packets.removeLast();
        return takePayloads();
    }

    QList<QByteArray> takePayloads()
    {
        QList<QByteArray> payloads;
        for (const QByteArray& packet : dtu->packets)
            payloads << (packet.startsWith('Z') ? packet : ParseRemotePacket(packet).payload);
        dtu->packets.clear();
        return payloads;
    }

    // Log lines from index `from` on that begin with the text.
    qsizetype logCount(const QString& start, qsizetype from = 0)
    {
        const QStringList lines = log();
        return std::count_if(lines.begin() + std::min(from, lines.size()), lines.end(),
                             [&](const QString& line) { return line.startsWith(start); });
    }
};

} // namespace consoletest
