/*
 * Creates COM objects inside the process: a class id leads first to a creator registered here and
 * otherwise, through the registry, to a library whose DllGetClassObject supplies the class object.
 * CoCreateInstance goes through CoGetClassObject and then uses the returned factory once. A thread
 * has to call CoInitializeEx before either of them; that count is kept per thread and needs no
 * lock. The creator table and the map of loaded libraries are shared by the process, each behind
 * its own mutex, and creators and server functions run with neither held. GUID text conversion
 * serves both callers and the registry lookups.
 */
#include "platform/com/Com.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <mutex>
#include <vector>

#include "platform/loader/Loader.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

// Orders by raw bytes, which need not match the order of the printed ids; the map needs just a
// consistent order in which equal ids compare equal.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// Both this mutex and the table below are built at first use, so a registration made while other
// static objects are being constructed finds them ready.
std::mutex& classLock() {
    static std::mutex m;
    return m;
}
// Callers hold classLock() for as long as they use the table or an iterator into it.
std::map<GUID, zplat::ClassCreator, GuidLess>& classes() {
    static std::map<GUID, zplat::ClassCreator, GuidLess> table;
    return table;
}

// The model has a meaning only while count is above 0; the first initialization after that sets it
// anew.
struct Apartment {
    int count = 0;
    DWORD model = 0;
};
Apartment& apartment() {
    static thread_local Apartment a;
    return a;
}

// The terminating zero also gives -1, which is how the GUID parser stops at the end of a short
// text.
int hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void*, DWORD coInit) {
    Apartment& a = apartment();
    // Just the apartment bit is compared, so calls that differ in other flags still agree.
    const DWORD model = coInit & COINIT_APARTMENTTHREADED;
    // A refused call leaves the count alone and so must not be paired with CoUninitialize. S_OK
    // and S_FALSE both raise it: two matching calls return S_OK, then S_FALSE, and need two
    // CoUninitialize calls.
    if (a.count > 0 && a.model != model) return RPC_E_CHANGED_MODE;
    a.model = model;
    return a.count++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    Apartment& a = apartment();
    // A surplus call does nothing, so the count cannot fall below zero. Loaded servers stay
    // loaded; CoFreeUnusedLibraries deals with them.
    if (a.count > 0) --a.count;
}

namespace {

// Returns a copy, empty for an unknown class, so the lock is released before the creator runs and
// a creator may register classes itself.
zplat::ClassCreator processClass(REFCLSID clsid) {
    std::lock_guard<std::mutex> guard(classLock());
    auto it = classes().find(clsid);
    return it == classes().end() ? zplat::ClassCreator() : it->second;
}

// The class object of a class registered in this process.
class ProcessClassFactory : public IClassFactory {
public:
    // The object starts with one reference, which belongs to whoever created it.
    explicit ProcessClassFactory(zplat::ClassCreator creator) : creator_(std::move(creator)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The result is kept in a local because refs_ no longer exists after the delete.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return creator_(riid, ppv);
    }
    // Keeps no count: the factory holds its own copy of the creator, and there is no library here
    // to keep loaded.
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    zplat::ClassCreator creator_;
    std::atomic<ULONG> refs_{1};
};

// In-process servers loaded for their class objects, by the module file name the loader took.
struct LoadedServers {
    std::mutex lock;
    std::map<std::wstring, HMODULE> modules;
};
LoadedServers& servers() {
    static LoadedServers* s = new LoadedServers;  // servers may still be asked at exit
    return *s;
}

// The default value (text) of a key below the classes root; false when there is none.
bool classesDefaultText(const std::wstring& key, std::wstring& value) {
    // Asks for the size first and then for the data. Sizes are in bytes: with a 4-byte wchar_t,
    // five characters and their terminator are 24 bytes, so 6 characters, and trimming the zero
    // leaves 5. A value that is not text leaves the string empty and counts as absent.
    // REG_EXPAND_SZ text is returned without expanding variables, and the output stays untouched
    // on failure.
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    LONG error = RegQueryValueExW(opened, nullptr, nullptr, &type, nullptr, &size);
    std::wstring text;
    if (error == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
        text.resize(size / sizeof(wchar_t));
        error = RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size);
        text.resize(size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
    }
    RegCloseKey(opened);
    if (error != ERROR_SUCCESS || text.empty()) return false;
    value = text;
    return true;
}

// The registered in-process server of a class: the default value of its InprocServer32 key.
bool registeredServer(REFCLSID clsid, std::wstring& path) {
    return classesDefaultText(L"CLSID\\" + zplat::guidText(clsid) + L"\\InprocServer32", path);
}

std::wstring moduleFileName(const std::wstring& path) {
    // Either slash separates folders, and a path without one is kept whole. The folded name is the
    // key of the server map, so x.dll registered under two folders shares one entry.
    const size_t cut = path.find_last_of(L"\\/");
    std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
    for (wchar_t& c : name) c = zplat::foldCase(c);
    return name;
}

}  // namespace

