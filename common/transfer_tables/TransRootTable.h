#pragma once
// The transfer groups of one group database (root_table.db or backup_root_table.db): one row of
// tb_trans_root per st_AsyncTransRootNode, with a cache of records whose role the mode of create
// decides:
//   0 plain: no cache; every change is one statement.
//   1 memory: every row is loaded at create and read from the cache; inserts and deletes reach the
//     database at once, every other change only at the next flush.
//   2 write-through: the cache holds the records the table handed out with caching; every change
//     reaches the database at once, except a group's status set by updateStatus(groupId, status)
//     and progress, which stay in a cached record until the next flush.
// Cached records are handed out themselves, so every holder sees the table's later changes.
// Results: 0, -1000 (bad argument), -9201 (no implementation, or a record that cannot be made),
// -9300 (a statement failed; logged), -9301 (no row), -9302 (the group exists).
#include <list>
#include <memory>
#include <string>

#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransTableSupport.h"

class UserContext;

// A mask compared with a group's status, or with its type: the two mask forms of getNodes and of
// updateStatus take one of these so that a call says which one it means.
struct StatusBits {
    explicit StatusBits(int value) : bits(value) {}
    int bits;
};
struct TypeBits {
    explicit TypeBits(int value) : bits(value) {}
    int bits;
};

class TransRootTable {
public:
    enum Mode { PLAIN = 0, MEMORY = 1, WRITE_THROUGH = 2 };

    TransRootTable(UserContext* context, const std::wstring& path);
    ~TransRootTable();
    TransRootTable(const TransRootTable&) = delete;
    TransRootTable& operator=(const TransRootTable&) = delete;

    // ---- set-up ----
    // Opens the database, makes the table when it is missing and, in memory mode, loads every row.
    int create(int mode);
    // Writes the cache back in one transaction; in write-through mode the records nobody else
    // holds then leave the cache.
    int flushCache();

    // ---- writes of one group ----
    int addNode(const std::shared_ptr<st_AsyncTransRootNode>& node);
    int deleteNode(const std::wstring& groupId);
    int addStatusEx(const std::wstring& groupId, int bits);
    int removeStatusEx(const std::wstring& groupId, int bits);
    int updateSize(const std::wstring& groupId, int64_t size);
    int updateStatus(const std::wstring& groupId, int status);
    int updateStatusAndErrorCode(const std::wstring& groupId, int status, int errorCode);
    // Status 1 again; true when the group was cached (memory mode) or a row changed.
    bool restoreRunningTask(const std::wstring& groupId);
    // Progress: size grows by sizeDelta and transedSize by transedDelta, never above the new size.
    int updateTransedSizeAndSize(const std::wstring& groupId, int64_t transedDelta, int64_t sizeDelta);

    // ---- writes of many groups ----
    // Inserts the nodes in one transaction.
    int addNodes(const std::list<std::shared_ptr<st_AsyncTransRootNode>>& nodes);
    // Deletes every group whose type has one of the bits.
    int deleteNodes(int typeBits);
    // Sets the status of every group whose status, or type, has one of the bits.
    int updateStatus(StatusBits statusBits, int status);
    int updateStatus(TypeBits typeBits, int status);

    // ---- reads (lists are appended to) ----
    int getNode(const std::wstring& groupId, std::shared_ptr<st_AsyncTransRootNode>& out,
                bool addToCache = false);
    int getNodes(StatusBits statusBits, std::list<std::shared_ptr<st_AsyncTransRootNode>>& out,
                 const TransPage& page = TransPage(0, 0));
    // The groups of the type bits in order of creation.
    int getNodes(TypeBits typeBits, std::list<std::shared_ptr<st_AsyncTransRootNode>>& out,
                 const TransPage& page = TransPage(0, 0));
    // The count, or -9300.
    int getNodesCount(int typeBits);
    // ORs every status of the groups of the type bits into bits.
    int getStatus(int typeBits, int& bits);
    // The groups to schedule when n more transfers may start: running groups first, then waiting
    // ones, each by creation; a running single-file group takes one of the n and is not returned
    // from the cache.
    int getTopNodes(std::list<std::shared_ptr<st_AsyncTransRootNode>>& out, unsigned n);
    // The first group whose folder tree still needs scanning.
    int getTopScanNode(std::shared_ptr<st_AsyncTransRootNode>& out);

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};
