/*
 * Writes and removes the registry entries describing one server class: its CLSID key and library
 * path, an optional ProgID with a link back, control markers and, with a type library, the
 * library's key and one key per interface. Each operation runs inside a single Registry::update,
 * so the file is locked, read, changed and saved once.
 */
#include "platform/com/ServerRegistration.h"
#include "platform/com/Registry.h"

namespace qcom {

namespace {

QString clsidKey(const ClassRegistration& cls) { return QStringLiteral("CLSID\\") + cls.clsid.toString(); }

QString versionText(const TypeLibDesc& lib)
{
    return QStringLiteral("%1.%2").arg(lib.majorVersion).arg(lib.minorVersion);
}

QString typeLibKey(const TypeLibDesc& lib) { return QStringLiteral("TypeLib\\") + lib.libid.toString(); }

QString interfaceKey(const InterfaceDesc& desc) { return QStringLiteral("Interface\\") + desc.iid.toString(); }

} // namespace

HRESULT registerServer(const ClassRegistration& cls, const QString& libraryPath)
{
    // Rejected before the registry file is touched.
    if (libraryPath.isEmpty())
        return E_INVALIDARG;
    Registry reg;
    const bool saved = reg.update([&](Registry& r) {
        const QString key = clsidKey(cls);
        r.setValue(key, QString(), cls.name);
        r.setValue(key + QStringLiteral("\\InprocServer32"), QString(), libraryPath);
        if (!cls.threadingModel.isEmpty())
            r.setValue(key + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"), cls.threadingModel);
        if (!cls.progId.isEmpty()) {
            r.setValue(key + QStringLiteral("\\ProgID"), QString(), cls.progId);
            r.setValue(cls.progId, QString(), cls.name);
            // The ProgID key sits at the top level and points back to the CLSID, so the class can
            // be found from either.
            r.setValue(cls.progId + QStringLiteral("\\CLSID"), QString(), cls.clsid.toString());
        }
        if (cls.control) {
            r.createKey(key + QStringLiteral("\\Control"));
            r.setValue(key + QStringLiteral("\\MiscStatus"), QString(), QString::number(cls.miscStatus));
        }

        if (const TypeLibDesc* lib = cls.typeLib) {
            const QString version = versionText(*lib);
            r.setValue(key + QStringLiteral("\\TypeLib"), QString(), lib->libid.toString());
            r.setValue(key + QStringLiteral("\\Version"), QString(), version);

            // Example: libid {L} with version 1.0 gives the key TypeLib\{L}\1.0.
            const QString libKey = typeLibKey(*lib) + u'\\' + version;
            r.setValue(libKey, QString(), QString::fromUtf8(lib->name));
            r.setValue(libKey + QStringLiteral("\\0\\linux"), QString(), libraryPath);
            r.setValue(libKey + QStringLiteral("\\FLAGS"), QString(), QStringLiteral("0"));

            for (const InterfaceDesc* desc : lib->interfaces) {
                const QString ik = interfaceKey(*desc);
                r.setValue(ik, QString(), QString::fromUtf8(desc->name));
                r.setValue(ik + QStringLiteral("\\TypeLib"), QString(), lib->libid.toString());
                r.setValue(ik + QStringLiteral("\\TypeLib"), QStringLiteral("Version"), version);
            }
        }
    });
    // A failure to lock, read or write the file gives REGDB_E_WRITEREGDB.
    return saved ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT unregisterServer(const ClassRegistration& cls)
{
    Registry reg;
    const bool saved = reg.update([&](Registry& r) {
        // Also removes every subkey written under the class key, such as InprocServer32, ProgID
        // and MiscStatus.
        r.removeKey(clsidKey(cls));
        if (!cls.progId.isEmpty())
            r.removeKey(cls.progId);
        if (const TypeLibDesc* lib = cls.typeLib) {
            // Removes every version under the library's key, since removeKey takes all keys below
            // it.
            r.removeKey(typeLibKey(*lib));
            for (const InterfaceDesc* desc : lib->interfaces)
                r.removeKey(interfaceKey(*desc));
        }
    });
    return saved ? S_OK : REGDB_E_WRITEREGDB;
}

} // namespace qcom
