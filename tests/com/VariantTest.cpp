/*
 * Tests the qcom VARIANT conversions and the Variant wrapper. A table of coercions is run through
 * VariantChangeType, checking the status, the result type and the value, including rounding,
 * overflow, text parsing and reading through by-ref variants. Further tests cover converting a
 * string in place, the variantToI4 and variantToBStr helpers, and copying. Copying is checked
 * against the module's live count of TestObject: a copied string is duplicated, while a copied
 * object gains a reference.
 */
#include "platform/com/Variant.h"
#include "server/TestObject.h"

#include <gtest/gtest.h>

using namespace qcom;

namespace {

// One row of the table: the input, the target type and the expected status. Only one of number or
// text is checked, chosen by whether the target is VT_BSTR.
struct Coercion {
    const char* what;
    Variant from;
    VARTYPE to;
    HRESULT status;
    double number; // expected numeric result (I2, I4, R8, BOOL)
    const char* text; // expected text result (BSTR)
};

// Turns the numeric kinds into one double so a single field can hold every expected number;
// VT_BOOL gives its raw value, so true reads as -1. Any other type gives -12345, which no row
// expects, so a wrong result type fails too.
double numberOf(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_R8: return v.dblVal;
    case VT_BOOL: return v.boolVal;
    default: return -12345;
    }
}

} // namespace

TEST(Variant, ChangeTypeTable)
{
    // i4, refText and inner are what the by-ref rows point at, so they must live until the loop
    // ends; refText is freed by the test after the loop.
    int32_t i4 = 77;
    BSTR refText = allocBStr(QStringLiteral("-9"));
    VARIANT inner;
    inner.vt = VT_R8;
    inner.dblVal = 2.5;
    // Rows to note: " 65000 " shows blanks around a number are accepted; 2.5 gives 2 and 3.5 gives
    // 4 (halves round to even); 3e9 is above the I4 maximum 2147483647 and 40000 above the I2
    // maximum 32767, so both overflow.
    const Coercion cases[] = {
        {"empty to I4", Variant(), VT_I4, S_OK, 0, nullptr},
        {"empty to text", Variant(), VT_BSTR, S_OK, 0, ""},
        {"bool true to I4", Variant(true), VT_I4, S_OK, -1, nullptr},
        {"text to I4", Variant(QStringLiteral(" 65000 ")), VT_I4, S_OK, 65000, nullptr},
        {"negative text", Variant(QStringLiteral("-3")), VT_I4, S_OK, -3, nullptr},
        {"word to I4", Variant(QStringLiteral("abc")), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"empty text to I4", Variant(QStringLiteral("")), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"2.5 rounds to even", Variant(2.5), VT_I4, S_OK, 2, nullptr},
        {"3.5 rounds to even", Variant(3.5), VT_I4, S_OK, 4, nullptr},
        {"too big for I4", Variant(3e9), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {"too big for I2", Variant(int32_t(40000)), VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        {"I4 to I2", Variant(int32_t(-300)), VT_I2, S_OK, -300, nullptr},
        {"I4 to text", Variant(int32_t(-42)), VT_BSTR, S_OK, 0, "-42"},
        {"R8 to text", Variant(0.25), VT_BSTR, S_OK, 0, "0.25"},
        {"bool to text", Variant(false), VT_BSTR, S_OK, 0, "False"},
        {"text to bool", Variant(QStringLiteral("true")), VT_BOOL, S_OK, -1, nullptr},
        {"zero to bool", Variant(int32_t(0)), VT_BOOL, S_OK, 0, nullptr},
        {"text to R8", Variant(QStringLiteral("1.5")), VT_R8, S_OK, 1.5, nullptr},
        {"object to I4", Variant(static_cast<IDispatch*>(nullptr)), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"by-ref I4 read through", Variant::byRef(&i4), VT_I4, S_OK, 77, nullptr},
        {"by-ref text read through", Variant::byRef(&refText), VT_I4, S_OK, -9, nullptr},
        {"by-ref variant read through", Variant::byRef(&inner), VT_BSTR, S_OK, 0, "2.5"},
    };
    for (const Coercion& c : cases) {
        SCOPED_TRACE(c.what);
        // The destination starts as I4 999, so a failed conversion can be shown to leave it
        // exactly as it was.
        Variant out(int32_t(999));
        const HRESULT status = VariantChangeType(out.ptr(), &c.from.get(), c.to);
        EXPECT_EQ(status, c.status);
        if (FAILED(status)) {
            EXPECT_EQ(out.type(), VT_I4); // untouched
            EXPECT_EQ(out.get().lVal, 999);
            continue;
        }
        // An ASSERT rather than an EXPECT, so a wrong type stops the row before the wrong union
        // member is read.
        ASSERT_EQ(out.type(), c.to);
        if (c.to == VT_BSTR)
            EXPECT_EQ(toQString(out.get().bstrVal), QString::fromUtf8(c.text));
        else
            EXPECT_EQ(numberOf(out.get()), c.number);
    }
    SysFreeString(refText);
}

// Source and destination are the same variant, so the string must be read before it is replaced;
// the result is the parsed number 123.
TEST(Variant, ChangeTypeInPlaceFreesTheOldString)
{
    Variant v(QStringLiteral("123"));
    ASSERT_EQ(VariantChangeType(v.ptr(), &v.get(), VT_I4), S_OK);
    EXPECT_EQ(v.type(), VT_I4);
    EXPECT_EQ(v.get().lVal, 123);
}

TEST(Variant, HelpersToI4AndText)
{
    int32_t n = 0;
    EXPECT_EQ(variantToI4(Variant(QStringLiteral("17")).get(), &n), S_OK);
    EXPECT_EQ(n, 17);
    EXPECT_EQ(variantToI4(Variant(QStringLiteral("x")).get(), &n), DISP_E_TYPEMISMATCH);
    BSTR s = nullptr;
    EXPECT_EQ(variantToBStr(Variant(int32_t(5)).get(), &s), S_OK);
    EXPECT_EQ(toQString(s), QStringLiteral("5"));
    SysFreeString(s);
}

TEST(Variant, CopyDuplicatesStringsAndReferencesObjects)
{
    Variant text(QStringLiteral("payload"));
    Variant copy = text;
    EXPECT_NE(copy.get().bstrVal, text.get().bstrVal);
    EXPECT_EQ(toQString(copy.get().bstrVal), QStringLiteral("payload"));

    // The counter is shared by the whole module, so the test compares against the count before the
    // block rather than against zero.
    const int before = comtest::liveTestObjects();
    {
        auto* obj = new comtest::TestObject; // one reference, ours
        Variant a(static_cast<IDispatch*>(obj));
        // Once a holds the only reference, copying into b adds one and clearing a removes one, so
        // the object lives on in b; leaving the block clears b and the last release deletes it.
        obj->Release(); // now only `a` holds it
        Variant b = a;
        a.clear();
        EXPECT_EQ(comtest::liveTestObjects(), before + 1); // kept by b
    }
    EXPECT_EQ(comtest::liveTestObjects(), before); // the last clear freed it
}
