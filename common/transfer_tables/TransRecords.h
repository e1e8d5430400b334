#pragma once
// The records of the transfer queue: groups, their items, the resume data of one file and the
// finished groups kept for the history list. Each maps onto a row of a transfer table and always
// travels by std::shared_ptr. Other libraries (the backup engine, the IPC server, the add-ins)
// compile this same header and read the fields directly, so the field order, the types and the
// defaults are shared by all of them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "cloudwire/model/FileItem.h"

// ---- value sets ----

// The type of a group; also the mask argument of the tables' type queries.
enum TransTaskType : int {
    TTT_UPLOAD = 1,           // local files and folders to the server
    TTT_DOWNLOAD = 2,         // server files and folders to the local disk
    TTT_OUTLOOK_UPLOAD = 16,  // upload for the mail add-in, whose share link goes into tb_outlook
    TTT_OFFICE_UPLOAD = 32,   // upload for the Office add-in
    TTT_BACKUP_UPLOAD = 64,   // upload by the backup engine, kept in the backup group table
};

// The status of groups and items; masks combine the values.
enum TransTaskStatus : int {
    TTS_WAITING = 1,
    TTS_RUNNING = 2,
    TTS_PAUSED = 8,
    TTS_FAILED = 16,
};

// The statusEx bits.
enum TransTaskStatusEx : int {
    // Item: waits without being scheduled on its own (a batch member, or its folder is not made yet).
    TTSE_WAIT_FOR_PARENT = 1,
    // Group: its folder tree still has items to scan. Item: a folder still to be scanned.
    TTSE_SCAN = 2,
    // Group: items are still being added; never ended while set.
    TTSE_ADDING = 4,
    // Item: the virtual parent, whose success starts the batch pre-upload of its folder's members.
    TTSE_VIRTUAL_PARENT = 8,
};

// Files below this size take part in batch pre-upload; fixed, not a setting.
constexpr int64_t kBatchPreUploadSizeLimit = 104857600;

// ---- a number that the tables change while holders read it ----

// A field of a cached record. The tables change cached records under their own lock while the
// scheduler, the manager and the user interface read the same record on other threads, so the
// numbers are atomic; the layout is that of the plain number. Copies take the current value.
template <typename T>
class SharedNumber {
public:
    SharedNumber(T value = T()) : value_(value) {}
    SharedNumber(const SharedNumber& other) : value_(other.load()) {}
    SharedNumber& operator=(const SharedNumber& other) {
        store(other.load());
        return *this;
    }
    SharedNumber& operator=(T value) {
        store(value);
        return *this;
    }
    operator T() const { return load(); }
    T load() const { return value_.load(std::memory_order_acquire); }
    void store(T value) { value_.store(value, std::memory_order_release); }

private:
    std::atomic<T> value_;
};
static_assert(sizeof(SharedNumber<int>) == sizeof(int), "a shared number keeps the plain layout");
static_assert(sizeof(SharedNumber<int64_t>) == sizeof(int64_t), "a shared number keeps the plain layout");

// ---- groups ----

struct st_AsyncTransRootNodeBase {
    st_AsyncTransRootNodeBase() = default;
    st_AsyncTransRootNodeBase(const st_AsyncTransRootNodeBase&) = default;
    st_AsyncTransRootNodeBase& operator=(const st_AsyncTransRootNodeBase&) = default;
    virtual ~st_AsyncTransRootNodeBase() = default;

    std::wstring groupId;  // key of the group, unique within its group table
    std::wstring source;   // upload: the local path; download: the remote node id in decimal
    std::wstring parent;   // upload: the remote parent id in decimal; download: the local folder
    std::wstring name;     // name of the top item
    int type = 0;          // a TransTaskType
    int fileType = 0;      // 0 folder, 1 file
    int64_t userId = -1;   // the context whose space the transfer runs in
    int userType = 0;      // that context's type (1 signed-in user, 2 team space, 4 share owner)
    std::wstring userName;
    SharedNumber<int64_t> size = 0;  // bytes of the group
};

struct st_AsyncTransRootNode : st_AsyncTransRootNodeBase {
    st_AsyncTransRootNode() = default;
    st_AsyncTransRootNode(const st_AsyncTransRootNode&) = default;
    st_AsyncTransRootNode& operator=(const st_AsyncTransRootNode&) = default;
    ~st_AsyncTransRootNode() override = default;

