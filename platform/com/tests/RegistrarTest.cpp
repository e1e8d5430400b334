// Registration scripts run into the registry store and back out, and type libraries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/Registrar.h"
#include "platform/com/TypeLibrary.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"

namespace {

// A class script in the shape the plug-ins carry: the class key below CLSID, the menu handler
// keys of files and folders, and the office program's add-in key of the user.
const wchar_t kScript[] =
    L"HKCR\n"
    L"{\n"
    L"  NoRemove CLSID\n"
    L"  {\n"
    L"    ForceRemove {C0113280-1CDF-11EC-8EB4-00D861F4FDA5} = s 'ContextMenuExt Class'\n"
    L"    {\n"
    L"      ForceRemove Programmable\n"
    L"      InprocServer32 = s '%MODULE%'\n"
    L"      {\n"
    L"        val ThreadingModel = s 'Apartment'\n"
    L"      }\n"
    L"      TypeLib = s '{D75E7189-85D0-46F0-992C-DC1CCB03278E}'\n"
    L"      Version = s '1.0'\n"
    L"    }\n"
    L"  }\n"
    L"  NoRemove AllFilesystemObjects { NoRemove shellex { NoRemove ContextMenuHandlers {\n"
    L"    ForceRemove VessaMate = s '{C0113280-1CDF-11EC-8EB4-00D861F4FDA5}' } } }\n"
    L"}\n"
    L"HKCU { NoRemove Software { NoRemove Microsoft { NoRemove Office { NoRemove Word { NoRemove Addins {\n"
    L"  VessaDocplug { val Description = s 'Zivra Addin' val FriendlyName = s 'it''s 100%% ours'\n"
    L"                 val LoadBehavior = d 3 val Flags = d 0x10 val Blob = b 00FF10 } } } } } } }\n";

const wchar_t kClass[] = L"CLSID\\{C0113280-1CDF-11EC-8EB4-00D861F4FDA5}";
// Relative to HKEY_CURRENT_USER. It must spell the same nesting as the HKCU block of kScript, or
// the checks below look at the wrong key.
const wchar_t kAddin[] = L"Software\\Microsoft\\Office\\Word\\Addins\\VessaDocplug";

// Gives each test a registry store of its own. gtest builds a new fixture object per test, so the
// variable already names the new directory when SetUp reopens the store.
class RegistrarTest : public ::testing::Test {
protected:
    // Must stay declared before env: members are built in order, and env takes its value from
    // dir.path().
    testkit::TempDir dir;
    testkit::ScopedEnv env{"ZIVRA_REGISTRY_DIR", dir.path()};
    void SetUp() override { zplat::reopenRegistry(); }
    // Runs before the members are destroyed, so the directory and the variable still exist during
    // this reopen.
    void TearDown() override { zplat::reopenRegistry(); }

