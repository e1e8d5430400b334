#pragma once
// The history of finished transfer groups (complete_table.db, table tb_trans_complete): one row
// per group that ended successfully, kept after the group's own rows are gone, with the time it
// was added. Results: 0, -1000 (empty path), -9201 (no implementation or no memory), -9300 (a
// statement failed, a second row of a group included; logged), -9301 (no row).
#include <list>
#include <memory>
#include <string>

#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransTableSupport.h"

class UserContext;

class TransCompleteTable {
public:
    typedef std::shared_ptr<st_AsyncTransCompleteNode> Node;

    TransCompleteTable(UserContext* context, const std::wstring& path);
    ~TransCompleteTable();
    TransCompleteTable(const TransCompleteTable&) = delete;
    TransCompleteTable& operator=(const TransCompleteTable&) = delete;

    int create();
    // The row of a finished group, stamped with the current time (the node's own time is not used).
    int addNode(const Node& node);
    int getNode(const std::wstring& groupId, Node& node);
    // The rows whose type has one of the bits, the newest first; appended to nodes.
    int getNodes(int typeMask, std::list<Node>& nodes, const TransPage& page = TransPage(0, 0));
    int deleteNode(const std::wstring& groupId);
    int deleteNodes(int typeMask);

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};
