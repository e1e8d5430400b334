/*
 * Checks the client's calls on files and folders against the test cloud, from creating, moving and
 * copying nodes to listings, versions, sync metadata and archives. A typical test makes its nodes
 * with the fixture's helpers, calls the client and then compares the result code, the filled-in
 * item and the last request the cloud recorded. Scripted replies take over where the cloud would
 * not give the wanted answer on its own. Three kinds of failure codes occur: -1000 when the client
 * itself says no, -1000 minus the HTTP status for a plain failure, and -95xx for server codes the
 * client knows.
 */
#include <sys/stat.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include "tools/testkit/RestClientCloudTest.h"
#include "tools/testkit/TempDir.h"

namespace {

using testkit::RestClientCloudTest;

class RestClientNodeTest : public RestClientCloudTest {
protected:
    // List calls fill the list with items the caller has to delete. Clearing it afterwards lets a
    // test pass the same list to the next call without stale pointers in it.
    static void freeItems(std::list<FileItem*>& items) {
        for (FileItem* item : items) delete item;
        items.clear();
    }
    // Cast from a number so that it can be passed as a type. Calls addressed by type refuse it,
    // while setSyncStatus takes the same value for a file, as a later test shows.
    const FILE_TYPE kBadType = static_cast<FILE_TYPE>(2);
};

// Operations addressed by type refuse an unknown type before anything is sent.
TEST_F(RestClientNodeTest, AnUnknownTypeOrAnEmptyNameSendsNothing) {
    const int64_t file = makeFile(kAlice, 0, "a.txt", "a");
    // Making the file leaves requests in the journal; without them the final count of 0 speaks for
    // the client calls alone.
    cloud().clearJournal();
    FileItem item;
    EXPECT_EQ(client->removeFile(kAlice, file, kBadType), -1000);
    EXPECT_EQ(client->renameFile(kAlice, file, "b.txt", kBadType, item), -1000);
    EXPECT_EQ(client->renameFile(kAlice, file, "", FILE_TYPE_FILE, item), -1000);
    EXPECT_EQ(client->moveFile(kAlice, file, 0, false, kBadType, item), -1000);
    EXPECT_EQ(client->copyFile(kAlice, file, kAlice, 0, false, kBadType, item), -1000);
    EXPECT_EQ(client->checkFileExist(kAlice, file, kBadType), -1000);
    EXPECT_EQ(client->getFileInfo(kAlice, file, kBadType, item), -1000);
    EXPECT_EQ(client->createFolder(kAlice, 0, "", 0, 0, 0, false, 0, item), -1000);
    std::vector<int64_t> ids;
    std::vector<std::string> names;
    // Id 0 is the top level and has no path to ask for: the call succeeds at once and leaves the
    // lists empty.
    EXPECT_EQ(client->getFilePath(kAlice, 0, ids, names), 0);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(cloud().journal().size(), 0u);
}

TEST_F(RestClientNodeTest, FoldersAreCreatedMergedAndRefused) {
    FileItem made;
    ASSERT_EQ(client->createFolder(kAlice, 0, "docs", 0, 0, 2, false, 1, made), 0);
    EXPECT_GT(made.id, 0);
    EXPECT_EQ(made.name, "docs");
    const Json::Value body =
        parse(lastRequest("/folders/" + std::to_string(kAlice) + "/")["body"].asString());
    EXPECT_EQ(body["name"].asString(), "docs");

    FileItem merged;
    // With the merge flag the existing folder comes back under its old id; without it the same
    // name is refused with 409, hence -1409.
    EXPECT_EQ(client->createFolder(kAlice, 0, "docs", 0, 0, 0, true, 0, merged), 0);
    EXPECT_EQ(merged.id, made.id);
    FileItem clash;
    EXPECT_EQ(client->createFolder(kAlice, 0, "docs", 0, 0, 0, false, 0, clash), -1409);
    // NoSuchParent is a code the client knows, so the result is -9520; the unknown code at the end
    // of this test falls back to -1404.
    EXPECT_EQ(client->createFolder(kAlice, 424242, "x", 0, 0, 0, false, 0, clash), -9520) << "NoSuchParent";

    // A 200 creates nothing to read: the item stays as it was.
    scriptReply("POST", "/ufm/api/v2/folders/*", 200, R"({"id":99,"name":"other"})");
    FileItem untouched;
    untouched.id = 5;
    EXPECT_EQ(client->createFolder(kAlice, 0, "new", 0, 0, 0, false, 0, untouched), 0);
    EXPECT_EQ(untouched.id, 5);
    // A 404 whose code is outside the table keeps the HTTP code.
    scriptReply("POST", "/ufm/api/v2/folders/*", 404, R"({"code":"NoSuchThing"})");
    EXPECT_EQ(client->createFolder(kAlice, 0, "new", 0, 0, 0, false, 0, untouched), -1404);
}

TEST_F(RestClientNodeTest, RenameMoveCopyAndRemove) {
    const int64_t docs = makeFolder(kAlice, 0, "docs");
    const int64_t file = makeFile(kAlice, 0, "a.txt", "alpha");
    FileItem item;
    ASSERT_EQ(client->renameFile(kAlice, file, "b.txt", FILE_TYPE_FILE, item), 0);
    EXPECT_EQ(item.id, file);
    EXPECT_EQ(item.name, "b.txt");
    EXPECT_EQ(client->renameFile(kAlice, docs, "c", FILE_TYPE_DIR, item), 0);
    EXPECT_EQ(item.name, "c");

    FileItem moved;
    ASSERT_EQ(client->moveFile(kAlice, file, docs, false, FILE_TYPE_FILE, moved), 0);
    EXPECT_EQ(moved.parent, docs);
    const Json::Value dest = parse(lastRequest("/move")["body"].asString());
    EXPECT_EQ(dest["destParent"].asInt64(), docs);
    EXPECT_EQ(dest["destOwnerId"].asInt64(), kAlice);

    FileItem copy;
    // b.txt now lies in docs, so the first copy finds the name free at the top level. The second
    // meets that copy and gets 409, and with the flag set to true it goes through under another
    // name.
    ASSERT_EQ(client->copyFile(kAlice, file, kAlice, 0, false, FILE_TYPE_FILE, copy), 0);
    EXPECT_NE(copy.id, file);
    EXPECT_EQ(copy.parent, 0);
    FileItem second;
    EXPECT_EQ(client->copyFile(kAlice, file, kAlice, 0, false, FILE_TYPE_FILE, second), -1409);
    EXPECT_EQ(client->copyFile(kAlice, file, kAlice, 0, true, FILE_TYPE_FILE, second), 0);
    EXPECT_NE(second.name, copy.name);

    EXPECT_EQ(client->checkFileExist(kAlice, copy.id, FILE_TYPE_FILE), 0);
    EXPECT_EQ(client->removeFile(kAlice, copy.id, FILE_TYPE_FILE), 0);
    EXPECT_EQ(
        lastRequest("/files/" + std::to_string(kAlice) + "/" + std::to_string(copy.id))["method"].asString(),
        "DELETE");
    // Deleting takes the node out of reach of both calls, so a repeated delete is an error and not
    // a silent success.
    EXPECT_EQ(client->checkFileExist(kAlice, copy.id, FILE_TYPE_FILE), -1404);
    EXPECT_EQ(client->removeFile(kAlice, copy.id, FILE_TYPE_FILE), -1404);
}

// A reply naming another node than the one renamed or moved is no confirmation.
TEST_F(RestClientNodeTest, AReplyAboutAnotherNodeFailsTheCheck) {
    const int64_t file = makeFile(kAlice, 0, "a.txt", "alpha");
    struct {
        // The first reply names another id, the second none at all, and the third cannot be
        // parsed. Each arrives with status 200 and still has to give -1000, since the status alone
        // does not confirm the change.
        const char* body;
    } replies[] = {
        {R"({"id":999999,"name":"b.txt","type":1})"}, {R"({"name":"b.txt","type":1})"}, {"not json"}};
    for (const auto& r : replies) {
        FileItem item;
        scriptReply("PUT", "/ufm/api/v2/files/*", 200, r.body);
        EXPECT_EQ(client->renameFile(kAlice, file, "b.txt", FILE_TYPE_FILE, item), -1000) << r.body;
        scriptReply("PUT", "/ufm/api/v2/files/*/move", 200, r.body);
        EXPECT_EQ(client->moveFile(kAlice, file, 0, false, FILE_TYPE_FILE, item), -1000) << r.body;
    }
}

TEST_F(RestClientNodeTest, PathsPermissionsAndInfo) {
    const int64_t a = makeFolder(kAlice, 0, "a");
    const int64_t b = makeFolder(kAlice, a, "b");
    const int64_t file = makeFile(kAlice, b, "f.txt", "x");
    // Filled beforehand to show that getFilePath appends: the old entries stay in front, and the
    // path starts at index 1 with the file itself.
    std::vector<int64_t> ids{7};
    std::vector<std::string> names{"kept"};
    ASSERT_EQ(client->getFilePath(kAlice, file, ids, names), 0);
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(ids[0], 7);
    // Nearest first.
    EXPECT_EQ(names[1], "f.txt");
    EXPECT_EQ(names[2], "b");
    EXPECT_EQ(names[3], "a");
    EXPECT_EQ(ids[1], file);

    ASSERT_EQ(client->removeFile(kAlice, file, FILE_TYPE_FILE), 0);
    ids.clear();
    names.clear();
    // A node in the trash keeps the path of the folder it was deleted from; an unknown one has none.
    ASSERT_EQ(client->getFilePath(kAlice, file, ids, names), 0);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "f.txt");
    EXPECT_EQ(names[1], "b");
    ids.clear();
    names.clear();
    EXPECT_EQ(client->getFilePath(kAlice, 987654321, ids, names), -9512) << "NoSuchItem";
    scriptReply("GET", "/ufm/api/v2/nodes/*", 404, R"({"code":"NoSuchParent"})");
    EXPECT_EQ(client->getFilePath(kAlice, b, ids, names), -9520);

