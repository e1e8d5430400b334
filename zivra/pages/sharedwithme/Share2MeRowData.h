#pragma once
// The share part of a shared-with-me row: who owns the item and who shared it, when.
#include <cstdint>
#include <string>

struct Share2MeRowData {
    int64_t ownerId = 0;
    std::wstring ownerName;
    // "user" or "group", as the server names it.
    std::string sharerType;
    // FILETIME.
    int64_t shareTime = 0;
    int64_t sharerId = 0;
    std::wstring sharerName;
};
