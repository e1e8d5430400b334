#pragma once
// The last measured transfer rate of one direction, shared by every transfer of the process: the
// download transmitters size their blocks by it and the upload transmitters their parts.
#include <cstdint>
#include <mutex>

class TransferSpeedMeter {
public:
    // The meter of all downloads and the one of all uploads.
    static TransferSpeedMeter& downloads();
    static TransferSpeedMeter& uploads();

    // bytes moved since startTick (GetTickCount64): the rate becomes bytes per second over that
    // time; an interval of 0 ms leaves the rate as it was.
    void update(int64_t bytes, uint64_t startTick);
    // Bytes per second; 0 until the first measurement.
    int64_t getSpeed();
    // For tests: a rate as if measured.
    void setSpeed(int64_t bytesPerSecond);

private:
    std::mutex lock_;
    int64_t speed_ = 0;
};