    // Any failure to open counts as absent, not only a missing key.
    static bool keyExists(HKEY root, const std::wstring& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    // Turns a value into text so that one EXPECT_EQ covers every type. A null name reads the key's
    // default value, and the two placeholder results tell a missing key from a missing value.
    static std::wstring text(HKEY root, const std::wstring& path, const wchar_t* name) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"<no key>";
        wchar_t buffer[512];
        // size goes in as the room in bytes and comes back as the bytes stored. A value larger
        // than the buffer makes the query fail and reads as "<no value>".
        DWORD size = sizeof(buffer), type = 0;
        const LONG error = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        if (error != ERROR_SUCCESS) return L"<no value>";
        if (type == REG_DWORD) return L"dword " + std::to_wstring(*reinterpret_cast<DWORD*>(buffer));
        // Only the length is reported, so a check on binary data does not compare its bytes.
        if (type == REG_BINARY) return L"bytes " + std::to_wstring(size);
        // The stored size counts the terminator: "1.0" comes back as four characters, and taking
        // one off leaves three.
        return std::wstring(buffer, size / sizeof(wchar_t) - 1);
    }
    // RegCreateKeyExW also creates missing parents. ASSERT_EQ needs a void function and on failure
    // leaves only this helper, so the calling test runs on.
    static void makeKey(HKEY root, const std::wstring& path) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Supplies the value for %MODULE% in kScript; without it the script would name a replacement
    // the registrar does not know.
    zplat::Registrar registrar() {
        zplat::Registrar r;
        r.addReplacement(L"MODULE", L"C:\\zivra\\TestPlug.dll");
        return r;
    }
};

// Runs the whole cycle of registering, checking, unregistering and checking again for both
// targets.
TEST_F(RegistrarTest, PerMachineAndPerUserRegistrationsLandInTheirClassesAndGoAgain) {
    struct Case {
        const char* what;
        bool perUser;
        HKEY classesHive;
        HKEY otherHive;
    } cases[] = {
        {"per machine", false, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER},
        {"per user", true, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE},
    };
    // Both rounds share one store. The second round expects no class key in the machine hive,
    // which holds only if the first round's unregistering removed it.
    for (const Case& c : cases) {
        zplat::Registrar r = registrar();
        r.setPerUser(c.perUser);
        ASSERT_EQ(r.registerScript(kScript), S_OK) << c.what;
        const std::wstring classes = L"Software\\Classes\\";
        EXPECT_EQ(text(c.classesHive, classes + kClass, nullptr), L"ContextMenuExt Class") << c.what;
        // The script holds '%MODULE%' here, so this shows the replacement was applied to the
        // value.
        EXPECT_EQ(text(c.classesHive, classes + kClass + L"\\InprocServer32", nullptr), L"C:\\zivra\\TestPlug.dll")
            << c.what;
        EXPECT_EQ(text(c.classesHive, classes + kClass + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
        // Programmable has no value in the script, so its existence is all there is to check.
        EXPECT_TRUE(keyExists(c.classesHive, classes + kClass + L"\\Programmable")) << c.what;
        EXPECT_FALSE(keyExists(c.otherHive, classes + kClass)) << c.what;
        EXPECT_EQ(text(HKEY_CLASSES_ROOT, L"AllFilesystemObjects\\shellex\\ContextMenuHandlers\\VessaMate", nullptr),
                  L"{C0113280-1CDF-11EC-8EB4-00D861F4FDA5}")
            << c.what << ": seen through the merged view";
        // The HKCU block names its root outright, so the add-in key is expected in the user's hive
        // in both rounds.
        EXPECT_EQ(text(HKEY_CURRENT_USER, kAddin, L"LoadBehavior"), L"dword 3") << c.what;
        // Written as d 0x10, so hexadecimal numbers are read too: 0x10 is 16.
        EXPECT_EQ(text(HKEY_CURRENT_USER, kAddin, L"Flags"), L"dword 16") << c.what;
        // Inside quotes the script doubles both special characters: it''s gives it's, and 100%%
        // gives 100%.
        EXPECT_EQ(text(HKEY_CURRENT_USER, kAddin, L"FriendlyName"), L"it's 100% ours") << c.what;
        // Six hex digits, 00FF10, make three bytes.
        EXPECT_EQ(text(HKEY_CURRENT_USER, kAddin, L"Blob"), L"bytes 3") << c.what;

        ASSERT_EQ(r.unregisterScript(kScript), S_OK) << c.what;
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kClass)) << c.what;
        EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"CLSID")) << c.what << ": NoRemove keeps it";
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"AllFilesystemObjects\\shellex\\ContextMenuHandlers\\VessaMate"));
        EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"AllFilesystemObjects\\shellex\\ContextMenuHandlers"));
        // VessaDocplug carries no flag and has no foreign subkey here, so it goes entirely. The
        // next test covers the case where a subkey holds it back.
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kAddin)) << c.what;
        EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Word\\Addins")) << c.what;
        EXPECT_EQ(r.unregisterScript(kScript), S_OK) << c.what << ": a second time finds nothing to remove";
    }
}

// Seeds the store with leftovers before registering, then follows what each flag does to them in
// both directions.
TEST_F(RegistrarTest, FlagsDecideWhatRegisteringRemovesAndWhatStays) {
    // Left from an older version: a subkey below the force-removed class, a foreign one below a
    // plain key, and a key the script deletes.
    makeKey(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + kClass + L"\\Stale");
    makeKey(HKEY_CURRENT_USER, std::wstring(kAddin) + L"\\Foreign");
    // Creates Old.Thing with a child, so Delete has to remove a key that is not empty.
    makeKey(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Old.Thing\\CLSID");
    // The script now has two HKCR blocks with the HKCU block between them; a root may appear more
    // than once.
    const std::wstring script = std::wstring(kScript) + L"HKCR { Delete Old.Thing }";
    zplat::Registrar r = registrar();
    ASSERT_EQ(r.registerScript(script), S_OK);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, std::wstring(kClass) + L"\\Stale")) << "ForceRemove starts afresh";
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"Old.Thing")) << "Delete removes when registering";
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, std::wstring(kAddin) + L"\\Foreign"));
    // Registering deleted this key, so it is put back; otherwise the check after unregistering
    // would have nothing to find.
    makeKey(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Old.Thing");
    ASSERT_EQ(r.unregisterScript(script), S_OK);
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"Old.Thing")) << "Delete does nothing when unregistering";
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, std::wstring(kAddin) + L"\\Foreign")) << "others' keys keep it";
    // "<no value>" rather than "<no key>" is the point: the key stays for the foreign subkey while
    // the script's own values are removed.
    EXPECT_EQ(text(HKEY_CURRENT_USER, kAddin, L"LoadBehavior"), L"<no value>") << "its own values went";
}

