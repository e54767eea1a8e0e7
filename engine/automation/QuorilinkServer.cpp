// The control library as an in-process server: its class factory and the
// four exports hosts and the runtime call.
#include "engine/automation/QuorilinkServer.h"
#include "engine/automation/QuorilinkIds.h"
#include "engine/automation/QuorilinkObject.h"
#include "engine/automation/QuorilinkTypeLib.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/Runtime.h"
#include "platform/com/ServerRegistration.h"

#include <atomic>

using namespace qcom;

namespace {

// Live objects and outstanding factory locks are counted separately; inUse is true while either is
// above zero, and then DllCanUnloadNow answers S_FALSE.
std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

// Its address tells dladdr which file this library was loaded from.
const char g_anchor = 0;

// Register and unregister build the same description, so both address the same class entry; the
// display name is the help string of the type library's class.
ClassRegistration registration()
{
    ClassRegistration cls;
    cls.clsid = CLSID_Quorilink;
    cls.name = QString::fromUtf8(quorilinkClass().helpString);
    cls.progId = QString::fromLatin1(kQuorilinkProgId);
    cls.threadingModel = QStringLiteral("Apartment");
    cls.typeLib = &quorilinkTypeLib();
    cls.control = true;
    cls.miscStatus = 0;
    return cls;
}

} // namespace

namespace QuorilinkServer {
void objectCreated() { ++g_objects; }
void objectDestroyed() { --g_objects; }
void lock() { ++g_locks; }
void unlock() { --g_locks; }
bool inUse() { return g_objects > 0 || g_locks > 0; }
} // namespace QuorilinkServer

QCOM_SERVER_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object)
{
    // Null arguments fail before *object is written.
    if (!clsid || !iid || !object)
        return E_POINTER;
    *object = nullptr;
    if (*clsid != CLSID_Quorilink)
        return CLASS_E_CLASSNOTAVAILABLE;
    // Each request gets a new factory. Its lock callback moves g_locks up or down, so a host's
    // server lock also keeps the library in use.
    auto* factory = new (std::nothrow) SimpleClassFactory<QuorilinkObject>(
        [](bool lock) { lock ? QuorilinkServer::lock() : QuorilinkServer::unlock(); });
    if (!factory)
        return E_OUTOFMEMORY;
    const HRESULT status = factory->QueryInterface(*iid, object);
    // Drops the factory's own reference after QueryInterface has given the caller one; if
    // QueryInterface fails, status passes its error to the caller.
    factory->Release();
    return status;
}

QCOM_SERVER_EXPORT HRESULT DllCanUnloadNow()
{
    return QuorilinkServer::inUse() ? S_FALSE : S_OK;
}

QCOM_SERVER_EXPORT HRESULT DllRegisterServer()
{
    return registerServer(registration(), libraryPathOf(&g_anchor));
}

QCOM_SERVER_EXPORT HRESULT DllUnregisterServer()
{
    return unregisterServer(registration());
}
