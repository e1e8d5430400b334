#pragma once
// A plug-in's registration as its installer runs it, and the registry reads the hosts make.
//
// The module is loaded by name from the install folder (the loader refuses anything else), one
// of its exports runs, and the module is freed again; what the export wrote or removed is counted
// per hive (keys below HKCU\Software and HKLM\Software, before against after).
#include <set>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/registry/Registry.h"

namespace plughosts {

struct RegistrationRun {
    HRESULT hr = E_FAIL;
    DWORD loadError = 0;  // the loader's error when the module was not loaded
    size_t userAdded = 0, userRemoved = 0, machineAdded = 0, machineRemoved = 0;
};

// action: "register" (DllRegisterServer), "unregister" (DllUnregisterServer), "install" and
// "uninstall" (DllInstall with TRUE or FALSE and the command line).
RegistrationRun runRegistration(const std::wstring& module, const std::string& action,
                                const std::wstring& commandLine);

// Every key path below root\path (path itself excluded), as "sub\sub".
std::set<std::wstring> keysBelow(HKEY root, const std::wstring& path);
// HKCU, HKLM or HKCR by name; null for anything else.
HKEY hiveOf(const std::string& name);
// A value as text: REG_SZ and REG_EXPAND_SZ as they are, REG_DWORD in decimal; false when the
// key or value is missing. A null name reads the default value.
bool readValue(HKEY root, const std::wstring& key, const wchar_t* name, std::wstring& text,
               DWORD* type = nullptr);
// The value names and subkey names of a key.
std::vector<std::wstring> valueNames(HKEY root, const std::wstring& key);
std::vector<std::wstring> subkeyNames(HKEY root, const std::wstring& key);
bool keyExists(HKEY root, const std::wstring& key);

}  // namespace plughosts
