#pragma once
// One instant in the three forms the lists meet (FILETIME, Unix milliseconds, Unix seconds) and
// its local text in the language's form.
#include <cstdint>
#include <string>

namespace Vessa {

struct TimeValue {
    // type 0: Unix seconds, 1: FILETIME, 2: Unix milliseconds; any other type leaves the times 0.
    TimeValue(int64_t value, int type, int languageId);

    // "2024-03-31 03:30:00" for 2052, "03/31/2024 03:30:00" for any other language, in the
    // current time zone; empty when the time cannot be converted.
    std::wstring toLocalString() const;

    int64_t fileTime = 0;
    int64_t unixMilliseconds = 0;
    int64_t unixSeconds = 0;
    int languageId = 0;
};

std::wstring formatTimeText(int type, int64_t value, int languageId);

}  // namespace Vessa
