/*
 * Keeps one process-wide rate for each direction, where each measurement overwrites the last under
 * the meter's lock.
 */
#include "common/transfer/TransferSpeedMeter.h"

#include "platform/clock/Clock.h"

TransferSpeedMeter& TransferSpeedMeter::downloads() {
    static TransferSpeedMeter meter;
    return meter;
}

TransferSpeedMeter& TransferSpeedMeter::uploads() {
    static TransferSpeedMeter meter;
    return meter;
}

void TransferSpeedMeter::update(int64_t bytes, uint64_t startTick) {
    const uint64_t now = GetTickCount64();
    std::lock_guard<std::mutex> guard(lock_);
    // Ticks are milliseconds, hence the 1000: 3000000 bytes in 1500 ms give 2000000 bytes per
    // second.
    if (now > startTick) speed_ = bytes * 1000 / static_cast<int64_t>(now - startTick);
}

int64_t TransferSpeedMeter::getSpeed() {
    std::lock_guard<std::mutex> guard(lock_);
    return speed_;
}

void TransferSpeedMeter::setSpeed(int64_t bytesPerSecond) {
    std::lock_guard<std::mutex> guard(lock_);
    speed_ = bytesPerSecond;
}
