/*
 * Binds a dispatch call's arguments to a member's description and serves them as typed values,
 * with helpers for the caller's result slot and Invoke's final status. prepare checks the call
 * kind and finds the member; bind maps each parameter to its rgvarg entry; bindOne converts it, or
 * references it, into a Slot. The accessors read the slots and assert the declared kind. Slots own
 * their converted values until clear, which runs before every bind, on failure and on destruction.
 */
#include "platform/com/DispArgs.h"
#include "platform/com/ErrorInfo.h"

#include <cassert>

namespace qcom {

DispArgs::~DispArgs() { clear(); }

void DispArgs::clear()
{
    // Converted values are freed; ref pointers into the caller's storage are only dropped.
    for (Slot& s : slots_)
        VariantClear(&s.value);
    slots_.clear();
    // With no member, the accessors' assertion fails until a bind succeeds.
    member_ = nullptr;
}

HRESULT DispArgs::prepare(const InterfaceDesc& desc, DISPID dispid, const IID& riid, uint16_t flags,
                          const DISPPARAMS* params, uint32_t* argErr)
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
        return DISP_E_MEMBERNOTFOUND;
    const MemberDesc* m = desc.findByDispid(dispid);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;
    return bind(*m, params, argErr);
}

HRESULT DispArgs::bind(const MemberDesc& member, const DISPPARAMS* params, uint32_t* argErr)
{
    clear();
    // A null params counts as an empty list: fine for a member without parameters, a count error
    // otherwise.
    const DISPPARAMS none;
    if (!params)
        params = &none;
    const int n = member.argCount();
    if (params->cArgs != uint32_t(n))
        return DISP_E_BADPARAMCOUNT;
    // The counts must agree with the arrays, so the reads below stay within rgvarg and
    // rgdispidNamedArgs.
    if (params->cNamedArgs > params->cArgs || (n > 0 && !params->rgvarg)
        || (params->cNamedArgs > 0 && !params->rgdispidNamedArgs))
        return E_INVALIDARG;

    // Where each parameter's value sits in rgvarg: named ones first, then
    // the positional ones last first.
    const int positional = n - int(params->cNamedArgs);
    // Example: n = 3 with one named argument gives positional = 2, so parameter 0 reads rgvarg[2]
    // and parameter 1 reads rgvarg[1]; a named id of 2 then reads rgvarg[0].
    std::vector<int> sourceOf(size_t(n), -1);
    for (int i = 0; i < positional; ++i)
        sourceOf[size_t(i)] = int(params->cArgs) - 1 - i;
    for (uint32_t k = 0; k < params->cNamedArgs; ++k) {
        const DISPID p = params->rgdispidNamedArgs[k];
        // Rejects a named id that falls among the positional parameters, lies out of range, or
        // repeats; *argErr is k, which is also that argument's rgvarg index.
        if (p < positional || p >= n || sourceOf[size_t(p)] != -1) {
            if (argErr)
                *argErr = k;
            return DISP_E_PARAMNOTFOUND;
        }
        sourceOf[size_t(p)] = int(k);
    }

    slots_.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Every sourceOf entry is set by now: the distinct named ids fill exactly the n -
        // positional slots that the positional loop left at -1.
        const HRESULT status = bindOne(member.params[size_t(i)], params->rgvarg[sourceOf[size_t(i)]], slots_[size_t(i)]);
        if (FAILED(status)) {
            if (argErr)
                *argErr = uint32_t(sourceOf[size_t(i)]);
            // No half-bound state is left behind after a failure.
            clear();
            return status;
        }
    }
    member_ = &member;
    return S_OK;
}

namespace {

// The address of the value field of `v` for kind `vt`.
void* fieldOf(VARIANT& v, VARTYPE vt)
{
    switch (vt) {
    case VT_I2: return &v.iVal;
    case VT_I4: return &v.lVal;
    case VT_R8: return &v.dblVal;
    case VT_BOOL: return &v.boolVal;
    case VT_BSTR: return &v.bstrVal;
    case VT_DISPATCH: return &v.pdispVal;
    case VT_UNKNOWN: return &v.punkVal;
    default: return nullptr;
    }
}

// The pointer a by-reference VARIANT of kind VT_BYREF|vt carries.
void* pointerOf(const VARIANT& v)
{
    switch (v.vt & VT_TYPEMASK) {
    case VT_I2: return v.piVal;
    case VT_I4: return v.plVal;
    case VT_R8: return v.pdblVal;
    case VT_BOOL: return v.pboolVal;
    case VT_BSTR: return v.pbstrVal;
    case VT_VARIANT: return v.pvarVal;
    default: return nullptr;
    }
}

} // namespace