    File_Permissions mask = static_cast<File_Permissions>(0);
    ASSERT_EQ(client->getFilePermissions(kAlice, b, kAlice, mask), 0);
    EXPECT_NE(static_cast<int>(mask), 0);
    EXPECT_EQ(lastRequest("/permissions/")["target"].asString(),
              "/ufm/api/v2/permissions/" + std::to_string(kAlice) + "/" + std::to_string(b) + "/" +
                  std::to_string(kAlice));

    FileItem info;
    ASSERT_EQ(client->getFileInfo(kAlice, b, FILE_TYPE_DIR, info), 0);
    EXPECT_EQ(info.name, "b");
    EXPECT_EQ(info.parent, a);
}

TEST_F(RestClientNodeTest, ChildrenByName) {
    const int64_t folder = makeFolder(kAlice, 0, "docs");
    makeFile(kAlice, folder, "Report.txt", "r");
    std::list<FileItem*> items;
    // The lookup ignores case, and the item carries the name as stored.
    ASSERT_EQ(client->getFileInfoByParentAndName(kAlice, folder, "report.txt", items), 0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front()->name, "Report.txt");
    freeItems(items);
    EXPECT_EQ(client->checkExistByParentAndName(kAlice, folder, "report.txt"), 0);
    EXPECT_EQ(client->checkExistByParentAndName(kAlice, folder, "missing.txt"), -1404);
    EXPECT_EQ(client->checkExistByParentAndName(kAlice, 987654, "x"), -1404) << "a missing folder";

    // The probe measures the reply: 25 bytes or fewer hold no child.
    struct {
        std::string body;
        int expected;
    } cases[] = {{std::string(25, ' '), -1404}, {std::string(26, ' '), 0}, {"", -1404}};
    // Blanks will do as a body because its length alone decides: 26 of them, which are no JSON,
    // count as a child, and 25 do not.
    for (const auto& c : cases) {
        scriptReply("POST", "/ufm/api/v2/folders/*/children", 200, c.body);
        EXPECT_EQ(client->checkExistByParentAndName(kAlice, folder, "x"), c.expected) << c.body.size();
    }
}

