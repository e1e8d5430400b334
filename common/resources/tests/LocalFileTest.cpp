// Local files: codes of the static operations and the slots, the results of read and write with
// lastError, share modes between objects and processes, and the mapped writer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/foundation/ResultCodes.h"
#include "common/resources/FileInfoMask.h"
#include "common/resources/HandleGuard.h"
#include "common/resources/LocalFile.h"
#include "common/resources/LocalMappingFile.h"
#include "platform/fs/FileSystem.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace {

// Gives each test its own drives C and D. Tests act through Windows paths and check through the
// host directory behind the drive, so "C:\\a.txt" and c + "/a.txt" are the same file.
class LocalFileTest : public ::testing::Test {
protected:
    // Must stay declared before c, whose initial value is read from it.
    testkit::TempDrives drives{"C,D"};
    std::string c = drives.root('C');

    // The name is what follows the last backslash: "C:\\sub" gives "sub". Without a backslash
    // rfind returns npos, and npos + 1 wraps to 0, so "C:" is its own name.
    Path pathOf(const std::wstring& localPath, int64_t id = 1) {
        Path path;
        path.id = id;
        path.localPath = localPath;
        path.name = localPath.substr(localPath.rfind(L'\\') + 1);
        return path;
    }
    // Returns void because ASSERT macros need it. A failure here ends only the helper, though the
    // test is still marked as failed.
    void makeFile(const std::string& relative, const std::string& content) {
        ASSERT_TRUE(testkit::writeFile(c + "/" + relative, content));
    }
    // Root passes permission checks whatever the mode bits say, so a test of a refused access has
    // to be left out for it.
    static bool isRoot() { return geteuid() == 0; }
};

// Four cases: a drive path gets the prefix, a server path stays as it is, a prefixed path is not
// prefixed twice, and a bare name gets the prefix without being made absolute.
TEST_F(LocalFileTest, LongPathRule) {
    EXPECT_EQ(L"\\\\?\\C:\\a.txt", LocalFile::longPath(L"C:\\a.txt"));
    EXPECT_EQ(L"\\\\server\\share\\a", LocalFile::longPath(L"\\\\server\\share\\a"));
    EXPECT_EQ(L"\\\\?\\C:\\a", LocalFile::longPath(L"\\\\?\\C:\\a"));
    EXPECT_EQ(L"\\\\?\\x", LocalFile::longPath(L"x"));
}

TEST_F(LocalFileTest, CreateSetsTheLengthAndGivesItsCodes) {
    makeFile("ten.bin", "0123456789");
    ASSERT_EQ(0, mkdir((c + "/closed").c_str(), 0700));
    struct Case {
        const wchar_t* path;
        int64_t size;
        int32_t result;
        int64_t lengthAfter;  // -1: no file
    } cases[] = {
        {L"", 4, resultcode::kInvalidArgument, -1},
        {L"C:\\neg.bin", -1, resultcode::kInvalidArgument, -1},
        {L"C:\\missing\\x.bin", 4, resultcode::kParentMissing, -1},
        {L"Q:\\x.bin", 4, resultcode::kParentMissing, -1},
        {L"C:\\ten.bin", 4, resultcode::kOk, 4},
        {L"C:\\grow.bin", 3000000, resultcode::kOk, 3000000},
        {L"C:\\empty.bin", 0, resultcode::kOk, 0},
    };
    for (const auto& k : cases) {
        // Narrows character by character, which is enough because the paths in the table are plain
        // ASCII.
        SCOPED_TRACE(std::string(k.path, k.path + wcslen(k.path)));
        EXPECT_EQ(k.result, LocalFile::create(k.path, k.size));
        // Only cases that leave a file are measured; the size is read back through a second
        // operation and not taken from create.
        if (k.lengthAfter >= 0) {
            FILE_DIR_INFO info;
            ASSERT_EQ(resultcode::kOk, LocalFile::getPropertyByPath(k.path, info));
            EXPECT_EQ(k.lengthAfter, info.size);
        }
    }
    // Creating over an existing file sets its length but keeps the bytes that still fit: ten bytes
    // cut to 4 leave "0123".
    EXPECT_EQ("0123", testkit::readFile(c + "/ten.bin"));
    // A folder that exists but cannot be entered gives the Windows code, not -9021.
    if (!isRoot()) {
        // Mode 0 takes away the right to enter the folder while it still exists, which separates
        // "refused" from "parent missing".
        chmod((c + "/closed").c_str(), 0);
        EXPECT_EQ(static_cast<int32_t>(ERROR_ACCESS_DENIED), LocalFile::create(L"C:\\closed\\x.bin", 1));
        // The mode is put back so that whatever walks the directory later can enter it again.
        chmod((c + "/closed").c_str(), 0700);
    }
}

