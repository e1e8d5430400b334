#pragma once
#include <cstdint>

namespace testcloud {

// Lifetimes and limits that a seed file may change; the defaults suit tests.
struct CloudSettings {
    int64_t tokenLifetimeSeconds = 3600;
    int64_t refreshLifetimeSeconds = 7 * 24 * 3600;
    int64_t uploadUrlLifetimeSeconds = 3600;
    int64_t downloadUrlLifetimeSeconds = 3600;
    int64_t maxListLimit = 1000;
    int64_t maxPartId = 10000;
};

}  // namespace testcloud
