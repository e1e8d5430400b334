/*
 * Drives one facade over local and remote items, where a kind number passed with each call decides
 * which sort of item is meant. The tests build Path values, hand them over with a kind and compare
 * the returned code, then look at the journal of the test cloud, at the server's listing or at the
 * disk for the effect. Wrong kinds and names come first, then the ordinary life of remote and
 * local items, and last the question whether a file may be opened online. Where requests are
 * counted, the journal has to be cleared right before the calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/foundation/ResultCodes.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/resources/tests/RemoteTestSupport.h"

namespace {

using remotetest::RemoteTest;
using sessiontest::kAlice;
using sessiontest::kBob;

class SyncFileSystemMgrTest : public RemoteTest {
protected:
    SyncFileSystemMgr* fs() { return context()->getSyncFileSystemMgr(); }
};

TEST_F(SyncFileSystemMgrTest, AKindOutsideTheFourIsRefusedEverywhere) {
    ASSERT_NE(fs(), nullptr);
    const Path item = remote(5, 0, L"x");
    const Path dest = remote(6, 0, L"d");
    FILE_DIR_INFO out;
    std::list<FILE_DIR_INFO> list;
    std::vector<FileVersionInfo> versions;
    // Each call is kept as a function of the kind alone, so the same arguments can be run with 4
    // and -1, the values just outside 0 to 3.
    const std::pair<const char*, std::function<int32_t(int32_t)>> calls[] = {
        {"create 1", [&](int32_t k) { return fs()->create(item, L"n", out, k, 0, false); }},
        {"create 2", [&](int32_t k) { return fs()->create(item, L"n", out, k); }},
        {"remove", [&](int32_t k) { return fs()->remove(item, k); }},
        {"move", [&](int32_t k) { return fs()->move(item, dest, false, k); }},
        {"copy", [&](int32_t k) { return fs()->copy(item, dest, false, k); }},
        {"rename", [&](int32_t k) { return fs()->rename(item, L"n", k); }},
        {"getProperty", [&](int32_t k) { return fs()->getProperty(item, out, k); }},
        {"isExist", [&](int32_t k) { return fs()->isExist(item, k); }},
        {"listFolder", [&](int32_t k) { return fs()->listFolder(item, list, k); }},
        {"listFileVersion", [&](int32_t k) { return fs()->listFileVersion(item, versions, k); }},
    };
    for (const auto& call : calls) {
        for (int32_t kind : {4, -1})
            EXPECT_EQ(call.second(kind), resultcode::kInvalidArgument) << call.first << " kind " << kind;
    }
    // Being one of the four is not enough for versions: these three kinds are known and still
    // refused.
    for (int32_t kind : {0, 2, 3}) {
        EXPECT_EQ(fs()->listFileVersion(item, versions, kind), resultcode::kInvalidArgument)
            << "versions of kind " << kind;
    }
    EXPECT_EQ(fs()->create(item, L"n", out, SyncFileSystemMgr::LOCAL_FOLDER, 0, false),
              resultcode::kInvalidArgument)
        << "local folders are made through the other create only";
    // The kind is a valid one here, so the answer is that copying is not supported and not that an
    // argument is wrong.
    EXPECT_EQ(fs()->copy(remote(5, 0, L"x"), dest, false, SyncFileSystemMgr::LOCAL_FILE),
              resultcode::kNotSupported);
}

TEST_F(SyncFileSystemMgrTest, NamesAreCheckedBeforeAnythingIsBuilt) {
    const Path root = remote(0, -1);
    FILE_DIR_INFO out;
    // Two codes are told apart: a name with a forbidden character or a reserved meaning gives
    // kInvalidName, while an empty name or a parent of -1 gives kInvalidArgument.
    struct Case {
        const char* label;
        std::function<int32_t()> run;
        int32_t want;
    };
    const Case cases[] = {
        {"slash", [&] { return fs()->create(root, L"a/b", out, SyncFileSystemMgr::REMOTE_FOLDER); },
         resultcode::kInvalidName},
        {"backslash", [&] { return fs()->create(root, L"a\\b", out, SyncFileSystemMgr::REMOTE_FOLDER); },
         resultcode::kInvalidName},
        {"filtered", [&] { return fs()->create(root, L"a*b", out, SyncFileSystemMgr::REMOTE_FOLDER); },
         resultcode::kInvalidName},
        {"colon with extra type 0", [&] { return fs()->create(root, L"D:", out, 3, 0, false); },
         resultcode::kInvalidName},
        {"rename filtered",
         [&] { return fs()->rename(remote(7, 0), L"x?y", SyncFileSystemMgr::REMOTE_FILE); },
         resultcode::kInvalidName},
        {"rename local to a device",
         [&] {
             // A local item is named by its path, so that is set on top of the ids. On Windows a
             // device name stays reserved with an extension behind it, which is why "nul.txt" is
             // refused like "nul".
             Path local = remote(7, 0);
             local.localPath = L"C:\\work\\a.txt";
             return fs()->rename(local, L"nul.txt", SyncFileSystemMgr::LOCAL_FILE);
         },
         resultcode::kInvalidName},
        {"empty name", [&] { return fs()->create(root, L"", out, SyncFileSystemMgr::REMOTE_FOLDER); },
         resultcode::kInvalidArgument},
        {"no parent", [&] { return fs()->create(remote(-1), L"n", out, SyncFileSystemMgr::REMOTE_FOLDER); },
         resultcode::kInvalidArgument},
    };
    cloud().clearJournal();
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.want) << c.label;
    EXPECT_EQ(cloud().countRequests("/folders/"), 0) << "refused names never reach the server";

    // A disk folder takes a drive's name: the check is skipped for extra types other than 0.
    EXPECT_EQ(fs()->create(root, L"D:", out, SyncFileSystemMgr::REMOTE_FOLDER, 2, false), 0);
    // The same text was refused in the table with extra type 0; with 2 it is accepted and comes
    // back unchanged.
    EXPECT_EQ(out.name, L"D:");
}

TEST_F(SyncFileSystemMgrTest, RemoteItemsThroughTheFacade) {
    // The root is id 0 with no parent, written as -1. The steps below build on each other, so most
    // of them are fatal when they fail.
    const Path root = remote(0, -1);
    FILE_DIR_INFO folder;
    ASSERT_EQ(fs()->create(root, L"work", folder, SyncFileSystemMgr::REMOTE_FOLDER), 0);
    EXPECT_EQ(folder.name, L"work");
    FILE_DIR_INFO again;
    EXPECT_EQ(fs()->create(root, L"work", again, SyncFileSystemMgr::REMOTE_FOLDER), resultcode::kNameExists);
    const int64_t file = uploadFile(folder.id, L"f.txt", "content");
    ASSERT_GT(file, 0);

    std::list<FILE_DIR_INFO> listed;
    ASSERT_EQ(fs()->listFolder(remote(folder.id, 0), listed, SyncFileSystemMgr::REMOTE_FOLDER), 0);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().id, file);
    FILE_DIR_INFO property;
    ASSERT_EQ(fs()->getProperty(remote(file, folder.id), property, SyncFileSystemMgr::REMOTE_FILE), 0);
    // The size is that of the uploaded text, "content", with its 7 bytes.
    EXPECT_EQ(property.size, 7);
    EXPECT_EQ(fs()->isExist(remote(file, folder.id), SyncFileSystemMgr::REMOTE_FILE), 0);
    // isExist answers with a result code and not with a truth value: 0 means that the item is
    // there.
    EXPECT_EQ(fs()->isExist(remote(919191, 0), SyncFileSystemMgr::REMOTE_FOLDER), resultcode::kItemMissing);
    // The rename has to precede the copy, which takes the new name into the root, where getNewName
    // will run into it.
    ASSERT_EQ(fs()->rename(remote(file, folder.id), L"g.txt", SyncFileSystemMgr::REMOTE_FILE), 0);
    ASSERT_EQ(fs()->copy(remote(file, folder.id), root, true, SyncFileSystemMgr::REMOTE_FILE), 0);
    // The folder already lies in the root, so this is a move to where it is, and it still has to
    // succeed.
    ASSERT_EQ(fs()->move(remote(folder.id, 0), remote(0, -1), true, SyncFileSystemMgr::REMOTE_FOLDER),
              resultcode::kOk);
    std::wstring name = L"g.txt";
    // The folder to look in is given as the parent, 0, and the item id stays -1. The copy holds
    // "g.txt" there, so the number is put behind the whole name, extension included: "g.txt(2)".
    ASSERT_EQ(fs()->getNewName(remote(-1, 0), name), 0);
    EXPECT_EQ(name, L"g.txt(2)");
    ASSERT_EQ(fs()->remove(remote(file, folder.id), SyncFileSystemMgr::REMOTE_FILE), 0);
    EXPECT_EQ(fs()->isExist(remote(file, folder.id), SyncFileSystemMgr::REMOTE_FILE),
              resultcode::kItemMissing);
}

TEST_F(SyncFileSystemMgrTest, LocalItemsThroughTheFacade) {
    std::filesystem::create_directories(sub("work"));
    Path missing;
    missing.id = 1;
    missing.localPath = L"C:\\work\\none.txt";
    // The folder "work" exists, so it is the file alone that is missing.
    EXPECT_EQ(fs()->isExist(missing, SyncFileSystemMgr::LOCAL_FILE), resultcode::kItemMissing);
    Path parent;
    parent.id = 0;
    parent.localPath = L"C:\\work";
    FILE_DIR_INFO out;
    const int32_t made = fs()->create(parent, L"sub", out, SyncFileSystemMgr::LOCAL_FOLDER);
    // The skip has to stand before the check for 0, or a build without local folders would fail
    // here; the check for the missing file has run by then.
    if (made == resultcode::kNotSupported) GTEST_SKIP() << "local folders are not part of this build yet";
    ASSERT_EQ(made, 0);
    EXPECT_TRUE(std::filesystem::is_directory(sub("work/sub")));
    EXPECT_GT(out.createdAt, 0);
}

TEST_F(SyncFileSystemMgrTest, OnlineEditAsksOnlyWhenTheSessionsRightsReachTheMode) {
    const int64_t own = uploadFile(0, L"own.docx", "d");
    // The extension "do" is the beginning of "docx", so a search for it as mere text in the list
    // of types would find it.
    const int64_t shortExt = uploadFile(0, L"own.do", "d");
    ASSERT_GT(own, 0);
    ASSERT_GT(shortExt, 0);
    const std::string bobToken = cloud().signIn("bob", "bob-pass");
    Json::Value body(Json::objectValue);
    std::string bobBytes = "b";
    (void)bobBytes;
    // Made with Bob's own token, so that the item is his. It is a folder, but the Path below names
    // it "b.docx", so the extension cannot be the reason for the refusal.
    const auto made = cloud().request("POST", "/ufm/api/v2/folders/1002/", R"({"name":"bobs","parent":0})", bobToken);
    ASSERT_EQ(made.status, 201);
    // Mode 1 is edit and 0 is preview. The upper-case name shows that case does not count, and the
    // last row that the session's user decides and not the one the caller claims to be.
    struct Case {
        const char* label;
        Path file;
        int64_t claimedUser;
        int32_t mode;
        bool asks;
    };
    const Case cases[] = {
        {"own file, edit", remote(own, 0, L"own.docx"), kAlice, 1, true},
        {"own file, preview", remote(own, 0, L"OWN.DOCX"), kAlice, 0, true},
        {"an extension that is only a prefix of a listed one", remote(shortExt, 0, L"own.do"), kAlice, 1, false},
        {"no extension", remote(own, 0, L"own"), kAlice, 0, false},
        {"another's file, the caller claiming to be its owner", remote(made.json()["id"].asInt64(), 0, L"b.docx", kBob),
         kBob, 0, false},
    };
    for (const auto& c : cases) {
        cloud().clearJournal();
        std::wstring uri;
        int64_t sizeMax = 0;
        // A file that may not be opened is no error: the call still gives 0 and the empty address
        // is the only sign. The journal then shows that the server was not even asked for one.
        EXPECT_EQ(fs()->getOnLineEditUri(c.file, c.claimedUser, uri, c.mode, sizeMax), 0) << c.label;
        EXPECT_EQ(!uri.empty(), c.asks) << c.label;
        EXPECT_EQ(cloud().countRequests("/fileOnline/pre") > 0, c.asks) << c.label;
    }

    // A server that separates its types by semicolons, with their dots.
    const struct {
        const char* preview;
        const wchar_t* name;
        bool asks;
    } lists[] = {
        {".pdf;.docx;txt", L"own.docx", true},
        {".pdf; .DOCX", L"own.docx", true},
        {".pdf;.docxx;.do", L"own.docx", false},
    };
    for (const auto& l : lists) {
        Json::Value types(Json::objectValue);
        types["method"] = "GET";
        types["path"] = "/ufm/api/v2/fileOnline/filetype";
        types["status"] = 200;
        Json::Value reply(Json::objectValue);
        reply["canEdit"] = true;
        reply["preview"] = l.preview;
        reply["preedit"] = l.preview;
        reply["sizemax"] = "20";
        types["body"] = reply;
        // Good for one answer, so each round brings its own list and the call has to fetch it
        // anew; with the list of the round before, the last row would wrongly find "docx".
        types["count"] = 1;
        ASSERT_TRUE(cloud().script(types));
        cloud().clearJournal();
        std::wstring uri;
        int64_t sizeMax = 0;
        EXPECT_EQ(fs()->getOnLineEditUri(remote(own, 0, l.name), kAlice, uri, 0, sizeMax), 0) << l.preview;
        EXPECT_EQ(!uri.empty(), l.asks) << l.preview;
    }
}

}  // namespace
