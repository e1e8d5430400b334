/*
 * Checks how share replies become records: reply() wraps a JSON text, a JsonParser reader takes
 * it, and the return code and output arguments are compared with expected values. Outputs are
 * often seeded first, so that appending, overwriting and leaving alone can be told apart. A
 * readable reply gives 0 even when members are missing or of the wrong kind; those read as zero,
 * empty text or the epoch. For unreadable text the expected code comes from
 * codectest::unreadable::resultFor.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/JsonParserShareNodes.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::kEpoch;
using codectest::reply;

// One row of the node list table. The vector starts empty, so count is the number of entries the
// reader kept; in rows where it is 0 the last two fields are not compared.
struct ShareCase {
    const char* name;
    std::string json;
    // Held in 64 bits, yet a total beyond 32 bits is not taken: 3000000000 reads as 0, while 7
    // comes through even without contents.
    int64_t total;
    size_t count;
    int32_t permission;  // of the first entry read
    int64_t modifiedAt;  // of the first entry read
};

TEST(JsonParserShareNodesTest, ShareNodeListReplies) {
    // Permission members count when they are the integer 1. In the first row browse, download and
    // newFolder give three bits, 0x105 = 0x100 + 0x4 + 0x1, and authorize 0 adds none; true, "1"
    // and 2 add none either. Times are milliseconds scaled by 10000 onto kEpoch, so 1000 adds
    // 10000000 and -5 takes away 50000. A missing time gives kEpoch itself.
    const ShareCase cases[] = {
        {"permission bits",
         R"({"totalCount":1,"contents":[{"permission":{"browse":1,"download":1,"authorize":0,"newFolder":1}}]})",
         1, 1, 0x105, kEpoch},
        {"true and text grant nothing",
         R"({"totalCount":1,"contents":[{"permission":{"browse":true,"upload":"1","copy":2}}]})", 1, 1, 0,
         kEpoch},
        {"both authorisation keys are one bit",
         R"({"totalCount":1,"contents":[{"permission":{"folderAuthorization":1,"viewLog":1,"viewVersion":1}}]})",
         1, 1, 0x1000080, kEpoch},
        {"key beside permission grants nothing",
         R"({"totalCount":1,"contents":[{"newFolder":1,"permission":{}}]})", 1, 1, 0, kEpoch},
        {"permission not an object", R"({"totalCount":1,"contents":[{"permission":[1,1]}]})", 1, 1, 0,
         kEpoch},
        {"negative time", R"({"totalCount":1,"contents":[{"modifiedAt":-5}]})", 1, 1, 0,
         116444735999950000LL},
        {"time", R"({"totalCount":1,"contents":[{"modifiedAt":1000}]})", 1, 1, 0, kEpoch + 10000000},
        {"total without contents", R"({"totalCount":7})", 7, 0, 0, 0},
        {"total beyond 32 bits", R"({"totalCount":3000000000,"contents":[]})", 0, 0, 0, 0},
        {"null element kept", R"({"totalCount":1,"contents":[null]})", 1, 1, 0, kEpoch},
        {"garbage elements skipped", R"({"totalCount":4,"contents":[1,"x",[{}],{"name":"ok"}]})", 4, 1, 0,
         kEpoch},
        {"contents not an array", R"({"totalCount":2,"contents":{"name":"x"}})", 2, 0, 0, 0},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ShareNode> nodes;
        // No row expects -9, so a reader that left the total unset would show up.
        int64_t total = -9;
        EXPECT_EQ(JsonParser::parseShareNodeList(*reply(c.json), nodes, total), 0);
        EXPECT_EQ(total, c.total);
        // Fatal on a mismatch, because nodes[0] below must exist.
        ASSERT_EQ(nodes.size(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(nodes[0].permission, c.permission);
            EXPECT_EQ(nodes[0].modifiedAt, c.modifiedAt);
        }
    }
}

TEST(JsonParserShareNodesTest, ShareNodeListFieldsAndAppending) {
    const std::string json = R"({"totalCount":2,"contents":[
        {"nodeId":-3,"type":1,"ownerId":9000000000,"ownerName":"ann","sharedUserId":4,"sharedUserType":"group",
         "sharedUserName":"g","sharedUserLoginName":"gl","sharedUserDescription":"gd","inodeId":5,"name":"a.txt",
         "modifiedBy":6,"roleName":"viewer","status":3,"size":77,"extraType":"batch","departName":"dep",
         "id":99,"type2":1},
        {"nodeId":"12","size":1.5,"status":3000000000,"name":7}]})";
    // One entry is already there: the reader appends, so the reply's two elements land at 1 and 2.
    std::vector<ShareNode> nodes(1);
    nodes[0].name = "earlier";
    int64_t total = 0;
    ASSERT_EQ(JsonParser::parseShareNodeList(*reply(json), nodes, total), 0);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].name, "earlier");
    const ShareNode& a = nodes[1];
    EXPECT_EQ(a.nodeId, -3);  // read from "nodeId", not "id"; negative ids pass
    EXPECT_EQ(a.type, 1);
    EXPECT_EQ(a.ownerId, 9000000000LL);
    EXPECT_EQ(a.ownerName, "ann");
    EXPECT_EQ(a.sharedUserId, 4);
    EXPECT_EQ(a.sharedUserType, "group");
    EXPECT_EQ(a.sharedUserName, "g");
    EXPECT_EQ(a.sharedUserLoginName, "gl");
    EXPECT_EQ(a.sharedUserDescription, "gd");
    EXPECT_EQ(a.inodeId, 5);
    EXPECT_EQ(a.modifiedBy, 6);
    EXPECT_EQ(a.roleName, "viewer");
    EXPECT_EQ(a.status, 3);
    EXPECT_EQ(a.size, 77);
    EXPECT_EQ(a.extraType, "batch");
    EXPECT_EQ(a.departName, "dep");
    const ShareNode& b = nodes[2];
    EXPECT_EQ(b.nodeId, 0);  // a number sent as text
    EXPECT_EQ(b.size, 0);    // a real with a fraction
    EXPECT_EQ(b.status, 0);  // beyond 32 bits
    EXPECT_EQ(b.name, "");
}

TEST(JsonParserShareNodesTest, UserLists) {
    const std::string json = R"({"users":[
        {"description":"dev","email":"a@x","cloudUserId":42,"loginName":"ann","name":"Ann","status":"enable",
         "spaceQuota":10,"spaceUsed":-2,"accountId":8,"regionId":3,"domain":"d","label":"l","type":5,"role":"admin"},
        {"cloudUserId":"42","regionId":3000000000,"status":1},
        7]})";
    // One seeded entry plus two objects makes three; the bare 7 is skipped.
    std::vector<ShareUserInfo> users(1);
    ASSERT_EQ(JsonParser::parseShareUserInfoList(*reply(json), users), 0);
    ASSERT_EQ(users.size(), 3u);
    const ShareUserInfo& a = users[1];
    // The department comes from the description key and the id from cloudUserId.
    EXPECT_EQ(a.department, "dev");
    EXPECT_EQ(a.email, "a@x");
    EXPECT_EQ(a.id, 42);
    EXPECT_EQ(a.loginName, "ann");
    EXPECT_EQ(a.name, "Ann");
    EXPECT_EQ(a.status, "enable");
    EXPECT_EQ(a.spaceQuota, 10);
    EXPECT_EQ(a.spaceUsed, -2);
    EXPECT_EQ(a.accountId, 8);
    EXPECT_EQ(a.regionId, 3);
    EXPECT_EQ(a.domain, "");  // not read
    EXPECT_EQ(a.label, "");
    EXPECT_EQ(a.type, 0);
    EXPECT_EQ(a.role, "viewer");
    EXPECT_EQ(users[2].id, 0);
    EXPECT_EQ(users[2].regionId, 0);
    EXPECT_EQ(users[2].status, "");

    // The same reply through the second reader, now into an empty vector, so the indexes start at
    // 0.
    std::vector<SystemUserInfo> system;
    ASSERT_EQ(JsonParser::parseSystemUserInfoList(*reply(json), system), 0);
    ASSERT_EQ(system.size(), 2u);
    EXPECT_EQ(system[0].department, "dev");
    EXPECT_EQ(system[0].id, 42);
    EXPECT_EQ(system[0].role, "viewer");
}

TEST(JsonParserShareNodesTest, ShareUserId) {
    const struct {
        const char* json;
        int64_t id;
    } cases[] = {
        {R"({"cloudUserId":9000000000})", 9000000000LL},
        {R"({"cloudUserId":-1})", 0},
        {R"({"cloudUserId":"5"})", 0},
        {R"({})", 0},
        {"not json", 123},  // a failure: the id stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // 123 separates an id set to 0 from one not written. Here -1 reads as 0, unlike nodeId,
        // where negatives pass.
        int64_t id = 123;
        EXPECT_EQ(JsonParser::parseShareUserId(*reply(c.json), id), codectest::unreadable::resultFor(c.json));
        EXPECT_EQ(id, c.id);
    }
}

TEST(JsonParserShareNodesTest, BrokenRepliesGiveNothing) {
    for (const char* text : codectest::kBrokenReplies) {
        SCOPED_TRACE(text);
        std::vector<ShareNode> nodes;
        int64_t total = -1;
        const int want = codectest::unreadable::resultFor(text);
        EXPECT_EQ(JsonParser::parseShareNodeList(*reply(text), nodes, total), want);
        // A failure leaves the seeded -1; a readable reply overwrites it with 0 or 3.
        EXPECT_TRUE(want != 0 ? total == -1 : (total == 0 || total == 3));
        std::vector<ShareUserInfo> users;
        EXPECT_EQ(JsonParser::parseShareUserInfoList(*reply(text), users), want);
        EXPECT_TRUE(users.empty());
    }
    // A buffer with nothing put into it is no failure: the result is 0 and the total drops from 5
    // to 0.
    DATA_BUFFER_STRU empty;
    std::vector<ShareNode> nodes;
    int64_t total = 5;
    EXPECT_EQ(JsonParser::parseShareNodeList(empty, nodes, total), 0);
    EXPECT_EQ(total, 0);
    EXPECT_TRUE(nodes.empty());
}

}  // namespace
