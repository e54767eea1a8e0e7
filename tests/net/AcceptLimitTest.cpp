// A server out of descriptors: callers it cannot take are refused, not
// left waiting, and it takes callers again once descriptors are free.
#include "platform/net/TcpServer.h"
#include "support/LoopWait.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quori::net;
using quoritest::waitUntil;

namespace {

// A blocking connect: the kernel completes it from the backlog, whether
// or not the server ever accepts.
int connectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool closedByPeer(int fd)
{
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

} // namespace

TEST(TcpServerOutOfDescriptors, RefusesTheCallerAndAcceptsAgainLater)
{
    TcpServer server;
    int connects = 0;
    server.onConnect = [&](TcpConnection&) { ++connects; };
    ASSERT_TRUE(server.listen(0, "127.0.0.1"));
    // A server already serving a caller (this also lets the sanitizers look
    // at its handlers while they can still open descriptors themselves).
    const int first = connectTo(server.port());
    ASSERT_TRUE(waitUntil([&] { return connects == 1; }));

    const int refused = connectTo(server.port());
    ASSERT_GE(refused, 0);

    // With the limit at the lowest free descriptor, no new one can be made.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    const rlimit tight{rlim_t(lowestFree), saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const bool refusedClosed = waitUntil([&] { return closedByPeer(refused); }, 10000);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_TRUE(refusedClosed);
    EXPECT_EQ(connects, 1);
    EXPECT_FALSE(closedByPeer(first));

    const int later = connectTo(server.port());
    ASSERT_GE(later, 0);
    EXPECT_TRUE(waitUntil([&] { return connects == 2; }));
    EXPECT_FALSE(closedByPeer(later));
    ::close(first);
    ::close(refused);
    ::close(later);
}
