#include "FuzzHost.h"

#include "FuzzWorld.h"
#include "engine/DataCenter.h"
#include "engine/automation/QuorilinkObject.h"
#include "engine/automation/QuorilinkTypeLib.h"

#include "platform/com/BStr.h"

namespace quorifuzz {

namespace {
// Enough for every interesting nesting, few enough that a host action that
// triggers its own event again cannot run away.
constexpr int kMaxActionsPerInput = 64;
constexpr int kMaxDepth = 4;

// The host's sink: it reads every argument it is given, whole (a string
// the automation layer lends badly shows up as a bad read), then lets the
// host handle the event.
class ReadingSink final : public qcom::IDispatch {
public:
    explicit ReadingSink(FuzzHost& host) : host_(host) {}

    qcom::HRESULT QueryInterface(const qcom::IID& iid, void** object) override
    {
        if (iid == qcom::IID_IUnknown || iid == qcom::IID_IDispatch) {
            *object = static_cast<qcom::IDispatch*>(this);
            AddRef();
            return qcom::S_OK;
        }
        *object = nullptr;
        return qcom::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return refs_.add(); }
    uint32_t Release() override
    {
        const uint32_t n = refs_.release();
        if (n == 0)
            delete this;
        return n;
    }
    qcom::HRESULT GetTypeInfoCount(uint32_t* count) override { *count = 0; return qcom::S_OK; }
    qcom::HRESULT GetTypeInfo(uint32_t, qcom::LCID, const qcom::InterfaceDesc**) override { return qcom::E_NOTIMPL; }
    qcom::HRESULT GetIDsOfNames(const qcom::IID&, char16_t**, uint32_t, qcom::LCID, qcom::DISPID*) override
    {
        return qcom::DISP_E_UNKNOWNNAME;
    }
    qcom::HRESULT Invoke(qcom::DISPID, const qcom::IID&, qcom::LCID, uint16_t, qcom::DISPPARAMS* params,
                         qcom::VARIANT*, qcom::EXCEPINFO*, uint32_t*) override
    {
        unsigned sum = 0;
        for (uint32_t i = 0; i < params->cArgs; ++i) {
            const qcom::VARIANT& v = params->rgvarg[i];
            if (v.vt != qcom::VT_BSTR)
                continue;
            // The length, every byte, and the terminating zero.
            const char* bytes = reinterpret_cast<const char*>(v.bstrVal);
            const uint32_t len = qcom::SysStringByteLen(v.bstrVal);
            for (uint32_t k = 0; bytes && k < len + 2; ++k)
                sum += uint8_t(bytes[k]);
            if (bytes && (bytes[len] != 0 || bytes[len + 1] != 0))
                Fail("an event's string is not zero-terminated");
        }
        checksum_ += sum;
        host_.handleReported();
        return qcom::S_OK;
    }

private:
    ~ReadingSink() = default;
    FuzzHost& host_;
    qcom::RefCount refs_;
    unsigned checksum_ = 0; // keeps the reads from being optimised away
};

NullEngineEvents noAutomation;
} // namespace

FuzzHost::FuzzHost() = default;

FuzzHost::~FuzzHost()
{
    dropAutomation();
}

void FuzzHost::freshAutomation()
{
    dropAutomation();
    automation_ = new QuorilinkObject; // holds one reference
    qcom::ComPtr<qcom::IConnectionPoint> point;
    if (automation_->FindConnectionPoint(DIID_IQuorilinkEvents, point.out()) != qcom::S_OK)
        Fail("the control has no event connection point");
    auto sink = qcom::ComPtr<ReadingSink>::attach(new ReadingSink(*this));
    if (point->Advise(sink.get(), &cookie_) != qcom::S_OK)
        Fail("the control takes no event sink");
}

void FuzzHost::dropAutomation()
{
    if (!automation_)
        return;
    automation_->Release();
    automation_ = nullptr;
    cookie_ = 0;
}

EngineEvents& FuzzHost::automation()
{
    return automation_ ? automation_->control().events() : static_cast<EngineEvents&>(noAutomation);
}

void FuzzHost::handleReported()
{
    const Reported r = std::exchange(reported_, Reported{});
    if (r.event)
        note(r.event, *r.id);
}

void FuzzHost::setMode(uint8_t mode)
{
    action_ = HostAction(mode & 7);
    trigger_ = mode >> 3;
    nested_ = trigger_ >= kNestedLoopTrigger;
    if (nested_)
        trigger_ = 0;
}

void FuzzHost::note(int event, const QByteArray& id)
{
    records.append({event, id});
    if ((action_ == HostAction::None && !nested_) || id.isEmpty())
        return;
    if (trigger_ != 0 && trigger_ != event)
        return;
    act(id);
}

void FuzzHost::firstDataEvent(int event, const QByteArray& id, int len)
{
    // A host that reads inside the first data event gets this packet.
    if (engine->PendingDataLen(id) != len)
        Fail("the first data event does not announce the pending packet");
    report(event, id, [&](EngineEvents& e) {
        if (event == heData)
            e.OnDTUData(id, len);
        else if (event == heData2)
            e.OnDTUData2(id, len);
        else
            e.OnDTUData3(id, len);
    });
}

void FuzzHost::OnDTUData(const QByteArray& id, int len) { firstDataEvent(heData, id, len); }
void FuzzHost::OnDTUData2(const QByteArray& id, int len) { firstDataEvent(heData2, id, len); }
void FuzzHost::OnDTUData3(const QByteArray& id, int len) { firstDataEvent(heData3, id, len); }

void FuzzHost::act(const QByteArray& id)
{
    if (depth_ >= kMaxDepth || actions_ >= kMaxActionsPerInput)
        return;
    ++actions_;
    ++depth_;
    const QByteArray key = id; // the event's own argument may go with the DTU
    if (nested_ && nestedStep)
        nestedStep();
    QByteArray out;
    switch (action_) {
    case HostAction::None: break;
    case HostAction::ReadData: engine->TakePendingData(key, 4096, out); break;
    case HostAction::CloseLink: engine->CloseLink(key); break;
    case HostAction::Remove: engine->RemoveDTU(key); break;
    case HostAction::SendData:
        // Over TCP only: over UDP the engine paces its chunks with a sleep,
        // which would only slow the fuzzer down.
        if (const TDTUChannel* c = engine->FindDTU(key); c && c->Protocol == cpTcp)
            engine->SendToDTU(key, QByteArray("host reply"), 10);
        break;
    case HostAction::SendRemote: engine->SendRemote(key, QByteArray("\x04\x00", 2), 0x20, 2); break;
    case HostAction::Ping: engine->StartPing(key, 5); break;
    case HostAction::RemoveAndAdd:
        engine->RemoveDTU(key);
        engine->RegisterDTU(key, QByteArray("pw0000"));
        break;
    }
    --depth_;
}

} // namespace quorifuzz
