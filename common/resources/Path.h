#pragma once
// The address of one local or remote item: a node id with its folder and owner for the server, a
// full local path for the disk. Passed by value or by const reference; the file and folder objects
// copy what they need and keep no reference to it.
#include <cstdint>
#include <string>
#include <utility>

struct Path {
    Path() : id(-1), parentId(-1), type(0), ownerId(-1), extraId(-1) {}

    void setName(std::wstring value) { name = std::move(value); }
    void setLocalPath(std::wstring value) { localPath = std::move(value); }

    int64_t id;
    int64_t parentId;
    std::wstring name;
    std::wstring localPath;
    int32_t type;     // 0 folder, 1 file; read by the transfer and share managers only
    int64_t ownerId;  // user or team space that owns a remote item
    int64_t extraId;  // operation selector of a remote folder creation (1: "newFolder")
};
