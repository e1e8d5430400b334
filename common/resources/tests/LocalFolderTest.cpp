// Local folders: the codes of create, remove, rename and move, the cached record, the listing of a
// folder and of a drive root with the entries that the server's attribute mask excludes.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <fstream>
#include <list>
#include <set>
#include <string>

#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/FileInfoMask.h"
#include "common/resources/FindGuard.h"
#include "common/resources/LocalFile.h"
#include "common/resources/LocalFolder.h"
#include "common/resources/tests/support/FolderTree.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "platform/fs/FileSystem.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace {

// Builds the path that most tests hand to LocalFolder. The parent id is fixed at 3 and the name
// comes from the local path, so a record that later shows another parent or name was changed by
// the call under test.
Path folderPath(const std::wstring& localPath, int64_t id = 7) {
    Path path;
    path.id = id;
    path.parentId = 3;
    path.localPath = localPath;
    path.name = getFileName(localPath);
    return path;
}

// Puts drives C and D on temporary directories. Tests make entries through the host path in c and
// address the same entries by Windows path: makeDir("a/inner") is what LocalFolder sees as
// C:\a\inner. The member drives must stay declared before c, because c is initialised from it.
class LocalFolderTest : public ::testing::Test {
protected:
    testkit::TempDrives drives{"C,D"};
    std::string c = drives.root('C');

    // Makes one level only, so a parent has to be made before its child. A failing ASSERT here
    // leaves just this helper; the test itself runs on with the failure recorded.
    void makeDir(const std::string& relative) { ASSERT_EQ(0, mkdir((c + "/" + relative).c_str(), 0700)); }
    void makeFile(const std::string& relative, const std::string& content = "x") {
        ASSERT_TRUE(testkit::writeFile(c + "/" + relative, content));
    }
    // Asks the host file system directly, past the classes under test. It is true for a file as
    // well as for a folder.
    bool exists(const std::string& relative) {
        struct stat st;
        return stat((c + "/" + relative).c_str(), &st) == 0;
    }
};

TEST_F(LocalFolderTest, CreateGivesItsCodesAndReadsTheNewFolder) {
    makeDir("there");
    struct Case {
        const wchar_t* path;
        int32_t result;
        // For a refused creation this names the entry whose state tells most: for C:\missing\new
        // it is the parent "missing", which must not have been made on the way.
        const char* existsAfter;  // null: nothing to check
    } cases[] = {
        {L"", resultcode::kInvalidArgument, nullptr},
        {L"C:\\there", resultcode::kNameExists, "there"},
        {L"C:\\missing\\new", resultcode::kParentMissing, "missing"},
        {L"C:\\fresh", resultcode::kOk, "fresh"},
    };
    for (const Case& item : cases) {
        // The id starts at -1, so the comparison with the disk's id further down passes only if
        // create() has read the new folder into the record.
        LocalFolder folder(folderPath(item.path, -1), nullptr);
        EXPECT_EQ(item.result, folder.create()) << zplat::wideToUtf8(item.path);
        // A success leaves lastError at its starting -1, not at kOk; only a failure writes its
        // code there.
        EXPECT_EQ(item.result == resultcode::kOk ? -1 : item.result, folder.lastError);
        if (item.existsAfter != nullptr) {
            // Only the row with the missing parent expects absence. The name that was already
            // taken must still be there after the refusal.
            EXPECT_EQ(item.result != resultcode::kParentMissing, exists(item.existsAfter))
                << item.existsAfter;
        }
        if (item.result == resultcode::kOk) {
            // Reads the disk a second time by a separate route, so the record is compared with
            // real values and not with itself.
            FILE_DIR_INFO disk;
            ASSERT_EQ(resultcode::kOk, LocalFile::getPropertyByPath(item.path, disk));
            EXPECT_EQ(disk.id, folder.info.id);
            EXPECT_EQ(FILE_TYPE_DIR, folder.info.type);
            EXPECT_EQ(disk.createdAt, folder.info.createdAt);
            EXPECT_EQ(disk.modifiedAt, folder.info.modifiedAt);
        }
    }
}

