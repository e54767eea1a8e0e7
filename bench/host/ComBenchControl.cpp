/*
 * Reaches the control through the COM-like runtime: it creates the object by class ID, finds its
 * event connection point and advises a dispatch sink. The sink counts each event into the shared
 * `ServerCounters` and, on a data event, calls `onData`, which reads the payload back with
 * ReadData into a preallocated BSTR. For AddDTU, SendData and ReadData, the first E_NOTIMPL result
 * sets a flag, and from then on that method goes straight to the engine; `path()` reports which
 * ones did. The destructor runs DeInit, Unadvise, drops the connection point and control, then
 * releases the sink and frees the buffer.
 */
#include "bench/host/ComBenchControl.h"

#include "bench/common/ServerCounters.h"
#include "engine/DataCenter.h"
#include "engine/automation/QuorilinkObject.h"
#include "engine/automation/QuorilinkTypeLib.h"
#include "platform/com/BStr.h"
#include "platform/com/Runtime.h"

using namespace qcom;
namespace E = QuorilinkEventId;

namespace {
// Room of the host's ReadData buffer, in characters: more than the largest
// payload a packet carries.
constexpr uint32_t kReadRoom = 1100;
}

// The host's IQuorilinkEvents sink: counts and, for each data event, reads
// the packet back from the control.
class ComBenchControl::Sink final : public IDispatch {
public:
    // The sink's lifetime follows its reference count; the owner keeps one reference and drops it
    // in its destructor.
    explicit Sink(ComBenchControl& owner) : owner_(owner) {}

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // IUnknown, IDispatch and the event interface all return the same pointer, with a
        // reference added; any other ID nulls the output.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_IQuorilinkEvents) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return refs_.add(); }
    uint32_t Release() override
    {
        const uint32_t n = refs_.release();
        // Only the local count is used after `delete this`.
        if (n == 0)
            delete this;
        return n;
    }
    // The sink has no type information, and name lookup fails, so callers must invoke it by
    // DISPID.
    HRESULT GetTypeInfoCount(uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, const InterfaceDesc**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, char16_t**, uint32_t, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }

    HRESULT Invoke(DISPID member, const IID&, LCID, uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   uint32_t*) override
    {
        // Arguments arrive last first.
        auto arg = [params](uint32_t i) -> const VARIANT& { return params->rgvarg[params->cArgs - 1 - i]; };
        bench::ServerCounters& c = owner_.counters_;
        switch (member) {
        case E::OnDTULogin:
            // A login is counted only with three arguments: a third argument of 0 counts as
            // accepted, and any other value as refused.
            if (params->cArgs == 3)
                ++(arg(2).lVal == 0 ? c.logins : c.refusedLogins);
            break;
        case E::OnDTUData:
            // Every data event is counted, but the payload is read only when the arguments are a
            // BSTR ID and a 4-byte integer length.
            ++c.data;
            if (params->cArgs == 2 && arg(0).vt == VT_BSTR && arg(1).vt == VT_I4)
                owner_.onData(arg(0).bstrVal, arg(1).lVal);
            break;
        case E::OnDTUDataX: ++c.dataWithBytes; break;
        case E::OnDTUBeat: ++c.beats; break;
        case E::OnDTUDisconnect: ++c.disconnects; break;
        case E::OnSysError: ++c.errors; break;
        default: break;
        }
        // Events the sink does not count are still answered with S_OK.
        return S_OK;
    }

private:
    ~Sink() = default;
    ComBenchControl& owner_;
    RefCount refs_;
};

ComBenchControl::ComBenchControl(bench::ServerCounters& counters)
    : counters_(counters), readBuffer_(SysAllocStringLen(nullptr, kReadRoom))
{
    const HRESULT created = CoCreateInstance(CLSID_Quorilink, nullptr, IID_IQuorilink, control_.outVoid());
    if (FAILED(created)) {
        failure_ = "CoCreateInstance failed: " + std::to_string(uint32_t(created));
        return;
    }
    ComPtr<IConnectionPointContainer> container = control_.as<IConnectionPointContainer>();
    if (!container || FAILED(container->FindConnectionPoint(DIID_IQuorilinkEvents, point_.out()))) {
        failure_ = "no connection point for IQuorilinkEvents";
        return;
    }
    sink_ = new Sink(*this);
    if (FAILED(point_->Advise(sink_, &cookie_))) {
        failure_ = "Advise failed";
        // Clearing the cookie makes the destructor skip Unadvise.
        cookie_ = 0;
    }
}

