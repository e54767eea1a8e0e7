/*
 * Checks the connection point TestObject gives for ITestEvents: events raised through the object's
 * Invoke reach an advised RecordingSink in interface order, only one sink may be advised at a
 * time, a sink may unadvise itself inside its handler, and a sink that refuses every interface is
 * not taken. The fixture finds the point once in its constructor, and each test advises, raises
 * and unadvises through it.
 */
#include "RecordingSink.h"
#include "server/TestObject.h"

#include <gtest/gtest.h>

using namespace qcom;
using comtest::TestObject;

namespace {

class ConnectionPointTest : public ::testing::Test {
protected:
    // attach takes over the reference from new, so while no connection holds the sink its count is
    // 1, as the first test checks after Unadvise.
    ConnectionPointTest()
        : obj(ComPtr<TestObject>::attach(new TestObject)), sink(ComPtr<RecordingSink>::attach(new RecordingSink))
    {
        EXPECT_EQ(obj->FindConnectionPoint(comtest::IID_ITestEvents, point.out()), S_OK);
    }
    // The arguments go in reverse: rg[0] holds the text, the last parameter, and rg[1] the value,
    // so the sink, which reverses them back, records "value, text". t and v stay alive until
    // Invoke returns.
    void raise(int value, const QString& text)
    {
        std::vector<VARIANT> rg(2);
        Variant t(text);
        Variant v(int32_t{value});
        rg[0] = t.get();
        rg[1] = v.get();
        DISPPARAMS params;
        params.rgvarg = rg.data();
        params.cArgs = 2;
        ASSERT_EQ(obj->Invoke(comtest::kRaise, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    }
    ComPtr<TestObject> obj;
    ComPtr<RecordingSink> sink;
    ComPtr<IConnectionPoint> point;
};

} // namespace

TEST_F(ConnectionPointTest, FiresToTheSinkInInterfaceOrderUntilUnadvised)
{
    raise(1, QStringLiteral("nobody listens")); // no sink: nothing happens

    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    raise(7, QStringLiteral("seven"));
    raise(-1, QString());
    // "1:" is the dispid the sink records for the event; the empty QString shows as "".
    EXPECT_EQ(sink->calls, QStringList({QStringLiteral("1: 7, \"seven\""), QStringLiteral("1: -1, \"\"")}));

    // A cookie never given and one already unadvised both give CONNECT_E_NOCONNECTION.
    EXPECT_EQ(point->Unadvise(cookie + 1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    raise(8, QStringLiteral("gone"));
    EXPECT_EQ(sink->calls.size(), 2);
    EXPECT_EQ(sink->refs(), 1u); // the point let go of it
}

TEST_F(ConnectionPointTest, OneSinkAtATime)
{
    auto other = ComPtr<RecordingSink>::attach(new RecordingSink);
    uint32_t first = 0, second = 0;
    ASSERT_EQ(point->Advise(sink.get(), &first), S_OK);
    EXPECT_EQ(point->Advise(other.get(), &second), CONNECT_E_ADVISELIMIT);
    // The refused Advise leaves the second cookie at 0.
    EXPECT_EQ(second, 0u);
    ASSERT_EQ(point->Unadvise(first), S_OK);
    EXPECT_EQ(point->Advise(other.get(), &second), S_OK);
    EXPECT_EQ(point->Unadvise(second), S_OK);
}

TEST_F(ConnectionPointTest, SinkMayDisconnectFromInsideItsHandler)
{
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    IConnectionPoint* p = point.get();
    // The handler captures the raw point and the cookie by reference; both outlive the raise
    // below.
    sink->onCall = [p, &cookie] { p->Unadvise(cookie); };
    // After this the connection holds the last reference, so the Unadvise inside the handler can
    // free the sink while its Invoke is still running.
    sink.reset(); // only the connection holds the sink now
    raise(3, QStringLiteral("last"));
    // The handler ran to its end although its own connection was dropped
    // in it, and the sink went with the call (ASan watches both).
    EXPECT_FALSE(obj->events().hasSinks());
}

TEST_F(ConnectionPointTest, RefusesSinksWithoutDispatch)
{
    // Every query fails and the counts are fixed, so the object can live on the stack and whatever
    // interface Advise asks for is refused.
    struct Plain final : IUnknown {
        HRESULT QueryInterface(const IID&, void** o) override { *o = nullptr; return E_NOINTERFACE; }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
    } plain;
    // The cookie starts at 1, so the check shows that the failed Advise wrote 0.
    uint32_t cookie = 1;
    EXPECT_EQ(point->Advise(&plain, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);

    IID iid;
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, comtest::IID_ITestEvents);
    ComPtr<IConnectionPoint> none;
    // Asking for IDispatch instead of the event interface finds no point.
    EXPECT_EQ(obj->FindConnectionPoint(IID_IDispatch, none.out()), CONNECT_E_NOCONNECTION);
}
