#pragma once
#include "platform/com/TypeInfo.h"

#include <QString>

namespace qcom {

// What a server writes into the registry about one of its classes.
struct ClassRegistration {
    CLSID clsid;
    QString name;             // CLSID\{clsid} default value
    QString progId;           // e.g. "Library.Class"; empty for none
    QString threadingModel;   // "Apartment"
    const TypeLibDesc* typeLib = nullptr; // the class's type library, if any
    bool control = false;     // an embeddable control (Control, MiscStatus)
    int miscStatus = 0;
};

// Writes the class, its ProgID and, when it has one, its type library with
// every interface of it, naming `libraryPath` as the server. One load and
// one save of the registry file.
HRESULT registerServer(const ClassRegistration& cls, const QString& libraryPath);
// Removes what registerServer wrote.
HRESULT unregisterServer(const ClassRegistration& cls);

} // namespace qcom
