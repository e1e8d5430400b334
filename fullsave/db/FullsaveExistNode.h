#pragma once
// The rows that a rescan has not confirmed yet, keyed by their file id (getExistNodes).
#include <cstdint>
#include <string>

class FullsaveExistFile {
public:
    int64_t local_parent = -1;
    std::wstring path;  // the file's name
    int64_t mtime = 0;
    int32_t op = 0;  // 16 when the file has no copy on the server, else its op type
};

class FullsaveExistFolder {
public:
    int64_t local_parent = -1;
    std::wstring path;  // the folder's full path
    int32_t op = 0;
};
