// A server library holding only the test object, so the runtime's creation
// by class id is tested without the control library.
#include "TestObject.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/Runtime.h"
#include "platform/com/ServerRegistration.h"

using namespace qcom;

namespace {

// Counts LockServer calls through the factory's callback; together with the live object count it
// decides DllCanUnloadNow.
std::atomic<int> g_locks{0};

ClassRegistration registration()
{
    ClassRegistration cls;
    cls.clsid = comtest::CLSID_TestObject;
    cls.name = QStringLiteral("Test Object");
    cls.progId = QStringLiteral("ComTest.TestObject");
    cls.threadingModel = QStringLiteral("Apartment");
    return cls;
}

// Its address lies inside this library, which is how libraryPathOf finds the file to register.
const int g_anchor = 0;

} // namespace

QCOM_SERVER_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object)
{
    if (!clsid || !iid || !object)
        return E_POINTER;
    *object = nullptr;
    if (*clsid != comtest::CLSID_TestObject)
        return CLASS_E_CLASSNOTAVAILABLE;
    // The factory's own reference is dropped right after QueryInterface, leaving only the one
    // QueryInterface gave the caller; if that call failed, nothing is left holding the factory.
    auto* factory = new SimpleClassFactory<comtest::TestObject>([](bool lock) { lock ? ++g_locks : --g_locks; });
    const HRESULT status = factory->QueryInterface(*iid, object);
    factory->Release();
    return status;
}

QCOM_SERVER_EXPORT HRESULT DllCanUnloadNow()
{
    // Unloading is allowed only while no objects are alive and no locks are held.
    return comtest::liveTestObjects() == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

QCOM_SERVER_EXPORT HRESULT DllRegisterServer()
{
    return registerServer(registration(), libraryPathOf(&g_anchor));
}

QCOM_SERVER_EXPORT HRESULT DllUnregisterServer()
{
    return unregisterServer(registration());
}
