/*
 * Compares the request bodies for listing messages and announcements and for marking a message
 * with their exact text. The status enum is turned into a word by the writers, and the listing
 * writers add a limit of 100 that the caller does not pass.
 */
#include <gtest/gtest.h>

#include <string>

#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonGenerationMessages.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::write;
using codectest::Writer;

// A status without a word is sent as an empty string and the key stays: the value 5 gives "" in a
// listing. MSG_STATUS_ALL gives "all" in a listing but "" when marking, so the two uses need
// separate mappings.
TEST(JsonGenerationMessagesTest, ExactBodies) {
    struct Case {
        const char* name;
        Writer writer;
        std::string text;
    } cases[] = {
        {"start id, all",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genMsgStartId(0, MSG_STATUS_ALL, b); },
         "{\n   \"limit\" : 100,\n   \"startId\" : 0,\n   \"status\" : \"all\"\n}\n"},
        {"start id, unread",
         [](DATA_BUFFER_STRU& b) {
             // Larger than 32 bits, so a narrowed start id would change the text.
             return JsonGeneration::genMsgStartId(9000000000LL, MSG_STATUS_UNREAD, b);
         },
         "{\n   \"limit\" : 100,\n   \"startId\" : 9000000000,\n   \"status\" : \"unread\"\n}\n"},
        {"offset, read",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genMsgOffset(200, MSG_STATUS_READ, b); },
         "{\n   \"limit\" : 100,\n   \"offset\" : 200,\n   \"status\" : \"read\"\n}\n"},
        {"offset, unknown filter",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genMsgOffset(0, static_cast<MsgStatus>(5), b); },
         "{\n   \"limit\" : 100,\n   \"offset\" : 0,\n   \"status\" : \"\"\n}\n"},
        {"announcements", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genSysMsgOffset(300, b); },
         "{\n   \"limit\" : 100,\n   \"offset\" : 300\n}\n"},
        {"mark read", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genMsgStatus(MSG_STATUS_READ, b); },
         "{\n   \"status\" : \"read\"\n}\n"},
        {"mark unread",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genMsgStatus(MSG_STATUS_UNREAD, b); },
         "{\n   \"status\" : \"unread\"\n}\n"},
        // "all" is a list filter, not a state a message can be set to.
        {"mark all", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genMsgStatus(MSG_STATUS_ALL, b); },
         "{\n   \"status\" : \"\"\n}\n"},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure, as the bodies alone look much alike.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.writer), c.text);
    }
}

}  // namespace
