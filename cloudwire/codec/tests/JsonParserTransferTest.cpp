/*
 * Runs transfer replies through their readers, first as a table in which a row pairs a JSON text
 * with a check that parses and compares, then as a set of damaged or extreme texts. The table loop
 * builds the buffer, names the row and guards against exceptions; the choice of reader and the
 * seeding of outputs sit in the checks. Readers differ in what they do with old contents: parts
 * are appended, the batch lists are replaced, and separately read addresses stay unless a text
 * arrives.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::reply;

// 1970-01-01 in 100 ns units counted from 1601. A millisecond is 10000 units, so 1000 gives kEpoch
// + 10000000 and -1 gives kEpoch - 10000.
constexpr int64_t kEpoch = 116444736000000000LL;

struct Case {
    const char* name;
    std::string text;
    // A failed ASSERT inside a check returns from that check only; the loop goes on to the next
    // row.
    std::function<void(DATA_BUFFER_STRU&)> check;
};

TEST(JsonParserTransferTest, Replies) {
    const Case cases[] = {
        {"upload info", R"({"fileId":42,"uploadUrl":"http://u"})",
         [](DATA_BUFFER_STRU& b) {
             UploadInfo info;
             ASSERT_EQ(JsonParser::parseUploadInfo(b, info), 0);
             EXPECT_EQ(info.fileId, 42);
             EXPECT_EQ(info.uploadUrl, "http://u");
         }},
        {"upload info negative id", R"({"fileId":-42})",
         [](DATA_BUFFER_STRU& b) {
             UploadInfo info;
             // The reply has no uploadUrl, and this reader then clears the old text; the negative
             // fileId becomes 0.
             info.uploadUrl = "old";
             ASSERT_EQ(JsonParser::parseUploadInfo(b, info), 0);
             EXPECT_EQ(info.fileId, 0);
             EXPECT_EQ(info.uploadUrl, "");
         }},
        {"upload and download address", R"({"uploadUrl":"http://up","downloadUrl":"http://down"})",
         [](DATA_BUFFER_STRU& b) {
             std::string up, down;
             JsonParser::parseUploadUrl(b, up);
             EXPECT_EQ(JsonParser::parseDownloadInfo(b, down), 0);
             EXPECT_EQ(up, "http://up");
             EXPECT_EQ(down, "http://down");
         }},
        {"addresses missing", R"({"uploadUrl":5})",
         [](DATA_BUFFER_STRU& b) {
             // Here 5 is no text and downloadUrl is absent, so both strings keep what they held,
             // unlike the uploadUrl of parseUploadInfo.
             std::string up = "keep", down = "keep";
             JsonParser::parseUploadUrl(b, up);
             EXPECT_EQ(JsonParser::parseDownloadInfo(b, down), 0);
             EXPECT_EQ(up, "keep");
             EXPECT_EQ(down, "keep");
         }},
        {"parts",
         R"({"parts":[{"partId":1,"size":5},{"partId":"7","size":3000000000},{"partId":3,"size":-1},null,{"size":2.5}]})",
         [](DATA_BUFFER_STRU& b) {
             // One seeded part plus five elements gives six, null included. Element n of the
             // reply, counted from 1, is parts[n].
             std::vector<PartInfo> parts(1);
             ASSERT_EQ(JsonParser::parsePartInfo(b, parts), 0);
             ASSERT_EQ(parts.size(), 6u);
             EXPECT_EQ(parts[1].partId, 1);
             EXPECT_EQ(parts[1].size, 5);
             EXPECT_EQ(parts[2].partId, 0);  // a string is not an integer
             // Parts of 2 GiB and more keep their size.
             EXPECT_EQ(parts[2].size, 3000000000LL);
             EXPECT_EQ(parts[3].size, -1);
             EXPECT_EQ(parts[4].partId, 0);
             EXPECT_EQ(parts[5].size, 0);
         }},
        {"parts not an array", R"({"parts":{"partId":1}})",
         [](DATA_BUFFER_STRU& b) {
             std::vector<PartInfo> parts;
             ASSERT_EQ(JsonParser::parsePartInfo(b, parts), 0);
             EXPECT_TRUE(parts.empty());
         }},
        {"batch full",
         R"({"uploadUrlList":[{"name":"a","fileId":-7,"uploadUrl":"u"}],
             "uploadedList":[{"id":1,"size":2,"parent":3,"ownedBy":4,"createdBy":5,"type":1,"versions":2,"name":"b",
                              "objectId":"o","status":true,"modifiedAt":1000,"contentCreatedAt":-1,"isShare":true,
                              "isEncrypt":true,"sha1":"s"},
                             {"status":1}],
             "failedList":[{"name":"c","exception":{"type":"t","code":404,"message":"m","requestId":null}},{"name":"d"}]})",
         [](DATA_BUFFER_STRU& b) {
             BatchPreUploadResponse r;
             r.uploadUrlList.resize(3);  // replaced, not appended to
             ASSERT_EQ(JsonParser::parseBatchPreUploadInfo(b, r), 0);
             ASSERT_EQ(r.uploadUrlList.size(), 1u);
             EXPECT_EQ(r.uploadUrlList.front().name, "a");
             // Negative ids pass in this list, whereas parseUploadInfo turns them into 0.
             EXPECT_EQ(r.uploadUrlList.front().fileId, -7);
             EXPECT_EQ(r.uploadUrlList.front().uploadUrl, "u");
             ASSERT_EQ(r.uploadedList.size(), 2u);
             const FileItem& f = r.uploadedList[0];
             EXPECT_EQ(f.id, 1);
             EXPECT_EQ(f.size, 2);
             EXPECT_EQ(f.parent, 3);
             EXPECT_EQ(f.ownedBy, 4);
             EXPECT_EQ(f.createdBy, 5);
             EXPECT_EQ(f.type, 1);
             EXPECT_EQ(f.versions, 2);
             EXPECT_EQ(f.name, "b");
             EXPECT_EQ(f.objectId, "o");
             EXPECT_EQ(f.status, 1);
             EXPECT_EQ(f.createdAt, kEpoch);  // a missing time is 1970-01-01
             EXPECT_EQ(f.modifiedAt, kEpoch + 10000000);
             EXPECT_EQ(f.contentCreatedAt, kEpoch - 10000);
             EXPECT_TRUE(f.isShare);
             EXPECT_TRUE(f.isEncrypt);
             EXPECT_FALSE(f.isSync);
             EXPECT_EQ(f.fingerprint.algorithm, Fingerprint::NONE);  // not read here
             EXPECT_EQ(f.author, 1);
             EXPECT_EQ(r.uploadedList[1].status, 0);  // a number is not the boolean true
             ASSERT_EQ(r.failedList.size(), 2u);
             const FailedInfo& x = r.failedList.front();
             EXPECT_EQ(x.name, "c");
             EXPECT_EQ(x.exception.type, "t");
             // The code arrives as the number 404 and is kept as text; a null requestId and a
             // missing exception give empty text.
             EXPECT_EQ(x.exception.code, "404");
             EXPECT_EQ(x.exception.message, "m");
             EXPECT_EQ(x.exception.requestId, "");
             EXPECT_EQ(r.failedList.back().exception.code, "");
         }},
        {"batch only uploaded", R"({"uploadedList":[]})",
         [](DATA_BUFFER_STRU& b) {
             BatchPreUploadResponse r;
             // Filled beforehand to show that lists missing from the reply are emptied too.
             r.uploadUrlList.resize(2);
             r.failedList.resize(2);
             r.uploadedList.resize(2);
             ASSERT_EQ(JsonParser::parseBatchPreUploadInfo(b, r), 0);
             EXPECT_TRUE(r.uploadUrlList.empty());
             EXPECT_TRUE(r.uploadedList.empty());
             EXPECT_TRUE(r.failedList.empty());
         }},
        {"batch lists of the wrong kind",
         R"({"uploadUrlList":{"a":1},"uploadedList":"x","failedList":[1,[2],"s"]})",
         [](DATA_BUFFER_STRU& b) {
             BatchPreUploadResponse r;
             ASSERT_EQ(JsonParser::parseBatchPreUploadInfo(b, r), 0);
             EXPECT_TRUE(r.uploadUrlList.empty());
             EXPECT_TRUE(r.uploadedList.empty());
             // Elements that are not objects still yield an entry in this list, so 1, [2] and "s"
             // count as three.
             EXPECT_EQ(r.failedList.size(), 3u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = reply(c.text);
        EXPECT_NO_THROW(c.check(*buffer));
    }
}

TEST(JsonParserTransferTest, HostileRepliesNeverThrow) {
    // Empty and non-JSON text, roots that are not objects, deep nesting, 30000 unclosed braces, a
    // number beyond the range of double and a time whose scaling by 10000 would not fit 64 bits.
    // What is checked is the result code and that the address stays, not the parsed fields.
    const std::string hostile[] = {
        "",
        "<html>",
        "[]",
        "7",
        codectest::deepArrays(30000),
        std::string(30000, '{'),
        "{\"parts\":[" + codectest::deepArrays(3000) + "]}",
        "{\"uploadedList\":[{\"id\":1e999,\"createdAt\":9223372036854775807}]}",
        "{\"failedList\":[{\"exception\":[1]}],\"uploadUrlList\":[{\"fileId\":{}}]}",
        "{\"parts\":[{\"size\":",
    };
    for (const std::string& text : hostile) {
        // Shortened because some texts run to 30000 characters and more.
        SCOPED_TRACE(text.substr(0, 60));
        auto b = reply(text);
        // One expected code serves four readers, so they must agree on which texts are unreadable.
        const int want = codectest::unreadable::resultFor(text);
        UploadInfo info;
        BatchPreUploadResponse batch;
        std::string address = "a";
        std::vector<PartInfo> parts;
        EXPECT_EQ(JsonParser::parseUploadInfo(*b, info), want);
        EXPECT_EQ(JsonParser::parseBatchPreUploadInfo(*b, batch), want);
        EXPECT_EQ(JsonParser::parsePartInfo(*b, parts), want);
        EXPECT_EQ(JsonParser::parseDownloadInfo(*b, address), want);
        // Its effect shows only in the address: no text above has an uploadUrl or downloadUrl at
        // its root, so "a" has to survive both readers.
        JsonParser::parseUploadUrl(*b, address);
        EXPECT_EQ(address, "a");
    }
}

}  // namespace
