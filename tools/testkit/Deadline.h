#pragma once
// Waits of tests with a bound: a fault then fails the test fast instead of hanging the run.
#include <chrono>
#include <thread>

namespace testkit {

// Generous on a loaded machine, short against the run's time limit.
constexpr std::chrono::seconds kDefaultDeadline{60};

// Checks the condition, yielding in between, until it holds or the time is up; whether it held.
template <class Condition>
bool waitUntil(Condition condition, std::chrono::steady_clock::duration limit = kDefaultDeadline) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace testkit
