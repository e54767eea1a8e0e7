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
    if (libraryPath.isEmpty())
        return E_INVALIDARG;
    Registry reg;
    if (!reg.load())
        return REGDB_E_WRITEREGDB;

    const QString key = clsidKey(cls);
    reg.setValue(key, QString(), cls.name);
    reg.setValue(key + QStringLiteral("\\InprocServer32"), QString(), libraryPath);
    if (!cls.threadingModel.isEmpty())
        reg.setValue(key + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"), cls.threadingModel);
    if (!cls.progId.isEmpty()) {
        reg.setValue(key + QStringLiteral("\\ProgID"), QString(), cls.progId);
        reg.setValue(cls.progId, QString(), cls.name);
        reg.setValue(cls.progId + QStringLiteral("\\CLSID"), QString(), cls.clsid.toString());
    }
    if (cls.control) {
        reg.createKey(key + QStringLiteral("\\Control"));
        reg.setValue(key + QStringLiteral("\\MiscStatus"), QString(), QString::number(cls.miscStatus));
    }

    if (const TypeLibDesc* lib = cls.typeLib) {
        const QString version = versionText(*lib);
        reg.setValue(key + QStringLiteral("\\TypeLib"), QString(), lib->libid.toString());
        reg.setValue(key + QStringLiteral("\\Version"), QString(), version);

        const QString libKey = typeLibKey(*lib) + u'\\' + version;
        reg.setValue(libKey, QString(), QString::fromUtf8(lib->name));
        reg.setValue(libKey + QStringLiteral("\\0\\linux"), QString(), libraryPath);
        reg.setValue(libKey + QStringLiteral("\\FLAGS"), QString(), QStringLiteral("0"));

        for (const InterfaceDesc* desc : lib->interfaces) {
            const QString ik = interfaceKey(*desc);
            reg.setValue(ik, QString(), QString::fromUtf8(desc->name));
            reg.setValue(ik + QStringLiteral("\\TypeLib"), QString(), lib->libid.toString());
            reg.setValue(ik + QStringLiteral("\\TypeLib"), QStringLiteral("Version"), version);
        }
    }
    return reg.save() ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT unregisterServer(const ClassRegistration& cls)
{
    Registry reg;
    if (!reg.load())
        return REGDB_E_WRITEREGDB;
    reg.removeKey(clsidKey(cls));
    if (!cls.progId.isEmpty())
        reg.removeKey(cls.progId);
    if (const TypeLibDesc* lib = cls.typeLib) {
        reg.removeKey(typeLibKey(*lib));
        for (const InterfaceDesc* desc : lib->interfaces)
            reg.removeKey(interfaceKey(*desc));
    }
    return reg.save() ? S_OK : REGDB_E_WRITEREGDB;
}

} // namespace qcom
