/*
 * Checks the translation between Windows and Linux paths, the parsing of the drive map and the
 * calls for current and full path names. The fixture provides temporary folders for C and D, and
 * tests that need another map set ZIVRA_DRIVES for a limited scope. Expected paths are built from
 * the folders' real location, so nothing depends on where they lie. The current folder belongs to
 * the whole process, so the tests that change it have a fixture of their own that puts it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace {

// The order of the members matters: c and d are initialized from drives, so drives has to be
// declared first.
class DriveMapTest : public ::testing::Test {
protected:
    testkit::TempDrives drives{"C,D:removable:FAT32"};
    std::string c = drives.root('C');
    std::string d = drives.root('D');
};

TEST_F(DriveMapTest, WindowsPathsMapIntoTheirDriveFolders) {
    // Entries with mixed case must exist on disk, because the cases below ask for them in other
    // spellings and expect the spelling on disk back.
    mkdir((c + "/Folder").c_str(), 0777);
    testkit::writeFile(c + "/Folder/File.txt", "x");
    mkdir((c + "/\xC3\xA4rger").c_str(), 0777);  // "ärger"
    // In "C:\a\..\..\b" the first ".." cancels "a" and the second stays at the drive root, so the
    // result is "/c/b". Dots and blanks at the end of a name fall away: "a." becomes "a" and "b "
    // becomes "b".
    struct Case {
        const wchar_t* windows;
        DWORD error;
        std::string linuxPath;  // relative to the drive folders' parent
    } cases[] = {
        {L"D:\\x\\y.txt", 0, "/d/x/y.txt"},
        {L"d:/x/y.txt", 0, "/d/x/y.txt"},
        {L"\\\\?\\D:\\x\\y.txt", 0, "/d/x/y.txt"},
        {L"C:\\", 0, "/c"},
        {L"C:\\a\\..\\..\\b", 0, "/c/b"},
        {L"C:\\a\\.\\b\\\\c\\", 0, "/c/a/b/c"},
        {L"C:\\a.\\b ", 0, "/c/a/b"},
        // Existing names are found whatever the case; the missing rest keeps its spelling.
        {L"C:\\FOLDER\\file.TXT", 0, "/c/Folder/File.txt"},
        {L"c:\\folder\\New\\x", 0, "/c/Folder/New/x"},
        {L"C:\\\u00C4RGER\\f", 0, "/c/\xC3\xA4rger/f"},
        {L"Q:\\", ERROR_PATH_NOT_FOUND, ""},
        {L"Q:\\x.txt", ERROR_PATH_NOT_FOUND, ""},
        {L"\\\\server\\share\\x", ERROR_PATH_NOT_FOUND, ""},
        {L"\\\\?\\UNC\\server\\share", ERROR_PATH_NOT_FOUND, ""},
        {L"C:\\a<b", ERROR_INVALID_NAME, ""},
        {L"C:\\a\\b:c", ERROR_INVALID_NAME, ""},
        {L"C:\\a*", ERROR_INVALID_NAME, ""},
        {L"1:\\a", ERROR_INVALID_NAME, ""},
        {L"", ERROR_PATH_NOT_FOUND, ""},
    };
    for (const Case& k : cases) {
        std::string out;
        DWORD error = zplat::windowsToLinuxPath(k.windows, out);
        EXPECT_EQ(error, k.error) << std::string(k.windows, k.windows + wcslen(k.windows));
        if (k.error == 0) {
            EXPECT_EQ(out, drives.base() + k.linuxPath);
        } else {
            // The form with one argument has no error code to return; an empty text is its sign of
            // failure.
            EXPECT_EQ(zplat::windowsToLinuxPath(std::wstring(k.windows)), "");
        }
    }
}

TEST_F(DriveMapTest, LinuxPathsComeBackInWindowsForm) {
    testkit::TempDir outside;
    // Repeated and trailing slashes collapse, but a drive root keeps its backslash. A path outside
    // the drive folders, or a relative one, gives an empty text.
    struct Case {
        std::string linuxPath;
        std::wstring windows;
    } cases[] = {
        {d + "/x/y.txt", L"D:\\x\\y.txt"},
        {d, L"D:\\"},
        {c + "/", L"C:\\"},
        {c + "//a///b/", L"C:\\a\\b"},
        {drives.base() + "/dd", L""},  // shares a prefix with no drive folder
        {outside.path(), L""},
        {"relative/x", L""},
    };
    for (const Case& k : cases) EXPECT_EQ(zplat::linuxToWindowsPath(k.linuxPath), k.windows) << k.linuxPath;
}

TEST_F(DriveMapTest, TheDeepestDriveFolderWins) {
    std::string nested = c + "/inner";
    mkdir(nested.c_str(), 0777);
    // E lies inside C's folder, so a path below it matches both drives and the longer root has to
    // win. "innerx" merely begins with the same letters and stays on C, which shows that whole
    // names are compared.
    testkit::ScopedEnv env("ZIVRA_DRIVES", "C=" + c + ";E=" + nested);
    EXPECT_EQ(zplat::linuxToWindowsPath(nested + "/f"), L"E:\\f");
    EXPECT_EQ(zplat::linuxToWindowsPath(c + "/innerx"), L"C:\\innerx");
}

TEST_F(DriveMapTest, MapEntriesCarryTypeAndFileSystem) {
    // Blanks around entries are dropped, and letters and option words are accepted in either case.
    // F has a relative folder and G has no folder at all, so both are left out and three drives
    // remain.
    testkit::ScopedEnv env("ZIVRA_DRIVES", " c=/srv/c:cdrom ; E=/a:b:NETWORK:ntfs;F=relative;G;H=/h:FAT32 ");
    zplat::MappedDrive drive;
    ASSERT_TRUE(zplat::findMappedDrive(L'C', drive));
    EXPECT_EQ(drive.root, "/srv/c");
    EXPECT_EQ(drive.type, static_cast<UINT>(DRIVE_CDROM));
    ASSERT_TRUE(zplat::findMappedDrive(L'e', drive));
    EXPECT_EQ(drive.root, "/a:b");  // only known words are options
    EXPECT_EQ(drive.type, static_cast<UINT>(DRIVE_REMOTE));
    EXPECT_EQ(drive.fileSystem, L"NTFS");
    ASSERT_TRUE(zplat::findMappedDrive(L'H', drive));
    EXPECT_EQ(drive.type, static_cast<UINT>(DRIVE_FIXED));
    EXPECT_EQ(drive.fileSystem, L"FAT32");
    EXPECT_FALSE(zplat::findMappedDrive(L'F', drive));
    EXPECT_FALSE(zplat::findMappedDrive(L'G', drive));
    EXPECT_EQ(zplat::mappedDrives().size(), 3u);
}

TEST_F(DriveMapTest, TheMapFollowsTheEnvironmentAndDefaultsToTheHomeFolder) {
    {
        // An empty variable selects the default map: C on the home folder and Z on "/".
        testkit::ScopedEnv env("ZIVRA_DRIVES", "");
        testkit::ScopedEnv home("HOME", c);
        EXPECT_EQ(zplat::windowsToLinuxPath(L"C:\\x"), c + "/x");
        EXPECT_EQ(zplat::windowsToLinuxPath(L"C:\\"), c);
        // The rest of the machine is Z:, a drive without a change journal; nothing is C: on "/".
        EXPECT_EQ(zplat::windowsToLinuxPath(L"Z:\\etc"), "/etc");
        EXPECT_EQ(zplat::linuxToWindowsPath("/etc/hosts"), L"Z:\\etc\\hosts");
        // The file lies below both "/" and the home folder, and the deeper root, C, is chosen.
        EXPECT_EQ(zplat::linuxToWindowsPath(c + "/x"), L"C:\\x");
        EXPECT_EQ(zplat::windowsToLinuxPath(L"D:\\x"), "");
        zplat::MappedDrive drive;
        ASSERT_TRUE(zplat::findMappedDrive(L'C', drive));
        EXPECT_EQ(drive.fileSystem, L"NTFS");
        ASSERT_TRUE(zplat::findMappedDrive(L'Z', drive));
        EXPECT_EQ(drive.root, "/");
        EXPECT_EQ(drive.fileSystem, L"Linux");
        EXPECT_EQ(zplat::mappedDrives().size(), 2u);
    }
    // Outside the block the fixture's map is back and D resolves again, so the map cannot have
    // been read once and kept.
    EXPECT_EQ(zplat::windowsToLinuxPath(L"D:\\x"), d + "/x");
}

TEST_F(DriveMapTest, WithoutAUsableHomeTheAccountsHomeFolderIsC) {
    testkit::ScopedEnv env("ZIVRA_DRIVES", "");
    std::string accountHome;
    {
        testkit::ScopedEnv home("HOME", "");
        // A missing HOME is a different case from the empty one, which is tried in the loop below.
        unsetenv("HOME");
        zplat::MappedDrive drive;
        ASSERT_TRUE(zplat::findMappedDrive(L'C', drive));
        accountHome = drive.root;
        EXPECT_NE(accountHome, "");
    }
    // A relative path, a folder that does not exist and an empty text must each lead to the same
    // home folder as a missing HOME.
    for (const char* value : {"relative/home", "/no/such/home/folder", ""}) {
        testkit::ScopedEnv home("HOME", value);
        zplat::MappedDrive drive;
        ASSERT_TRUE(zplat::findMappedDrive(L'C', drive)) << value;
        EXPECT_EQ(drive.root, accountHome) << value;
    }
}

// Runs each test with D's "work" as the current folder, so that relative paths have a known start.
class CurrentFolderTest : public DriveMapTest {
protected:
    void SetUp() override {
        char buffer[PATH_MAX];
        ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
        saved_ = buffer;
        mkdir((d + "/work").c_str(), 0777);
        ASSERT_EQ(chdir((d + "/work").c_str()), 0);
    }
    // TearDown runs before the fixture's members are destroyed, so the process has left the
    // temporary folder by then.
    void TearDown() override { ASSERT_EQ(chdir(saved_.c_str()), 0); }
    std::string saved_;
};

TEST_F(CurrentFolderTest, RelativeFormsJoinTheCurrentFolder) {
    // "\z" starts at the root of the current drive, and "D:q" continues from the current folder
    // because that is on D. C is not the current drive, so "C:q" starts at its root.
    struct Case {
        const wchar_t* windows;
        std::string linuxPath;
    } cases[] = {
        {L"x.txt", "/d/work/x.txt"}, {L"..\\y", "/d/y"}, {L"\\z", "/d/z"},
        {L"D:q", "/d/work/q"},       {L"C:q", "/c/q"},
    };
    for (const Case& k : cases) EXPECT_EQ(zplat::windowsToLinuxPath(k.windows), drives.base() + k.linuxPath);
    std::string out;
    // The "\\?\" prefix demands a full path, so a relative one behind it is refused instead of
    // being joined to the current folder.
    EXPECT_EQ(zplat::windowsToLinuxPath(L"\\\\?\\relative", out), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(CurrentFolderTest, CurrentAndFullPathNames) {
    wchar_t buffer[MAX_PATH];
    // On success the length comes without the final zero: "D:\work" has 7 characters.
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), 7u);
    EXPECT_STREQ(buffer, L"D:\\work");
    EXPECT_EQ(GetCurrentDirectoryW(5, buffer), 8u);  // the size needed, with the zero

    mkdir((c + "/Sub").c_str(), 0777);
    // The folder is asked for as "c:\sub" but reported as "C:\Sub", with the upper-case letter and
    // the spelling on disk.
    ASSERT_TRUE(SetCurrentDirectoryW(L"c:\\sub"));
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), 6u);
    EXPECT_STREQ(buffer, L"C:\\Sub");
    // The failed change must leave the current folder alone: the next full path is still built on
    // "C:\Sub".
    EXPECT_FALSE(SetCurrentDirectoryW(L"C:\\missing"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    LPWSTR filePart = nullptr;
    EXPECT_EQ(GetFullPathNameW(L"a\\..\\b.txt", MAX_PATH, buffer, &filePart), 12u);
    EXPECT_STREQ(buffer, L"C:\\Sub\\b.txt");
    ASSERT_NE(filePart, nullptr);
    EXPECT_STREQ(filePart, L"b.txt");
    // E is not one of the fixture's drives, so the path is worked out as text alone. It ends in a
    // separator, so there is no file part and the pointer is set to null.
    EXPECT_EQ(GetFullPathNameW(L"E:\\x\\", MAX_PATH, buffer, &filePart), 5u);
    EXPECT_STREQ(buffer, L"E:\\x\\");
    EXPECT_EQ(filePart, nullptr);
    // "D:\long\name" has 12 characters, so a buffer of 3 gets the needed size of 13, with the
    // zero. The pointer for the file part may be null.
    EXPECT_EQ(GetFullPathNameW(L"D:\\long\\name", 3, buffer, nullptr), 13u);
}

}  // namespace
