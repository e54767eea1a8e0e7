#include "platform/com/Variant.h"
#include "platform/com/Unknown.h"
#include "platform/com/Dispatch.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace qcom {

void VariantInit(VARIANT* v)
{
    // A null pointer is ignored; otherwise the value becomes VT_EMPTY with zeroed storage, and
    // nothing it owned is released.
    if (v)
        *v = VARIANT{};
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v)
        return E_POINTER;
    // Only strings and the two interface kinds own something; by-reference kinds fall to default,
    // so the storage they point at is left alone.
    switch (v->vt) {
    case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
    case VT_UNKNOWN:
        if (v->punkVal)
            v->punkVal->Release();
        break;
    case VT_DISPATCH:
        if (v->pdispVal)
            v->pdispVal->Release();
        break;
    default:
        break;
    }
    *v = VARIANT{};
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src)
        return E_POINTER;
    if (dest == src)
        return S_OK;
    // The copy is built first and dest is cleared only after it succeeds, so a failed string
    // allocation leaves dest as it was.
    VARIANT copy = *src;
    switch (src->vt) {
    case VT_BSTR:
        if (src->bstrVal) {
            // Copied by byte length, so a string with embedded nulls keeps its full content.
            copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal), SysStringByteLen(src->bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        }
        break;
    case VT_UNKNOWN:
        if (copy.punkVal)
            copy.punkVal->AddRef();
        break;
    case VT_DISPATCH:
        if (copy.pdispVal)
            copy.pdispVal->AddRef();
        break;
    default:
        break;
    }
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

