#pragma once
// The request side of a favourite: what a caller names when it marks a node as a favourite.
#include <string>

struct FavorNodeInfoEx {
    std::string type;
    std::string name;
    std::string node;
};
