#pragma once
// The resume data of the files being transferred (data_table.db, table tb_trans_data): per file
// of a group its block list, the modification time its source had when the transfer began, its
// fingerprints and one free text (userDefine: for an upload the upload address, "/", the remote
// file id). Rows are keyed by the MD5 of the group id followed by the source.
//
// Reads and writes go through a cache whose role the mode of create decides:
//   0: no cache; 1: every row loaded at create, writes reach the database only when flushed (which
//   rewrites the whole table); 2: cache first, every write also reaches the database, a flush
//   rewrites the cached nodes and drops the ones nobody else holds.
// In modes 1 and 2 getNode hands out the cached node itself: a holder changes its fields under the
// node's lock and then calls replaceNode with it.
// Results: 0, -1000 (empty path), -9201 (no implementation or no memory), -9300 (a statement
// failed; logged).
#include <list>
#include <memory>
#include <string>

#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransTableSupport.h"

class UserContext;

class TransDataTable {
public:
    typedef std::shared_ptr<st_AsyncTransDataNode> Node;

    TransDataTable(UserContext* context, const std::wstring& path);
    ~TransDataTable();
    TransDataTable(const TransDataTable&) = delete;
    TransDataTable& operator=(const TransDataTable&) = delete;

    int create(int cacheMode);
    // Inserts the rows in one transaction; the cache is not touched.
    int addNodes(const std::list<Node>& nodes);
    // The node of the file; a fresh one (no blocks, algorithm none) when none is stored.
    int getNode(const std::wstring& groupId, const std::wstring& source, Node& node);
    // Stores the node under the key of its group id and source.
    int replaceNode(const Node& node);
    int deleteNode(const std::wstring& groupId, const std::wstring& source);
    int flushCache();

    // The row key of a file: 32 lower-case hexadecimal digits.
    static std::string uniqueId(const std::wstring& groupId, const std::wstring& source);

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};
