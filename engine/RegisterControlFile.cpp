/*
 * Registers a control library by loading it, calling its self-registration entry and unloading it
 * again, whatever that entry returned.
 */
#include "engine/RegisterControlFile.h"

#include "platform/com/HResult.h"

#include <QFile>
#include <dlfcn.h>

bool RegisterControlFile(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    void* library = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    using RegisterServer = qcom::HRESULT (*)();
    auto entry = reinterpret_cast<RegisterServer>(dlsym(library, "DllRegisterServer"));
    // A missing entry counts as failure; the call's status succeeds when it is zero or greater.
    const bool registered = entry && entry() >= 0;
    dlclose(library);
    return registered;
}
