/*
 * Runs one registration export of a plug-in module and measures what that changed in the registry,
 * next to small read helpers over registry keys. A run lists the key paths of both hives before
 * loading the module and again after freeing it, then compares the two sets in both directions.
 * The readers open a key, copy out what they need and close it before returning; a key that can't
 * be opened gives an empty result or false. No state is kept between calls.
 */
#include "tools/plughosts/Registration.h"

#include <algorithm>

#include "platform/loader/Loader.h"
#include "platform/win/LastError.h"

namespace plughosts {

namespace {

// Walks depth first and records paths relative to the starting key. With an empty prefix the name
// Classes is stored as it is, then passed down as the prefix, so its child CLSID becomes
// Classes\CLSID. The caller still owns key and closes it.
void collect(HKEY key, const std::wstring& prefix, std::set<std::wstring>& out) {
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::wstring path = prefix.empty() ? std::wstring(name) : prefix + L"\\" + name;
        out.insert(path);
        HKEY sub = nullptr;
        // A subkey that can't be opened is still in the set by its own path; only what lies below
        // it is left out.
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            collect(sub, path, out);
            RegCloseKey(sub);
        }
    }
}

// The difference is one-sided: from {A, B} and in {B, C} give 1, for A. Swapping the arguments
// counts C instead.
size_t countMissing(const std::set<std::wstring>& from, const std::set<std::wstring>& in) {
    size_t n = 0;
    for (const std::wstring& key : from) n += in.count(key) == 0 ? 1 : 0;
    return n;
}

}  // namespace

std::set<std::wstring> keysBelow(HKEY root, const std::wstring& path) {
    std::set<std::wstring> keys;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return keys;
    collect(key, std::wstring(), keys);
    RegCloseKey(key);
    return keys;
}

// The match is exact, case included, so "hkcu" gives null.
HKEY hiveOf(const std::string& name) {
    if (name == "HKCU") return HKEY_CURRENT_USER;
    if (name == "HKLM") return HKEY_LOCAL_MACHINE;
    if (name == "HKCR") return HKEY_CLASSES_ROOT;
    return nullptr;
}

bool readValue(HKEY root, const std::wstring& keyName, const wchar_t* name, std::wstring& text,
               DWORD* typeOut) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyName.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = 0;
    LONG error = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    // The extra wchar_t keeps the buffer non-empty for a value of zero bytes. It isn't part of
    // size, so it never ends up in the text.
    std::vector<BYTE> data(size + sizeof(wchar_t));
    if (error == ERROR_SUCCESS) error = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS) return false;
    if (typeOut != nullptr) *typeOut = type;
    if (type == REG_DWORD && size >= sizeof(DWORD)) {
        DWORD number = 0;
        std::copy_n(data.data(), sizeof number, reinterpret_cast<BYTE*>(&number));
        text = std::to_wstring(number);
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // The length comes from the byte count, so a string stored without a terminator reads
        // correctly; stored nulls at the end are stripped next.
        text.assign(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
    } else {
        // Other types still return true, with empty text; typeOut tells them from an empty string.
        text.clear();
    }
    return true;
}

std::vector<std::wstring> valueNames(HKEY root, const std::wstring& keyName) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyName.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

std::vector<std::wstring> subkeyNames(HKEY root, const std::wstring& keyName) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

bool keyExists(HKEY root, const std::wstring& keyName) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

RegistrationRun runRegistration(const std::wstring& module, const std::string& action,
                                const std::wstring& commandLine) {
    RegistrationRun run;
    // Listed before loading, so keys the module writes while it loads count too.
    const std::set<std::wstring> userBefore = keysBelow(HKEY_CURRENT_USER, L"Software");
    const std::set<std::wstring> machineBefore = keysBelow(HKEY_LOCAL_MACHINE, L"Software");
    HMODULE library = LoadLibraryW(module.c_str());
    if (library == nullptr) {
        // Read at once, before another call can replace it. Error 126, for example, becomes hr
        // 0x8007007E, and the counts stay 0.
        run.loadError = GetLastError();
        run.hr = HRESULT_FROM_WIN32(run.loadError);
        return run;
    }
    if (action == "register" || action == "unregister") {
        auto function = reinterpret_cast<DllRegisterServerFunction>(
            GetProcAddress(library, action == "register" ? "DllRegisterServer" : "DllUnregisterServer"));
        run.hr = function != nullptr ? function() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    } else if (action == "install" || action == "uninstall") {
        auto function = reinterpret_cast<DllInstallFunction>(GetProcAddress(library, "DllInstall"));
        run.hr = function != nullptr ? function(action == "install" ? TRUE : FALSE, commandLine.c_str())
                                     : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    } else {
        run.hr = E_INVALIDARG;
    }
    // Freed before the second listing, so changes made during unloading are counted; function must
    // not be called after this.
    FreeLibrary(library);
    const std::set<std::wstring> userAfter = keysBelow(HKEY_CURRENT_USER, L"Software");
    const std::set<std::wstring> machineAfter = keysBelow(HKEY_LOCAL_MACHINE, L"Software");
    run.userAdded = countMissing(userAfter, userBefore);
    run.userRemoved = countMissing(userBefore, userAfter);
    run.machineAdded = countMissing(machineAfter, machineBefore);
    run.machineRemoved = countMissing(machineBefore, machineAfter);
    return run;
}

}  // namespace plughosts