namespace {

// The plain value behind a by-reference one (one level; a referenced
// VARIANT is read through as well).
HRESULT readThrough(const VARIANT& in, VARIANT& plain)
{
    // A plain value is a shallow copy: plain borrows src's string or interface and must not be
    // cleared.
    if (!(in.vt & VT_BYREF)) {
        plain = in;
        return S_OK;
    }
    const VARTYPE base = in.vt & VT_TYPEMASK;
    plain = VARIANT{};
    plain.vt = base;
    switch (base) {
    case VT_I2:
        if (!in.piVal)
            return E_POINTER;
        plain.iVal = *in.piVal;
        break;
    case VT_I4:
        if (!in.plVal)
            return E_POINTER;
        plain.lVal = *in.plVal;
        break;
    case VT_R8:
        if (!in.pdblVal)
            return E_POINTER;
        plain.dblVal = *in.pdblVal;
        break;
    case VT_BOOL:
        if (!in.pboolVal)
            return E_POINTER;
        plain.boolVal = *in.pboolVal;
        break;
    case VT_BSTR:
        if (!in.pbstrVal)
            return E_POINTER;
        // The caller's string is borrowed, not duplicated; toText copies it when a string is asked
        // for.
        plain.bstrVal = *in.pbstrVal;
        break;
    case VT_VARIANT:
        if (!in.pvarVal)
            return E_POINTER;
        if (in.pvarVal->vt & VT_BYREF)
            return DISP_E_TYPEMISMATCH;
        plain = *in.pvarVal;
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

HRESULT textToNumber(BSTR s, double* out)
{
    const QString text = toQString(s).trimmed();
    bool ok = false;
    // The C locale fixes the decimal point: " 1.5 " gives 1.5 after trimming, while "1,5" is a
    // mismatch.
    const double d = QLocale::c().toDouble(text, &ok);
    if (!ok)
        return DISP_E_TYPEMISMATCH;
    *out = d;
    return S_OK;
}

HRESULT toDouble(const VARIANT& v, double* out)
{
    switch (v.vt) {
    case VT_EMPTY: *out = 0; return S_OK;
    case VT_I2: *out = v.iVal; return S_OK;
    case VT_I4: *out = v.lVal; return S_OK;
    case VT_R8: *out = v.dblVal; return S_OK;
    // VARIANT_TRUE is -1, so a true boolean converts to -1, not 1.
    case VT_BOOL: *out = v.boolVal ? -1 : 0; return S_OK;
    case VT_BSTR: return textToNumber(v.bstrVal, out);
    default: return DISP_E_TYPEMISMATCH;
    }
}

// Whole numbers round half to even, as automation conversions do.
HRESULT toInteger(const VARIANT& v, int64_t lo, int64_t hi, int64_t* out)
{
    // Integers convert without passing through double and are checked only against the target
    // range: 40000 to VT_I2 is DISP_E_OVERFLOW.
    if (v.vt == VT_I4 || v.vt == VT_I2) {
        const int64_t n = v.vt == VT_I4 ? v.lVal : v.iVal;
        if (n < lo || n > hi)
            return DISP_E_OVERFLOW;
        *out = n;
        return S_OK;
    }
    double d = 0;
    const HRESULT status = toDouble(v, &d);
    if (FAILED(status))
        return status;
    if (std::isnan(d))
        return DISP_E_OVERFLOW;
    // Under the default rounding mode halves go to even: 2.5 gives 2 and 3.5 gives 4. An infinity
    // fails the range test below.
    const double r = std::nearbyint(d);
    if (r < double(lo) || r > double(hi))
        return DISP_E_OVERFLOW;
    *out = int64_t(r);
    return S_OK;
}

HRESULT toBoolean(const VARIANT& v, VARIANT_BOOL* out)
{
    if (v.vt == VT_BSTR) {
        const QString text = toQString(v.bstrVal).trimmed();
        // The words true and false are matched in any case before numeric text; otherwise "0" is
        // false and "2.5" is true.
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            *out = VARIANT_TRUE;
            return S_OK;
        }
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            *out = VARIANT_FALSE;
            return S_OK;
        }
    }
    double d = 0;
    const HRESULT status = toDouble(v, &d);
    if (FAILED(status))
        return status;
    *out = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT toText(const VARIANT& v, BSTR* out)
{
    QString text;
    switch (v.vt) {
    case VT_EMPTY: break;
    case VT_I2: text = QString::number(v.iVal); break;
    case VT_I4: text = QString::number(v.lVal); break;
    case VT_R8: text = QString::number(v.dblVal, 'g', QLocale::FloatingPointShortest); break;
    case VT_BOOL: text = v.boolVal ? QStringLiteral("True") : QStringLiteral("False"); break;
    case VT_BSTR:
        *out = v.bstrVal ? SysAllocStringByteLen(reinterpret_cast<const char*>(v.bstrVal), SysStringByteLen(v.bstrVal))
                         : SysAllocStringLen(nullptr, 0);
        return *out ? S_OK : E_OUTOFMEMORY;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    *out = allocBStr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, VARTYPE vt)
{
    if (!dest || !src)
        return E_POINTER;
    VARIANT plain;
    HRESULT status = readThrough(*src, plain);
    if (FAILED(status))
        return status;

    // Built apart from dest. When a conversion fails it is dropped unreleased, and no failing path
    // leaves it owning anything.
    VARIANT result;
    result.vt = vt;
    switch (vt) {
    case VT_EMPTY:
        break;
    case VT_I2: {
        int64_t n = 0;
        status = toInteger(plain, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), &n);
        result.iVal = int16_t(n);
        break;
    }
    case VT_I4: {
        int64_t n = 0;
        status = toInteger(plain, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), &n);
        result.lVal = int32_t(n);
        break;
    }
    case VT_R8:
        status = toDouble(plain, &result.dblVal);
        break;
    case VT_BOOL:
        status = toBoolean(plain, &result.boolVal);
        break;
    case VT_BSTR:
        status = toText(plain, &result.bstrVal);
        break;
    case VT_DISPATCH:
        if (plain.vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        result.pdispVal = plain.pdispVal;
        if (result.pdispVal)
            result.pdispVal->AddRef();
        break;
    case VT_UNKNOWN:
        if (plain.vt != VT_UNKNOWN && plain.vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        // A dispatch value is accepted here too, its pointer stored as the unknown one with a
        // reference of its own.
        result.punkVal = plain.vt == VT_UNKNOWN ? plain.punkVal : plain.pdispVal;
        if (result.punkVal)
            result.punkVal->AddRef();
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    if (FAILED(status))
        return status;
    // Clear only now: `dest` may be `src`, whose string `plain` still uses.
    VariantClear(dest);
    *dest = result;
    return S_OK;
}

HRESULT variantToI4(const VARIANT& v, int32_t* out)
{
    if (!out)
        return E_POINTER;
    VARIANT r;
    const HRESULT status = VariantChangeType(&r, &v, VT_I4);
    if (SUCCEEDED(status))
        *out = r.lVal;
    return status;
}

HRESULT variantToBStr(const VARIANT& v, BSTR* out)
{
    if (!out)
        return E_POINTER;
    VARIANT r;
    const HRESULT status = VariantChangeType(&r, &v, VT_BSTR);
    // Ownership of the new string passes from r to the caller, so r is not cleared.
    if (SUCCEEDED(status))
        *out = r.bstrVal;
    return status;
}

Variant::Variant(IDispatch* object)
{
    v_.vt = VT_DISPATCH;
    // The reference added here is released when the value is cleared or the Variant is destroyed.
    v_.pdispVal = object;
    if (object)
        object->AddRef();
}

Variant& Variant::operator=(const Variant& other)
{
    VariantCopy(&v_, &other.v_);
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        // The old value is released before the other's is taken over. The other is left empty, so
        // its destructor frees nothing.
        VariantClear(&v_);
        v_ = other.v_;
        other.v_ = VARIANT{};
    }
    return *this;
}

} // namespace qcom