HRESULT DispArgs::bindOne(const ParamDesc& param, VARIANT& source, Slot& slot)
{
    const VARTYPE kind = param.baseType();
    if (!param.isByRef())
        return VariantChangeType(&slot.value, &source, kind);

    // The caller already stores the declared kind, so writes go straight to its storage.
    if (source.vt == (VT_BYREF | kind)) {
        slot.ref = pointerOf(source);
        return slot.ref ? S_OK : E_POINTER;
    }
    if (source.vt == (VT_BYREF | VT_VARIANT)) {
        VARIANT* inner = source.pvarVal;
        if (!inner)
            return E_POINTER;
        // The conversion changes the caller's own VARIANT, so the write-back lands where the
        // caller reads it.
        if (inner->vt != kind) {
            const HRESULT status = VariantChangeType(inner, inner, kind);
            if (FAILED(status))
                return status;
        }
        slot.ref = fieldOf(*inner, kind);
        return S_OK;
    }
    // An out parameter needs the caller's storage; a local copy would lose the value it returns.
    if (param.isOut())
        return DISP_E_TYPEMISMATCH;
    const HRESULT status = VariantChangeType(&slot.value, &source, kind);
    if (FAILED(status))
        return status;
    slot.ref = fieldOf(slot.value, kind);
    return S_OK;
}

const DispArgs::Slot& DispArgs::slot(int index, VARTYPE expected, bool byRef) const
{
    // The kind and direction checks are assertions, so they are active only in builds that keep
    // asserts.
    assert(member_ && index >= 0 && index < count());
    [[maybe_unused]] const ParamDesc& p = member_->params[size_t(index)];
    assert(p.baseType() == expected && p.isByRef() == byRef);
    return slots_[size_t(index)];
}

int32_t DispArgs::i4(int index) const { return slot(index, VT_I4, false).value.lVal; }
int16_t DispArgs::i2(int index) const { return slot(index, VT_I2, false).value.iVal; }
double DispArgs::r8(int index) const { return slot(index, VT_R8, false).value.dblVal; }
VARIANT_BOOL DispArgs::boolean(int index) const { return slot(index, VT_BOOL, false).value.boolVal; }
BSTR DispArgs::bstr(int index) const { return slot(index, VT_BSTR, false).value.bstrVal; }
IDispatch* DispArgs::dispatch(int index) const { return slot(index, VT_DISPATCH, false).value.pdispVal; }

int32_t* DispArgs::i4Ref(int index) const { return static_cast<int32_t*>(slot(index, VT_I4, true).ref); }
BSTR* DispArgs::bstrRef(int index) const { return static_cast<BSTR*>(slot(index, VT_BSTR, true).ref); }
VARIANT_BOOL* DispArgs::boolRef(int index) const { return static_cast<VARIANT_BOOL*>(slot(index, VT_BOOL, true).ref); }

void setResultI4(VARIANT* result, int32_t value)
{
    if (!result)
        return;
    *result = VARIANT{};
    result->vt = VT_I4;
    result->lVal = value;
}

void setResultBool(VARIANT* result, bool value)
{
    if (!result)
        return;
    *result = VARIANT{};
    result->vt = VT_BOOL;
    result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void setResultBStr(VARIANT* result, BSTR value)
{
    if (!result) {
        // With no slot the string is freed, so ownership always passes on the call.
        SysFreeString(value);
        return;
    }
    *result = VARIANT{};
    result->vt = VT_BSTR;
    result->bstrVal = value;
}

HRESULT finishInvoke(HRESULT methodStatus, EXCEPINFO* excepInfo)
{
    if (SUCCEEDED(methodStatus)) {
        // On success any recorded error info is cleared, so a stale failure is not reported.
        clearErrorInfo();
        return S_OK;
    }
    // The method's failure is passed on through EXCEPINFO; the caller sees only DISP_E_EXCEPTION.
    fillExcepInfo(excepInfo, methodStatus);
    return DISP_E_EXCEPTION;
}

} // namespace qcom
