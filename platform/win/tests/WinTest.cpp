/*
 * Checks the thread's last error, the errno mapping, the life of handles and the random source.
 * Handle tests register a Probe, whose destructor sets a flag, so they can see when the table lets
 * go of an object.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/Random.h"
#include <set>

namespace {
// The flag belongs to the test and has to outlive the probe, which writes to it while being
// destroyed.
struct Probe : zplat::HandleObject {
    explicit Probe(bool* gone) : gone_(gone) {}
    ~Probe() override { *gone_ = true; }
    bool* gone_;
};
}  // namespace

TEST(LastError, IsPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    // 999 is not a value the new thread should see, so the check fails if the thread never stored
    // its own.
    DWORD seenElsewhere = 999;
    std::thread([&] { seenElsewhere = GetLastError(); }).join();
    EXPECT_EQ(seenElsewhere, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(LastError, MapsErrno) {
    const struct { int err; DWORD win; } cases[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND}, {ENOTDIR, ERROR_PATH_NOT_FOUND}, {EACCES, ERROR_ACCESS_DENIED},
        {EEXIST, ERROR_ALREADY_EXISTS}, {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {ENOSPC, ERROR_DISK_FULL},
    };
    for (const auto& c : cases) EXPECT_EQ(zplat::win32ErrorFromErrno(c.err), c.win) << c.err;
}

TEST(Handle, CloseReleasesObjectOnceAndRejectsSecondClose) {
    bool gone = false;
    HANDLE h = zplat::registerHandle(std::make_shared<Probe>(&gone));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_NE(zplat::lookupHandleAs<Probe>(h), nullptr);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(gone);
    EXPECT_EQ(zplat::lookupHandle(h), nullptr);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Handle, HandlesAreDistinct) {
    bool a = false, b = false;
    // Counts are compared with this start value, as other code in the process may hold handles
    // open.
    const size_t open = zplat::openHandleCount();
    HANDLE h1 = zplat::registerHandle(std::make_shared<Probe>(&a));
    HANDLE h2 = zplat::registerHandle(std::make_shared<Probe>(&b));
    EXPECT_NE(h1, h2);
    EXPECT_EQ(zplat::openHandleCount(), open + 2);
    CloseHandle(h1);
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    CloseHandle(h2);
    EXPECT_EQ(zplat::openHandleCount(), open);
}

namespace {
TEST(RandS, RefusesNullAndSpreadsOverAllBits) {
    EXPECT_EQ(EINVAL, rand_s(nullptr));
    // 256 draws: every bit is seen both set and clear, and draws do not repeat in practice.
    unsigned int seenSet = 0, seenClear = 0;
    std::set<unsigned int> values;
    // A given bit stays the same through 256 draws with a chance of about 2^-255, and a repeat
    // among 256 values of 32 bits has a chance below 1 in 100,000, so a failure points to the
    // source and not to bad luck.
    for (int i = 0; i < 256; ++i) {
        unsigned int v = 0;
        ASSERT_EQ(0, rand_s(&v));
        seenSet |= v;
        seenClear |= ~v;
        values.insert(v);
    }
    EXPECT_EQ(0xFFFFFFFFu, seenSet);
    EXPECT_EQ(0xFFFFFFFFu, seenClear);
    EXPECT_GT(values.size(), 250u);
}
}  // namespace
