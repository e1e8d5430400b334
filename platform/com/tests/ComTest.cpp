// The COM core: apartments, in-process classes and class ids read from text.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/com/Com.h"
#include "platform/loader/Loader.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"

namespace {

// {6B1C4A1E-2F0D-4C5B-9A77-1F0E5D3C2B10}
constexpr CLSID kThing = {0x6B1C4A1E, 0x2F0D, 0x4C5B, {0x9A, 0x77, 0x1F, 0x0E, 0x5D, 0x3C, 0x2B, 0x10}};
// Differs from kThing in the last byte only and is never given to registerClassObject, so only the
// registry can supply a server for it.
constexpr CLSID kNobody = {0x6B1C4A1E, 0x2F0D, 0x4C5B, {0x9A, 0x77, 0x1F, 0x0E, 0x5D, 0x3C, 0x2B, 0x11}};

// A minimal COM object whose static counter shows how many instances exist, so that a leaked or
// doubly freed reference shows up as a wrong count.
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
    // The new count is kept in a local because refs_ is gone once the object has deleted itself.
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    // Starts at one, the reference that belongs to whoever created the object.
    std::atomic<ULONG> refs_{1};
};
std::atomic<int> Thing::alive{0};

// The new object holds one reference, a successful QueryInterface makes two, and Release leaves
// the caller's one. If the interface is refused, the same Release drops the count to zero and
// deletes the object.
HRESULT makeThing(REFIID iid, void** out) {
    auto* t = new Thing;
    const HRESULT hr = t->QueryInterface(iid, out);
    t->Release();
    return hr;
}

TEST(ComTest, CreatingObjectsNeedsAnApartmentAndARegisteredClass) {
    // A registry folder of the test's own keeps entries from elsewhere out of the lookups; the
    // store is reopened after the variable is set so that it is read from there.
    testkit::TempDir registry;
    testkit::ScopedEnv registryDir("ZIVRA_REGISTRY_DIR", registry.path());
    zplat::reopenRegistry();
    zplat::registerClassObject(kThing, makeThing);
    // A non-null start value shows that the failing call itself clears the pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // S_FALSE still counts, so two CoUninitialize calls are due at the end. The refused change of
    // mode after it adds none.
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
    // Lives on the stack and counts as one in Thing::alive. Its own reference must stay, since a
    // count of zero would delete it.
    Thing outer;
    for (const Case& c : cases) {
        void* object = nullptr;
        EXPECT_EQ(CoCreateInstance(c.clsid, c.aggregate ? &outer : nullptr, c.context, IID_IUnknown, &object),
                  c.expected)
            << c.what;
        // A failing row must leave the pointer null; a successful one hands over a reference,
        // which is released here.
        EXPECT_EQ(object != nullptr, SUCCEEDED(c.expected)) << c.what;
        if (object) static_cast<IUnknown*>(object)->Release();
    }
    EXPECT_EQ(Thing::alive.load(), 1) << "only the stack object is left";
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);

    // A null creator takes the class out again, so the next request finds neither a creator nor a
    // registry entry.
    zplat::registerClassObject(kThing, nullptr);
    void* gone = nullptr;
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &gone), REGDB_E_CLASSNOTREG);
    CoUninitialize();
    CoUninitialize();
    // kNobody would give REGDB_E_CLASSNOTREG inside an apartment, so this answer shows that the
    // apartment is checked before the class.
    EXPECT_EQ(CoCreateInstance(kNobody, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &gone), CO_E_NOTINITIALIZED);
}

// Classes of the registry: the server their registration names, loaded by the loader's rules.
TEST(ComTest, RegisteredServersAreFoundThroughTheClassesRoot) {
    testkit::TempDir registry, install;
    testkit::ScopedEnv registryDir("ZIVRA_REGISTRY_DIR", registry.path());
    testkit::ScopedEnv installDir("ZIVRA_INSTALL_DIR", install.path());
    zplat::reopenRegistry();
    const std::wstring classKey = L"Software\\Classes\\CLSID\\" + zplat::guidText(kNobody);
    // Writes the server path as the default value of InprocServer32 in the given hive. A failed
    // ASSERT in here leaves only the lambda, and the test goes on.
    auto setServer = [&](HKEY hive, const wchar_t* path) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(hive, (classKey + L"\\InprocServer32").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::wstring text = path;
        // The size is in bytes and includes the terminating zero, as REG_SZ data expects.
        ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    };
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kNobody, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    // A registration naming a library elsewhere is looked for in the install folder only.
    setServer(HKEY_LOCAL_MACHINE, L"C:\\elsewhere\\Missing.dll");
    // The error moves from an unregistered class to a missing module, so the registration was
    // found and the load was tried.
    EXPECT_EQ(CoCreateInstance(kNobody, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(object, nullptr);
    ASSERT_TRUE(testkit::writeFile(install.path() + "/NoLibrary.dll", "not a library"));
    // The machine entry still names Missing.dll, so reading that one would give
    // ERROR_MOD_NOT_FOUND again. The bad format error can only come from the file in the install
    // folder.
    setServer(HKEY_CURRENT_USER, L"C:\\zivra\\NoLibrary.dll");
    IClassFactory* factory = nullptr;
    EXPECT_EQ(CoGetClassObject(kNobody, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT))
        << "the user's registration wins";
    // A server that failed to load must not be counted as loaded.
    EXPECT_EQ(zplat::loadedServerCount(), 0u);
    CoFreeUnusedLibraries();
    CoUninitialize();

    // ProgIDs name classes through their CLSID key.
    auto setDefault = [](const std::wstring& keyName, const std::wstring& text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    };
    // Runs after CoUninitialize: looking up a ProgID needs no apartment here, unlike creating an
    // object.
    setDefault(L"Software\\Classes\\Nobody.Thing.1\\CLSID", zplat::guidText(kNobody));
    // The key exists but its text is no class id; the caller gets the same error as for a missing
    // ProgID.
    setDefault(L"Software\\Classes\\Nobody.Broken\\CLSID", L"not a class id");
    struct ProgIdCase {
        const wchar_t* progId;
        HRESULT expected;
    } progIds[] = {{L"Nobody.Thing.1", S_OK},
                   {L"nobody.thing.1", S_OK},
                   {L"Nobody.Broken", CO_E_CLASSSTRING},
                   {L"Nobody.Missing", CO_E_CLASSSTRING},
                   {L"", CO_E_CLASSSTRING}};
    // The lower-case row must reach the same key as the first, since key names ignore letter case.
    for (const ProgIdCase& c : progIds) {
        CLSID id{};
        EXPECT_EQ(CLSIDFromProgID(c.progId, &id), c.expected) << zplat::wideToUtf8(c.progId);
        if (c.expected == S_OK) {
            EXPECT_TRUE(IsEqualCLSID(id, kNobody));
        }
    }
    zplat::reopenRegistry();
}

// Each refused text departs from the valid form in one way: no braces, a digit short, a character
// after the end, a plus for a hyphen, or a letter that is no hex digit. The empty text is refused
// as well.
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
    // 36 digits and hyphens, two braces and the terminating zero make 39. The returned count
    // includes the zero, and a buffer of 38 gives 0.
    wchar_t text[39];
    EXPECT_EQ(StringFromGUID2(kThing, text, 38), 0) << "no room for the end";
    ASSERT_EQ(StringFromGUID2(kThing, text, 39), 39);
    EXPECT_STREQ(text, L"{6B1C4A1E-2F0D-4C5B-9A77-1F0E5D3C2B10}");
}

}  // namespace