ComBenchControl::~ComBenchControl()
{
    if (control_) {
        int32_t value = 0;
        control_->DeInit(&value);
    }
    // The connection point is unadvised before it and the control are released; the sink's
    // reference goes last.
    if (point_ && cookie_)
        point_->Unadvise(cookie_);
    point_.reset();
    control_.reset();
    if (sink_)
        sink_->Release();
    SysFreeString(readBuffer_);
}

std::string ComBenchControl::path() const
{
    std::string engineMethods;
    for (auto [used, name] : {std::pair{engineAdd_, "AddDTU"}, {engineRead_, "ReadData"}, {engineSend_, "SendData"}}) {
        if (!used)
            continue;
        if (!engineMethods.empty())
            engineMethods += ',';
        engineMethods += name;
    }
    // The names come in a fixed order, for example "com+engine:AddDTU,ReadData" when those two
    // fell back; with no fallback the result is just "com".
    return engineMethods.empty() ? std::string("com") : "com+engine:" + engineMethods;
}

int ComBenchControl::init()
{
    int32_t value = -1;
    // A failed HRESULT gives -1; otherwise the result is Init's own value, and the result of
    // SetDataFormat is not checked.
    if (FAILED(control_->Init(&value)))
        return -1;
    control_->SetDataFormat(0); // binary; the default, set as a host would
    return value;
}

int ComBenchControl::startService(int port)
{
    int32_t value = -1;
    if (FAILED(control_->StartService(port, &value)))
        return -1;
    return value;
}

int ComBenchControl::addDTU(const QByteArray& id, const QByteArray& password)
{
    if (!engineAdd_) {
        BStr bid(QString::fromLatin1(id));
        BStr bpwd(QString::fromLatin1(password));
        int32_t value = -1;
        const HRESULT hr = control_->AddDTU(bid.get(), bpwd.get(), &value);
        // Any result but E_NOTIMPL is final, with failures as -1; E_NOTIMPL sets the flag, and
        // this call and later ones register directly with the engine.
        if (hr != E_NOTIMPL)
            return SUCCEEDED(hr) ? value : -1;
        engineAdd_ = true;
    }
    return control().engine()->RegisterDTU(id, password);
}

int ComBenchControl::sendData(const QByteArray& id, const QByteArray& payload)
{
    if (!engineSend_) {
        BStr bid(QString::fromLatin1(id));
        BStr buffer = BStr::fromBytes(payload);
        BSTR raw = buffer.get();
        int32_t value = -1;
        const HRESULT hr = control_->SendData(bid.get(), &raw, int32_t(payload.size()), &value);
        // SendData takes the BSTR by pointer and may leave a different string there; the BStr then
        // gives up the old pointer and takes the new one.
        if (raw != buffer.get()) {
            buffer.release();
            buffer.reset(raw);
        }
        if (hr != E_NOTIMPL)
            return SUCCEEDED(hr) ? value : -1;
        engineSend_ = true;
    }
    return control().engine()->SendToDTU(id, payload, int(payload.size()));
}

void ComBenchControl::onData(BSTR id, int32_t length)
{
    if (!engineRead_) {
        // ReadData may leave a shorter string in the buffer, so room is restored to kReadRoom
        // before each read.
        if (SysStringLen(readBuffer_) < kReadRoom)
            SysReAllocStringLen(&readBuffer_, nullptr, kReadRoom);
        int32_t value = -1;
        const HRESULT hr = control_->ReadData(id, &readBuffer_, length, &value);
        if (hr != E_NOTIMPL) {
            if (SUCCEEDED(hr) && value == 0) {
                ++counters_.reads;
                // The length passed on is the smaller of the event's length and the buffer's byte
                // length, so `payloadSeen` stays within the buffer; only a return value of 0
                // counts as a read.
                counters_.payloadSeen(reinterpret_cast<const char*>(readBuffer_),
                                      std::min<size_t>(size_t(length), SysStringByteLen(readBuffer_)));
            }
            return;
        }
        engineRead_ = true;
    }
    QByteArray payload;
    // The fallback converts the ID to Latin-1 and takes the pending payload straight from the
    // engine; a result of 0 counts as a read.
    if (control().engine()->TakePendingData(toQString(id).toLatin1(), length, payload) == 0) {
        ++counters_.reads;
        counters_.payloadSeen(payload.constData(), size_t(payload.size()));
    }
}

TQuorilink& ComBenchControl::control()
{
    // The object the runtime created is this library's own (the host
    // registered the library it links), so it is a QuorilinkObject.
    return static_cast<QuorilinkObject*>(control_.get())->control();
}
