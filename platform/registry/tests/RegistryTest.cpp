/*
 * Runs the registry calls against real store files in a temporary folder and compares results,
 * error numbers, file permissions and listings with what Win32 callers expect. The fixture points
 * the registry at its folder through an environment variable and reopens it, so each test starts
 * from stores of its own. Some tests reopen the registry midway to read from disk, and others
 * start a helper program that works on the same stores as a second process. The helper reports
 * through its exit code, where 0 means success and other numbers name the step that failed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tools/testkit/TempDir.h"

namespace {

const wchar_t kSetting[] = L"SOFTWARE\\Halvern\\Zivra\\Setting";

class RegistryTest : public ::testing::Test {
protected:
    // Declared before env, which takes its path, and so destroyed after it.
    testkit::TempDir dir;
    testkit::ScopedEnv env{"ZIVRA_REGISTRY_DIR", dir.path()};

    // The variable is set by now, since members are built before SetUp runs; reopening makes the
    // registry take up the new folder.
    void SetUp() override { zplat::reopenRegistry(); }
    // Runs before the members are destroyed, so the folder and the variable are both still there
    // during this reopen.
    void TearDown() override { zplat::reopenRegistry(); }

    static HKEY create(HKEY root, const wchar_t* path, REGSAM access = KEY_ALL_ACCESS,
                       DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        // EXPECT and not ASSERT, because gtest's fatal checks can stand just in functions
        // returning void. After a failure the caller goes on with a null key.
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                                  disposition),
                  ERROR_SUCCESS);
        return key;
    }
    // The size is in bytes and includes the terminator, as REG_SZ data is stored: "x" is written
    // as 2 wide characters. readText relies on that terminator being there.
    static LONG setText(HKEY key, const wchar_t* name, const std::wstring& text) {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    // Opens, reads and closes in one go. An empty result may be an empty value or a failure, so
    // tests that expect a failure pass error and look at that.
    static std::wstring readText(HKEY root, const wchar_t* path, const wchar_t* name, LONG* error = nullptr) {
        HKEY key = nullptr;
        LONG e = RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key);
        std::wstring result;
        if (e == ERROR_SUCCESS) {
            wchar_t buffer[260];
            DWORD size = sizeof(buffer), type = 0;
            e = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
            // Takes the terminator off again: a size of 2 wide characters gives a string of 1. A
            // value longer than the 260 characters of the buffer comes back as an error and an
            // empty string.
            if (e == ERROR_SUCCESS) result.assign(buffer, size / sizeof(wchar_t) - 1);
            RegCloseKey(key);
        }
        if (error != nullptr) *error = e;
        return result;
    }
};

TEST_F(RegistryTest, ValuesKeepTheirTypesAndBytes) {
    HKEY key = create(HKEY_CURRENT_USER, L"Software\\Test");
    const std::wstring text = L"C:\\Program Files\\Zivra ünïcode";
    const DWORD dword = 0xDEADBEEF;
    const uint64_t qword = 0x0123456789ABCDEFull;
    const BYTE binary[] = {0, 1, 2, 0, 255};
    // The literal adds a terminator of its own, so the array holds 9 wide characters: two strings
    // with their ends and the closing empty one.
    const wchar_t multi[] = L"one\0two\0";
    struct Case {
        const wchar_t* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {L"Text", REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))},
        {L"Empty", REG_SZ, L"", sizeof(wchar_t)},
        {L"Number", REG_DWORD, &dword, sizeof(dword)},
        {L"Big", REG_QWORD, &qword, sizeof(qword)},
        {L"Bytes", REG_BINARY, binary, sizeof(binary)},
        {L"NoBytes", REG_BINARY, nullptr, 0},
        {L"List", REG_MULTI_SZ, multi, sizeof(multi)},
        {nullptr, REG_SZ, L"default", 8 * sizeof(wchar_t)},
    };
    // The table covers data with zero bytes inside, data of no length at all and the default
    // value, whose name is null and whose text takes 7 characters and a terminator.
    for (const Case& k : cases)
        ASSERT_EQ(RegSetValueExW(key, k.name, 0, k.type, static_cast<const BYTE*>(k.data), k.size),
                  ERROR_SUCCESS);
    zplat::reopenRegistry();  // from the store on disk, not from memory
    // The key handle was opened before the reopen and is used on, so this also checks that handles
    // outlive it.
    for (const Case& k : cases) {
        std::string what = k.name ? std::string(k.name, k.name + wcslen(k.name)) : "(default)";
        DWORD type = 0, size = 0;
        // A null buffer asks for type and size alone; the size found here is then the room offered
        // in the second read.
        ASSERT_EQ(RegQueryValueExW(key, k.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << what;
        EXPECT_EQ(type, k.type) << what;
        ASSERT_EQ(size, k.size) << what;
        // One byte more than needed, so that data() is a real pointer for the value of size 0 as
        // well; a null one would turn the read into another size query.
        std::vector<BYTE> buffer(size + 1);
        ASSERT_EQ(RegQueryValueExW(key, k.name, nullptr, nullptr, buffer.data(), &size), ERROR_SUCCESS)
            << what;
        // The empty binary value has a null data pointer, which must not go to memcmp.
        if (k.size > 0) {
            EXPECT_EQ(std::memcmp(buffer.data(), k.data, k.size), 0) << what;
        }
    }
    // An empty name and a null name both mean the default value. With no outputs wanted, the call
    // just tells whether the value exists.
    EXPECT_EQ(RegQueryValueExW(key, L"", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
}

// The user's hive is the user's alone from its first write, whatever the umask: its folder 0700,
// the store and its journal files 0600; the machine hive is readable by all, writable by its owner.
TEST_F(RegistryTest, TheUserHiveIsPrivateAndTheMachineHiveReadOnlyForOthers) {
    namespace fs = std::filesystem;
    // Read and write for the owner, 0600; the machine's store adds read for group and others,
    // 0644.
    const fs::perms ownerRw = fs::perms::owner_read | fs::perms::owner_write;
    // With a umask of 0 nothing is masked away, so the modes found below are the ones the registry
    // itself set. No ASSERT stands between here and the restore, since a failing one would return
    // with the umask still 0.
    const mode_t saved = umask(0);
    {
        // The default place of the user's hive.
        testkit::ScopedEnv unmoved{"ZIVRA_REGISTRY_DIR", ""};
        testkit::ScopedEnv data{"XDG_DATA_HOME", dir.sub("xdg")};
        zplat::reopenRegistry();
        HKEY key = create(HKEY_CURRENT_USER, kSetting);
        EXPECT_EQ(setText(key, L"Secret", L"value"), ERROR_SUCCESS);
        RegCloseKey(key);
        const std::string folder = dir.sub("xdg/zivra/registry");
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        // Looks at whatever files the write left in the folder, so journal files are covered
        // without being named.
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_EQ(entry.status().permissions() & fs::perms::all, ownerRw) << entry.path();
        }
        // Reopened here while the inner variables still apply, and again after the brace, when the
        // fixture's folder is to be used.
        zplat::reopenRegistry();
    }
    // A moved store: a user store left wider by an earlier build is narrowed when it is opened.
    zplat::reopenRegistry();
    // An empty file open to all stands in place before the registry first opens it; the machine's
    // store is left for the registry to create, so both ways are tested.
    testkit::writeFile(dir.sub("HKCU.db"), "");
    fs::permissions(dir.sub("HKCU.db"), fs::perms::all);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY key = create(root, kSetting);
        EXPECT_EQ(setText(key, L"Value", L"x"), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    umask(saved);
    EXPECT_EQ(fs::status(dir.sub("HKCU.db")).permissions() & fs::perms::all, ownerRw);
    EXPECT_EQ(fs::status(dir.sub("HKLM.db")).permissions() & fs::perms::all,
              ownerRw | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(RegistryTest, SmallBuffersAskForMoreData) {
    HKEY key = create(HKEY_LOCAL_MACHINE, kSetting);
    // 300 characters and a terminator make 301 wide characters, well over the 260 bytes offered
    // first.
    std::wstring path(300, L'p');
    ASSERT_EQ(setText(key, L"AppPath", path), ERROR_SUCCESS);
    // Read into 260 bytes first, then again into the size the store reports.
    BYTE small[260];
    DWORD size = sizeof(small), type = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"AppPath", nullptr, &type, small, &size), ERROR_MORE_DATA);
    // The failed read still reports the full size in bytes, which is what lets a caller allocate
    // and try again.
    EXPECT_EQ(size, 301 * sizeof(wchar_t));
    std::vector<wchar_t> large(size / sizeof(wchar_t));
    EXPECT_EQ(
        RegQueryValueExW(key, L"AppPath", nullptr, &type, reinterpret_cast<LPBYTE>(large.data()), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(large.data()), path);
    // A buffer without a size gives the call no way to know its room, so it is refused rather than
    // filled.
    EXPECT_EQ(RegQueryValueExW(key, L"AppPath", nullptr, &type, small, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndTheViewsAreOne) {
    // Written with the 32-bit view flag and opened further down with the 64-bit one; both must
    // reach the same key.
    HKEY key = create(HKEY_LOCAL_MACHINE, kSetting, KEY_WRITE | KEY_WOW64_32KEY);
    ASSERT_EQ(setText(key, L"AppPath", L"C:\\Zivra"), ERROR_SUCCESS);
    ASSERT_EQ(setText(key, L"APPPATH", L"C:\\Zivra2"), ERROR_SUCCESS);  // the same value
    RegCloseKey(key);
    // Path and value name differ in case from what was written, and the path ends in a backslash;
    // the second write's text must come back.
    EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, L"software\\HALVERN\\zivra\\setting\\", L"apppath"),
              L"C:\\Zivra2");
    HKEY view = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSetting, 0, KEY_READ | KEY_WOW64_64KEY, &view),
              ERROR_SUCCESS);
    wchar_t name[32];
    DWORD nameLength = 32;
    // Index 0 is the one value there is: the second write replaced the data and left the name as
    // first spelled.
    ASSERT_EQ(RegEnumValueW(view, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"AppPath");  // the first spelling stays
    RegCloseKey(view);
    LONG error = 0;
    readText(HKEY_CURRENT_USER, kSetting, L"AppPath", &error);  // the other hive has nothing
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, AWow64StepBelowSoftwareNamesTheSameKey) {
    // Created through the Wow6432Node step and read back without it, which works just if both
    // paths lead to one key.
    HKEY key = create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Halvern\\ZivraApp\\Zivra\\Setting");
    ASSERT_EQ(setText(key, L"AppPath", L"C:\\Zivra"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting", L"AppPath"), L"C:\\Zivra");
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"software", 0, KEY_READ, &software), ERROR_SUCCESS);
    // The step is also dropped when the path starts at an open handle to SOFTWARE, and in lower
    // case.
    EXPECT_EQ(readText(software, L"wow6432node\\Halvern\\ZivraApp\\Zivra\\Setting", L"AppPath"), L"C:\\Zivra");
    // The step is no key of its own: SOFTWARE lists only what lies below it.
    wchar_t name[64];
    DWORD length = 64;
    ASSERT_EQ(RegEnumKeyExW(software, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"Halvern");
    length = 64;
    // A second entry here would mean that the step had been stored as a key after all.
    EXPECT_EQ(RegEnumKeyExW(software, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(software);
    // Only right below SOFTWARE: elsewhere it is a name like any other.
    HKEY other = create(HKEY_CURRENT_USER, L"Halvern\\Wow6432Node");
    RegCloseKey(other);
    LONG error = 0;
    readText(HKEY_CURRENT_USER, L"Halvern", L"x", &error);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Halvern"), ERROR_ACCESS_DENIED) << "it has its Wow6432Node subkey";
    // Deleting through the step removes the real key, as the read without the step then shows.
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Halvern"), ERROR_SUCCESS);
    readText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting", L"AppPath", &error);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

// HKEY_CLASSES_ROOT over a user's classes and the machine's: what each call reads and where each
// write lands.
TEST_F(RegistryTest, TheClassesRootMergesTheUsersClassesOverTheMachines) {
    // Sets up {A} in both hives, with a default value in each and ThreadingModel in the machine's
    // alone, and {B} in the user's alone. The checks below depend on this split.
    HKEY machine = create(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\{A}\\InprocServer32");
    ASSERT_EQ(setText(machine, nullptr, L"machine.dll"), ERROR_SUCCESS);
    ASSERT_EQ(setText(machine, L"ThreadingModel", L"Apartment"), ERROR_SUCCESS);
    RegCloseKey(machine);
    HKEY user = create(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{A}\\InprocServer32");
    ASSERT_EQ(setText(user, nullptr, L"user.dll"), ERROR_SUCCESS);
    RegCloseKey(user);
    HKEY onlyUser = create(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{B}");
    RegCloseKey(onlyUser);

    EXPECT_EQ(readText(HKEY_CLASSES_ROOT, L"CLSID\\{A}\\InprocServer32", nullptr), L"user.dll") << "the user's first";
    EXPECT_EQ(readText(HKEY_CLASSES_ROOT, L"clsid\\{a}\\InprocServer32", L"ThreadingModel"), L"Apartment")
        << "a value the user's key lacks comes from the machine's";
    HKEY clsid = nullptr;
    // Kept open to the end, so that later calls also go through a view handle with a relative
    // path, not just through the root.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_ALL_ACCESS, &clsid), ERROR_SUCCESS);
    std::vector<std::wstring> listed;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        DWORD length = 64;
        if (RegEnumKeyExW(clsid, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        listed.push_back(name);
    }
    // {A} comes from both hives and {B} from one; sorted by name, they give two entries.
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"{A}", L"{B}"})) << "each key once";
    HKEY server = nullptr;
    ASSERT_EQ(RegOpenKeyExW(clsid, L"{A}\\InprocServer32", 0, KEY_ALL_ACCESS, &server), ERROR_SUCCESS);
    std::vector<std::wstring> values;
    for (DWORD i = 0;; ++i) {
        DWORD length = 64;
        if (RegEnumValueW(server, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        values.push_back(name);
    }
    // The user's default value comes first and hides the machine's; ThreadingModel then follows
    // from the machine's key.
    EXPECT_EQ(values, (std::vector<std::wstring>{L"", L"ThreadingModel"})) << "the default value once";
    RegCloseKey(server);

    // Writes: into the user's key where it has one, else the machine's; a new key beside its parent.
    HKEY created = nullptr;
    // The nearest parent, {B}, is in the user's hive alone, so Version must be made there; the
    // machine's hive is checked for its absence below.
    ASSERT_EQ(RegCreateKeyExW(clsid, L"{B}\\Version", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(setText(created, nullptr, L"1.0"), ERROR_SUCCESS);
    RegCloseKey(created);
    ASSERT_EQ(RegCreateKeyExW(clsid, L"{C}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(setText(created, nullptr, L"new"), ERROR_SUCCESS);
    RegCloseKey(created);
    EXPECT_EQ(readText(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{B}\\Version", nullptr), L"1.0");
    EXPECT_EQ(readText(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{C}", nullptr), L"new")
        << "CLSID exists in both; the user's wins as the nearest parent";
    LONG error = 0;
    readText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\{B}\\Version", nullptr, &error);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    HKEY machineOnly = create(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Machine.Only");
    RegCloseKey(machineOnly);
    HKEY viaView = nullptr;
    // No user key exists at this path, so the write through the view has to fall through to the
    // machine's hive.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Machine.Only", 0, KEY_ALL_ACCESS, &viaView), ERROR_SUCCESS);
    ASSERT_EQ(setText(viaView, L"Kind", L"m"), ERROR_SUCCESS);
    RegCloseKey(viaView);
    EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Machine.Only", L"Kind"), L"m");

    // Deleting through the view removes the key from both halves.
    EXPECT_EQ(RegDeleteKeyW(clsid, L"{A}"), ERROR_ACCESS_DENIED) << "it has subkeys";
    EXPECT_EQ(RegDeleteTreeW(clsid, L"{A}"), ERROR_SUCCESS);
    readText(HKEY_CLASSES_ROOT, L"CLSID\\{A}\\InprocServer32", nullptr, &error);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    readText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\{A}", nullptr, &error);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"CLSID\\{B}\\Version"), ERROR_SUCCESS);
    // The first delete removed the key from the one hive that had it; now neither has it.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"CLSID\\{B}\\Version"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(clsid), ERROR_SUCCESS);
    // Closing took the handle out of use, so a second close no longer knows it.
    EXPECT_EQ(RegCloseKey(clsid), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, ErrorsAreWin32Numbers) {
    HKEY key = create(HKEY_CURRENT_USER, L"A\\B");
    // Stands for a handle that no call gave out.
    HKEY missing = reinterpret_cast<HKEY>(1);
    HKEY readOnly = nullptr;
    // Opened before the table, because the calls inside the table run as it is filled, from top to
    // bottom; the loop after it just compares results.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"A\\B", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    HKEY opened = nullptr;
    struct Case {
        const char* what;
        LONG result;
        LONG expected;
    } cases[] = {
        {"open missing", RegOpenKeyExW(HKEY_CURRENT_USER, L"A\\C", 0, KEY_READ, &opened),
         ERROR_FILE_NOT_FOUND},
        {"query missing", RegQueryValueExW(key, L"none", nullptr, nullptr, nullptr, nullptr),
         ERROR_FILE_NOT_FOUND},
        {"delete missing value", RegDeleteValueW(key, L"none"), ERROR_FILE_NOT_FOUND},
        {"delete key with subkeys", RegDeleteKeyW(HKEY_CURRENT_USER, L"A"), ERROR_ACCESS_DENIED},
        {"delete missing key", RegDeleteKeyW(HKEY_CURRENT_USER, L"A\\X"), ERROR_FILE_NOT_FOUND},
        {"write on a read handle", setText(readOnly, L"v", L"x"), ERROR_ACCESS_DENIED},
        {"create below a read handle",
         RegCreateKeyExW(readOnly, L"C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
         ERROR_ACCESS_DENIED},
        {"unknown handle", RegQueryValueExW(missing, L"v", nullptr, nullptr, nullptr, nullptr),
         ERROR_INVALID_HANDLE},
        {"a class neither hive holds", RegOpenKeyExW(HKEY_CLASSES_ROOT, L"x", 0, KEY_READ, &opened),
         ERROR_FILE_NOT_FOUND},
        {"no result", RegOpenKeyExW(HKEY_CURRENT_USER, L"A", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER},
        {"long key name",
         RegCreateKeyExW(HKEY_CURRENT_USER, std::wstring(256, L'k').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                         nullptr, &opened, nullptr),
         ERROR_INVALID_PARAMETER},
    };
    // The long name has 256 characters, one more than the 255 a registry key name may have.
    for (const Case& k : cases) EXPECT_EQ(k.result, k.expected) << k.what;

    // Gives the key a value first, so that the failing read after the delete comes from the
    // missing key and not from a missing value.
    ASSERT_EQ(setText(key, L"v", L"x"), ERROR_SUCCESS);
    // Deletes the key by a path in another case while two handles to it are open.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"a\\b"), ERROR_SUCCESS);
    // A handle of a deleted key stays open but reaches nothing.
    EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(setText(key, L"v", L"x"), ERROR_KEY_DELETED);
    // A handle to a deleted key still has to be closed, and can be closed once.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
}

// Opening a path looks at all its parts at once: every way a part can fail or differ in case.
TEST_F(RegistryTest, OpeningADeepPathFindsEachPartOrNone) {
    HKEY leaf = create(HKEY_CURRENT_USER, L"Deep\\Één\\Two\\Three");
    ASSERT_EQ(setText(leaf, L"v", L"leaf"), ERROR_SUCCESS);
    RegCloseKey(leaf);
    // A neighbour whose name begins with "Two" and which also has a Three below it, so matching by
    // the start of a name would find the wrong key. It has no value, so reading "leaf" proves
    // which key was opened.
    HKEY sibling = create(HKEY_CURRENT_USER, L"Deep\\Één\\Twofold\\Three");
    RegCloseKey(sibling);
    HKEY deep = nullptr;
    // Start for the cases with relative paths. From here "Deep\Één" must fail, since the path is
    // taken from the handle and not from the root.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Deep", 0, KEY_READ, &deep), ERROR_SUCCESS);
    struct Case {
        HKEY from;
        const wchar_t* path;
        LONG expected;
    } cases[] = {
        {HKEY_CURRENT_USER, L"deep\\ÉÉN\\two\\THREE", ERROR_SUCCESS},
        {HKEY_CURRENT_USER, L"\\Deep\\\\Één\\Two\\Three\\", ERROR_SUCCESS},
        {deep, L"Één\\Two\\Three", ERROR_SUCCESS},
        {HKEY_CURRENT_USER, L"Deep\\Één\\Tw\\Three", ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, L"Deep\\Één\\Two\\Three\\Four", ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, L"Deep\\Missing\\Two\\Three", ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, L"Three", ERROR_FILE_NOT_FOUND},
        {deep, L"Deep\\Één", ERROR_FILE_NOT_FOUND},
    };
    // The cases that succeed differ in case, also beyond ASCII, or carry extra backslashes in
    // front, between and behind; the others miss at the end, in the middle or at the first part.
    for (const Case& c : cases) {
        HKEY opened = nullptr;
        EXPECT_EQ(RegOpenKeyExW(c.from, c.path, 0, KEY_READ, &opened), c.expected) << "case " << (&c - cases);
        // A failed open leaves the handle null, and there is then no value to compare.
        if (opened == nullptr) continue;
        wchar_t text[16];
        DWORD size = sizeof(text);
        EXPECT_EQ(RegQueryValueExW(opened, L"V", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size), ERROR_SUCCESS);
        EXPECT_STREQ(text, L"leaf");
        RegCloseKey(opened);
    }
    // Below a handle whose key was deleted nothing is found.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Deep"), ERROR_SUCCESS);
    HKEY opened = nullptr;
    // The error differs from that of a missing subkey: the key behind the handle itself is gone.
    EXPECT_EQ(RegOpenKeyExW(deep, L"Één", 0, KEY_READ, &opened), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(deep), ERROR_SUCCESS);
}

TEST_F(RegistryTest, CreateReportsDispositionAndEnumerationsListInOrder) {
    DWORD disposition = 0;
    HKEY key = create(HKEY_CURRENT_USER, L"Enum", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // The same name in capitals finds the key just made, so the disposition changes from created
    // to opened.
    RegCloseKey(create(HKEY_CURRENT_USER, L"ENUM", KEY_ALL_ACCESS, &disposition));
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // Created out of order on purpose: subkeys must be listed by name, values in the order in
    // which they were first set.
    for (const wchar_t* sub : {L"beta", L"Alpha", L"gamma"}) RegCloseKey(create(key, sub));
    for (const wchar_t* value : {L"z", L"a", L"m"}) ASSERT_EQ(setText(key, value, L"1"), ERROR_SUCCESS);

    std::vector<std::wstring> keys, values;
    wchar_t name[64];
    DWORD length = 64;
    // Each call overwrites length with the length of the name found, so the room is put back to 64
    // inside the argument.
    for (DWORD i = 0;
         RegEnumKeyExW(key, i, name, &(length = 64), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i)
        keys.push_back(name);
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"Alpha", L"beta", L"gamma"}));
    EXPECT_EQ(RegEnumKeyExW(key, 3, name, &(length = 64), nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    // "Alpha" has 5 characters and needs 6 with its terminator, so room for 5 is one short.
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &(length = 5), nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    DWORD type = 0;
    for (DWORD i = 0;
         RegEnumValueW(key, i, name, &(length = 64), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS; ++i)
        values.push_back(name);
    EXPECT_EQ(values, (std::vector<std::wstring>{L"z", L"a", L"m"}));
    BYTE data[2];
    DWORD size = sizeof(data);
    // The text "1" takes 2 wide characters, more than the 2 bytes offered; the size needed is
    // reported along with the error, as in a direct query.
    EXPECT_EQ(RegEnumValueW(key, 0, name, &(length = 64), nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 2 * sizeof(wchar_t));

    EXPECT_EQ(RegDeleteTreeW(key, nullptr), ERROR_SUCCESS);  // everything below, the key stays
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &(length = 64), nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumValueW(key, 0, name, &(length = 64), nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    // Makes three levels in one call, so that the tree delete has to go down more than one step.
    RegCloseKey(create(key, L"deep\\er\\still"));
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"enum"), ERROR_SUCCESS);
    // Deleting by path takes the key itself too, unlike the call with a null subkey above, so the
    // handle still open now finds it deleted.
    EXPECT_EQ(RegQueryValueExW(key, L"z", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(key);
}

// Runs the helper program as a second process; its exit code, or -1.
int runHelper(std::vector<std::string> args) {
    // The program's path becomes the first argument, as a program expects of its argv[0].
    args.insert(args.begin(), REGISTRY_HELPER);
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        // The pointers lead into args, which must not change from here on; execv also needs the
        // null that closes the list.
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached just when execv fails. _exit leaves at once, without running the exit handlers
        // and flushing the buffers copied from the test process.
        _exit(127);
    }
    int status = 0;
    // A failed fork, a failed wait and a helper ended by a signal all give -1, which no exit code
    // can equal.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(RegistryTest, AValueWrittenByOneProcessIsReadByAnother) {
    HKEY key = create(HKEY_CURRENT_USER, L"Software\\Shared");
    ASSERT_EQ(setText(key, L"FromParent", L"parent ä"), ERROR_SUCCESS);
    // The helper opens the store for itself, and path and name are passed in another case; the
    // text travels as UTF-8.
    EXPECT_EQ(runHelper({"expect-text", "software\\SHARED", "fromparent", "parent ä"}), 0);
    // Exit code 4 means that the value was found but differs, which shows that the 0 above rests
    // on a real comparison.
    EXPECT_EQ(runHelper({"expect-text", "Software\\Shared", "FromParent", "other"}), 4);
    ASSERT_EQ(runHelper({"set-dword", "Software\\Shared", "FromChild", "77"}), 0);
    DWORD v = 0, size = sizeof(v), type = 0;
    // Read through the handle opened before the helper wrote and without reopening the registry,
    // so a value from another process must be noticed by an open store.
    ASSERT_EQ(RegQueryValueExW(key, L"FromChild", nullptr, &type, reinterpret_cast<LPBYTE>(&v), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(v, 77u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ProcessesWritingAtOnceLoseNothing) {
    const int count = 30;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // The helper waits on the pipe, so both writers start together.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child just reads from the pipe. Were its copy of the writing end left open, the
        // helper's read could not see the end of the pipe if the parent went away.
        close(go[1]);
        // The reading end stays open across execl, so its number is enough for the helper to find
        // it.
        std::string fd = std::to_string(go[0]), n = std::to_string(count);
        execl(REGISTRY_HELPER, REGISTRY_HELPER, "load", fd.c_str(), "child", n.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(go[0]);
    // One byte lets the helper go. It waits in the pipe if the helper is not reading yet, so no
    // start signal is lost.
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    for (int i = 0; i < count; ++i) {
        std::wstring path = L"Software\\Load\\parent" + std::to_wstring(i);
        HKEY k = create(HKEY_CURRENT_USER, path.c_str());
        EXPECT_EQ(setText(k, L"v", L"parent"), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    int status = 0;
    // Waiting comes before the check, so that both writers are done when the keys are counted.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Another exit code tells which step failed in the helper: 2 the pipe, 3 creating a key, 4
    // setting a value.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // 30 keys from each writer, 60 in all; each must exist and hold its writer's own prefix.
    for (int i = 0; i < count; ++i) {
        for (const wchar_t* prefix : {L"child", L"parent"}) {
            std::wstring path = std::wstring(L"Software\\Load\\") + prefix + std::to_wstring(i);
            EXPECT_EQ(readText(HKEY_CURRENT_USER, path.c_str(), L"v"), prefix);
        }
    }
}

}  // namespace

namespace {
// Adds nothing to the fixture; it gives the test below a suite name of its own.
class RegistryDenyWriteTest : public RegistryTest {};

TEST_F(RegistryDenyWriteTest, DeniedKeysRefuseEveryWriteAndStillRead) {
    // Written before the rule is set, so that there is something to read and to try to change
    // under a denied key.
    HKEY setting = create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvern\\Setting");
    ASSERT_EQ(ERROR_SUCCESS, setText(setting, L"Kept", L"before"));
    // Two rules separated by a semicolon, with a short and a long root name, mixed case and a
    // trailing backslash. The registry is not reopened afterwards, so the rule must take effect on
    // stores already open.
    testkit::ScopedEnv deny("ZIVRA_REGISTRY_DENY_WRITE", "hklm\\software;HKEY_CURRENT_USER\\Software\\Denied\\");
    struct Case {
        const char* what;
        // Held as a function so that the call runs when the loop reaches it, not while the table
        // is filled.
        std::function<LONG()> call;
        LONG expected;
    };
    // Opening a denied key for reading alone must still succeed.
    HKEY readOnly = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvern\\Setting", 0, KEY_QUERY_VALUE, &readOnly));
    // Creating (or opening) a key for writing, the handle closed again: only the answer counts.
    const auto createForWriting = [](HKEY root, const wchar_t* path) {
        HKEY k = nullptr;
        const LONG e = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr);
        if (k != nullptr) RegCloseKey(k);
        return e;
    };
    // Reading answers 0 for the expected text, which is ERROR_SUCCESS. The allowed cases mark the
    // limits of a rule: another branch of the machine's hive, and "DeniedNot", which shares the
    // letters of "Denied" but is a different part of the path.
    const Case cases[] = {
        {"create below a denied key", [&] { return createForWriting(HKEY_LOCAL_MACHINE, L"Software\\New"); },
         ERROR_ACCESS_DENIED},
        {"open a denied key for writing",
         [] {
             HKEY k = nullptr;
             LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvern\\Setting", 0, KEY_SET_VALUE, &k);
             if (k != nullptr) RegCloseKey(k);
             return e;
         },
         ERROR_ACCESS_DENIED},
        {"delete a denied key", [] { return RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvern"); },
         ERROR_ACCESS_DENIED},
        {"read a denied key", [&] { return readText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvern\\Setting", L"Kept") == L"before" ? 0 : 1; },
         ERROR_SUCCESS},
        {"a key beside the denied one", [&] { return createForWriting(HKEY_LOCAL_MACHINE, L"SYSTEM\\Services"); },
         ERROR_SUCCESS},
        {"a name that only starts like the denied one",
         [&] { return createForWriting(HKEY_CURRENT_USER, L"Software\\DeniedNot"); }, ERROR_SUCCESS},
        {"the user hive's denied key", [&] { return createForWriting(HKEY_CURRENT_USER, L"software\\denied\\x"); },
         ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.call()) << c.what;
    // A handle opened for writing before the rule came is refused too.
    EXPECT_EQ(ERROR_ACCESS_DENIED, setText(setting, L"Kept", L"after"));
    // Both changes go through the handle opened with full access before the rule, so the rule has
    // to be checked at the write and not just at the open.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueW(setting, L"Kept"));
    // The old text is still there, so the refused write and the refused delete changed nothing.
    EXPECT_EQ(L"before", readText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvern\\Setting", L"Kept"));
    RegCloseKey(setting);
    RegCloseKey(readOnly);
}
}  // namespace
