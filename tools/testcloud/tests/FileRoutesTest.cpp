// The file tree against a real test cloud: folders, listing with paging and ordering, rename,
// move, copy, delete, look-up by name, paths and search.
#include <gtest/gtest.h>

#include <set>

#include "tools/testcloud/fixture/TestCloudFixture.h"

namespace testcloud {
namespace {

// Builds small trees in alice's space over HTTP and checks status, error code and resulting
// listing of the folder, file and node routes. The fixture's helpers create folders and files and
// return their ids, which the tests put into later paths and bodies. Requests meant to succeed
// mostly go through these helpers, while tables of refusals send raw text, so that malformed
// bodies can be sent too. Parent 0 is the root of a tree, and later steps of a test often rely on
// the tree left by earlier ones.
std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

class FileRoutesTest : public TestCloudFixture {
protected:
    void SetUp() override {
        TestCloudFixture::SetUp();
        token_ = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token_.empty());
    }

    HttpResult call(const std::string& method, const std::string& path,
                    const Json::Value& body = Json::Value()) {
        // A null body is sent as an empty string, not as the JSON text "null", which compact would
        // give. The request carries token_, so tests that act as another user go to the cloud
        // directly.
        return cloud().request(method, "/ufm/api/v2" + path, body.isNull() ? "" : compact(body), token_);
    }

    // The status check does not stop the test. If the reply carries no id, the result is 0, the
    // same number that stands for the root, so look at the first failure reported.
    int64_t makeFolder(int64_t parent, const std::string& name, int64_t owner = 1001) {
        Json::Value b(Json::objectValue);
        b["name"] = name;
        b["parent"] = static_cast<Json::Int64>(parent);
        HttpResult r = call("POST", "/folders/" + std::to_string(owner) + "/", b);
        EXPECT_EQ(r.status, 201) << r.body;
        return r.json()["id"].asInt64();
    }

    // The id comes from the reply to the announcement, before any content is sent. The announced
    // size is the number of bytes in content, and the second request sends exactly those bytes to
    // the address from the first reply.
    int64_t makeFile(int64_t parent, const std::string& name, const std::string& content) {
        Json::Value b(Json::objectValue);
        b["parent"] = static_cast<Json::Int64>(parent);
        b["name"] = name;
        b["size"] = static_cast<Json::Int64>(content.size());
        HttpResult pre = call("PUT", "/files/1001/", b);
        EXPECT_EQ(pre.status, 200) << pre.body;
        HttpResult put = cloud().request("PUT", pre.json()["uploadUrl"].asString(), content, token_,
                                         {{"Content-Type", "application/octet-stream"}});
        EXPECT_EQ(put.status, 200) << put.body;
        return pre.json()["fileId"].asInt64();
    }

    // Flattens a listing with the folders first, whatever order the two arrays have in the reply.
    // Within each kind the server's order is kept, so comparing the result checks the sorting
    // there. A kind absent from the reply adds nothing.
    std::vector<std::string> names(const Json::Value& listing) {
        std::vector<std::string> out;
        for (const char* kind : {"folders", "files"}) {
            for (const auto& n : listing[kind]) out.push_back(n["name"].asString());
        }
        return out;
    }

    Json::Value list(int64_t folder, const Json::Value& body = Json::Value()) {
        // Expects success, so the tests of refused listings send their own requests.
        HttpResult r = call("POST", "/folders/1001/" + std::to_string(folder) + "/items", body);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json();
    }

