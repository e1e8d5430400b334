/*
 * Compares the request bodies for adding, updating and listing access entries with their exact
 * text, so a change of key, key order, indentation or number format fails. Each row holds a writer
 * that fills a buffer; write runs it and returns the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonGenerationAccessNodes.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::write;
using codectest::Writer;

TEST(JsonGenerationAccessNodesTest, ExactBodies) {
    // The node id does not fit in 32 bits, so narrowing it would change the text. All five numbers
    // differ, so swapped arguments show up too.
    const int64_t owner = 5, user = 9, node = 7000000000LL;
    const int offset = 20, limit = 50;
    struct Case {
        const char* name;
        Writer writer;
        std::string text;
    } cases[] = {
        // resource and user are arrays of one object each.
        {"add entry",
         [&](DATA_BUFFER_STRU& b) {
             return JsonGeneration::genAddAccessNode(owner, user, node, "user", "viewer", b);
         },
         "{\n   \"resource\" : [\n      {\n         \"nodeId\" : 7000000000,\n         \"ownerId\" : 5\n     "
         " }\n"
         "   ],\n   \"role\" : \"viewer\",\n   \"user\" : [\n      {\n         \"id\" : 9,\n"
         "         \"type\" : \"user\"\n      }\n   ]\n}\n"},
        {"update entry", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genUpdateAccessNode("editor", b); },
         "{\n   \"role\" : \"editor\"\n}\n"},
        {"list entries",
         [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genListAccessNode(node, offset, limit, b); },
         "{\n   \"limit\" : 50,\n   \"nodeId\" : 7000000000,\n   \"offset\" : 20\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.writer), c.text);
    }
}

}  // namespace
