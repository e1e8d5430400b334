/*
 * Supplies two separate kinds of time. Tick counts and sleeps run on WaitClock, a virtual clock
 * laid over the monotonic clock that can be sped up or moved forward; the system time functions
 * read the real-time clock and are not touched by that. Calendar conversions go through 64-bit
 * counts of 100 ns since 1601: a SYSTEMTIME is turned into ticks by day arithmetic and back, and
 * local time is reached by adding the zone's offset. The Windows-style functions check their
 * arguments, set the last error and leave the arithmetic to the helpers at the top.
 */
#include "platform/clock/Clock.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/win/LastError.h"

namespace {

using namespace std::chrono;

// The wait clock: virtual time = virtualAtAnchor + (real - realAnchor) * factor.
class WaitClock {
public:
    static WaitClock& instance() {
        static WaitClock* clock = new WaitClock();  // never destroyed: used until the last thread ends
        return *clock;
    }

    int64_t nowNs() {
        std::lock_guard<std::mutex> g(mutex_);
        return nowNsLocked(steady_clock::now());
    }

    bool setSpeed(double factor) {
        // Written as a negation so that NaN is refused along with zero and negative factors.
        if (!(factor > 0) || !std::isfinite(factor)) return false;
        {
            std::lock_guard<std::mutex> g(mutex_);
            auto real = steady_clock::now();
            // The virtual time reached so far becomes the new anchor before the factor changes.
            // Without this, the new speed would also apply to time already passed and the clock
            // would jump.
            virtualAtAnchorNs_ = nowNsLocked(real);
            realAnchor_ = real;
            factor_ = factor;
            modified_ = true;
        }
        // Wakes the sleepers, whose remaining real time was worked out with the old factor.
        changed_.notify_all();
        return true;
    }

    double speed() {
        std::lock_guard<std::mutex> g(mutex_);
        return factor_;
    }

    void advance(milliseconds by) {
        // Steps of zero or less are ignored, so the clock never runs backwards.
        if (by.count() <= 0) return;
        {
            std::lock_guard<std::mutex> g(mutex_);
            // Moving the anchor's virtual time shifts all later readings by the same span; the
            // real anchor and the speed stay.
            virtualAtAnchorNs_ += duration_cast<nanoseconds>(by).count();
            modified_ = true;
        }
        changed_.notify_all();
    }

    // Turns a virtual span into real time at the current speed: 100 ms at factor 4 is 25 ms. The
    // answer does not follow later changes of speed.
    nanoseconds toReal(nanoseconds span) {
        if (span.count() <= 0) return nanoseconds(0);
        double f;
        {
            std::lock_guard<std::mutex> g(mutex_);
            f = factor_;
        }
        double ns = static_cast<double>(span.count()) / f;
        // A positive span stays at least 1 ns, so rounding cannot turn a wait into none.
        if (ns < 1) ns = 1;
        // The bound lies below 2^63 (about 9.22e18), so the cast back to an integer cannot
        // overflow.
        if (ns > 9.0e18) ns = 9.0e18;
        return nanoseconds(static_cast<int64_t>(ns));
    }

    // Ten milliseconds once the clock has been changed, a second before that. modified_ is never
    // cleared, so setting the speed back to 1 keeps the short interval.
    nanoseconds recheck() {
        std::lock_guard<std::mutex> g(mutex_);
        return modified_ ? nanoseconds(milliseconds(10)) : nanoseconds(seconds(1));
    }

    void sleepNs(int64_t spanNs) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The end is fixed in virtual time, so a jump or a change of speed during the sleep brings
        // it nearer or puts it off.
        const int64_t end = nowNsLocked(steady_clock::now()) + spanNs;
        for (;;) {
            // Each turn measures afresh, which covers early wake-ups, advance and setSpeed alike.
            // With 100 ms left at factor 2 it waits 50 ms.
            auto real = steady_clock::now();
            const int64_t left = end - nowNsLocked(real);
            if (left <= 0) return;
            double ns = static_cast<double>(left) / factor_;
            if (ns < 1) ns = 1;
            nanoseconds slice(static_cast<int64_t>(std::min(ns, 3.6e12)));  // at most an hour per turn
            // Releases the mutex while waiting; otherwise nobody could read or change the clock
            // during a sleep.
            changed_.wait_for(lock, slice);
        }
    }

private:
    WaitClock() {
        auto real = steady_clock::now();
        realAnchor_ = real;
        // steady_clock is CLOCK_MONOTONIC here: the time since boot, as Windows counts ticks.
        virtualAtAnchorNs_ = duration_cast<nanoseconds>(real.time_since_epoch()).count();
        if (const char* env = std::getenv("ZIVRA_CLOCK_SPEED")) {
            char* end = nullptr;
            // Text that is no number, or a factor that is not positive and finite, leaves the
            // clock at normal speed.
            double f = std::strtod(env, &end);
            if (end != env && f > 0 && std::isfinite(f)) {
                factor_ = f;
                modified_ = f != 1.0;
            }
        }
    }

