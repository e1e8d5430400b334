/*
 * Exercises the platform's time functions in two ways: fixed tables of calendar values are
 * converted and, where a reverse call exists, converted back, while the wait clock is sped up or
 * pushed forward and the sleeps and tick counts are expected to follow. The speed and position of
 * that clock belong to the whole process, so the fixture resets the speed after a test, but time
 * added by clockAdvance stays. Clock checks therefore compare differences or lower bounds, not
 * absolute times. Tests that depend on local time set TZ themselves, so the machine's own zone
 * does not matter.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/win/LastError.h"
#include "tools/testkit/TempDir.h"

namespace {

using std::chrono::milliseconds;

// Leaves wDayOfWeek at 0 whatever the date, so the conversions that take this value have to work
// from year, month and day alone.
SYSTEMTIME st(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
    SYSTEMTIME t = {};
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    t.wMilliseconds = ms;
    return t;
}

// Every test leaves the wait clock at real speed for the next one in the same process.
class ClockTest : public ::testing::Test {
protected:
    // Only the speed goes back; the clock cannot be moved backwards, so hours or days added by one
    // test are still there in the next.
    void TearDown() override { zplat::setClockSpeed(1.0); }
};

TEST_F(ClockTest, FileTimeAndSystemTimeAgree) {
    struct Case {
        SYSTEMTIME time;
        uint64_t ticks;
        WORD dayOfWeek;
    };
    // The rows cover the first FILETIME instant, the Unix epoch, a leap day in a century year that
    // is divisible by 400, the day after February in one that is not (2100), and the last
    // representable millisecond. Days of the week count from Sunday as 0, so 4 for 1970-01-01 is a
    // Thursday.
    const std::vector<Case> cases = {
        {st(1601, 1, 1), 0, 1},
        {st(1970, 1, 1), zplat::kFileTimeUnixEpoch, 4},
        {st(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ULL, 2},
        {st(2016, 3, 7, 9, 5, 2), 131018151020000000ULL, 1},
        {st(2100, 3, 1), 157520160000000000ULL, 1},
        {st(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0ULL, 5},
    };
    for (const auto& c : cases) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft)) << c.time.wYear;
        EXPECT_EQ(zplat::fileTimeToUInt64(ft), c.ticks) << c.time.wYear;
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.time.wYear);
        EXPECT_EQ(back.wMonth, c.time.wMonth);
        EXPECT_EQ(back.wDay, c.time.wDay);
        EXPECT_EQ(back.wHour, c.time.wHour);
        EXPECT_EQ(back.wMinute, c.time.wMinute);
        EXPECT_EQ(back.wSecond, c.time.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
        // The expected day comes from the table and not from c.time, where it is 0; this proves
        // that the way back computes it.
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.time.wYear;
    }
}

TEST_F(ClockTest, ImpossibleCalendarValuesAreRefused) {
    // Most rows break one field by the smallest step: 1900 is no leap year because it divides by
    // 100 but not by 400, April has no day 31, and hour 24, minute 60, second 60 and millisecond
    // 1000 are one past their ends. The last two rows lie just outside the year range.
    const std::vector<SYSTEMTIME> bad = {
        st(1900, 2, 29),          st(2023, 2, 29),
        st(2024, 13, 1),          st(2024, 0, 1),
        st(2024, 4, 31),          st(2024, 1, 0),
        st(2024, 1, 1, 24),       st(2024, 1, 1, 0, 60),
        st(2024, 1, 1, 0, 0, 60), st(2024, 1, 1, 0, 0, 0, 1000),
        st(1600, 12, 31),         st(30828, 1, 1),
    };
    for (const auto& t : bad) {
        FILETIME ft;
        // Clears the error left by the previous row, which would otherwise satisfy the check below
        // even if this call set nothing.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&t, &ft)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // A valid leap day as the counterpart, so that refusing each 29 February would not pass.
    SYSTEMTIME leap = st(2024, 2, 29);
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
    // The smallest value with the top bit set, just above the range that the calendar conversion
    // accepts.
    FILETIME tooBig = zplat::uint64ToFileTime(0x8000000000000000ULL);
    SYSTEMTIME out;
    EXPECT_FALSE(FileTimeToSystemTime(&tooBig, &out));
}

TEST_F(ClockTest, DosDateTimePacksAndRefusesOutOfRange) {
    struct Case {
        SYSTEMTIME time;
        bool ok;
        WORD date;
        WORD time2;
    };
    // The date packs years since 1980, month and day; the time packs hour, minute and half
    // seconds. For 2016-03-07 09:05:03 that is 2016 - 1980 = 36, giving 18432 + 96 + 7 = 18535,
    // and 3 / 2 = 1, giving 18432 + 160 + 1 = 18593. The next two rows are the ends of the range,
    // and the last two lie just beyond them.
    const std::vector<Case> cases = {
        // Odd seconds fall to the even second below.
        {st(2016, 3, 7, 9, 5, 3), true, static_cast<WORD>((36 << 9) | (3 << 5) | 7),
         static_cast<WORD>((9 << 11) | (5 << 5) | 1)},
        {st(1980, 1, 1), true, static_cast<WORD>((1 << 5) | 1), 0},
        {st(2107, 12, 31, 23, 59, 58), true, static_cast<WORD>((127 << 9) | (12 << 5) | 31),
         static_cast<WORD>((23 << 11) | (59 << 5) | 29)},
        {st(1979, 12, 31, 23, 59, 59), false, 0, 0},
        {st(2108, 1, 1), false, 0, 0},
    };
    for (const auto& c : cases) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft));
        WORD d = 0, t = 0;
        EXPECT_EQ(FileTimeToDosDateTime(&ft, &d, &t) != FALSE, c.ok) << c.time.wYear;
        if (!c.ok) continue;
        EXPECT_EQ(d, c.date) << c.time.wYear;
        EXPECT_EQ(t, c.time2) << c.time.wYear;
        FILETIME back;
        ASSERT_TRUE(DosDateTimeToFileTime(d, t, &back));
        SYSTEMTIME bst;
        FileTimeToSystemTime(&back, &bst);
        // Integer division drops the odd second: 3 / 2 * 2 is 2, so the round trip loses up to one
        // second.
        EXPECT_EQ(bst.wSecond, c.time.wSecond / 2 * 2);
        EXPECT_EQ(bst.wDay, c.time.wDay);
    }
    FILETIME ft;
    EXPECT_FALSE(DosDateTimeToFileTime(static_cast<WORD>((1 << 5) | 0), 0, &ft));  // day 0
}

TEST_F(ClockTest, LocalTimeFollowsTheZoneAtThatInstant) {
    // In this POSIX form the offset counts westwards, so CET-1 means one hour ahead of UTC. Summer
    // time runs from the last Sunday of March to the last Sunday of October.
    testkit::ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        SYSTEMTIME utc;
        WORD localHour;
    };
    // The last row crosses midnight and the year: 23:30 UTC becomes 00:30 on 1 January. No row
    // falls in the repeated hour of October, where a local time stands for two instants and the
    // way back would have no single answer.
    const std::vector<Case> cases = {
        {st(2016, 1, 15, 12), 13},  // winter: +1
        {st(2016, 7, 15, 12), 14},  // summer: +2
        {st(2016, 12, 31, 23, 30), 0},
    };
    for (const auto& c : cases) {
        FILETIME utc, local, back;
        ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        SYSTEMTIME lst;
        FileTimeToSystemTime(&local, &lst);
        EXPECT_EQ(lst.wHour, c.localHour) << c.utc.wMonth;
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(zplat::fileTimeToUInt64(back), zplat::fileTimeToUInt64(utc)) << c.utc.wMonth;
    }
    testkit::ScopedEnv utcZone("TZ", "UTC0");
    SYSTEMTIME a = st(2016, 7, 15, 12);
    FILETIME utc, local;
    SystemTimeToFileTime(&a, &utc);
    FileTimeToLocalFileTime(&utc, &local);
    EXPECT_EQ(zplat::fileTimeToUInt64(local), zplat::fileTimeToUInt64(utc));
}

TEST_F(ClockTest, SystemTimeIsTheCalendarNow) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // The two clocks are read one after the other, hence the tolerance of five seconds below.
    const int64_t unixNow = static_cast<int64_t>(time(nullptr));
    EXPECT_LE(std::llabs(zplat::fileTimeToUnixSeconds(ft) - unixNow), 5);
    SYSTEMTIME s;
    GetSystemTime(&s);
    EXPECT_GE(s.wYear, 2024);
    // With local time equal to UTC the years can be compared; in another zone they differ for some
    // hours around New Year.
    testkit::ScopedEnv tz("TZ", "UTC0");
    SYSTEMTIME l;
    GetLocalTime(&l);
    EXPECT_EQ(l.wYear, s.wYear);
}

TEST_F(ClockTest, UnixConversionsRoundTowardsThePast) {
    struct Case {
        uint64_t ticks;
        int64_t ms;
        int64_t seconds;
    };
    // Negative values tell rounding down from cutting off: one tick before the epoch is -1 ms and
    // -1 s, where plain integer division would give 0. On the positive side 15000 ticks are 1.5 ms
    // and become 1.
    const std::vector<Case> cases = {
        {zplat::kFileTimeUnixEpoch, 0, 0},       {zplat::kFileTimeUnixEpoch + 15000, 1, 0},
        {zplat::kFileTimeUnixEpoch - 1, -1, -1}, {zplat::kFileTimeUnixEpoch - 10000000, -1000, -1},
        {0, -11644473600000LL, -11644473600LL},
    };
    for (const auto& c : cases) {
        FILETIME ft = zplat::uint64ToFileTime(c.ticks);
        EXPECT_EQ(zplat::fileTimeToUnixMs(ft), c.ms) << c.ticks;
        EXPECT_EQ(zplat::fileTimeToUnixSeconds(ft), c.seconds) << c.ticks;
    }
    EXPECT_EQ(zplat::fileTimeToUInt64(zplat::unixMsToFileTime(1234567)),
              zplat::kFileTimeUnixEpoch + 12345670000ULL);
    EXPECT_EQ(zplat::fileTimeToUInt64(zplat::unixSecondsToFileTime(-5)),
              zplat::kFileTimeUnixEpoch - 50000000ULL);
    // Before 1601 there is no FILETIME: clamp to its start.
    EXPECT_EQ(zplat::fileTimeToUInt64(zplat::unixSecondsToFileTime(-20000000000LL)), 0u);
    FILETIME a = zplat::uint64ToFileTime(5), b = zplat::uint64ToFileTime(7);
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

TEST_F(ClockTest, FastClockShortensLongSleepsAndTicksAgree) {
    // Two hours of sleeps at 100000 times real speed take 72 ms; a clock that ignores the factor
    // runs far past the test's time limit instead.
    ASSERT_TRUE(zplat::setClockSpeed(100000));
    // The start is read after the speed change, so the difference covers just the two sleeps of
    // 3600000 ms.
    const ULONGLONG before = GetTickCount64();
    zplat::clockSleep(std::chrono::hours(1));
    Sleep(3600000);
    // Intervals measured with the tick count agree with the sleeps.
    EXPECT_GE(GetTickCount64() - before, 7200000u);
}

TEST_F(ClockTest, SpeedFactorMustBePositive) {
    // NaN needs its own row because it compares false with everything, so a test for "at most 0"
    // alone would let it through.
    for (double f : {0.0, -1.0, std::nan(""), static_cast<double>(INFINITY)}) {
        EXPECT_FALSE(zplat::setClockSpeed(f)) << f;
    }
    // A refused factor must leave the speed as it was, here the 1.0 that TearDown sets after
    // earlier tests.
    EXPECT_EQ(zplat::clockSpeed(), 1.0);
    EXPECT_TRUE(zplat::setClockSpeed(0.5));
    EXPECT_EQ(zplat::clockSpeed(), 0.5);
    // At half speed 10 ms of the wait clock take 20 ms of real time; the bound of 19 ms leaves
    // room for rounding.
    EXPECT_GT(zplat::clockToReal(milliseconds(10)), std::chrono::nanoseconds(milliseconds(19)));
}

TEST_F(ClockTest, AdvanceWakesSleepersWhoseTimeHasCome) {
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        zplat::clockSleep(std::chrono::hours(1));
        woke = true;
    });
    // The sleeper may not have read the clock yet when the first advance comes; keep advancing
    // until it wakes. A sleeper that ignores advances hangs here and the test times out.
    while (!woke) {
        // Two hours exceed the sleeper's one, so a single advance is enough once it has computed
        // its end. The pause below uses real time and so does not depend on the clock under test.
        zplat::clockAdvance(std::chrono::hours(2));
        std::this_thread::sleep_for(milliseconds(1));
    }
    sleeper.join();
    EXPECT_TRUE(woke);
}

TEST_F(ClockTest, WaitForReturnsOnPredicateOrOnClockTime) {
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    std::thread setter([&] {
        // The flag changes under the mutex that the waiter holds while it tests the predicate, so
        // the notification cannot slip in between that test and the wait. If this thread runs
        // first, the waiter finds ready already true.
        std::lock_guard<std::mutex> g(m);
        ready = true;
        cv.notify_all();
    });
    {
        // The block ends the lock's life before m is locked again below; the same thread must not
        // lock a std::mutex twice.
        std::unique_lock<std::mutex> lock(m);
        EXPECT_TRUE(zplat::clockWaitFor(cv, lock, std::chrono::hours(10), [&] { return ready; }));
    }
    setter.join();

    zplat::setClockSpeed(100000);
    std::unique_lock<std::mutex> lock(m);
    // One hour at this speed is 36 ms of real time, after which the false predicate decides the
    // result.
    EXPECT_FALSE(zplat::clockWaitFor(cv, lock, std::chrono::hours(1), [] { return false; }));
    // The stop test ends a sleep early.
    std::atomic<int> polls{0};
    // The stop test turns true on its fourth call, so three polls of 10 ms pass, far less than the
    // 3.6 s that the whole span would take.
    EXPECT_TRUE(zplat::clockSleepUnless(std::chrono::hours(100), [&] { return ++polls > 3; }));
    EXPECT_FALSE(zplat::clockSleepUnless(milliseconds(1000), [] { return false; }));
}

TEST_F(ClockTest, TickCountIsTheLowHalfAndWraps) {
    // 0x100000000 ms is one full turn of the 32-bit counter, which puts the 64-bit count past that
    // width whatever the uptime.
    zplat::clockAdvance(milliseconds(0x100000000LL));
    // The 64-bit count is read first so that the unsigned difference below is small and not
    // negative; in the other order one elapsed millisecond would turn it into a huge number.
    ULONGLONG t64 = GetTickCount64();
    DWORD t32 = GetTickCount();
    EXPECT_GE(t64, 0x100000000ULL);
    // The 32-bit count is the low half of the 64-bit one (allow the ms that may pass in between).
    EXPECT_LE(static_cast<DWORD>(t32 - static_cast<DWORD>(t64)), 1000u);
    // Differences of 32-bit counts stay right across the wrap.
    DWORD a = GetTickCount();
    zplat::clockAdvance(milliseconds(5000));
    DWORD b = GetTickCount();
    // Unsigned subtraction works modulo 2^32: from 0xFFFFFFF0 a step of 5000 leads to 4984, and
    // 4984 - 0xFFFFFFF0 is 5000 again.
    EXPECT_GE(static_cast<DWORD>(b - a), 5000u);
}

TEST_F(ClockTest, ThreadAndProcessIdsAreTheKernelOnes) {
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(syscall(SYS_gettid)));
    DWORD other = 0;
    std::thread t([&] { other = GetCurrentThreadId(); });
    // The join makes the other thread's write to the plain variable visible here.
    t.join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, GetCurrentThreadId());
    Sleep(0);
}

}  // namespace

namespace {
// Converts through the zone of the environment and then through a zone given by its numbers, and
// checks that daylight rules and a null time are refused.
TEST(ZoneTime, SystemTimeToTzSpecificLocalTimeUsesTheOffsetOfThatInstant) {
    testkit::ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        WORD month, day, hour;  // UTC, year 2024
        WORD localHour;
    };
    // 2024-03-31 01:00 UTC is the change to summer time in Berlin.
    const Case cases[] = {{3, 31, 0, 1}, {3, 31, 1, 3}, {1, 15, 12, 13}, {7, 1, 12, 14}};
    for (const Case& c : cases) {
        // The third field is the day of the week, left at 0, and the day follows it. At half past
        // the hour, 00:30 UTC gives 01:30 and 01:30 UTC gives 03:30, since local time skips the
        // hour from two to three.
        SYSTEMTIME utc{2024, c.month, 0, c.day, c.hour, 30, 0, 0};
        SYSTEMTIME local{};
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
        EXPECT_EQ(c.localHour, local.wHour) << c.month << "/" << c.day << " " << c.hour;
        EXPECT_EQ(30, local.wMinute);
    }
    TIME_ZONE_INFORMATION fixed{};
    // Local time is UTC minus the bias, so 00:00 - (-480 min) is 08:00; StandardBias stays 0 from
    // the initializer.
    fixed.Bias = -480;  // UTC+8
    SYSTEMTIME utc{1970, 1, 4, 1, 0, 0, 0, 0};
    SYSTEMTIME local{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&fixed, &utc, &local));
    EXPECT_EQ(8, local.wHour);
    fixed.DaylightDate.wMonth = 3;
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&fixed, &utc, &local));
    EXPECT_EQ(120u, GetLastError());
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, nullptr, &local));
}
}  // namespace
