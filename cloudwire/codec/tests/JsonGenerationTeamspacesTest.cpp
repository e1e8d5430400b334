/*
 * Compares the JSON request bodies written for team space calls with the bodies expected. A table
 * row holds a lambda that fills a DATA_BUFFER_STRU, and the kit's write, writeParsed and keysOf
 * turn the result into something comparable. The first test pins the whole text including
 * indentation, the second which members are present, and the third how role and member type values
 * are spelled. Rows share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonGenerationTeamspaces.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::keysOf;
using codectest::write;
using codectest::writeParsed;
using codectest::Writer;

// Zero by cast, so the expected text can carry a plain number: it comes out as "status" : 0 in the
// "create minimal" row.
const TeamspaceStatus kStatus = static_cast<TeamspaceStatus>(0);

TEST(JsonGenerationTeamspacesTest, ExactBodies) {
    struct Case {
        const char* name;
        Writer writer;
        std::string text;
    } cases[] = {
        {"list without keyword",
         [](DATA_BUFFER_STRU& b) {
             // The empty keyword leaves the "keyword" member out. 10 is the limit and 20 the
             // offset. The order field precedes the direction in the arguments, although
             // "direction" comes first in the body, where members are sorted by name.
             return JsonGeneration::genListTeamspacesParam("", 10, 20, "name", "ASC", b);
         },
         "{\n   \"limit\" : 10,\n   \"offset\" : 20,\n   \"order\" : [\n      {\n         \"direction\" : "
         "\"ASC\",\n"
         "         \"field\" : \"name\"\n      }\n   ]\n}\n"},
        {"create minimal",
         [](DATA_BUFFER_STRU& b) {
             // 100 is the quota, 5 the versions and 6 the members. The empty description and the
             // region -1 produce no member at all.
             return JsonGeneration::genCreateOrUpdateTeamspaceParam("T", "", 100, kStatus, 5, 6, -1, b);
         },
         "{\n   \"maxMembers\" : 6,\n   \"maxVersions\" : 5,\n   \"name\" : \"T\",\n   \"spaceQuota\" : "
         "100,\n"
         "   \"status\" : 0\n}\n"},
        {"add member",
         [](DATA_BUFFER_STRU& b) {
             // 9000000000 does not fit in 32 bits, so a narrowed id would show here. The empty
             // role still goes out as an empty string, next to the "teamRole" derived from the
             // enum.
             return JsonGeneration::genAddTeamspaceMemberParam(TEAMSPACE_ROLE_MEMBER, "", 9000000000LL,
                                                               TEAMSPACE_MEMBER_GROUP, b);
         },
         "{\n   \"member\" : {\n      \"id\" : 9000000000,\n      \"type\" : \"group\"\n   },\n"
         "   \"role\" : \"\",\n   \"teamRole\" : \"member\"\n}\n"},
        {"add no users",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genAddTeamspaceMembers("editor", {}, b); },
         "{\n   \"role\" : \"editor\",\n   \"userIds\" : []\n}\n"},
        {"change roles",
         [](DATA_BUFFER_STRU& b) {
             // Ids of existing members go out as bare numbers under "memberIds", whereas
             // genAddTeamspaceMembers wraps each id in an object under "userIds".
             return JsonGeneration::genChangeTeamspaceMembersRole("editor", {1, 2}, b);
         },
         "{\n   \"memberIds\" : [ 1, 2 ],\n   \"role\" : \"editor\"\n}\n"},
        {"delete none", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genDeleteTeamspaceMembers({}, b); },
         "{\n   \"memberIds\" : []\n}\n"},
        {"update membership sends the fixed role",
         [](DATA_BUFFER_STRU& b) {
             return JsonGeneration::genUpdateTeamspaceMemberParam(TEAMSPACE_ROLE_ADMIN, "editor", b);
         },
         "{\n   \"role\" : \"auther\",\n   \"teamRole\" : \"admin\"\n}\n"},
        {"update security",
         [](DATA_BUFFER_STRU& b) {
             return JsonGeneration::genUpdateTeamspaceMemberSecurity(TEAMSPACE_ROLE_MANAGER, "editor", 3, b);
         },
         "{\n   \"role\" : \"editor\",\n   \"secretLevelId\" : 3,\n   \"teamRole\" : \"manager\"\n}\n"},
        {"departments", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genListSharedepat(b); },
         "{\n   \"method\" : \"dept\"\n}\n"},
        {"attribute",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genSetTeamspaceExtAttributeParam("", "", b); },
         "{\n   \"name\" : \"\",\n   \"value\" : \"\"\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.writer), c.text);
    }
}

// Looks at member names alone: keysOf gives them in alphabetical order with a comma after each, so
// an expected string must list the names sorted and end in a comma.
TEST(JsonGenerationTeamspacesTest, ConditionalMembers) {
    struct Case {
        const char* name;
        Writer writer;
        std::string keys;
    } cases[] = {
        {"list with keyword",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genListTeamspacesParam("q", 1, 0, "", "", b); },
         "keyword,limit,offset,order,"},
        {"list by user",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genListTeamspaceByUserParam(7, 1, 0, "", "", b); },
         "limit,offset,order,userId,"},
        {"members without keyword",
         [](DATA_BUFFER_STRU& b) {
             return JsonGeneration::genListTeamspacesMembersParam("", TEAMSPACE_ROLE_NONE, 1, 0, "", "", b);
         },
         "limit,method,offset,order,teamRole,"},
        {"members with keyword",
         [](DATA_BUFFER_STRU& b) {
             return JsonGeneration::genListTeamspacesMembersParam("q", TEAMSPACE_ROLE_ALL, 1, 0, "", "", b);
         },
         "keyword,limit,method,offset,order,teamRole,"},
        {"create with description and region 0",
         [](DATA_BUFFER_STRU& b) {
             // Region 0 is written as a value, in contrast to the -1 of "create minimal", which
             // drops the member.
             return JsonGeneration::genCreateOrUpdateTeamspaceParam("T", "d", 1, kStatus, 1, 1, 0, b);
         },
         "description,maxMembers,maxVersions,name,regionId,spaceQuota,status,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(writeParsed(c.writer)), c.keys);
    }
}

// Pins the mapping from enum to text. TEAMSPACE_ROLE_NONE and the out-of-range value -1 both give
// an empty text rather than an error, and so do the member types that have no name to send.
TEST(JsonGenerationTeamspacesTest, RoleAndMemberNames) {
    const struct {
        TeamspaceRoleType role;
        const char* name;
    } roles[] = {
        {TEAMSPACE_ROLE_ADMIN, "admin"},   {TEAMSPACE_ROLE_MANAGER, "manager"},
        {TEAMSPACE_ROLE_MEMBER, "member"}, {TEAMSPACE_ROLE_ALL, "all"},
        {TEAMSPACE_ROLE_NONE, ""},         {static_cast<TeamspaceRoleType>(-1), ""},
    };
    for (const auto& r : roles) {
        SCOPED_TRACE(r.name);
        const Json::Value body = writeParsed([&](DATA_BUFFER_STRU& b) {
            return JsonGeneration::genListTeamspacesMembersParam("", r.role, 1, 0, "", "", b);
        });
        // asString() on a missing member also gives an empty string; that "teamRole" is present
        // for TEAMSPACE_ROLE_NONE is settled by ConditionalMembers.
        EXPECT_EQ(body["teamRole"].asString(), r.name);
        EXPECT_EQ(body["method"].asString(), "dept");
    }
    const struct {
        TeamspaceMemberType type;
        const char* name;
    } types[] = {
        {TEAMSPACE_MEMBER_USER, "user"},
        {TEAMSPACE_MEMBER_GROUP, "group"},
        {TEAMSPACE_MEMBER_SYSTEM, ""},  // read, never written
        {TEAMSPACE_MEMBER_OTHER, ""},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.name);
        const Json::Value body = writeParsed([&](DATA_BUFFER_STRU& b) {
            return JsonGeneration::genAddTeamspaceMemberParam(TEAMSPACE_ROLE_MEMBER, "r", 1, t.type, b);
        });
        EXPECT_EQ(body["member"]["type"].asString(), t.name);
    }
    // The role of a role change comes in the ANSI code page and goes out as UTF-8 text.
    const Json::Value changed = writeParsed(
        [](DATA_BUFFER_STRU& b) { return JsonGeneration::genChangeTeamspaceMembersRole("编辑", {}, b); });
    EXPECT_EQ(changed["role"].asString(), "编辑");
    const Json::Value users = writeParsed([](DATA_BUFFER_STRU& b) {
        return JsonGeneration::genAddTeamspaceMembers("r", {5, 6}, b);
    });
    ASSERT_EQ(users["userIds"].size(), 2u);
    // The caller passes the bare ids 5 and 6; the writer turns each into an object and adds the
    // type "user" itself.
    EXPECT_EQ(users["userIds"][1]["id"].asInt64(), 6);
    EXPECT_EQ(users["userIds"][1]["type"].asString(), "user");
}

}  // namespace