    // The caller holds mutex_. Only the time since the anchor is scaled, so 3 s after it at factor
    // 2 the clock stands 6 s further on.
    int64_t nowNsLocked(steady_clock::time_point real) const {
        const double elapsed = static_cast<double>(duration_cast<nanoseconds>(real - realAnchor_).count());
        return virtualAtAnchorNs_ + static_cast<int64_t>(elapsed * factor_);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    // The real instant at which the virtual clock showed virtualAtAnchorNs_. The two belong
    // together and are replaced together when the speed changes.
    steady_clock::time_point realAnchor_;
    int64_t virtualAtAnchorNs_ = 0;
    double factor_ = 1.0;
    bool modified_ = false;
};

// A tick is 100 ns, the unit of FILETIME.
constexpr uint64_t kTicksPerSecond = 10000000ULL;
constexpr int64_t kSecondsPerDay = 86400;
// FILETIME values from 2^63 on are refused by the conversions, as on Windows.
constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFULL;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count to the year before, so that the year starts in March and a leap
    // day comes last.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. The correction makes the division round down for
    // negative years as well.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March. March to July have 153 days together and the pattern repeats, so the
    // formula needs no table.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 counts as year 1969 from March: era 4, year 369 of it, day 306, which makes doe
    // 135080. 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same March-based years and 400-year eras.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365; a plain division would reach the next year
    // too early near a year's end.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March. For day 0 of 1970, doy is 306 and mp is 10, which the lines below
    // turn into January, day 1.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    // January and February go back to the calendar year they belong to.
    y += m <= 2;
}

// 2000 is a leap year, 1900 is not.
bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table.
unsigned daysInMonth(int64_t y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// 100 ns units since 1601 -> SYSTEMTIME.
void ticksToSystemTime(uint64_t t, SYSTEMTIME& st) {
    // Whatever is finer than a millisecond is dropped, as SYSTEMTIME has no room for it.
    const uint64_t totalMs = t / 10000;
    const int64_t days1601 = static_cast<int64_t>(totalMs / (kSecondsPerDay * 1000));
    const uint64_t msOfDay = totalMs % (kSecondsPerDay * 1000);
    const int64_t days1970 = days1601 - 134774;  // days from 1601-01-01 to 1970-01-01
    int64_t y;
    unsigned m, d;
    civilFromDays(days1970, y, m, d);
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    // 1601-01-01 was a Monday.
    st.wDayOfWeek = static_cast<WORD>((days1601 + 1) % 7);
    st.wHour = static_cast<WORD>(msOfDay / 3600000);
    st.wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
    st.wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(msOfDay % 1000);
}

bool systemTimeToTicks(const SYSTEMTIME& st, uint64_t& t) {
    // The month is checked before the day, because daysInMonth relies on a valid month. The
    // weekday is not looked at.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > daysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999) {
        return false;
    }
    const int64_t days1601 = daysFromCivil(st.wYear, st.wMonth, st.wDay) + 134774;
    const uint64_t ms = static_cast<uint64_t>(days1601) * kSecondsPerDay * 1000 + st.wHour * 3600000ULL +
                        st.wMinute * 60000ULL + st.wSecond * 1000ULL + st.wMilliseconds;
    // The year limit of 30827 keeps this product below 2^63, so the accepted dates all fit a
    // FILETIME the conversions take.
    t = ms * 10000;
    return true;
}

// Offset of local time from UTC in seconds at a UTC instant (seconds since 1970).
bool localOffsetAt(int64_t unixSeconds, int64_t& offset) {
    time_t tt = static_cast<time_t>(unixSeconds);
    struct tm tmv;
    // tzset rewrites the C library's zone globals; two threads doing it at once race.
    static std::mutex zoneMutex;
    std::lock_guard<std::mutex> lock(zoneMutex);
    tzset();  // follow changes of the zone while the process runs
    if (localtime_r(&tt, &tmv) == nullptr) return false;
    // Seconds east of UTC with daylight saving included, so a zone one hour ahead gives 3600.
    offset = tmv.tm_gmtoff;
    return true;
}

// Reads the real-time clock, so setClockSpeed and clockAdvance have no effect on dates.
uint64_t nowTicks() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * kTicksPerSecond + static_cast<uint64_t>(ts.tv_nsec) / 100 +
           zplat::kFileTimeUnixEpoch;
}

}  // namespace

