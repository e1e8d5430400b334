/*
 * Feeds fixed JSON replies to the task, restore, favourites and trash list parsers of JsonParser
 * and checks both the result code and what lands in the output parameters. The outputs start with
 * marker values such as "before", "old" or an existing list record, so an output the parser left
 * alone can be told from one it wrote. Parsers that look alike keep different rules: some append
 * where others replace, and some keep negative numbers where others turn them into 0.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/JsonParserTrash.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::reply;

// A task id or status is stored only when the root is an object and the member is a text: 42 as id
// and 7 as status leave "before" in place. The rows hold no result code, as that is worked out
// from the text.
TEST(JsonParserTrashTest, TaskReplies) {
    struct Case {
        const char* name;
        std::string json;
        std::string taskId;
        std::string status;
    } cases[] = {
        {"text id and status", R"({"id":"T-1","status":"Running"})", "T-1", "Running"},
        {"number id", R"({"id":42,"status":7})", "before", "before"},
        {"not json", "<html>", "before", "before"},
        {"array root", R"(["id","T"])", "before", "before"},
        {"empty", "", "before", "before"},
        {"nesting beyond any limit", codectest::deepArrays(100000), "before", "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string taskId = "before";
        // One expected code serves all three parsers, so they must agree on which replies count as
        // unreadable.
        const int want = codectest::unreadable::resultFor(c.json);
        EXPECT_EQ(JsonParser::parseTaskInfo(*reply(c.json), taskId), want);
        EXPECT_EQ(taskId, c.taskId);
        // The first parser may have stored T-1 by now; without this reset the second could pass by
        // writing nothing.
        taskId = "before";
        EXPECT_EQ(JsonParser::parseTrashNodeTask(*reply(c.json), taskId), want);
        EXPECT_EQ(taskId, c.taskId);
        std::string status = "before";
        EXPECT_EQ(JsonParser::parseTaskStatus(*reply(c.json), status), want);
        EXPECT_EQ(status, c.status);
    }
}

// The conflict ids are appended to the caller's text, joined by commas but with none before the
// first: "old" and the ids 11, 12 and 13 give "old11,12,13". An object without a number as id
// still adds 0, so {} and {"id":"5"} give "old0,0", while elements that are not objects are
// skipped. Nothing is appended unless the status is AsyncNodesConflict in exactly this case.
TEST(JsonParserTrashTest, TrashTaskStatus) {
    struct Case {
        const char* name;
        std::string json;
        std::string status;
        std::string conflicts;
    } cases[] = {
        {"conflicts", R"({"status":"AsyncNodesConflict","conflictNodes":[{"id":11},{"id":12},{"id":13}]})",
         "AsyncNodesConflict", "old11,12,13"},
        {"one conflict", R"({"status":"AsyncNodesConflict","conflictNodes":[{"id":-11}]})",
         "AsyncNodesConflict", "old-11"},
        {"conflict without id", R"({"status":"AsyncNodesConflict","conflictNodes":[{},{"id":"5"}]})",
         "AsyncNodesConflict", "old0,0"},
        {"garbage conflicts skipped", R"({"status":"AsyncNodesConflict","conflictNodes":[1,{"id":2},"x"]})",
         "AsyncNodesConflict", "old2"},
        {"conflicts not an array", R"({"status":"AsyncNodesConflict","conflictNodes":{"id":1}})",
         "AsyncNodesConflict", "old"},
        {"other status", R"({"status":"Success","conflictNodes":[{"id":1}]})", "Success", "old"},
        {"status in other case", R"({"status":"asyncNodesConflict","conflictNodes":[{"id":1}]})",
         "asyncNodesConflict", "old"},
        {"number status", R"({"status":3,"conflictNodes":[{"id":1}]})", "before", "old"},
        {"not json", "nope", "before", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string status = "before";
        std::string conflicts = "old";
        // The result is 0 in each row, even for text that is not JSON, so a caller can tell such a
        // reply only by its untouched outputs.
        EXPECT_EQ(JsonParser::parseTrashTaskStatus(*reply(c.json), status, conflicts), 0);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(conflicts, c.conflicts);
    }
}

// A result of 0 means that the reply is a failure of one kind: code NoSuchParent, matched by exact
// case, with a text as message, which is handed over as it stands ("7,9"). Every other row gives
// -1404 and leaves the ids alone.
TEST(JsonParserTrashTest, RestoreFailures) {
    struct Case {
        const char* name;
        std::string json;
        int result;
        std::string ids;
    } cases[] = {
        {"parent gone", R"({"code":"NoSuchParent","message":"7,9"})", 0, "7,9"},
        {"code in other case", R"({"code":"noSuchParent","message":"7,9"})", -1404, "before"},
        {"other code", R"({"code":"Forbidden","message":"7,9"})", -1404, "before"},
        {"no message", R"({"code":"NoSuchParent"})", -1404, "before"},
        {"number message", R"({"code":"NoSuchParent","message":79})", -1404, "before"},
        {"not json", "", -1404, "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ids = "before";
        EXPECT_EQ(JsonParser::parseTrashNodeRestoreFailedNodeIdsStr(*reply(c.json), ids), c.result);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(JsonParserTrashTest, Favourites) {
    // Of the four entries in params the bare 5 is skipped and the empty object is kept, so three
    // are expected.
    const std::string element = R"({"id":-1,"ownedBy":2,"type":"file","parent":3,"name":"f","createdAt":-5,
        "modifiedAt":6000,"node":{"id":-7,"ownedBy":8,"type":"folder"},
        "params":[{"name":"a","value":"1"},{},{"name":"b","value":2},5]})";
    FavorNodeInfo single;
    // Set before the call, as the reply has no such member: a parser that reset the whole record
    // would lose it.
    single.userFlag = true;
    ASSERT_EQ(JsonParser::parseFavorNode(*reply(element), single), 0);
    EXPECT_EQ(single.id, 0);  // unsigned rule on the root
    EXPECT_EQ(single.ownedBy, 2);
    EXPECT_EQ(single.type, "file");
    EXPECT_EQ(single.parent, 3);
    EXPECT_EQ(single.name, "f");
    EXPECT_EQ(single.createdAt, 0);
    EXPECT_EQ(single.modifiedAt, 6000);  // milliseconds as sent
    // Negative numbers on the root become 0, but the nested node keeps its -7.
    EXPECT_EQ(single.node.id, -7);
    EXPECT_EQ(single.node.ownedBy, 8);
    EXPECT_EQ(single.node.type, "folder");
    ASSERT_EQ(single.params.size(), 3u);
    auto p = single.params.begin();
    EXPECT_EQ(p->name, "a");
    EXPECT_EQ(p->value, "1");
    ++p;
    EXPECT_EQ(p->name, "");
    ++p;
    EXPECT_EQ(p->name, "b");
    EXPECT_EQ(p->value, "");
    EXPECT_TRUE(single.userFlag);

    FavorNodeInfo replaced;
    replaced.params.push_back(FavorParam());
    ASSERT_EQ(JsonParser::parseFavorNode(*reply(R"({"node":[1],"params":{}})"), replaced), 0);
    EXPECT_TRUE(replaced.params.empty());  // replaced, not appended
    EXPECT_EQ(replaced.node.id, 0);

    // One default record is already in the list. The reply holds two objects and the text "x",
    // which is skipped, so the size becomes 1 + 2 = 3.
    std::list<FavorNodeInfo> list(1);
    int64_t total = 0;
    ASSERT_EQ(JsonParser::parseFavorNodeList(
                  *reply(std::string(R"({"totalCount":-1,"contents":[)") + element + R"(,"x",{"node":3}]})"),
                  list, total),
              0);
    // The count follows the unsigned rule although the listed records do not: -1 becomes 0.
    EXPECT_EQ(total, 0);
    ASSERT_EQ(list.size(), 3u);
    const FavorNodeInfo& listed = *std::next(list.begin());
    EXPECT_EQ(listed.id, -1);
    EXPECT_EQ(listed.createdAt, -5);  // the list keeps negative numbers
    EXPECT_EQ(listed.node.id, -7);
    EXPECT_EQ(listed.params.size(), 3u);
    EXPECT_EQ(list.back().node.id, 0);
}

TEST(JsonParserTrashTest, TrashFiles) {
    // One reply serves both parsers: each takes its own array and ignores the other. The second
    // file has texts where a boolean and a number are read.
    const std::string json = R"({"totalCount":2,"files":[
        {"id":1,"parent":2,"type":1,"name":"a","size":3,"objectId":"o","versions":4,"status":5,"md5":"m",
         "createdAt":6,"modifiedAt":7,"ownedBy":8,"createdBy":9,"modifiedBy":10,"mender":"me","menderName":"Me",
         "contentCreatedAt":11,"contentModifiedAt":12,"isShare":true,"isSync":true,"isSharelink":true,
         "isEncrypt":true,"linkCount":13,"previewable":true,"veltStatus":14,
         "thumbnailUrlList":[{"thumbnailUrl":"u1"},{},"x"],"path":"ignored"},
        {"isShare":"true","size":"3"}],"folders":[{"name":"d"}]})";
    std::list<FileNodeInfo> files(1);
    int64_t total = 0;
    ASSERT_EQ(JsonParser::parseTrashNodeFileList(*reply(json), files, total), 0);
    EXPECT_EQ(total, 2);
    ASSERT_EQ(files.size(), 3u);
    const FileNodeInfo& a = *std::next(files.begin());
    EXPECT_EQ(a.id, 1);
    EXPECT_EQ(a.parent, 2);
    EXPECT_EQ(a.type, 1);
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.size, 3);
    EXPECT_EQ(a.objectId, "o");
    EXPECT_EQ(a.versions, 4);
    EXPECT_EQ(a.status, 5);
    EXPECT_EQ(a.md5, "m");
    EXPECT_EQ(a.createdAt, 6);
    EXPECT_EQ(a.modifiedAt, 7);
    EXPECT_EQ(a.ownedBy, 8);
    EXPECT_EQ(a.createdBy, 9);
    EXPECT_EQ(a.modifiedBy, 10);
    EXPECT_EQ(a.mender, "me");
    EXPECT_EQ(a.menderName, "Me");
    EXPECT_EQ(a.contentCreatedAt, 11);
    EXPECT_EQ(a.contentModifiedAt, 12);
    EXPECT_TRUE(a.isShare && a.isSync && a.isSharelink && a.isEncrypt && a.previewable);
    EXPECT_EQ(a.linkCount, 13);
    EXPECT_EQ(a.veltStatus, 14);
    // The object without a URL gives an empty entry, while the bare "x" gives none.
    EXPECT_EQ(a.thumbnailUrls, (std::list<std::string>{"u1", ""}));
    EXPECT_EQ(a.path, L"");
    const FileNodeInfo& b = files.back();
    EXPECT_EQ(b.type, 0);  // written from the element, not the default 1
    // The text "true" is no boolean and the text "3" no number, so the two fields end as false and
    // 0.
    EXPECT_FALSE(b.isShare);
    EXPECT_EQ(b.size, 0);

    std::list<FolderNodeInfo> folders;
    ASSERT_EQ(JsonParser::parseTrashNodeFolderList(*reply(json), folders, total), 0);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.front().name, "d");
}

TEST(JsonParserTrashTest, TrashFolders) {
    std::list<FolderNodeInfo> folders;
    int64_t total = 0;
    ASSERT_EQ(JsonParser::parseTrashNodeFolderList(
                  *reply(R"({"totalCount":1,"folders":[{"id":-1,"type":0,"name":"d","status":2,"createdAt":3,
                  "modifiedAt":4,"ownedBy":5,"createdBy":6,"modifiedBy":7,"mender":"m","menderName":"M",
                  "contentCreatedAt":8,"contentModifiedAt":9,"parent":10,"isShare":true,"isSync":false,
                  "isSharelink":true,"isEncrypt":false,"linkCount":11,"extraType":"computer"},7]})"),
                  folders, total),
              0);
    ASSERT_EQ(folders.size(), 1u);
    const FolderNodeInfo& f = folders.front();
    EXPECT_EQ(f.id, -1);
    EXPECT_EQ(f.status, 2);
    EXPECT_EQ(f.createdAt, 3);
    EXPECT_EQ(f.modifiedAt, 4);
    EXPECT_EQ(f.ownedBy, 5);
    EXPECT_EQ(f.createdBy, 6);
    EXPECT_EQ(f.modifiedBy, 7);
    EXPECT_EQ(f.mender, "m");
    EXPECT_EQ(f.menderName, "M");
    EXPECT_EQ(f.contentCreatedAt, 8);
    EXPECT_EQ(f.contentModifiedAt, 9);
    EXPECT_EQ(f.parent, 10);
    EXPECT_TRUE(f.isShare);
    EXPECT_FALSE(f.isSync);
    EXPECT_TRUE(f.isSharelink);
    EXPECT_EQ(f.linkCount, 11);
    EXPECT_EQ(f.extraType, "computer");
}

// Each broken text goes through the three list parsers, which must agree on the result and add no
// record, even where the text counts as readable and the result is 0.
TEST(JsonParserTrashTest, BrokenListReplies) {
    for (const char* text : codectest::kBrokenReplies) {
        SCOPED_TRACE(text);
        int64_t total = -1;
        const int want = codectest::unreadable::resultFor(text);
        std::list<FileNodeInfo> files;
        EXPECT_EQ(JsonParser::parseTrashNodeFileList(*reply(text), files, total), want);
        EXPECT_TRUE(files.empty());
        std::list<FolderNodeInfo> folders;
        EXPECT_EQ(JsonParser::parseTrashNodeFolderList(*reply(text), folders, total), want);
        EXPECT_TRUE(folders.empty());
        std::list<FavorNodeInfo> favourites;
        EXPECT_EQ(JsonParser::parseFavorNodeList(*reply(text), favourites, total), want);
        // One check after the three calls covers them together, since they share total and a write
        // by one would replace the -1. An unreadable reply must leave it there; a readable one
        // gives 0 or 3, depending on the text.
        EXPECT_TRUE(want != 0 ? total == -1 : (total == 0 || total == 3));
    }
}

}  // namespace
