// The buffer functions are internal to the library; the codec tests link their own copy of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cloudwire/codec/BufferCallbacks.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/codec/RequestParam.h"

namespace {

TEST(DataBufferTest, DefaultBufferIsEmptyAndOwnsNothing) {
    DATA_BUFFER_STRU b;
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(b.file, nullptr);
    EXPECT_EQ(b.release, nullptr);
}

TEST(DataBufferTest, MallocBufferIsZeroFilled) {
    Malloc_Buffer b(65536);
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.size, 65536);
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(b.release, &free);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(b.data[i], 0) << i;
}

TEST(DataBufferTest, NegativeMallocSizeIsAFailedAllocation) {
    Malloc_Buffer b(-1);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.release, nullptr);
}

TEST(DataBufferTest, StringToDataBufferCountsTheClosingZero) {
    struct Case {
        std::string text;
    } cases[] = {{""}, {"a"}, {"{\"k\":1}"}, {std::string(100000, 'x')}};
    for (const Case& c : cases) {
        DATA_BUFFER_STRU b;
        b.length = 7;  // left as it is
        ASSERT_EQ(stringToDataBuffer(c.text, b), 0);
        EXPECT_EQ(b.size, static_cast<int64_t>(c.text.size() + 1));
        EXPECT_EQ(b.length, 7);
        EXPECT_EQ(b.release, &free);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data)), c.text);
        EXPECT_EQ(b.data[c.text.size()], 0);
    }
}

TEST(DataBufferTest, ReplyTextStopsAtTheFirstZeroAndNeverPassesSize) {
    DATA_BUFFER_STRU none;
    EXPECT_EQ(replyText(none), "");

    Malloc_Buffer b(8);
    std::memcpy(b.data, "ab\0cd", 5);
    b.length = 5;
    EXPECT_EQ(replyText(b), "ab");

    // A block without any zero byte is read up to its size only.
    unsigned char raw[4] = {'w', 'x', 'y', 'z'};
    DATA_BUFFER_STRU borrowed;
    borrowed.data = raw;
    borrowed.size = 4;
    borrowed.length = 4;
    EXPECT_EQ(replyText(borrowed), "wxyz");
    borrowed.data = nullptr;
}

TEST(DataBufferTest, DestructorReleasesOnlyOwnedBlocks) {
    static int released = 0;
    released = 0;
    unsigned char raw[4];
    {
        DATA_BUFFER_STRU b;
        b.data = raw;
        b.size = 4;
    }
    EXPECT_EQ(released, 0);
    {
        DATA_BUFFER_STRU b;
        b.data = raw;
        b.release = [](void*) { ++released; };
    }
    EXPECT_EQ(released, 1);
}

// Appending: each step appends a chunk; the buffer must hold everything so far followed by a zero.
TEST(BufferCallbacksTest, AppendKeepsAClosingZeroAcrossGrowth) {
    struct Case {
        int initialSize;
        std::vector<std::string> chunks;
    } cases[] = {
        {16, {"0123456789abcde"}},           // exactly fills: must grow for the zero
        {16, {"0123456789abcdef"}},          // larger than the free room
        {1, {"a", "b", "c", "d"}},           // grows repeatedly
        {0, {"x"}},                          // a zero-sized block still takes bytes
        {65536, {std::string(70000, 'q')}},  // one block bigger than the whole buffer
        {64, {"", "abc", ""}},               // empty chunks change nothing
    };
    for (const Case& c : cases) {
        Malloc_Buffer b(c.initialSize);
        std::string expected;
        for (const std::string& chunk : c.chunks) {
            const int r = appendToBufferCallback(chunk.data(), static_cast<unsigned>(chunk.size()), &b);
            ASSERT_EQ(r, static_cast<int>(chunk.size()));
            expected += chunk;
            ASSERT_EQ(b.length, static_cast<int64_t>(expected.size()));
            ASSERT_GT(b.size, b.length) << "no room left for the closing zero";
            ASSERT_EQ(b.data[b.length], 0);
            ASSERT_EQ(std::string(reinterpret_cast<char*>(b.data), b.length), expected);
        }
        EXPECT_EQ(replyText(b), expected);
    }
}

TEST(BufferCallbacksTest, AppendGrowsToTwiceSizePlusCount) {
    Malloc_Buffer b(10);
    const std::string chunk(10, 'z');
    ASSERT_EQ(appendToBufferCallback(chunk.data(), 10, &b), 10);
    EXPECT_EQ(b.size, 40);
}

// A reply in memory grows up to its bound and not a byte past it: the reply is then refused whole
// and what the buffer held of it is freed at once.
TEST(BufferCallbacksTest, AppendStopsAtTheBoundAndFreesTheReply) {
    Malloc_Buffer b(65536);
    const std::string chunk(1024 * 1024, 'j');
    for (int64_t taken = 0; taken < kMaxReplyBytes; taken += static_cast<int64_t>(chunk.size()))
        ASSERT_EQ(appendToBufferCallback(chunk.data(), static_cast<unsigned>(chunk.size()), &b),
                  static_cast<int>(chunk.size()));
    EXPECT_EQ(b.length, kMaxReplyBytes);
    EXPECT_LE(b.size, kMaxReplyBytes + 1) << "never more room than the largest reply needs";
    const char one = 'x';
    EXPECT_EQ(appendToBufferCallback(&one, 1, &b), -2063);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(appendToBufferCallback(&one, 1, &b), 0) << "nothing more is taken";
    // One block past the bound at once is refused the same way.
    Malloc_Buffer whole(16);
    whole.length = 0;
    const std::string big(static_cast<size_t>(kMaxReplyBytes) + 1, 'b');
    EXPECT_EQ(appendToBufferCallback(big.data(), static_cast<unsigned>(big.size()), &whole), -2063);
}

