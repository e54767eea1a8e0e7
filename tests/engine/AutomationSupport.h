#pragma once
// Calling the control the way hosts do (method table and dispatch calls),
// and a control with a service running and one registered DTU.
#include "com/RecordingSink.h"
#include "support/LoopWait.h"
#include "support/ScriptedDtu.h"

#include "engine/CMPPSet.h"
#include "engine/DataCenter.h"
#include "engine/automation/QuorilinkObject.h"
#include "engine/automation/QuorilinkTypeLib.h"

#include "platform/com/ComPtr.h"
#include "platform/net/TcpServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace autotest {

// The outcome of one dispatch call.
struct DispCall {
    qcom::HRESULT status = qcom::S_OK;
    qcom::Variant result;
    qcom::EXCEPINFO excep;
    DispCall() = default;
    DispCall(const DispCall&) = delete;
    ~DispCall() { qcom::ClearExcepInfo(&excep); }
};

// Arguments in parameter order; by-reference ones made with Variant::byRef.
inline void invoke(qcom::IDispatch* d, qcom::DISPID id, const std::vector<qcom::Variant>& args, DispCall& call)
{
    std::vector<qcom::VARIANT> reversed(args.size());
    for (size_t i = 0; i < args.size(); ++i)
        reversed[args.size() - 1 - i] = args[i].get();
    qcom::DISPPARAMS params;
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = uint32_t(args.size());
    call.status = d->Invoke(id, qcom::IID_NULL, 0, qcom::DISPATCH_METHOD, &params, call.result.ptr(), &call.excep,
                            nullptr);
}

inline void invokeByName(qcom::IDispatch* d, const QString& name, const std::vector<qcom::Variant>& args,
                         DispCall& call)
{
    std::u16string n = name.toStdU16String();
    char16_t* names[] = {n.data()};
    qcom::DISPID id = qcom::DISPID_UNKNOWN;
    call.status = d->GetIDsOfNames(qcom::IID_NULL, names, 1, 0, &id);
    if (qcom::SUCCEEDED(call.status))
        invoke(d, id, args, call);
}

// A value as text: "i4 5", "bool -1", "bstr <text>", "empty".
inline QString render(const qcom::VARIANT& v)
{
    switch (v.vt) {
    case qcom::VT_EMPTY: return QStringLiteral("empty");
    case qcom::VT_I4: return QStringLiteral("i4 %1").arg(v.lVal);
    case qcom::VT_BOOL: return QStringLiteral("bool %1").arg(v.boolVal);
    case qcom::VT_BSTR: return QStringLiteral("bstr ") + qcom::toQString(v.bstrVal);
    default: return QStringLiteral("vt %1").arg(v.vt);
    }
}

// A control (the COM object itself) with its service running on an
// ephemeral port, DTU ABC00001 registered and a recording sink connected.
struct ControlOnLoopback : ::testing::Test {
    const QByteArray id = "ABC00001";
    const qcom::BStr wideId{u"ABC00001"};
    qcom::ComPtr<IQuorilink> control;
    qcom::ComPtr<RecordingSink> sink;
    qcom::ComPtr<qcom::IConnectionPoint> point;
    uint32_t cookie = 0;

    void SetUp() override
    {
        control = qcom::ComPtr<IQuorilink>::attach(new QuorilinkObject);
        int32_t v = -99;
        ASSERT_EQ(control->Init(&v), qcom::S_OK);
        qcom::BStr pwd(u"123456");
        ASSERT_EQ(control->AddDTU(wideId.get(), pwd.get(), &v), qcom::S_OK);
        ASSERT_EQ(v, 0);
        ASSERT_EQ(control->StartService(0, &v), qcom::S_OK);
        ASSERT_EQ(v, 0);
        auto container = control.as<qcom::IConnectionPointContainer>();
        ASSERT_EQ(container->FindConnectionPoint(DIID_IQuorilinkEvents, point.out()), qcom::S_OK);
        sink = qcom::ComPtr<RecordingSink>::attach(new RecordingSink);
        ASSERT_EQ(point->Advise(sink.get(), &cookie), qcom::S_OK);
    }
    void TearDown() override
    {
        if (point && cookie)
            point->Unadvise(cookie);
    }

    qcom::IDispatch* dispatch() { return control.get(); }
    TDataCenter& engine() { return *static_cast<QuorilinkObject*>(control.get())->control().engine(); }
    TDTUChannel& channel() { return *engine().FindDTU(id); }
    int port() { return engine().SocketSet->Server->port(); }

    int32_t setFormat(int32_t format) { return control->SetDataFormat(format); }

    // Logs the DTU in over TCP; takes the reply and forgets the events so far.
    void login(quoritest::ScriptedTcpDtu& dtu)
    {
        ASSERT_TRUE(dtu.connect(port()));
        dtu.login(id, "123456");
        QByteArray reply;
        ASSERT_TRUE(dtu.next(reply));
        ASSERT_TRUE(quoritest::waitUntil([&] { return channel().Status == csOnline; }));
        sink->calls.clear();
        sink->args.clear();
    }
};

} // namespace autotest
