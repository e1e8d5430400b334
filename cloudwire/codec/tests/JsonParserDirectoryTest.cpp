/*
 * Checks how replies about users, departments and an enterprise become TeamMemberlist entries. The
 * shared record kUser carries more members than any one reader takes, and each test states which
 * of them its reader fills in, since the readers differ: the listing puts "orgName" in
 * deptOrgName, the others in orgName. Fields and lists are often seeded first, so that the checks
 * can tell written, skipped and appended apart.
 */
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/JsonParserDirectory.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::parse;
using codectest::reply;

using EntryList = std::list<std::shared_ptr<TeamMemberlist>>;

// The single-entry reader has no caller outside the library; reach it as a derived class does.
struct DirectoryReader : JsonParser {
    using JsonParser::getMemberUnitFromJson;
};

// 4294967297 is 2^32 + 1, so a reader that cut it to 32 bits would give 1; 3000000000 is likewise
// too big for a signed 32-bit integer.
const char* const kUser =
    R"({"id":3000000000,"parentId":-5,"cloudUserId":4294967297,"name":"Ann","orgName":"R&D,QA",
    "mobile":"123","email":"a@x","isParent":true,"loginName":"ann","enterpriseId":9})";

TEST(JsonParserDirectoryTest, DepartmentListing) {
    // Each list starts with one null entry, so the sizes below show that the reader appends. Users
    // reach 1 + 2 = 3, because the element 5 is not an object and adds nothing.
    EntryList users(1), departments(1);
    const std::string json =
        std::string(R"({"userLists":[)") + kUser + R"(,{"isParent":1},5],"departmentLists":[{"name":"D"}]})";
    ASSERT_EQ(JsonParser::parseMemberList(*reply(json), users, departments), 0);
    ASSERT_EQ(users.size(), 3u);
    ASSERT_EQ(departments.size(), 2u);
    // Skips the null entry in front; one star is for the iterator, the other for the shared
    // pointer.
    const TeamMemberlist& a = **std::next(users.begin());
    EXPECT_EQ(a.id, 3000000000LL);
    EXPECT_EQ(a.parentId, -5);
    EXPECT_EQ(a.cloudUserId, 4294967297LL);  // the whole 64-bit id
    EXPECT_EQ(a.name, "Ann");
    EXPECT_EQ(a.deptOrgName, "R&D,QA");
    EXPECT_EQ(a.orgName, "");
    EXPECT_EQ(a.mobile, "123");
    EXPECT_EQ(a.email, "a@x");
    EXPECT_TRUE(a.isParent);
    EXPECT_EQ(a.loginName, "");            // only the search fills it
    EXPECT_EQ(a.enterpriseId, 0);          // not read here
    EXPECT_FALSE(users.back()->isParent);  // 1 is not a boolean
    EXPECT_EQ(departments.back()->name, "D");

    // A list of the wrong kind counts as empty and does not stop the other list from being read.
    struct Case {
        const char* name;
        std::string json;
        size_t users;
        size_t departments;
    } cases[] = {
        {"users only", R"({"userLists":[{},{}]})", 2, 0},
        {"users not a list", R"({"userLists":{"id":1},"departmentLists":[{}]})", 0, 1},
        {"not json", "<html>", 0, 0},
        {"empty", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryList u, d;
        EXPECT_EQ(JsonParser::parseMemberList(*reply(c.json), u, d),
                  codectest::unreadable::resultFor(c.json));
        EXPECT_EQ(u.size(), c.users);
        EXPECT_EQ(d.size(), c.departments);
    }
}

TEST(JsonParserDirectoryTest, UserSearch) {
    // The default entry at index 0 stays, so the first user read is at index 1; the string "x"
    // adds none.
    std::vector<TeamMemberlist> users(1);
    const std::string json = std::string("[") + kUser + R"(,{"name":"Bob","id":-5},"x"])";
    ASSERT_EQ(JsonParser::parseSearchMemberList(*reply(json), users), 0);
    ASSERT_EQ(users.size(), 3u);
    const TeamMemberlist& a = users[1];
    EXPECT_EQ(a.id, 3000000000LL);  // 64-bit ids kept whole
    EXPECT_EQ(a.parentId, -5);
    EXPECT_EQ(a.cloudUserId, 4294967297LL);
    EXPECT_EQ(a.orgName, "R&D,QA");
    EXPECT_EQ(a.deptOrgName, "");
    EXPECT_EQ(a.loginName, "ann");
    EXPECT_FALSE(a.isParent);  // only the listing reads it
    EXPECT_EQ(a.enterpriseId, 0);
    const TeamMemberlist& b = users[2];
    EXPECT_EQ(b.id, -5);
    EXPECT_EQ(b.email, "");  // nothing carries over from the previous user
    EXPECT_EQ(b.loginName, "");

    // No text here holds a user in an array, and the vector must stay empty whatever the result
    // is.
    for (const char* text : {"", "[]", R"({"name":"x"})", "<html>", "null"}) {
        SCOPED_TRACE(text);
        std::vector<TeamMemberlist> none;
        EXPECT_EQ(JsonParser::parseSearchMemberList(*reply(text), none),
                  codectest::unreadable::resultFor(text));
        EXPECT_TRUE(none.empty());
    }
}

TEST(JsonParserDirectoryTest, EnterpriseName) {
    TeamMemberlist e;
    // Seeded to show that the "id" in the reply is not copied.
    e.id = 77;
    ASSERT_EQ(JsonParser::parseEnterpriseName(*reply(R"({"name":"Acme","id":5})"), e), 0);
    EXPECT_EQ(e.name, "Acme");
    EXPECT_EQ(e.id, 77);
    // Not JSON: a failure, and the name read before stays.
    ASSERT_EQ(JsonParser::parseEnterpriseName(*reply("oops"), e), -1000);
    EXPECT_EQ(e.name, "Acme");
    // Valid JSON without the name is a success and clears it, unlike the failure above.
    ASSERT_EQ(JsonParser::parseEnterpriseName(*reply("{}"), e), 0);
    EXPECT_EQ(e.name, "");
}

TEST(JsonParserDirectoryTest, SingleEntries) {
    TeamMemberlist unit;
    // kUser holds other values for these two, so finding the seeds afterwards shows that this
    // reader leaves them alone.
    unit.loginName = "kept";
    unit.cloudUserId = 5;
    EXPECT_EQ(DirectoryReader::getMemberUnitFromJson(parse(kUser), unit), 0);
    EXPECT_EQ(unit.id, 3000000000LL);
    EXPECT_EQ(unit.parentId, -5);
    EXPECT_EQ(unit.enterpriseId, 9);
    EXPECT_EQ(unit.name, "Ann");
    EXPECT_EQ(unit.orgName, "R&D,QA");
    EXPECT_EQ(unit.mobile, "123");
    EXPECT_EQ(unit.email, "a@x");
    EXPECT_EQ(unit.loginName, "kept");
    EXPECT_EQ(unit.cloudUserId, 5);

    TeamMemberlist named;
    named.id = 7;
    EXPECT_EQ(JsonParser::parseSearchName(parse(kUser), named), 0);
    EXPECT_EQ(named.name, "Ann");
    EXPECT_EQ(named.orgName, "R&D,QA");
    EXPECT_EQ(named.mobile, "123");
    EXPECT_EQ(named.email, "a@x");
    EXPECT_EQ(named.id, 7);

    TeamMemberlist untouched;
    untouched.name = "kept";
    // A null value is refused before anything is written, so the name stays.
    EXPECT_EQ(DirectoryReader::getMemberUnitFromJson(Json::Value(), untouched), -1000);
    EXPECT_EQ(JsonParser::parseSearchName(Json::Value(), untouched), -1000);
    EXPECT_EQ(untouched.name, "kept");
    EXPECT_EQ(JsonParser::parseSearchName(parse("[1]"), untouched), 0);  // not an object: no members
    EXPECT_EQ(untouched.name, "");
}

}  // namespace
