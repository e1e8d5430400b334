#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/fs/ShellFileOperation.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace {

class ShellFileOperationTest : public ::testing::Test {
protected:
    // Paths as the shell takes them: a list ended by two NULs.
    int copy(const std::wstring& from, const std::wstring& to, FILEOP_FLAGS flags = 0x614) {
        from_ = from + L'\0';
        to_ = to + L'\0';
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_COPY;
        op.pFrom = from_.c_str();
        op.pTo = to_.c_str();
        op.fFlags = flags;
        return SHFileOperationW(&op);
    }
    std::string c(const std::string& relative) { return drives_.path('C', relative); }
    void makeTree() {
        mkdir(c("src").c_str(), 0755);
        mkdir(c("src/sub").c_str(), 0755);
        ASSERT_TRUE(testkit::writeFile(c("src/a.txt"), "alpha"));
        ASSERT_TRUE(testkit::writeFile(c("src/sub/b.txt"), "beta"));
    }

    testkit::TempDrives drives_{"C"};
    std::wstring from_, to_;
};

TEST_F(ShellFileOperationTest, CopiesFilesAndFoldersWithoutAsking) {
    makeTree();
    struct Case {
        const wchar_t* from;
        const wchar_t* to;
        const char* expectFile;
        const char* content;
    };
    const Case cases[] = {
        // A folder onto a target that does not exist becomes that folder, parents created.
        {L"C:\\src", L"C:\\new\\deep\\copy", "new/deep/copy/sub/b.txt", "beta"},
        // A folder onto an existing folder goes into it under its own name.
        {L"C:\\src", L"C:\\new", "new/src/a.txt", "alpha"},
        // A file onto a missing name takes that name; onto a folder goes into it.
        {L"C:\\src\\a.txt", L"C:\\files\\renamed.txt", "files/renamed.txt", "alpha"},
        {L"C:\\src\\a.txt", L"C:\\files", "files/a.txt", "alpha"},
        // A wildcard always copies into the target folder.
        {L"C:\\src\\*.txt", L"C:\\wild", "wild/a.txt", "alpha"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(0, copy(k.from, k.to)) << k.expectFile;
        EXPECT_EQ(k.content, testkit::readFile(c(k.expectFile))) << k.expectFile;
    }
}

TEST_F(ShellFileOperationTest, ReplacesOnlyWhenNoConfirmationIsAsked) {
    makeTree();
    ASSERT_TRUE(testkit::writeFile(c("old.txt"), "old"));
    EXPECT_EQ(80, copy(L"C:\\src\\a.txt", L"C:\\old.txt", FOF_SILENT | FOF_NOERRORUI));
    EXPECT_EQ("old", testkit::readFile(c("old.txt")));
    EXPECT_EQ(0, copy(L"C:\\src\\a.txt", L"C:\\old.txt"));
    EXPECT_EQ("alpha", testkit::readFile(c("old.txt")));
}

TEST_F(ShellFileOperationTest, FolderLinksAreCopiedAsLinksNotFollowed) {
    makeTree();
    testkit::TempDir outside;
    ASSERT_TRUE(testkit::writeFile(outside.sub("secret.txt"), "outside"));
    ASSERT_EQ(0, symlink(outside.path().c_str(), c("src/out").c_str()));
    ASSERT_EQ(0, symlink("..", c("src/sub/loop").c_str()));
    EXPECT_EQ(0, copy(L"C:\\src", L"C:\\dst"));
    char target[512] = {};
    ASSERT_GT(readlink(c("dst/out").c_str(), target, sizeof(target) - 1), 0);
    EXPECT_EQ(outside.path(), std::string(target));
    struct stat st;
    ASSERT_EQ(0, lstat(c("dst/sub/loop").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(ShellFileOperationTest, ErrorsAreWin32Codes) {
    makeTree();
    EXPECT_EQ(2, copy(L"C:\\missing.txt", L"C:\\x.txt"));
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_RENAME;
    op.pFrom = L"C:\\src\0";
    EXPECT_EQ(120, SHFileOperationW(&op));
    EXPECT_EQ(87, SHFileOperationW(nullptr));
    op.wFunc = FO_COPY;
    op.pTo = L"\0";
    EXPECT_EQ(87, SHFileOperationW(&op));
    EXPECT_TRUE(op.fAnyOperationsAborted);
}

// Deleting with undo moves each source into the user's trash, under a free name and with the
// record the desktop's trash reads to put it back; without undo it is gone for good; a missing
// source stops the call before anything moved.
TEST_F(ShellFileOperationTest, DeletingMovesIntoTheTrashOrRemovesForGood) {
    testkit::TempDir trash;
    testkit::ScopedEnv trashFolder("ZIVRA_TRASH", trash.path());
    makeTree();
    mkdir(c("other").c_str(), 0755);
    ASSERT_TRUE(testkit::writeFile(c("other/a.txt"), "second"));
    auto remove = [this](const std::wstring& from, FILEOP_FLAGS flags) {
        from_ = from + L'\0';
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = from_.c_str();
        op.fFlags = flags;
        return SHFileOperationW(&op);
    };
    const FILEOP_FLAGS undo = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOERRORUI;
    struct stat st;

    EXPECT_EQ(0, remove(L"C:\\src\\a.txt", undo));
    EXPECT_NE(0, lstat(c("src/a.txt").c_str(), &st));
    EXPECT_EQ("alpha", testkit::readFile(trash.sub("files/a.txt")));
    const std::string record = testkit::readFile(trash.sub("info/a.txt.trashinfo"));
    EXPECT_EQ(0u, record.find("[Trash Info]\nPath=" + c("src/a.txt") + "\nDeletionDate=")) << record;

    // A second item of the same name does not replace the first one in the trash.
    EXPECT_EQ(0, remove(L"C:\\other\\a.txt", undo));
    EXPECT_EQ("alpha", testkit::readFile(trash.sub("files/a.txt")));
    EXPECT_EQ("second", testkit::readFile(trash.sub("files/a.txt.2")));
    EXPECT_NE(std::string::npos, testkit::readFile(trash.sub("info/a.txt.2.trashinfo")).find("other/a.txt"));

    // A missing source among several: nothing moves.
    EXPECT_EQ(2, remove(std::wstring(L"C:\\src\\sub") + L'\0' + L"C:\\src\\gone.txt", undo));
    EXPECT_EQ("beta", testkit::readFile(c("src/sub/b.txt")));

    // A whole folder with undo; then one for good.
    EXPECT_EQ(0, remove(L"C:\\src\\sub", undo));
    EXPECT_EQ("beta", testkit::readFile(trash.sub("files/sub/b.txt")));
    mkdir(c("gone").c_str(), 0755);
    ASSERT_TRUE(testkit::writeFile(c("gone/x.txt"), "x"));
    EXPECT_EQ(0, remove(L"C:\\gone", FOF_SILENT | FOF_NOCONFIRMATION));
    EXPECT_NE(0, lstat(c("gone").c_str(), &st));
    EXPECT_NE(0, lstat(trash.sub("files/gone").c_str(), &st));
}

}  // namespace
