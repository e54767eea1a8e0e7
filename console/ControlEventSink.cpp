/*
 * Turns the control's dispatch calls into calls of the ControlEvents handlers. Invoke keeps the
 * sink alive and catches every exception, deliver picks the handler by dispatch identifier, and
 * EventArgs converts each argument, counting positions in interface order over an array the caller
 * fills last first. The sink counts its own references and deletes itself when the last one goes.
 * Type information comes from one shared description of the event interface.
 */
#include "console/ControlEventSink.h"
#include "console/ControlEvents.h"

#include "engine/automation/QuorilinkIds.h"
#include "engine/automation/QuorilinkTypeLib.h"

#include <exception>
#include <stdexcept>

using namespace qcom;
namespace E = QuorilinkEventId;

namespace {

// The arguments of one event in interface order (they arrive last first).
class EventArgs {
public:
    explicit EventArgs(const DISPPARAMS& params) : params_(params) {}

    int i4(uint32_t index) const
    {
        int32_t value = 0;
        // Any variant variantToI4 cannot convert throws; Invoke's catch turns that into an error
        // report.
        if (FAILED(variantToI4(at(index), &value)))
            throw std::runtime_error("event argument is not an integer");
        return value;
    }
    double r8(uint32_t index) const
    {
        VARIANT converted;
        if (FAILED(VariantChangeType(&converted, &at(index), VT_R8)))
            throw std::runtime_error("event argument is not a number");
        return converted.dblVal;
    }
    // A text argument, direct or by reference, is read in place; any other type is converted into
    // a fresh string that BStr frees.
    QString text(uint32_t index) const
    {
        const VARIANT& v = at(index);
        if ((v.vt & VT_TYPEMASK) == VT_BSTR)
            return toQString((v.vt & VT_BYREF) ? *v.pbstrVal : v.bstrVal);
        BSTR converted = nullptr;
        if (FAILED(variantToBStr(v, &converted)))
            throw std::runtime_error("event argument is not a text");
        BStr owned = BStr::attach(converted);
        return owned.toQString();
    }

private:
    // The caller stores arguments in reverse: with four arguments, argument 0 is rgvarg[3] and
    // argument 3 is rgvarg[0]. A call with too few arguments throws here, so the handler is never
    // called.
    const VARIANT& at(uint32_t index) const
    {
        if (index >= params_.cArgs)
            throw std::runtime_error("event argument missing");
        return params_.rgvarg[params_.cArgs - 1 - index];
    }
    const DISPPARAMS& params_;
};

} // namespace

ControlEventSink::ControlEventSink(ControlEvents& handlers, ErrorReporter onError)
    : handlers_(&handlers), onError_(std::move(onError))
{
}

// All three interfaces hand out the same IDispatch pointer, each with its own AddRef.
HRESULT ControlEventSink::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_IQuorilinkEvents) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

uint32_t ControlEventSink::Release()
{
    // After delete, only the local count is used, never a member.
    const uint32_t n = refs_.release();
    if (n == 0)
        delete this;
    return n;
}

HRESULT ControlEventSink::GetTypeInfoCount(uint32_t* count)
{
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

// The interface has a single type description, at index 0.
HRESULT ControlEventSink::GetTypeInfo(uint32_t index, LCID, const InterfaceDesc** info)
{
    if (!info)
        return E_POINTER;
    *info = index == 0 ? &quorilinkEventsInterface() : nullptr;
    return index == 0 ? S_OK : DISP_E_BADINDEX;
}

HRESULT ControlEventSink::GetIDsOfNames(const IID&, char16_t** names, uint32_t count, LCID, DISPID* ids)
{
    return getIDsOfNames(quorilinkEventsInterface(), names, count, ids);
}

// Always returns S_OK, so the control's firing code never sees a handler's failure.
HRESULT ControlEventSink::Invoke(DISPID member, const IID&, LCID, uint16_t, DISPPARAMS* params, VARIANT*,
                                 EXCEPINFO*, uint32_t*)
{
    if (!handlers_)
        return S_OK;
    // A call without parameters reads from an empty list, so an event that needs arguments throws
    // "event argument missing" and is reported.
    static const DISPPARAMS none;
    // The sink may lose its last outside reference inside a handler.
    AddRef();
    try {
        deliver(member, params ? *params : none);
    } catch (const std::exception& e) {
        if (onError_)
            onError_(QString::fromUtf8(e.what()));
    } catch (...) {
        if (onError_)
            onError_(QStringLiteral("unknown failure"));
    }
    Release();
    return S_OK;
}

// All of an event's arguments are converted before its handler is called, so a failed conversion
// means the handler does not run at all.
void ControlEventSink::deliver(DISPID member, const DISPPARAMS& params)
{
    const EventArgs a(params);
    ControlEvents& h = *handlers_;
    switch (member) {
    case E::OnDTULogin: h.Quorilink1DTULogin(a.text(0), a.text(1), a.i4(2)); break;
    case E::OnDTUData: h.Quorilink1DTUData(a.text(0), a.i4(1)); break;
    case E::OnDTUBeat: h.Quorilink1DTUBeat(a.text(0)); break;
    case E::OnDTUDisconnect: h.Quorilink1DTUDisconnect(a.text(0)); break;
    case E::OnDTULogout: h.Quorilink1DTULogout(a.text(0)); break;
    case E::OnSysError: h.Quorilink1SysError(a.i4(0), a.text(1), a.text(2)); break;
    case E::OnDTUAlarm: h.Quorilink1DTUAlarm(a.text(0), a.i4(1)); break;
    case E::OnEXPComCtr: h.Quorilink1EXPComCtr(a.text(0), a.i4(1)); break;
    case E::OnEXPComData: h.Quorilink1EXPComData(a.text(0), a.i4(1), a.i4(2), a.text(3)); break;
    case E::OnEXPIO: h.Quorilink1EXPIO(a.text(0), a.i4(1), a.i4(2), a.i4(3)); break;
    case E::OnADValue: h.Quorilink1ADValue(a.text(0), a.i4(1), a.i4(2), a.r8(3), a.r8(4)); break;
    case E::OnDIAlarm: h.Quorilink1DIAlarm(a.text(0), a.i4(1), a.i4(2), a.text(3)); break;
    case E::OnPingResult: h.Quorilink1PingResult(a.text(0), a.i4(1)); break;
    default: break; // the console has no handler for the other events
    }
}
