#pragma once
// The transfer databases of one signed-in user, in one folder ({data root}\{user id}\TransTaskTables):
//   root_table.db         groups of types 1, 2, 16 and 32 (write-through cache)
//   backup_root_table.db  groups of type 64 (memory cache)
//   data_table.db         resume data (cache mode 2)
//   complete_table.db     history
//   details\{groupId}.db  the items of one group, opened on demand
// A flush thread writes the caches back every 60000 ms of the platform's wait clock, and the
// destruction writes them back once more.
//
// Item databases are named by their group id, and group ids reach the engine from the IPC peers:
// only a group id of 1 to 128 characters of [A-Za-z0-9_.{}-], neither "." nor "..", names a file;
// any other is refused (no table, -1000) and nothing is created or deleted for it.
//
// Lock order: this manager's lock, then a table's own; no table calls back into the manager. The
// tables answered stay valid until the manager is destroyed; a table that failed to open at
// construction is none for the manager's lifetime.
#include <memory>
#include <string>

#include "common/transfer_tables/TransCompleteTable.h"
#include "common/transfer_tables/TransDataTable.h"
#include "common/transfer_tables/TransDetailTable.h"
#include "common/transfer_tables/TransRootTable.h"

class UserContext;

class TransTableMgr {
public:
    // Opens every table it can in folder (made when missing) and starts the flush thread.
    TransTableMgr(UserContext* context, const std::wstring& folder);
    ~TransTableMgr();
    TransTableMgr(const TransTableMgr&) = delete;
    TransTableMgr& operator=(const TransTableMgr&) = delete;

    // ---- group, resume-data and history tables ----
    // The backup group table when type is exactly 64, else the normal one.
    TransRootTable* getRootTable(int type);
    // The backup group table when it holds the group, else the normal one; none for an empty
    // group id or a failed look-up.
    TransRootTable* getRootTable(const std::wstring& groupId);
    TransDataTable* getDataTable();
    TransCompleteTable* getCompleteTable();

    // ---- item tables ----
    // The cached item table of the group, or a new one on its database that is not cached.
    std::shared_ptr<TransDetailTable> createDetailTable(const std::wstring& groupId);
    // The group's item table, cached or opened with the group's record as its root (cached when
    // addToCache); empty for an unusable group id, a group in neither group table, or a failure.
    std::shared_ptr<TransDetailTable> getDetailTable(const std::wstring& groupId, bool addToCache);
    // Removes the group's item table: its file is deleted unless the table is still held
    // elsewhere; the cache forgets it in any case.
    int removeDetailTable(const std::wstring& groupId);
    // Removes the item tables of every group of the type bits.
    int removeDetailTables(int type);
    // Deletes the item databases whose group is in neither group table; always 0.
    int removeOrphanDetailTables();

    // The item database of a group, or empty when the group id names no file.
    std::wstring detailTablePath(const std::wstring& groupId) const;

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};
