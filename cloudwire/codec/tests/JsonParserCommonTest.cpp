/*
 * Checks the two lookups that pull one member out of a JSON text, and the reader that takes an
 * error code from a failed reply. Both tests walk a table of inputs, and every row runs through
 * the same assertions. The lookups report a miss by an empty value, while the error reader leaves
 * its argument alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

TEST(JsonParserCommonTest, KeyLookups) {
    // Each row goes through both getters, so it also states what the getter of the other type
    // gives: "a" holding "5" reads as text "5" and as number 0.
    struct Case {
        std::string json, key;
        int64_t number;
        std::string text;
    } cases[] = {
        {R"({"a":5,"b":"x"})", "a", 5, ""},
        {R"({"a":5,"b":"x"})", "b", 0, "x"},
        {R"({"a":-9223372036854775808})", "a", INT64_MIN, ""},
        {R"({"a":18446744073709551615})", "a", 0, ""},  // not a signed 64-bit integer
        {R"({"a":1.0})", "a", 0, ""},                   // no conversion
        {R"({"a":"5"})", "a", 0, "5"},
        {R"({"a":1,"a":2})", "a", 1, ""},  // the first member of that name
        {R"({"A":1})", "a", 0, ""},        // exact bytes
        {R"({"a":1)", "a", 0, ""},         // a parse error
        {"", "a", 0, ""},
        {"[1]", "a", 0, ""},
        {R"("a")", "a", 0, ""},
        {codectest::deepArrays(300000), "a", 0, ""},
        {R"({"a\u0000b":3})", std::string("a\0b", 3), 3, ""},
        {std::string("{\"a\":7}\0garbage", 15), "a", 7, ""},  // the text ends at its zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.substr(0, 40));
        EXPECT_EQ(JsonParser::getInt64FromJson(c.json, c.key), c.number);
        EXPECT_EQ(JsonParser::getStringFromJson(c.json, c.key), c.text);
    }
}

TEST(JsonParserCommonTest, ErrorCodeOfAFailedReply) {
    struct Case {
        std::string text;
        std::string code;
    } cases[] = {
        {R"({"code":"Forbidden","message":"m"})", "Forbidden"},
        {R"({"code":404})", "before"},
        {"fileLocked_exist_error", "fileLocked_exist_error"},
        {"fileLocked_exist_error\n", "before"},
        {"<html>502</html>", "before"},
        {"", "before"},
        {"[{\"code\":\"x\"}]", "before"},
        {codectest::deepArrays(100000), "before"},
        {R"({"code":"trunc)", "before"},
    };
    for (const Case& c : cases) {
        auto buffer = codectest::reply(c.text);
        // Seeded so that a row expecting "before" shows the argument was left untouched; a numeric
        // code such as 404 does that too.
        std::string code = "before";
        JsonParser::getErrorMessageFromJson(*buffer, code);
        EXPECT_EQ(code, c.code) << c.text.substr(0, 40);
    }
    // A buffer with no reply put in.
    DATA_BUFFER_STRU none;
    std::string code = "before";
    JsonParser::getErrorMessageFromJson(none, code);
    EXPECT_EQ(code, "before");
}

}  // namespace
