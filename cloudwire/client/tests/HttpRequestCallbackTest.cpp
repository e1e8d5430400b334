/*
 * Calls the three libcurl callbacks and the two header helpers directly, with no connection
 * involved. RequestParam is the shared link: each callback gets it as its last argument and finds
 * there the buffer and function to work with. The write and header sides answer with the bytes
 * taken, where zero for a non-empty block makes libcurl stop, and the read side answers with the
 * bytes supplied, where zero means the body has ended.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "cloudwire/client/HttpRequest.h"
#include "tools/testkit/RestClientCloudTest.h"

namespace {

// A negative answer cast straight to size_t would become a huge count, so the callback has to turn
// it into zero itself.
int refuseAll(const void*, unsigned, DATA_BUFFER_STRU*) { return -9201; }
// Accepts whatever it is given, so a zero in the cases that use it can come only from the
// callback's own checks.
int takeAll(const void*, unsigned count, DATA_BUFFER_STRU*) { return static_cast<int>(count); }

TEST(HttpRequestCallbacks, WriteSideTurnsRefusalsIntoZero) {
    char bytes[8] = "abcdefg";
    Malloc_Buffer reply(16);
    RequestParam param;
    param.replyBuffer = &reply;
    struct Case {
        ReplyWriteFunction function;
        bool withParam;
        char* bytes;
        size_t expected;
    } cases[] = {
        {testkit::appendReply, true, bytes, 7},  // taken, and appended to the buffer
        {refuseAll, true, bytes, 0},             // a negative answer stops the transfer
        {takeAll, false, bytes, 0},              // no param
        {takeAll, true, nullptr, 0},             // no bytes
        {nullptr, true, bytes, 0},               // no write function
    };
    for (const Case& c : cases) {
        param.writeFunction = c.function;
        EXPECT_EQ(curlWriteCallback(c.bytes, 1, 7, c.withParam ? &param : nullptr), c.expected);
    }
    // Only the first case stores anything, so the length is still 7 after the four refused calls.
    EXPECT_EQ(reply.length, 7);
    EXPECT_STREQ(reinterpret_cast<char*>(reply.data), "abcdefg");
}

TEST(HttpRequestCallbacks, ReadSideServesTheBodyUntilItIsDone) {
    std::string text = "0123456789";
    DATA_BUFFER_STRU body;
    body.data = reinterpret_cast<unsigned char*>(&text[0]);
    body.size = 10;
    RequestParam param;
    param.bodyBuffer = &body;
    param.readFunction = testkit::serveBody;
    char out[8] = {};
    EXPECT_EQ(curlReadCallback(out, 1, 4, &param), 4u);
    EXPECT_EQ(std::string(out, 4), "0123");
    // Room is size times count: 2 * 4 = 8 bytes are offered, 6 remain after the first 4, and 6 is
    // the answer.
    EXPECT_EQ(curlReadCallback(out, 2, 4, &param), 6u);
    EXPECT_EQ(std::string(out, 6), "456789");
    EXPECT_EQ(curlReadCallback(out, 1, 8, &param), 0u);
    param.readFunction = nullptr;
    // The position goes back to the start, so the zero below comes from the absent read function
    // and not from a finished body.
    body.length = 0;
    EXPECT_EQ(curlReadCallback(out, 1, 8, &param), 0u);
    EXPECT_EQ(curlReadCallback(out, 1, 8, nullptr), 0u);
}

TEST(HttpRequestCallbacks, HeaderSideKeepsLinesUntilDone) {
    HeaderBuffer headers;
    RequestParam param;
    param.headerRecord = &headers;
    char line[] = "HTTP/1.1 200 OK\r\n";
    EXPECT_EQ(curlHeaderCallback(line, 1, std::strlen(line), &param), std::strlen(line));
    char withZero[] = {'X', '-', 'a', ':', ' ', '1', '\0', 'z', '\r', '\n'};
    // The full 10 bytes are reported as taken although fewer are kept, because libcurl treats any
    // other count as an error.
    EXPECT_EQ(curlHeaderCallback(withZero, 1, sizeof(withZero), &param), sizeof(withZero));
    EXPECT_EQ(headers.text, "HTTP/1.1 200 OK\r\nX-a: 1");  // the text stops at the zero byte
    // Once the record is done, a late line is still acknowledged in full but no longer stored.
    headers.done = true;
    char late[] = "Trailer: x\r\n";
    EXPECT_EQ(curlHeaderCallback(late, 1, std::strlen(late), &param), std::strlen(late));
    EXPECT_EQ(headers.text, "HTTP/1.1 200 OK\r\nX-a: 1");
    param.headerRecord = nullptr;
    EXPECT_EQ(curlHeaderCallback(late, 1, std::strlen(late), &param), 0u);
}

struct SplitCase {
    std::string line;
    int result;
    std::string name;
    std::string value;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.line; }

class HeaderLines : public testing::TestWithParam<SplitCase> {};

TEST_P(HeaderLines, SplitAtTheFirstColonOnly) {
    // The dashes are markers: a line without a colon must leave both outputs untouched, so they
    // are expected back in the -1000 cases.
    std::string name = "-", value = "-";
    EXPECT_EQ(splitHeaderLine(GetParam().line, name, value), GetParam().result);
    EXPECT_EQ(name, GetParam().name);
    EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Lines, HeaderLines,
                         testing::Values(SplitCase{"Date: Thu, 03 Nov 2011 02:27:39 GMT", 0, "Date",
                                                   " Thu, 03 Nov 2011 02:27:39 GMT"},
                                         SplitCase{"x-network-type:2", 0, "x-network-type", "2"},
                                         SplitCase{"Empty:", 0, "Empty", ""},
                                         SplitCase{"HTTP/1.1 200 OK", -1000, "-", "-"},
                                         SplitCase{"", -1000, "-", "-"}));

TEST(HttpRequestHeaders, PlainNamesAreExactAndCaseSensitive) {
    for (const char* name : {"Content-Type", "Date", "Authorization", "Content-Length", "Vary",
                             "Transfer-Encoding", "Range", "Connection"}) {
        EXPECT_TRUE(isPlainHeaderName(name)) << name;
    }
    // A difference in case alone is enough to fall outside the plain set.
    for (const char* name : {"content-type", "x-device-sn", "Accept", ""})
        EXPECT_FALSE(isPlainHeaderName(name)) << name;
}

}  // namespace
