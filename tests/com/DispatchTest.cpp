/*
 * Checks TestObject's IDispatch side: name lookup with parameter names, argument order, coercion
 * and named arguments, rejected calls with the argErr index, by-reference strings filled in place,
 * out parameters and a boolean result, and a method failure turned into EXCEPINFO. The invoke
 * helper takes arguments in parameter order, reverses them into DISPPARAMS as dispatch calls
 * expect, and stores status, result, exception info and argErr in a Call.
 */
#include "platform/com/ComPtr.h"
#include "platform/com/DispArgs.h"
#include "server/TestObject.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qcom;
using comtest::TestObject;

namespace {

// Calls `dispid` with the arguments in parameter order (reversed here, as
// dispatch calls pass them).
struct Call {
    HRESULT status = S_OK;
    Variant result;
    EXCEPINFO excep;
    // Starts at 0xFFFF so a test can tell that Invoke blamed no argument; the rejected cases
    // expect 0xFFFF whenever no single argument is at fault.
    uint32_t argErr = 0xFFFF;
    // Clears excep when the Call goes out of scope, so tests need no cleanup of their own after a
    // failing call.
    ~Call() { ClearExcepInfo(&excep); }
};

// Named DISPIDs apply to the first entries of rgvarg, which are the last arguments given: args {1,
// 100} with named {1} become rgvarg {100, 1}, so 100 is parameter 1 (B) and 1 is A. The arguments
// are taken by value and stay alive until Invoke returns.
void invoke(IDispatch* d, DISPID dispid, std::vector<Variant> args, Call& call,
            uint16_t flags = DISPATCH_METHOD, std::vector<DISPID> named = {})
{
    // Last argument first: {A, B} becomes rgvarg {B, A}.
    std::vector<VARIANT> rg;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        rg.push_back(it->get());
    DISPPARAMS params;
    params.rgvarg = rg.data();
    params.cArgs = uint32_t(rg.size());
    params.rgdispidNamedArgs = named.data();
    params.cNamedArgs = uint32_t(named.size());
    call.status = d->Invoke(dispid, IID_NULL, 0, flags, &params, call.result.ptr(), &call.excep, &call.argErr);
}

class DispatchTest : public ::testing::Test {
protected:
    DispatchTest() : obj(ComPtr<IDispatch>::attach(new TestObject)) {}
    ComPtr<IDispatch> obj;
};

} // namespace

