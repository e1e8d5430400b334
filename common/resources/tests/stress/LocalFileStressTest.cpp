// Acceptance runs of the local file objects at full size with ZIVRA_STRESS_FULL=1 (CTest label
// stress), reduced otherwise.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/resources/FileInfoMask.h"
#include "common/resources/LocalFile.h"
#include "common/resources/LocalMappingFile.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TempDrives.h"

namespace {

// Each test gets its own drive C, on which the C: paths below are resolved, also in the forked
// child, which inherits the setting.
class LocalFileStressTest : public ::testing::Test {
protected:
    testkit::TempDrives drives{"C"};
};

// The content of byte i of the test pattern: fixed by position, so that any process can work out
// the expected digest.
uint8_t patternByte(uint64_t i) {
    // The product wraps at 64 bits, which is defined for unsigned types. The shifts then fold high
    // bits into the low byte that is kept, so data written at a wrong offset shows up in the
    // digest.
    uint64_t x = i * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    return static_cast<uint8_t>(x ^ (x >> 17));
}

// Works in pieces of 1 MiB, so memory use does not grow with the file. The result is the 32 raw
// digest bytes, not hex text.
std::string sha256OfPattern(uint64_t size) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    std::vector<uint8_t> chunk(1 << 20);
    for (uint64_t at = 0; at < size; at += chunk.size()) {
        // The last piece may be shorter; the step by a whole chunk then passes the size and ends
        // the loop.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - at));
        for (size_t j = 0; j < n; ++j) chunk[j] = patternByte(at + j);
        EVP_DigestUpdate(context, chunk.data(), n);
    }
    unsigned char digest[32];
    unsigned length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    return std::string(reinterpret_cast<char*>(digest), length);
}

// Reads the file back through LocalFile::read in 4 MiB steps.
std::string sha256ThroughLocalFile(const std::wstring& path, uint64_t& bytes) {
    Path p;
    p.localPath = path;
    LocalFile file(p, nullptr);
    // The count doubles as the offset of the next read, so short reads are continued where they
    // stopped.
    bytes = 0;
    // An empty string cannot equal a 32-byte digest, so a failed open also fails the comparison.
    if (file.open(0) != 0) return std::string();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    std::vector<uint8_t> chunk(4 << 20);
    for (;;) {
        const int32_t n =
            file.read(static_cast<int64_t>(bytes), static_cast<uint32_t>(chunk.size()), chunk.data());
        // End of file and a read error both stop here; after an error the byte count falls short,
        // which the caller's size check catches.
        if (file.lastError != 0 || n <= 0) break;
        EVP_DigestUpdate(context, chunk.data(), static_cast<size_t>(n));
        bytes += static_cast<uint64_t>(n);
    }
    unsigned char digest[32];
    unsigned length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    return std::string(reinterpret_cast<char*>(digest), length);
}

// 8 threads fill a file through one mapped writer with non-overlapping blocks at random unaligned
// offsets; the writing process is killed right after the last write returns, and this process
// reads the file back.
TEST_F(LocalFileStressTest, MappedWritesSurviveTheWriterBeingKilled) {
    const uint64_t size = testkit::stressSize<uint64_t>(1ull << 30, 48ull << 20);
    const uint64_t maxBlock = 10ull << 20;
    // The fixed seed repeats the same blocks on each run.
    std::mt19937_64 random(20240611);
    std::vector<std::pair<uint64_t, uint32_t>> blocks;
    for (uint64_t at = 0; at < size;) {
        // Each block starts where the last one ended and is cut at the end of the file, so the
        // blocks cover it without gap or overlap.
        const uint64_t length = std::min<uint64_t>(size - at, 1 + random() % maxBlock);
        blocks.emplace_back(at, static_cast<uint32_t>(length));
        at += length;
    }
    std::shuffle(blocks.begin(), blocks.end(), random);

    int done[2];
    ASSERT_EQ(0, pipe(done));
    // The fork comes before any writer thread exists, and the child gets its own copy of the block
    // list.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(done[0]);
        const std::wstring target = L"C:\\big.bin";
        // _exit skips the exit handlers and buffered output inherited from the test process. The
        // different codes tell in the wait status which step failed.
        if (LocalFile::create(target, static_cast<int64_t>(size)) != 0) _exit(2);
        Path path;
        path.localPath = target;
        LocalMappingFile file(path, nullptr);
        FILE_DIR_INFO info;
        info.size = static_cast<int64_t>(size);
        file.setInfo(info, FIELD_SIZE);
        if (file.open(1) != 0) _exit(3);
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> writers;
        for (int t = 0; t < 8; ++t) {
            writers.emplace_back([&] {
                std::vector<uint8_t> buffer;
                // The atomic increment hands each block to exactly one thread.
                for (size_t i = next++; i < blocks.size(); i = next++) {
                    buffer.resize(blocks[i].second);
                    for (uint32_t j = 0; j < blocks[i].second; ++j)
                        buffer[j] = patternByte(blocks[i].first + j);
                    const int32_t n =
                        file.write(buffer.data(), blocks[i].second, static_cast<int64_t>(blocks[i].first));
                    if (n != static_cast<int32_t>(blocks[i].second)) failed = true;
                }
            });
        }
        for (auto& writer : writers) writer.join();
        const char answer = failed ? '0' : '1';
        if (write(done[1], &answer, 1) != 1) _exit(4);
        // The child stays here with the file object still open, so no destructor gets a chance to
        // finish the writing before the kill.
        for (;;) pause();
    }
    // Without closing this end the read below would block for good if the child exited without an
    // answer; now it returns 0.
    close(done[1]);
    char answer = 0;
    const ssize_t got = read(done[0], &answer, 1);
    kill(child, SIGKILL);
    close(done[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_EQ(1, got) << "the writer ended early with status " << status;
    ASSERT_EQ('1', answer);
    // Confirms that the child died by the signal and did not leave by itself.
    ASSERT_TRUE(WIFSIGNALED(status));

    uint64_t bytes = 0;
    const std::string actual = sha256ThroughLocalFile(L"C:\\big.bin", bytes);
    EXPECT_EQ(size, bytes);
    // Compared as a plain condition so that a mismatch does not print raw digest bytes.
    EXPECT_TRUE(actual == sha256OfPattern(size)) << "content differs after " << blocks.size() << " blocks";
    RecordProperty("bytes", std::to_string(size));
    RecordProperty("blocks", std::to_string(blocks.size()));
}

}  // namespace