    SharedNumber<int> status = 0;           // a TransTaskStatus; every group is written with 1
    SharedNumber<int> statusEx = 0;         // TransTaskStatusEx bits of a group row
    SharedNumber<int> priority = 4;         // kept with the row; nothing orders by it
    SharedNumber<int64_t> transedSize = 0;  // bytes already transferred
    SharedNumber<int> errorCode = 0;        // the failure that set status 16
};

struct st_AsyncTransCompleteNode : st_AsyncTransRootNodeBase {
    st_AsyncTransCompleteNode() = default;
    st_AsyncTransCompleteNode(const st_AsyncTransCompleteNode&) = default;
    st_AsyncTransCompleteNode& operator=(const st_AsyncTransCompleteNode&) = default;
    ~st_AsyncTransCompleteNode() override = default;

    int64_t completeTime = 0;  // seconds since 1970-01-01 UTC
};

// ---- resume data ----

// One piece of a file transfer. The blocks column of the resume-data table holds these records
// byte for byte, so the layout is a stored format.
struct TransBlock {
    int64_t blockSize;    // bytes of the piece (for an upload, the part size)
    int64_t offset;       // position in the file up to which the piece has been transferred
    int64_t blockOffset;  // position in the file of the piece's first byte
    uint8_t flag;         // set to 1 by the download once the piece is complete
    uint8_t padding[7];
};
static_assert(sizeof(TransBlock) == 32, "TransBlock is a stored 32-byte layout");
static_assert(offsetof(TransBlock, offset) == 8 && offsetof(TransBlock, blockOffset) == 16 &&
                  offsetof(TransBlock, flag) == 24,
              "TransBlock is a stored layout");

// What a transmitter keeps to resume one file. The resume-data table hands out its cached record
// itself; a holder that changes fields holds `lock` meanwhile, and the table's flush takes the same
// lock while it writes the record, so a flush never stores half a change.
struct st_AsyncTransDataNode {
    st_AsyncTransDataNode() = default;
    st_AsyncTransDataNode(const st_AsyncTransDataNode& other) { copyFrom(other); }
    st_AsyncTransDataNode& operator=(const st_AsyncTransDataNode& other) {
        if (this != &other) copyFrom(other);
        return *this;
    }
    ~st_AsyncTransDataNode() { releaseBlocks(); }

    // Replaces the blocks by count zeroed entries; false (and no blocks) when memory runs out.
    bool allocBlocks(int count) {
        releaseBlocks();
        if (count <= 0) return true;
        blocks = new (std::nothrow) TransBlock[count];
        if (!blocks) return false;
        std::memset(blocks, 0, sizeof(TransBlock) * static_cast<size_t>(count));
        blockNum = count;
        return true;
    }
    void releaseBlocks() {
        delete[] blocks;
        blocks = nullptr;
        blockNum = 0;
    }

    std::wstring groupId;
    std::wstring source;          // the item's source
    int blockNum = 0;             // entries in blocks
    TransBlock* blocks = nullptr;  // owned; released with the record
    int64_t mtime = 0;            // the file's modification time when the resume data was recorded
    Fingerprint fingerprint;      // algorithm NONE until computed
    std::wstring userDefine;      // upload: the upload address, "/", the remote file id
    mutable std::mutex lock;      // held by whoever changes or writes the fields of a shared record

private:
    void copyFrom(const st_AsyncTransDataNode& other) {
        std::lock_guard<std::mutex> guard(other.lock);
        groupId = other.groupId;
        source = other.source;
        if (allocBlocks(other.blockNum) && other.blockNum > 0)
            std::memcpy(blocks, other.blocks, sizeof(TransBlock) * static_cast<size_t>(other.blockNum));
        mtime = other.mtime;
        fingerprint = other.fingerprint;
        userDefine = other.userDefine;
    }
};

// ---- items ----

struct st_AsyncTransDetailNode {
    std::wstring source;  // key within the group: the local path (upload) or the remote id (download)
    std::wstring parent;  // the parent as the item's transfer needs it
    std::wstring name;
    int fileType = 0;      // 0 folder, 1 file
    int status = 0;        // a TransTaskStatus
    int statusEx = 0;      // TransTaskStatusEx bits of an item row
    int64_t size = 0;      // bytes (0 for a folder)
    int errorCode = 0;     // the failure that set status 16
    std::shared_ptr<st_AsyncTransDataNode> data;  // resume data, attached by the transmitter
    std::shared_ptr<st_AsyncTransRootNode> root;  // the group the item belongs to
};
