#pragma once
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Runtime.h"

// The server exports of the control library. A host that links the library
// (the console registers it this way at every start) calls them directly;
// others reach them through the runtime.
QCOM_SERVER_EXPORT qcom::HRESULT DllGetClassObject(const qcom::CLSID* clsid, const qcom::IID* iid, void** object);
QCOM_SERVER_EXPORT qcom::HRESULT DllCanUnloadNow();
// Writes the class Quorilink (this library's absolute path, apartment
// threading, its ProgID) and the type library into the registry file.
QCOM_SERVER_EXPORT qcom::HRESULT DllRegisterServer();
QCOM_SERVER_EXPORT qcom::HRESULT DllUnregisterServer();

// What keeps the control library in use: live objects and server locks
// held through the class factory. DllCanUnloadNow answers from these.
namespace QuorilinkServer {
void objectCreated();
void objectDestroyed();
void lock();
void unlock();
bool inUse();
}
