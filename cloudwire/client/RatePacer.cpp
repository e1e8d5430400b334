#include "cloudwire/client/RatePacer.h"

#include <thread>

void RatePacer::setRate(int64_t bytesPerSecond) {
    rate_.store(bytesPerSecond > 0 ? bytesPerSecond : 0, std::memory_order_relaxed);
    changes_.fetch_add(1, std::memory_order_release);
}

void RatePacer::begin(Clock::time_point now) {
    seenChanges_ = changes_.load(std::memory_order_acquire);
    pacedRate_ = rate();
    origin_ = now;
    originBytes_ = 0;
    lastTotal_ = 0;
}

RatePacer::Clock::duration RatePacer::account(int64_t total, Clock::time_point now) {
    if (total < lastTotal_) {
        // A new transfer on the same handle (a redirect, a retry): it counts from here.
        origin_ = now;
        originBytes_ = total;
    }
    lastTotal_ = total;
    const uint64_t changes = changes_.load(std::memory_order_acquire);
    if (changes != seenChanges_) {
        // A new rate counts from now, for the bytes from now on.
        seenChanges_ = changes;
        pacedRate_ = rate();
        origin_ = now;
        originBytes_ = total;
    }
    if (pacedRate_ <= 0) return Clock::duration::zero();
    const auto due =
        origin_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                      static_cast<double>(total - originBytes_) / static_cast<double>(pacedRate_)));
    if (due > now) return due - now;
    // Behind the rate: at most a little of it is made up.
    if (now - due > kLargestCatchUp) origin_ += (now - due) - kLargestCatchUp;
    return Clock::duration::zero();
}

void RatePacer::pace(int64_t total) {
    const Clock::duration wait = account(total, Clock::now());
    if (wait > Clock::duration::zero()) std::this_thread::sleep_for(wait);
}
