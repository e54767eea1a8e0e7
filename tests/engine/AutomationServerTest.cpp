// The control library as a COM server: registration, creation by class id
// through the runtime, the method table and dispatch calls of IQuorilink,
// and the events reaching a connected sink.
#include "com/RecordingSink.h"
#include "com/TempRegistry.h"

#include "engine/automation/IQuorilink.h"
#include "engine/automation/QuorilinkObject.h"
#include "engine/automation/QuorilinkServer.h"
#include "engine/automation/QuorilinkTypeLib.h"

#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <set>

using namespace qcom;

namespace {

// The exact text GetVersion returns; it is compared verbatim both through the method table and by
// name.
const QString kVersion = QStringLiteral("BV-Quorimax ActiveX Thread Version4.26 QNW");

// Holds what one dispatch call produced: the HRESULT, the return value and the exception details.
// The destructor frees any strings Invoke left in the exception info.
struct Call {
    HRESULT status = S_OK;
    Variant result;
    EXCEPINFO excep;
    ~Call() { ClearExcepInfo(&excep); }
};

// A dispatch call by name, as a script host makes it.
void callByName(IDispatch* d, const char16_t* name, Call& call)
{
    // The name is copied into a writable buffer because GetIDsOfNames takes non-const character
    // pointers.
    std::u16string n(name);
    char16_t* names[] = {n.data()};
    DISPID id = DISPID_UNKNOWN;
    // If the lookup of the single name fails, status keeps that error and Invoke is never made, so
    // result stays empty.
    call.status = d->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(call.status))
        return;
    DISPPARAMS none;
    // Called as a method with no arguments. The return value lands in call.result, and a failure
    // raised by the method lands in call.excep.
    call.status = d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, call.result.ptr(), &call.excep, nullptr);
}

class AutomationServerTest : public ::testing::Test {
protected:
    // Each test starts with the server registered, and a failed registration stops the test at
    // once.
    void SetUp() override { ASSERT_EQ(DllRegisterServer(), S_OK); }

    // Creates the object by class id through the runtime, as a host does. EXPECT is used because
    // ASSERT cannot appear in a function that returns a value, so on failure an empty pointer
    // comes back for the caller to check.
    ComPtr<IQuorilink> create()
    {
        ComPtr<IQuorilink> control;
        EXPECT_EQ(CoCreateInstance(CLSID_Quorilink, nullptr, IID_IQuorilink, control.outVoid()), S_OK);
        return control;
    }

    TempRegistry temp;
};

} // namespace