TEST(BufferCallbacksTest, AppendRefusals) {
    char byte = 'a';
    Malloc_Buffer b(4);
    DATA_BUFFER_STRU empty;
    EXPECT_EQ(appendToBufferCallback(nullptr, 1, &b), -1000);
    EXPECT_EQ(appendToBufferCallback(&byte, 1, nullptr), -1000);
    EXPECT_EQ(appendToBufferCallback(&byte, 1, &empty), 0);
    // A block too large to report through the int result is refused, not cut short.
    EXPECT_EQ(appendToBufferCallback(&byte, 0x80000000u, &b), -9201);
    EXPECT_EQ(b.length, 0);
    // A size so large that doubling it overflows is refused before any allocation.
    DATA_BUFFER_STRU huge;
    unsigned char raw[2] = {0, 0};
    huge.data = raw;
    huge.size = INT64_MAX - 1;
    huge.length = INT64_MAX - 1;
    EXPECT_EQ(appendToBufferCallback(&byte, 1, &huge), -9201);
    huge.data = nullptr;
    // A length beyond the size is a corrupt buffer.
    Malloc_Buffer corrupt(4);
    corrupt.length = 9;
    EXPECT_EQ(appendToBufferCallback(&byte, 1, &corrupt), -1000);
}

TEST(BufferCallbacksTest, ReadServesTheBodyInSteps) {
    DATA_BUFFER_STRU body;
    ASSERT_EQ(stringToDataBuffer("abcdefg", body), 0);  // size 8 with the zero
    struct Step {
        unsigned ask;
        int got;
        std::string bytes;
    } steps[] = {{3, 3, "abc"}, {0, 0, ""}, {10, 5, std::string("defg\0", 5)}, {10, 0, ""}};
    for (const Step& s : steps) {
        char out[16] = {};
        ASSERT_EQ(readFromBufferCallback(out, s.ask, &body), s.got);
        EXPECT_EQ(std::string(out, s.got), s.bytes);
    }
    char out[4];
    EXPECT_EQ(readFromBufferCallback(nullptr, 1, &body), -1000);
    EXPECT_EQ(readFromBufferCallback(out, 1, nullptr), -1000);
    DATA_BUFFER_STRU empty;
    EXPECT_EQ(readFromBufferCallback(out, 1, &empty), 0);
}

TEST(BufferCallbacksTest, WriteToFileWritesThroughTheFile) {
    char byte = 'a';
    DATA_BUFFER_STRU noFile;
    EXPECT_EQ(writeToFileCallback(&byte, 1, &noFile), 0);
    EXPECT_EQ(writeToFileCallback(nullptr, 1, &noFile), -1000);
    EXPECT_EQ(writeToFileCallback(&byte, 1, nullptr), -1000);

    DATA_BUFFER_STRU sink;
    sink.file = std::tmpfile();
    ASSERT_NE(sink.file, nullptr);
    EXPECT_EQ(writeToFileCallback("hello", 5, &sink), 5);
    EXPECT_EQ(writeToFileCallback(" world", 6, &sink), 6);
    std::rewind(sink.file);
    char back[32] = {};
    EXPECT_EQ(std::fread(back, 1, sizeof back, sink.file), 11u);
    EXPECT_STREQ(back, "hello world");
    std::fclose(sink.file);
}

TEST(BufferCallbacksTest, SeekMovesWithinTheBody) {
    struct Case {
        int64_t start;
        int64_t offset;
        int origin;
        int result;
        int64_t position;  // after the call
    } cases[] = {
        {5, 3, 0, 0, 3},  {5, 2, 1, 0, 7},         {5, -10, 2, 0, 0},       {5, 0, 2, 0, 10},
        {5, 11, 0, 1, 5}, {5, -6, 1, 1, 5},        {5, 1, 2, 1, 5},         {5, 0, 3, 2, 5},
        {5, 0, -1, 2, 5}, {5, INT64_MAX, 1, 1, 5}, {5, INT64_MIN, 1, 1, 5},
    };
    for (const Case& c : cases) {
        DATA_BUFFER_STRU body;
        unsigned char raw[10] = {};
        body.data = raw;
        body.size = 10;
        body.length = c.start;
        RequestParam param;
        param.bodyBuffer = &body;
        EXPECT_EQ(curlSeekCallback(&param, c.offset, c.origin), c.result) << c.offset << " " << c.origin;
        EXPECT_EQ(body.length, c.position);
        body.data = nullptr;
    }
    RequestParam noBody;
    EXPECT_EQ(curlSeekCallback(&noBody, 0, 0), 2);
    EXPECT_EQ(curlSeekCallback(nullptr, 0, 0), 2);
}

TEST(BufferCallbacksTest, RequestParamStartsEmptyWithoutMethod) {
    RequestParam p;
    EXPECT_EQ(p.replyBuffer, nullptr);
    EXPECT_EQ(p.bodyBuffer, nullptr);
    EXPECT_EQ(p.progressData, nullptr);
    EXPECT_EQ(p.headerRecord, nullptr);
    EXPECT_EQ(p.readFunction, nullptr);
    EXPECT_EQ(p.writeFunction, nullptr);
    EXPECT_EQ(p.progressFunction, nullptr);
    EXPECT_EQ(p.method, -1);
    // The callbacks fit the fields they are meant for.
    p.readFunction = readFromBufferCallback;
    p.writeFunction = appendToBufferCallback;
    p.writeFunction = writeToFileCallback;
}

}  // namespace