// The rows run in order on one tree, so each sees what the earlier ones left. C:\a serves three
// renames and is the target of a move, which works only because all of these are refused. A new
// row that succeeds on a shared folder would change what the rows after it meet.
TEST_F(LocalFolderTest, RemoveRenameAndMoveGiveTheirCodes) {
    makeDir("empty");
    makeDir("full");
    makeFile("full/a.txt");
    makeDir("a");
    makeDir("a/inner");
    makeDir("b");
    makeDir("taken");
    makeDir("Case");

    struct Case {
        const char* what;
        std::wstring path;
        // The call is stored as a function, so that remove, rename and move with their different
        // arguments fit one table. Note the two renames that look alike: "a" to "a" is refused
        // with kNameExists, while "Case" to "case" goes through, so only an exactly equal name
        // counts as the own name.
        std::function<int32_t(LocalFolder&)> call;
        int32_t result;
    } cases[] = {
        {"remove empty path", L"", [](LocalFolder& f) { return f.remove(); }, resultcode::kInvalidArgument},
        {"remove missing", L"C:\\nothing", [](LocalFolder& f) { return f.remove(); },
         resultcode::kItemMissing},
        {"remove non-empty", L"C:\\full", [](LocalFolder& f) { return f.remove(); }, 145},
        {"remove empty", L"C:\\empty", [](LocalFolder& f) { return f.remove(); }, resultcode::kOk},
        {"rename to nothing", L"C:\\a", [](LocalFolder& f) { return f.rename(L""); },
         resultcode::kInvalidArgument},
        {"rename to own name", L"C:\\a", [](LocalFolder& f) { return f.rename(L"a"); },
         resultcode::kNameExists},
        {"rename onto a folder", L"C:\\a", [](LocalFolder& f) { return f.rename(L"taken"); }, 183},
        {"rename by case", L"C:\\Case", [](LocalFolder& f) { return f.rename(L"case"); }, resultcode::kOk},
        {"move without target", L"C:\\a\\inner", [](LocalFolder& f) { return f.move(Path(), false); },
         resultcode::kInvalidArgument},
        {"move into own parent", L"C:\\a\\inner",
         [](LocalFolder& f) { return f.move(folderPath(L"C:\\a", 11), true); }, resultcode::kNameExists},
        {"move missing", L"C:\\gone", [](LocalFolder& f) { return f.move(folderPath(L"C:\\b", 11), false); },
         2},
    };
    for (Case& item : cases) {
        // Each row gets a new object, so lastError starts at -1 and no code carries over from the
        // row before.
        LocalFolder folder(folderPath(item.path), nullptr);
        EXPECT_EQ(item.result, item.call(folder)) << item.what;
        EXPECT_EQ(item.result == resultcode::kOk ? -1 : item.result, folder.lastError) << item.what;
    }
    // The return codes alone would not show damage: the refused removal must have kept the file
    // inside "full", and the refused rename must have left both "a" and "taken" standing.
    EXPECT_FALSE(exists("empty"));
    EXPECT_TRUE(exists("full/a.txt"));
    EXPECT_TRUE(exists("a") && exists("taken"));
}

// After a rename or move the object's record is new but its localPath still names the old place.
// Whoever wants to go on working with the folder has to build a new object from the new path, as
// this test does for the move.
TEST_F(LocalFolderTest, RenameAndMoveUpdateTheRecordButKeepTheOldPath) {
    makeDir("a");
    makeDir("a/inner");
    makeDir("b");
    LocalFolder renamed(folderPath(L"C:\\a\\inner"), nullptr);
    ASSERT_EQ(resultcode::kOk, renamed.rename(L"outer"));
    EXPECT_EQ(L"outer", renamed.info.name);
    EXPECT_EQ(L"C:\\a\\inner", renamed.localPath);
    EXPECT_TRUE(exists("a/outer"));
    // isExist() asks about localPath, which is still C:\a\inner, so the renamed object reports its
    // own folder as gone.
    EXPECT_FALSE(renamed.isExist());

    LocalFolder moved(folderPath(L"C:\\a\\outer"), nullptr);
    ASSERT_EQ(resultcode::kOk, moved.move(folderPath(L"C:\\b", 42), false));
    // The new parent is the id of the destination path, 42, and not that path's own parentId,
    // which is 3.
    EXPECT_EQ(42, moved.info.parent);
    EXPECT_EQ(L"C:\\a\\outer", moved.localPath);
    EXPECT_TRUE(exists("b/outer"));
}

