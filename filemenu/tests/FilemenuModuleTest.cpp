// The plug-in loaded into the test's own process, as the file manager loads it: its exports, its
// class factory (aggregation too), the lock that keeps it loaded while a handler lives, and the
// handler's answers that no host command reaches (command strings, refused initialisations, a
// menu built twice from one object).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filemenu/tests/support/FilemenuTestSupport.h"
#include "platform/com/PlugInterfaces.h"
#include "platform/dui/Bitmap.h"
#include "platform/dui/DragDrop.h"
#include "platform/dui/MenuHandle.h"
#include "platform/loader/Loader.h"

namespace filemenutest {
namespace {

// {C0113280-1CDF-11EC-8EB4-00D861F4FDA5}
constexpr CLSID kHandler = {0xC0113280, 0x1CDF, 0x11EC, {0x8E, 0xB4, 0x00, 0xD8, 0x61, 0xF4, 0xFD, 0xA5}};
// {DA4E3E4E-A9FB-460B-853C-BC48062E966A}
constexpr IID kHandlerInterface = {0xDA4E3E4E, 0xA9FB, 0x460B, {0x85, 0x3C, 0xBC, 0x48, 0x06, 0x2E, 0x96, 0x6A}};

// An outer object for aggregation: it only counts its references.
class Outer : public IUnknown {
public:
    // Refuses even IUnknown, so the test reaches the aggregated handler's interfaces through the
    // inner unknown alone. The out pointer is cleared, as COM asks of a failed query.
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Deletes nothing at zero: the object lives on the test's stack.
    ULONG Release() override { return --refs; }
    // Starts at 1 for the test's own hold, so one interface handed out makes it 2 and its release
    // brings it back to 1.
    ULONG refs = 1;
};

class FilemenuModuleTest : public FilemenuTest {
protected:
    void SetUp() override {
        FilemenuTest::SetUp();
        // CoInitialize returns S_FALSE on a thread already initialised, so S_OK also shows that
        // the test before this one balanced its calls.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        library_ = LoadLibraryW(L"filemenu.dll");
        ASSERT_NE(library_, nullptr) << "the install folder's library";
        getClassObject_ = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(library_, "DllGetClassObject"));
        canUnloadNow_ = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(library_, "DllCanUnloadNow"));
        ASSERT_NE(getClassObject_, nullptr);
        ASSERT_NE(canUnloadNow_, nullptr);
        // The factory comes straight from the export, so these tests need no registration. The
        // fixture keeps this one reference until TearDown.
        ASSERT_EQ(getClassObject_(kHandler, IID_IClassFactory, reinterpret_cast<void**>(&factory_)), S_OK);
        testkit::writeFile(sub("data.txt"), "data");
    }
    void TearDown() override {
        // The factory's code lies in the library, so it is released before the library is freed.
        // The null checks matter because TearDown also runs when SetUp stopped at a failed
        // assertion.
        if (factory_ != nullptr) factory_->Release();
        if (library_ != nullptr) FreeLibrary(library_);
        CoUninitialize();
        FilemenuTest::TearDown();
    }
    // A handler initialised with the paths.
    IContextMenu* handlerOf(const std::vector<std::wstring>& paths) {
        // Gives null when the creation or the initialisation fails. Otherwise the caller owns one
        // reference and must release it, or the handler keeps the module locked.
        IShellExtInit* init = nullptr;
        if (factory_->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init)) != S_OK) return nullptr;
        IDataObject* data = dui::createFileDataObject(paths);
        const HRESULT hr = init->Initialize(nullptr, data, nullptr);
        // The test's hold on the data object ends here, before any menu is built, so the handler
        // must have taken what it needs during Initialize.
        data->Release();
        IContextMenu* menu = nullptr;
        // Queried before init is released: that may be the last reference, and the handler would
        // be gone.
        if (hr == S_OK) init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu));
        init->Release();
        return menu;
    }

    HMODULE library_ = nullptr;
    DllGetClassObjectFunction getClassObject_ = nullptr;
    DllCanUnloadNowFunction canUnloadNow_ = nullptr;
    IClassFactory* factory_ = nullptr;
};

