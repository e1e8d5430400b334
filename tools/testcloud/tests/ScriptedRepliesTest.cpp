// Matching of scripted replies and of route patterns.
#include <gtest/gtest.h>

#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/RouteTable.h"
#include "tools/testcloud/ScriptedReplies.h"

namespace testcloud {
namespace {

// Checks the matching rules of the test cloud directly on its classes, with no server running.
// Scripted replies are matched by patterns with stars and used up in turn, routes by named
// segments that are filled in from the path, and numbers in requests by a strict parser. Most
// tests are tables, where a new rule needs just one more row.
TEST(ScriptedRepliesTest, PatternMatching) {
    struct Case {
        const char* pattern;
        const char* path;
        bool match;
    } cases[] = {
        {"/a/b", "/a/b", true},           {"/a/b", "/a/bc", false},
        {"/a/*", "/a/b/c", true},         {"*/items", "/x/y/items", true},
        {"*/items", "/x/items/z", false}, {"/a*c", "/abbbc", true},
        {"/a*c", "/abbb", false},         {"*", "", true},
        {"/a/**/z", "/a/b/z", true},      {"/*/*/z", "/a/z", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScriptedReplies::matches(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
    }
}

TEST(ScriptedRepliesTest, TurnsAreConsumedInOrder) {
    ScriptedReplies scripts;
    // Script b leaves its number of turns at the default, and the expected result shows that to be
    // one.
    ScriptedReplies::Script a, b;
    a.path = "/x";
    a.remaining = 2;
    a.status = 500;
    b.path = "/x";
    b.status = 404;
    scripts.add(a);
    scripts.add(b);
    std::vector<int> seen;
    while (auto s = scripts.take("GET", "/x")) seen.push_back(*s->status);
    // The script added first is used up before the second gets a turn; then take returns nothing
    // and the loop ends.
    EXPECT_EQ(seen, (std::vector<int>{500, 500, 404}));
}

TEST(ScriptedRepliesTest, RoutePatterns) {
    RouteTable table;
    int hit = 0;
    table.add("GET", "/f/{owner}/{id}", [&](CloudContext&, CloudRequest&) {
        hit = 1;
        return CloudReply();
    });
    table.add("PUT", "/f/{owner}/", [&](CloudContext&, CloudRequest&) {
        hit = 2;
        return CloudReply();
    });
    // known means that the path fits a route under some method, so a wrong method can be told from
    // an unknown path. An empty segment fills no parameter, and a trailing slash counts: "/f/7/"
    // fits only the PUT route.
    struct Case {
        const char* method;
        const char* path;
        bool found, known;
        const char* owner;
    } cases[] = {
        {"GET", "/f/1/2", true, true, "1"},         {"PUT", "/f/1/2", false, true, nullptr},
        {"PUT", "/f/7/", true, true, "7"},          {"GET", "/f/7/", false, true, nullptr},
        {"GET", "/f/1/2/3", false, false, nullptr}, {"GET", "/f//2", false, false, nullptr},
        {"GET", "f/1/2", false, false, nullptr},
    };
    for (const auto& c : cases) {
        CloudRequest r;
        r.method = c.method;
        r.path = c.path;
        bool known = false, control = false;
        const RouteTable::Handler* h = table.find(r, known, control);
        EXPECT_EQ(h != nullptr, c.found) << c.method << " " << c.path;
        EXPECT_EQ(known, c.known) << c.method << " " << c.path;
        if (h && c.owner) {
            // find itself writes the segments into the request's params.
            EXPECT_EQ(r.params["owner"], c.owner);
        }
    }
}

TEST(ScriptedRepliesTest, StrictNumbers) {
    // The whole text must be a number, with a minus as the only sign allowed. One above the
    // largest 64-bit value is refused, not wrapped round.
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"0", true, 0},    {"1001", true, 1001},
        {"-5", true, -5},  {"9223372036854775807", true, INT64_MAX},
        {"", false, 0},    {"-", false, 0},
        {"12a", false, 0}, {" 1", false, 0},
        {"+1", false, 0},  {"9223372036854775808", false, 0},
        {"1.5", false, 0},
    };
    for (const auto& c : cases) {
        int64_t v = 0;
        EXPECT_EQ(RouteArgs::parseInt64(c.text, v), c.ok) << c.text;
        // After a refusal the content of v is left unchecked.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace testcloud