TEST_F(AutomationServerTest, RegistersTheClassAndTypeLibraryAndRemovesThem)
{
    Registry reg;
    ASSERT_TRUE(reg.load());
    const QString cls = QStringLiteral("CLSID\\") + CLSID_Quorilink.toString();
    const std::optional<QString> path = reg.value(cls + QStringLiteral("\\InprocServer32"));
    ASSERT_TRUE(path.has_value());
    // The InprocServer32 default value must be an absolute path to the control library.
    EXPECT_TRUE(QFileInfo(*path).isAbsolute());
    EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("libQuorilinkControl.so"));
    // When QUORI_BUILD_BIN is set, the registered path must resolve to the library in that
    // directory.
    const QString bin = qEnvironmentVariable("QUORI_BUILD_BIN");
    if (!bin.isEmpty()) {
        EXPECT_EQ(QFileInfo(*path).canonicalFilePath(),
                  QFileInfo(bin + QStringLiteral("/libQuorilinkControl.so")).canonicalFilePath());
    }
    EXPECT_EQ(reg.value(cls), QStringLiteral("Quorilink Control"));
    // ThreadingModel is a named value under InprocServer32, not a subkey.
    EXPECT_EQ(reg.value(cls + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel")), QStringLiteral("Apartment"));
    EXPECT_EQ(reg.value(cls + QStringLiteral("\\ProgID")), QStringLiteral("QuorilinkControl.Quorilink"));
    EXPECT_EQ(reg.value(QStringLiteral("QuorilinkControl.Quorilink\\CLSID")), CLSID_Quorilink.toString());
    EXPECT_EQ(reg.value(cls + QStringLiteral("\\TypeLib")), LIBID_QuorilinkControl.toString());
    const QString lib = QStringLiteral("TypeLib\\%1\\1.0").arg(LIBID_QuorilinkControl.toString());
    EXPECT_EQ(reg.value(lib), QStringLiteral("QuorilinkControl"));
    // The type library's locale 0, platform linux entry points at the same file as InprocServer32.
    EXPECT_EQ(reg.value(lib + QStringLiteral("\\0\\linux")), *path);
    EXPECT_EQ(reg.value(QStringLiteral("Interface\\") + IID_IQuorilink.toString()), QStringLiteral("IQuorilink"));
    EXPECT_EQ(reg.value(QStringLiteral("Interface\\") + DIID_IQuorilinkEvents.toString()), QStringLiteral("IQuorilinkEvents"));

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    ASSERT_TRUE(reg.load());
    // Every key registration wrote must be gone; on failure the leftovers are printed.
    EXPECT_TRUE(reg.keys().isEmpty()) << reg.keys().join(QLatin1Char(' ')).toStdString();
    ComPtr<IQuorilink> control;
    // Once unregistered, creation by class id fails with REGDB_E_CLASSNOTREG.
    EXPECT_EQ(CoCreateInstance(CLSID_Quorilink, nullptr, IID_IQuorilink, control.outVoid()), REGDB_E_CLASSNOTREG);
}

TEST_F(AutomationServerTest, LifeCycleThroughTheMethodTableAndByName)
{
    ComPtr<IQuorilink> control = create();
    ASSERT_TRUE(control);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

    // Before Init a method that needs the engine fails and writes no value.
    int32_t value = 12345;
    // Clearing first makes takeErrorInfo see only the record set by this call.
    clearErrorInfo();
    EXPECT_TRUE(FAILED(control->GetDTUCount(&value)));
    EXPECT_EQ(value, 12345);
    const std::optional<ErrorRecord> error = takeErrorInfo();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->description, QStringLiteral("ActiveX控件未初始化"));

    Call early;
    callByName(control.get(), u"GetLastError", early);
    // By name, a failing method comes back as DISP_E_EXCEPTION, with its own HRESULT in scode and
    // the same message in bstrDescription. No return value is written.
    EXPECT_EQ(early.status, DISP_E_EXCEPTION);
    EXPECT_TRUE(FAILED(early.excep.scode));
    EXPECT_EQ(toQString(early.excep.bstrDescription), QStringLiteral("ActiveX控件未初始化"));
    EXPECT_EQ(early.result.type(), VT_EMPTY);

    // GetVersion needs no Init.
    BStr version;
    ASSERT_EQ(control->GetVersion(version.out()), S_OK);
    EXPECT_EQ(version.toQString(), kVersion);

    ASSERT_EQ(control->Init(&value), S_OK);
    EXPECT_EQ(value, 0);

    Call init;
    // A lowercase name still resolves to Init, and the out value comes back as the VT_I4 return
    // value.
    callByName(control.get(), u"init", init); // names are case-insensitive
    ASSERT_EQ(init.status, S_OK);
    EXPECT_EQ(init.result.type(), VT_I4);
    EXPECT_EQ(init.result.get().lVal, 0);

    Call ver;
    callByName(control.get(), u"GETVERSION", ver);
    ASSERT_EQ(ver.status, S_OK);
    ASSERT_EQ(ver.result.type(), VT_BSTR);
    EXPECT_EQ(toQString(ver.result.get().bstrVal), kVersion);

    Call stop;
    callByName(control.get(), u"StopService", stop);
    ASSERT_EQ(stop.status, S_OK);
    EXPECT_EQ(stop.result.get().lVal, 0);

    ASSERT_EQ(control->DeInit(&value), S_OK);
    EXPECT_EQ(value, 0);
    // A second DeInit also succeeds. After it, methods that need the engine fail again as they did
    // before Init.
    ASSERT_EQ(control->DeInit(&value), S_OK); // nothing left to release
    EXPECT_TRUE(FAILED(control->GetDTUCount(&value)));
    // Discards the error record GetDTUCount just set.
    clearErrorInfo();

    control.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(AutomationServerTest, DispatchTablesCarryTheWholeInterface)
{
    ComPtr<IQuorilink> control = create();
    ASSERT_TRUE(control);
    const InterfaceDesc* info = nullptr;
    // GetTypeInfo hands back the static interface description itself, not a copy.
    ASSERT_EQ(control->GetTypeInfo(0, 0, &info), S_OK);
    ASSERT_EQ(info, &quorilinkInterface());
    EXPECT_STREQ(info->helpString, "Dispatch interface for Quorilink Control");
    EXPECT_STREQ(quorilinkEventsInterface().helpString, "Events interface for Quorilink Control");
    EXPECT_STREQ(quorilinkClass().helpString, "Quorilink Control");

    ASSERT_EQ(info->members.size(), 44u);
    std::set<DISPID> ids;
    for (const MemberDesc& m : info->members)
        ids.insert(m.dispid);
    EXPECT_EQ(ids.size(), 44u);
    // There are 44 distinct ids, the smallest is 1 and the largest is 0x2C (44). So the DISPIDs
    // are exactly 1 through 44 with no gaps.
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 0x2C);

    // The table keeps these return-value parameter names exactly as they are spelled.
    EXPECT_STREQ(info->findByName(u"GetRemoteLen")->retval()->name, "vallue");
    EXPECT_STREQ(info->findByName(u"EXPComSend")->retval()->name, "valule");
    const MemberDesc* dtuInfo = info->findByName(u"GetDTUInfo");
    // GetDTUInfo has 12 arguments. The fifth is a by-reference long marked as output.
    EXPECT_EQ(dtuInfo->argCount(), 12);
    EXPECT_EQ(dtuInfo->params[4].vt, VT_BYREF | VT_I4);
    EXPECT_TRUE(dtuInfo->params[4].isOut());
    EXPECT_EQ(info->findByName(u"SendData")->params[1].vt, VT_BYREF | VT_BSTR);
    EXPECT_EQ(info->findByName(u"IsDTUOnline")->retval()->baseType(), VT_BOOL);
    // SetDataFormat has no return-value parameter, so retval() gives null.
    EXPECT_EQ(info->findByName(u"SetDataFormat")->retval(), nullptr);

    // Parameter names resolve too.
    char16_t method[] = u"RemoteSend";
    char16_t param[] = u"remotetype";
    char16_t* names[] = {method, param};
    DISPID got[2] = {};
    // The first name resolves to the method's DISPID and each further name to a parameter DISPID
    // of that method, here 3 for remotetype.
    ASSERT_EQ(control->GetIDsOfNames(IID_NULL, names, 2, 0, got), S_OK);
    EXPECT_EQ(got[0], QuorilinkDispId::RemoteSend);
    EXPECT_EQ(got[1], 3);

    const auto& events = quorilinkEventsInterface().members;
    ASSERT_EQ(events.size(), 28u);
    // Table order and DISPID order differ here: entry 25 has DISPID 27 and entry 26 has DISPID 26.
    // Lookups must therefore go by DISPID, not by index.
    EXPECT_STREQ(events[25].name, "OnJPGDataX");
    EXPECT_EQ(events[25].dispid, 27);
    EXPECT_STREQ(events[26].name, "OnExInfo");
    EXPECT_EQ(events[26].dispid, 26);
    EXPECT_STREQ(quorilinkEventsInterface().findByDispid(20)->params[3].name, "Voltege");
}

