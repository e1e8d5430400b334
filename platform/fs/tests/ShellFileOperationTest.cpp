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
    op.wFunc = FO_DELETE;
    op.pFrom = L"C:\\src\0";
    EXPECT_EQ(120, SHFileOperationW(&op));
    EXPECT_EQ(87, SHFileOperationW(nullptr));
    op.wFunc = FO_COPY;
    op.pTo = L"\0";
    EXPECT_EQ(87, SHFileOperationW(&op));
    EXPECT_TRUE(op.fAnyOperationsAborted);
}

}  // namespace
