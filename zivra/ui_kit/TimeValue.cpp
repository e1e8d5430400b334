/*
 * Converts an instant given in one of three forms into the other two and writes it as local time.
 * The constructor goes through FILETIME ticks of 100 nanoseconds, counted from 1601, and
 * toLocalString starts from that form alone.
 */
#include "zivra/ui_kit/TimeValue.h"

#include <cwchar>

#include "platform/clock/Clock.h"

namespace Vessa {

namespace {
// The span from 1601 to 1970, in seconds and in ticks; the second constant is the first times
// 10,000,000.
constexpr int64_t kEpochSeconds = 11644473600LL;
constexpr int64_t kEpochFileTime = 116444736000000000LL;
}  // namespace

TimeValue::TimeValue(int64_t value, int type, int language) : languageId(language) {
    // A value whose other forms do not fit 64 bits (a broken server time) leaves all three at 0.
    int64_t shifted = 0, ticks = 0, sinceEpoch = 0;
    switch (type) {
        case 0:
            // Checked before anything is assigned, so an early return leaves the members at their
            // initial 0. Unix second 0 gives fileTime 116444736000000000 and 0 milliseconds.
            if (__builtin_add_overflow(value, kEpochSeconds, &shifted) ||
                __builtin_mul_overflow(shifted, 10000000LL, &ticks))
                return;
            fileTime = ticks;
            unixMilliseconds = (fileTime - kEpochFileTime) / 10000;
            unixSeconds = value;
            break;
        case 1:
            if (__builtin_sub_overflow(value, kEpochFileTime, &sinceEpoch)) return;
            fileTime = value;
            unixSeconds = sinceEpoch / 10000000LL;
            unixMilliseconds = sinceEpoch / 10000;
            break;
        case 2:
            if (__builtin_add_overflow(value, kEpochSeconds * 1000, &shifted) ||
                __builtin_mul_overflow(shifted, 10000LL, &ticks))
                return;
            unixMilliseconds = value;
            fileTime = ticks;
            // Integer division drops the fraction: 1500 milliseconds become 1 second.
            unixSeconds = (fileTime - kEpochFileTime) / 10000000LL;
            break;
        default:
            break;
    }
}

std::wstring TimeValue::toLocalString() const {
    // A negative time is raised to 0, the start of 1601, since the unsigned cast would turn it
    // into a huge one.
    const int64_t ticks = fileTime < 0 ? 0 : fileTime;
    FILETIME utcFileTime = zplat::uint64ToFileTime(static_cast<uint64_t>(ticks));
    SYSTEMTIME utc{};
    if (!FileTimeToSystemTime(&utcFileTime, &utc)) return std::wstring();
    SYSTEMTIME local{};
    // The null argument selects the system's current time zone.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return std::wstring();
    wchar_t text[30] = {};
    if (languageId == 2052) {
        swprintf(text, 30, L"%d-%02d-%02d %02d:%02d:%02d", local.wYear, local.wMonth, local.wDay, local.wHour,
                 local.wMinute, local.wSecond);
    } else {
        swprintf(text, 30, L"%02d/%02d/%d %02d:%02d:%02d", local.wMonth, local.wDay, local.wYear, local.wHour,
                 local.wMinute, local.wSecond);
    }
    return text;
}

std::wstring formatTimeText(int type, int64_t value, int languageId) {
    return TimeValue(value, type, languageId).toLocalString();
}

}  // namespace Vessa
