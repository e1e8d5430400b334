// The COM core: apartments, in-process classes and class ids read from text.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/com/Com.h"

namespace {

// {6B1C4A1E-2F0D-4C5B-9A77-1F0E5D3C2B10}
constexpr CLSID kThing = {0x6B1C4A1E, 0x2F0D, 0x4C5B, {0x9A, 0x77, 0x1F, 0x0E, 0x5D, 0x3C, 0x2B, 0x10}};
constexpr CLSID kNobody = {0x6B1C4A1E, 0x2F0D, 0x4C5B, {0x9A, 0x77, 0x1F, 0x0E, 0x5D, 0x3C, 0x2B, 0x11}};

class Thing : public IUnknown {
public:
    static std::atomic<int> alive;
    Thing() { ++alive; }
    ~Thing() override { --alive; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> refs_{1};
};
std::atomic<int> Thing::alive{0};

HRESULT makeThing(REFIID iid, void** out) {
    auto* t = new Thing;
    const HRESULT hr = t->QueryInterface(iid, out);
    t->Release();
    return hr;
}

TEST(ComTest, CreatingObjectsNeedsAnApartmentAndARegisteredClass) {
    zplat::registerClassObject(kThing, makeThing);
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE) << "a second call on the thread only counts";
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);

    struct Case {
        const char* what;
        CLSID clsid;
        DWORD context;
        bool aggregate;
        HRESULT expected;
    } cases[] = {
        {"registered", kThing, CLSCTX_INPROC_SERVER, false, S_OK},
        {"any context with in-process", kThing, CLSCTX_ALL, false, S_OK},
        {"not registered", kNobody, CLSCTX_INPROC_SERVER, false, REGDB_E_CLASSNOTREG},
        {"only out of process asked", kThing, CLSCTX_LOCAL_SERVER, false, REGDB_E_CLASSNOTREG},
        {"aggregation", kThing, CLSCTX_INPROC_SERVER, true, CLASS_E_NOAGGREGATION},
    };
    Thing outer;
    for (const Case& c : cases) {
        void* object = nullptr;
        EXPECT_EQ(CoCreateInstance(c.clsid, c.aggregate ? &outer : nullptr, c.context, IID_IUnknown, &object),
                  c.expected)
            << c.what;
        EXPECT_EQ(object != nullptr, SUCCEEDED(c.expected)) << c.what;
        if (object) static_cast<IUnknown*>(object)->Release();
    }
    EXPECT_EQ(Thing::alive.load(), 1) << "only the stack object is left";
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);

    zplat::registerClassObject(kThing, nullptr);
    void* gone = nullptr;
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &gone), REGDB_E_CLASSNOTREG);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(kNobody, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &gone), CO_E_NOTINITIALIZED);
}

TEST(ComTest, ClassIdsFromText) {
    struct Case {
        const wchar_t* text;
        HRESULT expected;
    } cases[] = {
        {L"{6B1C4A1E-2F0D-4C5B-9A77-1F0E5D3C2B10}", S_OK},
        {L"{6b1c4a1e-2f0d-4c5b-9a77-1f0e5d3c2b10}", S_OK},
        {L"6B1C4A1E-2F0D-4C5B-9A77-1F0E5D3C2B10", E_INVALIDARG},
        {L"{6B1C4A1E-2F0D-4C5B-9A77-1F0E5D3C2B1}", E_INVALIDARG},
        {L"{6B1C4A1E-2F0D-4C5B-9A77-1F0E5D3C2B10}x", E_INVALIDARG},
        {L"{6B1C4A1E+2F0D-4C5B-9A77-1F0E5D3C2B10}", E_INVALIDARG},
        {L"{6B1C4A1E-2F0D-4C5B-9A77-1F0E5D3C2BG0}", E_INVALIDARG},
        {L"", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        CLSID id{};
        EXPECT_EQ(CLSIDFromString(c.text, &id), c.expected);
        if (c.expected == S_OK) {
            EXPECT_TRUE(IsEqualCLSID(id, kThing));
        }
    }
    EXPECT_EQ(CLSIDFromString(nullptr, nullptr), E_INVALIDARG);
}

}  // namespace
