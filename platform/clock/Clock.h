#pragma once
// Time: tick counts, FILETIME and SYSTEMTIME, thread and process ids, and the one clock that every
// timed wait and sleep of the system goes through.
//
// The wait clock runs at real speed unless a test changes it. Its speed factor (process-wide,
// also read from the environment variable ZIVRA_CLOCK_SPEED at first use so that child processes
// follow) makes waits pass that many times faster: with a factor of 100 a 45 s sleep takes 450 ms
// of real time. clockAdvance() jumps the clock forward and wakes the sleepers whose time has come.
// GetTickCount and GetTickCount64 read this clock, so intervals measured with them agree with the
// sleeps; the calendar time (GetSystemTimeAsFileTime, GetLocalTime, ...) is never changed.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <thread>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

typedef FILETIME* LPFILETIME;
typedef SYSTEMTIME* LPSYSTEMTIME;
typedef WORD* LPWORD;

// Milliseconds of the wait clock (which starts at the time since boot), 32 bits,
// wrapping after 49.7 days as on Windows.
ZPLAT_API DWORD GetTickCount();
ZPLAT_API ULONGLONG GetTickCount64();

// The current UTC time in 100 ns units since 1601-01-01.
ZPLAT_API void GetSystemTimeAsFileTime(LPFILETIME fileTime);
ZPLAT_API void GetSystemTime(LPSYSTEMTIME systemTime);
ZPLAT_API void GetLocalTime(LPSYSTEMTIME systemTime);

// FALSE with ERROR_INVALID_PARAMETER for values outside the calendar (year 1601..30827, months,
// days of the month, leap years, hours, minutes, seconds, milliseconds).
ZPLAT_API BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
ZPLAT_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// UTC <-> local time, with the time-zone offset in force at that instant (TZ and the zone data).
ZPLAT_API BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
ZPLAT_API BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);

// A zone given by its numbers: local = UTC - (Bias + StandardBias) minutes. Zones here carry no
// daylight-saving rules of their own (DaylightDate.wMonth 0); daylight rules come from TZ.
struct TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};
typedef TIME_ZONE_INFORMATION* LPTIME_ZONE_INFORMATION;
// A null zone is the current one (TZ and the zone data, with the offset in force at that instant);
// a given zone with daylight rules (DaylightDate.wMonth != 0) is not offered (120).
ZPLAT_API BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universalTime,
                                               LPSYSTEMTIME localTime);
// The packed MS-DOS date and time (years 1980..2107, two-second steps); FALSE with
// ERROR_INVALID_PARAMETER outside that range.
ZPLAT_API BOOL FileTimeToDosDateTime(const FILETIME* fileTime, LPWORD fatDate, LPWORD fatTime);
ZPLAT_API BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, LPFILETIME fileTime);
// -1, 0 or 1.
ZPLAT_API LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// The kernel id of the calling thread, and the process id.
ZPLAT_API DWORD GetCurrentThreadId();
ZPLAT_API DWORD GetCurrentProcessId();

// Sleeps on the wait clock (so tests can make it fast). Sleep(0) yields.
ZPLAT_API void Sleep(DWORD milliseconds);

namespace zplat {

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;

ZPLAT_API uint64_t fileTimeToUInt64(const FILETIME& ft);
ZPLAT_API FILETIME uint64ToFileTime(uint64_t v);
// Milliseconds / seconds since 1970 (negative before it) <-> FILETIME. Values before 1601 clamp to 0.
ZPLAT_API int64_t fileTimeToUnixMs(const FILETIME& ft);
ZPLAT_API FILETIME unixMsToFileTime(int64_t ms);
ZPLAT_API int64_t fileTimeToUnixSeconds(const FILETIME& ft);
ZPLAT_API FILETIME unixSecondsToFileTime(int64_t seconds);

// ---- the wait clock ----
using ClockDuration = std::chrono::milliseconds;

// The wait clock's current time: milliseconds, monotonic, starting at the time since boot.
ZPLAT_API int64_t clockNowMs();
// How many times faster than real time the clock runs (default 1, or ZIVRA_CLOCK_SPEED).
// Factors of at most 0 are refused (false). The change wakes every sleeper to recompute its time.
ZPLAT_API bool setClockSpeed(double factor);
ZPLAT_API double clockSpeed();
// Moves the clock forward; sleepers whose end has been passed wake.
ZPLAT_API void clockAdvance(ClockDuration by);
// The real time that a span of the wait clock takes now (never 0 for a positive span).
ZPLAT_API std::chrono::nanoseconds clockToReal(ClockDuration span);

// Sleeps for the given time of the wait clock.
ZPLAT_API void clockSleep(ClockDuration span);
// Sleeps like clockSleep but returns early (true) as soon as stop() is true; stop is polled at
// least every 10 ms of real time. Returns false when the whole span passed.
template <class Stop>
bool clockSleepUnless(ClockDuration span, Stop stop);

// Waits on a condition variable until pred() holds (true) or the span of the wait clock has passed
// (false, after a last test of pred). Works with std::condition_variable and, for other lock types,
// std::condition_variable_any. The lock must be held.
template <class CondVar, class Lock, class Pred>
bool clockWaitFor(CondVar& cv, Lock& lock, ClockDuration span, Pred pred);

// The longest real time a wait lets pass before it reads the clock again, so that speed changes
// and clockAdvance reach threads that are already waiting: 1 s while the clock has never been
// changed, 10 ms once a test has changed it.
ZPLAT_API std::chrono::nanoseconds clockRecheck();

// ---- implementation of the templates ----
template <class Stop>
bool clockSleepUnless(ClockDuration span, Stop stop) {
    const int64_t end = clockNowMs() + span.count();
    for (;;) {
        if (stop()) return true;
        const int64_t left = end - clockNowMs();
        if (left <= 0) return false;
        auto real = clockToReal(ClockDuration(left));
        const std::chrono::nanoseconds poll = std::chrono::milliseconds(10);
        std::this_thread::sleep_for(real < poll ? real : poll);
    }
}

template <class CondVar, class Lock, class Pred>
bool clockWaitFor(CondVar& cv, Lock& lock, ClockDuration span, Pred pred) {
    const int64_t end = clockNowMs() + span.count();
    while (!pred()) {
        const int64_t left = end - clockNowMs();
        if (left <= 0) return pred();
        auto real = clockToReal(ClockDuration(left));
        const auto recheck = clockRecheck();
        cv.wait_for(lock, real < recheck ? real : recheck);
    }
    return true;
}

}  // namespace zplat
