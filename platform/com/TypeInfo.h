#pragma once
#include "platform/com/Dispatch.h"

#include <QStringView>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace qcom {

// What stands in for a type library: static tables describing interfaces
// (members with dispatch identifiers, parameter names and kinds), the
// classes that implement them and the library that groups them.

enum ParamFlag : uint8_t {
    ParamIn = 0x1,
    ParamOut = 0x2,
    ParamRetval = 0x4,
};

struct ParamDesc {
    const char* name = nullptr;
    // VT_BYREF | kind for by-reference, out and [out,retval] parameters.
    VARTYPE vt = VT_EMPTY;
    uint8_t flags = ParamIn;

    constexpr bool isByRef() const { return (vt & VT_BYREF) != 0; }
    constexpr bool isOut() const { return (flags & ParamOut) != 0; }
    constexpr bool isRetval() const { return (flags & ParamRetval) != 0; }
    constexpr VARTYPE baseType() const { return VARTYPE(vt & VT_TYPEMASK); }
};

// Table-building shorthands.
constexpr ParamDesc in(const char* name, VARTYPE vt) { return {name, vt, ParamIn}; }
constexpr ParamDesc inRef(const char* name, VARTYPE vt) { return {name, VARTYPE(vt | VT_BYREF), ParamIn}; }
constexpr ParamDesc out(const char* name, VARTYPE vt) { return {name, VARTYPE(vt | VT_BYREF), ParamOut}; }
constexpr ParamDesc retval(const char* name, VARTYPE vt) { return {name, VARTYPE(vt | VT_BYREF), uint8_t(ParamOut | ParamRetval)}; }

inline constexpr int kMaxParams = 14;

struct MemberDesc {
    DISPID dispid = DISPID_UNKNOWN;
    const char* name = nullptr;
    // The parameters in order; a retval, if any, is last. Unused slots have
    // no name.
    std::array<ParamDesc, kMaxParams> params{};

    // Every parameter, the retval included.
    constexpr int paramCount() const
    {
        int n = 0;
        while (n < kMaxParams && params[n].name)
            ++n;
        return n;
    }
    constexpr const ParamDesc* retval() const
    {
        const int n = paramCount();
        return n > 0 && params[n - 1].isRetval() ? &params[n - 1] : nullptr;
    }
    // The arguments a caller passes: every parameter but the retval.
    constexpr int argCount() const { return paramCount() - (retval() ? 1 : 0); }
};

constexpr MemberDesc method(DISPID dispid, const char* name, std::initializer_list<ParamDesc> params = {})
{
    MemberDesc m;
    m.dispid = dispid;
    m.name = name;
    int i = 0;
    for (const ParamDesc& p : params)
        m.params[i++] = p; // more than kMaxParams fails to compile as a constant
    return m;
}

enum class InterfaceKind {
    Dual,          // a method table and dispatch calls
    DispInterface, // dispatch calls only (event interfaces)
};

struct InterfaceDesc {
    const char* name = nullptr;
    const char* helpString = nullptr;
    IID iid;
    InterfaceKind kind = InterfaceKind::Dual;
    std::span<const MemberDesc> members;

    const MemberDesc* findByDispid(DISPID dispid) const;
    // Case-insensitive, as automation names are.
    const MemberDesc* findByName(QStringView name) const;
};

struct CoClassDesc {
    const char* name = nullptr;
    const char* helpString = nullptr;
    CLSID clsid;
    const InterfaceDesc* defaultInterface = nullptr;
    const InterfaceDesc* defaultSource = nullptr;
};

struct TypeLibDesc {
    const char* name = nullptr;
    const char* helpString = nullptr;
    GUID libid;
    uint16_t majorVersion = 1;
    uint16_t minorVersion = 0;
    std::span<const InterfaceDesc* const> interfaces;
    std::span<const CoClassDesc* const> coClasses;
};

// Resolves names[0] as a member of `desc` and the following names as its
// parameters (identifier = parameter position), as IDispatch::GetIDsOfNames
// answers.
HRESULT getIDsOfNames(const InterfaceDesc& desc, char16_t** names, uint32_t count, DISPID* ids);

} // namespace qcom