namespace zplat {

// Put together by shifting, so the result does not depend on how the two halves lie in memory.
uint64_t fileTimeToUInt64(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME uint64ToFileTime(uint64_t v) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return ft;
}

int64_t fileTimeToUnixMs(const FILETIME& ft) {
    const uint64_t v = fileTimeToUInt64(ft);
    // Floor division so that times before 1970 round towards the past.
    const int64_t rel =
        static_cast<int64_t>(v > kMaxFileTime ? kMaxFileTime : v) - static_cast<int64_t>(kFileTimeUnixEpoch);
    // One tick before 1970 gives -((1 + 9999) / 10000) = -1 ms, where plain division would give 0.
    return rel >= 0 ? rel / 10000 : -((-rel + 9999) / 10000);
}

FILETIME unixMsToFileTime(int64_t ms) {
    // The earliest time a FILETIME can hold is tick 0 in 1601. Clamping first keeps the sum from
    // going negative and the multiplication from overflowing.
    const int64_t minMs = -static_cast<int64_t>(kFileTimeUnixEpoch / 10000);
    const int64_t maxMs = static_cast<int64_t>((kMaxFileTime - kFileTimeUnixEpoch) / 10000);
    if (ms < minMs) ms = minMs;
    if (ms > maxMs) ms = maxMs;
    return uint64ToFileTime(static_cast<uint64_t>(ms * 10000 + static_cast<int64_t>(kFileTimeUnixEpoch)));
}

int64_t fileTimeToUnixSeconds(const FILETIME& ft) {
    const int64_t ms = fileTimeToUnixMs(ft);
    // Rounds down again, so -1 ms belongs to second -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

FILETIME unixSecondsToFileTime(int64_t seconds) {
    // Bounds the seconds so that multiplying by 1000 cannot overflow; unixMsToFileTime then
    // narrows them to the real range.
    const int64_t limit = static_cast<int64_t>(kMaxFileTime / 10000000);
    if (seconds > limit) seconds = limit;
    if (seconds < -limit) seconds = -limit;
    return unixMsToFileTime(seconds * 1000);
}

int64_t clockNowMs() { return WaitClock::instance().nowNs() / 1000000; }

bool setClockSpeed(double factor) { return WaitClock::instance().setSpeed(factor); }

double clockSpeed() { return WaitClock::instance().speed(); }

void clockAdvance(ClockDuration by) { WaitClock::instance().advance(by); }

std::chrono::nanoseconds clockToReal(ClockDuration span) { return WaitClock::instance().toReal(span); }

std::chrono::nanoseconds clockRecheck() { return WaitClock::instance().recheck(); }

void clockSleep(ClockDuration span) {
    if (span.count() <= 0) return;
    WaitClock::instance().sleepNs(std::chrono::duration_cast<std::chrono::nanoseconds>(span).count());
}

}  // namespace zplat

// Keeps the low 32 bits, so the count starts again from 0 after 2^32 ms, about 49.7 days.
// Differences should be taken in unsigned arithmetic.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

// Follows the virtual clock, so timeouts measured in ticks agree with Sleep when the speed is
// changed.
ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(zplat::clockNowMs()); }

void GetSystemTimeAsFileTime(LPFILETIME fileTime) {
    if (fileTime) *fileTime = zplat::uint64ToFileTime(nowTicks());
}

void GetSystemTime(LPSYSTEMTIME systemTime) {
    if (systemTime) ticksToSystemTime(nowTicks(), *systemTime);
}

