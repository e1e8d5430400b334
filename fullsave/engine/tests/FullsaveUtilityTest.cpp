// Schedules, folder ids and paths by id: the next start of every schedule type, short months,
// the week's turn, the root's reference, and ids of folders that exist or do not.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

#include "fullsave/engine/FullsaveMgr.h"
#include "fullsave/engine/FullsaveUtility.h"
#include "tools/testkit/TempDrives.h"

namespace {

std::tm local(int64_t t) {
    std::tm out{};
    const std::time_t v = static_cast<std::time_t>(t);
    localtime_r(&v, &out);
    return out;
}

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

TEST(FullsaveScheduleTest, EveryTypeGivesAFutureStartAtItsTime) {
    struct Row {
        const char* name;
        int type;
        const wchar_t* text;
        int hour, minute, weekday, monthDay;  // -1: not checked
    };
    const Row rows[] = {
        {"daily", FULLSAVE_DAILY, L"_7:45", 7, 45, -1, -1},
        {"daily ignores its day", FULLSAVE_DAILY, L"12_23:05", 23, 5, -1, -1},
        {"weekly on Monday", FULLSAVE_WEEKLY, L"1_10:00", 10, 0, 1, -1},
        {"weekly on Sunday", FULLSAVE_WEEKLY, L"0_0:30", 0, 30, 0, -1},
        {"monthly on the 15th", FULLSAVE_MONTHLY, L"15_6:20", 6, 20, -1, 15},
        {"monthly, empty day counts as 0", FULLSAVE_MONTHLY, L"_6:20", 6, 20, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int64_t before = now();
        int64_t next = 0;
        Fullsave::computeNextStartTime(r.type, r.text, next);
        EXPECT_GE(next, before);
        const std::tm t = local(next);
        EXPECT_EQ(r.hour, t.tm_hour);
        EXPECT_EQ(r.minute, t.tm_min);
        EXPECT_EQ(0, t.tm_sec);
        if (r.weekday >= 0) {
            EXPECT_EQ(r.weekday, t.tm_wday);
        }
        if (r.monthDay >= 0) {
            EXPECT_EQ(r.monthDay, t.tm_mday);
        }
        // Never more than one period ahead.
        const int64_t period = r.type == FULLSAVE_DAILY ? 86400 : r.type == FULLSAVE_WEEKLY ? 7 * 86400 : 32 * 86400;
        EXPECT_LE(next - before, period + 3600);
    }
}

TEST(FullsaveScheduleTest, ContinuousStartsInTenMinutes) {
    const int64_t before = now();
    int64_t next = 0;
    Fullsave::computeNextStartTime(FULLSAVE_CONTINUOUS, L"3_4:05", next);
    EXPECT_GE(next, before + 600);
    EXPECT_LE(next, now() + 600);
}

TEST(FullsaveScheduleTest, AMonthlyDayTheMonthLacksRunsOnItsLastDay) {
    // Day 31 from a start on 31 January: February's last day, then 31 March.
    std::tm jan{};
    jan.tm_year = 2001 - 1900;
    jan.tm_mon = 0;
    jan.tm_mday = 31;
    jan.tm_hour = 12;
    jan.tm_isdst = -1;
    int64_t time = static_cast<int64_t>(std::mktime(&jan));
    // advanceStartTime moves whole months until the time is not in the past: every step must
    // land on the 31st or on a month's last day, and the loop must end.
    Fullsave::advanceStartTime(FULLSAVE_MONTHLY, time, 31);
    EXPECT_GE(time, now());
    const std::tm t = local(time);
    std::tm nextDay = t;
    nextDay.tm_mday += 1;
    nextDay.tm_isdst = -1;
    std::mktime(&nextDay);
    EXPECT_TRUE(t.tm_mday == 31 || nextDay.tm_mday == 1) << "day " << t.tm_mday << " of month " << t.tm_mon + 1;
    EXPECT_EQ(12, t.tm_hour);

    // Computed for today: the 31st, or the last day of a shorter month.
    int64_t next = 0;
    Fullsave::computeNextStartTime(FULLSAVE_MONTHLY, L"31_23:59", next);
    const std::tm n = local(next);
    std::tm after = n;
    after.tm_mday += 1;
    after.tm_isdst = -1;
    std::mktime(&after);
    EXPECT_TRUE(n.tm_mday == 31 || after.tm_mday == 1);
}

TEST(FullsaveScheduleTest, AWeeklyDayEarlierInTheWeekMovesOneWeekOn) {
    // Computed for the weekday before today: that day of the next week.
    const std::tm today = local(now());
    const int yesterday = (today.tm_wday + 6) % 7;
    int64_t next = 0;
    Fullsave::computeNextStartTime(FULLSAVE_WEEKLY, std::to_wstring(yesterday) + L"_" + std::to_wstring(today.tm_hour) + L":" +
                                                        std::to_wstring(today.tm_min),
                                   next);
    EXPECT_EQ(yesterday, local(next).tm_wday);
    EXPECT_GT(next - now(), 5 * 86400);
}

TEST(FullsaveScheduleTest, AFutureTimeStaysAndOtherTypesEnd) {
    int64_t future = now() + 5000;
    const int64_t kept = future;
    Fullsave::advanceStartTime(FULLSAVE_DAILY, future, 0);
    EXPECT_EQ(kept, future);
    int64_t past = now() - 100;
    Fullsave::advanceStartTime(99, past, 0);
    EXPECT_GE(past, now() - 100 + 600 - 1);
    int64_t next = 0;
    Fullsave::computeNextStartTime(7, L"", next);
    EXPECT_GE(next, now());
}

TEST(FullsaveIdTest, TheDriveTextIsTheRootAndFoldersHaveTheirFileIds) {
    testkit::TempDrives drives("C");
    EXPECT_EQ(Fullsave::kRootFileId, Fullsave::getIdByPath(nullptr, L"C:"));
    ASSERT_EQ(0, mkdir(drives.path('C', "folder").c_str(), 0755));
    const int64_t id = Fullsave::getIdByPath(nullptr, L"C:\\folder");
    EXPECT_NE(-1, id);
    EXPECT_EQ(id, Fullsave::getIdByPath(nullptr, L"C:\\folder")) << "the same folder, the same id";
    ASSERT_EQ(0, mkdir(drives.path('C', "other").c_str(), 0755));
    EXPECT_NE(id, Fullsave::getIdByPath(nullptr, L"C:\\other"));
    EXPECT_EQ(-1, Fullsave::getIdByPath(nullptr, L"C:\\missing"));
}

}  // namespace