TEST_F(AutomationServerTest, EngineEventsReachTheConnectedSink)
{
    ComPtr<IQuorilink> control = create();
    ASSERT_TRUE(control);
    // The object came from this very library, loaded once.
    EngineEvents& engineEvents = static_cast<QuorilinkObject*>(control.get())->control().events();

    // With no sink connected, the event is dropped.
    engineEvents.OnDTULogin("ABC00001", "123456", 0); // no sink yet: nothing happens

    auto container = control.as<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID_IQuorilinkEvents, point.out()), S_OK);
    auto sink = ComPtr<RecordingSink>::attach(new RecordingSink);
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    auto second = ComPtr<RecordingSink>::attach(new RecordingSink);
    uint32_t cookie2 = 0;
    // The connection point accepts one sink; a second Advise is refused with
    // CONNECT_E_ADVISELIMIT.
    EXPECT_EQ(point->Advise(second.get(), &cookie2), CONNECT_E_ADVISELIMIT);

    engineEvents.OnDTULogin("ABC00001", "123456", -1);
    engineEvents.OnSysError(-1, QStringLiteral("数据包格式错误"), QByteArray());
    engineEvents.OnADValue("ABC00001", 2, 512, 2.5, 10.25);
    engineEvents.OnDIAlarm("ABC00001", 1, 0, QStringLiteral("2024-01-02 03:04:05"));
    engineEvents.OnTcpSniff(0);
    engineEvents.OnDTUTemp("ABC00001", QByteArray("\x00\xff\x01\x02\x03\x04\x05\x06", 8));
    engineEvents.OnJPGDataX("ABC00001", QByteArray("\xff\xd8\xff", 3));
    // Each event is recorded as its DISPID followed by its arguments, in firing order. OnDTUTemp
    // arrives as 18, and OnJPGDataX arrives as 27 with the byte count 3 inserted before the data.
    // The raw payload strings are compared against their own recorded text.
    EXPECT_EQ(sink->calls, QStringList({
                               QStringLiteral("2: \"ABC00001\", \"123456\", -1"),
                               QStringLiteral("4: -1, \"数据包格式错误\", \"\""),
                               QStringLiteral("20: \"ABC00001\", 2, 512, 2.5, 10.25"),
                               QStringLiteral("21: \"ABC00001\", 1, 0, \"2024-01-02 03:04:05\""),
                               QStringLiteral("24: 0"),
                               QStringLiteral("18: \"ABC00001\", \"%1\"").arg(toQString(sink->args[5][1].get().bstrVal)),
                               QStringLiteral("27: \"ABC00001\", 3, \"%1\"").arg(toQString(sink->args[6][2].get().bstrVal)),
                           }));
    // Raw payloads: n characters for n bytes, the bytes first in memory.
    const BSTR temp = sink->args[5][1].get().bstrVal;
    // Eight bytes become eight characters, which is 16 bytes of memory. The payload fills the
    // first 8 bytes and the other 8 are zero.
    EXPECT_EQ(SysStringLen(temp), 8u);
    EXPECT_EQ(bytesOf(temp).left(8), QByteArray("\x00\xff\x01\x02\x03\x04\x05\x06", 8));
    EXPECT_EQ(bytesOf(temp).mid(8), QByteArray(8, '\0'));
    const BSTR jpeg = sink->args[6][2].get().bstrVal;
    EXPECT_EQ(SysStringLen(jpeg), 3u);
    EXPECT_EQ(bytesOf(jpeg).left(3), QByteArray("\xff\xd8\xff", 3));

    // After Unadvise, later events no longer reach the sink, so its count stays at 7.
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    engineEvents.OnDTUBeat("ABC00001");
    EXPECT_EQ(sink->calls.size(), 7);
}