TEST_F(DispatchTest, NamesResolveCaseInsensitivelyWithParameters)
{
    // The names are writable arrays because GetIDsOfNames takes char16_t**.
    char16_t add[] = u"aDD";
    char16_t b[] = u"b";
    char16_t a[] = u"A";
    char16_t nope[] = u"Nope";
    char16_t* names[] = {add, b, a, nope};
    DISPID ids[4] = {};
    // The first name is the method and the rest name its parameters, so "b" maps to 1 and "A" to
    // 0, whatever the case.
    EXPECT_EQ(obj->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
    EXPECT_EQ(ids[0], comtest::kAdd);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);

    // With an unknown fourth name the call fails, yet the known ids are still written and the
    // unknown one gets DISPID_UNKNOWN.
    EXPECT_EQ(obj->GetIDsOfNames(IID_NULL, names, 4, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], comtest::kAdd);
    EXPECT_EQ(ids[3], DISPID_UNKNOWN);

    char16_t* unknown[] = {nope};
    EXPECT_EQ(obj->GetIDsOfNames(IID_NULL, unknown, 1, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);

    const InterfaceDesc* info = nullptr;
    ASSERT_EQ(obj->GetTypeInfo(0, 0, &info), S_OK);
    EXPECT_STREQ(info->name, "ITestObject");
}

TEST_F(DispatchTest, ArgumentsArriveInParameterOrderAndAreCoerced)
{
    Call c1;
    // The string "2" is coerced to an integer: 40 + 2 = 42, returned as VT_I4.
    invoke(obj.get(), comtest::kAdd, {Variant(int32_t(40)), Variant(QStringLiteral("2"))}, c1);
    ASSERT_EQ(c1.status, S_OK);
    EXPECT_EQ(c1.result.type(), VT_I4);
    EXPECT_EQ(c1.result.get().lVal, 42);

    // Named: B given by name, A positionally.
    Call c2;
    invoke(obj.get(), comtest::kAdd, {Variant(int32_t(1)), Variant(int32_t(100))}, c2, DISPATCH_METHOD, {1});
    // With one named argument rgvarg[0] is the named one (B = last pushed,
    // reversed to the front) and A is the positional one.
    ASSERT_EQ(c2.status, S_OK);
    EXPECT_EQ(c2.result.get().lVal, 101);

    // Order shows where the method does not commute: A - B.
    Call c4;
    invoke(obj.get(), comtest::kSubtract, {Variant(int32_t(40)), Variant(QStringLiteral("2"))}, c4);
    ASSERT_EQ(c4.status, S_OK);
    EXPECT_EQ(c4.result.get().lVal, 38);
    Call c5;
    // With B named, B = 100 and A = 1, so 1 - 100 = -99 shows the named argument lands in B and
    // not in A.
    invoke(obj.get(), comtest::kSubtract, {Variant(int32_t(1)), Variant(int32_t(100))}, c5, DISPATCH_METHOD, {1});
    ASSERT_EQ(c5.status, S_OK);
    EXPECT_EQ(c5.result.get().lVal, -99);

    // A property read of a method is a call as well.
    Call c3;
    // Echo called as a property get still gets its argument and returns it as a string.
    invoke(obj.get(), comtest::kEcho, {Variant(QStringLiteral("hi"))}, c3, DISPATCH_PROPERTYGET);
    ASSERT_EQ(c3.status, S_OK);
    EXPECT_EQ(toQString(c3.result.get().bstrVal), QStringLiteral("hi"));
}

TEST_F(DispatchTest, RejectedCalls)
{
    struct Case {
        const char* what;
        DISPID dispid;
        std::vector<Variant> args;
        uint16_t flags;
        HRESULT status;
        uint32_t argErr;
    };
    // Every rejected call must leave the result VT_EMPTY; argErr counts in rgvarg order, not
    // parameter order.
    const Case cases[] = {
        {"unknown member", 99, {}, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND, 0xFFFF},
        {"too few", comtest::kAdd, {Variant(int32_t(1))}, DISPATCH_METHOD, DISP_E_BADPARAMCOUNT, 0xFFFF},
        {"too many", comtest::kFail, {Variant(int32_t(1))}, DISPATCH_METHOD, DISP_E_BADPARAMCOUNT, 0xFFFF},
        // The second parameter is rgvarg[0].
        {"mismatch", comtest::kAdd, {Variant(int32_t(1)), Variant(QStringLiteral("x"))}, DISPATCH_METHOD,
         DISP_E_TYPEMISMATCH, 0},
        {"mismatch first", comtest::kAdd, {Variant(QStringLiteral("x")), Variant(int32_t(1))}, DISPATCH_METHOD,
         DISP_E_TYPEMISMATCH, 1},
        {"property write", comtest::kAdd, {Variant(int32_t(1)), Variant(int32_t(1))}, DISPATCH_PROPERTYPUT,
         DISP_E_MEMBERNOTFOUND, 0xFFFF},
        // An out parameter needs the caller's storage.
        {"out by value", comtest::kInfo, {Variant(QStringLiteral("")), Variant(int32_t(0))}, DISPATCH_METHOD,
         DISP_E_TYPEMISMATCH, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call call;
        invoke(obj.get(), c.dispid, c.args, call, c.flags);
        EXPECT_EQ(call.status, c.status);
        EXPECT_EQ(call.argErr, c.argErr);
        EXPECT_EQ(call.result.type(), VT_EMPTY);
    }

    DISPPARAMS none;
    EXPECT_EQ(obj->Invoke(comtest::kFail, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    DISPID named = 5;
    Call bad;
    // DISPID 5 names no parameter of Add.
    invoke(obj.get(), comtest::kAdd, {Variant(int32_t(1)), Variant(int32_t(2))}, bad, DISPATCH_METHOD, {named});
    EXPECT_EQ(bad.status, DISP_E_PARAMNOTFOUND);
}

TEST_F(DispatchTest, ByReferenceStringIsWrittenInPlace)
{
    // The caller's string has room for 6 bytes; Fill writes 00 01 02 03 into
    // its memory, the same string object.
    BSTR buf = SysAllocStringByteLen("\xff\xff\xff\xff\xff\xff", 6);
    // The pointer is kept so the test can show Fill wrote into this same string rather than
    // replacing it.
    BSTR before = buf;
    Call c;
    // A count of 4 fills bytes 0 to 3 and leaves the last two at 0xFF.
    invoke(obj.get(), comtest::kFill, {Variant::byRef(&buf), Variant(int32_t(4))}, c);
    ASSERT_EQ(c.status, S_OK);
    EXPECT_EQ(c.result.get().lVal, 4);
    EXPECT_EQ(buf, before);
    EXPECT_EQ(bytesOf(buf), QByteArray("\x00\x01\x02\x03\xff\xff", 6));

    // Never past the string's own bytes.
    Call c2;
    invoke(obj.get(), comtest::kFill, {Variant::byRef(&buf), Variant(int32_t(100))}, c2);
    // Asked for 100 bytes, Fill stops at the string's 6 and returns 6.
    EXPECT_EQ(c2.result.get().lVal, 6);
    SysFreeString(buf);

    // Through a referenced VARIANT, as script hosts pass it.
    VARIANT holder;
    holder.vt = VT_BSTR;
    // A null source gives 3 zero bytes, which Fill then overwrites with 00 01 02.
    holder.bstrVal = SysAllocStringByteLen(nullptr, 3);
    Call c3;
    invoke(obj.get(), comtest::kFill, {Variant::byRef(&holder), Variant(int32_t(3))}, c3);
    ASSERT_EQ(c3.status, S_OK);
    EXPECT_EQ(bytesOf(holder.bstrVal), QByteArray("\x00\x01\x02", 3));
    VariantClear(&holder);
}

TEST_F(DispatchTest, OutParametersAndBooleanValue)
{
    BSTR name = nullptr;
    int32_t count = 0;
    Call c;
    // Both out parameters go by reference into caller storage: name starts null and count at 0.
    invoke(obj.get(), comtest::kInfo, {Variant::byRef(&name), Variant::byRef(&count)}, c);
    ASSERT_EQ(c.status, S_OK);
    EXPECT_EQ(toQString(name), QStringLiteral("test"));
    EXPECT_EQ(count, 42);
    EXPECT_EQ(c.result.type(), VT_BOOL);
    EXPECT_EQ(c.result.get().boolVal, VARIANT_TRUE);
    SysFreeString(name);

    // An empty referenced VARIANT takes the declared kind.
    VARIANT n1, n2;
    Call c2;
    invoke(obj.get(), comtest::kInfo, {Variant::byRef(&n1), Variant::byRef(&n2)}, c2);
    ASSERT_EQ(c2.status, S_OK);
    EXPECT_EQ(n1.vt, VT_BSTR);
    EXPECT_EQ(toQString(n1.bstrVal), QStringLiteral("test"));
    // n2 needs no VariantClear, since a VT_I4 holds nothing to free.
    EXPECT_EQ(n2.vt, VT_I4);
    EXPECT_EQ(n2.lVal, 42);
    VariantClear(&n1);
}

TEST_F(DispatchTest, MethodFailureBecomesExceptionWithInfo)
{
    Call c;
    invoke(obj.get(), comtest::kFail, {}, c);
    // The method's failure reaches the caller as DISP_E_EXCEPTION, with the method's own E_FAIL in
    // scode.
    EXPECT_EQ(c.status, DISP_E_EXCEPTION);
    EXPECT_EQ(c.excep.scode, E_FAIL);
    EXPECT_EQ(toQString(c.excep.bstrSource), QStringLiteral("TestObject"));
    EXPECT_EQ(toQString(c.excep.bstrDescription), QStringLiteral("Fail was called"));
    EXPECT_EQ(c.result.type(), VT_EMPTY);
    EXPECT_FALSE(takeErrorInfo().has_value()); // moved into EXCEPINFO
}