TEST_F(RestClientNodeTest, PagesAndSearch) {
    const int64_t folder = makeFolder(kAlice, 0, "many");
    for (int i = 0; i < 5; ++i) makeFile(kAlice, folder, "f" + std::to_string(i) + ".txt", "x");
    makeFolder(kAlice, folder, "sub");
    PageParam page;
    // The folder sorts before the files, so the order is sub, f0, f1, f2, f3, f4; offset 2 starts
    // at f1.txt and limit 3 ends with f3.txt.
    page.offset = 2;
    page.limit = 3;
    int64_t total = 0;
    std::list<FileItem*> items;
    ASSERT_EQ(client->listPage(kAlice, folder, page, total, items), 0);
    EXPECT_EQ(total, 6);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items.front()->name, "f1.txt");
    freeItems(items);
    const Json::Value sent = parse(lastRequest("/items")["body"].asString());
    EXPECT_EQ(sent["offset"].asInt64(), 2);
    EXPECT_EQ(sent["limit"].asInt64(), 3);

    PageParam unpaged;
    // Without paging no body is sent at all, so offset and limit do not reach the cloud; search
    // below behaves the same.
    unpaged.paging = false;
    client->listPage(kAlice, folder, unpaged, total, items);
    EXPECT_EQ(lastRequest("/items")["bodySize"].asInt64(), 0);
    freeItems(items);

    std::map<int64_t, std::wstring> paths;
    PageParam all;
    ASSERT_EQ(client->search(kAlice, "f3", all, total, items, true, paths), 0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front()->name, "f3.txt");
    EXPECT_EQ(paths.count(items.front()->id), 1u);
    freeItems(items);
    client->search(kAlice, "f3", unpaged, total, items, false, paths);
    EXPECT_EQ(lastRequest("/search")["bodySize"].asInt64(), 0);
    freeItems(items);
}

