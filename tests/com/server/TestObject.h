/*
 * Defines a dispatch object described by static tables: its dispatch ids and member descriptions
 * feed GetTypeInfo and GetIDsOfNames, and DispArgs checks each call against them before Invoke's
 * switch runs the member. Results go out through the setResult helpers, and failures go through
 * setErrorInfo and finishInvoke. Raise fires OnValue through the embedded connection point, which
 * callers reach through FindConnectionPoint. A module-wide atomic counts live objects: the
 * constructor raises it, and the private destructor, reached only from the last Release, lowers
 * it.
 */
#pragma once
// A small dispatch object with an event interface, shared by the runtime
// tests (in process) and by the test server library (created by class id).
#include "platform/com/ConnectionPoint.h"
#include "platform/com/DispArgs.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/TypeInfo.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace comtest {

using namespace qcom;

inline constexpr CLSID CLSID_TestObject{0xec373c84, 0xd3b9, 0x4e2c, {0x98, 0x74, 0xb0, 0x55, 0xed, 0x68, 0xe2, 0x6c}};
inline constexpr IID IID_ITestEvents{0xeaea2f1f, 0xe414, 0x47a7, {0x99, 0x93, 0xbc, 0x4d, 0x72, 0x75, 0x13, 0x9a}};
inline constexpr IID IID_ITestObject{0xe65ff2e2, 0x84a8, 0x43e5, {0x8c, 0x67, 0xf9, 0xcf, 0xa4, 0x7e, 0x71, 0x5d}};

// These ids must match the entries in kTestMembers, since Invoke switches on the same values that
// prepare looks up in the table.
enum TestDispId : DISPID { kAdd = 1, kEcho = 2, kFill = 3, kFail = 4, kRaise = 5, kInfo = 6, kSubtract = 7 };
enum TestEventDispId : DISPID { kOnValue = 1 };

// Argument indexes in Invoke follow the parameter order here, so i4(0) is A and i4(1) is B.
inline constexpr MemberDesc kTestMembers[] = {
    method(kAdd, "Add", {in("A", VT_I4), in("B", VT_I4), retval("value", VT_I4)}),
    method(kEcho, "Echo", {in("Text", VT_BSTR), retval("value", VT_BSTR)}),
    // Writes bytes 0, 1, 2 ... into the first DataLen bytes of DataBuf's
    // memory, in place; value is the count written.
    method(kFill, "Fill", {inRef("DataBuf", VT_BSTR), in("DataLen", VT_I4), retval("value", VT_I4)}),
    method(kFail, "Fail"),
    method(kRaise, "Raise", {in("Value", VT_I4), in("Text", VT_BSTR)}),
    method(kInfo, "Info", {out("Name", VT_BSTR), out("Count", VT_I4), retval("value", VT_BOOL)}),
    // A - B: unlike Add, it shows arguments that arrive in the wrong order.
    method(kSubtract, "Subtract", {in("A", VT_I4), in("B", VT_I4), retval("value", VT_I4)}),
};
inline constexpr MemberDesc kTestEventMembers[] = {
    method(kOnValue, "OnValue", {in("Value", VT_I4), in("Text", VT_BSTR)}),
};
inline constexpr InterfaceDesc kTestInterface{"ITestObject", "Test object", IID_ITestObject, InterfaceKind::Dual, kTestMembers};
inline constexpr InterfaceDesc kTestEvents{"ITestEvents", "Test events", IID_ITestEvents, InterfaceKind::DispInterface, kTestEventMembers};

// Objects alive in this module, so tests can see the last release free one.
inline std::atomic<int>& liveTestObjects()
{
    // A function-local static in an inline function is one object for the module, so every file
    // that includes this header counts into the same number.
    static std::atomic<int> n{0};
    return n;
}

class TestObject final : public IDispatch, public IConnectionPointContainer {
public:
    TestObject() { ++liveTestObjects(); }

