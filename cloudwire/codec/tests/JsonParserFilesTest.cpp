/*
 * Checks the readers that turn replies about files and folders into items, permission masks,
 * versions, zip rows and paths. Most tests are tables of Case rows: runTable builds a buffer from
 * the row's text and hands it to the row's check, which calls a reader and compares what it filled
 * in. Outputs are often seeded beforehand to show whether a reader overwrites, appends or leaves a
 * value. The readers differ on absent, negative and wrongly typed members, so a rule seen in one
 * row need not hold for another reader. The last two tests feed malformed replies and run a reader
 * on several threads.
 */
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::reply;

// What a time of 0 in a reply becomes. Each unit of the reply's time adds 10000, so 1000 reads as
// kEpoch + 10000000 and -5 as kEpoch - 50000.
constexpr int64_t kEpoch = 116444736000000000LL;

struct Case {
    const char* name;
    std::string text;
    std::function<void(DATA_BUFFER_STRU&)> check;
};

// An ASSERT that fails inside a check returns from that check only, so the later rows still run.
// An exception from a reader counts as a failure of its row and does not end the table either.
void runTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = reply(c.text);
        EXPECT_NO_THROW(c.check(*buffer));
    }
}

// Owns the items a listing reader appends.
struct Listing {
    // Raw pointers owned here; the destructor frees them even when an ASSERT leaves a check early.
    // Pass a Listing by reference, as a copy would delete the same items again.
    std::list<FileItem*> items;
    ~Listing() {
        for (FileItem* item : items) delete item;
    }
    // Walks the list i steps with no bounds check, so i must be below items.size().
    const FileItem& at(size_t i) const { return **std::next(items.begin(), static_cast<long>(i)); }
};

// A node with both digests and mixed permission values. Only a number equal to 1 sets a permission
// bit: 1.0 does for "delete", while 2 for "preview" and true for "copy" do not.
const char* kNode =
    R"({"id":5,"author":2,"type":1,"name":"a.txt","menderName":"m","parent":4,"ownedBy":3,"size":6000000000,
    "createdAt":1000,"modifiedAt":2000,"objectId":"obj","versions":3,"isShare":true,"isSync":true,"isEncrypt":false,
    "isSharelink":true,"modifiedBy":8,"status":2,"fileLockedStatus":1,"setAuthor":true,"sha1":"s1","md5":"m5",
    "extraType":"disk","description":"not read",
    "restInodeSecretLevel":{"secretLevelId":11,"expiredDate":3000,"expiredSecretLevelId":12},
    "permission":{"browse":1,"preview":2,"folderAuthorization":1,"newFolder":1,"viewVersion":1,"fileLock":1,"onlineZip":1,
                  "copy":true,"delete":1.0}})";

