/*
 * Runs the path deleting, file copying, drive checking and path text helpers against temporary
 * folders that stand in for Windows drives. Tests prepare and inspect the real folders with POSIX
 * calls, while the helpers get the same places as Windows paths such as C:\tree. The deleting and
 * copying helpers answer with Windows error numbers, where 0 is success.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"
#include "zivra/ui_kit/FileUtility.h"
#include "zivra/ui_kit/tests/support/UiKitTestEnv.h"

namespace {

using uikit_test::makeFolders;

// Uses lstat so that a link counts as present by itself. With stat, a link left behind whose
// target is gone would look deleted.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class FileUtilityTest : public ::testing::Test {
protected:
    // Gives the host path behind a name on drive C, so c("tree") and L"C:\\tree" are the same
    // folder.
    std::string c(const std::string& relative) { return drives_.path('C', relative); }
    testkit::TempDrives drives_{"C"};
};

TEST_F(FileUtilityTest, DeletePathRefusesEmptyAndDrivePaths) {
    ASSERT_TRUE(testkit::writeFile(c("keep.txt"), "x"));
    struct Case {
        const wchar_t* path;
        int expected;
    };
    // 3 is path not found, 5 is access denied and 2 is file not found. A bare drive is refused in
    // all three spellings, while a missing entry on that drive is merely not found.
    const Case cases[] = {{L"", 3}, {L"C", 5}, {L"C:", 5}, {L"C:\\", 5}, {L"C:\\missing", 2}};
    for (const Case& k : cases) EXPECT_EQ(k.expected, Vessa::deletePath(k.path)) << k.path;
    EXPECT_TRUE(exists(c("keep.txt")));
}

TEST_F(FileUtilityTest, DeletePathRemovesFilesAndWholeTrees) {
    makeFolders(c("tree/a/b"));
    ASSERT_TRUE(testkit::writeFile(c("tree/one.txt"), "1"));
    ASSERT_TRUE(testkit::writeFile(c("tree/a/two.txt"), "2"));
    ASSERT_TRUE(testkit::writeFile(c("tree/a/b/three.txt"), "3"));
    ASSERT_TRUE(testkit::writeFile(c("single.txt"), "s"));
    EXPECT_EQ(0, Vessa::deletePath(L"C:\\single.txt"));
    EXPECT_EQ(0, Vessa::deletePath(L"C:\\tree"));
    EXPECT_FALSE(exists(c("tree")));
    EXPECT_FALSE(exists(c("single.txt")));
}

TEST_F(FileUtilityTest, LinksAreRemovedAsEntriesAndNeverFollowed) {
    testkit::TempDir outside;
    makeFolders(outside.sub("data"));
    ASSERT_TRUE(testkit::writeFile(outside.sub("data/precious.txt"), "p"));
    ASSERT_TRUE(testkit::writeFile(outside.sub("file.txt"), "f"));
    makeFolders(c("tree/level2/level3"));
    ASSERT_TRUE(testkit::writeFile(c("tree/level2/level3/x.txt"), "x"));
    ASSERT_EQ(0, symlink(outside.sub("data").c_str(), c("tree/level2/outside").c_str()));
    ASSERT_EQ(0, symlink(outside.sub("file.txt").c_str(), c("tree/level2/level3/filelink").c_str()));
    // Seen from level3, "../.." is tree itself, so a walk that followed this link would come round
    // to its own start again and again.
    ASSERT_EQ(0, symlink("../..", c("tree/level2/level3/loop").c_str()));
    ASSERT_EQ(0, symlink("self", c("tree/self").c_str()));  // a link to itself
    EXPECT_EQ(0, Vessa::deletePath(L"C:\\tree"));
    EXPECT_FALSE(exists(c("tree")));
    // The outside files are read back because a walk through the links would have emptied the
    // folder they stand in.
    EXPECT_EQ("p", testkit::readFile(outside.sub("data/precious.txt")));
    EXPECT_EQ("f", testkit::readFile(outside.sub("file.txt")));

    // A link given as the path itself goes, its target stays.
    ASSERT_EQ(0, symlink(outside.sub("data").c_str(), c("direct").c_str()));
    EXPECT_EQ(0, Vessa::deletePath(L"C:\\direct"));
    EXPECT_FALSE(exists(c("direct")));
    EXPECT_EQ(0, symlink(outside.sub("data").c_str(), c("direct2").c_str()));
    EXPECT_EQ(0, Vessa::deleteDirectoryTree(L"C:\\direct2"));
    EXPECT_TRUE(exists(outside.sub("data/precious.txt")));
}

TEST_F(FileUtilityTest, AnEntryThatCannotGoKeepsItsFoldersAndGivesTheFolderError) {
    makeFolders(c("tree/a/b"));
    makeFolders(c("tree/other"));
    ASSERT_TRUE(testkit::writeFile(c("tree/a/b/locked.txt"), "r"));
    ASSERT_TRUE(testkit::writeFile(c("tree/other/free.txt"), "f"));
    // On plain POSIX a file's own mode does not stop its removal; the expected refusal relies on a
    // file without write bits being treated as read-only, as on Windows.
    ASSERT_EQ(0, chmod(c("tree/a/b/locked.txt").c_str(), 0444));
    // 145 is "directory not empty": the caller gets the error of the folder that could not go, not
    // that of the locked file. The sibling folder is still removed, so one failure does not end
    // the walk.
    EXPECT_EQ(145, Vessa::deletePath(L"C:\\tree"));
    EXPECT_TRUE(exists(c("tree/a/b/locked.txt")));
    EXPECT_FALSE(exists(c("tree/other")));
    chmod(c("tree/a/b/locked.txt").c_str(), 0644);
}

TEST_F(FileUtilityTest, CopyFileNeverReplaces) {
    ASSERT_TRUE(testkit::writeFile(c("a.txt"), "new"));
    ASSERT_TRUE(testkit::writeFile(c("b.txt"), "old"));
    // 80 is "file exists". The old content is read back to show that the target was not touched.
    EXPECT_EQ(80, Vessa::copyFile(L"C:\\a.txt", L"C:\\b.txt"));
    EXPECT_EQ("old", testkit::readFile(c("b.txt")));
    EXPECT_EQ(0, Vessa::copyFile(L"C:\\a.txt", L"C:\\c.txt"));
    EXPECT_EQ("new", testkit::readFile(c("c.txt")));
    EXPECT_EQ(3, Vessa::copyFile(L"", L"C:\\d.txt"));
    EXPECT_EQ(3, Vessa::copyFile(L"C:\\a.txt", L""));
    EXPECT_EQ(2, Vessa::copyFile(L"C:\\none.txt", L"C:\\d.txt"));
}

// Each map names drives as letter, folder and an optional type, such as
// "C=folder:removable;D=folder". A result of true means the path is refused.
TEST(CheckLocalDrivePathTest, TheTypeOfThePathsOwnDriveDecides) {
    testkit::TempDir base;
    for (const char* d : {"c", "d", "e", "n"}) makeFolders(base.sub(d));
    struct Case {
        std::string drives;
        const wchar_t* path;
        bool refused;
    };
    const std::string c = "C=" + base.sub("c"), d = "D=" + base.sub("d"), e = "E=" + base.sub("e"),
                      n = "N=" + base.sub("n");
    // Drives without a type and network drives pass, as does a \\server\share path. Removable and
    // cdrom drives are refused, and so are a letter missing from the map (Z) and a path without a
    // backslash after the colon (C:Data).
    const Case cases[] = {
        {c, L"C:\\Data\\", false},
        {c + ":removable;" + d, L"C:\\Data\\", true},
        {c + ":removable;" + d, L"D:\\Data\\", false},
        {c, L"\\\\server\\share\\", false},
        {c, L"C:Data\\", true},
        {c, L"Z:\\Data\\", true},
        {c + ";" + e + ":cdrom", L"E:\\x\\", true},
        // A network drive early in the list no longer decides for the other drives.
        {c + ";" + e + ":removable;" + n + ":network", L"E:\\x\\", true},
        {c + ";" + e + ":removable;" + n + ":network", L"N:\\x\\", false},
        {c + ";" + e + ":removable;" + n + ":network", L"c:\\x\\", false},
    };
    for (const Case& k : cases) {
        testkit::ScopedEnv map("ZIVRA_DRIVES", k.drives);
        EXPECT_EQ(k.refused, Vessa::checkLocalDrivePath(k.path)) << k.drives << " " << k.path;
    }
}

TEST(PathTextTest, CharactersAndFirstParts) {
    EXPECT_TRUE(Vessa::containsAnyChar(L"C:\\a?b", L"?*"));
    EXPECT_FALSE(Vessa::containsAnyChar(L"C:\\ab", L":"));
    // A set of one space finds nothing although the path has a space, and the colon of the drive
    // does not count in the check before. A second colon, as in a:b, does.
    EXPECT_FALSE(Vessa::containsAnyChar(L"C:\\a b", L" "));
    EXPECT_TRUE(Vessa::containsAnyChar(L"C:\\a:b", L" :"));
    EXPECT_EQ(L"Team", Vessa::getFirstPathPart(L"\\Team\\Docs\\x"));
    EXPECT_EQ(L"Team", Vessa::getFirstPathPart(L"\\Team"));
    EXPECT_EQ(L"", Vessa::getFirstPathPart(L"\\"));
}

}  // namespace
