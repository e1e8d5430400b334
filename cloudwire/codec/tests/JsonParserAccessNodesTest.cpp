/*
 * Feeds prepared server replies to the JsonParser readers for access entries, users, permissions
 * and roles, then checks the returned code and the fields filled. Output objects are often preset
 * with a marker value before the call, which shows whether a reader overwrites, keeps or appends.
 * The expected code for text that may not be JSON comes from resultFor in the kit. Readers differ
 * in how they treat negative ids, wrong types and garbage entries, and the tables record these
 * differences.
 */
#include <gtest/gtest.h>
#include <json/value.h>

#include <string>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/JsonParserAccessNodes.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::parse;
using codectest::reply;

// A permission is taken as the number sent, negative ones included, and from a key that matches
// exactly in spelling and case. A root that is not an object still gives 0 as the result and
// leaves default permissions.
TEST(JsonParserAccessNodesTest, PermissionsTakeTheExactKeysAndValues) {
    struct Case {
        const char* name;
        std::string json;
        Permission expected;
    };
    // Delete is 2 from the key "Delete"; the key "delete" with 1 has no effect, and edit stays at
    // its default because true is not a number.
    Permission mixed;
    mixed.browse = 1;
    mixed.Delete = 2;
    Permission all;
    all.browse = 1;
    all.preview = 2;
    all.download = 3;
    all.upload = 4;
    all.edit = 5;
    all.Delete = 6;
    all.publishLink = 7;
    all.authorize = -8;
    const Case cases[] = {
        {"lower-case delete and true ignored", R"({"browse":1,"delete":1,"Delete":2,"edit":true})", mixed},
        {"every switch, numbers as sent",
         R"({"browse":1,"preview":2,"download":3,"upload":4,"edit":5,"Delete":6,"publishLink":7,"authorize":-8})",
         all},
        {"editFile is not edit", R"({"editFile":1})", Permission()},
        {"not an object", R"([1,2,3])", Permission()},
        {"null", "null", Permission()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Permission p;
        // Marker that has to vanish: a reply without "upload", even an array or null, puts the
        // field back to that of a new Permission.
        p.upload = 99;
        EXPECT_EQ(JsonParser::JsonToPermissionsInfo(parse(c.json), p), 0);
        EXPECT_EQ(p.browse, c.expected.browse);
        EXPECT_EQ(p.preview, c.expected.preview);
        EXPECT_EQ(p.download, c.expected.download);
        EXPECT_EQ(p.upload, c.expected.upload);
        EXPECT_EQ(p.edit, c.expected.edit);
        EXPECT_EQ(p.Delete, c.expected.Delete);
        EXPECT_EQ(p.publishLink, c.expected.publishLink);
        EXPECT_EQ(p.authorize, c.expected.authorize);
    }
}

// The reader looks up "desciption", so the reply's "description" of "x" is ignored and, when it
// stands alone, leaves the field empty.
TEST(JsonParserAccessNodesTest, UserTakesTheServersSpelling) {
    AccesNodeUser user;
    JsonParser::JsonToUser(
        parse(R"({"id":-4,"name":"n","desciption":"d","description":"x","type":"user","loginName":"l"})"),
        user);
    EXPECT_EQ(user.id, -4);
    EXPECT_EQ(user.name, "n");
    EXPECT_EQ(user.description, "d");
    EXPECT_EQ(user.type, "user");
    EXPECT_EQ(user.loginName, "l");
    AccesNodeUser other;
    JsonParser::JsonToUser(parse(R"({"description":"x"})"), other);
    EXPECT_EQ(other.description, "");
}

TEST(JsonParserAccessNodesTest, SingleEntry) {
    struct Case {
        const char* name;
        std::string json;
        int64_t id;
        std::string role;
        int64_t ownerId;
        int64_t nodeId;
        std::string userName;
    } cases[] = {
        {"full",
         R"({"id":3,"role":"viewer","resource":{"ownerId":11,"nodeId":12},"user":{"id":5,"name":"u"}})", 3,
         "viewer", 11, 12, "u"},
        {"negative id reads 0", R"({"id":-3,"resource":{"ownerId":-11}})", 0, "", -11, 0, ""},
        {"no resource", R"({"id":1,"role":"r"})", 1, "r", 0, 0, ""},
        {"resource and user not objects", R"({"resource":[{"ownerId":1}],"user":"u"})", 0, "", 0, 0, ""},
        {"html", "<html>", 0, "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccesNode entry;
        entry.resource.permission.browse = 7;
        EXPECT_EQ(JsonParser::parseAccessNode(*reply(c.json), entry),
                  codectest::unreadable::resultFor(c.json));
        // A negative entry id reads as 0 here, while the owner id of the same reply stays -11.
        // parseAccessNodeList below keeps such an id.
        EXPECT_EQ(entry.id, c.id);
        EXPECT_EQ(entry.role, c.role);
        EXPECT_EQ(entry.resource.ownerId, c.ownerId);
        EXPECT_EQ(entry.resource.nodeId, c.nodeId);
        EXPECT_EQ(entry.user.name, c.userName);
        EXPECT_EQ(entry.resource.permission.browse, 7);  // this reply carries no permissions
    }
}

// In the rows without a positive numeric "totalCount" the reader gives -4, sets the total to 0 and
// takes no entries, even if "acls" has some. Otherwise the total is the server's figure, not a
// count of what was read: 9 with one usable entry.
TEST(JsonParserAccessNodesTest, EntryList) {
    struct Case {
        const char* name;
        std::string json;
        int result;
        int64_t total;
        size_t appended;
    } cases[] = {
        {"zero total ignores entries", R"({"totalCount":0,"acls":[{"id":1},{"id":2}]})", -4, 0, 0},
        {"missing total", R"({"acls":[{"id":1}]})", -4, 0, 0},
        {"total as text", R"({"totalCount":"2","acls":[{"id":1}]})", -4, 0, 0},
        {"not json", "oops", -4, 0, 0},
        {"total without entries", R"({"totalCount":2})", 0, 2, 0},
        {"entries",
         R"({"totalCount":2,"acls":[{"id":-3,"role":"r","resource":{"nodeId":4},"user":{"id":5}},null]})", 0,
         2, 2},
        {"garbage entries skipped", R"({"totalCount":9,"acls":[3,"x",{"id":1}]})", 0, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One entry is there beforehand and must remain, so the expected size is 1 plus the
        // appended ones. In the "entries" row the null counts as an entry, giving 2 appended, but
        // 3 and "x" in the last row are skipped.
        std::vector<AccesNode> entries(1);
        // 77 must be replaced in the failing rows as well, by 0.
        int64_t total = 77;
        EXPECT_EQ(JsonParser::parseAccessNodeList(*reply(c.json), total, entries), c.result);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(entries.size(), 1 + c.appended);
    }
    std::vector<AccesNode> entries;
    int64_t total = 0;
    ASSERT_EQ(
        JsonParser::parseAccessNodeList(
            *reply(
                R"({"totalCount":1,"acls":[{"id":-3,"role":"r","resource":{"nodeId":4,"permissions":{"browse":1}},"user":{"id":5}}]})"),
            total, entries),
        0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, -3);  // the list keeps negative ids
    EXPECT_EQ(entries[0].role, "r");
    EXPECT_EQ(entries[0].resource.nodeId, 4);
    // The reply has "browse":1 for this entry, but the list reader does not take permissions;
    // parseGetAccessNode does.
    EXPECT_EQ(entries[0].resource.permission.browse, 0);
    EXPECT_EQ(entries[0].user.id, 5);
}

// parseGetAccessNode fills the resource part: owner, node and permissions. The "role":"x" in the
// reply must not replace the role already there.
TEST(JsonParserAccessNodesTest, PermissionsOfOneUserLeaveTheRestAlone) {
    AccesNode entry;
    entry.role = "kept";
    entry.user.name = "kept";
    entry.id = 9;
    ASSERT_EQ(
        JsonParser::parseGetAccessNode(
            *reply(R"({"ownerId":-1,"nodeId":2,"role":"x","permissions":{"download":1,"authorize":1}})"),
            entry),
        0);
    EXPECT_EQ(entry.resource.ownerId, -1);
    EXPECT_EQ(entry.resource.nodeId, 2);
    EXPECT_EQ(entry.resource.permission.download, 1);
    EXPECT_EQ(entry.resource.permission.authorize, 1);
    EXPECT_EQ(entry.role, "kept");
    EXPECT_EQ(entry.user.name, "kept");
    EXPECT_EQ(entry.id, 9);
}

// Runs the same replies through three role readers that share the expected code, then checks what
// each of them makes of one pair of entries, the second of which has values of the wrong type.
TEST(JsonParserAccessNodesTest, RoleLists) {
    struct Case {
        const char* name;
        std::string json;
        size_t count;
    } cases[] = {
        {"empty text", "", 0},
        {"html", "<html></html>", 0},
        {"object root", R"({"name":"r"})", 0},
        {"empty array", "[]", 0},
        {"two roles and garbage", R"([{"name":"a"}, 5, {"name":"b"}])", 2},
        // Cut short: not JSON, so nothing of it is taken.
        {"truncated", R"([{"name":"a"}, {"name":)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PermissionRole> roles(1);
        std::vector<SysRoleInfoEx> infos;
        std::vector<SysRoleInfo> combo;
        const int want = codectest::unreadable::resultFor(c.json);
        EXPECT_EQ(JsonParser::parseSystemRoleList(*reply(c.json), roles), want);
        EXPECT_EQ(JsonParser::parseSysRoleInfo(*reply(c.json), infos), want);
        EXPECT_EQ(JsonParser::parseSysRoleComboInfo(*reply(c.json), combo), want);
        EXPECT_GE(roles.size(), 1 + c.count);  // appended, not cleared
        EXPECT_GE(infos.size(), c.count);
        // The bounds leave room for one entry beyond the named ones, such as the 5 between the two
        // roles.
        EXPECT_LE(infos.size(), c.count + 1);
    }

    const std::string json = R"([
        {"name":"viewer","description":"d","status":257,"permissions":{"browse":1,"Delete":1},
         "id":4,"enterpriseId":9000000000,"roleType":"sys","roleName":"查看者"},
        {"status":3000000000,"id":"4","permissions":5}])";
    std::vector<PermissionRole> roles;
    ASSERT_EQ(JsonParser::parseSystemRoleList(*reply(json), roles), 0);
    ASSERT_EQ(roles.size(), 2u);
    EXPECT_EQ(roles[0].name, "viewer");
    EXPECT_EQ(roles[0].description, "d");
    // Kept whole in PermissionRole, whereas SysRoleInfoEx below holds 257 - 256 = 1.
    EXPECT_EQ(roles[0].status, 257);
    EXPECT_EQ(roles[0].permission.browse, 1);
    EXPECT_EQ(roles[0].permission.Delete, 1);
    // "permissions":5 is not an object, so the switch reads 0 and the entry is still added.
    EXPECT_EQ(roles[1].permission.browse, 0);

    std::vector<SysRoleInfoEx> infos;
    ASSERT_EQ(JsonParser::parseSysRoleInfo(*reply(json), infos), 0);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].status, 1);  // low 8 bits
    EXPECT_EQ(infos[1].status, 0);  // beyond 32 bits

    std::vector<SysRoleInfo> combo;
    ASSERT_EQ(JsonParser::parseSysRoleComboInfo(*reply(json), combo), 0);
    ASSERT_EQ(combo.size(), 2u);
    EXPECT_EQ(combo[0].id, 4);
    EXPECT_EQ(combo[0].enterpriseId, 9000000000LL);  // a 64-bit id, kept whole
    EXPECT_EQ(combo[0].roleType, "sys");
    EXPECT_EQ(combo[0].roleName, "查看者");
    EXPECT_EQ(combo[1].id, 0);  // a number sent as text
}

}  // namespace