TEST_F(LocalFolderTest, ExistenceAndPropertiesFollowTheirRules) {
    makeDir("dir");
    makeFile("file.txt", "12345");
    LocalFolder empty(folderPath(L""), nullptr);
    EXPECT_FALSE(empty.isExist());
    EXPECT_EQ(resultcode::kInvalidArgument, empty.lastError);
    // A file at the path answers true too.
    EXPECT_TRUE(LocalFolder(folderPath(L"C:\\file.txt"), nullptr).isExist());
    EXPECT_FALSE(LocalFolder(folderPath(L"C:\\none"), nullptr).isExist());

    LocalFolder folder(folderPath(L"C:\\dir"), nullptr);
    // 99 in the record and 77 in out are markers: they differ from each other, so a size copied in
    // either direction would show as well as one read from disk.
    folder.info.size = 99;
    FILE_DIR_INFO out;
    out.size = 77;
    ASSERT_EQ(resultcode::kOk, folder.getProperty(out, FIELD_ALL));
    FILE_DIR_INFO disk;
    ASSERT_EQ(resultcode::kOk, LocalFile::getPropertyByPath(L"C:\\dir", disk));
    EXPECT_EQ(disk.id, out.id);
    // The path gave the record id 7; reading the properties replaces it with the disk's id.
    EXPECT_EQ(disk.id, folder.info.id);
    EXPECT_EQ(disk.modifiedAt, folder.info.modifiedAt);
    EXPECT_EQ(FILE_TYPE_DIR, out.type);
    // The size is never read, neither into the record nor into out.
    EXPECT_EQ(99, folder.info.size);
    EXPECT_EQ(77, out.size);
    EXPECT_EQ(-1, folder.lastError);

    // Only the type without mask bits.
    FILE_DIR_INFO typeOnly;
    // With mask 0 the id stays untouched on both sides, -1 in the blank output and 5 in the
    // record, yet the type is still written.
    LocalFolder other(folderPath(L"C:\\dir", 5), nullptr);
    ASSERT_EQ(resultcode::kOk, other.getProperty(typeOnly, 0));
    EXPECT_EQ(-1, typeOnly.id);
    EXPECT_EQ(FILE_TYPE_DIR, typeOnly.type);
    EXPECT_EQ(5, other.info.id);

    LocalFolder missing(folderPath(L"C:\\none"), nullptr);
    EXPECT_EQ(2, missing.getProperty(out, FIELD_ALL));
    EXPECT_EQ(2, missing.lastError);
    // Two kinds of missing are told apart: C:\none lacks only its last part and gives 2, while
    // C:\none\deeper lacks its parent and gives kParentMissing.
    LocalFolder orphan(folderPath(L"C:\\none\\deeper"), nullptr);
    EXPECT_EQ(resultcode::kParentMissing, orphan.getProperty(out, FIELD_ALL));
}

TEST_F(LocalFolderTest, WhatAFolderDoesNotOfferLeavesLastErrorAlone) {
    makeDir("dir");
    LocalFolder folder(folderPath(L"C:\\dir"), nullptr);
    // The two-argument create() is a different overload from the one that makes folders on disk.
    // It and copy() answer kNotSupported without recording it, so lastError says nothing about
    // such calls.
    EXPECT_EQ(resultcode::kNotSupported, folder.create(1, true));
    EXPECT_EQ(resultcode::kNotSupported, folder.copy(folderPath(L"C:\\"), false));
    EXPECT_EQ(-1, folder.lastError);
    // Written straight into the record, because a folder's setInfo does not take the extra type
    // through the mask, while getInfo does hand it out.
    folder.info.extraType = L"department";
    EXPECT_EQ(L"department", folder.getInfo(FIELD_EXTRA_TYPE).extraType);
}

