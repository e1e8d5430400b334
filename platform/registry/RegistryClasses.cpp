/*
 * Presents two registry trees, the user's classes and the machine's, as one tree with handles of
 * its own. A view handle holds just a path and the access asked for; each call that works on a key
 * turns the handle back into these, opens the real key in one or both hives, and closes it before
 * returning. Nothing of the merge is stored, so a change in either hive shows at the next call,
 * and a key can vanish while a view handle to it is still open. The user's hive is asked first
 * throughout, and that order decides which half wins.
 */
#include "platform/registry/RegistryClasses.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "platform/win/Handle.h"

namespace {

// What a view handle stands for in the handle table. It keeps no hive key open, so there is
// nothing in either hive to release when the handle goes.
class ClassesKey : public zplat::HandleObject {
public:
    ClassesKey(std::wstring path, REGSAM access) : path(std::move(path)), access(access) {}
    std::wstring path;  // below the classes' root, "" for HKEY_CLASSES_ROOT itself
    REGSAM access;
};

struct ClassesRef {
    std::wstring path;
    REGSAM access = KEY_ALL_ACCESS;
};

// Turns a handle into path and access. The predefined root has no table entry and yields an empty
// path with full access; any other handle must be a ClassesKey in the table, or the result is
// false and ref is left as it was.
bool resolve(HKEY key, ClassesRef& ref) {
    if (key == HKEY_CLASSES_ROOT) {
        ref = ClassesRef{};
        return true;
    }
    std::shared_ptr<ClassesKey> k = zplat::lookupHandleAs<ClassesKey>(reinterpret_cast<HANDLE>(key));
    if (!k) return false;
    ref.path = k->path;
    ref.access = k->access;
    return true;
}

// Base "CLSID" with subKey "\{A}\" gives "CLSID\{A}". A null subKey, or one of backslashes alone,
// gives the base itself, which the delete calls rely on to recognise that no subkey was named.
std::wstring joined(const std::wstring& base, LPCWSTR subKey) {
    std::wstring path = base;
    if (subKey != nullptr) {
        std::wstring rest = subKey;
        while (!rest.empty() && rest.front() == L'\\') rest.erase(rest.begin());
        while (!rest.empty() && rest.back() == L'\\') rest.pop_back();
        if (!rest.empty()) path += (path.empty() ? L"" : L"\\") + rest;
    }
    return path;
}

std::wstring storePath(const std::wstring& path) { return path.empty() ? L"Software\\Classes" : L"Software\\Classes\\" + path; }

// The key of one hive's classes (closed with the object).
struct HiveKey {
    // Stays null when the open fails; open() and the destructor both go by this.
    HKEY key = nullptr;
    LONG error = ERROR_FILE_NOT_FOUND;
    HiveKey(HKEY hive, const std::wstring& path, REGSAM access) {
        error = RegOpenKeyExW(hive, storePath(path).c_str(), 0, access, &key);
    }
    ~HiveKey() {
        if (key != nullptr) RegCloseKey(key);
    }
    // A copy would close the same key twice.
    HiveKey(const HiveKey&) = delete;
    HiveKey& operator=(const HiveKey&) = delete;
    bool open() const { return key != nullptr; }
};

// The temporary HiveKey lives to the end of the expression, so the key is closed again before the
// caller sees the answer.
bool exists(HKEY hive, const std::wstring& path) { return HiveKey(hive, path, KEY_QUERY_VALUE).open(); }

HKEY handleFor(const std::wstring& path, REGSAM access) {
    return reinterpret_cast<HKEY>(zplat::registerHandle(std::make_shared<ClassesKey>(path, access)));
}

// Folds character by character, so names that differ just in case become the same map key or list
// entry.
std::wstring folded(const std::wstring& name) {
    std::wstring f = name;
    for (wchar_t& c : f) c = zplat::foldCase(c);
    return f;
}

// The names of the subkeys of a hive's key, by folded name.
void subkeyNames(HKEY hive, const std::wstring& path, std::map<std::wstring, std::wstring>& names) {
    HiveKey k(hive, path, KEY_ENUMERATE_SUB_KEYS);
    if (!k.open()) return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Length goes in as the room and comes back as the name's length, so it is set afresh for
        // each index.
        DWORD length = 256;
        if (RegEnumKeyExW(k.key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // emplace keeps the entry that is already there. Callers pass the user's hive first, so a
        // key in both hives is listed once, in the user's spelling.
        names.emplace(folded(name), name);
    }
}

}  // namespace

namespace zplat {
namespace registry {

bool isClassesKey(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return true;
    // The other predefined roots are ruled out before the handle table is asked.
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS || key == nullptr) return false;
    return static_cast<bool>(lookupHandleAs<ClassesKey>(reinterpret_cast<HANDLE>(key)));
}

LONG classesOpen(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result) {
    ClassesRef ref;
    if (!resolve(key, ref)) return ERROR_INVALID_HANDLE;
    const std::wstring path = joined(ref.path, subKey);
    // One hive holding the path is enough. The access asked for is recorded in the new handle, and
    // later calls check it there.
    if (!exists(HKEY_CURRENT_USER, path) && !exists(HKEY_LOCAL_MACHINE, path)) return ERROR_FILE_NOT_FOUND;
    *result = handleFor(path, access);
    return ERROR_SUCCESS;
}

LONG classesCreate(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result, LPDWORD disposition) {
    ClassesRef ref;
    if (!resolve(key, ref)) return ERROR_INVALID_HANDLE;
    const std::wstring path = joined(ref.path, subKey);
    if (exists(HKEY_CURRENT_USER, path) || exists(HKEY_LOCAL_MACHINE, path)) {
        if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
        *result = handleFor(path, access);
        return ERROR_SUCCESS;
    }
    // Asked for just when a key must really be made; opening an existing one through this call
    // does not need the right.
    if (!(ref.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    // The new key joins the hive that holds its nearest existing parent.
    HKEY hive = HKEY_LOCAL_MACHINE;
    // Climbs one step at a time. For "CLSID\{B}\Version" it tries "CLSID\{B}", then "CLSID"; a
    // name without a backslash has no parent to try and goes to the machine's hive.
    std::wstring parent = path;
    for (;;) {
        const size_t cut = parent.rfind(L'\\');
        parent = cut == std::wstring::npos ? std::wstring() : parent.substr(0, cut);
        if (parent.empty()) break;
        if (exists(HKEY_CURRENT_USER, parent)) {
            hive = HKEY_CURRENT_USER;
            break;
        }
        // Reached when the user's hive lacks this parent, so the machine's hive, already chosen,
        // stands.
        if (exists(HKEY_LOCAL_MACHINE, parent)) break;
    }
    HKEY made = nullptr;
    const LONG error = RegCreateKeyExW(hive, storePath(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_ALL_ACCESS, nullptr, &made, nullptr);
    if (error != ERROR_SUCCESS) return error;
    // The real key was needed just to create it; the caller gets a view handle, which works by
    // path.
    RegCloseKey(made);
    if (disposition != nullptr) *disposition = REG_CREATED_NEW_KEY;
    *result = handleFor(path, access);
    return ERROR_SUCCESS;
}

LONG classesQueryValue(HKEY key, LPCWSTR valueName, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    ClassesRef ref;
    if (!resolve(key, ref)) return ERROR_INVALID_HANDLE;
    if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    // Tells a key without this value (ERROR_FILE_NOT_FOUND) from a key that is gone from both
    // hives (ERROR_KEY_DELETED).
    bool anyKey = false;
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HiveKey k(hive, ref.path, KEY_QUERY_VALUE);
        if (!k.open()) continue;
        anyKey = true;
        const LONG error = RegQueryValueExW(k.key, valueName, nullptr, type, data, dataSize);
        // Just a missing value sends the search on to the machine. ERROR_MORE_DATA must end it
        // here, or a short buffer would get the machine's value in place of the user's.
        if (error != ERROR_FILE_NOT_FOUND) return error;
    }
    return anyKey ? static_cast<LONG>(ERROR_FILE_NOT_FOUND) : static_cast<LONG>(ERROR_KEY_DELETED);
}

LONG classesSetValue(HKEY key, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD dataSize) {
    ClassesRef ref;
    if (!resolve(key, ref)) return ERROR_INVALID_HANDLE;
    if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HiveKey k(hive, ref.path, KEY_SET_VALUE);
        if (k.open()) return RegSetValueExW(k.key, valueName, 0, type, data, dataSize);
        // An open that fails for another reason than absence ends the call, so a write refused in
        // the user's hive does not land in the machine's.
        if (k.error != ERROR_FILE_NOT_FOUND) return k.error;
    }
    return ERROR_KEY_DELETED;
}

LONG classesDeleteValue(HKEY key, LPCWSTR valueName) {
    ClassesRef ref;
    if (!resolve(key, ref)) return ERROR_INVALID_HANDLE;
    if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    LONG result = ERROR_FILE_NOT_FOUND;
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HiveKey k(hive, ref.path, KEY_SET_VALUE);
        if (!k.open()) continue;
        const LONG error = RegDeleteValueW(k.key, valueName);
        // The first hive that holds the value loses it and the call ends; a machine value of the
        // same name then shows through.
        if (error != ERROR_FILE_NOT_FOUND) return error;
    }
    return result;
}

LONG classesDeleteKey(HKEY key, LPCWSTR subKey) {
    ClassesRef ref;
    if (!resolve(key, ref)) return ERROR_INVALID_HANDLE;
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    const std::wstring path = joined(ref.path, subKey);
    // Equal paths mean that no subkey was named, as with "" or "\"; the key behind the handle is
    // not deleted through itself.
    if (path == ref.path) return ERROR_ACCESS_DENIED;
    // A key with subkeys in either half has subkeys in the view.
    std::map<std::wstring, std::wstring> below;
    // Both halves are looked at before either is deleted, so a refusal because of subkeys leaves
    // both untouched.
    subkeyNames(HKEY_CURRENT_USER, path, below);
    subkeyNames(HKEY_LOCAL_MACHINE, path, below);
    if (!below.empty()) return ERROR_ACCESS_DENIED;
    LONG result = ERROR_FILE_NOT_FOUND;
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const LONG error = RegDeleteKeyW(hive, storePath(path).c_str());
        // One hive holding the key is enough for success; ERROR_FILE_NOT_FOUND is left when
        // neither did.
        if (error == ERROR_SUCCESS) result = ERROR_SUCCESS;
        else if (error != ERROR_FILE_NOT_FOUND) return error;
    }
    return result;
}

LONG classesDeleteTree(HKEY key, LPCWSTR subKey) {
    ClassesRef ref;
    if (!resolve(key, ref)) return ERROR_INVALID_HANDLE;
    const std::wstring path = joined(ref.path, subKey);
    if (path.empty()) return ERROR_ACCESS_DENIED;  // never the whole of everybody's classes
    LONG result = ERROR_FILE_NOT_FOUND;
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        LONG error;
        if (path == ref.path) {
            // No subkey: everything below the key goes, the key stays.
            HiveKey k(hive, path, KEY_ALL_ACCESS);
            // A hive without the key reports ERROR_FILE_NOT_FOUND here, which the check below
            // passes over like a missing subtree.
            error = k.open() ? RegDeleteTreeW(k.key, nullptr) : k.error;
        } else {
            error = RegDeleteTreeW(hive, storePath(path).c_str());
        }
        if (error == ERROR_SUCCESS) result = ERROR_SUCCESS;
        else if (error != ERROR_FILE_NOT_FOUND) return error;
    }
    return result;
}

