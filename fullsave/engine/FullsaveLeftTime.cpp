/*
 * Estimates the seconds a run still needs by comparing the current totals with the oldest sample
 * in a sliding window. Each call first measures how long the figures have stood still, which
 * drives the recount flag and the release of stuck rows, then adds a sample and computes. Without
 * progress inside the window it falls back to the average of the whole run. The samples and
 * windowFactor carry over between calls, so one object has to serve one run until reset.
 */
#include "fullsave/engine/FullsaveLeftTime.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kMaxSpeed = 10485760;  // bytes per second taken as the fastest
constexpr int64_t kMaxPerFile = 1048576;

// The products of the estimate outgrow 64 bits for large backups; the result is clamped.
int64_t clampTime(__int128 value) {
    if (value < 0) return 0;
    if (value > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(value);
}

}  // namespace

std::string FullsaveLeftTime::compute(FullsaveTaskState& state, const std::function<bool()>& groupIdle,
                                      const std::function<void()>& releaseUploading) {
    std::string log;
    const int32_t count = state.total_cnt - state.left_cnt;
    const int64_t bytes = state.total_size - state.left_size;
    const int64_t runTime = state.cur_run_time;

    int64_t still = 0;
    // Walks from the newest sample back, so still becomes the age of the oldest sample in the
    // unbroken row of equal figures. One differing sample anywhere in the window sets windowFactor
    // back to 1.
    for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
        if (it->count != count || it->bytes != bytes) {
            windowFactor = 1;
            break;
        }
        still = runTime - it->runTime;
    }
    if (still > 3) {
        log += "noChangeTime:" + std::to_string(still) + ",";
        if (!state.cur_item.empty() && state.transferring_size == 0) state.cur_item.clear();
    }
    recount = still > 6 * windowFactor;
    // The samples are dropped so the stall is timed anew, and left_time keeps its value. With
    // factor 1 the first release comes after more than 60 s, the next needs more than 120 s.
    if (still > 60 * windowFactor && groupIdle && groupIdle()) {
        if (releaseUploading) releaseUploading();
        samples.clear();
        windowFactor = std::min(windowFactor + 1, 60);
        return log;
    }
    samples.push_back(FullsaveSample{count, bytes, runTime});
    while (samples.size() > static_cast<size_t>(60 * windowFactor)) samples.pop_front();

    // Past this point total_size - left_size is above 0, which the division in the last estimate
    // relies on.
    if (runTime < 5 || state.total_size <= state.left_size) {
        state.left_time = -1;
        return log;
    }
    log += "timeInfos size:" + std::to_string(samples.size()) + ",";
    const int64_t leftSize = state.left_size;
    if (samples.size() >= 2) {
        const FullsaveSample& oldest = samples.front();
        const int64_t dt = runTime - oldest.runTime;
        if (dt == 0) return log;
        __int128 dBytes = static_cast<__int128>(bytes) - oldest.bytes;
        // Fewer bytes done than in the oldest sample means the totals were changed, so the window
        // starts again and left_time stays.
        if (dBytes < 0) {
            samples.clear();
            return log;
        }
        const int64_t dCount = static_cast<int64_t>(count) - oldest.count;
        if (dBytes > 0) {
            dBytes = std::min<__int128>(dBytes, static_cast<__int128>(dt) * kMaxSpeed);
            if (dCount <= 0 || state.left_cnt <= 0) {
                state.left_time = clampTime(static_cast<__int128>(leftSize) * dt / dBytes);
            } else {
                // Scales the time by average file size, as small files cost more per byte. With 60
                // MiB in 60 files over 60 s and 600 MiB left in 1200 files, perFile is 1 MiB and
                // perLeft 0.5 MiB: 10 * 60 * 2 gives 1200 s, not 600. The lower bound 1 keeps
                // perLeft from being a zero divisor.
                const __int128 perFile = std::max<__int128>(1, std::min<__int128>(dBytes / dCount, kMaxPerFile));
                const __int128 perLeft =
                    std::max<__int128>(1, std::min<__int128>(leftSize / state.left_cnt, kMaxPerFile));
                if (leftSize >= dBytes) {
                    state.left_time = clampTime(leftSize / dBytes * perFile * dt / perLeft);
                } else {
                    // Multiplies before dividing, because leftSize / dBytes would be 0 here.
                    state.left_time = clampTime(static_cast<__int128>(leftSize) * perFile * dt / (perLeft * dBytes));
                }
            }
            return log;
        }
    }
    state.left_time = clampTime(static_cast<__int128>(leftSize) * runTime / (state.total_size - leftSize));
    return log;
}