TEST_F(RestClientNodeTest, VersionsAreMadeAndListed) {
    const int64_t file = makeFile(kAlice, 0, "v.txt", "one");
    ASSERT_EQ(client->createVersion(kAlice, file), 0);
    // Takes the file first and the owner second, the reverse of createVersion; the target checked
    // next shows each id in its place.
    ASSERT_EQ(client->setFileVersion(file, kAlice), 0);
    EXPECT_EQ(lastRequest("/versions")["target"].asString(),
              "/ufm/api/v2/files/" + std::to_string(kAlice) + "/" + std::to_string(file) + "/versions");
    PageParam page;
    page.limit = 2;
    int64_t cursor = 0;
    std::vector<FileVersionItem> versions;
    ASSERT_EQ(client->listFileVersion(kAlice, file, page, cursor, versions), 0);
    EXPECT_EQ(versions.size(), 2u);
    EXPECT_EQ(cursor, 2) << "three versions: the next page starts at 2";
    page.offset = cursor;
    ASSERT_EQ(client->listFileVersion(kAlice, file, page, cursor, versions), 0);
    // The call appends to the vector: two versions from the first page and one from the second.
    EXPECT_EQ(versions.size(), 3u);
    EXPECT_EQ(cursor, 0) << "the last page";
}

// The cursor moves on by the limit and goes back to 0 at the end, after a failure, or unpaged.
struct CursorCase {
    int status;
    int total;
    bool paging;
    int64_t expected;
};