void GetLocalTime(LPSYSTEMTIME systemTime) {
    if (!systemTime) return;
    const uint64_t t = nowTicks();
    // Stays 0 if the zone lookup fails, and the result is then UTC.
    int64_t offset = 0;
    localOffsetAt(static_cast<int64_t>((t - zplat::kFileTimeUnixEpoch) / kTicksPerSecond), offset);
    ticksToSystemTime(
        static_cast<uint64_t>(static_cast<int64_t>(t) + offset * static_cast<int64_t>(kTicksPerSecond)),
        *systemTime);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
    // The null checks come first, as the range check reads through the pointer.
    if (!fileTime || !systemTime || zplat::fileTimeToUInt64(*fileTime) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ticksToSystemTime(zplat::fileTimeToUInt64(*fileTime), *systemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
    uint64_t t;
    // t is filled only when the date is valid, so the output is left untouched on failure.
    if (!systemTime || !fileTime || !systemTimeToTicks(*systemTime, t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fileTime = zplat::uint64ToFileTime(t);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
    if (!fileTime || !localFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t t = zplat::fileTimeToUInt64(*fileTime);
    int64_t offset = 0;
    // The range check has to come first: the conversion to seconds clamps larger values and would
    // hide them.
    if (t > kMaxFileTime || !localOffsetAt(zplat::fileTimeToUnixSeconds(*fileTime), offset)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t local = static_cast<int64_t>(t) + offset * static_cast<int64_t>(kTicksPerSecond);
    if (local < 0 || static_cast<uint64_t>(local) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *localFileTime = zplat::uint64ToFileTime(static_cast<uint64_t>(local));
    return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universalTime,
                                     LPSYSTEMTIME localTime) {
    if (!universalTime || !localTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FILETIME utc;
    if (!SystemTimeToFileTime(universalTime, &utc)) return FALSE;
    FILETIME local;
    if (zone == nullptr) {
        if (!FileTimeToLocalFileTime(&utc, &local)) return FALSE;
    } else {
        // A month in DaylightDate means the zone has daylight saving rules. These are not worked
        // out here, so the call is refused rather than answered with standard time.
        if (zone->DaylightDate.wMonth != 0) {
            SetLastError(120);  // ERROR_CALL_NOT_IMPLEMENTED
            return FALSE;
        }
        // Bias is what must be added to local time to get UTC, so its sign is turned: a bias of
        // -60 puts local time 60 minutes ahead.
        const int64_t offsetMinutes = -static_cast<int64_t>(zone->Bias) - static_cast<int64_t>(zone->StandardBias);
        const int64_t shifted = static_cast<int64_t>(zplat::fileTimeToUInt64(utc)) +
                                offsetMinutes * 60 * static_cast<int64_t>(kTicksPerSecond);
        if (shifted < 0 || static_cast<uint64_t>(shifted) > kMaxFileTime) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        local = zplat::uint64ToFileTime(static_cast<uint64_t>(shifted));
    }
    return FileTimeToSystemTime(&local, localTime);
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
    if (!localFileTime || !fileTime || zplat::fileTimeToUInt64(*localFileTime) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t local = static_cast<int64_t>(zplat::fileTimeToUInt64(*localFileTime));
    const int64_t localSeconds = zplat::fileTimeToUnixSeconds(*localFileTime);
    // The offset belongs to the UTC instant, which is what we look for: two rounds settle it
    // (around a change of the offset the earlier of the two readings wins).
    int64_t offset = 0;
    // The first reading treats the local time as if it were UTC, the second uses the instant
    // corrected by it. For 08:00 in a zone 8 hours ahead, the second reads the offset at 00:00
    // UTC.
    if (!localOffsetAt(localSeconds, offset) || !localOffsetAt(localSeconds - offset, offset)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t utc = local - offset * static_cast<int64_t>(kTicksPerSecond);
    if (utc < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fileTime = zplat::uint64ToFileTime(static_cast<uint64_t>(utc));
    return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* fileTime, LPWORD fatDate, LPWORD fatTime) {
    SYSTEMTIME st;
    // st is read only after the conversion has succeeded. The year field has 7 bits counted from
    // 1980, hence the limit of 2107.
    if (!fileTime || !fatDate || !fatTime || !FileTimeToSystemTime(fileTime, &st) || st.wYear < 1980 ||
        st.wYear > 2107) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fatDate = static_cast<WORD>(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
    *fatTime = static_cast<WORD>((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
    return TRUE;
}

BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, LPFILETIME fileTime) {
    // Zeroed first because the packed form has no milliseconds, and the check in systemTimeToTicks
    // reads that field.
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(1980 + (fatDate >> 9));
    st.wMonth = static_cast<WORD>((fatDate >> 5) & 0x0F);
    st.wDay = static_cast<WORD>(fatDate & 0x1F);
    st.wHour = static_cast<WORD>(fatTime >> 11);
    st.wMinute = static_cast<WORD>((fatTime >> 5) & 0x3F);
    // Seconds are stored halved, so 59 comes back as 58. Field values 30 and 31 give 60 and 62,
    // which the conversion below refuses, as it does month or day 0.
    st.wSecond = static_cast<WORD>((fatTime & 0x1F) * 2);
    if (!fileTime || !SystemTimeToFileTime(&st, fileTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// Compares the joined 64-bit values as unsigned numbers. Neither pointer may be null.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    const uint64_t x = zplat::fileTimeToUInt64(*a), y = zplat::fileTimeToUInt64(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The kernel's thread id is never 0 for a running thread, so callers may use 0 to mean no thread.
DWORD GetCurrentThreadId() {
    // Not cached: a forked child's thread would keep its parent's id.
    return static_cast<DWORD>(syscall(SYS_gettid));
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD milliseconds) {
    // Zero gives up the rest of the time slice without touching the wait clock.
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        // Never returns. The day-long sleeps are merely repeated, even when the clock is moved
        // forward.
        for (;;) zplat::clockSleep(std::chrono::hours(24));
    }
    zplat::clockSleep(std::chrono::milliseconds(milliseconds));
}
