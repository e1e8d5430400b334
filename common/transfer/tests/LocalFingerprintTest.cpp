// Content fingerprints of local files beside the openssl tool's digests of the same bytes, around
// the block rule and the read chunk; failures, sharing and cancels.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <thread>

#include "common/foundation/CQorvTask.h"
#include "common/foundation/Utility.h"
#include "common/transfer/LocalFingerprint.h"
#include "common/transfer/tests/TransferTestSupport.h"
#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "tools/testkit/TempDrives.h"

using transfertest::commandOutput;

namespace {

// The task is never pushed to a pool, so its body stays empty; the digest functions only look to
// it for the cancel state.
class Task : public CQorvTask {
public:
    void doTask() override {}
};

// The first field of "openssl dgst -r" over the file, or over its first `head` bytes.
std::string openssl(const std::string& digest, const std::string& file, int64_t head = -1) {
    const std::string command =
        head < 0 ? "openssl dgst -" + digest + " -r '" + file + "'"
                 : "head -c " + std::to_string(head) + " '" + file + "' | openssl dgst -" + digest + " -r";
    const std::string text = commandOutput(command);
    return text.substr(0, text.find(' '));
}

class LocalFingerprintTest : public ::testing::Test {
protected:
    std::wstring file(const std::wstring& name) const { return L"C:\\" + name; }
    std::string linux(const std::wstring& path) const { return zplat::windowsToLinuxPath(path); }