class RestClientVersionCursor : public RestClientNodeTest,
                                public ::testing::WithParamInterface<CursorCase> {};

TEST_P(RestClientVersionCursor, FollowsTheTotal) {
    const std::string body =
        R"({"totalCount":)" + std::to_string(GetParam().total) + R"(,"versions":[{"id":1}]})";
    scriptReply("GET", "/ufm/api/v2/files/*/versions", GetParam().status, body);
    PageParam page;
    page.offset = 100;
    page.limit = 50;
    page.paging = GetParam().paging;
    int64_t cursor = 100;
    std::vector<FileVersionItem> versions;
    client->listFileVersion(kAlice, 1, page, cursor, versions);
    EXPECT_EQ(cursor, GetParam().expected);
    // Offset and limit stay in the query even in the unpaged case, unlike listPage and search,
    // which then send no body.
    EXPECT_NE(lastRequest("/versions")["target"].asString().find("/versions?offset=100&limit=50"),
              std::string::npos);
}

// From offset 100 with limit 50 the next page would start at 150. A total of 140 ends before that
// and gives 0, a total of 200 gives 150. The last two rows have the same total of 200 but fail or
// ask for no paging, so the cursor is 0.
INSTANTIATE_TEST_SUITE_P(Replies, RestClientVersionCursor,
                         ::testing::Values(CursorCase{200, 140, true, 0}, CursorCase{200, 200, true, 150},
                                           CursorCase{500, 200, true, 0}, CursorCase{200, 200, false, 0}));

TEST_F(RestClientNodeTest, TheSyncFlagGoesToTheFileUnlessTheTypeIsAFolder) {
    const int64_t file = makeFile(kAlice, 0, "s.txt", "s");
    // The type 2 is not refused here: a type other than FILE_TYPE_DIR is addressed as a file.
    ASSERT_EQ(client->setSyncStatus(kAlice, file, static_cast<FILE_TYPE>(2), true), 0);
    EXPECT_EQ(lastRequest("/files/")["target"].asString(),
              "/ufm/api/v2/files/" + std::to_string(kAlice) + "/" + std::to_string(file));
    FileItem info;
    ASSERT_EQ(client->getFileInfo(kAlice, file, FILE_TYPE_FILE, info), 0);
    EXPECT_TRUE(info.isSync);
    const int64_t folder = makeFolder(kAlice, 0, "sync");
    ASSERT_EQ(client->setSyncStatus(kAlice, folder, FILE_TYPE_DIR, true), 0);
    EXPECT_EQ(parse(lastRequest("/folders/")["body"].asString())["syncStatus"].asBool(), true);
}

