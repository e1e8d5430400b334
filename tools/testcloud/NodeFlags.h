#pragma once
// What a test gives nodes beside the node table: an infected status, a lock status, a secret level
// and, for folders, whether the listing user has rights there ("author"). Listings and searches
// report them; folders without flags report author 1 (the user has rights), as the server does.
#include <json/json.h>

#include <cstdint>
#include <map>

#include "tools/testcloud/Nodes.h"

namespace testcloud {

class Store;

struct NodeFlags {
    int status = 0;
    int fileLockedStatus = 0;
    int64_t secretLevelId = 0;
    int author = 1;
    int setAuthor = 0;
};

// The flags of the owner's nodes that have any, by node id. The caller holds the store lock.
std::map<int64_t, NodeFlags> nodeFlagsOf(Store& store, int64_t ownerId);
void saveNodeFlags(Store& store, int64_t ownerId, int64_t id, const NodeFlags& flags);
// Adds the node's flags (or the defaults) to its listing entry.
void applyNodeFlags(const Node& node, const std::map<int64_t, NodeFlags>& flags, Json::Value& entry);

}  // namespace testcloud
