#pragma once
// One instant as Windows FILETIME, Unix milliseconds and Unix seconds.
#include <cstdint>

#include "cloudwire/CloudwireExport.h"

class CLOUDWIRE_API TimeValue {
public:
    enum Kind { UnixSeconds = 0, FileTime = 1, UnixMilliseconds = 2 };

    // kind 0: value is Unix seconds, 1: FILETIME, 2: Unix milliseconds; any other kind leaves all
    // three times 0. Arithmetic that would overflow 64 bits also leaves them 0.
    TimeValue(int64_t value, int kind, int language = 2052);

    // The FILETIME, or 0 when it is negative.
    int64_t getFileTime() const;

    int64_t fileTime;
    int64_t unixMs;
    int64_t unixSeconds;
    int language;
};

// A FILETIME as the Unix milliseconds a request body carries: truncated toward zero, never negative.
CLOUDWIRE_API int64_t fileTimeToUnixMs(int64_t fileTime);
// Server Unix milliseconds as a FILETIME (0 when it would lie before 1601).
CLOUDWIRE_API int64_t unixMsToFileTime(int64_t unixMs);