TEST_F(LocalFileTest, PropertiesByPathMatchTheHandleInformation) {
    makeFile("doc.txt", "hello");
    ASSERT_EQ(0, mkdir((c + "/dir").c_str(), 0777));
    // One file and one folder, so that both values of type are covered by the comparison below.
    for (const wchar_t* path : {L"C:\\doc.txt", L"C:\\dir"}) {
        SCOPED_TRACE(std::string(path, path + wcslen(path)));
        FILE_DIR_INFO info;
        ASSERT_EQ(resultcode::kOk, LocalFile::getPropertyByPath(path, info));
        // The expected values come from a handle opened independently of LocalFile. Without
        // FILE_FLAG_BACKUP_SEMANTICS CreateFileW does not open a folder.
        HandleGuard h(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION expected;
        ASSERT_TRUE(GetFileInformationByHandle(h.get(), &expected));
        // The halves are joined in 64 bits: the high part is widened before the shift, since
        // shifting a 32-bit value by 32 is undefined. The times below are built the same way.
        EXPECT_EQ(static_cast<int64_t>((uint64_t(expected.nFileIndexHigh) << 32) | expected.nFileIndexLow),
                  info.id);
        EXPECT_EQ(static_cast<int64_t>((uint64_t(expected.ftCreationTime.dwHighDateTime) << 32) |
                                       expected.ftCreationTime.dwLowDateTime),
                  info.createdAt);
        EXPECT_EQ(static_cast<int64_t>((uint64_t(expected.ftLastWriteTime.dwHighDateTime) << 32) |
                                       expected.ftLastWriteTime.dwLowDateTime),
                  info.modifiedAt);
        // The low half is enough for sizes under 4 GB; the file here has 5 bytes.
        EXPECT_EQ(static_cast<int64_t>(expected.nFileSizeLow), info.size);
        // The type is 0 for a folder and 1 for a file.
        EXPECT_EQ((expected.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1, info.type);
    }
    // All three spellings of the drive root must work and must give the same id, whether or not a
    // separator follows the colon.
    for (const wchar_t* root : {L"C:", L"C:\\", L"C:/"}) {
        FILE_DIR_INFO info;
        EXPECT_EQ(resultcode::kOk, LocalFile::getPropertyByPath(root, info));
        EXPECT_EQ(0, info.type);
        EXPECT_EQ(0x0005000000000005LL, info.id);
    }
    FILE_DIR_INFO missing;
    EXPECT_EQ(resultcode::kInvalidArgument, LocalFile::getPropertyByPath(L"", missing));
    // A missing last part and a missing folder on the way to it give different codes: the Windows
    // code here, kParentMissing on the next line.
    EXPECT_EQ(static_cast<int32_t>(ERROR_FILE_NOT_FOUND), LocalFile::getPropertyByPath(L"C:\\none", missing));
    EXPECT_EQ(resultcode::kParentMissing, LocalFile::getPropertyByPath(L"C:\\no\\none", missing));
}

TEST_F(LocalFileTest, ReadAndWriteAnswerCountsAndTellFailuresByLastError) {
    makeFile("data.bin", "abcdefghij");
    // Constructing the object does not open the file, so the read below is refused and the refusal
    // is kept in lastError.
    LocalFile file(pathOf(L"C:\\data.bin"), nullptr);
    uint8_t buffer[16] = {};
    EXPECT_EQ(resultcode::kNotOpen, file.read(0, 4, buffer));
    EXPECT_EQ(resultcode::kNotOpen, file.lastError);
    // The argument selects the access: 0 opens for reading, 1 for writing. Opening again while
    // open succeeds.
    ASSERT_EQ(resultcode::kOk, file.open(0));
    ASSERT_EQ(resultcode::kOk, file.open(0));  // already open
    EXPECT_EQ(resultcode::kInvalidArgument, file.read(0, 4, nullptr));

    // Reading takes offset, length, buffer: 4 bytes from offset 3 of "abcdefghij" are "defg".
    EXPECT_EQ(4, file.read(3, 4, buffer));
    EXPECT_EQ(0, file.lastError);
    EXPECT_EQ("defg", std::string(buffer, buffer + 4));
    // Ten bytes are asked for at offset 7, but only 3 of the 10 in the file remain. A short count
    // is a success and not an error.
    EXPECT_EQ(3, file.read(7, 10, buffer));  // short at the end
    EXPECT_EQ(0, file.read(50, 4, buffer));  // past the end

    // Opened for reading only, a 5-byte write fails with the Windows code 5: the answer alone
    // looks like a whole write, lastError tells it apart; the next success clears it.
    EXPECT_EQ(static_cast<int32_t>(ERROR_ACCESS_DENIED), file.write(buffer, 5, 0));
    EXPECT_EQ(static_cast<int32_t>(ERROR_ACCESS_DENIED), file.lastError);
    EXPECT_EQ(5, file.read(0, 5, buffer));
    EXPECT_EQ(0, file.lastError);

    file.close();
    // After close the object is back in its first state and can be opened again with another
    // access.
    EXPECT_EQ(resultcode::kNotOpen, file.read(0, 1, buffer));
    ASSERT_EQ(resultcode::kOk, file.open(1));
    const uint8_t patch[] = {'X', 'Y'};
    // Writing takes buffer, length, offset, an order unlike that of read. Two bytes at offset 8
    // replace "ij" and leave the rest of the file alone.
    EXPECT_EQ(2, file.write(patch, 2, 8));
    EXPECT_EQ(resultcode::kInvalidArgument, file.write(nullptr, 2, 0));
    file.close();
    EXPECT_EQ("abcdefghXY", testkit::readFile(c + "/data.bin"));

    LocalFile missing(pathOf(L"C:\\none.bin"), nullptr);
    // A failed open returns the Windows code and stores the same value in lastError.
    EXPECT_EQ(static_cast<int32_t>(ERROR_FILE_NOT_FOUND), missing.open(0));
    EXPECT_EQ(static_cast<int32_t>(ERROR_FILE_NOT_FOUND), missing.lastError);
    LocalFile blank(Path{}, nullptr);
    EXPECT_EQ(resultcode::kInvalidArgument, blank.open(0));
}

TEST_F(LocalFileTest, RenameMoveRemoveAndTheirCodes) {
    makeFile("a.txt", "a");
    ASSERT_EQ(0, mkdir((c + "/sub").c_str(), 0777));
    // The id 77 is made up, so that finding it later in info.parent proves it came from this Path
    // and not from the disk.
    Path sub = pathOf(L"C:\\sub", 77);
    Path root = pathOf(L"C:", 5);

    LocalFile file(pathOf(L"C:\\a.txt"), nullptr);
    // Renaming to the very same name is answered with kNameExists, while a change of letter case
    // counts as a new name.
    EXPECT_EQ(resultcode::kNameExists, file.rename(L"a.txt"));
    EXPECT_EQ(resultcode::kNameExists, file.lastError);
    EXPECT_EQ(resultcode::kInvalidArgument, file.rename(L""));
    EXPECT_EQ(resultcode::kOk, file.rename(L"A.txt"));  // letter case only: attempted, and done
    EXPECT_EQ(L"A.txt", file.info.name);
    EXPECT_EQ(L"C:\\a.txt", file.localPath);  // the object keeps the old path

    // A new object is needed for each following step, since a rename does not update localPath and
    // the old object would look for the old name.
    LocalFile renamed(pathOf(L"C:\\A.txt"), nullptr);
    EXPECT_EQ(resultcode::kOk, renamed.rename(L"b.txt"));
    makeFile("c.txt", "c");
    LocalFile clash(pathOf(L"C:\\c.txt"), nullptr);
    // Another file holding the name gives the Windows code, unlike the kNameExists for the item's
    // own name above.
    EXPECT_EQ(static_cast<int32_t>(ERROR_ALREADY_EXISTS), clash.rename(L"b.txt"));

    LocalFile moving(pathOf(L"C:\\b.txt"), nullptr);
    // The target is the folder that already holds the file, so the file's own name is in the way.
    EXPECT_EQ(resultcode::kNameExists, moving.move(pathOf(L"C:", 5), false));
    EXPECT_EQ(resultcode::kInvalidArgument, moving.move(Path{}, false));
    EXPECT_EQ(resultcode::kOk, moving.move(sub, false));
    // The parent in info follows the target folder after a successful move.
    EXPECT_EQ(77, moving.info.parent);
    EXPECT_TRUE(testkit::readFile(c + "/sub/b.txt") == "a");
    (void)root;

    // The path before the move: the item must be gone from there, and removing it gives
    // kItemMissing.
    LocalFile gone(pathOf(L"C:\\b.txt"), nullptr);
    EXPECT_FALSE(gone.isExist());
    EXPECT_EQ(resultcode::kItemMissing, gone.remove());
    LocalFile there(pathOf(L"C:\\sub\\b.txt"), nullptr);
    EXPECT_TRUE(there.isExist());
    EXPECT_EQ(resultcode::kOk, there.remove());
    EXPECT_FALSE(there.isExist());

    LocalFile blank(Path{}, nullptr);
    EXPECT_FALSE(blank.isExist());
    // An empty path makes isExist answer false and leaves the reason in lastError, which tells it
    // from a file that is simply absent.
    EXPECT_EQ(resultcode::kInvalidArgument, blank.lastError);
    EXPECT_EQ(resultcode::kNotSupported, file.copy(sub, true));
}

TEST_F(LocalFileTest, PropertiesFollowTheMaskAndTimesRoundTrip) {
    makeFile("t.bin", "12345");
    LocalFile file(pathOf(L"C:\\t.bin", 42), nullptr);
    FILE_DIR_INFO out;
    // Only the size is asked for. It reaches both the caller's structure and the object's own
    // info, while fields outside the mask keep their values.
    ASSERT_EQ(resultcode::kOk, file.getProperty(out, FIELD_SIZE));
    EXPECT_EQ(5, out.size);
    EXPECT_EQ(5, file.info.size);
    EXPECT_EQ(-1, out.id);  // not selected
    // The id given at construction survives until a read with FIELD_ALL replaces it by the one
    // from the disk, as the next check shows.
    EXPECT_EQ(42, file.info.id);
    ASSERT_EQ(resultcode::kOk, file.getProperty(out, FIELD_ALL));
    EXPECT_NE(42, file.info.id);

    FILE_DIR_INFO times;
    times.createdAt = 130000000000000000LL;
    times.modifiedAt = 131000000000000000LL;
    EXPECT_EQ(resultcode::kOk, file.setProperty(times, FIELD_CREATED_AT));  // one bit alone does nothing
    FILE_DIR_INFO check;
    ASSERT_EQ(resultcode::kOk, LocalFile::getPropertyByPath(L"C:\\t.bin", check));
    // Shows that the call above reported success without changing the time on disk.
    EXPECT_NE(times.modifiedAt, check.modifiedAt);
    FILE_DIR_INFO zero = times;
    zero.createdAt = 0;
    // A zero time is refused even with both bits set; the valid pair after it is read back
    // unchanged.
    EXPECT_EQ(resultcode::kInvalidArgument, file.setProperty(zero, FIELD_CREATED_AT | FIELD_MODIFIED_AT));
    ASSERT_EQ(resultcode::kOk, file.setProperty(times, FIELD_CREATED_AT | FIELD_MODIFIED_AT));
    ASSERT_EQ(resultcode::kOk, LocalFile::getPropertyByPath(L"C:\\t.bin", check));
    EXPECT_EQ(times.createdAt, check.createdAt);
    EXPECT_EQ(times.modifiedAt, check.modifiedAt);

    LocalFile missing(pathOf(L"C:\\none.bin"), nullptr);
    EXPECT_EQ(static_cast<int32_t>(ERROR_FILE_NOT_FOUND), missing.getProperty(out, FIELD_ALL));
    EXPECT_EQ(0, missing.lastError);  // a failed read of the disk is not stored
}

TEST_F(LocalFileTest, HandleGuardClosesOnce) {
    makeFile("h.bin", "h");
    // The raw value is kept so that the test can ask the system about the handle after the guard
    // has closed it.
    HANDLE raw = CreateFileW(L"C:\\h.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, raw);
    {
        HandleGuard guard(raw);
        guard.close();
        EXPECT_FALSE(guard.isOpen());
        // The second close, and the destructor after it, must do nothing: the guard has already
        // let go of the handle.
        guard.close();
    }
    EXPECT_FALSE(CloseHandle(raw));  // already closed, exactly once
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

// What another holder of C:\shared.bin may do: open(1), create over it, open(0), rename (undone
// when it worked) and delete, in this order.
struct SharingOutcome {
    int32_t openWrite, create, openRead, renameResult, removeResult;
};

// Tries the steps in a fixed order and only records the codes, so the same run serves a held and a
// free file. Removal comes last because it takes away the file the other steps need.
SharingOutcome trySharing() {
    Path path;
    path.localPath = L"C:\\shared.bin";
    SharingOutcome outcome{};
    {
        // The block closes the file before the next step; otherwise this object itself would be a
        // holder in the way of create.
        LocalFile writer(path, nullptr);
        outcome.openWrite = writer.open(1);
    }
    outcome.create = LocalFile::create(path.localPath, 8);
    {
        LocalFile reader(path, nullptr);
        outcome.openRead = reader.open(0);
    }
    LocalFile renamer(path, nullptr);
    outcome.renameResult = renamer.rename(L"renamed.bin");
    // Renames the file back after a success, so that the removal below finds it under its first
    // name.
    if (outcome.renameResult == 0) {
        Path back;
        back.localPath = L"C:\\renamed.bin";
        LocalFile(back, nullptr).rename(L"shared.bin");
    }
    outcome.removeResult = LocalFile(path, nullptr).remove();
    return outcome;
}

// 32 is the Windows code for a sharing violation. A holder opened for writing still lets others
// read but refuses writing, re-creating, renaming and deleting.
void expectHeld(const SharingOutcome& outcome) {
    EXPECT_EQ(32, outcome.openWrite);
    EXPECT_EQ(32, outcome.create);
    EXPECT_EQ(0, outcome.openRead);
    EXPECT_EQ(32, outcome.renameResult);
    EXPECT_EQ(32, outcome.removeResult);
}

// With no holder each step succeeds, so the file no longer exists afterwards.
void expectFree(const SharingOutcome& outcome) {
    EXPECT_EQ(0, outcome.openWrite);
    EXPECT_EQ(0, outcome.create);
    EXPECT_EQ(0, outcome.openRead);
    EXPECT_EQ(0, outcome.renameResult);
    EXPECT_EQ(0, outcome.removeResult);
}

TEST_F(LocalFileTest, AHolderWithoutWriteSharingHoldsOthersBackInThisProcess) {
    makeFile("shared.bin", "12345678");
    // Kept in a unique_ptr so that the holder can be ended in the middle of the test.
    auto holder = std::make_unique<LocalFile>(pathOf(L"C:\\shared.bin"), nullptr);
    ASSERT_EQ(resultcode::kOk, holder->open(1));
    // Each changing step is refused here, so the file is still in place for the second run after
    // the holder is gone.
    expectHeld(trySharing());
    holder.reset();
    expectFree(trySharing());
}

TEST_F(LocalFileTest, AHolderInAnotherProcessHoldsOthersBackUntilKilled) {
    makeFile("shared.bin", "12345678");
    // The pipe makes the parent wait until the child has opened the file; without it the attempts
    // could run before there is a holder.
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test framework, or it would run the rest of the test a
    // second time. It leaves by _exit, which skips destructors, or waits to be killed.
    if (child == 0) {
        close(ready[0]);
        Path path;
        path.localPath = L"C:\\shared.bin";
        LocalFile holder(path, nullptr);
        const char answer = holder.open(1) == 0 ? '1' : '0';
        if (write(ready[1], &answer, 1) != 1) _exit(2);
        // Keeps holder alive, and with it the open file, until the signal arrives.
        for (;;) pause();
    }
    // With the parent's copy of the write end closed, a child that dies without answering makes
    // the read return 0 instead of blocking.
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(1, read(ready[0], &answer, 1));
    close(ready[0]);
    ASSERT_EQ('1', answer);
    expectHeld(trySharing());
    // SIGKILL gives the child no chance to close anything, so the file must become free without
    // its help.
    kill(child, SIGKILL);
    int status = 0;
    // Waits for the child's end before trying again; the signal alone does not mean that the
    // process is already gone.
    ASSERT_EQ(child, waitpid(child, &status, 0));
    expectFree(trySharing());
}

TEST_F(LocalFileTest, MappedWritesAreCutAtTheSizeAndNeverPastIt) {
    ASSERT_EQ(resultcode::kOk, LocalFile::create(L"C:\\m.bin", 200000));
    LocalMappingFile file(pathOf(L"C:\\m.bin"), nullptr);
    std::vector<uint8_t> data(100000, 'm');
    EXPECT_EQ(resultcode::kNotOpen, file.write(data.data(), 10, 0));
    EXPECT_EQ(resultcode::kNotOpen, file.lastError);
    FILE_DIR_INFO size;
    size.size = 200000;
    // The object is told the size of the file before it is opened; the cases below are cut at this
    // value.
    file.setInfo(size, FIELD_SIZE);
    ASSERT_EQ(resultcode::kOk, file.open(1));
    // The mapped object only writes: reading is refused even while it is open.
    EXPECT_EQ(resultcode::kNotSupported, file.read(0, 1, data.data()));
    EXPECT_EQ(resultcode::kInvalidArgument, file.write(nullptr, 1, 0));
    // The result is the number of bytes that fit: from offset 131073 that is 200000 - 131073 =
    // 68927 of the 100000 asked for. Offset 65535 with 3 bytes covers 65535 to 65537 and so
    // crosses 65536.
    struct Case {
        int64_t offset;
        uint32_t length;
        int32_t result;
    } cases[] = {
        {0, 10, 10},
        {65535, 3, 3},            // across a granularity boundary
        {131073, 100000, 68927},  // cut at the end of the file
        {200000, 10, 0},          // at the end
        {200001, 10, 0},          // past the end: nothing, never a negative length
        {900000, 100000, 0},
        {-5, 10, resultcode::kInvalidArgument},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.offset);
        EXPECT_EQ(k.result, file.write(data.data(), k.length, k.offset));
    }
    // Closed before the content is read back through the host directory.
    file.close();
    const std::string content = testkit::readFile(c + "/m.bin");
    // The writes at and past the end must not have made the file longer.
    ASSERT_EQ(200000u, content.size());
    EXPECT_EQ(std::string(10, 'm'), content.substr(0, 10));
    EXPECT_EQ(std::string(3, 'm'), content.substr(65535, 3));
    EXPECT_EQ(std::string(68927, 'm'), content.substr(131073));
    // The byte just before the second write is still zero, so a write that starts off a boundary
    // does not touch what lies before it.
    EXPECT_EQ('\0', content[65534]);

    LocalMappingFile missing(pathOf(L"C:\\none.bin"), nullptr);
    // Opening does not create the file: a missing one gives the Windows code, and an empty path
    // kInvalidArgument.
    EXPECT_EQ(static_cast<int32_t>(ERROR_FILE_NOT_FOUND), missing.open(1));
    LocalMappingFile blank(Path{}, nullptr);
    EXPECT_EQ(resultcode::kInvalidArgument, blank.open(1));
}

}  // namespace