    testkit::TempDrives drives_{"C"};
};

TEST_F(LocalFingerprintTest, DigestsEqualOpensslAroundTheBlockRuleAndTheChunk) {
    // The sizes sit just below, on and just above each limit: 256 and 262144 for the block rule,
    // 4194304 for the read chunk. The last one, 9437185, is two full chunks and a remainder of
    // 1048577 bytes, so the digest must carry over several reads and end on a partial one.
    const int64_t sizes[] = {0,      1,      255,    256,     257,     300,     262143,
                             262144, 262145, 4194303, 4194304, 4194305, 9437185};
    for (int64_t size : sizes) {
        const std::wstring path = file(L"f" + std::to_wstring(size));
        ASSERT_TRUE(transfertest::writePatternFile(linux(path), size, static_cast<unsigned>(size)));
        Fingerprint sha1;
        sha1.algorithm = Fingerprint::SHA1;
        sha1.blockFingerprint = "kept";
        ASSERT_EQ(0, computeFingerprint(sha1, path, nullptr)) << size;
        EXPECT_EQ(sha1.fingerprint, openssl("sha1", linux(path))) << size;
        EXPECT_EQ(sha1.fingerprint.size(), 40u);
        EXPECT_EQ(sha1.blockFingerprint, "kept") << "SHA-1 has no block fingerprint";

        Fingerprint md5;
        md5.algorithm = Fingerprint::MD5;
        md5.blockFingerprint = "kept";
        ASSERT_EQ(0, hashFile(path, nullptr, md5));
        // Both results share one object, and the whole-file digest is checked only after this
        // call, so the block step must leave it as it was.
        ASSERT_EQ(0, computeBlockMD5(path, md5, 256, 262144));
        EXPECT_EQ(md5.fingerprint, openssl("md5", linux(path))) << size;
        // Up to 256 bytes there is no block digest and the old value stays. From 257 to 262144 it
        // covers the first 256 bytes, above that the first 262144. So size 262144 still uses 256
        // bytes, and 262145 uses 262144.
        if (size <= 256)
            EXPECT_EQ(md5.blockFingerprint, "kept") << size;
        else
            EXPECT_EQ(md5.blockFingerprint, openssl("md5", linux(path), size > 262144 ? 262144 : 256)) << size;
    }
}

TEST_F(LocalFingerprintTest, ArgumentsAndFilesThatGiveNoDigest) {
    ASSERT_TRUE(transfertest::writePatternFile(linux(file(L"x")), 10));
    // The algorithm is left at its default, which all three functions refuse with -1000 although
    // the file exists.
    Fingerprint none;
    EXPECT_EQ(-1000, computeFingerprint(none, file(L"x"), nullptr));
    EXPECT_EQ(-1000, hashFile(file(L"x"), nullptr, none));
    EXPECT_EQ(-1000, computeBlockMD5(file(L"x"), none, 256, 262144));
    Fingerprint sha1;
    sha1.algorithm = Fingerprint::SHA1;
    EXPECT_EQ(-1000, hashFile(L"", nullptr, sha1));
    EXPECT_EQ(-1000, computeBlockMD5(file(L"x"), sha1, 256, 262144)) << "only MD5 has a block fingerprint";
    // Failures of the file system come back as positive Windows codes, 2 for a missing file and 3
    // for a missing folder on the way, apart from the negative codes for bad arguments.
    EXPECT_EQ(2, hashFile(file(L"missing"), nullptr, sha1));
    EXPECT_EQ(3, hashFile(L"C:\\nofolder\\x", nullptr, sha1));
    EXPECT_TRUE(sha1.fingerprint.empty());
}

TEST_F(LocalFingerprintTest, AFileHeldWithoutReadSharingByAnotherProcessAnswers32) {
    const std::wstring path = file(L"held");
    ASSERT_TRUE(transfertest::writePatternFile(linux(path), 1000));
    // One pipe carries the child's report that it holds the file, the other the parent's word to
    // let go, so neither side relies on timing.
    int ready[2], release[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(release));
    const pid_t child = fork();
    // The child leaves only through _exit. Returning from the test body would run the fixture's
    // clean-up and the rest of the test program a second time.
    if (child == 0) {
        // Share mode 0 denies every other open. The handle is not closed by hand; it lasts until
        // the child process ends.
        HANDLE held = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        const char state = held == INVALID_HANDLE_VALUE ? 'n' : 'y';
        if (write(ready[1], &state, 1) != 1) _exit(2);
        char done;
        if (read(release[0], &done, 1) < 0) _exit(3);
        _exit(0);
    }
    char state = 0;
    ASSERT_EQ(1, read(ready[0], &state, 1));
    ASSERT_EQ(state, 'y');
    Fingerprint md5;
    md5.algorithm = Fingerprint::MD5;
    // 32 is the Windows sharing violation, passed on unchanged by both functions.
    EXPECT_EQ(32, hashFile(path, nullptr, md5));
    EXPECT_EQ(32, computeBlockMD5(path, md5, 256, 262144));
    EXPECT_TRUE(md5.fingerprint.empty());
    ASSERT_EQ(1, write(release[1], "x", 1));
    int status = 0;
    // The child must be gone before the last digest, because its exit is what gives up the handle.
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
    EXPECT_EQ(0, hashFile(path, nullptr, md5)) << "released";
}

TEST_F(LocalFingerprintTest, ACancelledTaskAnswers8023AndNoDigest) {
    ASSERT_TRUE(transfertest::writePatternFile(linux(file(L"c")), 5000000));
    Task task;
    // The cancel comes before the digest starts, so the outcome does not depend on timing.
    task.CancelTask();
    for (int algorithm : {0, 1}) {
        Fingerprint fingerprint;
        fingerprint.algorithm = algorithm;
        EXPECT_EQ(-8023, computeFingerprint(fingerprint, file(L"c"), &task));
        EXPECT_TRUE(fingerprint.fingerprint.empty());
        EXPECT_TRUE(fingerprint.blockFingerprint.empty());
    }
}

TEST_F(LocalFingerprintTest, ACancelDuringTheDigestEndsItWithinOneChunk) {
    // A pipe stands for the file, so the test knows how far the digest has read when it cancels.
    const std::string fifo = linux(file(L"pipe"));
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Once the digest gives up and closes its end, the next write would raise SIGPIPE and kill the
    // test program. Ignored, it makes write return -1, which ends the loop below.
    signal(SIGPIPE, SIG_IGN);
    Task task;
    std::atomic<int64_t> afterCancel{0};
    std::thread writer([&] {
        // Opening a FIFO for writing blocks until a reader opens it, so this needs its own thread
        // while hashFile opens the other end.
        const int fd = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        std::string block(65536, 'p');
        // 16 blocks of 65536 bytes are 1 MiB, less than one 4 MiB chunk, so the cancel arrives
        // while the first chunk is still being filled.
        for (int i = 0; i < 16; ++i) ASSERT_EQ(write(fd, block.data(), block.size()), ssize_t(block.size()));
        task.CancelTask();
        // Everything the reader still takes after the cancel.
        for (int i = 0; i < 4096; ++i) {
            // The loop is bounded at 4096 blocks, 256 MiB, so a digest that ignored the cancel
            // would fail the check below instead of hanging the test.
            const ssize_t wrote = write(fd, block.data(), block.size());
            if (wrote <= 0) break;
            afterCancel += wrote;
        }
        close(fd);
    });
    Fingerprint sha1;
    sha1.algorithm = Fingerprint::SHA1;
    const int result = hashFile(file(L"pipe"), &task, sha1);
    writer.join();
    EXPECT_EQ(result, -8023);
    EXPECT_TRUE(sha1.fingerprint.empty());
    // The reader may finish the chunk it is in, 4194304 bytes. The extra 1048576 leaves room for
    // bytes the pipe accepted but nobody read, which the writer counts too.
    EXPECT_LE(afterCancel.load(), 4194304 + 1048576) << "the digest read on after the cancel";
}

}  // namespace
