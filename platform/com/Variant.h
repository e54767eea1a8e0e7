#pragma once
#include "platform/com/BStr.h"
#include "platform/com/HResult.h"

#include <cstdint>

namespace qcom {

class IUnknown;
class IDispatch;

using VARTYPE = uint16_t;
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// The automation boolean: all bits set is true.
using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// A tagged value crossing a dispatch call. A value owns its string or
// interface reference; a by-reference kind only points at the caller's
// storage and owns nothing.
struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        int64_t storage = 0;
        int16_t iVal;
        int32_t lVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        int16_t* piVal;
        int32_t* plVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        VARIANT* pvarVal;
    };
};

void VariantInit(VARIANT* v);
// Frees what the value owns and leaves it empty.
HRESULT VariantClear(VARIANT* v);
// Deep copy: the string is duplicated, an interface gains a reference. A
// by-reference value is copied as the same reference.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Converts `src` (a by-reference source is read through) to the plain kind
// `vt` into `dest`; `dest` may be `src`. DISP_E_TYPEMISMATCH when the value
// has no such form, DISP_E_OVERFLOW when a number does not fit. `dest` is
// left untouched on failure.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, VARTYPE vt);

HRESULT variantToI4(const VARIANT& v, int32_t* out);
// A new string the caller owns.
HRESULT variantToBStr(const VARIANT& v, BSTR* out);

// Owns one VARIANT. Builds arguments and holds results.
class Variant {
public:
    Variant() = default;
    Variant(int32_t value) { v_.vt = VT_I4; v_.lVal = value; }
    Variant(double value) { v_.vt = VT_R8; v_.dblVal = value; }
    Variant(bool value) { v_.vt = VT_BOOL; v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; }
    Variant(const QString& text) { v_.vt = VT_BSTR; v_.bstrVal = allocBStr(text); }
    Variant(BStr&& text) { v_.vt = VT_BSTR; v_.bstrVal = text.release(); }
    Variant(IDispatch* object); // adds a reference
    // A C string would silently become a boolean; say QString instead.
    Variant(const char*) = delete;
    // By-reference values pointing at the caller's storage.
    static Variant byRef(BSTR* target) { Variant r; r.v_.vt = VT_BYREF | VT_BSTR; r.v_.pbstrVal = target; return r; }
    static Variant byRef(int32_t* target) { Variant r; r.v_.vt = VT_BYREF | VT_I4; r.v_.plVal = target; return r; }
    static Variant byRef(VARIANT* target) { Variant r; r.v_.vt = VT_BYREF | VT_VARIANT; r.v_.pvarVal = target; return r; }

    Variant(const Variant& other) { VariantCopy(&v_, &other.v_); }
    Variant& operator=(const Variant& other);
    Variant(Variant&& other) noexcept : v_(other.v_) { other.v_ = VARIANT{}; }
    Variant& operator=(Variant&& other) noexcept;
    ~Variant() { VariantClear(&v_); }

    const VARIANT& get() const { return v_; }
    VARIANT* ptr() { return &v_; }
    VARTYPE type() const { return v_.vt; }
    void clear() { VariantClear(&v_); }

private:
    VARIANT v_;
};

} // namespace qcom