    // IUnknown, IDispatch and ITestObject all give the IDispatch base, so every IUnknown request
    // yields the same pointer; the AddRef below is the caller's reference.
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ITestObject)
            *object = static_cast<IDispatch*>(this);
        else if (iid == IID_IConnectionPointContainer)
            *object = static_cast<IConnectionPointContainer*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return refs_.add(); }
    uint32_t Release() override
    {
        // The count is copied before delete, so nothing of the freed object is read afterwards.
        const uint32_t n = refs_.release();
        if (n == 0)
            delete this;
        return n;
    }

    HRESULT GetTypeInfoCount(uint32_t* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t index, LCID, const InterfaceDesc** info) override
    {
        if (!info)
            return E_POINTER;
        // Only index 0 exists, in line with the count of 1 that GetTypeInfoCount reports.
        if (index != 0)
            return DISP_E_BADINDEX;
        *info = &kTestInterface;
        return S_OK;
    }
    HRESULT GetIDsOfNames(const IID& riid, char16_t** names, uint32_t count, LCID, DISPID* ids) override
    {
        if (riid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        return getIDsOfNames(kTestInterface, names, count, ids);
    }
    HRESULT Invoke(DISPID member, const IID& riid, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, uint32_t* argErr) override
    {
        DispArgs args;
        // prepare checks the call against kTestInterface; on failure Invoke returns at once, so
        // the cases below read args without checks of their own.
        HRESULT status = args.prepare(kTestInterface, member, riid, flags, params, argErr);
        if (FAILED(status))
            return status;
        switch (member) {
        case kAdd:
            setResultI4(result, args.i4(0) + args.i4(1));
            break;
        case kSubtract:
            setResultI4(result, args.i4(0) - args.i4(1));
            break;
        case kEcho:
            // copyOf makes a new string and release hands its ownership to the result.
            setResultBStr(result, BStr::copyOf(args.bstr(0)).release());
            break;
        case kFill: {
            BSTR buf = *args.bstrRef(0);
            // n is DataLen clamped between 0 and the buffer's byte length. For example, DataLen 10
            // on a 4-byte buffer writes 4 bytes and returns 4, and a negative DataLen writes
            // nothing. The bytes are written through the by-ref string, so the caller sees them.
            const uint32_t n = std::min<uint32_t>(uint32_t(std::max(args.i4(1), 0)), SysStringByteLen(buf));
            auto* bytes = reinterpret_cast<unsigned char*>(buf);
            for (uint32_t i = 0; i < n; ++i)
                bytes[i] = static_cast<unsigned char>(i);
            setResultI4(result, int32_t(n));
            break;
        }
        case kFail:
            setErrorInfo(QStringLiteral("TestObject"), QStringLiteral("Fail was called"));
            status = E_FAIL;
            break;
        case kRaise:
            // The status of firing the event becomes the status of the call.
            status = events_.fire(kOnValue, {Variant(args.i4(0)), Variant(toQString(args.bstr(1)))});
            break;
        case kInfo:
            // The string the caller passed in is freed before the new one is stored in its place.
            SysFreeString(*args.bstrRef(0));
            *args.bstrRef(0) = allocBStr(QStringLiteral("test"));
            *args.i4Ref(1) = 42;
            setResultBool(result, true);
            break;
        }
        // Every case ends here, so E_FAIL from Fail, together with the error info it set, reaches
        // the caller through finishInvoke.
        return finishInvoke(status, excepInfo);
    }

    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override
    {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        if (iid != IID_ITestEvents)
            return CONNECT_E_NOCONNECTION;
        *point = &events_;
        events_.AddRef();
        return S_OK;
    }

    ConnectionPoint& events() { return events_; }

private:
    // The destructor is private, so the object can only be destroyed through Release.
    ~TestObject() { --liveTestObjects(); }

    RefCount refs_;
    // Declared after refs_ and built with this object and the event interface id.
    ConnectionPoint events_{this, IID_ITestEvents};
};

} // namespace comtest
