/*
 * Checks the request bodies for inviting, adding and removing share users and for listing shares.
 * Exact text is compared for the short bodies; the others are parsed again, and their key names
 * are compared as one string in which each name ends with a comma. Several tests set fields that
 * must not appear in the body, so the key lists guard against sending too much as well as too
 * little.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonGenerationShareNodes.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::keysOf;
using codectest::write;
using codectest::writeParsed;
using codectest::Writer;

TEST(JsonGenerationShareNodesTest, ExactBodies) {
    // Left untouched to show the defaults: a user id of 0 and the type "user". The variant with a
    // role writes an empty roleName instead of leaving the key out.
    ShareNodeEx invitation;
    ShareNodeEx roled;
    roled.sharedUserId = 77;
    roled.type = "group";
    roled.roleName = "editor";
    struct Case {
        const char* name;
        Writer writer;
        std::string text;
    } cases[] = {
        {"invitation defaults",
         [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genInviteShares(invitation, b); },
         "{\n   \"sharedUser\" : {\n      \"id\" : 0,\n      \"type\" : \"user\"\n   }\n}\n"},
        {"invitation with role, defaults",
         [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genInviteSharesV2(invitation, b); },
         "{\n   \"roleName\" : \"\",\n   \"sharedUser\" : {\n      \"id\" : 0,\n      \"type\" : \"user\"\n  "
         " }\n}\n"},
        {"invitation with role",
         [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genInviteSharesV2(roled, b); },
         "{\n   \"roleName\" : \"editor\",\n   \"sharedUser\" : {\n      \"id\" : 77,\n      \"type\" : "
         "\"group\"\n"
         "   }\n}\n"},
        {"add users",
         [](DATA_BUFFER_STRU& b) {
             // The ids travel as one string joined by commas, in the order given and without
             // sorting; an empty list gives an empty string.
             return JsonGeneration::genAddUsers({3, 15, 2}, b, "viewer");
         },
         "{\n   \"roleName\" : \"viewer\",\n   \"sharedUserIds\" : \"3,15,2\"\n}\n"},
        {"add no users", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genAddUsers({}, b, ""); },
         "{\n   \"roleName\" : \"\",\n   \"sharedUserIds\" : \"\"\n}\n"},
        {"delete users",
         [](DATA_BUFFER_STRU& b) {
             // The list goes under the singular key userId here, not sharedUserIds. Negative ids
             // and ids beyond 32 bits are written as they are.
             return JsonGeneration::genDeleteSharedUsers({-1, 9000000000LL}, b, "user");
         },
         "{\n   \"type\" : \"user\",\n   \"userId\" : \"-1,9000000000\"\n}\n"},
        {"domain users",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genListDomainUserParam(" ann\t", 7, b); },
         "{\n   \"keyword\" : \"ann\",\n   \"limit\" : 7,\n   \"offset\" : 0,\n   \"type\" : \"auto\"\n}\n"},
        {"no share nodes", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genShareNodeList({}, b); },
         "[]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.writer), c.text);
    }
}

// Sets nearly the whole node and then compares the keys, so a field that starts or stops being
// sent is noticed. The node id is sent under the key "id".
TEST(JsonGenerationShareNodesTest, ShareNodeListWritesEveryWireField) {
    ShareNode node;
    node.nodeId = 5000000000LL;
    node.type = 1;
    node.ownerId = 3;
    node.ownerName = "ann";
    node.sharedUserId = 4;
    node.sharedUserType = "user";
    node.sharedUserName = "bob";
    node.sharedUserLoginName = "bob.l";
    node.sharedUserDescription = "dev";
    node.inodeId = 6;
    node.name = "a.txt";
    // 10000 * 1500 ticks are 1500 milliseconds after the epoch.
    node.modifiedAt = codectest::kEpoch + 10000 * 1500;
    node.modifiedBy = 8;
    node.roleName = "viewer";
    node.status = 2;
    node.size = 1234;
    // This field, departName and permission are set but have no key in the body.
    node.extraType = "x";
    node.departName = "d";
    node.permission = 0xFF;
    // Keeps its default modification time of 0, which lies before 1970.
    ShareNode untimed;
    const Json::Value body = writeParsed([&](DATA_BUFFER_STRU& b) {
        return JsonGeneration::genShareNodeList({node, untimed}, b);
    });
    ASSERT_TRUE(body.isArray());
    ASSERT_EQ(body.size(), 2u);
    const Json::Value& first = body[0];
    EXPECT_EQ(
        keysOf(first),
        "id,inodeId,modifiedAt,modifiedBy,name,ownerId,ownerName,roleName,sharedUserDescription,sharedUserId,"
        "sharedUserLoginName,sharedUserName,sharedUserType,size,status,type,");
    EXPECT_EQ(first["id"].asInt64(), 5000000000LL);
    EXPECT_EQ(first["modifiedAt"].asInt64(), 1500);
    EXPECT_EQ(first["sharedUserLoginName"].asString(), "bob.l");
    EXPECT_EQ(first["size"].asInt64(), 1234);
    // A FILETIME before 1970 (here 0) is sent as 0 milliseconds, never negative.
    EXPECT_EQ(body[1]["modifiedAt"].asInt64(), 0);
}

// The single user is still wrapped in an array, and all fifteen keys are written although four of
// them are set here.
TEST(JsonGenerationShareNodesTest, ShareUserInfoIsAnArrayOfOneUserWithoutRole) {
    ShareUserInfo user;
    user.department = "dev";
    user.id = 42;
    user.status = "enable";
    user.type = 3;
    // Set so that the key list below proves the role is held back.
    user.role = "editor";
    const Json::Value body =
        writeParsed([&](DATA_BUFFER_STRU& b) { return JsonGeneration::genShareUserInfo(user, b); });
    ASSERT_TRUE(body.isArray());
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(
        keysOf(body[0]),
        "accountId,department,domain,email,id,label,loginName,name,objectSid,recycleDays,regionId,spaceQuota,"
        "spaceUsed,status,type,");
    // Status has to stay text and type a number; the key list alone would not notice a swap.
    EXPECT_TRUE(body[0]["status"].isString());
    EXPECT_TRUE(body[0]["type"].isInt());
    EXPECT_EQ(body[0]["id"].asInt64(), 42);
}

// The order is written as an empty array even though the page asks for two entries. The keyword
// loses blanks, tabs and line ends at both ends but keeps those inside: " a b " becomes "a b", and
// a keyword of blanks alone becomes empty.
TEST(JsonGenerationShareNodesTest, ListShareParamSendsNoOrderAndTrimsTheKeyword) {
    PageParam page;
    page.offset = 200;
    // Sent as 4294967295, the unsigned 32-bit form of -1.
    page.limit = -1;
    page.order.push_back(OrderParam("name", "ASC"));
    page.order.push_back(OrderParam("size", "DESC"));
    struct Case {
        const char* name;
        std::string keyword;
        std::list<ThumbnailParam> thumbnails;
        std::string keywordSent;
        int thumbnailsSent;
    } cases[] = {
        {"blanks around", "  ab\t", {}, "ab", 0},
        {"inner blank kept", " a b ", {ThumbnailParam(96, 96), ThumbnailParam(32, 64)}, "a b", 2},
        {"only blanks", " \t\n ", {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page is shared by the rows, so its thumbnails are replaced each time while offset,
        // limit and order stay the same.
        page.thumbnail = c.thumbnails;
        const Json::Value body = writeParsed(
            [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genListShareParam(c.keyword, page, b); });
        EXPECT_EQ(keysOf(body), "keyword,limit,offset,order,thumbnail,");
        EXPECT_EQ(body["keyword"].asString(), c.keywordSent);
        EXPECT_EQ(body["limit"].asUInt64(), 4294967295ULL);
        EXPECT_EQ(body["offset"].asInt64(), 200);
        EXPECT_TRUE(body["order"].isArray());
        EXPECT_EQ(body["order"].size(), 0u);
        ASSERT_TRUE(body["thumbnail"].isArray());
        // Has to hold before the elements are read below, so it stops the test instead of going on
        // with a wrong size.
        ASSERT_EQ(body["thumbnail"].size(), static_cast<unsigned>(c.thumbnailsSent));
        if (c.thumbnailsSent == 2) {
            // Looks at the second element, built from 32 and 64, to show that the sequence is kept
            // and that height comes first.
            EXPECT_EQ(body["thumbnail"][1]["height"].asInt(), 32);
            EXPECT_EQ(body["thumbnail"][1]["width"].asInt(), 64);
        }
    }
}

}  // namespace
