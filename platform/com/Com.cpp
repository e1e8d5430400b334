#include "platform/com/Com.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

std::mutex& classLock() {
    static std::mutex m;
    return m;
}
std::map<GUID, zplat::ClassCreator, GuidLess>& classes() {
    static std::map<GUID, zplat::ClassCreator, GuidLess> table;
    return table;
}

struct Apartment {
    int count = 0;
    DWORD model = 0;
};
Apartment& apartment() {
    static thread_local Apartment a;
    return a;
}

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
    const DWORD model = coInit & COINIT_APARTMENTTHREADED;
    if (a.count > 0 && a.model != model) return RPC_E_CHANGED_MODE;
    a.model = model;
    return a.count++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    Apartment& a = apartment();
    if (a.count > 0) --a.count;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD clsContext, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (apartment().count == 0) return CO_E_NOTINITIALIZED;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if ((clsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return REGDB_E_CLASSNOTREG;
    zplat::ClassCreator creator;
    {
        std::lock_guard<std::mutex> guard(classLock());
        auto it = classes().find(rclsid);
        if (it == classes().end()) return REGDB_E_CLASSNOTREG;
        creator = it->second;
    }
    return creator(riid, ppv);
}

void* CoTaskMemAlloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void CoTaskMemFree(void* pv) { std::free(pv); }

HRESULT CLSIDFromString(const wchar_t* text, CLSID* out) {
    if (text == nullptr || out == nullptr) return E_INVALIDARG;
    // {8-4-4-4-12}
    static const int groups[] = {8, 4, 4, 4, 12};
    if (text[0] != L'{') return E_INVALIDARG;
    std::vector<uint8_t> bytes;
    const wchar_t* p = text + 1;
    for (int g = 0; g < 5; ++g) {
        for (int i = 0; i < groups[g]; i += 2) {
            const int hi = hexDigit(p[0]), lo = hi < 0 ? -1 : hexDigit(p[1]);
            if (hi < 0 || lo < 0) return E_INVALIDARG;
            bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
            p += 2;
        }
        if (*p++ != (g == 4 ? L'}' : L'-')) return E_INVALIDARG;
    }
    if (*p != 0) return E_INVALIDARG;
    GUID g{};
    g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    *out = g;
    return S_OK;
}

namespace zplat {

void registerClassObject(REFCLSID clsid, ClassCreator creator) {
    std::lock_guard<std::mutex> guard(classLock());
    if (creator)
        classes()[clsid] = std::move(creator);
    else
        classes().erase(clsid);
}

}  // namespace zplat
