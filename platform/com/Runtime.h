#pragma once
#include "platform/com/ClassFactory.h"

#include <QString>

namespace qcom {

// What an in-process server exports, with C linkage:
//   HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object);
//   HRESULT DllCanUnloadNow();      // S_OK when nothing of it is in use
//   HRESULT DllRegisterServer();
//   HRESULT DllUnregisterServer();
using DllGetClassObjectFn = HRESULT (*)(const CLSID* clsid, const IID* iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

#define QCOM_SERVER_EXPORT extern "C" __attribute__((visibility("default")))

// Finds the class in the registry (CLSID\{clsid}\InprocServer32), loads its
// library (kept loaded for the life of the process) and asks its
// DllGetClassObject for `iid`. REGDB_E_CLASSNOTREG when the class is not
// registered, CO_E_DLLNOTFOUND when the library does not load,
// CO_E_ERRORINDLL when it lacks the export, else the server's answer.
HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** object);

// CoGetClassObject for the class factory, then CreateInstance.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** object);

// The absolute path of the shared library (or program) that holds
// `address`; empty when it cannot be found.
QString libraryPathOf(const void* address);

} // namespace qcom