TEST(JsonParserFilesTest, ListingReplies) {
    runTable({
        {"one full node", std::string("{\"totalCount\":1,\"files\":[") + kNode + "]}",
         [](DATA_BUFFER_STRU& b) {
             Listing l;
             int64_t total = -1;
             ASSERT_EQ(JsonParser::parseListFolderResult(b, l.items, total), 0);
             EXPECT_EQ(total, 1);
             ASSERT_EQ(l.items.size(), 1u);
             const FileItem& f = l.at(0);
             EXPECT_EQ(f.id, 5);
             EXPECT_EQ(f.author, 2);
             EXPECT_EQ(f.type, 1);
             EXPECT_EQ(f.name, "a.txt");
             EXPECT_EQ(f.menderName, "m");
             EXPECT_EQ(f.parent, 4);
             EXPECT_EQ(f.ownedBy, 3);
             EXPECT_EQ(f.size, 6000000000LL);
             EXPECT_EQ(f.createdAt, kEpoch + 10000000);
             EXPECT_EQ(f.modifiedAt, kEpoch + 20000000);
             EXPECT_EQ(f.objectId, "obj");
             EXPECT_EQ(f.versions, 3);
             EXPECT_TRUE(f.isShare && f.isSync && f.isSharelink);
             EXPECT_FALSE(f.isEncrypt);
             EXPECT_EQ(f.modifiedBy, 8);
             EXPECT_EQ(f.status, 2);
             EXPECT_EQ(f.fileLockedStatus, 1);
             EXPECT_EQ(f.setAuthor, 1);
             EXPECT_EQ(f.fingerprint.algorithm, Fingerprint::SHA1);
             EXPECT_EQ(f.fingerprint.fingerprint, "s1");
             EXPECT_EQ(f.extraType, "disk");
             EXPECT_EQ(f.description, "");
             // The node has no such time, and the item keeps its initial -1 instead of a converted
             // 0.
             EXPECT_EQ(f.contentCreatedAt, -1);
             // The nested record keeps the date as sent, 3000, while the item's own expiredDate
             // further down is converted to kEpoch + 30000000.
             EXPECT_EQ(f.restInodeSecretLevel.secretLevelId, 11);
             EXPECT_EQ(f.restInodeSecretLevel.expiredDate, 3000);
             EXPECT_EQ(f.restInodeSecretLevel.expiredSecretLevelId, 12);
             EXPECT_EQ(f.secretLevelId, 11);
             EXPECT_EQ(f.expiredSecretLevelId, 12);
             EXPECT_EQ(f.expiredDate, kEpoch + 30000000);
             // In a listing "folderAuthorization" is the member that sets FP_authorize; the
             // permission reply uses "authorize" instead.
             EXPECT_EQ(f.permission, FP_browse | FP_authorize | FP_newFolder | FP_viewVersion | FP_fileLock |
                                         FP_onlineZip | FP_delete);
         }},
        {"folders first",
         R"({"totalCount":5,"files":[{"id":3},{"id":4},{"id":5}],"folders":[{"id":1},{"id":2}]})",
         [](DATA_BUFFER_STRU& b) {
             // The reply names its files first, yet ids 1 and 2 from "folders" come out ahead of
             // 3, 4 and 5. Index 0 is the seeded item, so id i sits at index i.
             Listing l;
             l.items.push_back(new FileItem());  // not cleared
             int64_t total = 0;
             ASSERT_EQ(JsonParser::parseListFolderResult(b, l.items, total), 0);
             EXPECT_EQ(total, 5);
             ASSERT_EQ(l.items.size(), 6u);
             for (int i = 1; i <= 5; ++i) EXPECT_EQ(l.at(i).id, i);
         }},
        {"sparse node", R"({"totalCount":4294967296,"folders":[{"sha1":null,"md5":"m","extraType":""}]})",
         [](DATA_BUFFER_STRU& b) {
             // The total sent is 2^32, which reads as 0. A null "sha1" counts as absent, so the
             // digest comes from "md5".
             Listing l;
             int64_t total = -1;
             ASSERT_EQ(JsonParser::parseListFolderResult(b, l.items, total), 0);
             EXPECT_EQ(total, 0);  // beyond 32 bits
             const FileItem& f = l.at(0);
             EXPECT_EQ(f.author, 0);  // read, so not the default 1
             // An absent creation time is converted as 0, whereas the expiry date below stays a
             // plain 0 when there is no secret level record.
             EXPECT_EQ(f.createdAt, kEpoch);
             EXPECT_EQ(f.fingerprint.algorithm, Fingerprint::MD5);
             EXPECT_EQ(f.fingerprint.fingerprint, "m");
             EXPECT_EQ(f.extraType, "");
             EXPECT_EQ(f.expiredDate, 0);
             EXPECT_EQ(f.permission, 0);
         }},
        {"numeric digest", R"({"files":[{"sha1":12}]})",
         [](DATA_BUFFER_STRU& b) {
             // A listing accepts a number as digest and keeps its text, 12 becoming "12";
             // parseFileObj passes such a value over.
             Listing l;
             ASSERT_EQ(JsonParser::parseFileFolders(b, l.items), 0);
             EXPECT_EQ(l.at(0).fingerprint.algorithm, Fingerprint::SHA1);
             EXPECT_EQ(l.at(0).fingerprint.fingerprint, "12");
         }},
        {"last element null", R"({"files":[{"id":1},null]})",
         [](DATA_BUFFER_STRU& b) {
             // A null element adds no item, and the result is that of the last element: failure
             // here, though the item before it stays in the list.
             Listing l;
             int64_t total = 0;
             EXPECT_EQ(JsonParser::parseListFolderResult(b, l.items, total), -1000);
             EXPECT_EQ(l.items.size(), 1u);
         }},
        {"first element null", R"({"files":[null,{"id":2}]})",
         [](DATA_BUFFER_STRU& b) {
             // The null comes first this time, so the success of the element after it decides the
             // result.
             Listing l;
             int64_t total = 0;
             EXPECT_EQ(JsonParser::parseListFolderResult(b, l.items, total), 0);
             ASSERT_EQ(l.items.size(), 1u);
             EXPECT_EQ(l.at(0).id, 2);
         }},
        {"not json", "<html>",
         [](DATA_BUFFER_STRU& b) {
             Listing l;
             int64_t total = 9;
             EXPECT_EQ(JsonParser::parseListFolderResult(b, l.items, total), -1000);
             EXPECT_EQ(total, 9);  // left as it was
             EXPECT_TRUE(l.items.empty());
             EXPECT_EQ(JsonParser::parseFileFolders(b, l.items), -1000);
         }},
        {"members of the wrong kind",
         R"({"files":[{"id":"5","restInodeSecretLevel":[1],"permission":"all","name":7,"createdAt":-5,"size":1.5}]})",
         [](DATA_BUFFER_STRU& b) {
             // Wrong kinds do not fail the node, they read as empty: text "5" as id 0, number 7 as
             // name "", 1.5 as size 0.
             Listing l;
             ASSERT_EQ(JsonParser::parseFileFolders(b, l.items), 0);
             const FileItem& f = l.at(0);
             EXPECT_EQ(f.id, 0);
             EXPECT_EQ(f.name, "");
             EXPECT_EQ(f.size, 0);
             EXPECT_EQ(f.createdAt, kEpoch - 50000);
             EXPECT_EQ(f.secretLevelId, 0);
             EXPECT_EQ(f.permission, 0);
         }},
    });
}