    std::string token_;
};

TEST_F(FileRoutesTest, CreatedFolderHasTheRecordTheClientReads) {
    Json::Value b(Json::objectValue);
    b["name"] = "Docs";
    b["parent"] = 0;
    // The time is larger than 32 bits can hold, hence the 64-bit types here and in the check of
    // the reply.
    b["contentCreatedAt"] = Json::Int64(1600000000000LL);
    b["contentModifiedAt"] = Json::Int64(1600000001000LL);
    b["extraType"] = "computer";
    b["autoMerge"] = false;
    HttpResult r = call("POST", "/folders/1001/", b);
    ASSERT_EQ(r.status, 201);
    Json::Value v = r.json();
    EXPECT_EQ(v["type"].asInt(), 0);
    EXPECT_EQ(v["name"].asString(), "Docs");
    EXPECT_EQ(v["parent"].asInt64(), 0);
    EXPECT_EQ(v["ownedBy"].asInt64(), 1001);
    EXPECT_EQ(v["createdBy"].asInt64(), 1001);
    EXPECT_EQ(v["contentCreatedAt"].asInt64(), 1600000000000LL);
    EXPECT_EQ(v["extraType"].asString(), "computer");
    // An id of 0 would be taken for the root wherever it is used as a parent.
    EXPECT_GT(v["id"].asInt64(), 0);
    HttpResult got = call("GET", "/folders/1001/" + v["id"].asString());
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.json()["name"].asString(), "Docs");
    // A folder is not found under the files path, and the other way round.
    HttpResult asFile = call("GET", "/files/1001/" + v["id"].asString());
    EXPECT_EQ(asFile.status, 404);
    EXPECT_EQ(asFile.json()["code"].asString(), "NoSuchFile");
}

TEST_F(FileRoutesTest, FolderCreationRefusals) {
    // The file must be made right after the folder, because the "parent is a file" case below uses
    // docs + 1 as its id.
    int64_t docs = makeFolder(0, "Docs");
    makeFile(0, "note.txt", "hello");
    // Names clash regardless of letter case and of kind: "DOCS" meets "Docs", and a folder cannot
    // take the name of note.txt. That last case asks for autoMerge and still gets 409, since
    // merging joins a folder with a folder only.
    struct Case {
        const char* what;
        std::string body;
        long status;
        const char* code;
    } cases[] = {
        {"same name", "{\"name\":\"Docs\",\"parent\":0}", 409, "RepeatNameConflict"},
        {"same name other case", "{\"name\":\"DOCS\",\"parent\":0}", 409, "RepeatNameConflict"},
        {"file of that name", "{\"name\":\"note.txt\",\"parent\":0,\"autoMerge\":true}", 409,
         "RepeatNameConflict"},
        {"no such parent", "{\"name\":\"x\",\"parent\":987654}", 404, "NoSuchParent"},
        {"parent is a file", "{\"name\":\"x\",\"parent\":" + std::to_string(docs + 1) + "}", 404,
         "NoSuchParent"},
        {"empty name", "{\"name\":\"\",\"parent\":0}", 400, "InvalidParameter"},
        {"separator in name", "{\"name\":\"a/b\",\"parent\":0}", 400, "InvalidParameter"},
        {"dot dot", "{\"name\":\"..\",\"parent\":0}", 400, "InvalidParameter"},
        {"no name", "{\"parent\":0}", 400, "InvalidParameter"},
    };
    for (const auto& c : cases) {
        HttpResult r = cloud().request("POST", "/ufm/api/v2/folders/1001/", c.body, token_);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_EQ(r.json()["code"].asString(), c.code) << c.what;
    }
    // Merging into an existing folder answers that folder.
    HttpResult merged = cloud().request("POST", "/ufm/api/v2/folders/1001/",
                                        "{\"name\":\"Docs\",\"parent\":0,\"autoMerge\":true}", token_);
    // The status is 201 although no new folder came into being; only the id shows that the old one
    // was answered.
    EXPECT_EQ(merged.status, 201);
    EXPECT_EQ(merged.json()["id"].asInt64(), docs);
}

