/*
 * Checks the request bodies for copy and move tasks, trash listing and the deletion or restoring
 * of trashed nodes. One test compares complete styled texts, the other looks at how the task kind
 * splits into "type" and "method". Rows are independent of one another.
 */
#include <gtest/gtest.h>

#include <string>

#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonGenerationTrash.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::write;
using codectest::writeParsed;
using codectest::Writer;

TEST(JsonGenerationTrashTest, ExactBodies) {
    struct Case {
        const char* name;
        Writer writer;
        std::string text;
    } cases[] = {
        {"copy to a team space",
         [](DATA_BUFFER_STRU& b) {
             // 5 is the source owner, 9 the destination owner and 10 the destination folder.
             // "copytoteam" turns into the type "copy" with the method "2", a text and not a
             // number.
             return JsonGeneration::genTaskInfo(5, {7, 8}, 9, 10, "copytoteam", false, b);
         },
         "{\n   \"autoRename\" : false,\n   \"destFolderId\" : 10,\n   \"destOwnerId\" : 9,\n   \"method\" : "
         "\"2\",\n"
         "   \"srcNodeList\" : [\n      {\n         \"srcNodeId\" : 7\n      },\n      {\n"
         "         \"srcNodeId\" : 8\n      }\n   ],\n   \"srcOwnerId\" : 5,\n   \"type\" : \"copy\"\n}\n"},
        {"trash page",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genListTrashFileParam(-1, 0, "", "", b); },
         "{\n   \"limit\" : -1,\n   \"offset\" : 0,\n   \"order\" : [\n      {\n         \"direction\" : "
         "\"\",\n"
         "         \"field\" : \"\"\n      }\n   ]\n}\n"},
        {"delete batch",
         [](DATA_BUFFER_STRU& b) {
             // With the last argument false, the folder list {4} is ignored and no "autoRename" is
             // written.
             return JsonGeneration::genTrashFileBatch({4}, {1, 22, 333}, b, false);
         },
         "{\n   \"nodeIds\" : \"1,22,333\"\n}\n"},
        {"restore batch",
         [](DATA_BUFFER_STRU& b) {
             // With true, the folders go out as "4,5" and "autoRename" is set. Two folders against
             // three nodes are accepted, so the lists need not match in length.
             return JsonGeneration::genTrashFileBatch({4, 5}, {1, 22, 333}, b, true);
         },
         "{\n   \"autoRename\" : true,\n   \"destFolderIds\" : \"4,5\",\n   \"nodeIds\" : \"1,22,333\"\n}\n"},
        {"empty batch",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genTrashFileBatch({}, {}, b, false); },
         "{\n   \"nodeIds\" : \"\"\n}\n"},
        {"restore into folder",
         [](DATA_BUFFER_STRU& b) {
             return JsonGeneration::genTrashFileBatchToDestFolder("1,2", 9000000000LL, b);
         },
         "{\n   \"autoRename\" : true,\n   \"destFolderId\" : 9000000000,\n   \"nodeIds\" : \"1,2\"\n}\n"},
        {"empty the trash",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genTrashFileTask("42", "cleanTrash", b); },
         "{\n   \"srcOwnerId\" : \"42\",\n   \"type\" : \"cleanTrash\"\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.writer), c.text);
    }
}

// Three exact lower-case kinds map to "copy" with a method number. The other kinds here,
// "CopyToTeam" among them, pass through as the type with an empty method.
TEST(JsonGenerationTrashTest, TaskKinds) {
    const struct {
        const char* kind;
        const char* type;
        const char* method;
    } cases[] = {
        {"copytoperson", "copy", "1"},    {"copytoteam", "copy", "2"}, {"sharecopytoperson", "copy", "3"},
        {"CopyToTeam", "CopyToTeam", ""}, {"move", "move", ""},        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const Json::Value body = writeParsed(
            [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genTaskInfo(1, {}, 2, 3, c.kind, true, b); });
        EXPECT_EQ(body["type"].asString(), c.type);
        // Tells an empty text from a missing member, which asString() would also read as "".
        ASSERT_TRUE(body["method"].isString());
        EXPECT_EQ(body["method"].asString(), c.method);
        // With no source ids the member must be [] and not null, whose size is 0 too.
        EXPECT_TRUE(body["srcNodeList"].isArray());
        EXPECT_EQ(body["srcNodeList"].size(), 0u);
        EXPECT_TRUE(body["autoRename"].asBool());
    }
}

}  // namespace