TEST(JsonParserFilesTest, SingleNodeReplies) {
    runTable({
        {"file object",
         R"({"id":-5,"type":1,"name":"n","description":"d","parent":2,"ownedBy":3,"createdBy":4,"modifiedBy":5,
                           "size":-6,"status":7,"modifiedAt":1000,"contentModifiedAt":2000,"objectId":"o","versions":9,
                           "isShare":true,"sha1":3,"md5":"m"})",
         [](DATA_BUFFER_STRU& b) {
             FileItem f;
             f.id = 77;
             ASSERT_EQ(JsonParser::parseFileObj(b, f), 0);
             EXPECT_EQ(f.id, 0);  // negative ids read as 0
             EXPECT_EQ(f.name, "n");
             EXPECT_EQ(f.description, "d");
             EXPECT_EQ(f.createdBy, 4);
             EXPECT_EQ(f.modifiedBy, 5);
             EXPECT_EQ(f.size, -6);
             EXPECT_EQ(f.status, 7);
             EXPECT_EQ(f.createdAt, kEpoch);
             EXPECT_EQ(f.modifiedAt, kEpoch + 10000000);
             EXPECT_EQ(f.contentCreatedAt, -1);  // absent: kept
             EXPECT_EQ(f.contentModifiedAt, kEpoch + 20000000);
             EXPECT_EQ(f.versions, 9);
             EXPECT_TRUE(f.isShare);
             // A numeric "sha1" is not a string; "md5" is.
             EXPECT_EQ(f.fingerprint.algorithm, Fingerprint::MD5);
             EXPECT_EQ(f.fingerprint.fingerprint, "m");
         }},
        {"file object numeric sha1 only", R"({"sha1":3})",
         [](DATA_BUFFER_STRU& b) {
             FileItem f;
             // Seeded so that NONE proves a reset: with no usable digest the old algorithm does
             // not survive.
             f.fingerprint.algorithm = Fingerprint::SHA1;
             ASSERT_EQ(JsonParser::parseFileObj(b, f), 0);
             EXPECT_EQ(f.fingerprint.algorithm, Fingerprint::NONE);
         }},
        {"folder object",
         R"({"id":1,"size":-1,"status":1,"extraType":"computer","objectId":"o","versions":3,"modifiedBy":4})",
         [](DATA_BUFFER_STRU& b) {
             FileItem f;
             // The reply carries 3 for this; finding 8 afterwards shows that the folder reader
             // does not take it. "objectId" and "modifiedBy" are sent and ignored in the same way.
             f.versions = 8;
             f.extraType = "old";
             ASSERT_EQ(JsonParser::parseFolderObj(b, f), 0);
             EXPECT_EQ(f.size, 0);
             EXPECT_EQ(f.status, 0);  // a number is not true
             EXPECT_EQ(f.extraType, "computer");
             EXPECT_EQ(f.objectId, "");
             EXPECT_EQ(f.versions, 8);
             EXPECT_EQ(f.modifiedBy, 0);
             EXPECT_EQ(f.createdAt, kEpoch);
             EXPECT_EQ(f.contentCreatedAt, kEpoch);  // always converted
         }},
        {"folder status true", R"({"status":true,"extraType":""})",
         [](DATA_BUFFER_STRU& b) {
             FileItem f;
             // An empty "extraType" leaves the old text, where the row before replaced "old" with
             // "computer".
             f.extraType = "kept";
             ASSERT_EQ(JsonParser::parseFolderObj(b, f), 0);
             EXPECT_EQ(f.status, 1);
             EXPECT_EQ(f.extraType, "kept");
         }},
        {"existing file",
         R"({"id":-3,"size":10,"type":1,"versions":2,"name":"","objectId":"o","contentCreatedAt":-1,"md5":"m"})",
         [](DATA_BUFFER_STRU& b) {
             FileItem f;
             f.name = "old";
             ASSERT_EQ(JsonParser::parseExistFileObj(b, f), 0);
             // A negative id is kept here, while parseFileObj turns it into 0.
             EXPECT_EQ(f.id, -3);
             EXPECT_EQ(f.size, 10);
             EXPECT_EQ(f.name, "");
             EXPECT_EQ(f.createdAt, kEpoch);
             EXPECT_EQ(f.contentCreatedAt, kEpoch - 10000);
             EXPECT_EQ(f.fingerprint.algorithm, Fingerprint::MD5);
         }},
    });
}