TEST_F(FileRoutesTest, ListingPutsFoldersFirstAndPagesInOrder) {
    // Names, sizes and order of creation all disagree on purpose: the files have 2, 3 and 1 bytes
    // and are made as b, a, c, and Zeta is made before alpha. A listing sorted by the wrong key
    // therefore comes out differently.
    makeFile(0, "b.txt", "22");
    makeFile(0, "a.txt", "333");
    makeFile(0, "c.txt", "1");
    makeFolder(0, "Zeta");
    makeFolder(0, "alpha");
    Json::Value all = list(0);
    EXPECT_EQ(all["totalCount"].asInt(), 5);
    // Letter case is ignored in sorting by name; by byte value "Zeta" would come before "alpha".
    EXPECT_EQ(names(all), (std::vector<std::string>{"alpha", "Zeta", "a.txt", "b.txt", "c.txt"}));

    // Builds a listing request. A null field leaves "order" out altogether, which asks for the
    // default order; otherwise append turns the absent member into an array with one entry.
    auto page = [](int offset, int limit, const char* field, const char* direction) {
        Json::Value b(Json::objectValue);
        b["offset"] = offset;
        b["limit"] = limit;
        b["withExtraType"] = "true";
        if (field) {
            Json::Value o(Json::objectValue);
            o["field"] = field;
            o["direction"] = direction;
            b["order"].append(o);
        }
        return b;
    };
    // Offset and limit count over folders and files as one list. By size descending that list is
    // Zeta, alpha, a.txt, b.txt, c.txt, so offset 1 with limit 3 skips Zeta and gives alpha,
    // a.txt, b.txt. Folders stay ahead of files in descending order too.
    struct Case {
        Json::Value body;
        std::vector<std::string> expected;
    } cases[] = {
        {page(0, 2, nullptr, nullptr), {"alpha", "Zeta"}},
        {page(2, 2, nullptr, nullptr), {"a.txt", "b.txt"}},
        {page(4, 2, nullptr, nullptr), {"c.txt"}},
        {page(9, 2, nullptr, nullptr), {}},
        {page(0, 10, "name", "DESC"), {"Zeta", "alpha", "c.txt", "b.txt", "a.txt"}},
        // Equal keys keep the order of creation, so pages never overlap.
        {page(0, 10, "size", "ASC"), {"Zeta", "alpha", "c.txt", "b.txt", "a.txt"}},
        {page(1, 3, "size", "DESC"), {"alpha", "a.txt", "b.txt"}},
    };
    for (const auto& c : cases) {
        Json::Value r = list(0, c.body);
        EXPECT_EQ(names(r), c.expected) << compact(c.body);
        // The count covers the whole folder, not the page, so it stays 5 even for offset 9, where
        // the page is empty.
        EXPECT_EQ(r["totalCount"].asInt(), 5);
    }
    // Pages walked one entry at a time see every entry once.
    std::set<std::string> seen;
    for (int offset = 0; offset < 5; ++offset) {
        for (const auto& n : names(list(0, page(offset, 1, "name", "ASC"))))
            EXPECT_TRUE(seen.insert(n).second) << n;
    }
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(FileRoutesTest, ListingRefusals) {
    int64_t file = makeFile(0, "f.txt", "x");
    // An id that is well formed but is no folder gives 404, be it unknown or the id of a file,
    // whereas "abc" is not an id at all and gives 400. The order field and direction are checked
    // against accepted values, so text added to a valid field name is refused.
    struct Case {
        const char* what;
        std::string path, body;
        long status;
        const char* code;
    } cases[] = {
        {"unknown folder", "/folders/1001/424242/items", "", 404, "NoSuchFolder"},
        {"a file", "/folders/1001/" + std::to_string(file) + "/items", "", 404, "NoSuchFolder"},
        {"bad order field", "/folders/1001/0/items",
         "{\"order\":[{\"field\":\"name;drop\",\"direction\":\"ASC\"}]}", 400, "InvalidParameter"},
        {"bad direction", "/folders/1001/0/items", "{\"order\":[{\"field\":\"name\",\"direction\":\"UP\"}]}",
         400, "InvalidParameter"},
        {"negative offset", "/folders/1001/0/items", "{\"offset\":-1}", 400, "InvalidParameter"},
        {"not json", "/folders/1001/0/items", "{", 400, "InvalidParameter"},
        {"id not a number", "/folders/1001/abc/items", "", 400, "InvalidParameter"},
    };
    for (const auto& c : cases) {
        // The body goes out as raw text, because the lone "{" could not be produced from a
        // Json::Value.
        HttpResult r = cloud().request("POST", "/ufm/api/v2" + c.path, c.body, token_);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_EQ(r.json()["code"].asString(), c.code) << c.what;
    }
}

TEST_F(FileRoutesTest, RenameMoveCopyDelete) {
    // The tree at the start is A/Inner/f.txt beside an empty B. Each step below works on what the
    // previous one left, so their order matters.
    int64_t a = makeFolder(0, "A");
    int64_t b = makeFolder(0, "B");
    int64_t inner = makeFolder(a, "Inner");
    int64_t file = makeFile(inner, "f.txt", "content");

    Json::Value rename(Json::objectValue);
    rename["name"] = "Renamed";
    HttpResult r = call("PUT", "/folders/1001/" + std::to_string(a), rename);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.json()["id"].asInt64(), a);
    EXPECT_EQ(r.json()["name"].asString(), "Renamed");
    rename["name"] = "B";
    // B is a sibling of the folder being renamed, so its name is taken.
    EXPECT_EQ(call("PUT", "/folders/1001/" + std::to_string(a), rename).status, 409);
    rename["name"] = "renamed";  // only the letter case changes
    // Since names clash without regard to case, the folder itself must be left out of the check,
    // or this rename would be refused.
    EXPECT_EQ(call("PUT", "/folders/1001/" + std::to_string(a), rename).status, 200);

    // This object is reused down to the last copy, and only the member that differs is changed
    // before each request.
    Json::Value dest(Json::objectValue);
    dest["destParent"] = static_cast<Json::Int64>(b);
    dest["destOwnerId"] = 1001;
    dest["autoRename"] = false;
    HttpResult moved = call("PUT", "/folders/1001/" + std::to_string(inner) + "/move", dest);
    ASSERT_EQ(moved.status, 200) << moved.body;
    // A move keeps the node's id, unlike the copy further down, which must get a new one.
    EXPECT_EQ(moved.json()["id"].asInt64(), inner);
    EXPECT_EQ(moved.json()["parent"].asInt64(), b);
    EXPECT_EQ(names(list(b)), std::vector<std::string>{"Inner"});
    EXPECT_TRUE(names(list(a)).empty());

    // A folder cannot go below itself.
    dest["destParent"] = static_cast<Json::Int64>(inner);
    // Inner has just been moved into B, so putting B into Inner would close a loop and cut both
    // off from the root.
    EXPECT_EQ(call("PUT", "/folders/1001/" + std::to_string(b) + "/move", dest).status, 400);
    dest["destParent"] = 31337;
    EXPECT_EQ(call("PUT", "/folders/1001/" + std::to_string(b) + "/move", dest).json()["code"].asString(),
              "NoSuchDest");

    // Copy of a folder brings its content; a clash is refused unless renamed.
    dest["destParent"] = static_cast<Json::Int64>(a);
    // The first copy meets no clash because the move emptied folder a. It then occupies the name
    // "Inner" there, so the same request repeated gets 409, and with autoRename it becomes
    // "Inner(1)".
    HttpResult copied = call("PUT", "/folders/1001/" + std::to_string(inner) + "/copy", dest);
    ASSERT_EQ(copied.status, 200) << copied.body;
    int64_t copy = copied.json()["id"].asInt64();
    EXPECT_NE(copy, inner);
    EXPECT_EQ(names(list(copy)), std::vector<std::string>{"f.txt"});
    EXPECT_EQ(call("PUT", "/folders/1001/" + std::to_string(inner) + "/copy", dest).status, 409);
    dest["autoRename"] = true;
    HttpResult again = call("PUT", "/folders/1001/" + std::to_string(inner) + "/copy", dest);
    EXPECT_EQ(again.json()["name"].asString(), "Inner(1)");
    // autoRename is still true here, but no f.txt lies directly in folder a, so the name stays as
    // it is.
    HttpResult fileCopy = call("PUT", "/files/1001/" + std::to_string(file) + "/copy", dest);
    EXPECT_EQ(fileCopy.json()["name"].asString(), "f.txt");

    // Delete takes the folder and everything below it.
    EXPECT_EQ(call("DELETE", "/folders/1001/" + std::to_string(b)).status, 200);
    EXPECT_EQ(call("GET", "/folders/1001/" + std::to_string(inner)).status, 404);
    EXPECT_EQ(call("GET", "/files/1001/" + std::to_string(file)).status, 404);
    // Folder a remains, under the name from the last successful rename.
    EXPECT_EQ(names(list(0)), std::vector<std::string>{"renamed"});
    // The root is refused with 403 rather than treated as an unknown folder.
    EXPECT_EQ(call("DELETE", "/folders/1001/0").status, 403);
}

