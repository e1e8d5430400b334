#pragma once
// One folder of the shared-with-me tree, as the data facade names it for listing and refreshing.
#include <cstdint>
#include <string>
#include <utility>

struct ShareNodeRef {
    ShareNodeRef() : id(-1), ownerId(-1), tag(0) {}
    ShareNodeRef(int64_t folderId, int64_t owner, std::string owner_name = std::string())
        : id(folderId), ownerId(owner), ownerName(std::move(owner_name)), tag(0) {}

    int64_t id;             // the folder; 0 is the list of received shares itself
    int64_t ownerId;        // the user who owns the folder
    std::string ownerName;  // UTF-8
    int64_t tag;            // the caller's own value, carried along unchanged
    std::string keyword;    // UTF-8; searches the root list only
};
