// The estimate of the time left: its start, its speed cap, its sizes beyond 64-bit products, and
// the stall that releases rows stuck as uploading.
#include <gtest/gtest.h>

#include <limits>

#include "fullsave/engine/FullsaveLeftTime.h"

namespace {

// Checks the estimate of the time left by handing compute() a series of task states and comparing
// the result and the sample window. Progress is the difference between the total and left figures,
// measured against an earlier sample or, without one, against the start of the run. A stall is the
// same figures at a later run time.
FullsaveTaskState figures(int32_t total, int32_t left, int64_t totalSize, int64_t leftSize, int64_t runTime) {
    FullsaveTaskState s;
    s.total_cnt = total;
    s.left_cnt = left;
    s.total_size = totalSize;
    s.left_size = leftSize;
    s.cur_run_time = runTime;
    s.left_time = 777;
    return s;
}

// The predicate tells compute() whether the work group is idle; this one says that it still has
// work.
const auto busy = [] { return false; };

TEST(LeftTime, Estimates) {
    const int64_t GiB = 1LL << 30;
    struct Case {
        const char* name;
        FullsaveSample earlier;  // runTime -1: no earlier sample
        FullsaveTaskState now;
        int64_t expected;
    };
    // With one sample, 400 bytes took 40 s, so 600 more need 60 s. With an earlier sample at 10 s,
    // 300 bytes in 20 s give 40 s, and 200 bytes in 20 s give 60 s. The capped case has 98 GiB
    // left at 100 MiB per 10 s: 1003 whole steps, or 10,030 s.
    const Case cases[] = {
        {"the first seconds of a run", {0, 0, -1}, figures(10, 5, 1000, 500, 4), -1},
        {"nothing transferred yet", {0, 0, -1}, figures(10, 10, 1000, 1000, 100), -1},
        {"one sample: the average of the run", {0, 0, -1}, figures(10, 5, 1000, 600, 40), 600 * 40 / 400},
        {"bytes but no item done: bytes left at the measured speed", {5, 100, 10},
         figures(10, 5, 1000, 600, 30), 600 * 20 / 300},
        {"items done: scaled by the sizes per item", {2, 200, 10}, figures(10, 6, 1000, 600, 30),
         600 / 200 * 100 * 20 / 100},
        {"faster than 10 MiB/s counts as 10 MiB/s", {0, 0, 10},
         figures(1000, 1000 - 1, 100 * GiB, 100 * GiB - 2 * GiB, 20), (100 * GiB - 2 * GiB) / (10 * 10485760LL) * 10},
        {"a huge backup never wraps", {0, 0, 1},
         figures(std::numeric_limits<int32_t>::max(), 10, std::numeric_limits<int64_t>::max(),
                 std::numeric_limits<int64_t>::max() - 2, std::numeric_limits<int32_t>::max()),
         std::numeric_limits<int64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullsaveLeftTime estimate;
        if (c.earlier.runTime >= 0) estimate.samples.push_back(c.earlier);
        FullsaveTaskState s = c.now;
        estimate.compute(s, busy, nullptr);
        // figures() presets left_time to 777, so an estimate that was not written fails here.
        EXPECT_EQ(c.expected, s.left_time);
        EXPECT_GE(s.left_time, -1);
    }
}

TEST(LeftTime, ALongStallWithAnIdleGroupReleasesUploadsAndWidensTheWindow) {
    FullsaveLeftTime estimate;
    FullsaveTaskState s = figures(10, 5, 1000, 500, 100);
    estimate.compute(s, busy, nullptr);
    const int64_t before = s.left_time;
    s.cur_item = L"C:\\stuck.bin";
    int released = 0;
    s.cur_run_time = 100 + 7;
    estimate.compute(s, busy, [&] { ++released; });
    EXPECT_TRUE(estimate.recount) << "more than 6 s without progress";
    EXPECT_TRUE(s.cur_item.empty()) << "nothing in flight";
    s.cur_run_time = 100 + 61;
    // 61 s have passed since the last progress, but busy reports work in the group, so the rows
    // must stay as they are.
    estimate.compute(s, busy, [&] { ++released; });
    EXPECT_EQ(0, released) << "the group still has work";
    s.cur_run_time = 100 + 64;
    // The calls in between may have changed the estimate, so it is put back to check that the
    // release leaves it alone.
    s.left_time = before;
    const std::string log = estimate.compute(s, [] { return true; }, [&] { ++released; });
    EXPECT_EQ(1, released);
    EXPECT_EQ(2, estimate.windowFactor);
    EXPECT_TRUE(estimate.samples.empty());
    EXPECT_EQ(before, s.left_time) << "the estimate stays";
    EXPECT_NE(std::string::npos, log.find("noChangeTime:64,"));
    // Progress again: the window factor falls back.
    estimate.compute(s, busy, nullptr);
    s.left_size = 400;
    s.cur_run_time += 3;
    estimate.compute(s, busy, nullptr);
    EXPECT_EQ(1, estimate.windowFactor);
    EXPECT_FALSE(estimate.recount);
}

TEST(LeftTime, TheWindowHoldsSixtySamplesPerFactor) {
    FullsaveLeftTime estimate;
    FullsaveTaskState s = figures(100000, 100000, 1LL << 40, 1LL << 40, 0);
    for (int i = 0; i < 200; ++i) {
        s.left_cnt -= 1;
        s.left_size -= 1000;
        s.cur_run_time += 3;
        estimate.compute(s, busy, nullptr);
    }
    // 200 states with steady progress keep the factor at 1, so the window stops at 60 samples and
    // older ones drop out.
    EXPECT_EQ(60u, estimate.samples.size());
    EXPECT_GT(s.left_time, 0);
}

}  // namespace
