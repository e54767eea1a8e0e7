// The UDP endpoint takes datagrams in batches: every one still arrives
// whole, once and in order, and a handler that closes the endpoint stops
// the delivery of the rest.
#include "platform/net/UdpEndpoint.h"
#include "support/LoopWait.h"

#include <gtest/gtest.h>
#include <vector>

using quori::net::UdpEndpoint;
using quoritest::pump;
using quoritest::waitUntil;

TEST(UdpEndpointBatches, EveryDatagramWholeAndInOrderAcrossBatches)
{
    UdpEndpoint a, b;
    ASSERT_TRUE(a.bind(0, "127.0.0.1"));
    ASSERT_TRUE(b.bind(0, "127.0.0.1"));
    std::vector<QByteArray> got;
    b.onDatagram = [&](const QByteArray& d, const QString&, uint16_t) { got.push_back(d); };

    // Queued before the loop runs: more than two batches, one datagram of
    // nearly the largest size, one empty.
    std::vector<QByteArray> sent;
    for (int i = 0; i < 40; ++i) {
        QByteArray d = i == 7 ? QByteArray(65000, 'x') : i == 20 ? QByteArray() : QByteArray::number(i);
        d.append(d.isEmpty() ? "" : "#");
        ASSERT_EQ(a.sendTo("127.0.0.1", b.localPort(), d), d.size());
        sent.push_back(d);
    }
    ASSERT_TRUE(waitUntil([&] { return got.size() >= sent.size(); }));
    EXPECT_EQ(got, sent);
}

TEST(UdpEndpointBatches, HandlerClosingTheEndpointStopsTheRest)
{
    UdpEndpoint a, b;
    ASSERT_TRUE(a.bind(0, "127.0.0.1"));
    ASSERT_TRUE(b.bind(0, "127.0.0.1"));
    int delivered = 0;
    b.onDatagram = [&](const QByteArray&, const QString&, uint16_t) {
        ++delivered;
        b.close();
    };
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(a.sendTo("127.0.0.1", b.localPort(), QByteArray::number(i)), 1);
    ASSERT_TRUE(waitUntil([&] { return delivered > 0; }));
    pump(50);
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(b.isBound());
}
