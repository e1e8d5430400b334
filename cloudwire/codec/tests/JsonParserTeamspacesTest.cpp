/*
 * Pins down where the readers for team spaces and memberships agree and where they differ. Much of
 * the JSON is sent through both a list reader and a single-record reader, and the resulting
 * records are compared member by member. The two list readers append and share one rule for the
 * total, which must be positive for entries to be taken. The single readers write into a record
 * the caller supplies, so what it held before matters for members they do not read.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <list>
#include <string>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/JsonParserTeamspaces.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::kEpoch;
using codectest::reply;

// One object for all four readers, built so that its values reveal the rule applied: two spellings
// of the creator's name carry different texts, id and createdBy are negative, and regionId 12 is a
// value no reader returns.
const char* const kSpace =
    R"({"id":-5,"name":"T","description":"d","curNumbers":3,"createdAt":1000,"createdBy":-6,
    "createdByUserName":"plain","createedByUserName":"spelt","ownedBy":7,"ownedByUserName":"own","status":1,
    "spaceQuota":8,"spaceUsed":9,"maxVersions":10,"maxMembers":11,"regionId":12})";

TEST(JsonParserTeamspacesTest, FourReadersOfOneTeamSpace) {
    std::list<TeamspaceNode> spaces;
    int64_t total = 0;
    ASSERT_EQ(JsonParser::parseTeamspaces(
                  *reply(std::string(R"({"totalCount":1,"teamspaces":[)") + kSpace + "]}"), spaces, total),
              0);
    ASSERT_EQ(spaces.size(), 1u);
    const TeamspaceNode& listed = spaces.front();

    std::list<TeamspaceMembership> memberships;
    ASSERT_EQ(JsonParser::parseTeamspaceMemberships(
                  *reply(std::string(R"({"totalCount":1,"memberships":[{"teamspace":)") + kSpace + "}]}"),
                  memberships, total),
              0);
    ASSERT_EQ(memberships.size(), 1u);
    const TeamspaceNode& ofMembership = memberships.front().teamspace;

    TeamspaceNode single;
    // 44 shows that parseTeamspace leaves regionId alone; the records made by the other readers
    // hold -1.
    single.regionId = 44;
    ASSERT_EQ(JsonParser::parseTeamspace(*reply(kSpace), single), 0);

    TeamspaceMembership one;
    ASSERT_EQ(
        JsonParser::parseTeamspaceMembership(*reply(std::string(R"({"teamspace":)") + kSpace + "}"), one), 0);
    const TeamspaceNode& ofOne = one.teamspace;

    // The list reads createdByUserName, the other three read createedByUserName. Changing the key
    // in one reader changes which text arrives here.
    EXPECT_EQ(listed.createdByUserName, "plain");
    EXPECT_EQ(ofMembership.createdByUserName, "spelt");
    EXPECT_EQ(single.createdByUserName, "spelt");
    EXPECT_EQ(ofOne.createdByUserName, "spelt");

    // Of the four, the membership list alone converts the time: 1000 ms becomes kEpoch + 10000000.
    // The others hand over the raw 1000.
    EXPECT_EQ(listed.createdAt, 1000);
    EXPECT_EQ(ofMembership.createdAt, kEpoch + 1000 * 10000);
    EXPECT_EQ(single.createdAt, 1000);
    EXPECT_EQ(ofOne.createdAt, 1000);

    // A signed read lets -5 through; the unsigned rule of parseTeamspace turns negatives into 0.
    EXPECT_EQ(listed.id, -5);
    EXPECT_EQ(ofMembership.id, -5);
    EXPECT_EQ(single.id, 0);  // unsigned rule on the root
    EXPECT_EQ(ofOne.id, -5);
    EXPECT_EQ(listed.createdBy, -6);
    EXPECT_EQ(single.createdBy, 0);

    EXPECT_EQ(listed.regionId, -1);
    EXPECT_EQ(ofMembership.regionId, -1);
    EXPECT_EQ(single.regionId, 44);
    EXPECT_EQ(ofOne.regionId, -1);

    // The element type is spelled out because &single points to a non-const record and the others
    // to const ones, which a bare braced list cannot deduce.
    for (const TeamspaceNode* node :
         std::initializer_list<const TeamspaceNode*>{&listed, &ofMembership, &single, &ofOne}) {
        EXPECT_EQ(node->name, "T");
        EXPECT_EQ(node->description, "d");
        EXPECT_EQ(node->curNumbers, 3);
        EXPECT_EQ(node->ownedBy, 7);
        EXPECT_EQ(node->ownedByUserName, "own");
        EXPECT_EQ(node->status, 1);
        EXPECT_EQ(node->spaceQuota, 8);
        EXPECT_EQ(node->spaceUsed, 9);
        EXPECT_EQ(node->maxVersions, 10);
        EXPECT_EQ(node->maxMembers, 11);
    }
}

// A member the reader looks for but does not find is written as 0, replacing the default of the
// record. regionId is not looked for, so it keeps -1.
TEST(JsonParserTeamspacesTest, MissingMembersReadZeroNotTheDefaults) {
    std::list<TeamspaceNode> spaces;
    int64_t total = 0;
    ASSERT_EQ(JsonParser::parseTeamspaces(*reply(R"({"totalCount":1,"teamspaces":[{"createdAt":0}]})"),
                                          spaces, total),
              0);
    ASSERT_EQ(spaces.size(), 1u);
    EXPECT_EQ(spaces.front().status, 0);
    EXPECT_EQ(spaces.front().maxMembers, 0);
    EXPECT_EQ(spaces.front().maxVersions, 0);

    std::list<TeamspaceMembership> memberships;
    // The second element has neither teamspace nor member; it is still appended, and its parts
    // come out as zeros, OTHER and NONE.
    ASSERT_EQ(JsonParser::parseTeamspaceMemberships(
                  *reply(R"({"totalCount":1,"memberships":[{"teamspace":{"createdAt":0}},{}]})"), memberships,
                  total),
              0);
    ASSERT_EQ(memberships.size(), 2u);
    EXPECT_EQ(memberships.front().teamspace.createdAt, 0);  // 0 stays 0, not 1970
    const TeamspaceMembership& bare = memberships.back();
    EXPECT_EQ(bare.teamspace.status, 0);
    EXPECT_EQ(bare.teamspace.maxVersions, 0);
    EXPECT_EQ(bare.member.type, TEAMSPACE_MEMBER_OTHER);
    EXPECT_EQ(bare.member.id, 0);
    EXPECT_EQ(bare.teamRole, TEAMSPACE_ROLE_NONE);

    TeamspaceNode single;
    ASSERT_EQ(JsonParser::parseTeamspace(*reply("{}"), single), 0);
    EXPECT_EQ(single.status, 0);
    EXPECT_EQ(single.maxMembers, 0);
    EXPECT_EQ(single.regionId, -1);
    // Not JSON at all: a failure, and the record keeps what it held.
    TeamspaceNode untouched;
    untouched.name = "kept";
    ASSERT_EQ(JsonParser::parseTeamspace(*reply("<html>"), untouched), -1000);
    EXPECT_EQ(untouched.name, "kept");
}

// A total that is not a positive integer ends the read with -1003, sets the total to 0 and appends
// nothing, even when entries are present. Text that is not JSON meets the same code here, whereas
// parseTeamspace answers -1000.
TEST(JsonParserTeamspacesTest, ListTotals) {
    struct Case {
        const char* name;
        std::string json;
        int result;
        int64_t total;
        // Entries added to the two already in the list. With {}, null and 3 the first two are kept
        // and the number is skipped, so the list grows from 2 to 4.
        size_t appended;
    } cases[] = {
        {"zero total with entries", R"({"totalCount":0,"teamspaces":[{}],"memberships":[{}]})", -1003, 0, 0},
        {"negative total", R"({"totalCount":-1,"teamspaces":[{}],"memberships":[{}]})", -1003, 0, 0},
        {"total as text", R"({"totalCount":"5","teamspaces":[{}],"memberships":[{}]})", -1003, 0, 0},
        {"not json", "Service Unavailable", -1003, 0, 0},
        {"total without entries", R"({"totalCount":5})", 0, 5, 0},
        {"entries", R"({"totalCount":5,"teamspaces":[{},null,3],"memberships":[{},null,"x"]})", 0, 5, 2},
        {"entries not an array", R"({"totalCount":5,"teamspaces":{},"memberships":7})", 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::list<TeamspaceNode> spaces(2);
        int64_t total = 99;
        EXPECT_EQ(JsonParser::parseTeamspaces(*reply(c.json), spaces, total), c.result);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(spaces.size(), 2 + c.appended);
        std::list<TeamspaceMembership> memberships(2);
        // Set again, or the value left by the first reader could hide that the second wrote none.
        total = 99;
        EXPECT_EQ(JsonParser::parseTeamspaceMemberships(*reply(c.json), memberships, total), c.result);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(memberships.size(), 2 + c.appended);
    }
}

// Member ids travel as text, and leading digits are enough: "42a" gives 42 and "abc" gives 0,
// while the number 42 gives 0 because it is not text. Types match by exact case, so "User" falls
// to OTHER. Both membership readers are held to the same values.
TEST(JsonParserTeamspacesTest, Members) {
    struct Case {
        const char* name;
        std::string member;
        int64_t id;
        TeamspaceMemberType type;
    } cases[] = {
        {"id as text", R"({"id":"42","type":"user"})", 42, TEAMSPACE_MEMBER_USER},
        {"id with trailing letter", R"({"id":"42a","type":"group"})", 42, TEAMSPACE_MEMBER_GROUP},
        {"id of letters", R"({"id":"abc","type":"system"})", 0, TEAMSPACE_MEMBER_SYSTEM},
        {"id as number", R"({"id":42,"type":"User"})", 0, TEAMSPACE_MEMBER_OTHER},
        {"big id", R"({"id":"9000000000"})", 9000000000LL, TEAMSPACE_MEMBER_OTHER},
        {"member not an object", R"([{"id":"42"}])", 0, TEAMSPACE_MEMBER_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::list<TeamspaceMembership> list;
        int64_t total = 0;
        ASSERT_EQ(JsonParser::parseTeamspaceMemberships(
                      *reply(R"({"totalCount":1,"memberships":[{"member":)" + c.member + "}]}"), list, total),
                  0);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().member.id, c.id);
        EXPECT_EQ(list.front().member.type, c.type);
        TeamspaceMembership one;
        ASSERT_EQ(JsonParser::parseTeamspaceMembership(*reply(R"({"member":)" + c.member + "}"), one), 0);
        EXPECT_EQ(one.member.id, c.id);
        EXPECT_EQ(one.member.type, c.type);
    }
}

TEST(JsonParserTeamspacesTest, MembershipFields) {
    const std::string element = R"({"id":-3,"teamRole":"admin","role":"auther","secretLevelId":4,"top":1,
        "member":{"id":"5","name":"n","loginName":"l","description":"d","departName":"dep"}})";
    std::list<TeamspaceMembership> list;
    int64_t total = 0;
    ASSERT_EQ(JsonParser::parseTeamspaceMemberships(
                  *reply(R"({"totalCount":1,"memberships":[)" + element + "]}"), list, total),
              0);
    const TeamspaceMembership& a = list.front();
    EXPECT_EQ(a.id, -3);
    EXPECT_EQ(a.teamRole, TEAMSPACE_ROLE_ADMIN);
    EXPECT_EQ(a.role, "auther");
    EXPECT_EQ(a.secretLevelId, 4);
    EXPECT_EQ(a.top, 1);
    EXPECT_EQ(a.member.name, "n");
    EXPECT_EQ(a.member.loginName, "l");
    EXPECT_EQ(a.member.description, "d");
    EXPECT_EQ(a.member.departName, "dep");

    TeamspaceMembership b;
    // Seeds for members the single reader does not take. It keeps 77 and 5 where the list reader
    // took 4 and 1 from the same element.
    b.secretLevelId = 77;
    b.top = 5;
    b.member.name = "old";
    ASSERT_EQ(JsonParser::parseTeamspaceMembership(*reply(element), b), 0);
    EXPECT_EQ(b.id, 0);  // unsigned rule on the root
    EXPECT_EQ(b.teamRole, TEAMSPACE_ROLE_ADMIN);
    EXPECT_EQ(b.secretLevelId, 77);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.member.name, "");  // the member is replaced whole and this reader takes no names
    EXPECT_EQ(b.member.departName, "");
    EXPECT_EQ(b.member.loginName, "l");

    // Role names are matched whole and by case: "Admin" and the empty text give NONE, as does
    // "all".
    const struct {
        const char* name;
        TeamspaceRoleType role;
    } roles[] = {{"admin", TEAMSPACE_ROLE_ADMIN},   {"manager", TEAMSPACE_ROLE_MANAGER},
                 {"member", TEAMSPACE_ROLE_MEMBER}, {"Admin", TEAMSPACE_ROLE_NONE},
                 {"all", TEAMSPACE_ROLE_NONE},      {"", TEAMSPACE_ROLE_NONE}};
    for (const auto& r : roles) {
        SCOPED_TRACE(r.name);
        TeamspaceMembership m;
        ASSERT_EQ(
            JsonParser::parseTeamspaceMembership(*reply(std::string(R"({"teamRole":")") + r.name + "\"}"), m),
            0);
        EXPECT_EQ(m.teamRole, r.role);
    }
}

// Each object in the list overwrites the value, so the last one decides: A then B leaves B, and a
// last object without a text value leaves an empty string. The trailing 3 is no object and leaves
// A in place.
TEST(JsonParserTeamspacesTest, Attribute) {
    struct Case {
        const char* name;
        std::string json;
        std::string value;
    } cases[] = {
        {"last wins", R"({"attributes":[{"name":"a","value":"A"},{"name":"b","value":"B"}]})", "B"},
        {"last without value clears", R"({"attributes":[{"value":"A"},{"name":"b"}]})", ""},
        {"number value clears", R"({"attributes":[{"value":5}]})", ""},
        {"empty list keeps", R"({"attributes":[]})", "before"},
        {"not a list keeps", R"({"attributes":{"value":"A"}})", "before"},
        {"garbage element ignored", R"({"attributes":[{"value":"A"},3]})", "A"},
        {"not json keeps", "", "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value no reply holds, so that kept and cleared can be told apart. The result is 0 in
        // every row, the empty reply included.
        std::string value = "before";
        EXPECT_EQ(JsonParser::parseAttribute(*reply(c.json), value), 0);
        EXPECT_EQ(value, c.value);
    }
}

}  // namespace
