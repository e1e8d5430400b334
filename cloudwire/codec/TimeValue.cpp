/*
 * Expresses one instant in three units, using 100 ns ticks as the common scale. The constructor
 * works in locals and assigns the times only after its checked steps succeed, so an overflow
 * leaves all three at 0, never a mix. The free functions convert one way each and turn negative
 * results into 0.
 */
#include "cloudwire/codec/TimeValue.h"

namespace {
constexpr int64_t kEpochDifferenceTicks = 116444736000000000LL;  // 1601 -> 1970 in 100 ns
constexpr int64_t kEpochDifferenceSeconds = 11644473600LL;
constexpr int64_t kEpochDifferenceMs = 11644473600000LL;
constexpr int64_t kTicksPerSecond = 10000000LL;
constexpr int64_t kTicksPerMs = 10000LL;

// a + b and a * b without undefined behaviour; false when the result does not fit.
bool add(int64_t a, int64_t b, int64_t& out) { return !__builtin_add_overflow(a, b, &out); }
bool sub(int64_t a, int64_t b, int64_t& out) { return !__builtin_sub_overflow(a, b, &out); }
bool mul(int64_t a, int64_t b, int64_t& out) { return !__builtin_mul_overflow(a, b, &out); }
}  // namespace

TimeValue::TimeValue(int64_t value, int kind, int lang)
    : fileTime(0), unixMs(0), unixSeconds(0), language(lang) {
    int64_t ft = 0;
    int64_t sinceEpoch = 0;
    switch (kind) {
        case UnixSeconds:
            // Shifts to 1601 before scaling: 1 becomes 11644473601 seconds, then
            // 116444736010000000 ticks, and unixMs ends as 1000.
            if (!add(value, kEpochDifferenceSeconds, ft) || !mul(ft, kTicksPerSecond, ft)) return;
            if (!sub(ft, kEpochDifferenceTicks, sinceEpoch)) return;
            unixSeconds = value;
            fileTime = ft;
            unixMs = sinceEpoch / kTicksPerMs;
            break;
        case FileTime:
            if (!sub(value, kEpochDifferenceTicks, sinceEpoch)) return;
            fileTime = value;
            // Division truncates toward zero: 15000000 ticks before 1970 gives -1 second but -1500
            // ms.
            unixSeconds = sinceEpoch / kTicksPerSecond;
            unixMs = sinceEpoch / kTicksPerMs;
            break;
        case UnixMilliseconds:
            if (!add(value, kEpochDifferenceMs, ft) || !mul(ft, kTicksPerMs, ft)) return;
            if (!sub(ft, kEpochDifferenceTicks, sinceEpoch)) return;
            unixMs = value;
            fileTime = ft;
            unixSeconds = sinceEpoch / kTicksPerSecond;
            break;
        default:
            break;
    }
}

// The public field keeps the negative value of an instant before 1601; only this getter hides it.
int64_t TimeValue::getFileTime() const { return fileTime < 0 ? 0 : fileTime; }

int64_t fileTimeToUnixMs(int64_t fileTime) {
    int64_t sinceEpoch = 0;
    // Overflow needs a value near the negative limit, far before 1970, so 0 agrees with the clamp
    // below.
    if (!sub(fileTime, kEpochDifferenceTicks, sinceEpoch)) return 0;
    const int64_t ms = sinceEpoch / kTicksPerMs;
    return ms < 0 ? 0 : ms;
}

int64_t unixMsToFileTime(int64_t unixMs) {
    // For example, -11644473600001 ms gives -10000 ticks and so returns 0.
    return TimeValue(unixMs, TimeValue::UnixMilliseconds).getFileTime();
}