// The lock rows check a result that depends on two members: code 1 with data false gives 2, code 1
// with data true or absent gives 1, and code 5 gives 5 even with data false. A code sent as text
// reads as 0, as does a count beyond 32 bits such as 3000000000.
TEST(JsonParserFilesTest, OperationReplies) {
    runTable({
        {"permissions",
         R"({"permission":{"browse":1,"authorize":1,"viewVersion":1,"fileLock":1,"onlineZip":1,"viewLog":1,"copy":"1"}})",
         [](DATA_BUFFER_STRU& b) {
             // FP_upload is not in the reply; its absence afterwards shows that the mask is built
             // anew and not added to.
             File_Permissions mask = FP_upload;
             ASSERT_EQ(JsonParser::parseFilePermissions(b, mask), 0);
             // This reader leaves out viewVersion, fileLock and onlineZip, which a listing does
             // take. The text "1" for "copy" does not set a bit either.
             EXPECT_EQ(mask, FP_browse | FP_authorize | FP_viewLog);
         }},
        {"permissions missing", R"({"permission":[1]})",
         [](DATA_BUFFER_STRU& b) {
             File_Permissions mask = FP_upload;
             ASSERT_EQ(JsonParser::parseFilePermissions(b, mask), 0);
             EXPECT_EQ(mask, 0);
         }},
        {"edit message", R"({"code":"Locked","message":"\u6587\u4ef6 locked"})",
         [](DATA_BUFFER_STRU& b) {
             // The raw string keeps the backslashes, so it is the JSON reader that decodes the two
             // escapes into wide characters.
             std::wstring message = L"old";
             JsonParser::parseEditmsg(b, message);
             EXPECT_EQ(message, L"\u6587\u4ef6 locked");
         }},
        {"edit message without code", R"({"code":1,"message":"x"})",
         [](DATA_BUFFER_STRU& b) {
             // Without a text "code" the message is not taken, so a numeric code leaves the old
             // one.
             std::wstring message = L"old";
             JsonParser::parseEditmsg(b, message);
             EXPECT_EQ(message, L"old");
         }},
        {"download times both", R"({"downloadNumber":3,"remainingTimes":7})",
         [](DATA_BUFFER_STRU& b) {
             // "remainingTimes" wins over "downloadNumber" when both are numbers; the next row
             // sends it as text, and the reader falls back to the 3.
             DownloadTimesInfo info;
             ASSERT_EQ(JsonParser::parseDownloadTimesInfo(b, info), 0);
             EXPECT_EQ(info.downloadTimes, 7);
         }},
        {"download times one", R"({"downloadNumber":3,"remainingTimes":"7"})",
         [](DATA_BUFFER_STRU& b) {
             DownloadTimesInfo info;
             ASSERT_EQ(JsonParser::parseDownloadTimesInfo(b, info), 0);
             EXPECT_EQ(info.downloadTimes, 3);
         }},
        {"download times none", "{}",
         [](DATA_BUFFER_STRU& b) {
             DownloadTimesInfo info;
             info.downloadTimes = 11;
             ASSERT_EQ(JsonParser::parseDownloadTimesInfo(b, info), 0);
             EXPECT_EQ(info.downloadTimes, 11);
         }},
        {"count", R"({"count":12})",
         [](DATA_BUFFER_STRU& b) { EXPECT_EQ(JsonParser::parseNumberInfo(b), 12); }},
        {"count too big", R"({"count":3000000000})",
         [](DATA_BUFFER_STRU& b) { EXPECT_EQ(JsonParser::parseNumberInfo(b), 0); }},
        {"lock 1 false", R"({"code":1,"data":false})",
         [](DATA_BUFFER_STRU& b) { EXPECT_EQ(JsonParser::parseLockFileInfo(b), 2); }},
        {"lock 1 true", R"({"code":1,"data":true})",
         [](DATA_BUFFER_STRU& b) { EXPECT_EQ(JsonParser::parseLockFileInfo(b), 1); }},
        {"lock 1 no data", R"({"code":1})",
         [](DATA_BUFFER_STRU& b) { EXPECT_EQ(JsonParser::parseLockFileInfo(b), 1); }},
        {"lock 5", R"({"code":5,"data":false})",
         [](DATA_BUFFER_STRU& b) { EXPECT_EQ(JsonParser::parseLockFileInfo(b), 5); }},
        {"lock text", R"({"code":"5"})",
         [](DATA_BUFFER_STRU& b) { EXPECT_EQ(JsonParser::parseLockFileInfo(b), 0); }},
    });
}