TEST_F(LocalFolderTest, ListingGivesFoldersFirstWithTheDisksValues) {
    makeDir("list");
    // Files and folders interleaved by name, so that the order of the listing is the folders' doing.
    makeFile("list/a.txt", "abc");
    makeDir("list/b");
    makeFile("list/c.bin", std::string(5000, 'c'));
    makeDir("list/d");
    makeFile("list/e", "");
    LocalFolder folder(folderPath(L"C:\\list", 21), nullptr);
    // The list starts with two blank entries. The expected size of 5 therefore also shows that
    // listFolder replaces the contents and does not append, which would give 7.
    std::list<FILE_DIR_INFO> out(2);
    ASSERT_EQ(resultcode::kOk, folder.listFolder(out));
    ASSERT_EQ(5u, out.size());
    std::list<std::wstring> names;
    for (const FILE_DIR_INFO& entry : out) names.push_back(entry.name);
    EXPECT_EQ((std::list<std::wstring>{L"b", L"d", L"a.txt", L"c.bin", L"e"}), names);
    foldertest::expectListingMatchesDisk(out, L"C:\\list", {L"a.txt", L"b", L"c.bin", L"d", L"e"}, 21);
    EXPECT_EQ(-1, folder.lastError);
}

TEST_F(LocalFolderTest, ListingOfManyEntriesReadsEveryBufferFull) {
    makeDir("many");
    // Long names, so that a buffer of 1 KiB holds a few entries only.
    std::set<std::wstring> expected;
    for (int i = 0; i < 60; ++i) {
        // Lengths run from 101 characters (i = 0) to 161 (i = 59), so entries vary in size and do
        // not end at the same place in each buffer. A lost or repeated entry at a buffer's edge
        // would break the comparison with the expected set.
        const std::string name = std::string(100 + i, 'n') + std::to_string(i);
        makeFile("many/" + name, std::to_string(i));
        expected.insert(zplat::utf8ToWide(name));
    }
    LocalFolder folder(folderPath(L"C:\\many", 2), nullptr);
    std::list<FILE_DIR_INFO> out;
    ASSERT_EQ(resultcode::kOk, folder.listFolder(out));
    foldertest::expectListingMatchesDisk(out, L"C:\\many", expected, 2);
}

TEST_F(LocalFolderTest, ListingFailuresGiveTheirCodes) {
    makeFile("plain.txt");
    struct Case {
        const wchar_t* path;
        int32_t result;
    } cases[] = {
        {L"", resultcode::kInvalidArgument},
        {L"C:\\none", resultcode::kItemMissing},
        // A file opens, but holds no directory information: the platform's code comes through.
        {L"C:\\plain.txt", 87},
    };
    for (const Case& item : cases) {
        LocalFolder folder(folderPath(item.path), nullptr);
        // Starts with three blank entries, since a failing listing has to empty the list too; a
        // caller never finds old entries beside an error code.
        std::list<FILE_DIR_INFO> out(3);
        EXPECT_EQ(item.result, folder.listFolder(out)) << zplat::wideToUtf8(item.path);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(item.result, folder.lastError);
    }
}

TEST_F(LocalFolderTest, DriveRootIsListedByNameWithEachChildRead) {
    // The fixture's helpers write under C only, so the entries of D are made by hand.
    const std::string d = drives.root('D');
    ASSERT_EQ(0, mkdir((d + "/sub").c_str(), 0700));
    ASSERT_TRUE(testkit::writeFile(d + "/top.txt", "top"));
    ASSERT_EQ(0, mkdir((d + "/another").c_str(), 0700));
    // A root may be given with or without its trailing backslash, and both spellings must list the
    // same children.
    for (const wchar_t* root : {L"D:", L"D:\\"}) {
        LocalFolder folder(folderPath(root, 0), nullptr);
        std::list<FILE_DIR_INFO> out;
        ASSERT_EQ(resultcode::kOk, folder.listFolder(out)) << zplat::wideToUtf8(root);
        foldertest::expectListingMatchesDisk(out, L"D:", {L"another", L"sub", L"top.txt"}, 0);
    }
}

