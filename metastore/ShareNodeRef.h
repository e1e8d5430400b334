#pragma once
// The reference to one folder of the shared-with-me tree that the pages pass to the data facade
// for listing and refreshing: the root list of received shares (nodeId 0) or a folder inside one.
#include <cstdint>
#include <string>

struct ShareNodeRef {
    int64_t nodeId = -1;  // 0: the root list
    int64_t ownerId = -1;
    std::string ownerName;  // UTF-8
    int64_t shareTime = 0;  // copied along, never interpreted by the caches
    std::string keyword;    // UTF-8
};
