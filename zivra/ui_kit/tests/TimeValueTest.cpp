/*
 * Checks how one instant is held as a file time, as Unix milliseconds and as Unix seconds, and how
 * it is turned into local text. The input's type number says which of the three forms the value
 * has: 0 for seconds, 1 for file time, 2 for milliseconds. Text depends on the TZ variable and on
 * the language id, so the zone is set before each formatting call.
 */
#include <gtest/gtest.h>

#include "tools/testkit/TempDir.h"
#include "zivra/ui_kit/TimeValue.h"

namespace {

TEST(TimeValueTest, ThreeFormsOfOneInstant) {
    struct Case {
        int64_t value;
        int type;
        int64_t fileTime, unixMilliseconds, unixSeconds;
    };
    // File time counts 100 ns steps from 1601, so 15000000 steps past the 1970 offset are 1500 ms.
    // Seconds are cut towards zero: 1500 ms gives 1 and -1500 ms gives -1, not -2. An unknown type
    // such as 7 leaves all three forms at 0.
    const Case cases[] = {
        {0, 0, 116444736000000000LL, 0, 0},
        {116444736000000000LL + 15000000, 1, 116444736000000000LL + 15000000, 1500, 1},
        {1500, 2, 116444736015000000LL, 1500, 1},
        {-1500, 2, 116444735985000000LL, -1500, -1},
        {0, 1, 0, -11644473600000LL, -11644473600LL},
        {5, 7, 0, 0, 0},
        {INT64_MAX, 0, 0, 0, 0},  // does not fit: left at 0
        {INT64_MIN, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Vessa::TimeValue t(c.value, c.type, 2052);
        EXPECT_EQ(c.fileTime, t.fileTime) << c.value << "/" << c.type;
        EXPECT_EQ(c.unixMilliseconds, t.unixMilliseconds) << c.value << "/" << c.type;
        EXPECT_EQ(c.unixSeconds, t.unixSeconds) << c.value << "/" << c.type;
        EXPECT_EQ(2052, t.languageId);
    }
}

TEST(TimeValueTest, LocalTextOnBothSidesOfADaylightSavingChange) {
    struct Case {
        const char* zone;
        int64_t unixSeconds;
        const wchar_t* chinese;
        const wchar_t* english;
    };
    // Berlin changed to summer time at 2024-03-31 01:00 UTC and back at 2024-10-27 01:00 UTC;
    // Shanghai keeps UTC+8 all year.
    const Case cases[] = {
        {"Europe/Berlin", 1711846740, L"2024-03-31 01:59:00", L"03/31/2024 01:59:00"},
        {"Europe/Berlin", 1711846800, L"2024-03-31 03:00:00", L"03/31/2024 03:00:00"},
        {"Europe/Berlin", 1729990740, L"2024-10-27 02:59:00", L"10/27/2024 02:59:00"},
        {"Europe/Berlin", 1729990800, L"2024-10-27 02:00:00", L"10/27/2024 02:00:00"},
        {"Asia/Shanghai", 1711846740, L"2024-03-31 08:59:00", L"03/31/2024 08:59:00"},
        {"Asia/Shanghai", 1711846800, L"2024-03-31 09:00:00", L"03/31/2024 09:00:00"},
        {"Asia/Shanghai", 0, L"1970-01-01 08:00:00", L"01/01/1970 08:00:00"},
    };
    for (const Case& c : cases) {
        testkit::ScopedEnv tz("TZ", c.zone);
        EXPECT_EQ(c.chinese, Vessa::formatTimeText(0, c.unixSeconds, 2052)) << c.zone << " " << c.unixSeconds;
        EXPECT_EQ(c.english, Vessa::formatTimeText(0, c.unixSeconds, 2057)) << c.zone << " " << c.unixSeconds;
        // Type 2 takes milliseconds, so the same instant is passed times 1000 and must give the
        // same text.
        EXPECT_EQ(c.chinese, Vessa::formatTimeText(2, c.unixSeconds * 1000, 2052));
    }
    testkit::ScopedEnv tz("TZ", "UTC0");
    // A negative file time counts as 1601-01-01.
    EXPECT_EQ(L"1601-01-01 00:00:00", Vessa::formatTimeText(1, -5, 2052));
}

}  // namespace
