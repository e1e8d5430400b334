#pragma once
#include <cstdint>

// The download count of a node; the caller initialises it, the reader sets it.
struct DownloadTimesInfo {
    int64_t downloadTimes = 0;
};
