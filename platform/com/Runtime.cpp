/*
 * Turns a class identifier into an object: CoGetClassObject reads a fresh copy of the registry
 * file on each call, finds the server library under the class's InprocServer32 key, loads it once
 * per process and calls its exported DllGetClassObject; CoCreateInstance builds on that through
 * the class factory.
 */
#include "platform/com/Runtime.h"
#include "platform/com/Registry.h"

#include <QFileInfo>
#include <QHash>
#include <dlfcn.h>
#include <mutex>

namespace qcom {

namespace {

// Loaded server libraries by path; never unloaded, as a server's objects may
// outlive every reference the runtime knows of.
void* loadLibrary(const QString& path)
{
    static std::mutex lock;
    static QHash<QString, void*> loaded;
    std::lock_guard guard(lock);
    if (void* h = loaded.value(path))
        return h;
    // RTLD_NOW fails the load at once when a symbol is unresolved; a failed path is not cached and
    // is tried again by the next call.
    void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (h)
        loaded.insert(path, h);
    return h;
}

} // namespace

HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;

    Registry registry;
    // An unreadable registry file reads as an unregistered class.
    if (!registry.load())
        return REGDB_E_CLASSNOTREG;
    const std::optional<QString> path = registry.value(QStringLiteral("CLSID\\%1\\InprocServer32").arg(clsid.toString()));
    if (!path || path->isEmpty())
        return REGDB_E_CLASSNOTREG;

    void* library = loadLibrary(*path);
    if (!library)
        return CO_E_DLLNOTFOUND;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(library, "DllGetClassObject"));
    if (!getClassObject)
        return CO_E_ERRORINDLL;
    const HRESULT status = getClassObject(&clsid, &iid, object);
    if (FAILED(status))
        *object = nullptr;
    return status;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT status = CoGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(status))
        return status;
    if (!factory)
        return E_UNEXPECTED;
    status = factory->CreateInstance(outer, iid, object);
    // The reference from CoGetClassObject is released on every path once CreateInstance has
    // returned.
    factory->Release();
    if (FAILED(status))
        *object = nullptr;
    return status;
}

QString libraryPathOf(const void* address)
{
    Dl_info info{};
    // Empty when the address lies in no loaded object or that object has no file name.
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}

} // namespace qcom
