#pragma once
// One element of a node's path on the server, as the share manager answers it.
#include <cstdint>
#include <string>
#include <utility>

struct FilePathNode {
    FilePathNode() : id(-1) {}
    FilePathNode(int64_t nodeId, std::wstring nodeName) : id(nodeId), name(std::move(nodeName)) {}

    int64_t id;
    std::wstring name;
};
