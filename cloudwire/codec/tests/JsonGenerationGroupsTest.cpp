/*
 * Checks the request bodies for groups and their members in two ways. Rows with a writer and its
 * full text fix the layout byte by byte, while the paging test parses the written body again and
 * looks at key names and values. Both feed the writers PageParam objects, whose limit, offset and
 * order end up in the body.
 */
#include <gtest/gtest.h>

#include <string>

#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonGenerationGroups.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::keysOf;
using codectest::write;
using codectest::writeParsed;
using codectest::Writer;

TEST(JsonGenerationGroupsTest, ExactBodies) {
    // Left at its defaults, which supply the limit of 100, the offset of 0 and the empty order of
    // the first row.
    PageParam page;
    PageParam ordered;
    // A limit of -1 goes out as unsigned 32 bits, which is 4294967295.
    ordered.limit = -1;
    // Beyond 32 bits, to show that the offset, unlike the limit, is sent in full width.
    ordered.offset = 9000000000LL;
    ordered.order.push_back(OrderParam("name", "asc"));
    struct Case {
        const char* name;
        Writer writer;
        std::string text;
    } cases[] = {
        {"list groups",
         [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genListGroups("  abc\t", "private", page, b); },
         "{\n   \"keyword\" : \"abc\",\n   \"limit\" : 100,\n   \"offset\" : 0,\n   \"order\" : [],\n"
         "   \"type\" : \"private\"\n}\n"},
        {"members of groups, field spelt by the server",
         [&](DATA_BUFFER_STRU& b) {
             // The keyword keeps its blanks here, while genListGroups trims "  abc\t" to "abc".
             // The key "filed" is what this body must contain; correcting the spelling would
             // change the request.
             return JsonGeneration::genGroupListMemberInfoParam(ordered, b, " k ", "member");
         },
         "{\n   \"groupRole\" : \"member\",\n   \"keyword\" : \" k \",\n   \"limit\" : 4294967295,\n"
         "   \"offset\" : 9000000000,\n   \"order\" : [\n      {\n         \"direction\" : \"asc\",\n"
         "         \"filed\" : \"name\"\n      }\n   ]\n}\n"},
        {"group info minimal",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genGroupInfo("G", "", "", "", b); },
         "{\n   \"description\" : \"\",\n   \"name\" : \"G\"\n}\n"},
        {"group member",
         [](DATA_BUFFER_STRU& b) {
             return JsonGeneration::genGroupMember("user", 9000000000LL, "member", b);
         },
         "{\n   \"groupRole\" : \"member\",\n   \"member\" : {\n      \"userId\" : 9000000000,\n"
         "      \"userType\" : \"user\"\n   }\n}\n"},
        {"member role", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genGroupMemberInfo("", b); },
         "{\n   \"groupRole\" : \"\"\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.writer), c.text);
    }
}

// Uses two order entries, so that their sequence and the case of the direction can be seen to
// survive.
TEST(JsonGenerationGroupsTest, PagingBodies) {
    PageParam page;
    page.limit = -1;
    page.order.push_back(OrderParam("name", "ASC"));
    page.order.push_back(OrderParam("size", "DESC"));
    const Json::Value list = writeParsed(
        [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genListGroups(" a b\n", "", page, b); });
    EXPECT_EQ(list["keyword"].asString(), "a b");
    EXPECT_EQ(list["limit"].asUInt64(), 4294967295ULL);
    ASSERT_EQ(list["order"].size(), 2u);
    EXPECT_EQ(keysOf(list["order"][1]), "direction,field,");
    EXPECT_EQ(list["order"][1]["field"].asString(), "size");
    EXPECT_EQ(list["order"][1]["direction"].asString(), "DESC");

    const Json::Value users = writeParsed([&](DATA_BUFFER_STRU& b) {
        return JsonGeneration::genGroupParam(page, b, " kw ", "public", "owner");
    });
    EXPECT_EQ(keysOf(users), "keyword,limit,listRole,offset,order,type,");
    EXPECT_EQ(users["keyword"].asString(), " kw ");  // not trimmed here
    EXPECT_EQ(users["listRole"].asString(), "owner");
    EXPECT_EQ(users["type"].asString(), "public");
    // The same order entries are written with "field" here, so the two spellings must not be
    // merged into one shared helper without a switch.
    EXPECT_EQ(keysOf(users["order"][0]), "direction,field,");

    const Json::Value info = writeParsed(
        [](DATA_BUFFER_STRU& b) { return JsonGeneration::genGroupInfo("G", "d", "enable", "private", b); });
    // Status and type appear because they are not empty; the minimal row above leaves both out,
    // yet still sends an empty description.
    EXPECT_EQ(keysOf(info), "description,name,status,type,");
}

}  // namespace
