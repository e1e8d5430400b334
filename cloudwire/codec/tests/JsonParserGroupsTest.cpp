/*
 * Feeds hand-written JSON to the group and membership readers of JsonParser and pins down where
 * they disagree. The same group text goes through the list, object and single-reply readers, whose
 * results are compared field by field. Membership replies then go through a list reader and a
 * single reader, which choose role and group id by different rules. Containers often start with
 * one element, so a size check also proves that the reader appends instead of replacing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/JsonParserGroups.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::kEpoch;
using codectest::parse;
using codectest::reply;

// The ids and modifiedAt are negative on purpose, because the readers differ in whether they keep
// a negative number or turn it into 0.
const char* const kGroup =
    R"({"id":-5,"name":"G","description":"d","accountId":-6,"maxMembers":7,"ownedBy":-8,
    "createdAt":1000,"modifiedAt":-1,"createdBy":-9,"status":"enable","appId":"app","type":"private"})";

TEST(JsonParserGroupsTest, ThreeReadersOfOneGroup) {
    std::vector<GroupNode> groups;
    int64_t total = 0;
    ASSERT_EQ(JsonParser::parseGroupNode(*reply(std::string(R"({"totalCount":1,"groups":[)") + kGroup + "]}"),
                                         groups, total),
              0);
    ASSERT_EQ(groups.size(), 1u);
    // This reference points into the vector, so groups must not grow while the comparisons below
    // still use it.
    const GroupNode& listed = groups[0];
    GroupNode object;
    ASSERT_EQ(JsonParser::JsonToGroupNode(parse(kGroup), object), 0);
    GroupNode single;
    // The marker shows that the single reader leaves appId alone: the JSON says "app", yet "kept"
    // is expected at the end.
    single.appId = "kept";
    ASSERT_EQ(JsonParser::parseGroupNode(*reply(kGroup), single), 0);

    struct Row {
        const char* field;
        int64_t listed, object, single;
    } rows[] = {
        {"id", listed.id, object.id, single.id},
        {"accountId", listed.accountId, object.accountId, single.accountId},
        {"ownedBy", listed.ownedBy, object.ownedBy, single.ownedBy},
        {"createdBy", listed.createdBy, object.createdBy, single.createdBy},
        {"createdAt", listed.createdAt, object.createdAt, single.createdAt},
        {"modifiedAt", listed.modifiedAt, object.modifiedAt, single.modifiedAt},
        {"maxMembers", listed.maxMembers, object.maxMembers, single.maxMembers},
    };
    // Rows are matched to the ones above by index, so both tables need the same order. Times are
    // milliseconds scaled by 10000 and added to kEpoch, so 1000 becomes kEpoch + 10000000. For
    // modifiedAt -1 the list reader goes below the epoch to kEpoch - 10000, while the other two
    // treat it as 0 and give kEpoch. The single reader turns the negative ids into 0; the object
    // reader keeps them except accountId, which ends at 0.
    const Row expected[] = {
        {"id", -5, -5, 0},
        {"accountId", -6, 0, 0},
        {"ownedBy", -8, -8, 0},
        {"createdBy", -9, -9, 0},
        {"createdAt", kEpoch + 1000 * 10000, kEpoch + 1000 * 10000, kEpoch + 1000 * 10000},
        {"modifiedAt", kEpoch - 10000, kEpoch, kEpoch},
        {"maxMembers", 7, 7, 7},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        SCOPED_TRACE(rows[i].field);
        EXPECT_EQ(rows[i].listed, expected[i].listed);
        EXPECT_EQ(rows[i].object, expected[i].object);
        EXPECT_EQ(rows[i].single, expected[i].single);
    }
    // The casts give the braced list one element type; &listed is already a pointer to const,
    // while the other two addresses are not, and deduction would fail.
    for (const GroupNode* g :
         {&listed, static_cast<const GroupNode*>(&object), static_cast<const GroupNode*>(&single)}) {
        EXPECT_EQ(g->name, "G");
        EXPECT_EQ(g->description, "d");
        EXPECT_EQ(g->status, "enable");
        EXPECT_EQ(g->type, "private");
    }
    EXPECT_EQ(listed.appId, "app");
    EXPECT_EQ(object.appId, "app");
    EXPECT_EQ(single.appId, "kept");
}

TEST(JsonParserGroupsTest, GroupEdgeValues) {
    // A missing or text time reads as 0 and so becomes kEpoch, but a time that falls before 1601
    // gives plain 0 instead of a negative count. A maxMembers of 3000000000 exceeds the int32_t
    // limit of 2147483647 and reads 0, not the wrapped value -1294967296.
    struct Case {
        const char* name;
        std::string json;
        int64_t createdAt;
        int32_t maxMembers;
    } cases[] = {
        {"time missing", R"({})", kEpoch, 0},
        {"time before 1601", R"({"createdAt":-11644473600001})", 0, 0},
        {"members beyond 32 bits", R"({"maxMembers":3000000000})", kEpoch, 0},
        {"time as text", R"({"createdAt":"1000"})", kEpoch, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GroupNode> groups;
        int64_t total = 0;
        ASSERT_EQ(JsonParser::parseGroupNode(*reply(R"({"groups":[)" + c.json + "]}"), groups, total), 0);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].createdAt, c.createdAt);
        EXPECT_EQ(groups[0].maxMembers, c.maxMembers);
    }
    // The vector starts with one group, and the reply adds two: the object and the null, which
    // counts as an empty group. The total drops from 9 to 0 because 3000000000 does not fit in 32
    // signed bits, even though the output variable is 64 bits wide.
    std::vector<GroupNode> groups(1);
    int64_t total = 9;
    ASSERT_EQ(JsonParser::parseGroupNode(
                  *reply(R"({"totalCount":3000000000,"groups":[{"id":1},"x",7,null]})"), groups, total),
              0);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(groups.size(), 3u);  // appended; the text and the number are no groups
    GroupNode fromNull;
    // A null value is accepted like an empty object: the call returns 0 and both times become
    // kEpoch.
    ASSERT_EQ(JsonParser::JsonToGroupNode(Json::Value(), fromNull), 0);
    EXPECT_EQ(fromNull.createdAt, kEpoch);
    EXPECT_EQ(fromNull.modifiedAt, kEpoch);
    GroupNode fromArray;
    // JsonCpp treats a lookup by key on an array as an error, so the reader has to cope with the
    // wrong type before it asks for fields.
    ASSERT_EQ(JsonParser::JsonToGroupNode(parse("[1,2]"), fromArray), 0);
    EXPECT_EQ(fromArray.id, 0);
}

TEST(JsonParserGroupsTest, MembershipList) {
    // A total that is zero, missing or unreadable gives -4 and appends nothing, even when entries
    // are present. A positive total without a list is still a success. In every case total is
    // overwritten, so the 77 set below never survives.
    struct Case {
        const char* name;
        std::string json;
        int result;
        int64_t total;
        size_t appended;
    } cases[] = {
        {"zero total with entries", R"({"totalCount":0,"memberships":[{"id":1}]})", -4, 0, 0},
        {"no total", R"({"memberships":[{"id":1}]})", -4, 0, 0},
        {"not json", "<html>", -4, 0, 0},
        {"total without list", R"({"totalCount":2})", 0, 2, 0},
        {"entries and garbage", R"({"totalCount":2,"memberships":[{"id":1},[],"x",{"id":2}]})", 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UserGroupNodeInfo> list(1);
        int64_t total = 77;
        EXPECT_EQ(JsonParser::parseGroupUserInfoList(*reply(c.json), list, total), c.result);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(list.size(), 1 + c.appended);
    }

    // The first element has no role of its own and disagrees with its member on the group id (50
    // against 4); the second has its own role, and a number where the group should be. Together
    // they show which source wins for each field.
    const std::string json = R"({"totalCount":2,"memberships":[
        {"id":-1,"groupId":50,"member":{"id":2,"userId":3,"groupId":4,"name":"n","username":"u","userType":"user",
         "loginName":"l","groupRole":"member"},"group":{"id":6,"name":"G"}},
        {"id":7,"groupRole":"admin","member":{"groupRole":"member","groupId":8},"group":5}]})";
    std::vector<UserGroupNodeInfo> list;
    int64_t total = 0;
    ASSERT_EQ(JsonParser::parseGroupUserInfoList(*reply(json), list, total), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, -1);
    EXPECT_EQ(list[0].groupRole, "member");  // taken from the member
    EXPECT_EQ(list[0].groupId, 4);           // the member's, not the element's
    EXPECT_EQ(list[0].member.userId, 3);
    EXPECT_EQ(list[0].member.username, "u");
    EXPECT_EQ(list[0].member.userType, "user");
    EXPECT_EQ(list[0].member.loginName, "l");
    EXPECT_EQ(list[0].group.id, 6);
    EXPECT_EQ(list[0].group.name, "G");
    EXPECT_EQ(list[1].groupRole, "admin");  // its own role wins
    EXPECT_EQ(list[1].groupId, 8);
    EXPECT_EQ(list[1].group.id, 0);  // a group that is not an object
    EXPECT_EQ(list[1].group.createdAt, kEpoch);
}

TEST(JsonParserGroupsTest, SingleMembership) {
    // Unlike the list reader, this one takes groupId from the element itself (9, not the member's
    // 8) and turns the negative id into 0.
    UserGroupNodeInfo m;
    ASSERT_EQ(
        JsonParser::parseGroupMemberInfo(
            *reply(
                R"({"id":-1,"groupId":9,"groupRole":"","member":{"groupRole":"member","groupId":8,"name":"n"},
                  "group":{"id":6,"appId":"a"}})"),
            m),
        0);
    EXPECT_EQ(m.id, 0);
    EXPECT_EQ(m.groupId, 9);
    EXPECT_EQ(m.groupRole, "");  // no fallback to the member here
    EXPECT_EQ(m.member.name, "n");
    EXPECT_EQ(m.group.id, 6);
    EXPECT_EQ(m.group.appId, "a");

    // A member of the wrong type must not stop the group after it from being read.
    struct Case {
        const char* name;
        std::string json;
    } cases[] = {
        {"member an array", R"({"member":[{"name":"n"}],"group":{"name":"G"}})"},
        {"member a number", R"({"member":5,"group":{"name":"G"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserGroupNodeInfo x;
        // The old name proves that a member that is not an object is reset, not left as it was.
        x.member.name = "old";
        ASSERT_EQ(JsonParser::parseGroupMemberInfo(*reply(c.json), x), 0);
        EXPECT_EQ(x.member.name, "");
        EXPECT_EQ(x.member.id, 0);
        EXPECT_EQ(x.group.name, "G");
    }
}

}  // namespace