// The output is cleared before the other checks, so a caller sees null after the early failures.
// Creators registered in the process win over the registry.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD clsContext, void*, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (apartment().count == 0) return CO_E_NOTINITIALIZED;
    // One in-process flag is enough; a request for other kinds of server alone is answered as an
    // unregistered class.
    if ((clsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return REGDB_E_CLASSNOTREG;
    if (zplat::ClassCreator creator = processClass(rclsid)) {
        auto* factory = new ProcessClassFactory(std::move(creator));
        const HRESULT hr = factory->QueryInterface(riid, ppv);
        // Gives up the creation reference. After a successful QueryInterface the count goes from 2
        // to 1 and the caller owns the rest; after a failed one it goes from 1 to 0 and the
        // factory is deleted.
        factory->Release();
        return hr;
    }
    std::wstring path;
    if (!registeredServer(rclsid, path)) return REGDB_E_CLASSNOTREG;
    // The loader takes only the file name, from the install folder: a registration naming a
    // library elsewhere never loads code from there.
    const std::wstring name = moduleFileName(path);
    HMODULE module = nullptr;
    {
        LoadedServers& s = servers();
        // The lock is held across the load, so two threads asking for the same name load it once
        // and the map entry stands for one load.
        std::lock_guard<std::mutex> guard(s.lock);
        auto found = s.modules.find(name);
        if (found != s.modules.end()) {
            module = found->second;
        } else {
            module = LoadLibraryW(path.c_str());
            if (module == nullptr) return HRESULT_FROM_WIN32(GetLastError());
            s.modules[name] = module;
        }
    }
    // Runs after the lock is released, so a server may ask for further classes from inside
    // DllGetClassObject. A library without the export stays in the map.
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
    if (getClassObject == nullptr) return CO_E_ERRORINDLL;
    return getClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD clsContext, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (apartment().count == 0) return CO_E_NOTINITIALIZED;
    // Aggregation is refused here already, which is why CreateInstance below is passed a null
    // outer.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    IClassFactory* factory = nullptr;
    const HRESULT got = CoGetClassObject(rclsid, clsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(got)) return got;
    const HRESULT hr = factory->CreateInstance(nullptr, riid, ppv);
    // The factory is needed for one call; its reference is dropped whether or not the creation
    // succeeded.
    factory->Release();
    return hr;
}

// Works on a copy of the map because DllCanUnloadNow is foreign code and must not run under the
// lock, which is not recursive.
void CoFreeUnusedLibraries() {
    LoadedServers& s = servers();
    std::vector<std::pair<std::wstring, HMODULE>> loaded;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        loaded.assign(s.modules.begin(), s.modules.end());
    }
    for (const auto& entry : loaded) {
        auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(entry.second, "DllCanUnloadNow"));
        // A server without the export stays for the life of the process, as on Windows.
        if (canUnload == nullptr || canUnload() != S_OK) continue;
        std::lock_guard<std::mutex> guard(s.lock);
        auto found = s.modules.find(entry.first);
        // Another thread may have removed or replaced the entry while the lock was free; then this
        // handle is no longer ours to release.
        if (found == s.modules.end() || found->second != entry.second) continue;
        // The entry goes before the library is freed, both under the lock, so no later lookup
        // finds a stale handle.
        s.modules.erase(found);
        FreeLibrary(entry.second);
    }
}