TEST_F(FileRoutesTest, AnotherUsersTreeCannotBeTouched) {
    int64_t folder = makeFolder(0, "Private");
    int64_t file = makeFile(folder, "secret.txt", "s");
    std::string bob = cloud().signIn("bob", "bob-pass");
    std::string f = std::to_string(folder), id = std::to_string(file);
    // Bob tries reading, listing, renaming, deleting, copying, downloading, creating, uploading,
    // searching and looking up by name. The copy names his own tree, 1002, as its destination, so
    // being allowed to write there must not be enough to read from alice's.
    struct Case {
        std::string method, path, body;
    } cases[] = {
        {"GET", "/folders/1001/" + f, ""},
        {"POST", "/folders/1001/" + f + "/items", ""},
        {"PUT", "/folders/1001/" + f, "{\"name\":\"mine\"}"},
        {"DELETE", "/files/1001/" + id, ""},
        {"PUT", "/files/1001/" + id + "/copy", "{\"destParent\":0,\"destOwnerId\":1002}"},
        {"GET", "/files/1001/" + id + "/url", ""},
        {"POST", "/folders/1001/", "{\"name\":\"x\",\"parent\":0}"},
        {"PUT", "/files/1001/", "{\"name\":\"x\",\"parent\":0,\"size\":1}"},
        {"POST", "/nodes/1001/search", "{\"name\":\"secret\"}"},
        {"POST", "/folders/1001/" + f + "/children", "{\"name\":\"secret.txt\"}"},
    };
    for (const auto& c : cases) {
        HttpResult r = cloud().request(c.method, "/ufm/api/v2" + c.path, c.body, bob);
        // The ids in these paths exist, and the answer is 403 throughout, not 404.
        EXPECT_EQ(r.status, 403) << c.method << " " << c.path << ": " << r.body;
    }
    // The file must have survived bob's DELETE, which shows that the refusal came before any work
    // was done.
    EXPECT_EQ(call("GET", "/files/1001/" + id).status, 200);
}

