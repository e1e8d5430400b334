#pragma once
// Paging and order of one trash listing.
#include <cstdint>
#include <string>

struct ListParam {
    ListParam() : limit(1000), offset(0), field("name"), direction("ASC") {}

    int32_t limit;
    int64_t offset;
    std::string field;      // "name" or "modifiedAt"
    std::string direction;  // "ASC" or "DESC"
};
