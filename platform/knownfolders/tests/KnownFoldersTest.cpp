/*
 * Each test points environment variables at folders under temporary C and D drives, calls the
 * folder or name functions, and checks the Windows paths, the counts and the last errors. The
 * fixture maps the drives first and keeps the variable guards in a list for the length of the
 * test, so a value set early still holds for later calls. Overrides are tested first, then the XDG
 * defaults, folder creation, buffer counting and the user and computer names.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/knownfolders/KnownFolders.h"
#include "platform/win/LastError.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace {

class KnownFoldersTest : public ::testing::Test {
protected:
    // Declared before c, whose initializer asks it for the root of drive C.
    testkit::TempDrives drives{"C,D"};
    std::string c = drives.root('C');
    std::vector<std::unique_ptr<testkit::ScopedEnv>> env;

    // The guard goes into env because a local one would end with this call, before the test has
    // used the variable.
    void set(const std::string& name, const std::string& value) {
        env.emplace_back(new testkit::ScopedEnv(name, value));
    }
    // A failed call becomes the text "<failed>", so failures and paths can stand in the same table
    // and be compared the same way.
    static std::wstring folder(int csidl, BOOL create = FALSE) {
        wchar_t path[MAX_PATH] = {0};
        if (!SHGetSpecialFolderPathW(nullptr, path, csidl, create)) return L"<failed>";
        return path;
    }
};

TEST_F(KnownFoldersTest, OverridesComeFirstAndAreGivenInWindowsForm) {
    set("ZIVRA_LOCALAPPDATA", c + "/Users/u/AppData/Local");
    set("ZIVRA_APPDATA", c + "/Users/u/AppData/Roaming/");
    set("ZIVRA_DOCUMENTS", drives.root('D') + "/Docs");
    set("ZIVRA_DESKTOP", "D:\\Desk\\");
    set("ZIVRA_WINDOWS", "C:\\Win");
    set("ZIVRA_PROGRAMFILES", "C:\\Program Files (x86)");
    // System32 has no override of its own here and follows ZIVRA_WINDOWS. The inputs mix Linux and
    // Windows forms, with and without a trailing separator, and the expected paths have none.
    struct Case {
        int csidl;
        std::wstring path;
    } cases[] = {
        {CSIDL_LOCAL_APPDATA, L"C:\\Users\\u\\AppData\\Local"},
        {CSIDL_APPDATA, L"C:\\Users\\u\\AppData\\Roaming"},
        {CSIDL_PERSONAL, L"D:\\Docs"},
        {CSIDL_DESKTOP, L"D:\\Desk"},
        {CSIDL_DESKTOPDIRECTORY, L"D:\\Desk"},
        {CSIDL_WINDOWS, L"C:\\Win"},
        {CSIDL_SYSTEM, L"C:\\Win\\System32"},
        {CSIDL_PROGRAM_FILES, L"C:\\Program Files (x86)"},
        {CSIDL_PROGRAM_FILESX86, L"C:\\Program Files (x86)"},
        {0x7777, L"<failed>"},
    };
    for (const Case& k : cases) EXPECT_EQ(folder(k.csidl), k.path) << k.csidl;
    // The Linux form of the same folder comes back without the drive letter.
    EXPECT_EQ(zplat::knownFolderLinuxPath(CSIDL_PERSONAL), drives.root('D') + "/Docs");
}

TEST_F(KnownFoldersTest, XdgDefaultsAndMissingDrives) {
    testkit::TempDir home;
    set("HOME", c + "/home/u");
    set("XDG_DATA_HOME", "");
    set("XDG_CONFIG_HOME", c + "/cfg");
    mkdir((c + "/cfg").c_str(), 0777);
    // The documents entry is read from this file with $HOME expanded. The desktop has no entry, so
    // it falls back to the Desktop folder under HOME.
    testkit::writeFile(c + "/cfg/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(folder(CSIDL_LOCAL_APPDATA), L"C:\\home\\u\\.local\\share");
    EXPECT_EQ(folder(CSIDL_APPDATA), L"C:\\cfg");
    EXPECT_EQ(folder(CSIDL_PERSONAL), L"C:\\home\\u\\Dokumente");
    EXPECT_EQ(folder(CSIDL_DESKTOP), L"C:\\home\\u\\Desktop");
    EXPECT_EQ(folder(CSIDL_PROFILE), L"C:\\home\\u");
    EXPECT_EQ(folder(CSIDL_PROGRAM_FILESX86), L"C:\\Program Files (x86)");

    set("ZIVRA_LOCALAPPDATA", home.path());  // outside every mapped drive
    EXPECT_EQ(folder(CSIDL_LOCAL_APPDATA), L"<failed>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(KnownFoldersTest, CreateMakesTheFolder) {
    set("ZIVRA_LOCALAPPDATA", c + "/a/b/c");
    struct stat st;
    EXPECT_EQ(folder(CSIDL_LOCAL_APPDATA), L"C:\\a\\b\\c");
    // Asking for the path alone must not create it; the next call does, with all three missing
    // levels.
    EXPECT_NE(stat((c + "/a/b/c").c_str(), &st), 0);
    EXPECT_EQ(folder(CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE), L"C:\\a\\b\\c");
    EXPECT_EQ(stat((c + "/a/b/c").c_str(), &st), 0);
    set("ZIVRA_APPDATA", c + "/x");
    EXPECT_EQ(folder(CSIDL_APPDATA, TRUE), L"C:\\x");
    EXPECT_EQ(stat((c + "/x").c_str(), &st), 0);
}

TEST_F(KnownFoldersTest, FolderTextsCountAsWindowsDoes) {
    set("ZIVRA_TEMP", c + "/tmp");
    set("ZIVRA_WINDOWS", c + "/Windows");
    wchar_t buffer[MAX_PATH];
    // "C:\tmp\" is 7 characters; the too small buffer below gets 8, which counts the terminating
    // zero.
    EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 7u);
    EXPECT_STREQ(buffer, L"C:\\tmp\\");
    EXPECT_EQ(GetTempPathW(3, buffer), 8u);
    EXPECT_EQ(GetWindowsDirectoryW(buffer, MAX_PATH), 10u);
    EXPECT_STREQ(buffer, L"C:\\Windows");
    EXPECT_EQ(GetSystemDirectoryW(buffer, MAX_PATH), 19u);
    EXPECT_STREQ(buffer, L"C:\\Windows\\System32");
    // The path has 19 characters, so a buffer of 19 lacks room for the zero and the answer is 20.
    EXPECT_EQ(GetSystemDirectoryW(buffer, 19), 20u);
    EXPECT_EQ(GetSystemWow64DirectoryW(buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}

TEST_F(KnownFoldersTest, UserAndComputerNames) {
    set("ZIVRA_USERNAME", "alice");
    set("ZIVRA_DNSDOMAIN", "corp.example");
    wchar_t buffer[MAX_PATH];
    DWORD size = MAX_PATH;
    ASSERT_TRUE(GetUserNameW(buffer, &size));
    EXPECT_STREQ(buffer, L"alice");
    // The user name counts its zero on success too: 5 letters give 6, the same number as the
    // failing call below.
    EXPECT_EQ(size, 6u);
    size = 3;
    EXPECT_FALSE(GetUserNameW(buffer, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 6u);

    size = MAX_PATH;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsDomain, buffer, &size));
    EXPECT_STREQ(buffer, L"corp.example");
    // Here success leaves out the zero (12), while the short buffer below reports it (13).
    EXPECT_EQ(size, 12u);
    size = 4;
    EXPECT_FALSE(GetComputerNameExW(ComputerNameDnsDomain, buffer, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 13u);

    set("ZIVRA_DNSDOMAIN", "");
    size = MAX_PATH;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsDomain, buffer, &size));  // outside a domain: empty
    EXPECT_EQ(size, 0u);
    EXPECT_STREQ(buffer, L"");
    size = MAX_PATH;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsHostname, buffer, &size));
    EXPECT_GT(size, 0u);
    std::wstring host = buffer;
    size = MAX_PATH;
    ASSERT_TRUE(GetComputerNameW(buffer, &size));
    // The short name is cut to 15 characters. Only the lengths are compared, so a difference in
    // letter case does not matter.
    EXPECT_EQ(std::wstring(buffer).size(), std::min<size_t>(host.size(), 15));
}

}  // namespace