TEST_F(RegistrarTest, AScriptThatCannotBeReadChangesNothingAndARefusalStopsIt) {
    // In order: a quote left open, an unknown replacement, an unknown type letter, a d value that
    // is no number, an end inside a block, a root that is not accepted, and a value directly below
    // a root. The last script starts with a sound block, so it shows that everything is read
    // before anything is written.
    const wchar_t* broken[] = {
        L"HKCR { NoRemove CLSID { x = s 'open quote } }",
        L"HKCR { NoRemove CLSID { x = s '%UNKNOWN%' } }",
        L"HKCR { NoRemove CLSID { x = q '1' } }",
        L"HKCR { NoRemove CLSID { x = d 'twelve' } }",
        L"HKCR { NoRemove CLSID { x ",
        L"HKEY_USERS { x }",
        L"HKCR { NoRemove CLSID { val v = s 'a' } } HKCR { val top = s 'b' }",
    };
    zplat::Registrar r = registrar();
    for (const wchar_t* script : broken) {
        EXPECT_EQ(r.registerScript(script), DISP_E_EXCEPTION) << zplat::wideToUtf8(script);
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"CLSID")) << "nothing written for a script it cannot read";
    }
    // Takes effect without reopening the store and lasts to the end of the test. The refused key
    // comes after CLSID and before the HKCU block in kScript, which gives the two checks below
    // their before and after.
    testkit::ScopedEnv deny("ZIVRA_REGISTRY_DENY_WRITE", "HKLM\\SOFTWARE\\Classes\\AllFilesystemObjects");
    // A refused write returns its own Win32 error as an HRESULT, unlike the DISP_E_EXCEPTION of a
    // script that cannot be read.
    EXPECT_EQ(r.registerScript(kScript), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    // Registering does not roll back, so a failed call can leave part of the script in the store.
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, kClass)) << "what came before the refusal was written";
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kAddin)) << "nothing after it";
}

// Parses a small description, looks up member names in it, then writes the library to the registry
// for the user and removes it again.
TEST_F(RegistrarTest, ATypeLibraryRegistersItsInterfacesAndAnswersNames) {
    zplat::TypeLibrary library;
    const wchar_t description[] =
        L"# the add-in's library\n"
        L"library DocplugLib {C66DD079-BDF2-4A57-933B-AECECB0E3933} 1.0\n"
        L"interface IRibbonCallback {E999331B-53C0-4086-BDF5-6A29EF89A736} dispatch\n"
        L"  method OnButtonClicked 42\n"
        L"  method OnGetLable 44\n"
        L"interface IDocplugImpl {5B8B3068-D4C5-4B0A-BD08-2DC94E5876D9} dual\n"
        L"coclass DocplugImpl {2A91A4AC-0C65-4C67-895C-181447733643}\n";
    ASSERT_TRUE(library.parse(description));
    EXPECT_EQ(library.name, L"DocplugLib");
    EXPECT_EQ(library.version(), L"1.0");
    // An ASSERT, because interfaces[0] is used further down.
    ASSERT_EQ(library.interfaces.size(), 2u);
    EXPECT_FALSE(zplat::TypeLibrary().parse(L"interface X {E999331B-53C0-4086-BDF5-6A29EF89A736} dual\n"))
        << "no library line";
    EXPECT_FALSE(zplat::TypeLibrary().parse(L"library L {C66DD079-BDF2-4A57-933B-AECECB0E3933} 1.0\nmethod M 1\n"))
        << "a member outside an interface";

    // Interfaces keep the order of the description, so the first is IRibbonCallback.
    const IID callbacks = library.interfaces[0].iid;
    // LPOLESTR points to writable characters, so the name needs a buffer of its own instead of a
    // literal.
    std::wstring name = L"ongetlable";
    LPOLESTR names[] = {&name[0]};
    DISPID id = 0;
    EXPECT_EQ(library.dispatchIds(callbacks, names, 1, &id), S_OK);
    EXPECT_EQ(id, 44) << "names without regard to letter case";
    std::wstring missing = L"OnGetLabel";
    names[0] = &missing[0];
    EXPECT_EQ(library.dispatchIds(callbacks, names, 1, &id), DISP_E_UNKNOWNNAME) << "the misspelling is the name";
    // The failed lookup overwrites the 44 left from the call before.
    EXPECT_EQ(id, DISPID_UNKNOWN);

    // The last argument selects the user's hive, as the checks on HKEY_CURRENT_USER and
    // HKEY_LOCAL_MACHINE below show.
    ASSERT_EQ(zplat::registerTypeLibrary(library, L"C:\\zivra\\docplug.dll", true), S_OK);
    const std::wstring version = L"TypeLib\\{C66DD079-BDF2-4A57-933B-AECECB0E3933}\\1.0";
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, version, nullptr), L"DocplugLib");
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, version + L"\\0\\win64", nullptr), L"C:\\zivra\\docplug.dll");
    // The help directory is the module path without its file name.
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, version + L"\\HELPDIR", nullptr), L"C:\\zivra");
    EXPECT_EQ(text(HKEY_CURRENT_USER, L"Software\\Classes\\Interface\\{E999331B-53C0-4086-BDF5-6A29EF89A736}\\TypeLib",
                   L"Version"),
              L"1.0");
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\TypeLib")) << "per user only";
    // Passes the same per-user choice as the registration, so the removal works on the hive that
    // was written.
    ASSERT_EQ(zplat::unregisterTypeLibrary(library, true), S_OK);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"TypeLib\\{C66DD079-BDF2-4A57-933B-AECECB0E3933}"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"Interface\\{5B8B3068-D4C5-4B0A-BD08-2DC94E5876D9}"));
}

}  // namespace
