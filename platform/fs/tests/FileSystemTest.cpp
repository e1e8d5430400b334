/*
 * Checks Win32 file calls that work on Linux folders. Tests usually prepare entries by Linux path,
 * act on them by Windows path, then compare the result, the last error and what the folder holds.
 * Case tables run from top to bottom on shared files, so a row may depend on what earlier rows
 * made, renamed or left alone. The search and listing helpers collect the same entries by
 * different routes, so that the routes can be compared with each other and with the zplat
 * functions. Later tests add owner-only modes, share modes, a mapping that outlives its handle and
 * a second process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/FileMapping.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/FolderFacts.h"
#include "platform/fs/FsLinux.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace {

// Gives each test its own pair of drives and a few Linux-side helpers. The helpers go round the
// Win32 calls, so a test can prepare and inspect files without relying on the calls it checks.
class FileSystemTest : public ::testing::Test {
protected:
    // C: is listed as fixed NTFS and D: as removable FAT32. DrivesAndVolumesComeFromTheMap expects
    // exactly these two letters, so adding a drive here changes its drive mask and its drive
    // strings.
    testkit::TempDrives drives{"C,D:removable:FAT32"};
    // These two paths are read from drives while the fixture is built, so they have to be declared
    // after it.
    std::string c = drives.root('C');
    std::string d = drives.root('D');

    // The default content is 4 bytes long, and several tests expect a size of 4 for files made
    // without content. A failed ASSERT leaves only this helper; the test that called it runs on
    // with the failure recorded.
    void makeFile(const std::string& linuxPath, const std::string& content = "data") {
        ASSERT_TRUE(testkit::writeFile(linuxPath, content)) << linuxPath;
    }
    // Makes one level only, so parents have to be made first. The process's umask can take bits
    // away from 0777; tests that depend on a mode set it with chmod.
    void makeFolder(const std::string& linuxPath) {
        ASSERT_EQ(mkdir(linuxPath.c_str(), 0777), 0) << linuxPath;
    }
    // Uses lstat, so a link counts as existing even when its target does not. The name is compared
    // as Linux stores it, which lets a test tell F.TXT from f.txt.
    static bool exists(const std::string& linuxPath) {
        struct stat st;
        return lstat(linuxPath.c_str(), &st) == 0;
    }
    // Tells whether the file system behind C: takes user extended attributes. Tests ask this
    // before they expect exact attributes or creation times to be read back.
    bool userAttributesWork() {
        std::string probe = c + "/.probe";
        testkit::writeFile(probe, "");
        bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
        // The probe file goes before the answer is returned, so it cannot turn up in a later
        // listing of the root of C:.
        unlink(probe.c_str());
        return ok;
    }
};

// One call, its expected result and last error.
struct CallCase {
    const char* name;
    BOOL result;
    DWORD error;
};

// A missing last part gives ERROR_FILE_NOT_FOUND on removal, while a missing parent or an unmapped
// drive gives ERROR_PATH_NOT_FOUND. The second row depends on the first: "NEW" is refused because
// "new" was made just before and names match without regard to case.
TEST_F(FileSystemTest, FolderCallsGiveTheWin32Errors) {
    makeFolder(c + "/full");
    makeFile(c + "/full/f.txt");
    makeFolder(c + "/empty");
    makeFile(c + "/file.txt");
    struct Case {
        const wchar_t* path;
        bool create;  // else remove
        BOOL result;
        DWORD error;
    } cases[] = {
        {L"C:\\new", true, TRUE, ERROR_SUCCESS},
        {L"C:\\NEW", true, FALSE, ERROR_ALREADY_EXISTS},
        {L"C:\\file.txt", true, FALSE, ERROR_ALREADY_EXISTS},
        {L"C:\\missing\\child", true, FALSE, ERROR_PATH_NOT_FOUND},
        {L"Q:\\x", true, FALSE, ERROR_PATH_NOT_FOUND},
        {L"\\\\?\\C:\\long", true, TRUE, ERROR_SUCCESS},
        {L"C:\\full", false, FALSE, ERROR_DIR_NOT_EMPTY},
        {L"C:\\absent", false, FALSE, ERROR_FILE_NOT_FOUND},
        {L"C:\\absent\\x", false, FALSE, ERROR_PATH_NOT_FOUND},
        {L"C:\\file.txt", false, FALSE, ERROR_DIRECTORY},
        {L"C:\\", false, FALSE, ERROR_ACCESS_DENIED},
        {L"C:\\Empty", false, TRUE, ERROR_SUCCESS},
    };
    for (const Case& k : cases) {
        // Puts in a value that no row expects. A row with ERROR_SUCCESS then passes only if the
        // call sets the last error itself, not merely because nothing failed before.
        SetLastError(12345);
        BOOL r = k.create ? CreateDirectoryW(k.path, nullptr) : RemoveDirectoryW(k.path);
        // Narrows the path one character at a time, which is enough because the paths in the table
        // are plain ASCII.
        std::string what =
            std::string(k.create ? "create " : "remove ") + std::string(k.path, k.path + wcslen(k.path));
        EXPECT_EQ(r, k.result) << what;
        EXPECT_EQ(GetLastError(), k.error) << what;
    }
    // Looks at the folders by Linux path. The refused removals must have left their items in
    // place, and "C:\Empty" must have removed the folder stored as "empty".
    EXPECT_TRUE(exists(c + "/new"));
    EXPECT_TRUE(exists(c + "/long"));
    EXPECT_TRUE(exists(c + "/full/f.txt"));
    EXPECT_TRUE(exists(drives.root('C')));
    EXPECT_FALSE(exists(c + "/empty"));
}

// Folders and read-only files both give ERROR_ACCESS_DENIED. The row that succeeds comes after one
// that leaves ERROR_PATH_NOT_FOUND, so a successful delete has to set ERROR_SUCCESS to pass.
TEST_F(FileSystemTest, DeleteFileGivesTheWin32Errors) {
    makeFile(c + "/a.txt");
    makeFile(c + "/ro.txt");
    makeFolder(c + "/dir");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
    struct Case {
        const wchar_t* path;
        BOOL result;
        DWORD error;
    } cases[] = {
        {L"C:\\missing.txt", FALSE, ERROR_FILE_NOT_FOUND},
        {L"C:\\nofolder\\x.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {L"C:\\dir", FALSE, ERROR_ACCESS_DENIED},
        {L"C:\\ro.txt", FALSE, ERROR_ACCESS_DENIED},
        {L"Q:\\a.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {L"c:\\A.TXT", TRUE, ERROR_SUCCESS},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(DeleteFileW(k.path), k.result) << std::string(k.path, k.path + wcslen(k.path));
        EXPECT_EQ(GetLastError(), k.error) << std::string(k.path, k.path + wcslen(k.path));
    }
    EXPECT_FALSE(exists(c + "/a.txt"));
    EXPECT_TRUE(exists(c + "/ro.txt"));
    // The same file goes once the attribute is cleared, which shows that the read-only mark was
    // what blocked the delete in the table.
    ASSERT_TRUE(SetFileAttributesW(L"C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(L"C:\\ro.txt"));
}

// The source and target are on different drives, so this covers moves that cross from one folder
// tree to another. Both contents are compared after the refusals, because a refused move must
// change neither side.
TEST_F(FileSystemTest, AMoveNeverReplacesUnlessAsked) {
    makeFile(c + "/a.txt", "first");
    makeFile(d + "/b.txt", "second");
    EXPECT_FALSE(MoveFileW(L"C:\\a.txt", L"D:\\b.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // MOVEFILE_COPY_ALLOWED does not permit replacing anything, and "B.TXT" has to be recognised
    // as the existing "b.txt".
    EXPECT_FALSE(MoveFileExW(L"C:\\a.txt", L"D:\\B.TXT", MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(testkit::readFile(c + "/a.txt"), "first");
    EXPECT_EQ(testkit::readFile(d + "/b.txt"), "second");

    // The replace flag is enough here: the move between drives is expected to work without
    // MOVEFILE_COPY_ALLOWED as well.
    EXPECT_TRUE(MoveFileExW(L"C:\\a.txt", L"D:\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(exists(c + "/a.txt"));
    EXPECT_EQ(testkit::readFile(d + "/b.txt"), "first");
}

// The refused rows come first and use f.txt and dir2 again and again, so each refusal must leave
// them where they were. The last two rows rename f.txt and move dir2 away; a new row that needs
// either has to go above them. A folder is never replaced here, not even with
// MOVEFILE_REPLACE_EXISTING.
TEST_F(FileSystemTest, MoveErrorsAndRenames) {
    makeFile(c + "/f.txt");
    makeFolder(c + "/dir");
    makeFolder(c + "/dir2");
    makeFile(c + "/ro.txt");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
    struct Case {
        const wchar_t* from;
        const wchar_t* to;
        DWORD flags;
        BOOL result;
        DWORD error;
    } cases[] = {
        {L"C:\\none.txt", L"C:\\x.txt", 0, FALSE, ERROR_FILE_NOT_FOUND},
        {L"C:\\f.txt", L"C:\\nofolder\\x.txt", 0, FALSE, ERROR_PATH_NOT_FOUND},
        {L"C:\\f.txt", L"C:\\dir", MOVEFILE_REPLACE_EXISTING, FALSE, ERROR_ACCESS_DENIED},
        {L"C:\\dir2", L"C:\\dir", MOVEFILE_REPLACE_EXISTING, FALSE, ERROR_ACCESS_DENIED},
        {L"C:\\dir2", L"C:\\dir", 0, FALSE, ERROR_ALREADY_EXISTS},
        {L"C:\\dir2", L"C:\\f.txt", 0, FALSE, ERROR_ALREADY_EXISTS},
        {L"C:\\f.txt", L"C:\\ro.txt", MOVEFILE_REPLACE_EXISTING, FALSE, ERROR_ACCESS_DENIED},
        {L"C:\\", L"C:\\root", 0, FALSE, ERROR_ACCESS_DENIED},
        // A change of case renames the item itself.
        {L"C:\\f.txt", L"C:\\F.TXT", 0, TRUE, ERROR_SUCCESS},
        {L"C:\\dir2", L"D:\\moved", 0, TRUE, ERROR_SUCCESS},
    };
    for (const Case& k : cases) {
        std::string what =
            std::string(k.from, k.from + wcslen(k.from)) + " -> " + std::string(k.to, k.to + wcslen(k.to));
        EXPECT_EQ(MoveFileExW(k.from, k.to, k.flags), k.result) << what;
        EXPECT_EQ(GetLastError(), k.error) << what;
    }
    // The Linux names show that the case really changed on disk. A lookup by Windows path would
    // find the file under either spelling and prove nothing.
    EXPECT_TRUE(exists(c + "/F.TXT"));
    EXPECT_FALSE(exists(c + "/f.txt"));
    EXPECT_TRUE(exists(d + "/moved"));
    EXPECT_TRUE(exists(c + "/dir"));
}

TEST_F(FileSystemTest, CopyHonoursFailIfExistsAndKeepsTheWriteTime) {
    makeFile(c + "/src.txt", "source");
    makeFile(c + "/dst.txt", "target");
    // Access time and write time, in that order, both a whole second far in the past. A copy that
    // took the current time instead would be easy to tell apart.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (c + "/src.txt").c_str(), times, 0), 0);

    // TRUE means fail if the target exists. The target's content is read next, since a refusal
    // must not have emptied it first.
    EXPECT_FALSE(CopyFileW(L"C:\\src.txt", L"C:\\dst.txt", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(testkit::readFile(c + "/dst.txt"), "target");
    EXPECT_TRUE(CopyFileW(L"C:\\src.txt", L"C:\\dst.txt", FALSE));
    EXPECT_EQ(testkit::readFile(c + "/dst.txt"), "source");
    // Finds the source under another case and copies to the other drive. The target is new, so
    // TRUE does not stop it.
    EXPECT_TRUE(CopyFileW(L"C:\\SRC.txt", L"D:\\new.txt", TRUE));
    EXPECT_EQ(testkit::readFile(d + "/new.txt"), "source");
    struct stat st;
    ASSERT_EQ(stat((d + "/new.txt").c_str(), &st), 0);
    // Only whole seconds are compared, which is all that was set on the source.
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);

    // A missing source is reported as a missing file, but a missing folder on the target side as a
    // missing path.
    EXPECT_FALSE(CopyFileW(L"C:\\none.txt", L"C:\\x.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(CopyFileW(L"C:\\src.txt", L"C:\\nofolder\\x.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // No temporary file is left behind.
    EXPECT_EQ(std::system(("test -z \"$(ls -A " + c + " | grep zivra)\"").c_str()), 0);
}

TEST_F(FileSystemTest, AttributesAndSizes) {
    makeFile(c + "/f.bin", std::string(70000, 'x'));
    makeFolder(c + "/dir");
    // A file made from the Linux side has no attributes set by a call, and reads as ARCHIVE.
    // Folders and the drive root read as DIRECTORY alone.
    EXPECT_EQ(GetFileAttributesW(L"C:\\f.bin"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesW(L"C:\\DIR"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(L"C:\\"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:\\f.bin"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesW(L"C:\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(L"C:\\none\\x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(L"Q:\\"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // 70000 fits in the low half of the size, so the high half must be 0. It is also above 65535:
    // a size cut to 16 bits would show as 4464.
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(L"C:\\f.bin", GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.nFileSizeLow, 70000u);
    ASSERT_TRUE(GetFileAttributesExW(L"C:\\dir", GetFileExInfoStandard, &data));
    // Folders report size 0, whatever size Linux gives for the folder itself.
    EXPECT_EQ(data.nFileSizeLow, 0u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(GetFileAttributesExW(L"C:\\none", GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    ASSERT_TRUE(SetFileAttributesW(L"C:\\f.bin", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesW(L"C:\\f.bin"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    // The attribute alone has to refuse an open for writing; the file exists and no other handle
    // to it is open.
    EXPECT_EQ(CreateFileW(L"C:\\f.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributesW(L"C:\\f.bin", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(L"C:\\f.bin") & FILE_ATTRIBUTE_READONLY, 0u);
    // The checks above hold on any file system. Those below expect NORMAL, HIDDEN and SYSTEM to
    // come back as they were set, which needs extended attributes, so the test stops here without
    // them.
    if (!userAttributesWork()) GTEST_SKIP() << "no user extended attributes on this file system";
    EXPECT_EQ(GetFileAttributesW(L"C:\\f.bin"), FILE_ATTRIBUTE_NORMAL);
    // The DIRECTORY bit is not passed in, yet it must come back: it follows from the kind of entry
    // and not from what was set.
    ASSERT_TRUE(SetFileAttributesW(L"C:\\dir", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(GetFileAttributesW(L"C:\\dir"),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

// Success and last error are checked apart, because OPEN_ALWAYS and CREATE_ALWAYS open an existing
// file and still leave ERROR_ALREADY_EXISTS. Opening a folder works only with
// FILE_FLAG_BACKUP_SEMANTICS. The value 9 is none of the dispositions, so it is refused before the
// missing file matters.
TEST_F(FileSystemTest, CreateFileDispositions) {
    makeFile(c + "/old.txt", "old content");
    makeFolder(c + "/dir");
    struct Case {
        const wchar_t* path;
        DWORD access;
        DWORD disposition;
        DWORD flags;
        // Whether a handle comes back. The error column cannot tell this, since
        // ERROR_ALREADY_EXISTS goes with handles that did open.
        bool opens;
        DWORD error;
    } cases[] = {
        {L"C:\\old.txt", GENERIC_WRITE, CREATE_NEW, 0, false, ERROR_FILE_EXISTS},
        {L"C:\\none.txt", GENERIC_READ, OPEN_EXISTING, 0, false, ERROR_FILE_NOT_FOUND},
        {L"C:\\no\\none.txt", GENERIC_READ, OPEN_EXISTING, 0, false, ERROR_PATH_NOT_FOUND},
        {L"C:\\no\\none.txt", GENERIC_WRITE, CREATE_ALWAYS, 0, false, ERROR_PATH_NOT_FOUND},
        {L"C:\\none.txt", GENERIC_WRITE, TRUNCATE_EXISTING, 0, false, ERROR_FILE_NOT_FOUND},
        {L"C:\\dir", GENERIC_READ, OPEN_EXISTING, 0, false, ERROR_ACCESS_DENIED},
        {L"C:\\dir", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, true, ERROR_SUCCESS},
        {L"C:\\old.txt", GENERIC_READ, OPEN_ALWAYS, 0, true, ERROR_ALREADY_EXISTS},
        {L"C:\\new1.txt", GENERIC_WRITE, OPEN_ALWAYS, 0, true, ERROR_SUCCESS},
        {L"C:\\new2.txt", GENERIC_WRITE, CREATE_NEW, 0, true, ERROR_SUCCESS},
        {L"C:\\OLD.TXT", GENERIC_WRITE, CREATE_ALWAYS, 0, true, ERROR_ALREADY_EXISTS},
        {L"C:\\x.txt", GENERIC_READ, 9, 0, false, ERROR_INVALID_PARAMETER},
    };
    for (const Case& k : cases) {
        HANDLE h = CreateFileW(k.path, k.access, FILE_SHARE_READ, nullptr, k.disposition, k.flags, nullptr);
        std::string what = std::string(k.path, k.path + wcslen(k.path)) + " " + std::to_string(k.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, k.opens) << what;
        EXPECT_EQ(GetLastError(), k.error) << what;
        // Each handle is closed before the next row. A reader of old.txt left open shares reading
        // only and would turn the later CREATE_ALWAYS row into a sharing violation.
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
    }
    EXPECT_EQ(testkit::readFile(c + "/old.txt"), "");  // CREATE_ALWAYS truncated it
    EXPECT_TRUE(exists(c + "/new1.txt"));
    EXPECT_TRUE(exists(c + "/new2.txt"));
}

TEST_F(FileSystemTest, SequentialScanHintKeepsReadsAndSharing) {
    // 3145745 bytes: with the 1 MiB buffer below that is three full pieces and one of 17 bytes, so
    // the loop has to cope with a short last read.
    const std::string content(3 * 1024 * 1024 + 17, 'z');
    HANDLE w = CreateFileW(L"D:\\seq.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(w, content.data(), static_cast<DWORD>(content.size()), &n, nullptr));
    CloseHandle(w);
    // This handle shares writing although it only reads. The sequential hint must not narrow that,
    // and the second open below finds out.
    HANDLE h = CreateFileW(L"D:\\seq.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Shares reading because the first handle holds read access; without that the open would be
    // refused for a reason that has nothing to do with the hint.
    HANDLE writer =
        CreateFileW(L"D:\\seq.bin", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE) << "the hint took the write sharing away";
    std::string read;
    std::vector<char> buffer(1 << 20);
    // The end of the file is a successful read of 0 bytes, so the count has to be tested too or
    // the loop would never end. Only n bytes are appended, as the rest of the buffer may hold
    // older data.
    while (ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) && n > 0)
        read.append(buffer.data(), n);
    EXPECT_EQ(read, content);
    CloseHandle(writer);
    CloseHandle(h);
}

// The checks follow one file position step by step, so their order matters: the truncation near
// the end cuts wherever the last seek stopped.
TEST_F(FileSystemTest, ReadWriteSeekAndTruncate) {
    HANDLE h = CreateFileW(L"D:\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 11);
    // Starts at a value other than 0, so the check below proves that the call wrote the high half.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 11u);
    EXPECT_EQ(high, 0u);

    LARGE_INTEGER distance, position;
    // Position 6 is just after "hello ", so the next read asks for 32 bytes and gets the 5 of
    // "world".
    distance.QuadPart = 6;
    ASSERT_TRUE(SetFilePointerEx(h, distance, &position, FILE_BEGIN));
    EXPECT_EQ(position.QuadPart, 6);
    char buffer[32] = {0};
    ASSERT_TRUE(ReadFile(h, buffer, sizeof(buffer), &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "world");
    ASSERT_TRUE(ReadFile(h, buffer, sizeof(buffer), &n, nullptr));  // the end is success with 0 bytes
    EXPECT_EQ(n, 0u);

    // 20 back from the end of 11 bytes would be position -9, which is refused.
    distance.QuadPart = -20;
    EXPECT_FALSE(SetFilePointerEx(h, distance, &position, FILE_END));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    // 11 - 6 = 5. SetEndOfFile then cuts the file there and leaves "hello".
    distance.QuadPart = -6;
    ASSERT_TRUE(SetFilePointerEx(h, distance, &position, FILE_END));
    EXPECT_EQ(position.QuadPart, 5);
    ASSERT_TRUE(SetEndOfFile(h));
    ASSERT_TRUE(FlushFileBuffers(h));
    // A move of 0 from the current position only reports it: truncating did not move the pointer.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(testkit::readFile(d + "/f.bin"), "hello");

    // Access is what the handle was opened for.
    h = CreateFileW(L"D:\\f.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The sharing and the file would allow these changes; the handle was opened for reading only,
    // and that decides.
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(SetEndOfFile(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(h));
    // No other handle has been opened since the close, so the old value still names nothing.
    EXPECT_FALSE(ReadFile(h, buffer, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    h = CreateFileW(L"D:\\append.log", FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteFile(h, "a", 1, &n, nullptr));
    // An append handle writes at the end wherever the pointer stands. If the seek to 0 counted,
    // the file would hold "b" and not "ab".
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    ASSERT_TRUE(WriteFile(h, "b", 1, &n, nullptr));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(testkit::readFile(d + "/append.log"), "ab");

    // The file is there for as long as the handle is open and goes with the close, without any
    // call to delete it.
    h = CreateFileW(L"D:\\gone.tmp", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE,
                    nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(exists(d + "/gone.tmp"));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(exists(d + "/gone.tmp"));
}

TEST_F(FileSystemTest, FileTimesRoundTrip) {
    HANDLE h = CreateFileW(L"C:\\t.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME created, access, write;
    // Times are read once before they are set: a new file must already have a creation time other
    // than zero.
    ASSERT_TRUE(GetFileTime(h, &created, &access, &write));
    EXPECT_NE(created.dwHighDateTime, 0u);
    // 2020-01-01 00:00:00 UTC and a day later.
    const uint64_t t1 = 132223104000000000ull, t2 = t1 + 864000000000ull;
    FILETIME w{static_cast<DWORD>(t2), static_cast<DWORD>(t2 >> 32)};
    FILETIME cr{static_cast<DWORD>(t1), static_cast<DWORD>(t1 >> 32)};
    // Null leaves the access time out of the change; the creation and write times are set
    // together.
    ASSERT_TRUE(SetFileTime(h, &cr, nullptr, &w));
    ASSERT_TRUE(GetFileTime(h, &created, &access, &write));
    EXPECT_EQ(write.dwLowDateTime, w.dwLowDateTime);
    EXPECT_EQ(write.dwHighDateTime, w.dwHighDateTime);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(L"C:\\t.txt", GetFileExInfoStandard, &data));
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, w.dwLowDateTime);
    // Linux calls for setting file times cover access and write time only. The creation time is
    // therefore expected back just where extended attributes work.
    if (userAttributesWork()) {
        EXPECT_EQ(created.dwLowDateTime, cr.dwLowDateTime);
        EXPECT_EQ(created.dwHighDateTime, cr.dwHighDateTime);
        EXPECT_EQ(data.ftCreationTime.dwLowDateTime, cr.dwLowDateTime);
    }
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FileSystemTest, FileIdsComeFromTheInodeAndDriveRootsAreFixed) {
    makeFile(c + "/a.txt");
    makeFile(c + "/b.txt");
    // Asks for no data access and adds FILE_FLAG_BACKUP_SEMANTICS, so the same helper works for
    // files, folders and drive roots. The two 32-bit halves are joined into one id after the
    // handle is closed.
    auto idOf = [](const wchar_t* path) {
        HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                               nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        BY_HANDLE_FILE_INFORMATION info;
        EXPECT_TRUE(GetFileInformationByHandle(h, &info));
        CloseHandle(h);
        return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    };
    EXPECT_EQ(idOf(L"C:\\"), 0x0005000000000005ull);
    // Both roots have the same id, so an id tells entries apart within one drive only. The volume
    // serial numbers compared at the end are what separates the drives.
    EXPECT_EQ(idOf(L"D:\\"), 0x0005000000000005ull);
    struct stat st;
    ASSERT_EQ(stat((c + "/a.txt").c_str(), &st), 0);
    uint64_t a = idOf(L"C:\\a.txt");
    // Only the low 48 bits are compared with the inode number; the upper 16 of the id are masked
    // off and not checked against stat.
    EXPECT_EQ(a & 0x0000FFFFFFFFFFFFull, static_cast<uint64_t>(st.st_ino) & 0x0000FFFFFFFFFFFFull);
    EXPECT_EQ(a, zplat::fileIdOfLinuxPath(c + "/a.txt"));
    EXPECT_EQ(a, idOf(L"C:\\A.TXT"));
    EXPECT_NE(a, idOf(L"C:\\b.txt"));

    HANDLE h = CreateFileW(L"C:\\a.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    EXPECT_EQ(info.nFileSizeLow, 4u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    DWORD serialC = info.dwVolumeSerialNumber;
    // The handle was opened by Windows path, and its Linux path must come back with the real
    // folder and the real spelling.
    EXPECT_EQ(zplat::linuxPathOfHandle(h), c + "/a.txt");
    CloseHandle(h);
    DWORD serialD = 0;
    ASSERT_TRUE(GetVolumeInformationW(L"D:\\", nullptr, 0, &serialD, nullptr, nullptr, nullptr, 0));
    EXPECT_NE(serialC, serialD);
}

// Collects names in a set, for tests where order does not matter. The error says how the search
// ended: the reason when it could not start, or ERROR_NO_MORE_FILES after a normal run to the end.
std::set<std::wstring> findAll(const wchar_t* pattern, DWORD& error) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern, &data);
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return names;
    }
    // FindFirstFileW already delivers the first entry, so it is stored before FindNextFileW is
    // asked for another.
    do names.insert(data.cFileName);
    while (FindNextFileW(h, &data));
    // Has to be read before FindClose, which may set a last error of its own.
    error = GetLastError();
    EXPECT_TRUE(FindClose(h));
    return names;
}

// The pattern must cover the whole name: "*.txt" leaves out a.txt.bak, while "*.*" still matches
// "noext". A path without wildcards finds the item itself, so "C:\dir" gives the folder and not
// its content, and a trailing backslash finds nothing.
TEST_F(FileSystemTest, SearchesMatchPatternsWithoutRegardToCase) {
    makeFolder(c + "/dir");
    makeFile(c + "/dir/a.txt");
    makeFile(c + "/dir/B.TXT");
    makeFile(c + "/dir/c.log");
    makeFile(c + "/dir/noext");
    makeFile(c + "/dir/a.txt.bak");
    makeFile(c + "/top.txt");
    using Names = std::set<std::wstring>;
    struct Case {
        const wchar_t* pattern;
        Names names;
        // How the search ended. A pattern that matches nothing fails at the first call with
        // ERROR_FILE_NOT_FOUND, where a search with hits ends in ERROR_NO_MORE_FILES.
        DWORD error;
    } cases[] = {
        {L"C:\\dir\\*.txt", {L"a.txt", L"B.TXT"}, ERROR_NO_MORE_FILES},
        {L"C:\\DIR\\*",
         {L".", L"..", L"a.txt", L"B.TXT", L"c.log", L"noext", L"a.txt.bak"},
         ERROR_NO_MORE_FILES},
        {L"C:\\dir\\*.*",
         {L".", L"..", L"a.txt", L"B.TXT", L"c.log", L"noext", L"a.txt.bak"},
         ERROR_NO_MORE_FILES},
        {L"C:\\dir\\?.log", {L"c.log"}, ERROR_NO_MORE_FILES},
        {L"C:\\dir\\A.TXT", {L"a.txt"}, ERROR_NO_MORE_FILES},
        {L"C:\\dir", {L"dir"}, ERROR_NO_MORE_FILES},
        {L"C:\\*", {L"dir", L"top.txt"}, ERROR_NO_MORE_FILES},  // a root has no "." and ".."
        {L"C:\\dir\\*.doc", {}, ERROR_FILE_NOT_FOUND},
        {L"C:\\none\\*", {}, ERROR_PATH_NOT_FOUND},
        {L"Q:\\*", {}, ERROR_PATH_NOT_FOUND},
        {L"C:\\dir\\", {}, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& k : cases) {
        DWORD error = 0;
        EXPECT_EQ(findAll(k.pattern, error), k.names)
            << std::string(k.pattern, k.pattern + wcslen(k.pattern));
        EXPECT_EQ(error, k.error) << std::string(k.pattern, k.pattern + wcslen(k.pattern));
    }

    // The narrow calls have their own data structure, so name, size and attributes are checked
    // once more. The path has no wildcard and gives one entry, after which the next call ends the
    // search.
    WIN32_FIND_DATAA narrow;
    HANDLE h = FindFirstFileA("C:\\top.txt", &narrow);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(narrow.cFileName, "top.txt");
    EXPECT_EQ(narrow.nFileSizeLow, 4u);
    EXPECT_EQ(narrow.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_FALSE(FindNextFileA(h, &narrow));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    // A search handle is used up by its first close; closing it again must be reported as a
    // failure.
    EXPECT_FALSE(FindClose(h));
}

// Every name of a search, in the order given.
std::vector<std::wstring> findInOrder(const wchar_t* pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern, &data);
    // A search that cannot start gives an empty list and the reason is lost here. findAll is the
    // one to use where the error matters.
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(data.cFileName);
    while (FindNextFileW(h, &data));
    FindClose(h);
    return names;
}

// Every entry of a folder read through its handle with buffers of the given size.
std::vector<std::wstring> listByHandle(const wchar_t* folder, DWORD bufferSize, DWORD& endError,
                                       std::vector<uint64_t>* ids = nullptr) {
    std::vector<std::wstring> names;
    // FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened. If the open fails, its error
    // goes out through endError with an empty list.
    HANDLE h = CreateFileW(folder, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        endError = GetLastError();
        return names;
    }
    // Made of 64-bit words so that the entries start on an 8-byte boundary. The size is rounded
    // up, as in 120 bytes to 15 words, but the call is told the exact bufferSize.
    std::vector<uint64_t> buffer((bufferSize + 7) / 8);
    // Each call goes on where the one before stopped. The loop has no other end than a call that
    // fails, and the error then tells a finished listing from a buffer that is too small.
    for (;;) {
        // Clears the entries of the previous round, so nothing left over from them can be read as
        // new.
        std::fill(buffer.begin(), buffer.end(), 0);
        if (!GetFileInformationByHandleEx(h, FileIdBothDirectoryInfo, buffer.data(), bufferSize)) break;
        const char* at = reinterpret_cast<const char*>(buffer.data());
        for (;;) {
            const FILE_ID_BOTH_DIR_INFO* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            // The length is in bytes and the name is UTF-16 with no promise of a closing zero,
            // hence the division by 2 and the explicit length.
            std::u16string name(e->FileName, e->FileNameLength / 2);
            names.push_back(std::wstring(name.begin(), name.end()));
            if (ids != nullptr) ids->push_back(static_cast<uint64_t>(e->FileId.QuadPart));
            // The offset counts from this entry and not from the start of the buffer; 0 marks the
            // last entry of this buffer, not of the folder.
            if (e->NextEntryOffset == 0) break;
            EXPECT_EQ(e->NextEntryOffset % 8, 0u);
            at += e->NextEntryOffset;
        }
    }
    // Taken before CloseHandle can replace it.
    endError = GetLastError();
    CloseHandle(h);
    return names;
}

TEST_F(FileSystemTest, ListingsGiveTheDotsFirstThenNamesInOrder) {
    makeFolder(c + "/dir");
    for (const char* n : {"b.txt", "A.txt", "-dash", "c"}) makeFile(c + "/dir/" + n);
    makeFile(c + "/top");
    // '-' sorts before '.' as a character, so a plain sort would put "-dash" first. The list shows
    // that the two dot entries are placed ahead of the sorted names.
    const std::vector<std::wstring> expected{L".", L"..", L"-dash", L"A.txt", L"b.txt", L"c"};
    EXPECT_EQ(findInOrder(L"C:\\dir\\*"), expected);

    DWORD end = 0;
    EXPECT_EQ(listByHandle(L"C:\\dir", 1024, end), expected);
    EXPECT_EQ(end, static_cast<DWORD>(ERROR_NO_MORE_FILES));
    // A buffer that holds one entry at a time gives the same listing.
    EXPECT_EQ(listByHandle(L"C:\\dir", 120, end), expected);
    EXPECT_EQ(end, static_cast<DWORD>(ERROR_NO_MORE_FILES));
    // 40 bytes do not even hold the fixed part of an entry. That must be ERROR_MORE_DATA and not
    // look like the end of the folder.
    EXPECT_EQ(listByHandle(L"C:\\dir", 40, end), std::vector<std::wstring>{});
    EXPECT_EQ(end, static_cast<DWORD>(ERROR_MORE_DATA));
    std::vector<uint64_t> ids;
    // A drive root lists no dot entries, so "top" is the second name and its id is ids[1].
    EXPECT_EQ(listByHandle(L"C:\\", 1024, end, &ids), (std::vector<std::wstring>{L"dir", L"top"}));
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], zplat::fileIdOfLinuxPath(c + "/top"));
    // Here the error comes from opening the folder; no listing call is made.
    EXPECT_EQ(listByHandle(L"C:\\none", 1024, end), std::vector<std::wstring>{});
    EXPECT_EQ(end, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    HANDLE h = CreateFileW(L"C:\\top", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILE_STANDARD_INFO standard;
    ASSERT_TRUE(GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof(standard)));
    EXPECT_EQ(standard.EndOfFile.QuadPart, 4);
    EXPECT_EQ(standard.Directory, 0);
    FILE_BASIC_INFO basic;
    ASSERT_TRUE(GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof(basic)));
    EXPECT_EQ(basic.FileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    FILE_ID_INFO id;
    ASSERT_TRUE(GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof(id)));
    // The identifier is a longer byte array; its first 8 bytes are expected to hold the same
    // 64-bit id that the other calls give.
    uint64_t low = 0;
    std::memcpy(&low, id.FileId.Identifier, 8);
    EXPECT_EQ(low, zplat::fileIdOfLinuxPath(c + "/top"));
    char buffer[256];
    // Listing entries makes no sense on a file's handle, so the request is refused although the
    // buffer is large enough.
    EXPECT_FALSE(GetFileInformationByHandleEx(h, FileIdBothDirectoryInfo, buffer, sizeof(buffer)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(h);
    EXPECT_TRUE(PathFileExistsW(L"c:\\TOP"));
    EXPECT_FALSE(PathFileExistsW(L"C:\\none"));
}

// Every entry of a folder read through its handle, by name, with buffers of the given size.
std::map<std::wstring, FILE_ID_BOTH_DIR_INFO> listedFacts(const wchar_t* folder, DWORD bufferSize) {
    std::map<std::wstring, FILE_ID_BOTH_DIR_INFO> facts;
    HANDLE h = CreateFileW(folder, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded and an
    // empty map goes back. The caller then misses its names.
    if (h == INVALID_HANDLE_VALUE) return facts;
    std::vector<uint64_t> buffer((bufferSize + 7) / 8);
    while (GetFileInformationByHandleEx(h, FileIdBothDirectoryInfo, buffer.data(), bufferSize)) {
        const char* at = reinterpret_cast<const char*>(buffer.data());
        for (;;) {
            const FILE_ID_BOTH_DIR_INFO* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            std::u16string name(e->FileName, e->FileNameLength / 2);
            // The copy takes the fixed part of the entry only. The full name runs on behind it in
            // the buffer, so use the map's key for the name and not FileName.
            facts[std::wstring(name.begin(), name.end())] = *e;
            if (e->NextEntryOffset == 0) break;
            at += e->NextEntryOffset;
        }
    }
    CloseHandle(h);
    return facts;
}

// Joins both halves into one number that can be compared with a QuadPart: high 1 and low 2 give
// 4294967298.
uint64_t quad(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// Builds one folder with entries that get their facts in different ways, then asks for the facts
// by listing, by path, by handle and in one pass. All routes have to agree, and some values are
// also compared with what was set, since routes could agree on a wrong answer.
TEST_F(FileSystemTest, ListedEntriesSayWhatTheirOwnCallsSay) {
    if (!userAttributesWork()) GTEST_SKIP() << "no user extended attributes on this file system";
    makeFolder(c + "/dir");
    const std::string dir = c + "/dir/";
    makeFile(dir + "plain.txt");
    makeFile(dir + "hidden.txt");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\dir\\hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    // Gives the attribute at creation instead of by a later call, so this file covers that way of
    // storing it.
    HANDLE made = CreateFileW(L"C:\\dir\\made.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    // The halves differ clearly from each other and from the current time, so swapped halves or a
    // missing stored value would show.
    FILETIME born{0x12345678u, 0x01d00000u};
    ASSERT_TRUE(SetFileTime(made, &born, nullptr, nullptr));
    CloseHandle(made);
    makeFile(dir + "readonly.txt");
    // The mode alone is changed and no attribute call is made: the listing has to derive READONLY
    // from the missing write bits.
    ASSERT_EQ(chmod((dir + "readonly.txt").c_str(), 0444), 0);
    makeFile(dir + "other.txt");
    // An extended attribute under a foreign name. It must not be taken for a stored value, so this
    // file still has to read as plain ARCHIVE.
    ASSERT_EQ(setxattr((dir + "other.txt").c_str(), "user.other", "12345678", 8, 0), 0);
    // More names than one listing of them holds in a kilobyte, ours among them.
    makeFile(dir + "crowded.txt");
    for (int i = 0; i < 40; ++i) {
        // Names are 41 or 42 characters long. With a closing zero each, the 40 of them take 1710
        // bytes, well over a kilobyte.
        const std::string name = "user.crowd" + std::to_string(i) + std::string(30, 'x');
        ASSERT_EQ(setxattr((dir + "crowded.txt").c_str(), name.c_str(), "1", 1, 0), 0);
    }
    ASSERT_TRUE(SetFileAttributesW(L"C:\\dir\\crowded.txt", FILE_ATTRIBUTE_HIDDEN));
    makeFolder(dir + "sub");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\dir\\sub", FILE_ATTRIBUTE_HIDDEN));
    // The targets are relative to the folder that holds the links. One resolves and the other does
    // not, so facts are also needed for a link that leads nowhere.
    ASSERT_EQ(symlink("plain.txt", (dir + "link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir + "dangling").c_str()), 0);

    const std::vector<std::wstring> names = {L"plain.txt", L"hidden.txt", L"made.txt", L"readonly.txt",
                                             L"other.txt", L"crowded.txt", L"sub", L"link", L"dangling"};
    // Small buffers hand the entries out over many calls.
    for (DWORD bufferSize : {1024u, 160u}) {
        // 160 bytes hold a single entry: the name starts at byte 104, "readonly.txt" ends at 128,
        // and no second entry fits behind it. With 1024, several entries share a buffer and the
        // offsets between them are used.
        const auto listed = listedFacts(L"C:\\dir", bufferSize);
        for (const std::wstring& name : names) {
            SCOPED_TRACE(std::string(name.begin(), name.end()) + " in buffers of " + std::to_string(bufferSize));
            auto entry = listed.find(name);
            // Stops the test here if the name is absent, because the iterator is used on the next
            // line.
            ASSERT_NE(entry, listed.end());
            const FILE_ID_BOTH_DIR_INFO& e = entry->second;
            const std::wstring path = L"C:\\dir\\" + name;
            const std::string linuxPath = dir + std::string(name.begin(), name.end());
            EXPECT_EQ(e.FileAttributes, GetFileAttributesW(path.c_str()));
            WIN32_FIND_DATAW found;
            // The exact path finds just this entry. The data is in the caller's structure by then,
            // so the search can be closed before the comparison.
            HANDLE search = FindFirstFileW(path.c_str(), &found);
            ASSERT_NE(search, INVALID_HANDLE_VALUE);
            FindClose(search);
            EXPECT_EQ(e.FileAttributes, found.dwFileAttributes);
            EXPECT_EQ(static_cast<uint64_t>(e.CreationTime.QuadPart), quad(found.ftCreationTime));
            EXPECT_EQ(static_cast<uint64_t>(e.LastWriteTime.QuadPart), quad(found.ftLastWriteTime));
            EXPECT_EQ(static_cast<uint64_t>(e.EndOfFile.QuadPart),
                      (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
            struct stat st;
            // stat follows links and fails for "dangling", so its id is not compared. For "link"
            // the check does run, on the same path.
            if (stat(linuxPath.c_str(), &st) == 0) {
                EXPECT_EQ(static_cast<uint64_t>(e.FileId.QuadPart), zplat::fileIdOfLinuxPath(linuxPath));
            }
            // The id of an opened handle is the listed one (links are opened as what they name).
            if (name == L"link" || name == L"dangling") continue;
            HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            BY_HANDLE_FILE_INFORMATION info;
            ASSERT_TRUE(GetFileInformationByHandle(h, &info));
            CloseHandle(h);
            EXPECT_EQ(static_cast<uint64_t>(e.FileId.QuadPart),
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
            EXPECT_EQ(quad(info.ftCreationTime), static_cast<uint64_t>(e.CreationTime.QuadPart));
        }
        // Fixed expectations for the special files. "made.txt" shows TEMPORARY without ARCHIVE:
        // once attributes have been given, the default is not added to them.
        EXPECT_EQ(static_cast<uint64_t>(listed.at(L"made.txt").CreationTime.QuadPart), quad(born));
        EXPECT_EQ(listed.at(L"made.txt").FileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_TEMPORARY));
        EXPECT_EQ(listed.at(L"crowded.txt").FileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
        EXPECT_EQ(listed.at(L"other.txt").FileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
        EXPECT_EQ(listed.at(L"readonly.txt").FileAttributes,
                  static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
    }

    // The one-pass reading gives the same entries in the same order with the same facts; without
    // the stored values the attributes are those of the entry's kind and mode alone.
    std::vector<std::wstring> order;
    DWORD end = 0;
    for (const std::wstring& n : listByHandle(L"C:\\dir", 1024, end))
        if (n != L"." && n != L"..") order.push_back(n);
    const auto listed = listedFacts(L"C:\\dir", 1024);
    HANDLE folder = CreateFileW(L"C:\\dir", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "with the stored values" : "without the stored values");
        std::vector<zplat::FolderEntryFacts> facts;
        ASSERT_TRUE(zplat::listFolderFacts(folder, stored, facts));
        ASSERT_EQ(facts.size(), order.size());
        // The sizes were found equal above, so one index can be used for both lists.
        for (size_t i = 0; i < facts.size(); ++i) {
            const zplat::FolderEntryFacts& f = facts[i];
            SCOPED_TRACE(std::string(f.name.begin(), f.name.end()));
            EXPECT_EQ(f.name, order[i]);
            // The names are ASCII, so the Linux name and the Windows name must have the same
            // characters.
            EXPECT_EQ(f.linuxName, std::string(f.name.begin(), f.name.end()));
            const FILE_ID_BOTH_DIR_INFO& e = listed.at(f.name);
            EXPECT_EQ(f.id, static_cast<uint64_t>(e.FileId.QuadPart));
            EXPECT_EQ(f.size, static_cast<uint64_t>(e.EndOfFile.QuadPart));
            EXPECT_EQ(f.lastWrite, static_cast<uint64_t>(e.LastWriteTime.QuadPart));
            const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                               FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NORMAL;
            // Works out what is left without stored values. hidden.txt has HIDDEN and SYSTEM, both
            // masked off, so it becomes ARCHIVE; sub keeps only DIRECTORY; readonly.txt keeps
            // READONLY and gets ARCHIVE back.
            DWORD kindOnly = e.FileAttributes & ~kept;
            if (!(kindOnly & FILE_ATTRIBUTE_DIRECTORY)) kindOnly |= FILE_ATTRIBUTE_ARCHIVE;
            EXPECT_EQ(f.attributes, stored ? e.FileAttributes : kindOnly);
        }
    }
    // Folders open through the parent as through their path; anything else does not.
    HANDLE sub = zplat::openFolderAt(folder, "sub");
    ASSERT_NE(sub, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(sub, &info));
    EXPECT_EQ((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, listed.at(L"sub").FileId.QuadPart);
    EXPECT_EQ(zplat::linuxPathOfHandle(sub), dir + "sub");
    std::vector<zplat::FolderEntryFacts> none;
    EXPECT_TRUE(zplat::listFolderFacts(sub, false, none));
    EXPECT_TRUE(none.empty()) << "an empty folder that is no drive root lists nothing, without a failure";
    CloseHandle(sub);
    // Only a single name is accepted: a slash is refused, so the call cannot reach past the
    // folder's own entries. A colon is not allowed in a Windows name, and the byte 0xff is not
    // valid UTF-8.
    struct Refused {
        const char* name;
        DWORD error;
    } refused[] = {{"plain.txt", ERROR_DIRECTORY}, {"missing", ERROR_FILE_NOT_FOUND}, {"a:b", ERROR_INVALID_NAME},
                   {"a/b", ERROR_INVALID_PARAMETER}, {"", ERROR_INVALID_PARAMETER}, {"\xff", ERROR_INVALID_NAME}};
    for (const Refused& r : refused) {
        EXPECT_EQ(zplat::openFolderAt(folder, r.name), INVALID_HANDLE_VALUE) << r.name;
        EXPECT_EQ(GetLastError(), r.error) << r.name;
    }
    // A valid handle of the wrong kind: both calls need a folder and have to refuse a file's
    // handle.
    HANDLE file = CreateFileW(L"C:\\dir\\plain.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(zplat::listFolderFacts(file, false, none));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(zplat::openFolderAt(file, "x"), INVALID_HANDLE_VALUE);
    CloseHandle(file);
    CloseHandle(folder);
}

// Opening each file for its facts would be slow and visible to others, so the kernel is asked
// which files were opened during a listing. The six files and two dot entries make the 8 names
// expected.
TEST_F(FileSystemTest, ListingsLookAtFilesWithoutOpeningThem) {
    makeFolder(c + "/dir");
    for (int i = 0; i < 6; ++i) makeFile(c + "/dir/f" + std::to_string(i));
    DWORD end = 0;
    // The first listing may settle how this file system gives its ids; the next one shows the way
    // every later listing goes.
    ASSERT_EQ(listByHandle(L"C:\\dir", 1024, end).size(), 8u);
    // The watch starts after the first listing, so opens made by that one are not counted.
    // IN_NONBLOCK lets the reading below end when no events are left instead of waiting for more.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(inotify_add_watch(watcher, (c + "/dir").c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    std::vector<uint64_t> ids;
    ASSERT_EQ(listByHandle(L"C:\\dir", 1024, end, &ids).size(), 8u);
    std::vector<std::string> opened;
    alignas(8) char events[8192];
    // One read can return many events. With nothing left it gives -1, which ends the loop as well.
    for (ssize_t n; (n = read(watcher, events, sizeof(events))) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const struct inotify_event* e = reinterpret_cast<const struct inotify_event*>(events + at);
            // Listing opens the folder itself, and that is allowed. Events for folders or without
            // a name are dropped, so only opened files are noted.
            if (!(e->mask & IN_ISDIR) && e->len > 0) opened.push_back(e->name);
            // Events vary in length: the header is followed by len bytes of name, and the next
            // event begins right after them.
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        }
    }
    close(watcher);
    // Where the file system's handles carry the generation the ids come without opening a file.
    struct {
        struct file_handle handle;
        // The handle structure ends in an array without a size of its own; this member provides
        // the bytes that the kernel writes there.
        unsigned char room[MAX_HANDLE_SZ];
    } fh;
    // Says how much room there is and must be set before the call, which puts the size it used in
    // the same field.
    fh.handle.handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    const bool handlesCarryIt = name_to_handle_at(AT_FDCWD, (c + "/dir/f0").c_str(), &fh.handle, &mountId, 0) == 0 &&
                                fh.handle.handle_type == 1 && fh.handle.handle_bytes == 8;
    // On other file systems an open may be needed to get the id, so the strict check is left out
    // there. The ids themselves are checked in both cases.
    if (handlesCarryIt) {
        EXPECT_EQ(opened, std::vector<std::string>{});
    }
    // The dot entries take ids[0] and ids[1], so f0 is at index 2 and f5 at index 7.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ids[2 + i], zplat::fileIdOfLinuxPath(c + "/dir/f" + std::to_string(i)));
}

// The journal asks about listed entries through their folder; it must hear what the path calls say.
TEST_F(FileSystemTest, EntriesAskedThroughTheirFolderSayWhatTheirPathsSay) {
    makeFolder(c + "/dir");
    makeFolder(c + "/dir/sub");
    makeFile(c + "/dir/plain");
    makeFile(c + "/dir/hidden");
    makeFile(c + "/dir/ro");
    // Attributes are set by path here, and the loop below asks for them through the folder's
    // descriptor. A difference between the two ways of reading would show at once.
    ASSERT_TRUE(SetFileAttributesW(L"C:\\dir\\hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesW(L"C:\\dir\\sub", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(L"C:\\dir\\ro", FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(symlink("plain", (c + "/dir/link").c_str()), 0);
    ASSERT_EQ(symlink("gone", (c + "/dir/dangling").c_str()), 0);
    // An ordinary open of a pipe for reading waits for a writer, and none ever comes. The calls
    // below have to answer without such an open.
    ASSERT_EQ(mkfifo((c + "/dir/pipe").c_str(), 0644), 0);
    // Many names, one of them ours: the listing of names does not fit a short buffer.
    for (char n = 'a'; n < 'f'; ++n)
        ASSERT_EQ(lsetxattr((c + "/dir/plain").c_str(), ("user." + std::string(240, n)).c_str(), "v", 1, 0), 0);
    // Each of the five names above has 245 characters, 246 with its closing zero, so 1230 bytes
    // are taken before this call stores anything.
    ASSERT_TRUE(SetFileAttributesW(L"C:\\dir\\plain", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
    struct Case {
        // The folder to open and the entry's name inside it. The last row goes through the parent
        // of C:'s own folder, so the drive root is asked about as an entry like any other.
        std::string folder, name;
        // Links read as ARCHIVE with REPARSE_POINT whether or not their target exists.
        DWORD expected;
    } cases[] = {
        {c + "/dir", "plain", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
        {c + "/dir", "hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {c + "/dir", "ro", FILE_ATTRIBUTE_READONLY},
        {c + "/dir", "sub", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY},
        {c + "/dir", "link", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT},
        {c + "/dir", "dangling", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT},
        {c + "/dir", "pipe", FILE_ATTRIBUTE_ARCHIVE},
        {c + "/..", drives.root('C').substr(drives.root('C').rfind('/') + 1), FILE_ATTRIBUTE_DIRECTORY},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A Linux descriptor, not a Win32 handle: the functions ending in "At" take the folder in
        // this form.
        const int folder = open(k.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        const std::string path = k.folder + "/" + k.name;
        struct stat st;
        bool isLink = false;
        // Fills st and isLink, which the calls below need. Both routes get the same values, so a
        // difference can only come from how they reach the entry.
        ASSERT_TRUE(zplat::statLinuxEntry(path, st, isLink));
        const uint64_t id = zplat::fileIdOfLinuxEntryAt(folder, k.name, st);
        EXPECT_EQ(id, zplat::fileIdOfLinuxEntry(path, st, -1));
        const DWORD attributes = zplat::fileAttributesOfLinuxEntryAt(folder, k.name, path, st, isLink);
        EXPECT_EQ(attributes, zplat::fileAttributesOfLinuxEntry(path, st, isLink));
        // Agreement is not enough, as both routes could be wrong together; the result is therefore
        // compared with the table too.
        EXPECT_EQ(attributes, k.expected);
        close(folder);
    }
}

// A root may come without its backslash, with two of them or with the long-path prefix. A folder
// below the root is no drive root, and "C\" lacks the colon; both answer like a letter that is not
// mapped.
TEST_F(FileSystemTest, DrivesAndVolumesComeFromTheMap) {
    struct Case {
        const wchar_t* root;
        UINT type;
    } cases[] = {
        {L"C:\\", DRIVE_FIXED},
        {L"c:", DRIVE_FIXED},
        {L"C:\\\\", DRIVE_FIXED},
        {L"D:\\", DRIVE_REMOVABLE},
        {L"\\\\?\\D:\\", DRIVE_REMOVABLE},
        {L"Q:\\", DRIVE_NO_ROOT_DIR},
        {L"C:\\dir\\", DRIVE_NO_ROOT_DIR},
        {L"C\\", DRIVE_NO_ROOT_DIR},
    };
    for (const Case& k : cases)
        EXPECT_EQ(GetDriveTypeW(k.root), k.type) << std::string(k.root, k.root + wcslen(k.root));

    wchar_t fs[16];
    DWORD flags = 0, maxLength = 0;
    // Outputs that are not wanted are passed as null, and the call must still fill the others.
    ASSERT_TRUE(GetVolumeInformationW(L"D:\\", nullptr, 0, nullptr, &maxLength, &flags, fs, 16));
    EXPECT_STREQ(fs, L"FAT32");
    EXPECT_EQ(maxLength, 255u);
    EXPECT_EQ(flags & FILE_SUPPORTS_USN_JOURNAL, 0u);
    ASSERT_TRUE(GetVolumeInformationW(L"C:\\", nullptr, 0, nullptr, nullptr, &flags, fs, 16));
    EXPECT_STREQ(fs, L"NTFS");
    // Only the NTFS drive reports a change journal. The FAT32 drive above must not have the flag.
    EXPECT_NE(flags & FILE_SUPPORTS_USN_JOURNAL, 0u);
    EXPECT_FALSE(GetVolumeInformationW(L"Q:\\", nullptr, 0, nullptr, nullptr, nullptr, fs, 16));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // Bit 0 stands for A:, so C: is bit 2 and D: is bit 3, giving 4 + 8 = 12. Any further drive
    // would change the mask.
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3));
    wchar_t strings[16];
    // Each root takes 4 characters with its zero, 8 for both, and one more zero ends the list. Too
    // small a buffer returns the 9 needed, while success returns 8 without the final zero.
    EXPECT_EQ(GetLogicalDriveStringsW(4, strings), 9u);
    ASSERT_EQ(GetLogicalDriveStringsW(16, strings), 8u);
    // Compares by length and not as a C string, because the zeros between and after the roots are
    // part of the result.
    EXPECT_EQ(std::wstring(strings, 9), std::wstring(L"C:\\\0D:\\\0\0", 9));

    ULARGE_INTEGER freeToCaller, total, totalFree;
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &freeToCaller, &total, &totalFree));
    EXPECT_GT(total.QuadPart, 0u);
    // The space open to the caller may be less than what is free, but never more than the whole
    // drive.
    EXPECT_LE(freeToCaller.QuadPart, total.QuadPart);
    EXPECT_FALSE(GetDiskFreeSpaceExW(L"Q:\\", &freeToCaller, &total, &totalFree));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileSystemTest, ADriveWhoseFolderIsMissingIsNotReady) {
    // Maps E: to a folder that was never made. The letter is known but nothing is behind it, which
    // differs from Q:, a letter that is not in the map at all.
    testkit::ScopedEnv env("ZIVRA_DRIVES", "C=" + c + ";E=" + drives.base() + "/absent:removable");
    EXPECT_EQ(GetDriveTypeW(L"E:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    // The volume query says "not ready" for such a drive, while creating a folder on it fails with
    // a missing path.
    EXPECT_FALSE(GetVolumeInformationW(L"E:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    EXPECT_FALSE(CreateDirectoryW(L"E:\\x", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace

namespace {
TEST_F(FileSystemTest, RestrictToOwnerLeavesOthersNoAccess) {
    makeFolder(c + "/private");
    makeFile(c + "/private/Config.ini");
    // Modes are opened up with chmod because those given at creation depend on the umask. The
    // checks below then prove that bits were really taken away.
    chmod((c + "/private").c_str(), 0777);
    chmod((c + "/private/Config.ini").c_str(), 0666);
    ASSERT_TRUE(zplat::restrictToOwner(L"C:\\private"));
    ASSERT_TRUE(zplat::restrictToOwner(L"C:\\private\\Config.ini"));
    struct stat st;
    ASSERT_EQ(stat((c + "/private").c_str(), &st), 0);
    // The folder keeps the execute bit for its owner, who could not reach the files inside without
    // it. The file ends at 0600.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((c + "/private/Config.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_FALSE(zplat::restrictToOwner(L"C:\\private\\missing.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The link leads to a file that was restricted without trouble above, so the refusal is about
    // the link and not about its target.
    ASSERT_EQ(symlink((c + "/private/Config.ini").c_str(), (c + "/link.ini").c_str()), 0);
    EXPECT_FALSE(zplat::restrictToOwner(L"C:\\link.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// A private file or folder is private from its first moment, whatever the process's umask; an
// existing one is restricted, and a planted link is refused with its target left alone.
TEST_F(FileSystemTest, OwnerOnlyFilesAndFoldersArePrivateFromTheStart) {
    // With no umask the system removes no bits by itself, so a private mode can only come from the
    // calls under test. The setting holds for the whole process, which is why the old value is
    // kept.
    const mode_t saved = umask(0);
    makeFile(c + "/open.ini");
    chmod((c + "/open.ini").c_str(), 0666);
    makeFile(c + "/target.ini");
    chmod((c + "/target.ini").c_str(), 0644);
    ASSERT_EQ(symlink((c + "/target.ini").c_str(), (c + "/planted.ini").c_str()), 0);
    makeFile(c + "/unreadable.ini");
    // The owner may write but not read. Restricting must still work and end at 0600, so it cannot
    // depend on opening the file for reading.
    chmod((c + "/unreadable.ini").c_str(), 0200);
    struct Case {
        const char* name;
        // Wrapped in a function because the rows call different functions, with Windows paths in
        // most and a Linux path in one.
        std::function<BOOL()> run;
        std::string linuxPath;
        bool done;
        mode_t mode;  // of the entry afterwards (of the link's target for a link)
    };
    // The first row must stay first: two later rows create their files inside the folder it makes.
    const std::vector<Case> cases = {
        {"a new folder", [] { return zplat::createOwnerOnlyFolder(L"C:\\fresh"); }, c + "/fresh", true, 0700},
        {"a new file", [] { return zplat::createOwnerOnlyFile(L"C:\\fresh\\Config.ini"); },
         c + "/fresh/Config.ini", true, 0600},
        {"an existing file", [] { return zplat::createOwnerOnlyFile(L"C:\\open.ini"); }, c + "/open.ini",
         true, 0600},
        {"a planted link", [] { return zplat::createOwnerOnlyFile(L"C:\\planted.ini"); }, c + "/target.ini",
         false, 0644},
        {"a file its owner cannot read", [] { return zplat::restrictToOwner(L"C:\\unreadable.ini"); },
         c + "/unreadable.ini", true, 0600},
        {"a Linux path", [this] { return zplat::createOwnerOnlyFileAt(c + "/fresh/other.log"); },
         c + "/fresh/other.log", true, 0600},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const bool done = k.run() != FALSE;
        // Saved at once, before the checks below can make calls that change it.
        const DWORD error = GetLastError();
        EXPECT_EQ(done, k.done);
        if (!k.done) {
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
        struct stat st;
        // stat follows links, and the row for the planted link names its target anyway: the target
        // must still have 0644.
        ASSERT_EQ(stat(k.linuxPath.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, k.mode);
    }
    // Puts the process's umask back for the tests that run afterwards.
    umask(saved);
}
}  // namespace

namespace {

// Share modes: a second open succeeds only when the first handle shares everything the second
// asks for and the second shares everything the first holds.
HANDLE openShared(const wchar_t* path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

const DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE,
            SALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Sharing is checked in both directions. With RW/SR held, a reader with SRW gets in, but one with
// SR does not, because it refuses the writing that the first handle already holds. A handle that
// asks for no data access neither blocks nor is blocked.
TEST_F(FileSystemTest, SecondOpenFollowsBothHandlesSharing) {
    makeFile(c + "/s.txt", "content");
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool opens;
    } cases[] = {
        {R, SR, R, SR, true},  // readers sharing reading
        {R, SR, R, SRW, true},
        {R, SR, W, SRW, false},  // the first does not share writing
        {R, SR, RW, SRW, false},
        {RW, SR, R, SRW, true},  // a writer sharing reading admits a reader that shares writing
        {RW, SR, R, SR, false},  // ... but not one that refuses the first's writing
        {RW, SR, RW, SRW, false},
        {R, SRW, W, SRW, true},
        {W, SW, W, SW, true},  // writers sharing writing
        {W, SW, R, SRW, false},
        {R, 0, R, SALL, false},  // the first shares nothing
        {0, 0, R, SALL, true},   // a handle without data access takes no part at all
        {R, 0, 0, 0, true},
        {DELETE, SALL, R, SRW, false},  // the second refuses the first's delete access
        {DELETE, SALL, R, SALL, true},
    };
    for (const Case& k : cases) {
        std::string what = std::to_string(k.firstAccess) + "/" + std::to_string(k.firstShare) + " then " +
                           std::to_string(k.secondAccess) + "/" + std::to_string(k.secondShare);
        HANDLE first = openShared(L"C:\\s.txt", k.firstAccess, k.firstShare);
        // The first open has to work in every row; it would fail if an earlier row had left
        // something held.
        ASSERT_NE(first, INVALID_HANDLE_VALUE) << what;
        HANDLE second = openShared(L"C:\\s.txt", k.secondAccess, k.secondShare);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, k.opens) << what;
        if (second == INVALID_HANDLE_VALUE)
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << what;
        else
            CloseHandle(second);
        CloseHandle(first);
        // Closing the first gives everything back.
        HANDLE again = openShared(L"C:\\s.txt", RW, 0);
        EXPECT_NE(again, INVALID_HANDLE_VALUE) << what;
        CloseHandle(again);
    }
}

// A handle that does not share deleting protects the file's name as well as its content: no other
// call may empty it, delete it, move it or put another file in its place.
TEST_F(FileSystemTest, RefusedOpenLeavesTheContentAndHeldFilesStayInPlace) {
    makeFile(c + "/held.txt", "keep me");
    HANDLE held = openShared(L"C:\\held.txt", RW, SR);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS empties an existing file. The sharing check has to come before that, or a
    // refused open would still destroy the content.
    EXPECT_EQ(openShared(L"C:\\held.txt", W, SALL, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(openShared(L"C:\\held.txt", W, SALL, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    // Read by Linux path, while the first handle is still open.
    EXPECT_EQ(testkit::readFile(c + "/held.txt"), "keep me");

    EXPECT_FALSE(DeleteFileW(L"C:\\held.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileExW(L"C:\\held.txt", L"C:\\moved.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // A move to another drive ends with the source removed, so it needs the same consent from the
    // open handle as a rename.
    EXPECT_FALSE(MoveFileExW(L"C:\\held.txt", L"D:\\moved.txt", MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    makeFile(c + "/other.txt", "other");
    // Here the held file is the target, and replacing it would take away its content just as a
    // delete would.
    EXPECT_FALSE(MoveFileExW(L"C:\\other.txt", L"C:\\held.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(exists(c + "/held.txt"));
    EXPECT_TRUE(exists(c + "/other.txt"));
    EXPECT_FALSE(exists(c + "/moved.txt"));
    CloseHandle(held);

    // Shared for deleting, the file may go while it is open.
    HANDLE shared = openShared(L"C:\\held.txt", R, SALL);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    // Both calls run while the handle is still open; it is closed only after the file's name is
    // gone.
    EXPECT_TRUE(MoveFileExW(L"C:\\held.txt", L"C:\\moved.txt", 0));
    EXPECT_TRUE(DeleteFileW(L"C:\\moved.txt"));
    CloseHandle(shared);
}

TEST_F(FileSystemTest, AMappingKeepsItsFileHeldAfterTheHandleCloses) {
    makeFile(c + "/mapped.bin", std::string(4096, 'x'));
    HANDLE file = openShared(L"C:\\mapped.bin", RW, SR);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // The mapping still needs the file, so closing this handle must not release what it held. The
    // refusal on the next line shows that the old share mode, reading only, is still in force.
    CloseHandle(file);
    EXPECT_EQ(openShared(L"C:\\mapped.bin", W, SALL), INVALID_HANDLE_VALUE);
    CloseHandle(mapping);
    // The same request succeeds once the mapping is closed, so the mapping was the last thing that
    // held the file.
    HANDLE after = openShared(L"C:\\mapped.bin", W, SALL);
    EXPECT_NE(after, INVALID_HANDLE_VALUE);
    CloseHandle(after);
}

TEST_F(FileSystemTest, AnotherProcessHoldsUntilItIsKilled) {
    makeFile(c + "/cross.txt", "shared between processes");
    // The child writes one byte here when its open is done. The parent waits for that byte, so the
    // checks need no guess about timing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never returns to the test framework. It stops with _exit or by the signal, so it
    // does not run the parent's cleanup on the shared temporary folders.
    if (child == 0) {
        close(ready[0]);
        HANDLE h = openShared(L"C:\\cross.txt", RW, SR);
        char answer = h != INVALID_HANDLE_VALUE ? '1' : '0';
        if (write(ready[1], &answer, 1) != 1) _exit(2);
        // Keeps the handle open until the process is killed; the loop covers signals that only
        // interrupt the wait.
        for (;;) pause();
    }
    // With the parent's copy closed, a child that dies early ends the pipe. The read then returns
    // 0 and the test fails instead of waiting for ever.
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, '1');

    // Both sides want to write and neither shares writing, so the rule between two handles also
    // has to hold between two processes.
    EXPECT_EQ(openShared(L"C:\\cross.txt", RW, SR), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(L"C:\\cross.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // A reader that accepts the child's writing gets in, because the child shares reading. The
    // refusals above are therefore about sharing, not about the other process as such.
    HANDLE reader = openShared(L"C:\\cross.txt", R, SRW);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);

    // SIGKILL cannot be caught, so the child closes nothing itself. Whatever records its hold must
    // vanish with the process.
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child has ended; without this the next open could run while the file is
    // still held.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    HANDLE writer = openShared(L"C:\\cross.txt", RW, SR);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
    EXPECT_TRUE(DeleteFileW(L"C:\\cross.txt"));
}

// What may run as a program: a regular file with any execute bit; folders, plain files and
// missing paths may not.
TEST_F(FileSystemTest, OnlyARegularFileWithAnExecuteBitCanRun) {
    makeFile(c + "/plain.txt");
    makeFile(c + "/tool.sh");
    makeFile(c + "/group.bin");
    makeFolder(c + "/folder");
    // The modes are set explicitly, so the result does not depend on the umask that applied when
    // the files were made.
    ASSERT_EQ(0, chmod((c + "/plain.txt").c_str(), 0644));
    ASSERT_EQ(0, chmod((c + "/tool.sh").c_str(), 0700));
    // In 0610 only the group may execute. The file still counts as a program: one execute bit is
    // enough, whoever it belongs to.
    ASSERT_EQ(0, chmod((c + "/group.bin").c_str(), 0610));
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"C:\\plain.txt", false}, {L"C:\\tool.sh", true}, {L"C:\\group.bin", true},
        {L"C:\\folder", false},    {L"C:\\missing", false}, {L"Q:\\outside", false},
    };
    // Missing files and unmapped drives have to answer false like any other entry that cannot run.
    for (const auto& k : cases) EXPECT_EQ(k.second, zplat::hasExecuteBit(k.first)) << zplat::wideToUtf8(k.first);
}

}  // namespace