TEST_F(RestClientNodeTest, TheMetadataDatabaseIsReplacedOnlyByAWholeReply) {
    makeFile(kAlice, 0, "m.txt", "m");
    const std::string db = work.sub("config/SyncData/syncdata.db");
    std::string limit, current;
    ASSERT_EQ(client->getSyncMetadata(kAlice, 0, limit, current), 0) << "the folders are made on the way";
    // Kept as the reference text: the refused and the broken transfer below must leave exactly
    // these bytes.
    const std::string first = testkit::readFile(db);
    EXPECT_NE(first.find("m.txt"), std::string::npos);
    EXPECT_NE(lastRequest("/metadata/")["target"].asString().find("?syncVersion=0&zip=false"),
              std::string::npos);

    // A refusal keeps the earlier database and hands over the node counts of the reply.
    Json::Value refusal;
    refusal["path"] = "/ufm/api/v2/metadata/*";
    refusal["status"] = 412;
    refusal["body"] = R"({"code":"ExceedUserMaxNodeNum"})";
    // These two headers come back through limit and current, even though the call itself fails.
    refusal["headers"]["x-user-node-limit"] = "10";
    refusal["headers"]["x-user-node-current"] = "11";
    ASSERT_TRUE(cloud().script(refusal));
    // The body goes to the file sink, not to a reply text: the HTTP code is not refined.
    EXPECT_EQ(client->getAllMetadata(kAlice, 0, limit, current), -1412);
    EXPECT_EQ(limit, "10");
    EXPECT_EQ(current, "11");
    EXPECT_EQ(testkit::readFile(db), first);

    // A transfer that breaks off in the body keeps it too.
    for (int i = 0; i < 20; ++i) makeFile(kAlice, 0, "later" + std::to_string(i) + ".txt", "l");
    Json::Value cut;
    cut["path"] = "/ufm/api/v2/metadata/*";
    // The twenty files added above make the metadata longer than 2000 bytes, so the break falls
    // inside the body.
    cut["cutAfterBytes"] = 2000;
    ASSERT_TRUE(cloud().script(cut));
    EXPECT_NE(client->getAllMetadata(kAlice, 0, limit, current), 0);
    EXPECT_EQ(testkit::readFile(db), first);
    EXPECT_FALSE(testkit::readFile(db + ".zivra-part").size() > 0) << "no partial file is left behind";

    // No script is cleared before this call; it relies on the two above being used up by the one
    // request each answered.
    ASSERT_EQ(client->getAllMetadata(kAlice, 0, limit, current), 0);
    EXPECT_NE(testkit::readFile(db).find("later19.txt"), std::string::npos);
    // The whole tree's names and ids: the owner's alone, as is the folder made for it.
    struct stat st;
    ASSERT_EQ(0, stat(db.c_str(), &st));
    // The mask 0777 drops the file-type bits of st_mode, which would spoil the comparison.
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    ASSERT_EQ(0, stat(work.sub("config/SyncData").c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777u);
}

TEST_F(RestClientNodeTest, DownloadAllowanceAndZipFiles) {
    DownloadTimesInfo info;
    ASSERT_EQ(client->getDownloadNumber(77, kAlice, info), 0);
    EXPECT_EQ(info.downloadTimes, 1000);
    EXPECT_EQ(lastRequest("/getDownloadNumber/")["target"].asString(),
              "/uam/api/v2/users/getDownloadNumber/77/" + std::to_string(kAlice));
    DownloadTimesInfo other;
    // The client acts for Alice, so the same question about Bob is refused with 403.
    EXPECT_EQ(client->getDownloadNumber(77, kBob, other), -1403);

    // The final argument lets the reply serve twice, for both unzip calls below.
    scriptReply("POST", "/ufm/api/v2/unzip/dumped", 200, "{}", 2);
    ASSERT_EQ(client->unZipFile(11, kAlice, 12, "", ""), 0);
    Json::Value body = parse(lastRequest("/unzip/dumped")["body"].asString());
    // An empty password is still sent as a member, while an empty id list is left out.
    EXPECT_TRUE(body.isMember("password"));
    EXPECT_FALSE(body.isMember("ids"));
    EXPECT_EQ(body["parent"].asInt64(), 12);
    ASSERT_EQ(client->unZipFile(11, kAlice, 12, "pw", "1,2"), 0);
    body = parse(lastRequest("/unzip/dumped")["body"].asString());
    EXPECT_EQ(body["ids"].asString(), "1,2");

    scriptReply("POST", "/ufm/api/v2/unzip/innerList", 200, R"({"rows":[{"name":"inner.txt","size":3}]})");
    std::list<FILE_DIR_INFO> entries;
    ASSERT_EQ(client->getZipFileInnerInfo(11, kAlice, "0", 50, 0, entries), 0);
    body = parse(lastRequest("/unzip/innerList")["body"].asString());
    EXPECT_EQ(body["parentId"].asString(), "0");
    EXPECT_EQ(body["pageSize"].asInt(), 50);
}

}  // namespace
