/*
 * Checks how RapidjsonParser::parseListFolderResult turns listing text into FILE_DIR_INFO records,
 * a total and a result code. Most tests go through parse(), which wraps the text in a buffer and
 * collects everything the parser wrote in a new Parsed. The last test calls the parser directly,
 * because it has to change the buffer's length and start from a list that already holds a record.
 * The table test fixes codes and counts; the others fix field values, defaults, nesting and length
 * limits.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "cloudwire/codec/RapidjsonParser.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::reply;

// The Unix epoch in 100 ns ticks since 1601, the base for the expected createdAt and modifiedAt.
constexpr int64_t kEpoch = 116444736000000000LL;

struct Parsed {
    int result;
    std::list<FILE_DIR_INFO> items;
    int64_t total;
};

Parsed parse(const std::string& text) {
    auto buffer = reply(text);
    Parsed p;
    // A value no case expects: texts without a total must come back as 0, so a parser that left
    // total unwritten would show up as -77.
    p.total = -77;
    p.result = RapidjsonParser::parseListFolderResult(*buffer, p.items, p.total);
    return p;
}

// std::list has no index, so this walks from the front. i must be below the size, which is why
// callers assert the size first.
const FILE_DIR_INFO& at(const Parsed& p, size_t i) {
    return *std::next(p.items.begin(), static_cast<long>(i));
}

const char* kTwo =
    R"({"totalCount":2,"folders":[{"id":5,"name":"d\u00e4","isShare":true}],"files":[{"id":6,"size":10}]})";

// Stands for "some positive code" in cases where only the failure matters; it is not compared with
// the result itself.
constexpr int kAnyError = -1;

TEST(RapidjsonParserTest, ListingTable) {
    struct Case {
        const char* name;
        std::string text;
        // The positive codes have the numbers of RapidJSON's ParseErrorCode, for example 1 for an
        // empty document and 10 for a bad escape.
        int result;
        // Records handed over before parsing ended, also on failure. The cut text stops at
        // "files":[{"i, inside the second entry's first key: the finished folder stays, the begun
        // file is not added, and the total read earlier remains 2. Only objects directly inside
        // the root's "folders" or "files" count, so [[{"id":2}]] under "files" gives none.
        size_t count;
        int64_t total;
    } cases[] = {
        {"folder and file", kTwo, 0, 2, 2},
        {"cut after the first record", std::string(kTwo).substr(0, std::string(kTwo).find("\"files\"") + 12),
         kAnyError, 1, 2},
        {"empty", "", 1, 0, 0},
        {"white space", "  \n\t", 1, 0, 0},
        {"two roots", "{} {}", 2, 0, 0},
        {"invalid value", "{\"files\":[x]}", 3, 0, 0},
        {"missing name", "{1:2}", 4, 0, 0},
        {"missing colon", "{\"a\" 1}", 5, 0, 0},
        {"missing comma in object", "{\"a\":1 \"b\":2}", 6, 0, 0},
        {"missing comma in array", "[1 2]", 7, 0, 0},
        {"bad escape", "{\"name\":\"\\x\"}", 10, 0, 0},
        {"missing fraction", "{\"a\":1.}", 14, 0, 0},
        {"missing exponent", "{\"a\":1e}", 15, 0, 0},
        {"total after lists", R"({"files":[{},{}],"totalCount":9})", 0, 2, 9},
        {"objects in other arrays", R"({"other":[{"id":1}],"files":[[{"id":2}]]})", 0, 0, 0},
        {"not an object root", "[{\"id\":1}]", 0, 0, 0},
        {"deep nesting", codectest::deepArrays(200000), 0, 0, 0},
        {"deep nesting inside an entry", "{\"files\":[{\"x\":" + codectest::deepArrays(200000) + "}]}", 0, 1,
         0},
        {"unterminated deep nesting", std::string(200000, '['), kAnyError, 0, 0},
    };
    // The deep rows use a nesting depth of 200000, where a reader that recursed once per level
    // could exhaust the stack.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.text);
        if (c.result == kAnyError) {
            EXPECT_GT(p.result, 0);
        } else {
            EXPECT_EQ(p.result, c.result);
        }
        EXPECT_EQ(p.items.size(), c.count);
        EXPECT_EQ(p.total, c.total);
    }
}

TEST(RapidjsonParserTest, RecordFields) {
    const Parsed p = parse(kTwo);
    // Must stop the test on a wrong count, as at() would otherwise step past the end of the list.
    ASSERT_EQ(p.items.size(), 2u);
    EXPECT_EQ(at(p, 0).id, 5);
    EXPECT_EQ(at(p, 0).name, L"d\u00e4");
    EXPECT_EQ(at(p, 0).flags, FILE_DIR_INFO::FLAG_SHARE);
    EXPECT_EQ(at(p, 0).type, 1);  // no usable "type": the default
    EXPECT_EQ(at(p, 1).id, 6);
    EXPECT_EQ(at(p, 1).size, 10);
    EXPECT_EQ(at(p, 1).flags, 0);  // flags start again for each entry

    // Sets each key to a value that can be told apart. "isShare" is false, so its flag must be
    // missing from the expected mask while the three true ones are combined.
    const Parsed all =
        parse(R"({"files":[{"id":1,"type":0,"parent":2,"size":3,"createdAt":1000,"modifiedAt":2000,
        "objectId":"o","versions":4,"isShare":false,"isSync":true,"isEncrypt":true,"isSharelink":true,"modifiedBy":5,
        "md5":"m","extraType":"disk","menderName":"x","ownedBy":6}]})");
    ASSERT_EQ(all.items.size(), 1u);
    const FILE_DIR_INFO& f = all.items.front();
    EXPECT_EQ(f.type, 0);
    EXPECT_EQ(f.parent, 2);
    EXPECT_EQ(f.size, 3);
    // JSON times are Unix milliseconds and a millisecond is 10000 ticks: 1000 becomes 10000000
    // ticks after the epoch.
    EXPECT_EQ(f.createdAt, kEpoch + 10000000);
    EXPECT_EQ(f.modifiedAt, kEpoch + 20000000);
    EXPECT_EQ(f.objectId, L"o");
    EXPECT_EQ(f.versions, 4);
    EXPECT_EQ(f.flags,
              FILE_DIR_INFO::FLAG_SYNC | FILE_DIR_INFO::FLAG_ENCRYPT | FILE_DIR_INFO::FLAG_SHARELINK);
    EXPECT_EQ(f.modifiedBy, 5);
    EXPECT_EQ(f.fingerprint.algorithm, Fingerprint::MD5);
    EXPECT_EQ(f.fingerprint.fingerprint, "m");
    EXPECT_EQ(f.extraType, L"disk");
    EXPECT_EQ(f.menderName, L"x");
    EXPECT_EQ(f.ownedBy, 6);
    // The text has no "author" key; 1 is what a record holds without one.
    EXPECT_EQ(f.author, 1);
}

TEST(RapidjsonParserTest, ValuesThatAreIgnored) {
    struct Case {
        const char* name;
        std::string entry;
        // Fields whose value is not usable keep their defaults: id -1, size 0, type 1 and an empty
        // name.
        int64_t id, size;
        // Type is accepted up to 32 unsigned bits and stored as signed: 4294967295 turns into -1,
        // while 4294967296 does not fit and leaves 1.
        int32_t type;
        std::wstring name_;
    } cases[] = {
        {"negative size and real id", R"({"size":-1,"id":1.5})", -1, 0, 1, L""},
        {"id above 32 bits", R"({"id":4294967296})", 4294967296LL, 0, 1, L""},
        {"type above 32 bits", R"({"type":4294967296})", -1, 0, 1, L""},
        {"type at 32 bits", R"({"type":4294967295})", -1, 0, -1, L""},
        {"unknown key between", R"({"name":"n","description":"d"})", -1, 0, 1, L"n"},
        {"unknown key value", R"({"description":7,"id":2})", 2, 0, 1, L""},
        {"string for a number", R"({"id":"9","size":null,"type":false})", -1, 0, 1, L""},
        {"long and short keys", R"({"i":1,"descriptionX":2,"isSharelinkX":3})", -1, 0, 1, L""},
        {"id above signed 64 bits keeps the bit pattern", R"({"id":18446744073709551615})", -1, 0, 1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(std::string("{\"files\":[") + c.entry + "]}");
        // An unusable value is not a parse error: the entry must still yield its one record. The
        // size assertion below also protects the front() calls.
        ASSERT_EQ(p.result, 0);
        ASSERT_EQ(p.items.size(), 1u);
        EXPECT_EQ(p.items.front().id, c.id);
        EXPECT_EQ(p.items.front().size, c.size);
        EXPECT_EQ(p.items.front().type, c.type);
        EXPECT_EQ(p.items.front().name, c.name_);
    }
}

// An element that holds an object is one record; the nested object's members are not the entry's.
TEST(RapidjsonParserTest, NestedObjectStaysInsideItsEntry) {
    // The inner objects repeat the keys id, name and totalCount with other values (99, "someone",
    // 5), and "name" and "size" follow them, so the entry must both ignore the inner members and
    // resume after them.
    const Parsed p = parse(R"({"totalCount":1,"files":[{"id":7,"permission":{"browse":1,"id":99},
        "owner":{"name":"someone","totalCount":5},"list":[{"id":3}],"name":"after","size":4}]})");
    ASSERT_EQ(p.result, 0);
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items.front().id, 7);
    EXPECT_EQ(p.items.front().name, L"after");
    EXPECT_EQ(p.items.front().size, 4);
    EXPECT_EQ(p.total, 1);
}

TEST(RapidjsonParserTest, AppendsAndReadsOnlyLengthBytes) {
    auto buffer = reply(std::string(kTwo) + "garbage");
    // Ends the reply before "garbage"; reading on would meet text after the root and fail.
    buffer->length = static_cast<int64_t>(std::string(kTwo).size());
    // Starts with one record, so 3 at the end proves that the two parsed ones were appended and
    // the list was not cleared.
    std::list<FILE_DIR_INFO> items(1);
    int64_t total = 0;
    EXPECT_EQ(RapidjsonParser::parseListFolderResult(*buffer, items, total), 0);
    EXPECT_EQ(items.size(), 3u);

    // A length beyond the block is never followed.
    buffer->length = buffer->size + 1000;
    items.clear();
    EXPECT_NE(RapidjsonParser::parseListFolderResult(*buffer, items, total), 0);

    // A default-constructed buffer gives the same code as empty text.
    DATA_BUFFER_STRU empty;
    EXPECT_EQ(RapidjsonParser::parseListFolderResult(empty, items, total), 1);
}

}  // namespace