TEST_F(FilemenuModuleTest, ClassFactoryInterfacesAndTheModuleLock) {
    // {11111111-2222-3333-4444-555555555555}
    constexpr CLSID other = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    // Not null at first, so the check below proves that the failing call cleared it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject_(other, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    // The fixture's factory is alive at this point, so S_OK means that the lock counts handlers,
    // not factories.
    EXPECT_EQ(canUnloadNow_(), S_OK) << "a factory alone keeps nothing loaded";

    IUnknown* object = nullptr;
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE) << "a handler lives";
    // COM's identity rule: asking any interface of an object for IUnknown must give the same
    // pointer. Both references taken in a round are returned, or the handler would outlive its
    // last release below.
    for (const IID* iid : {&IID_IShellExtInit, &IID_IContextMenu, &kHandlerInterface, &IID_IDispatch}) {
        IUnknown* face = nullptr;
        ASSERT_EQ(object->QueryInterface(*iid, reinterpret_cast<void**>(&face)), S_OK);
        IUnknown* identity = nullptr;
        face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        EXPECT_EQ(identity, object) << "one identity";
        identity->Release();
        face->Release();
    }
    void* refused = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &refused), E_NOINTERFACE);
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    // Any value but 0 will do; it shows that the call really writes the count.
    UINT infos = 7;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&infos), S_OK);
    EXPECT_EQ(infos, 0u) << "no members of its own";
    dispatch->Release();
    object->Release();
    EXPECT_EQ(canUnloadNow_(), S_OK) << "the last handler has gone";

    // Aggregated: the outer object gets the inner unknown, the interfaces count on the outer one.
    Outer outer;
    IUnknown* inner = nullptr;
    // An aggregated object may be created only through IUnknown, since the outer object needs the
    // inner unknown to control its lifetime. Another interface is refused.
    EXPECT_EQ(factory_->CreateInstance(&outer, IID_IContextMenu, reinterpret_cast<void**>(&inner)),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory_->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    IContextMenu* menu = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
    EXPECT_EQ(outer.refs, 2u) << "the interface's reference is the outer object's";
    menu->Release();
    EXPECT_EQ(outer.refs, 1u);
    // The outer count is back at 1, yet the handler lives on: the inner unknown has its own count,
    // and only its release below unlocks the module.
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    inner->Release();
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(FilemenuModuleTest, CommandStringsInitialisationAndInvokingBeforeTheMenu) {
    IContextMenu* menu = handlerOf({L"C:\\data.txt"});
    ASSERT_NE(menu, nullptr);
    struct Case {
        UINT_PTR command;
        UINT type;
        HRESULT expected;
    } cases[] = {
        {0, GCS_HELPTEXTA, S_OK}, {1, GCS_HELPTEXTW, S_OK}, {0, GCS_VERBW, S_OK},   {1, GCS_VALIDATEW, S_OK},
        {0, GCS_VERBA, E_INVALIDARG}, {1, GCS_VALIDATEA, E_INVALIDARG}, {2, GCS_HELPTEXTW, E_INVALIDARG},
    };
    // Offsets 0 and 1 are accepted for the help texts and the wide verb types, the narrow verb
    // types are refused, and offset 2 lies beyond the two items. The buffer is filled afresh each
    // round, so any write would show.
    for (const Case& c : cases) {
        char buffer[64] = "untouched";
        EXPECT_EQ(menu->GetCommandString(c.command, c.type, nullptr, buffer, sizeof buffer), c.expected)
            << c.command << " " << c.type;
        EXPECT_STREQ(buffer, "untouched") << "no text is ever written";
    }
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    // A number in the low word is a verb by offset. The refusal therefore comes from the missing
    // menu, not from a verb given as text.
    info.lpVerb = MAKEINTRESOURCEA(0);
    EXPECT_EQ(menu->InvokeCommand(&info), E_INVALIDARG) << "no item was inserted yet";
    menu->Release();

    // Refused selections, each with its logged reason.
    IShellExtInit* init = nullptr;
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
    IDataObject* empty = dui::createFileDataObject({});
    IDataObject* one = dui::createFileDataObject({L"C:\\data.txt"});
    // Each row has one thing wrong. The first passes good data, so only the folder can be the
    // cause; its pointer is merely some non-null value.
    struct Refusal {
        PCIDLIST_ABSOLUTE folder;
        IDataObject* data;
        const char* logged;
    } refusals[] = {
        {reinterpret_cast<PCIDLIST_ABSOLUTE>(one), one, "The pidlFolder is not NULL."},
        {nullptr, nullptr, "Get data object failed."},
        {nullptr, empty, "The file number is zero."},
    };
    // All three go to the same object, so a refused initialisation must leave it able to answer
    // the next with its own reason.
    for (const Refusal& r : refusals) {
        const size_t before = logLines().size();
        EXPECT_EQ(init->Initialize(r.folder, r.data, nullptr), E_INVALIDARG) << r.logged;
        const std::vector<std::string> logged = logLinesAfter(before);
        ASSERT_EQ(logged.size(), 1u) << r.logged;
        EXPECT_NE(logged[0].find(std::string(r.logged) + "[-1]"), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find("CContextMenuExt::Initialize"), std::string::npos) << logged[0];
    }
    empty->Release();
    one->Release();
    init->Release();
}

// Two menus from one handler both get their bitmaps; the bitmaps go with the handler, not with
// the menus, and none is left once it has gone.
TEST_F(FilemenuModuleTest, ASecondMenuFromOneHandlerGetsItsBitmapsToo) {
    ASSERT_TRUE(startHost());
    ASSERT_TRUE(online());
    // Taken once the client is up and before the handler exists, so the difference at the end is
    // the handler's alone.
    const size_t gdiBefore = dui::gdiObjectCount();
    IContextMenu* handler = handlerOf({L"C:\\data.txt"});
    ASSERT_NE(handler, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HMENU menu = CreatePopupMenu();
        // Ids from 100 to 200 are on offer. The single item takes offset 0, so its id is 100 and
        // the returned code is 0 + 1 = 1.
        EXPECT_EQ(handler->QueryContextMenu(menu, 0, 100, 200, CMF_NORMAL), MAKE_HRESULT(0, 0, 1));
        const std::vector<dui::MenuEntry> entries = dui::menuEntries(menu);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].id, 100u);
        ASSERT_NE(entries[0].unchecked, nullptr);
        EXPECT_EQ(entries[0].checked, nullptr);
        BITMAP info{};
        ASSERT_NE(GetObjectW(entries[0].unchecked, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, 16);
        EXPECT_EQ(info.bmHeight, 16);
        DestroyMenu(menu);
        // The handle copied into entries outlives the menu, and GetObjectW still answers for it.
        // Were the bitmap destroyed with the first menu, a handler that keeps its bitmaps would
        // give the second a dead one.
        EXPECT_NE(GetObjectW(entries[0].unchecked, sizeof info, &info), 0) << "the menu did not own it";
    }
    // The last reference: the bitmaps of both rounds must go here for the count to return to its
    // start.
    handler->Release();
    EXPECT_EQ(dui::gdiObjectCount(), gdiBefore) << "the handler's bitmaps went with it";
}

}  // namespace
}  // namespace filemenutest