TEST(JsonParserFilesTest, VersionsZipAndPaths) {
    runTable({
        {"versions zero total", R"({"totalCount":0,"versions":[{"id":1}]})",
         [](DATA_BUFFER_STRU& b) {
             // A total of 0 is reported as -4 and the list is not read, although the reply holds
             // one version; the total is still written.
             std::vector<FileVersionItem> v(1);
             int64_t total = 5;
             EXPECT_EQ(JsonParser::parseFileVersionInfo(b, v, total), -4);
             EXPECT_EQ(total, 0);
             EXPECT_EQ(v.size(), 1u);
         }},
        {"versions without list", R"({"totalCount":3})",
         [](DATA_BUFFER_STRU& b) {
             std::vector<FileVersionItem> v;
             int64_t total = 0;
             EXPECT_EQ(JsonParser::parseFileVersionInfo(b, v, total), 0);
             EXPECT_EQ(total, 3);
             EXPECT_TRUE(v.empty());
         }},
        {"versions",
         R"({"totalCount":2,"versions":[{"id":1,"name":"v","createdByName":"c","version":"V2","size":-1,
                         "isEncrypt":true,"createdAt":1000,"sha1":5,"md5":"m"},{"sha1":"s"}]})",
         [](DATA_BUFFER_STRU& b) {
             // One item is seeded, so the versions sent are at indexes 1 and 2.
             std::vector<FileVersionItem> v(1);
             int64_t total = 0;
             ASSERT_EQ(JsonParser::parseFileVersionInfo(b, v, total), 0);
             ASSERT_EQ(v.size(), 3u);
             EXPECT_EQ(v[1].id, 1);
             EXPECT_EQ(v[1].name, "v");
             EXPECT_EQ(v[1].createdByName, "c");
             EXPECT_EQ(v[1].version, "V2");
             EXPECT_EQ(v[1].size, -1);
             EXPECT_TRUE(v[1].isEncrypt);
             EXPECT_EQ(v[1].createdAt, kEpoch + 10000000);
             // Absent, yet converted as 0; a FileItem from parseFileObj keeps its old value in
             // this case.
             EXPECT_EQ(v[1].contentCreatedAt, kEpoch);
             EXPECT_EQ(v[1].fingerprint.algorithm, Fingerprint::MD5);
             EXPECT_EQ(v[2].fingerprint.algorithm, Fingerprint::SHA1);
             EXPECT_EQ(v[2].fingerprint.fingerprint, "s");
         }},
        {"zip rows", R"({"rows":[{"name":"a/b.txt","size":5,"type":1,"locked":"no"},{"name":"dir"},7]})",
         [](DATA_BUFFER_STRU& b) {
             std::list<FILE_DIR_INFO> rows;
             ASSERT_EQ(JsonParser::parseZipInnerInfo(b, rows), 0);
             // The bare 7 still makes a row of its own.
             ASSERT_EQ(rows.size(), 3u);
             EXPECT_EQ(rows.front().name, L"a/b.txt");
             EXPECT_EQ(rows.front().size, 5);
             EXPECT_EQ(rows.front().type, 1);
             EXPECT_EQ(rows.front().locked, L"no");
             // The rows sent carry no ids, so both stay -1; a missing type reads as 0.
             const FILE_DIR_INFO& dir = *std::next(rows.begin());
             EXPECT_EQ(dir.type, 0);
             EXPECT_EQ(dir.id, -1);
             EXPECT_EQ(dir.parent, -1);
         }},
        {"path", R"([{"id":1,"name":"top"},{"id":true,"name":5},{"id":2.9},{"id":"3","name":[1]}])",
         [](DATA_BUFFER_STRU& b) {
             // Four elements give five entries, since an entry of 0 and "" closes the path. Ids
             // are converted where possible: true becomes 1, 2.9 becomes 2, but the text "3"
             // becomes 0.
             std::vector<int64_t> ids;
             std::vector<std::string> names;
             ASSERT_EQ(JsonParser::parseFilePath(b, ids, names), 0);
             EXPECT_EQ(ids, (std::vector<int64_t>{1, 1, 2, 0, 0}));
             EXPECT_EQ(names, (std::vector<std::string>{"top", "5", "", "", ""}));
         }},
        {"path empty and odd roots", "[]",
         [](DATA_BUFFER_STRU& b) {
             std::vector<int64_t> ids;
             std::vector<std::string> names;
             ASSERT_EQ(JsonParser::parseFilePath(b, ids, names), 0);
             EXPECT_EQ(ids, std::vector<int64_t>{0});
             EXPECT_EQ(names, std::vector<std::string>{""});
             // None of these texts is an array, and each gives just the closing entry, even the
             // object with an id of its own.
             for (const char* root : {"", "5", "\"s\"", "true", "{}", "{\"id\":1}"}) {
                 auto other = reply(root);
                 ids.clear();
                 names.clear();
                 ASSERT_EQ(JsonParser::parseFilePath(*other, ids, names), 0);
                 EXPECT_EQ(ids, std::vector<int64_t>{0}) << root;
             }
         }},
        {"path errors", R"({"code":"NoSuchItem","message":"NoSuchParent"})",
         [](DATA_BUFFER_STRU& b) {
             // "NoSuchParent" in the message outranks the code: the same "NoSuchItem" gives -9520
             // with it and -9512 without.
             int code = 1;
             ASSERT_EQ(JsonParser::parseFilePathError(b, code), 0);
             EXPECT_EQ(code, -9520);
             auto item = reply("{\"code\":\"NoSuchItem\"}");
             code = 1;
             JsonParser::parseFilePathError(*item, code);
             EXPECT_EQ(code, -9512);
             auto other = reply("{\"code\":\"Forbidden\"}");
             JsonParser::parseFilePathError(*other, code);
             EXPECT_EQ(code, -9512);
         }},
        {"search paths",
         R"({"folders":[{"id":1,"parent":0},{"id":2,"parent":9,"path":[{"name":"b"},{"name":"a"}]},{"id":3,"parent":true,"path":[]}],
             "files":[{"id":2,"parent":0},{"id":4,"parent":7,"path":[{"name":"\u00e4"}]}]})",
         [](DATA_BUFFER_STRU& b) {
             // Path parts come innermost first and are joined in reverse: "b", "a" gives /a/b/. A
             // parent of 0 or an empty path gives "/". Id 2 appears in both lists, and the
             // folder's entry stays because folders are read first.
             std::map<int64_t, std::wstring> paths;
             ASSERT_EQ(JsonParser::parsePathInfo(b, paths), 0);
             EXPECT_EQ(paths, (std::map<int64_t, std::wstring>{
                                  {1, L"/"}, {2, L"/a/b/"}, {3, L"/"}, {4, L"/\u00e4/"}}));
         }},
        {"search path not an array",
         R"({"folders":[{"id":1,"parent":0},{"id":2,"parent":9,"path":"x"}],"files":[{"id":3,"parent":0}]})",
         [](DATA_BUFFER_STRU& b) {
             // The bad path stops the reading at once: folder 1 is kept, and file 3 is never
             // reached.
             std::map<int64_t, std::wstring> paths;
             EXPECT_EQ(JsonParser::parsePathInfo(b, paths), -4);
             EXPECT_EQ(paths, (std::map<int64_t, std::wstring>{{1, L"/"}}));
         }},
        {"search lists of the wrong kind", R"({"folders":{"id":1,"parent":0},"files":"x"})",
         [](DATA_BUFFER_STRU& b) {
             // A list that is not an array is skipped without an error.
             std::map<int64_t, std::wstring> paths;
             EXPECT_EQ(JsonParser::parsePathInfo(b, paths), 0);
             EXPECT_TRUE(paths.empty());
         }},
    });
}

