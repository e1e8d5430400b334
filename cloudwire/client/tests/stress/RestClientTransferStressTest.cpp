/*
 * Sends a generated file through the client's multipart upload and ranged download, then compares
 * the copy with the source. Parts are uploaded one after another from one open source file, and
 * their numbers are collected for the call that completes the upload. Only then is a download
 * address requested and the ranges fetched. The source handle stays open throughout, because the
 * final comparison reads it again.
 */
#include <cstdio>
#include <cstring>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "cloudwire/client/tests/TransferFiles.h"
#include "tools/testkit/RestClientCloudTest.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TempDir.h"

namespace {

using testkit::RestClientCloudTest;
using transfertest::FileSource;
using transfertest::readFromFile;
using transfertest::writeToFile;

class RestClientTransferStressTest : public RestClientCloudTest {};

// A 1 GiB file (reduced: 32 MiB) goes up in parts read from disk and comes back in ranges written
// to disk, byte for byte; neither side of the client holds more than a block of libcurl at a time.
TEST_F(RestClientTransferStressTest, AGibibyteGoesUpInPartsAndComesBackIdentical) {
    const int64_t kBlock = int64_t(8) << 20;
    // Both sizes must be whole multiples of kBlock and kPart, since every loop below steps by full
    // blocks or parts. 1 GiB makes 16 parts of 64 MiB, and 32 MiB makes 4 parts of 8 MiB.
    const int64_t kSize = testkit::stressSize(int64_t(1) << 30, int64_t(32) << 20);
    const int64_t kPart = testkit::stressSize(int64_t(64) << 20, int64_t(8) << 20);
    const std::string source = work.sub("big.src");
    const std::string back = work.sub("big.back");
    {
        std::FILE* out = std::fopen(source.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        // The fixed seed yields the same file on every run, so a mismatch can be reproduced.
        std::mt19937_64 random(42);
        std::vector<uint64_t> block(static_cast<size_t>(kBlock) / sizeof(uint64_t));
        for (int64_t written = 0; written < kSize; written += kBlock) {
            for (auto& word : block) word = random();
            ASSERT_EQ(std::fwrite(block.data(), 1, static_cast<size_t>(kBlock), out), size_t(kBlock));
        }
        std::fclose(out);
    }
    FileItem existing;
    UploadInfo info;
    ASSERT_EQ(client->preUpload(transfertest::fileRequest(kAlice, "big.bin", kSize), existing, info, ""), 0);
    std::FILE* in = std::fopen(source.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::list<int> partIds;
    // Part numbers start at 1 while offsets start at 0: part 2 begins at kPart.
    for (int64_t at = 0, part = 1; at < kSize; at += kPart, ++part) {
        FileSource src{in, at};
        ASSERT_EQ(client->partUpload(info.uploadUrl, static_cast<int>(part), kPart, readFromFile, &src,
                                     nullptr, nullptr),
                  0)
            << part;
        partIds.push_back(static_cast<int>(part));
    }
    ASSERT_EQ(client->partUploadComplete(info.uploadUrl, partIds), 0);

    std::string url;
    ASSERT_EQ(client->getDownloadUrl(kAlice, info.fileId, url), 0);
    std::FILE* out = std::fopen(back.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    for (int64_t at = 0; at < kSize; at += kPart) {
        ASSERT_EQ(client->downloadFile(url, at, kPart, writeToFile, out, nullptr, nullptr), 0) << at;
    }
    // Closing flushes what stdio still buffers; without it the second handle could see a shorter
    // file.
    std::fclose(out);

    std::FILE* again = std::fopen(back.c_str(), "rb");
    ASSERT_NE(again, nullptr);
    std::vector<char> x(static_cast<size_t>(kBlock)), y(static_cast<size_t>(kBlock));
    // The uploads moved this handle, so it returns to the start before the comparison.
    std::fseek(in, 0, SEEK_SET);
    int64_t compared = 0;
    while (true) {
        const size_t n = std::fread(x.data(), 1, x.size(), in);
        const size_t m = std::fread(y.data(), 1, y.size(), again);
        ASSERT_EQ(n, m) << "at " << compared;
        if (n == 0) break;
        ASSERT_EQ(std::memcmp(x.data(), y.data(), n), 0) << "at " << compared;
        compared += static_cast<int64_t>(n);
    }
    std::fclose(again);
    std::fclose(in);
    // Guards against two files that match each other but are both too short.
    EXPECT_EQ(compared, kSize);
}

}  // namespace
