#pragma once
#include "platform/com/TypeInfo.h"

#include <vector>

namespace qcom {

// The arguments of one dispatch call, checked against the member's
// description and converted to the declared kinds, so that an Invoke
// implementation stays a switch over dispatch identifiers:
//
//     DispArgs args;
//     HRESULT hr = args.prepare(desc, dispid, riid, flags, params, argErr);
//     if (FAILED(hr)) return hr;
//     switch (dispid) { case 1: ... args.i4(0) ... }
//
// Arguments are indexed in the member's parameter order (first = 0).
class DispArgs {
public:
    DispArgs() = default;
    DispArgs(const DispArgs&) = delete;
    DispArgs& operator=(const DispArgs&) = delete;
    ~DispArgs();

    // The checks every Invoke starts with: riid is IID_NULL, the call is a
    // method call or a property read, the member exists, and the
    // arguments bind (see bind).
    HRESULT prepare(const InterfaceDesc& desc, DISPID dispid, const IID& riid, uint16_t flags,
                    const DISPPARAMS* params, uint32_t* argErr);

    // Exactly one value per argument, positional or named by parameter
    // position. By-value arguments are converted to their kind (a
    // by-reference value is read through). By-reference arguments bind to
    // the caller's storage when it has the declared kind; a referenced
    // VARIANT is converted in place to that kind; a plain value given for an
    // in-only by-reference parameter is converted into a local copy (writes
    // to it are lost). On failure *argErr is the index in rgvarg of the
    // offending argument.
    HRESULT bind(const MemberDesc& member, const DISPPARAMS* params, uint32_t* argErr);

    const MemberDesc* member() const { return member_; }
    int count() const { return int(slots_.size()); }

    int32_t i4(int index) const;
    int16_t i2(int index) const;
    double r8(int index) const;
    VARIANT_BOOL boolean(int index) const;
    // Borrowed: valid while this object and the caller's arguments live.
    BSTR bstr(int index) const;
    IDispatch* dispatch(int index) const;

    int32_t* i4Ref(int index) const;
    BSTR* bstrRef(int index) const;
    VARIANT_BOOL* boolRef(int index) const;

private:
    struct Slot {
        VARIANT value;      // converted by-value argument, or local copy
        void* ref = nullptr; // by-reference: the storage written through
    };
    const Slot& slot(int index, VARTYPE expected, bool byRef) const;
    HRESULT bindOne(const ParamDesc& param, VARIANT& source, Slot& slot);
    void clear();

    const MemberDesc* member_ = nullptr;
    std::vector<Slot> slots_;
};

// Puts a method's value into a caller's result slot; `result` may be null
// (the value is then dropped). The slot is an out argument: its previous
// content is overwritten, not freed.
void setResultI4(VARIANT* result, int32_t value);
void setResultBool(VARIANT* result, bool value);
// Takes the string over.
void setResultBStr(VARIANT* result, BSTR value);

// The status Invoke hands back after calling the method: S_OK, or
// DISP_E_EXCEPTION with EXCEPINFO filled from the method's failure.
HRESULT finishInvoke(HRESULT methodStatus, EXCEPINFO* excepInfo);

} // namespace qcom
