#pragma once
// The estimate of the time a run still needs, from a sliding window of samples of what has been
// transferred: one sample per refresh of the figures (every 3 s of a run). A long stall without
// anything waiting in the transfer group releases rows stuck as uploading and widens the window.
#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "fullsave/engine/FullsaveTaskState.h"

struct FullsaveSample {
    int32_t count = 0;     // items transferred
    int64_t bytes = 0;     // bytes transferred
    int64_t runTime = 0;   // seconds of run time when taken
};

class FullsaveLeftTime {
public:
    // Sets state.left_time (or keeps it) and may clear state.cur_item; answers the additions to
    // the refresh's log line. groupIdle: nothing waits or runs in the transfer group;
    // releaseUploading: the volumes release rows marked as uploading.
    std::string compute(FullsaveTaskState& state, const std::function<bool()>& groupIdle,
                        const std::function<void()>& releaseUploading);
    void reset() { samples.clear(); }

    std::list<FullsaveSample> samples;  // oldest first
    int32_t windowFactor = 1;           // 1 to 60
    bool recount = false;               // the volumes should recount their figures
};
