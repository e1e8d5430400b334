// JsonDocument, the value rules and the body writer are internal to the library; the codec tests
// link their own copy of them.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "cloudwire/codec/JsonBody.h"
#include "cloudwire/codec/JsonDocument.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/tests/CodecTestKit.h"
#include "cloudwire/model/FileItem.h"

namespace {

using codectest::reply;

// What every getter reads for one key of one reply.
struct Reading {
    // The rows of the getter table fill this struct by position, so the order of the fields is the
    // order of the columns; moving one silently changes what the rows mean.
    bool b;
    int i;
    int64_t i64;
    // Signed although it holds what getUInt64 reads: 18446744073709551615 arrives here as -1, the
    // same 64 bits.
    int64_t u64;
    std::string s;
    std::string required;
    // Kept per row because this result varies: -1003 when a document was parsed but the key holds
    // no string, 0 when a string was found, and also 0 when the reply was no JSON at all.
    int requiredResult;
    bool isObject;
    bool isArray;
};

// Reads one key through each getter of the same document and hands the values back for comparison.
// The optional getters must return 0 even for a missing key or a wrong type, so that is checked
// here and not in the table.
Reading readAll(const std::string& text, const std::string& key) {
    auto buffer = reply(text);
    const JsonDocument doc(*buffer);
    Reading r{};
    // Start from values the getters must overwrite.
    r.b = true;
    // No row expects 77, so a getter that returns 0 without writing its output shows up as a
    // mismatch instead of passing as a zero.
    r.i = r.i64 = r.u64 = 77;
    r.s = r.required = "stale";
    // A number is neither object, array nor null, so the two checks on the types further down fail
    // if a getter leaves its argument alone.
    Json::Value object(7), array(7);
    EXPECT_EQ(doc.getBool(key, r.b), 0);
    EXPECT_EQ(doc.getInt(key, r.i), 0);
    EXPECT_EQ(doc.getInt64(key, r.i64), 0);
    EXPECT_EQ(doc.getUInt64(key, r.u64), 0);
    EXPECT_EQ(doc.getString(key, r.s), 0);
    r.requiredResult = doc.getRequiredString(key, r.required);
    EXPECT_EQ(doc.getObject(key, object), 0);
    EXPECT_EQ(doc.getArray(key, array), 0);
    r.isObject = object.isObject();
    r.isArray = array.isArray();
    // On a mismatch the output has to become null; an object must not come out of getArray, nor an
    // array out of getObject.
    EXPECT_TRUE(object.isObject() || object.isNull());
    EXPECT_TRUE(array.isArray() || array.isNull());
    return r;
}

TEST(JsonDocumentTest, TypedGettersTable) {
    struct Case {
        const char* name;
        std::string text;
        std::string key;
        Reading want;
    } cases[] = {
        {"empty reply", "", "k", {false, 0, 0, 0, "", "", 0, false, false}},
        {"html page", "<html><body>502</body></html>", "k", {false, 0, 0, 0, "", "", 0, false, false}},
        {"missing key", "{\"a\":1}", "k", {false, 0, 0, 0, "", "", -1003, false, false}},
        {"true", "{\"k\":true}", "k", {true, 0, 0, 0, "", "", -1003, false, false}},
        {"string true", "{\"k\":\"true\"}", "k", {false, 0, 0, 0, "true", "true", 0, false, false}},
        {"minus five", "{\"k\":-5}", "k", {false, -5, -5, 0, "", "", -1003, false, false}},
        {"3e9",
         "{\"k\":3000000000}",
         "k",
         {false, 0, 3000000000LL, 3000000000LL, "", "", -1003, false, false}},
        {"2.0", "{\"k\":2.0}", "k", {false, 2, 2, 2, "", "", -1003, false, false}},
        {"2.5", "{\"k\":2.5}", "k", {false, 0, 0, 0, "", "", -1003, false, false}},
        {"string 17", "{\"k\":\"17\"}", "k", {false, 0, 0, 0, "17", "17", 0, false, false}},
        {"int max",
         "{\"k\":2147483647}",
         "k",
         {false, 2147483647, 2147483647, 2147483647, "", "", -1003, false, false}},
        {"int min",
         "{\"k\":-2147483648}",
         "k",
         {false, INT32_MIN, INT32_MIN, 0, "", "", -1003, false, false}},
        {"int64 max",
         "{\"k\":9223372036854775807}",
         "k",
         {false, 0, INT64_MAX, INT64_MAX, "", "", -1003, false, false}},
        // Above the signed range only getUInt64 reads it, keeping the bit pattern.
        {"uint64 max", "{\"k\":18446744073709551615}", "k", {false, 0, 0, -1, "", "", -1003, false, false}},
        {"beyond uint64", "{\"k\":1e300}", "k", {false, 0, 0, 0, "", "", -1003, false, false}},
        {"null", "{\"k\":null}", "k", {false, 0, 0, 0, "", "", -1003, false, false}},
        {"object", "{\"k\":{\"x\":1}}", "k", {false, 0, 0, 0, "", "", -1003, true, false}},
        {"array", "{\"k\":[1,2]}", "k", {false, 0, 0, 0, "", "", -1003, false, true}},
        // A root that is not an object holds no members.
        {"array root", "[{\"k\":1}]", "k", {false, 0, 0, 0, "", "", -1003, false, false}},
        {"number root", "42", "k", {false, 0, 0, 0, "", "", -1003, false, false}},
        {"string root", "\"k\"", "k", {false, 0, 0, 0, "", "", -1003, false, false}},
        // Truncated after one complete member and the key of a second.
        {"truncated first", "{\"a\":12,\"b\"", "a", {false, 12, 12, 12, "", "", -1003, false, false}},
        {"truncated second", "{\"a\":12,\"b\"", "b", {false, 0, 0, 0, "", "", -1003, false, false}},
        {"comments", "// note\n{\"k\": /* c */ 3}", "k", {false, 3, 3, 3, "", "", -1003, false, false}},
        {"empty key", "{\"\":5}", "", {false, 5, 5, 5, "", "", -1003, false, false}},
        {"embedded zero",
         std::string("{\"k\":1}\0{\"k\":2}", 15),
         "k",
         {false, 1, 1, 1, "", "", -1003, false, false}},
    };
    for (const Case& c : cases) {
        // Names the row in failures, including those raised by the checks inside readAll.
        SCOPED_TRACE(c.name);
        const Reading r = readAll(c.text, c.key);
        EXPECT_EQ(r.b, c.want.b);
        EXPECT_EQ(r.i, c.want.i);
        EXPECT_EQ(r.i64, c.want.i64);
        EXPECT_EQ(r.u64, c.want.u64);
        EXPECT_EQ(r.s, c.want.s);
        EXPECT_EQ(r.required, c.want.required);
        EXPECT_EQ(r.requiredResult, c.want.requiredResult);
        EXPECT_EQ(r.isObject, c.want.isObject);
        EXPECT_EQ(r.isArray, c.want.isArray);
    }
}

// The values read do not matter here, but the optional getters must still return 0, as readAll
// checks. The inputs cover deep nesting, which JsonCpp's reader answers with an exception past its
// stack limit, as well as a lone surrogate, an unfinished string, a repeated key and numbers
// beyond the range of int64 or double.
TEST(JsonDocumentTest, HostileRepliesNeverThrow) {
    const std::string cases[] = {
        codectest::deepArrays(100000),
        std::string(100000, '{'),
        "{\"k\":" + codectest::deepArrays(5000) + "}",
        "{\"k\":\"\\ud800\"}",
        "{\"k\":\"unterminated",
        std::string("\xff\xfe{\"k\":1}"),
        "{\"k\":1,\"k\":2}",
        "{\"k\":123456789012345678901234567890}",
        "{\"k\":-1e400}",
    };
    for (const std::string& text : cases) {
        auto buffer = reply(text);
        // The block covers parsing, the getters and the destruction of the document, because the
        // objects are created and destroyed inside it.
        EXPECT_NO_THROW({
            const JsonDocument doc(*buffer);
            Reading r = readAll(text, "k");
            (void)r;
        });
    }
}

// Both halves are needed for a root. First the text is still in the buffer but its length says 0;
// then the length says 5 but nothing was ever put into the buffer.
TEST(JsonDocumentTest, LengthZeroOrNoDataMeansNoRoot) {
    auto buffer = reply("{\"k\":1}");
    buffer->length = 0;
    EXPECT_FALSE(JsonDocument(*buffer).hasRoot());
    DATA_BUFFER_STRU empty;
    empty.length = 5;
    EXPECT_FALSE(JsonDocument(empty).hasRoot());
}

// Elements that are not objects are skipped, and the result is that of the last element alone.
// With [1, null, 3] as good, bad, good, the call returns 0 and adds two items, so 0 does not prove
// that the list is complete; with the null at the end it returns -1000 and the two good items are
// still added.
TEST(JsonDocumentTest, FileItemListKeepsGoodElementsAndReportsTheLast) {
    struct Case {
        const char* name;
        std::string text;
        int result;
        size_t count;
    } cases[] = {
        {"no root", "", -1000, 0},
        {"html", "<html>", -1000, 0},
        {"missing", "{}", 0, 0},
        {"empty", "{\"files\":[]}", 0, 0},
        {"second fails", "{\"files\":[{\"id\":1},null,{\"id\":3}]}", 0, 2},
        {"third fails", "{\"files\":[{\"id\":1},{\"id\":2},null]}", -1000, 2},
        {"first fails", "{\"files\":[null,{\"id\":2}]}", 0, 1},
        {"scalars are not nodes", "{\"files\":[1,\"x\",[2],{\"id\":4}]}", 0, 1},
        {"object in place of array", "{\"files\":{\"id\":1}}", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = reply(c.text);
        const JsonDocument doc(*buffer);
        // Stands for an item the caller already had; new items must be appended behind it.
        FileItem* sentinel = new FileItem();
        std::list<FileItem*> items{sentinel};  // never cleared
        EXPECT_EQ(doc.getFileItemList("files", items), c.result);
        // One more than the row's count, for the sentinel.
        EXPECT_EQ(items.size(), c.count + 1);
        EXPECT_EQ(items.front(), sentinel);
        // The list holds plain pointers, so the caller has to delete the items the getter added,
        // also after a result of -1000.
        for (FileItem* item : items) delete item;
    }
}

TEST(JsonDocumentTest, EmptyWriterTableGivesBracesAndLineEnd) {
    DATA_BUFFER_STRU body;
    ASSERT_EQ(writeJsonBody(body, [](Json::Value&) {}), 0);
    EXPECT_EQ(codectest::bodyText(body), "{}\n");
    // The text has three characters, so size counts one byte beyond it.
    EXPECT_EQ(body.size, 4);
}

// More lenient than getInt64: true gives 1 and a fraction is cut towards zero, so 7.9 gives 7 and
// -7.9 gives -7, where getInt64 reads 0 for true and for 2.5. Strings, containers and numbers
// outside the signed range still give 0.
TEST(JsonDocumentTest, LooseInt64Table) {
    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {
        {"null", 0},  {"true", 1},
        {"false", 0}, {"-12", -12},
        {"7.9", 7},   {"-7.9", -7},
        {"\"5\"", 0}, {"[1]", 0},
        {"{}", 0},    {"18446744073709551615", 0},
        {"1e300", 0}, {"9223372036854775807", INT64_MAX},
    };
    for (const Case& c : cases) {
        // The brackets make each value element 0 of an array, so scalars and null can be tested
        // without being the root.
        const Json::Value v = jsonrules::parseReply(std::string("[") + c.text + "]");
        EXPECT_EQ(jsonrules::looseInt64Value(v[0]), c.value) << c.text;
    }
}

// Scalars become their JSON spelling, while null, arrays and objects become empty. The largest
// uint64 keeps all its digits, which a detour through double or int64 would lose.
TEST(JsonDocumentTest, TextValueTable) {
    struct Case {
        const char* text;
        std::string value;
    } cases[] = {
        {"\"s\"", "s"},   {"12", "12"},       {"-3", "-3"},
        {"true", "true"}, {"false", "false"}, {"null", ""},
        {"[1]", ""},      {"{\"a\":1}", ""},  {"18446744073709551615", "18446744073709551615"},
    };
    for (const Case& c : cases) {
        const Json::Value v = jsonrules::parseReply(std::string("[") + c.text + "]");
        EXPECT_EQ(jsonrules::textValue(v[0]), c.value) << c.text;
    }
}

}  // namespace
