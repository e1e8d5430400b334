#pragma once
#include <cstdlib>
#include <cstring>

namespace testkit {

// Acceptance runs carry the CTest label "stress" and run in every test run at a reduced size;
// ZIVRA_STRESS_FULL=1 runs them at the size they are written for (before an issue is closed,
// by hand: `ZIVRA_STRESS_FULL=1 ctest -L stress`).
inline bool stressFull() {
    const char* value = std::getenv("ZIVRA_STRESS_FULL");
    return value != nullptr && std::strcmp(value, "0") != 0 && *value != '\0';
}

// The full figure when asked for, else the reduced one.
template <typename T>
inline T stressSize(T full, T reduced) {
    return stressFull() ? full : reduced;
}

}  // namespace testkit
