#pragma once
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <cstdint>

namespace qcom {

struct InterfaceDesc;

using DISPID = int32_t;
using LCID = uint32_t;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;

// Invoke flags.
inline constexpr uint16_t DISPATCH_METHOD = 0x1;
inline constexpr uint16_t DISPATCH_PROPERTYGET = 0x2;
inline constexpr uint16_t DISPATCH_PROPERTYPUT = 0x4;
inline constexpr uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

// Arguments of one dispatch call: rgvarg holds them LAST FIRST; named
// arguments (if any) come first in rgvarg and rgdispidNamedArgs gives the
// parameter index of each. The caller owns every argument.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    uint32_t cArgs = 0;
    uint32_t cNamedArgs = 0;
};

// Error information of a call that failed with DISP_E_EXCEPTION. The
// receiver of the failure frees the strings (ClearExcepInfo).
struct EXCEPINFO {
    uint16_t wCode = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    uint32_t dwHelpContext = 0;
    HRESULT scode = S_OK;
};

void ClearExcepInfo(EXCEPINFO* info);

// Late-bound calls by dispatch identifier, with names resolved from the
// object's interface description.
class IDispatch : public IUnknown {
public:
    static constexpr IID iid{0x6a8e716b, 0x3f97, 0x4914, {0xab, 0xb1, 0x58, 0x0b, 0x4a, 0x19, 0xa5, 0xa5}};

    // 1 when GetTypeInfo describes the interface, 0 otherwise.
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    // The description table of the interface (static data: no reference).
    virtual HRESULT GetTypeInfo(uint32_t index, LCID lcid, const InterfaceDesc** info) = 0;
    // names[0] is a member, the rest are names of its parameters; ids
    // receives one identifier per name (DISPID_UNKNOWN for an unknown one,
    // and the call then fails with DISP_E_UNKNOWNNAME). Case-insensitive.
    virtual HRESULT GetIDsOfNames(const IID& riid, char16_t** names, uint32_t count, LCID lcid, DISPID* ids) = 0;
    // riid must be IID_NULL. result may be null when the caller wants no
    // value; excepInfo and argErr may be null.
    virtual HRESULT Invoke(DISPID member, const IID& riid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, uint32_t* argErr) = 0;

protected:
    ~IDispatch() = default;
};

inline constexpr const IID& IID_IDispatch = IDispatch::iid;

} // namespace qcom