TEST_F(FileRoutesTest, ChildLookUpByName) {
    int64_t folder = makeFolder(0, "Box");
    makeFile(folder, "inside.txt", "i");
    Json::Value b(Json::objectValue);
    b["name"] = "inside.txt";
    HttpResult hit = call("POST", "/folders/1001/" + std::to_string(folder) + "/children", b);
    ASSERT_EQ(hit.status, 200);
    EXPECT_EQ(hit.json()["files"].size(), 1u);
    // Body length is what separates a hit from a miss, so the hit must lie above the limit that
    // the miss stays within.
    EXPECT_GT(hit.body.size(), 25u);
    b["name"] = "absent.txt";
    HttpResult miss = call("POST", "/folders/1001/" + std::to_string(folder) + "/children", b);
    // A miss is a successful answer with nothing in it, not a 404.
    ASSERT_EQ(miss.status, 200);
    // The client reads a reply of 25 bytes or fewer as "no such child".
    EXPECT_LE(miss.body.size(), 25u) << miss.body;
}

TEST_F(FileRoutesTest, PathAndSearch) {
    int64_t a = makeFolder(0, "a");
    int64_t b = makeFolder(a, "b");
    int64_t file = makeFile(b, "Report.doc", "r");
    makeFile(0, "other.txt", "o");
    HttpResult path = call("GET", "/nodes/1001/" + std::to_string(file) + "/path");
    ASSERT_EQ(path.status, 200);
    // The path runs from the node itself up to its topmost folder: Report.doc, b, a. The root is
    // not an entry, which makes three.
    ASSERT_EQ(path.json().size(), 3u);
    EXPECT_EQ(path.json()[0]["id"].asInt64(), file);
    EXPECT_EQ(path.json()[1]["name"].asString(), "b");
    EXPECT_EQ(path.json()[2]["name"].asString(), "a");
    EXPECT_EQ(call("GET", "/nodes/1001/777777/path").status, 404);

    Json::Value q(Json::objectValue);
    // The search matches part of a name and ignores case, so "report" finds "Report.doc" two
    // folders down, while other.txt stays out of the count.
    q["name"] = "report";
    q["withPath"] = true;
    HttpResult found = call("POST", "/nodes/1001/search", q);
    ASSERT_EQ(found.status, 200);
    ASSERT_EQ(found.json()["files"].size(), 1u);
    EXPECT_EQ(found.json()["totalCount"].asInt(), 1);
    Json::Value hit = found.json()["files"][0];
    EXPECT_EQ(hit["id"].asInt64(), file);
    // Nearest folder first.
    ASSERT_EQ(hit["path"].size(), 2u);
    EXPECT_EQ(hit["path"][0]["name"].asString(), "b");
    EXPECT_EQ(hit["path"][1]["name"].asString(), "a");
}