// malloc(0) may return null, which a caller would take for lack of memory; asking for one byte
// avoids that.
void* CoTaskMemAlloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void CoTaskMemFree(void* pv) { std::free(pv); }

// Collects 16 bytes from pairs of hex digits and writes the output only when the whole text has
// been accepted.
HRESULT CLSIDFromString(const wchar_t* text, CLSID* out) {
    if (text == nullptr || out == nullptr) return E_INVALIDARG;
    // {8-4-4-4-12}
    static const int groups[] = {8, 4, 4, 4, 12};
    if (text[0] != L'{') return E_INVALIDARG;
    std::vector<uint8_t> bytes;
    const wchar_t* p = text + 1;
    for (int g = 0; g < 5; ++g) {
        for (int i = 0; i < groups[g]; i += 2) {
            // The second digit is read only if the first was valid, so a text that ends early is
            // not read past its terminator.
            const int hi = hexDigit(p[0]), lo = hi < 0 ? -1 : hexDigit(p[1]);
            if (hi < 0 || lo < 0) return E_INVALIDARG;
            bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
            p += 2;
        }
        if (*p++ != (g == 4 ? L'}' : L'-')) return E_INVALIDARG;
    }
    if (*p != 0) return E_INVALIDARG;
    GUID g{};
    // The text has the highest byte first, so the numeric fields are put together by shifting and
    // not copied: 12345678 gives the bytes 12 34 56 78 and Data1 = 0x12345678 on either byte
    // order. The last eight bytes keep their order.
    g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    *out = g;
    return S_OK;
}

HRESULT IIDFromString(const wchar_t* text, IID* out) { return CLSIDFromString(text, out); }

HRESULT CLSIDFromProgID(const wchar_t* progId, CLSID* out) {
    if (progId == nullptr || out == nullptr) return E_INVALIDARG;
    std::wstring text;
    // An empty name is refused before the lookup, since it would lead to a key that begins with a
    // backslash.
    if (*progId == L'\0' || !classesDefaultText(std::wstring(progId) + L"\\CLSID", text))
        return CO_E_CLASSSTRING;
    // A malformed id in the registry is reported as a bad class string, not as an invalid
    // argument, because the caller's arguments were fine.
    return SUCCEEDED(CLSIDFromString(text.c_str(), out)) ? S_OK : CO_E_CLASSSTRING;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size) {
    const std::wstring formatted = zplat::guidText(guid);
    // The size counts characters with the terminator: 32 digits, 4 hyphens and 2 braces make 38,
    // so 39 are needed and returned. A smaller buffer is left untouched and gives 0.
    if (text == nullptr || size < static_cast<int>(formatted.size()) + 1) return 0;
    std::wmemcpy(text, formatted.c_str(), formatted.size() + 1);
    return static_cast<int>(formatted.size()) + 1;
}

namespace zplat {

std::wstring guidText(REFGUID g) {
    // Room for the 38 characters and the terminator. CLSIDFromString reads this form back, and
    // registeredServer uses it as the key name below CLSID.
    wchar_t buffer[40];
    std::swprintf(buffer, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                  unsigned(g.Data2), unsigned(g.Data3), unsigned(g.Data4[0]), unsigned(g.Data4[1]),
                  unsigned(g.Data4[2]), unsigned(g.Data4[3]), unsigned(g.Data4[4]), unsigned(g.Data4[5]),
                  unsigned(g.Data4[6]), unsigned(g.Data4[7]));
    return buffer;
}

// Counts libraries held in the map, not classes: two classes served by one file count once.
size_t loadedServerCount() {
    LoadedServers& s = servers();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.modules.size();
}

void registerClassObject(REFCLSID clsid, ClassCreator creator) {
    std::lock_guard<std::mutex> guard(classLock());
    // An empty creator removes the registration, and a second one for the same id replaces the
    // first. Factories already handed out keep the creator they were made with.
    if (creator)
        classes()[clsid] = std::move(creator);
    else
        classes().erase(clsid);
}

}  // namespace zplat
