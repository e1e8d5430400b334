/*
 * Fixes the conversions between FILETIME ticks, Unix milliseconds and Unix seconds. TimeValue
 * takes a number and its kind (0 seconds, 1 FILETIME, 2 milliseconds) and fills all three forms;
 * its fields may be negative, whereas getFileTime() and the two free functions stop at 0.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "cloudwire/codec/TimeValue.h"

namespace {

constexpr int64_t kEpoch = 116444736000000000LL;  // 1970-01-01 as FILETIME

TEST(TimeValueTest, ConvertsEachKind) {
    struct Case {
        int64_t value;
        int kind;
        // A millisecond is 10000 ticks. Division truncates toward zero: kEpoch - 10001 gives -1
        // ms, where rounding down would give -2. The overflow rows fail in different steps:
        // INT64_MAX / 1000 seconds still fits as milliseconds but not as ticks, and INT64_MIN
        // ticks cannot have the epoch subtracted.
        int64_t fileTime, unixMs, unixSeconds;
    } cases[] = {
        {0, 2, kEpoch, 0, 0},
        {0, 0, kEpoch, 0, 0},
        {kEpoch, 1, kEpoch, 0, 0},
        {1700000000123LL, 2, kEpoch + 17000000001230000LL, 1700000000123LL, 1700000000},
        {1700000000, 0, kEpoch + 17000000000000000LL, 1700000000000LL, 1700000000},
        {kEpoch + 9999, 1, kEpoch + 9999, 0, 0},  // truncation toward zero
        {kEpoch + 10000, 1, kEpoch + 10000, 1, 0},
        {kEpoch - 10001, 1, kEpoch - 10001, -1, 0},  // before 1970: truncation toward zero
        {-1, 2, kEpoch - 10000, -1, 0},
        {0, 1, 0, -11644473600000LL, -11644473600LL},  // FILETIME 0 itself
        {-11644473600001LL, 2, -10000, -11644473600001LL, -11644473600LL},
        {12345, 3, 0, 0, 0},  // unknown kind
        {12345, -1, 0, 0, 0},
        // Values whose conversion would overflow 64 bits leave the times 0 instead of wrapping.
        {INT64_MAX, 2, 0, 0, 0},
        {INT64_MAX / 1000, 0, 0, 0, 0},
        {INT64_MIN, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TimeValue t(c.value, c.kind);
        EXPECT_EQ(t.fileTime, c.fileTime) << c.value << " kind " << c.kind;
        EXPECT_EQ(t.unixMs, c.unixMs) << c.value << " kind " << c.kind;
        EXPECT_EQ(t.unixSeconds, c.unixSeconds) << c.value << " kind " << c.kind;
        // The default language is set even when the kind is unknown or the time overflows.
        EXPECT_EQ(t.language, 2052);
    }
}

TEST(TimeValueTest, GetFileTimeNeverNegative) {
    // One millisecond before 1601 is stored as -10000 ticks, and only the getter raises it to 0.
    EXPECT_EQ(TimeValue(-11644473600001LL, 2).getFileTime(), 0);
    EXPECT_EQ(TimeValue(-11644473600000LL, 2).getFileTime(), 0);
    EXPECT_EQ(TimeValue(0, 2).getFileTime(), kEpoch);
    EXPECT_EQ(TimeValue(5, 2, 1033).language, 1033);
}

// Times before 1970 give 0 here, unlike the unixMs field, which goes negative.
TEST(TimeValueTest, FileTimeToBodyMilliseconds) {
    struct Case {
        int64_t fileTime;
        int64_t ms;
    } cases[] = {
        {0, 0},
        {kEpoch, 0},
        {kEpoch + 9999, 0},
        {kEpoch + 10000, 1},
        {-1, 0},
        {kEpoch - 1, 0},
        {kEpoch + 17000000001230000LL, 1700000000123LL},
        {INT64_MIN, 0},
        {INT64_MAX, (INT64_MAX - kEpoch) / 10000},
    };
    for (const Case& c : cases) EXPECT_EQ(fileTimeToUnixMs(c.fileTime), c.ms) << c.fileTime;
    EXPECT_EQ(unixMsToFileTime(0), kEpoch);
    EXPECT_EQ(unixMsToFileTime(-11644473600001LL), 0);
}

}  // namespace
