/*
 * Keeps a process-wide table of compiled-in resources, keyed by the load address of the module
 * that holds them, and answers lookups from it. A module's table must be registered before a find
 * can succeed. A find turns the handle into a load address, scans that module's entries and
 * returns a pointer that the load and size calls read directly. One mutex guards the table during
 * registration, removal and lookup, but not while a found resource is read.
 */
#include "platform/loader/Resources.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/loader/LoaderInternal.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

// A found resource: the entry of its module's table.
struct HRSRC__ {
    const zplat::ResourceEntry* entry;
};

namespace {

struct ModuleResources {
    const zplat::ResourceEntry* entries = nullptr;
    size_t count = 0;
    std::vector<HRSRC__> found;  // one per entry, so that an HRSRC stays valid while loaded
};

struct ResourceTable {
    std::mutex lock;
    std::map<const void*, ModuleResources> modules;  // by load address
};

ResourceTable& resources() {
    static ResourceTable* t = new ResourceTable;  // tables leave as their modules unload at exit
    return *t;
}

// dladdr gives the load address of the object that contains the address, so a table needs no
// handle to tell which module it belongs to.
const void* baseOf(const void* address) {
    Dl_info info;
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

std::wstring upper(const wchar_t* text) {
    std::wstring u = text;
    for (wchar_t& c : u) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return u;
}

// A name given as "#123" stands for the number, as on Windows.
bool sameName(WORD number, const wchar_t* text, LPCWSTR wanted) {
    // This test must come first: a number passed as a pointer is not readable memory. Further
    // down, "#2" matches entry number 2, while "#65538" matches nothing, as the parsed value is
    // not cut to 16 bits.
    if (IS_INTRESOURCE(wanted)) return text == nullptr && number == static_cast<WORD>(reinterpret_cast<uintptr_t>(wanted));
    if (wanted[0] == L'#') {
        const unsigned long n = std::wcstoul(wanted + 1, nullptr, 10);
        return text == nullptr && n == number;
    }
    return text != nullptr && upper(text) == upper(wanted);
}

}  // namespace

namespace zplat {

void registerModuleResources(const ResourceEntry* entries, size_t count) {
    const void* base = baseOf(entries);
    if (base == nullptr) return;
    ResourceTable& t = resources();
    std::lock_guard<std::mutex> hold(t.lock);
    ModuleResources& m = t.modules[base];
    m.entries = entries;
    m.count = count;
    m.found.resize(count);
    for (size_t i = 0; i < count; ++i) m.found[i].entry = &entries[i];
}

void unregisterModuleResources(const ResourceEntry* entries) {
    const void* base = baseOf(entries);
    ResourceTable& t = resources();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.modules.find(base);
    // A table that another registration for the same module has replaced must not remove its
    // successor.
    if (found != t.modules.end() && found->second.entries == entries) t.modules.erase(found);
}

}  // namespace zplat

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD) {
    if (type == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    const void* base = zplat::moduleBase(module, &error);
    if (base == nullptr) {
        // A null base without an error code is reported as a module without resources.
        SetLastError(error != ERROR_SUCCESS ? error : static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
        return nullptr;
    }
    ResourceTable& t = resources();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.modules.find(base);
    if (found == t.modules.end()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // Tells the two failures apart: with only bitmaps (type 2) in the table, asking for type 3
    // gives 1813, and type 2 with an unknown name gives 1814.
    bool typeSeen = false;
    ModuleResources& m = found->second;
    for (size_t i = 0; i < m.count; ++i) {
        const zplat::ResourceEntry& e = m.entries[i];
        if (!sameName(e.typeNumber, e.typeText, type)) continue;
        typeSeen = true;
        if (sameName(e.nameNumber, e.nameText, name)) {
            SetLastError(ERROR_SUCCESS);
            return &m.found[i];
        }
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) { return FindResourceExW(module, type, name, 0); }

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (resource == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The bytes live in the module itself, as a resource section does.
    return const_cast<unsigned char*>(resource->entry->data);
}

void* LockResource(HGLOBAL data) { return data; }

// An entry of size zero also returns 0, but leaves the last error alone.
DWORD SizeofResource(HMODULE, HRSRC resource) {
    if (resource == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(resource->entry->size);
}

// Nothing was allocated, so nothing is released; FALSE means success here, as on Windows.
BOOL FreeResource(HGLOBAL) { return FALSE; }
