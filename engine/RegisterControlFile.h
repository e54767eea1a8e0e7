#pragma once
#include <QString>

// The file name the SMS control library has in the current directory.
inline constexpr char kSmsControlFile[] = "./QuorismsControl.ocx";

// Loads the shared library, calls its self-registration entry
// "DllRegisterServer" and unloads it. True only when the library loaded,
// the entry was found and it returned a success status (0 or greater).
bool RegisterControlFile(const QString& path);
