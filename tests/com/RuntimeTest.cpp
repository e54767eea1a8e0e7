/*
 * Checks class creation against the test server library, loaded with dlopen as an unrelated host
 * would: registration writes the InprocServer32 path, ThreadingModel and ProgID entries,
 * CoCreateInstance returns a working object that answers Invoke and its container interface,
 * DllCanUnloadNow follows live objects, and creation failures come back as statuses. Each test
 * works on its own TempRegistry file, and TestServer looks up the three exports by name.
 */
#include "TempRegistry.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Registry.h"
#include "platform/com/Runtime.h"
#include "server/TestObject.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace qcom;

namespace {

// The test server's own exports, reached through dlopen like a host that
// links nothing of it.
struct TestServer {
    TestServer()
    {
        // RTLD_NOW binds every symbol at load; RTLD_LOCAL keeps the library's symbols out of
        // lookups for other libraries.
        handle = dlopen(COM_TEST_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            // dlsym gives null for a missing export; SetUp checks all three before any test runs.
            registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
            unregisterServer = reinterpret_cast<DllUnregisterServerFn>(dlsym(handle, "DllUnregisterServer"));
            canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
        }
    }
    // Kept loaded, as the runtime keeps it.
    void* handle = nullptr;
    DllRegisterServerFn registerServer = nullptr;
    DllUnregisterServerFn unregisterServer = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
};

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // dlerror tells why dlopen failed.
        ASSERT_NE(server.handle, nullptr) << dlerror();
        ASSERT_TRUE(server.registerServer && server.unregisterServer && server.canUnloadNow);
    }
    TempRegistry temp;
    TestServer server;
};

// A failing ASSERT here returns from writeClass only, not from the calling test.
void writeClass(const CLSID& clsid, const QString& libraryPath)
{
    Registry reg;
    ASSERT_TRUE(reg.load());
    // Only the library path is written, with no ThreadingModel or ProgID.
    reg.setValue(QStringLiteral("CLSID\\%1\\InprocServer32").arg(clsid.toString()), QString(), libraryPath);
    ASSERT_TRUE(reg.save());
}

} // namespace

TEST_F(RuntimeTest, CreatesARegisteredClassFromItsLibrary)
{
    ASSERT_EQ(server.registerServer(), S_OK);
    Registry reg;
    ASSERT_TRUE(reg.load());
    const QString key = QStringLiteral("CLSID\\") + comtest::CLSID_TestObject.toString();
    // Registration stores the absolute path of the library.
    EXPECT_EQ(reg.value(key + QStringLiteral("\\InprocServer32")), QFileInfo(QStringLiteral(COM_TEST_SERVER_PATH)).absoluteFilePath());
    EXPECT_EQ(reg.value(key + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel")), QStringLiteral("Apartment"));
    EXPECT_EQ(reg.value(QStringLiteral("ComTest.TestObject\\CLSID")), comtest::CLSID_TestObject.toString());

    ComPtr<IDispatch> obj;
    ASSERT_EQ(CoCreateInstance(comtest::CLSID_TestObject, nullptr, IID_IDispatch, obj.outVoid()), S_OK);
    ASSERT_TRUE(obj);
    // A live object keeps the library from unloading: S_FALSE.
    EXPECT_EQ(server.canUnloadNow(), S_FALSE);

    Variant a(int32_t(2)), b(int32_t(3));
    // Reversed order: rgvarg[0] is B = 3 and rgvarg[1] is A = 2, giving 5.
    VARIANT rg[2] = {b.get(), a.get()};
    DISPPARAMS params;
    params.rgvarg = rg;
    params.cArgs = 2;
    Variant result;
    ASSERT_EQ(obj->Invoke(comtest::kAdd, IID_NULL, 0, DISPATCH_METHOD, &params, result.ptr(), nullptr, nullptr), S_OK);
    EXPECT_EQ(result.get().lVal, 5);

    ComPtr<IConnectionPointContainer> container = obj.as<IConnectionPointContainer>();
    EXPECT_TRUE(container);
    // The object does not give out IClassFactory.
    EXPECT_FALSE(obj.as<IClassFactory>());

    container.reset();
    obj.reset();
    // With both references released, the library may unload: S_OK.
    EXPECT_EQ(server.canUnloadNow(), S_OK);
}

TEST_F(RuntimeTest, FactoryRefusesAggregationAndUnknownClasses)
{
    ASSERT_EQ(server.registerServer(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(comtest::CLSID_TestObject, IID_IClassFactory, factory.outVoid()), S_OK);
    // The pointer starts at 1 so the test shows the refusal writes null.
    void* object = reinterpret_cast<void*>(1);
    auto outer = ComPtr<IDispatch>::attach(new comtest::TestObject);
    // Passing an outer object asks for aggregation, which the factory refuses.
    EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);

    // Registered under another id, the library does not know the class.
    constexpr CLSID other{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    writeClass(other, QStringLiteral(COM_TEST_SERVER_PATH));
    // The path loads and is a server, but its factory knows no class under this id.
    EXPECT_EQ(CoCreateInstance(other, nullptr, IID_IUnknown, &object), CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(RuntimeTest, CreationFailuresAreStatuses)
{
    void* object = reinterpret_cast<void*>(1);
    // Nothing is registered yet: REGDB_E_CLASSNOTREG, and object is set to null.
    EXPECT_EQ(CoCreateInstance(comtest::CLSID_TestObject, nullptr, IID_IDispatch, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);

    writeClass(comtest::CLSID_TestObject, temp.dir() + QStringLiteral("/missing.so"));
    // The registered path names no file, so the library cannot be loaded.
    EXPECT_EQ(CoCreateInstance(comtest::CLSID_TestObject, nullptr, IID_IDispatch, &object), CO_E_DLLNOTFOUND);

    // A library that loads but is no server (the runtime itself).
    writeClass(comtest::CLSID_TestObject, libraryPathOf(reinterpret_cast<const void*>(&SysFreeString)));
    EXPECT_EQ(CoCreateInstance(comtest::CLSID_TestObject, nullptr, IID_IDispatch, &object), CO_E_ERRORINDLL);

    ASSERT_EQ(server.registerServer(), S_OK);
    // The class exists but does not give the event interface, so creation fails and object is set
    // to null.
    EXPECT_EQ(CoCreateInstance(comtest::CLSID_TestObject, nullptr, comtest::IID_ITestEvents, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(RuntimeTest, UnregisterRemovesTheClass)
{
    ASSERT_EQ(server.registerServer(), S_OK);
    ASSERT_EQ(server.unregisterServer(), S_OK);
    Registry reg;
    ASSERT_TRUE(reg.load());
    // Unregistering leaves no key at all, ProgID included.
    EXPECT_TRUE(reg.keys().isEmpty()) << reg.keys().join(QLatin1Char(' ')).toStdString();
    ComPtr<IDispatch> obj;
    EXPECT_EQ(CoCreateInstance(comtest::CLSID_TestObject, nullptr, IID_IDispatch, obj.outVoid()), REGDB_E_CLASSNOTREG);
}