LONG classesEnumKey(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPFILETIME lastWriteTime) {
    ClassesRef ref;
    if (!resolve(key, ref)) return ERROR_INVALID_HANDLE;
    if (!(ref.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    // The merged list is rebuilt for each call and sorted by folded name, so an index holds its
    // meaning just while the subkeys stay the same.
    std::map<std::wstring, std::wstring> names;
    subkeyNames(HKEY_CURRENT_USER, ref.path, names);
    subkeyNames(HKEY_LOCAL_MACHINE, ref.path, names);
    if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
    auto at = names.begin();
    std::advance(at, index);
    const std::wstring& found = at->second;
    // The length coming in counts the terminator and the one going out does not: "{A}" needs room
    // for 4 and reports 3.
    if (*nameLength < found.size() + 1) return ERROR_MORE_DATA;
    wmemcpy(name, found.c_str(), found.size() + 1);
    *nameLength = static_cast<DWORD>(found.size());
    if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG classesEnumValue(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
    ClassesRef ref;
    if (!resolve(key, ref)) return ERROR_INVALID_HANDLE;
    if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    // The user's values, then the machine's that the user's do not hide.
    struct Place {
        HKEY hive;
        DWORD index;
    };
    // Maps a view index to a hive and the index there. With a default value in both hives and
    // ThreadingModel second in the machine's, the places are user 0 and machine 1.
    std::vector<Place> places;
    std::vector<std::wstring> seen;
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HiveKey k(hive, ref.path, KEY_QUERY_VALUE);
        if (!k.open()) continue;
        for (DWORD i = 0;; ++i) {
            wchar_t valueName[16384];
            DWORD length = 16384;
            if (RegEnumValueW(k.key, i, valueName, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            const std::wstring f = folded(valueName);
            // A hidden name is skipped while i still moves on, so the index stored is the hive's
            // own and not the merged one.
            if (std::find(seen.begin(), seen.end(), f) != seen.end()) continue;
            seen.push_back(f);
            places.push_back(Place{hive, i});
        }
    }
    if (index >= places.size()) return ERROR_NO_MORE_ITEMS;
    // The keys opened while listing are closed by now, so the chosen one is opened again and may
    // have gone in between.
    HiveKey k(places[index].hive, ref.path, KEY_QUERY_VALUE);
    if (!k.open()) return ERROR_KEY_DELETED;
    return RegEnumValueW(k.key, places[index].index, name, nameLength, nullptr, type, data, dataSize);
}

}  // namespace registry
}  // namespace zplat