TEST(FindGuardTest, ClosingTwiceClosesOnce) {
    testkit::TempDrives drives{"C"};
    ASSERT_TRUE(testkit::writeFile(drives.path('C', "one.txt"), "1"));
    WIN32_FIND_DATAW found;
    FindGuard search(FindFirstFileW(L"C:\\*", &found));
    ASSERT_TRUE(search.isOpen());
    // A raw copy of the handle, kept so that it can still be tried after the guard has let go of
    // it.
    const HANDLE held = search.get();
    search.close();
    EXPECT_FALSE(search.isOpen());
    search.close();
    // The search must fail on the closed handle, which proves that close() really released it and
    // did not merely mark the guard as closed.
    EXPECT_FALSE(FindNextFileW(held, &found));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

// The smallest value is the edge case: its positive counterpart does not fit 32 bits, so a
// conversion that first strips the sign would overflow. It is written as -2147483647 - 1 because
// 2147483648 is no int literal.
TEST(IntToWStringTest, WritesDecimalText) {
    struct Case {
        int32_t value;
        const wchar_t* text;
    } cases[] = {{0, L"0"}, {410, L"410"}, {-9450, L"-9450"}, {2147483647, L"2147483647"},
                 {-2147483647 - 1, L"-2147483648"}};
    for (const Case& item : cases) EXPECT_EQ(item.text, intToWString(item.value));
}

// Listings of a signed-in user's context leave out what the administrator's attribute mask names.
class LocalFolderExclusionTest : public sessiontest::SessionTest {
protected:
    // The order counts: the base fixture comes first, then the sign-in, and the scripted
    // configuration has to stand before a test's first listing needs the mask.
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(signIn());
        // Hidden (2) and system (4) entries are excluded.
        Json::Value option(Json::objectValue);
        option["option"] = "backupForbiddenRule";
        option["value"] = "BackupDisableAttr:6>";
        Json::Value list(Json::arrayValue);
        list.append(option);
        Json::StreamWriterBuilder writer;
        scriptReply("GET", "/uam/api/v2/config", 200, Json::writeString(writer, list), 1);
    }
};

TEST_F(LocalFolderExclusionTest, HiddenAndSystemEntriesAreLeftOut) {
    ASSERT_EQ(0, mkdir(sub("tree").c_str(), 0700));
    std::set<std::wstring> visible =
        foldertest::makeTree(sub("tree"), L"C:\\tree", foldertest::TreeShape{6, 9, 4});
    // Deliberately not added to visible: the system attribute is 4, and 6 & 4 is not zero. The
    // read-only file below has attribute 1, and 6 & 1 is 0, so it stays in the listing.
    ASSERT_TRUE(testkit::writeFile(sub("tree/system.sys"), "s"));
    ASSERT_TRUE(SetFileAttributesW(L"C:\\tree\\system.sys", FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(testkit::writeFile(sub("tree/readonly.txt"), "r"));
    ASSERT_TRUE(SetFileAttributesW(L"C:\\tree\\readonly.txt", FILE_ATTRIBUTE_READONLY));
    visible.insert(L"readonly.txt");

    // Passes the signed-in context, unlike the tests above with their null context, because the
    // mask belongs to the user's configuration.
    LocalFolder folder(folderPath(L"C:\\tree", 9), first());
    std::list<FILE_DIR_INFO> out;
    ASSERT_EQ(resultcode::kOk, folder.listFolder(out));
    foldertest::expectListingMatchesDisk(out, L"C:\\tree", visible, 9);
    SetFileAttributesW(L"C:\\tree\\readonly.txt", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(LocalFolderExclusionTest, DriveRootListingLeavesThemOutToo) {
    // Declared before the environment setting, so it is destroyed after it: the drive mapping
    // never outlives the directory it names.
    testkit::TempDir other;
    testkit::ScopedEnv drives("ZIVRA_DRIVES", "C=" + root() + ";D=" + other.path());
    std::set<std::wstring> visible = foldertest::makeTree(other.path(), L"D:", foldertest::TreeShape{3, 4, 2});
    LocalFolder folder(folderPath(L"D:\\", 0), first());
    std::list<FILE_DIR_INFO> out;
    ASSERT_EQ(resultcode::kOk, folder.listFolder(out));
    foldertest::expectListingMatchesDisk(out, L"D:", visible, 0);
}

}  // namespace
