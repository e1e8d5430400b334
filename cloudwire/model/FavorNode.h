#pragma once
// The records of favourites. Texts are UTF-8 as the server sends them; times stay Unix
// milliseconds as sent.
#include <cstdint>
#include <list>
#include <string>
#include <utility>

// The node a favourite points at.
struct FavorNodeRef {
    FavorNodeRef() : id(0), ownedBy(0) {}

    int64_t id;
    int64_t ownedBy;  // owner of the node
    std::string type;
};

// One free name/value parameter of a favourite.
struct FavorParam {
    std::string name;
    std::string value;
};

// One favourite.
struct FavorNodeInfo {
    FavorNodeInfo() : id(0), ownedBy(0), parent(0), createdAt(0), modifiedAt(0), userFlag(false) {}

    void setType(std::string value) { type = std::move(value); }
    void setName(std::string value) { name = std::move(value); }
    void setNode(FavorNodeRef value) { node = std::move(value); }
    void setParams(std::list<FavorParam> value) { params = std::move(value); }

    int64_t id;
    int64_t ownedBy;  // owner of the favourite
    std::string type;
    int64_t parent;
    std::string name;
    int64_t createdAt;   // Unix milliseconds
    int64_t modifiedAt;  // Unix milliseconds
    FavorNodeRef node;
    std::list<FavorParam> params;
    bool userFlag;  // no reader writes it; copies carry it
};