TEST_F(FileRoutesTest, NamesWithQuotesAndSqlAreJustNames) {
    // The quote and bracket would end a string literal if the name were pasted into an SQL
    // statement. It has to come back unchanged both from the listing and from the folder's own
    // record.
    const std::string odd = "x'); DROP TABLE nodes; --";
    int64_t id = makeFolder(0, odd);
    EXPECT_EQ(names(list(0)), std::vector<std::string>{odd});
    EXPECT_EQ(call("GET", "/folders/1001/" + std::to_string(id)).json()["name"].asString(), odd);
}

}  // namespace
}  // namespace testcloud

namespace testcloud {
namespace {

// Files of the seed sit in their owner's tree with the folders on their way and their content.
TEST_F(FileRoutesTest, SeededFilesSitInTheirFoldersWithTheirContent) {
    // The seed names only files; Docs and Sub have to be made from their paths. Docs is shared by
    // two files and must still appear once in the root.
    ASSERT_TRUE(cloud().reset(R"({"users": [{"id": 1001, "loginName": "alice", "password": "alice-pass"}],
        "files": [{"owner": "alice", "path": "Docs/Sub/a 中.txt", "text": "alpha"},
                  {"owner": "alice", "path": "Docs/b.txt", "text": "bravo!"},
                  {"owner": "alice", "path": "top.txt", "text": ""}]})"));
    // The reset replaced the users, so alice signs in again before the tree is read.
    token_ = cloud().signIn("alice", "alice-pass");
    ASSERT_FALSE(token_.empty());
    const Json::Value root = list(0);
    EXPECT_EQ((std::vector<std::string>{"Docs", "top.txt"}), names(root));
    const int64_t docs = root["folders"][0]["id"].asInt64();
    const Json::Value inDocs = list(docs);
    EXPECT_EQ((std::vector<std::string>{"Sub", "b.txt"}), names(inDocs));
    // "bravo!" is 6 bytes long.
    EXPECT_EQ(6, inDocs["files"][0]["size"].asInt64());
    const Json::Value inSub = list(inDocs["folders"][0]["id"].asInt64());
    ASSERT_EQ((std::vector<std::string>{"a 中.txt"}), names(inSub));
    const std::string file = std::to_string(inSub["files"][0]["id"].asInt64());
    // Downloading takes two requests, like uploading: this one answers with an address, and the
    // next fetches the content from it.
    const HttpResult address = call("GET", "/files/1001/" + file + "/url");
    ASSERT_EQ(200, address.status) << address.body;
    const HttpResult content = cloud().request("GET", address.json()["downloadUrl"].asString(), "", token_);
    EXPECT_EQ("alpha", content.body);
    // A seed path that climbs out of the tree with ".." makes the whole reset fail.
    EXPECT_FALSE(cloud().reset(R"({"users": [{"id": 1001, "loginName": "alice", "password": "alice-pass"}],
        "files": [{"owner": "alice", "path": "../x.txt", "text": "no"}]})"));
    // Ends the test on the cloud's default data instead of the seed with alice alone.
    ASSERT_TRUE(cloud().reset());
}

}  // namespace
}  // namespace testcloud
