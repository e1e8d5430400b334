// Libraries at run time: outside libraries from the install folder only and never one that others
// may change; the built-in system modules; the shipped device-information library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/loader/Loader.h"
#include "platform/loader/Resources.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/usnjournal/UsnJournal.h"
#include "platform/win/LastError.h"
#include "tools/testkit/TempDir.h"

namespace {

// GetProcAddress returns an untyped address, so the compiler cannot check these signatures against
// the exports they are cast to. A change to an export's parameters has to be repeated here by
// hand.
typedef int (*ProbeFunction)(const char*);
typedef BOOL (*IsUserAnAdminFunction)();
typedef unsigned char (*DeviceInfoFunction)(const char*, char*, int, int*);

// The tests copy this library into a folder of their own instead of loading it where the build put
// it, so they can give it the mode and the place a case needs.
const std::string kProbe = std::string(ZIVRA_TESTLIBS_DIR) + "/probe/Probe.dll";

// Puts a library in place with exactly the given mode. chmod sets the bits regardless of the
// umask, so 0775 really leaves the file writable by its group. Returns false if the copy or the
// chmod fails.
bool copyWithMode(const std::string& from, const std::string& to, unsigned mode) {
    std::error_code error;
    // copy_file refuses an existing target by default, so an earlier copy has to go first. The
    // result of the removal does not matter, because copy_file sets the error code afresh.
    std::filesystem::remove(to, error);
    std::filesystem::copy_file(from, to, error);
    return !error && chmod(to.c_str(), mode) == 0;
}

class LoaderTest : public testing::Test {
protected:
    // install_ takes its value from dir_, so dir_ has to stay declared before it: members are
    // built in order of declaration and destroyed in reverse, which also ends the variable's scope
    // before that of the folder it names.
    LoaderTest() : install_("ZIVRA_INSTALL_DIR", dir_.sub("install")) {}
    void SetUp() override {
        std::filesystem::create_directories(dir_.sub("install"));
        std::filesystem::create_directories(dir_.sub("work"));
        // A umask such as 002 would create the folder as 0775, and a folder that others may write
        // makes loads fail with ERROR_ACCESS_DENIED. The fixed mode keeps the tests independent of
        // the umask.
        chmod(dir_.sub("install").c_str(), 0755);
    }
    testkit::TempDir dir_;
    testkit::ScopedEnv install_;
};

// Runs a table of cases, each in fresh folders: prepare builds the situation, LoadLibraryW is
// called once, and either the exact error or a working export is expected.
TEST_F(LoaderTest, OutsideLibrariesComeFromTheInstallFolderAloneAndOnlyWhenNobodyElseCanChangeThem) {
    struct Case {
        const char* what;
        // Returns false when the situation could not be built, which stops the test instead of
        // letting a failed setup pass for a refused load.
        std::function<bool(const std::string& install, const std::string& work)> prepare;
        const wchar_t* name;
        DWORD error;  // 0: loads
    };
    const Case cases[] = {
        {"in the install folder",
         [](const std::string& install, const std::string&) {
             return copyWithMode(kProbe, install + "/Probe.dll", 0755);
         },
         L"Probe.dll", 0},
        {"another folder written before the name does not count",
         [](const std::string& install, const std::string&) {
             // Mode 0644 also shows that the file needs no execute permission to be loaded.
             return copyWithMode(kProbe, install + "/Probe.dll", 0644);
         },
         L"C:\\elsewhere\\Probe.dll", 0},
        {"letter case of the name aside",
         [](const std::string& install, const std::string&) {
             // The file on disk is Probe.dll while the request is PROBE.DLL, so on a file system
             // that tells case apart an exact lookup of the requested name would miss it.
             return copyWithMode(kProbe, install + "/Probe.dll", 0755);
         },
         L"PROBE.DLL", 0},
        {"only in the working folder",
         [](const std::string&, const std::string& work) {
             // Makes the folder that holds the library the current one. A loader that searched the
             // current folder would succeed here, so ERROR_MOD_NOT_FOUND proves that it does not.
             return copyWithMode(kProbe, work + "/Probe.dll", 0755) && chdir(work.c_str()) == 0;
         },
         L"Probe.dll", ERROR_MOD_NOT_FOUND},
        {"group may write the file",
         [](const std::string& install, const std::string&) {
             // 0775 differs from the accepted 0755 by the group's write bit alone, so the refusal
             // can have no other cause.
             return copyWithMode(kProbe, install + "/Probe.dll", 0775);
         },
         L"Probe.dll", ERROR_ACCESS_DENIED},
        {"others may write the file",
         [](const std::string& install, const std::string&) {
             // 0757 adds just the write bit for others; the group still may not write.
             return copyWithMode(kProbe, install + "/Probe.dll", 0757);
         },
         L"Probe.dll", ERROR_ACCESS_DENIED},
        {"others may write the folder",
         [](const std::string& install, const std::string&) {
             // The file's own mode is acceptable here. Whoever may write the folder could replace
             // the file, so the folder's mode has to count too.
             return copyWithMode(kProbe, install + "/Probe.dll", 0755) && chmod(install.c_str(), 0777) == 0;
         },
         L"Probe.dll", ERROR_ACCESS_DENIED},
        {"a symbolic link to a library elsewhere",
         [](const std::string& install, const std::string& work) {
             // The link is made before its target exists, which symlinks allow. The target then
             // gets the acceptable mode 0755, so what is refused is the link and not the
             // permissions of the file behind it.
             std::error_code error;
             std::filesystem::create_symlink(work + "/Real.dll", install + "/Probe.dll", error);
             return !error && copyWithMode(kProbe, work + "/Real.dll", 0755);
         },
         L"Probe.dll", ERROR_ACCESS_DENIED},
        {"owned by another user",
         [](const std::string& install, const std::string&) {
             // Giving a file away needs root. For an ordinary user the chown is skipped and the
             // case expects error 0, which makes it a plain successful load.
             return copyWithMode(kProbe, install + "/Probe.dll", 0755) &&
                    (geteuid() != 0 || chown((install + "/Probe.dll").c_str(), 65534, 65534) == 0);
         },
         L"Probe.dll", geteuid() == 0 ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : 0u},
        {"not a library",
         [](const std::string& install, const std::string&) {
             // The mode is one that passes the permission checks, so the load gets as far as the
             // content and fails with ERROR_BAD_EXE_FORMAT rather than ERROR_ACCESS_DENIED.
             return testkit::writeFile(install + "/Probe.dll", "MZ not really") &&
                    chmod((install + "/Probe.dll").c_str(), 0644) == 0;
         },
         L"Probe.dll", ERROR_BAD_EXE_FORMAT},
        {"nothing there", [](const std::string&, const std::string&) { return true; }, L"Probe.dll",
         ERROR_MOD_NOT_FOUND},
    };
    // One case changes the current folder of the whole process, so the starting folder is kept
    // here and restored after each load.
    char old[4096];
    ASSERT_NE(nullptr, getcwd(old, sizeof(old)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        std::filesystem::create_directories(dir.sub("install"));
        std::filesystem::create_directories(dir.sub("work"));
        chmod(dir.sub("install").c_str(), 0755);
        // Overrides the fixture's install folder for this one case, so no file or mode left by an
        // earlier case can influence it.
        testkit::ScopedEnv install("ZIVRA_INSTALL_DIR", dir.sub("install"));
        ASSERT_TRUE(c.prepare(dir.sub("install"), dir.sub("work")));
        // Clears the thread's last error, so a value left by the previous case cannot be taken for
        // the result of this load.
        SetLastError(0);
        HMODULE module = LoadLibraryW(c.name);
        // Read directly after the load, before chdir and the assertions get a chance to change the
        // last error.
        const DWORD error = GetLastError();
        ASSERT_EQ(0, chdir(old));
        if (c.error != 0) {
            EXPECT_EQ(nullptr, module);
            EXPECT_EQ(c.error, error);
            continue;
        }
        ASSERT_NE(nullptr, module) << error;
        auto probe = reinterpret_cast<ProbeFunction>(GetProcAddress(module, "probe_answer"));
        ASSERT_NE(nullptr, probe);
        // probe_answer returns 40 plus the length of its text: "abc" has 3 characters, so 43. The
        // right number shows that the code really ran, not merely that an address was found.
        EXPECT_EQ(43, probe("abc"));
        EXPECT_TRUE(FreeLibrary(module));
    }
}

TEST_F(LoaderTest, ExportsAreTheLibrarysOwnAndHandlesCountTheirUses) {
    ASSERT_TRUE(copyWithMode(kProbe, dir_.sub("install/Probe.dll"), 0755));
    HMODULE first = LoadLibraryW(L"Probe.dll");
    ASSERT_NE(nullptr, first);
    // A different folder and the narrow-character call still lead to the library already loaded.
    // This is its second use, so it takes two FreeLibrary calls to unload it.
    HMODULE second = LoadLibraryA("C:\\any\\Probe.dll");
    EXPECT_EQ(first, second) << "a loaded library gives the same handle";
    struct Case {
        const char* name;
        bool found;
    };
    // The probe library itself calls malloc, so a lookup that also searches a library's
    // dependencies, as dlsym does, would find it. probe_hidden exists in the library but is not
    // exported.
    const Case cases[] = {
        {"probe_answer", true},
        {"probe_hidden", false},  // not exported
        {"malloc", false},        // the C library's, not the library's own
        {"no_such_export", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FARPROC address = GetProcAddress(first, c.name);
        EXPECT_EQ(c.found, address != nullptr);
        if (!c.found) {
            EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
        }
    }
    // Gives back the first of two uses. The value of both handles is the same, so it does not
    // matter which variable is freed first.
    EXPECT_TRUE(FreeLibrary(first));
    // One use left: still loaded and callable.
    auto probe = reinterpret_cast<ProbeFunction>(GetProcAddress(second, "probe_answer"));
    ASSERT_NE(nullptr, probe);
    // Empty text adds nothing to the 40.
    EXPECT_EQ(40, probe(""));
    EXPECT_TRUE(FreeLibrary(second));
    // Gone with its last use: the handle is stale and is never handed out again.
    EXPECT_EQ(nullptr, GetProcAddress(second, "probe_answer"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(FreeLibrary(second));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    // The file is still in the install folder, so this is a new load of the same library. The
    // different handle is what keeps an old copy of the first one from reaching it.
    HMODULE again = LoadLibraryW(L"Probe.dll");
    ASSERT_NE(nullptr, again);
    EXPECT_NE(first, again);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_EQ(nullptr, GetProcAddress(nullptr, "probe_answer"));
    // An empty name is reported as a bad parameter, distinct from a well-formed name that is not
    // found.
    EXPECT_EQ(nullptr, LoadLibraryW(L""));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(LoaderTest, ALibraryLoadedLaterIsNeverTakenForOneLoadedBefore) {
    ASSERT_TRUE(copyWithMode(kProbe, dir_.sub("install/Probe.dll"), 0755));
    HMODULE probe = LoadLibraryW(L"Probe.dll");
    ASSERT_NE(nullptr, probe);
    // Another library under the name the loader used a moment ago must never come back as the first.
    ASSERT_TRUE(copyWithMode(std::string(ZIVRA_TESTLIBS_DIR) + "/quillet-fail/Quillet.dll",
                             dir_.sub("install/Quillet.dll"), 0755));
    // Both libraries are loaded at this point, so their handles must differ.
    HMODULE other = LoadLibraryW(L"Quillet.dll");
    ASSERT_NE(nullptr, other);
    EXPECT_NE(probe, other);
    // Looking for one library's export and for the other's absence proves which library the handle
    // stands for. The device function is not called, so a variant that answers with failure is
    // enough.
    EXPECT_NE(nullptr, GetProcAddress(other, "quillet_device_get_info"));
    EXPECT_EQ(nullptr, GetProcAddress(other, "probe_answer"));
    EXPECT_TRUE(FreeLibrary(other));
    EXPECT_TRUE(FreeLibrary(probe));
}

// A library's entry point runs once at its first load and once at its last free; a refusal fails
// the load and leaves nothing loaded.
TEST_F(LoaderTest, EntryPointsRunAtTheFirstLoadAndTheLastFree) {
    ASSERT_TRUE(copyWithMode(std::string(ZIVRA_TESTLIBS_DIR) + "/resourceful/Resourceful.dll",
                             dir_.sub("install") + "/Resourceful.dll", 0755));
    const std::string log = dir_.sub("entries.log");
    // Has to be set before the first load, because the library's entry point writes its line to
    // this file while it is being loaded.
    testkit::ScopedEnv logged("LOADER_ENTRY_LOG", log);
    // The count is compared with this value at the end instead of with zero, so libraries that
    // were loaded earlier do not matter.
    const size_t before = zplat::loadedLibraryCount();
    HMODULE first = LoadLibraryW(L"Resourceful.dll");
    ASSERT_NE(first, nullptr);
    HMODULE second = LoadLibraryW(L"C:\\somewhere\\RESOURCEFUL.DLL");
    EXPECT_EQ(second, first);
    EXPECT_EQ(testkit::readFile(log), "attach\n") << "once for both loads";
    // If this lookup added a use, the two FreeLibrary calls further down would not unload the
    // library and the detach line would be missing.
    EXPECT_EQ(GetModuleHandleW(L"resourceful.dll"), first) << "by name, without a use more";

    // The module of an address inside it, and the file it came from.
    FARPROC marker = GetProcAddress(first, "resourceful_marker");
    ASSERT_NE(marker, nullptr);
    HMODULE owner = nullptr;
    // With the from-address flag the name parameter carries an address instead of text, hence the
    // cast. The unchanged-refcount flag keeps the number of uses at two.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(marker), &owner));
    EXPECT_EQ(owner, first);
    HMODULE program = reinterpret_cast<HMODULE>(1);
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&copyWithMode),
                                    &program));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << "the program itself is no loaded library";
    wchar_t path[1024];
    const DWORD n = GetModuleFileNameW(first, path, 1024);
    ASSERT_GT(n, 0u);
    // The returned length leaves out the terminating null, so the string is built from exactly n
    // characters.
    const std::wstring name(path, n);
    // The backslash, the 11 letters of Resourceful and the 4 characters of .dll make 16, so this
    // compares the last part of the path together with its separator.
    EXPECT_EQ(name.substr(name.size() - 16), L"\\Resourceful.dll") << "the file in the install folder";

    // One of the two uses remains, so no detach may be logged yet.
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(testkit::readFile(log), "attach\n");
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(testkit::readFile(log), "attach\ndetach\n");
    EXPECT_EQ(GetModuleFileNameW(first, path, 1024), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // The log variable is still set, so the refused load adds a third line to the same file: the
    // entry point does run, and its refusal becomes ERROR_DLL_INIT_FAILED.
    testkit::ScopedEnv refuse("LOADER_ENTRY_FAIL", "1");
    EXPECT_EQ(LoadLibraryW(L"Resourceful.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(zplat::loadedLibraryCount(), before) << "a refused library is unloaded again";
    EXPECT_EQ(testkit::readFile(log), "attach\ndetach\nattach\n") << "no detach after a refused attach";
}

// Resources by type and name, each a number or a text without regard to letter case.
TEST_F(LoaderTest, ResourcesAreFoundByTypeAndName) {
    ASSERT_TRUE(copyWithMode(std::string(ZIVRA_TESTLIBS_DIR) + "/resourceful/Resourceful.dll",
                             dir_.sub("install") + "/Resourceful.dll", 0755));
    ASSERT_TRUE(copyWithMode(kProbe, dir_.sub("install") + "/Probe.dll", 0755));
    HMODULE module = LoadLibraryW(L"Resourceful.dll");
    HMODULE plain = LoadLibraryW(L"Probe.dll");
    ASSERT_NE(module, nullptr);
    ASSERT_NE(plain, nullptr);
    // The sizes follow from the file formats. A bitmap loses its 14-byte file header: 70 - 14 =
    // 56. An icon group has a 6-byte header and 14 bytes per image: 34 for two. A 16 by 16 image
    // has a 40-byte header, 1024 bytes of colour and a mask of 16 rows padded to 4 bytes: 1128
    // together.
    struct Case {
        const char* what;
        HMODULE module;
        LPCWSTR name;
        LPCWSTR type;
        DWORD size;   // 0: not found
        // The codes tell how far the search got: an invalid handle, a module with no resources, a
        // type the module lacks, or a known type without that name.
        DWORD error;  // when not found
    } cases[] = {
        {"a bitmap keeps its DIB", module, MAKEINTRESOURCEW(7), RT_BITMAP, 70 - 14, 0},
        {"a number written as text", module, L"#7", RT_BITMAP, 70 - 14, 0},
        {"a name and type by text", module, L"note", L"xml", 37, 0},
        {"an icon group of two images", module, MAKEINTRESOURCEW(9), RT_GROUP_ICON, 6 + 2 * 14, 0},
        {"its first image", module, MAKEINTRESOURCEW(1), RT_ICON, 40 + 16 * 16 * 4 + 16 * 4, 0},
        {"its second image", module, MAKEINTRESOURCEW(2), RT_ICON, 40 + 32 * 32 * 4 + 32 * 4, 0},
        {"a missing name", module, MAKEINTRESOURCEW(8), RT_BITMAP, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"a missing type", module, MAKEINTRESOURCEW(7), L"REGISTRY", 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"a module without resources", plain, MAKEINTRESOURCEW(7), RT_BITMAP, 0, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"a handle that is not loaded", reinterpret_cast<HMODULE>(0x1234), MAKEINTRESOURCEW(7), RT_BITMAP, 0,
         ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        HRSRC found = FindResourceW(c.module, c.name, c.type);
        // Zero marks a case that must not be found, so a resource of length zero cannot be
        // described in this table.
        if (c.size == 0) {
            EXPECT_EQ(found, nullptr) << c.what;
            EXPECT_EQ(GetLastError(), c.error) << c.what;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.what;
        EXPECT_EQ(SizeofResource(c.module, found), c.size) << c.what;
        EXPECT_NE(LockResource(LoadResource(c.module, found)), nullptr) << c.what;
    }
    // The table asks for note and xml in small letters and this line for capitals; both must reach
    // the same resource.
    HRSRC note = FindResourceW(module, L"NOTE", L"XML");
    const char* text = static_cast<const char*>(LockResource(LoadResource(module, note)));
    // Resource data is plain bytes without a promised terminating null, so the length has to come
    // from SizeofResource. The text is 37 bytes long, as in the table.
    EXPECT_EQ(std::string(text, SizeofResource(module, note)), "<note lang=\"en\">resource text</note>\n");
    EXPECT_TRUE(FreeLibrary(plain));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(7), RT_BITMAP), nullptr) << "gone with the module";
}

TEST_F(LoaderTest, SystemModulesAreBuiltIn) {
    struct Case {
        const wchar_t* module;
        const char* name;
        void* expected;  // null: only present
    };
    // Nothing is copied into the install folder for this test, so these modules are found without
    // a file there. The folder in the name and its letter case make no difference.
    const Case cases[] = {
        {L"shell32.dll", "IsUserAnAdmin", nullptr},
        {L"C:\\Windows\\System32\\SHELL32.DLL", "IsUserAnAdmin", nullptr},
        {L"C:\\Windows\\SysWOW64\\shell32.dll", "IsUserAnAdmin", nullptr},
        {L"ntdll.dll", "NtCreateFile", reinterpret_cast<void*>(&NtCreateFile)},
        {L"NTDLL.dll", "NtQueryInformationFile", reinterpret_cast<void*>(&NtQueryInformationFile)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HMODULE module = LoadLibraryW(c.module);
        ASSERT_NE(nullptr, module);
        FARPROC address = GetProcAddress(module, c.name);
        ASSERT_NE(nullptr, address);
        // For the ntdll calls the address must be the very function this program is linked with,
        // not a second copy of it.
        if (c.expected != nullptr) {
            EXPECT_EQ(c.expected, reinterpret_cast<void*>(address));
        }
        EXPECT_EQ(nullptr, GetProcAddress(module, "NoSuchCall"));
        EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
        EXPECT_TRUE(FreeLibrary(module));
    }
}

TEST_F(LoaderTest, TheAdministratorTestFollowsTheEffectiveUser) {
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    ASSERT_NE(nullptr, shell);
    auto isAdmin = reinterpret_cast<IsUserAnAdminFunction>(GetProcAddress(shell, "IsUserAnAdmin"));
    ASSERT_NE(nullptr, isAdmin);
    if (geteuid() == 0) {
        EXPECT_EQ(TRUE, isAdmin());
        // An ordinary account outside sudo and wheel is no administrator.
        ASSERT_EQ(0, setegid(65534));
        ASSERT_EQ(0, seteuid(65534));
        // The answer is kept and checked after root is restored, so a wrong answer is not reported
        // while the process still runs as the other user.
        const BOOL asNobody = isAdmin();
        ASSERT_EQ(0, seteuid(0));
        ASSERT_EQ(0, setegid(0));
        EXPECT_EQ(FALSE, asNobody);
    } else {
        // The answer depends on the groups of the account that runs the tests, so the check goes
        // no further than a proper TRUE or FALSE.
        EXPECT_TRUE(isAdmin() == TRUE || isAdmin() == FALSE);
    }
    FreeLibrary(shell);
}

TEST_F(LoaderTest, TheShippedDeviceLibraryGivesThreeStableValues) {
    ASSERT_TRUE(copyWithMode(ZIVRA_QUILLET_DLL, dir_.sub("install/Quillet.dll"), 0755));
    const char* const properties[] = {"quillet_device_id", "quillet_device_name", "quillet_device_os_version"};
    std::string first[3];
    // The library is freed at the end of a round, so the second round loads it anew. Round 0
    // records the values and round 1 compares with them.
    for (int round = 0; round < 2; ++round) {
        HMODULE library = LoadLibraryW(L"C:\\work\\Quillet.dll");
        ASSERT_NE(nullptr, library);
        auto get = reinterpret_cast<DeviceInfoFunction>(GetProcAddress(library, "quillet_device_get_info"));
        ASSERT_NE(nullptr, get);
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(properties[p]);
            char buffer[1024] = {};
            int count = 0;
            ASSERT_NE(0, get(properties[p], buffer, sizeof(buffer), &count));
            const std::string value = buffer;
            EXPECT_FALSE(value.empty());
            if (round == 0) first[p] = value;
            EXPECT_EQ(first[p], value) << "stable from one loading to the next";
        }
        // Four bytes cannot hold the 36-character id. The call must fail with
        // ERROR_INSUFFICIENT_BUFFER instead of returning a shortened value.
        char small[4] = {};
        int count = 0;
        EXPECT_EQ(0, get("quillet_device_id", small, sizeof(small), &count));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
        char buffer[64] = {};
        // A property name the library does not know is a bad parameter; the 64-byte buffer would
        // have had room for an id.
        EXPECT_EQ(0, get("quillet_device_serial", buffer, sizeof(buffer), &count));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
        FreeLibrary(library);
    }
    char host[256] = {};
    // gethostname need not write a terminating null when it shortens a name. Passing one byte less
    // than the zero-filled array leaves a null at the end either way.
    ASSERT_EQ(0, gethostname(host, sizeof(host) - 1));
    EXPECT_EQ(std::string(host), first[1]);
    // The id is shaped as a GUID and does not give the machine's own id away.
    EXPECT_EQ(36u, first[0].size());
    const std::string machine = testkit::readFile("/etc/machine-id");
    if (machine.size() >= 32) {
        // The first group of a GUID has 8 digits, so a machine id merely rewritten with hyphens
        // would show its first 8 digits unbroken. A longer search text would miss that because of
        // the first hyphen.
        EXPECT_EQ(std::string::npos, first[0].find(machine.substr(0, 8)));
    }
}

// A machine without a machine-id file (containers have none): the id is made once and kept in the
// machine's store, so it stays the same from one loading to the next, and another machine (another
// store) gets another one.
TEST_F(LoaderTest, WithoutAMachineIdFileTheDeviceIdIsMadeOnceAndKept) {
    ASSERT_TRUE(copyWithMode(std::string(ZIVRA_TESTLIBS_DIR) + "/quillet-nomachineid/Quillet.dll",
                             dir_.sub("install/Quillet.dll"), 0755));
    // Plays one run on a machine whose store is the given folder: points the registry there, loads
    // the library, reads the id and frees it. It uses EXPECT and early returns because fatal
    // assertions work only in functions returning void. A failure gives an empty string.
    auto idOnMachine = [&](const std::string& machine) {
        testkit::ScopedEnv registry("ZIVRA_REGISTRY_DIR", dir_.sub(machine));
        // The variable is set first and the registry reopened after it, so that the library's
        // reads and writes go to this machine's store.
        zplat::reopenRegistry();
        HMODULE library = LoadLibraryW(L"C:\\work\\Quillet.dll");
        EXPECT_NE(nullptr, library);
        if (library == nullptr) return std::string();
        auto get = reinterpret_cast<DeviceInfoFunction>(GetProcAddress(library, "quillet_device_get_info"));
        char buffer[1024] = {};
        int count = 0;
        const bool read = get != nullptr && get("quillet_device_id", buffer, sizeof(buffer), &count) != 0;
        EXPECT_TRUE(read) << GetLastError();
        FreeLibrary(library);
        zplat::reopenRegistry();
        return read ? std::string(buffer) : std::string();
    };
    const std::string first = idOnMachine("machine-a");
    // Also rules out the empty string of a failed read, which would otherwise compare equal in the
    // next two checks.
    EXPECT_EQ(36u, first.size());
    EXPECT_EQ(first, idOnMachine("machine-a"));
    EXPECT_EQ(first, idOnMachine("machine-a"));
    const std::string other = idOnMachine("machine-b");
    EXPECT_EQ(36u, other.size());
    EXPECT_NE(first, other);
}

TEST_F(LoaderTest, TheMisbehavingDeviceLibrariesOfTheTestsBehaveAsTheyAreMeantTo) {
    struct Case {
        const char* variant;
        bool exported;
        const char* id;  // null: the call fails
        const char* name;
        DWORD error;  // of a failing call
    };
    // 1023 characters and the terminating null fill the 1024-byte buffer below exactly. The table
    // keeps a pointer into this string, so it must outlive the cases.
    const std::string longId(1023, 'i');
    const Case cases[] = {
        {"quillet-fail", true, nullptr, nullptr, ERROR_NOT_SUPPORTED},
        {"quillet-empty", true, "test-device-id", "", 0},
        {"quillet-long", true, longId.c_str(), "test-host", 0},
        {"quillet-noexport", false, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        // Every variant takes the same file name in turn. This relies on the FreeLibrary at the
        // end of the loop, since a variant still loaded would be returned again for the name
        // Quillet.dll.
        ASSERT_TRUE(copyWithMode(std::string(ZIVRA_TESTLIBS_DIR) + "/" + c.variant + "/Quillet.dll",
                                 dir_.sub("install/Quillet.dll"), 0755));
        HMODULE library = LoadLibraryW(L"Quillet.dll");
        ASSERT_NE(nullptr, library);
        auto get = reinterpret_cast<DeviceInfoFunction>(GetProcAddress(library, "quillet_device_get_info"));
        EXPECT_EQ(c.exported, get != nullptr);
        if (get != nullptr) {
            char buffer[1024];
            int count = 0;
            // Filled with a non-zero byte, so the comparison holds only if the library writes the
            // terminating null itself.
            std::memset(buffer, 'x', sizeof(buffer));
            const bool idRead = get("quillet_device_id", buffer, sizeof(buffer), &count) != 0;
            EXPECT_EQ(c.id != nullptr, idRead);
            if (c.id != nullptr) {
                EXPECT_EQ(std::string(c.id), std::string(buffer));
            } else {
                EXPECT_EQ(c.error, GetLastError());
            }
            if (c.name != nullptr) {
                // The buffer still holds the id from the call before, so the empty name of
                // quillet-empty matches only if the library really wrote an empty string.
                ASSERT_NE(0, get("quillet_device_name", buffer, sizeof(buffer), &count));
                EXPECT_EQ(std::string(c.name), std::string(buffer));
            }
        }
        EXPECT_TRUE(FreeLibrary(library));
    }
}

TEST_F(LoaderTest, ADeviceLibraryGroupMayWriteIsRefused) {
    // The same shipped library loads with mode 0755 in an earlier test, so the group's write bit
    // is what causes the refusal here.
    ASSERT_TRUE(copyWithMode(ZIVRA_QUILLET_DLL, dir_.sub("install/Quillet.dll"), 0775));
    EXPECT_EQ(nullptr, LoadLibraryW(L"C:\\install\\Quillet.dll"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}

}  // namespace