// An exception leaving a reader fails the test by itself, so the calls need no wrapper. The texts
// include unfinished, deeply nested, wrongly typed and out-of-range values.
TEST(JsonParserFilesTest, HostileRepliesNeverThrow) {
    const std::string hostile[] = {
        "",
        "<html>",
        "[]",
        "null",
        "1e999",
        codectest::deepArrays(50000),
        std::string(50000, '{'),
        "{\"files\":[" + codectest::deepArrays(900) + "]}",
        "{\"files\":[{\"permission\":[1,2],\"restInodeSecretLevel\":\"x\",\"sha1\":[1],\"md5\":{}}],"
        "\"folders\":7}",
        "[{\"id\":[1],\"name\":{\"a\":1}},{\"id\":1e400},{\"id\":-9223372036854775809}]",
        "{\"folders\":[{\"parent\":{},\"path\":[[1],{\"name\":{}}]}],\"rows\":{},\"versions\":\"v\","
        "\"totalCount\":1}",
        "{\"code\":[],\"message\":{},\"data\":\"x\",\"permission\":5,\"count\":{}}",
        "{\"files\":[{\"id\":1},{\"id\":2",
        "{\"versions\":[{\"createdAt\":9223372036854775807}],\"totalCount\":-1}",
    };
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text.substr(0, 60));
        auto b = reply(text);
        // The kit derives one expected result from the text, and the readers compared with it must
        // agree on it.
        const int want = codectest::unreadable::resultFor(text);
        // Declared inside the loop, so every text starts with fresh outputs and the items are
        // freed each round. Within a round some are shared: three readers write to f, two append
        // to l.
        Listing l;
        int64_t total = 0;
        FileItem f;
        File_Permissions mask;
        std::wstring message;
        DownloadTimesInfo times;
        std::vector<FileVersionItem> versions;
        std::list<FILE_DIR_INFO> rows;
        std::vector<int64_t> ids;
        std::vector<std::string> names;
        std::map<int64_t, std::wstring> paths;
        int code = 0;
        // Results that need not follow want are left unchecked; a version total of 0, for example,
        // gives -4.
        JsonParser::parseListFolderResult(*b, l.items, total);
        JsonParser::parseFileFolders(*b, l.items);
        EXPECT_EQ(JsonParser::parseFileObj(*b, f), want);
        EXPECT_EQ(JsonParser::parseFolderObj(*b, f), want);
        EXPECT_EQ(JsonParser::parseExistFileObj(*b, f), want);
        EXPECT_EQ(JsonParser::parseFilePermissions(*b, mask), want);
        JsonParser::parseEditmsg(*b, message);
        EXPECT_EQ(JsonParser::parseDownloadTimesInfo(*b, times), want);
        JsonParser::parseNumberInfo(*b);
        JsonParser::parseLockFileInfo(*b);
        JsonParser::parseFileVersionInfo(*b, versions, total);
        EXPECT_EQ(JsonParser::parseZipInnerInfo(*b, rows), want);
        EXPECT_EQ(JsonParser::parseFilePath(*b, ids, names), want);
        // Expected to succeed on every text, unreadable ones included.
        EXPECT_EQ(JsonParser::parseFilePathError(*b, code), 0);
        JsonParser::parsePathInfo(*b, paths);
        // Ids and names are parallel lists, so their lengths must match even for damaged elements.
        EXPECT_EQ(ids.size(), names.size());
    }
}

// Readers keep no state between calls: threads reading at once each get exactly their own result.
TEST(JsonParserFilesTest, ReadersRunConcurrently) {
    constexpr int kThreads = 6;
    // One counter per thread, each touched by its own thread only, so no lock is needed. The
    // vector is sized before the start because the threads hold a reference to it.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            // Every value carries the thread's number, so thread 3 must read total 3, id 3 and
            // name "n3"; data mixed in from another thread would show.
            const std::string text = "{\"totalCount\":" + std::to_string(t) +
                                     ",\"files\":[{\"id\":" + std::to_string(t) + ",\"name\":\"n" +
                                     std::to_string(t) + "\"}]}";
            for (int i = 0; i < 300; ++i) {
                auto b = reply(text);
                Listing l;
                int64_t total = -1;
                // The size is tested before at(0), which does not check bounds itself.
                if (JsonParser::parseListFolderResult(*b, l.items, total) != 0 || total != t ||
                    l.items.size() != 1 || l.at(0).id != t || l.at(0).name != "n" + std::to_string(t)) {
                    ++failures[t];
                }
            }
        });
    }
    // The counters may be read only after every thread has been joined.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
