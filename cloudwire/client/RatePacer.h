#pragma once
// Keeps one direction of a client's transfers to a rate: from the bytes moved so far it tells how
// long the transfer waits before it moves on, so that from the transfer's start (or the last
// change of the rate) the bytes never run ahead of the rate by more than the last chunk. A
// transfer that fell behind (a slow server, a pause) makes up at most a quarter of a second of it,
// so that no second carries much more than the rate.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "cloudwire/CloudwireExport.h"

class CLOUDWIRE_API RatePacer {
public:
    using Clock = std::chrono::steady_clock;

    RatePacer() = default;
    // A copy paces at the same rate; its transfers count on their own.
    RatePacer(const RatePacer& other) : rate_(other.rate()) {}
    RatePacer& operator=(const RatePacer& other) {
        setRate(other.rate());
        return *this;
    }

    // Bytes per second; 0 or less lets transfers go unpaced. Any thread may set it, also while a
    // transfer runs: the new rate counts from its next chunk on.
    void setRate(int64_t bytesPerSecond);
    int64_t rate() const { return rate_.load(std::memory_order_relaxed); }

    // A transfer begins at now: its bytes count from 0.
    void begin(Clock::time_point now);
    // The transfer has moved `total` bytes in all at now: how long it waits before it moves more.
    Clock::duration account(int64_t total, Clock::time_point now);
    // account() at the present time, and the wait itself.
    void pace(int64_t total);

    // The most a transfer that fell behind may make up.
    static constexpr std::chrono::milliseconds kLargestCatchUp{250};

private:
    std::atomic<int64_t> rate_{0};
    std::atomic<uint64_t> changes_{0};
    // The transfer's own, touched only by the thread that moves it.
    uint64_t seenChanges_ = 0;
    int64_t pacedRate_ = 0;
    Clock::time_point origin_{};
    int64_t originBytes_ = 0;  // bytes moved before origin_
    int64_t lastTotal_ = 0;
};
