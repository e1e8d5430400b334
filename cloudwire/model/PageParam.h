#pragma once
// Paging and ordering of a list request.
#include <cstdint>
#include <list>
#include <string>
#include <utility>

struct OrderParam {
    OrderParam() : field("name"), direction("ASC") {}
    OrderParam(std::string f, std::string d) : field(std::move(f)), direction(std::move(d)) {}

    std::string field;
    std::string direction;
};

struct ThumbnailParam {
    ThumbnailParam() : height(0), width(0) {}
    ThumbnailParam(int32_t h, int32_t w) : height(h), width(w) {}

    int32_t height;
    int32_t width;
};

struct PageParam {
    PageParam() : offset(0), limit(100), paging(true) {}

    int64_t offset;
    int32_t limit;
    std::list<OrderParam> order;  // in order of precedence
    std::list<ThumbnailParam> thumbnail;
    bool paging;  // whether list operations send the paging body and advance offset
};
