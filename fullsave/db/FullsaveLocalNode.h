#pragma once
// The row record of a volume's local database. FullsaveBaseNode is what the scanners produce;
// FullsaveLocalNode adds the server side (remote id) and the last failure of the row.
#include <cstdint>
#include <string>

class FullsaveBaseNode {
public:
    int64_t local_id = -1;      // file id on the volume (record number, sequence number above it)
    int64_t local_parent = -1;  // file id of the folder holding it; 0 for a volume's root row
    int32_t type = 0;           // 0 folder, 1 file
    std::wstring path;          // a folder's full path, a file's own name
    int64_t mtime = 0;          // modification stamp of the scanners, compared for equality only
    int64_t size = 0;
    int32_t op_type = 0;  // bit set of pending work and scan states (FullsaveOpType)
};

class FullsaveLocalNode : public FullsaveBaseNode {
public:
    int64_t remote_id = -1;  // the copy on the server; -1 while there is none
    int32_t error_code = 0;  // result code of the last failed step; 0 when none
};

// Bits of op_type.
namespace FullsaveOpType {
constexpr int32_t kExcluded = 1;   // filtered out, or its failure was ignored
constexpr int32_t kUnseen = 2;     // not yet seen again by the running full scan
constexpr int32_t kUploading = 4;  // handed to the transfer engine
constexpr int32_t kUpload = 8;     // the content must be uploaded
constexpr int32_t kCreate = 16;    // the folder must be created on the server
constexpr int32_t kRenamed = 32;   // name changed since the server copy was made
constexpr int32_t kMoved = 64;     // parent changed since the server copy was made
constexpr int32_t kCheck = 128;    // selected for the current job: check the server copy first
constexpr int32_t kChanged = 256;  // counted by updateNode as a change
}  // namespace FullsaveOpType

// Error code of a row whose parent folder has no copy on the server yet; not a failure.
constexpr int32_t kFullsaveParentMissing = -9412;
