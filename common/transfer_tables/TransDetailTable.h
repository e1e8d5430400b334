#pragma once
// The items of one transfer group, in the group's own database (details\{groupId}.db): one row of
// tb_trans_detail per file or folder that the group still has to move, keyed by its source. The
// table also keeps the batch pre-upload grouping: under each parent of an upload, one small file
// (the virtual parent, statusEx 8) is scheduled and the other small files (statusEx bit 1) wait for
// the batch that its success starts.
//
// create once before any other operation, then any operation from any thread; remove only when no
// other operation can still run. Records read back are new, with their root set to the group's.
// Lists passed in are appended to. Results: 0, -1 (a virtual parent could not be promoted),
// -1000 (empty argument), -9019 (folder cannot be made), -9201 (no implementation or no memory),
// -9300 (a statement failed; logged), -9301 (no row), -9302 (a source exists).
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransTableSupport.h"

class UserContext;

class TransDetailTable {
public:
    typedef std::shared_ptr<st_AsyncTransDetailNode> Node;
    typedef std::list<Node> Nodes;

    TransDetailTable(UserContext* context, const std::wstring& path);
    ~TransDetailTable();
    TransDetailTable(const TransDetailTable&) = delete;
    TransDetailTable& operator=(const TransDetailTable&) = delete;

    // ---- set-up (no lock) ----
    // Makes the folder and the table when missing and keeps the group record.
    int create(const std::shared_ptr<st_AsyncTransRootNode>& root);
    // Closes the database and deletes its file; 0 when the file is already gone.
    int remove();

    // ---- writes of single rows ----
    int addNode(const Node& node);
    int deleteNode(const std::wstring& source);
    int updateStatus(const std::wstring& source, int status);
    // Every row whose status has one of the bits.
    int updateStatus(int statusBits, int status);
    int updateStatusAndErrorCode(const std::wstring& source, int status, int errorCode);
    // size grows by delta (which may be negative).
    int updateSize(const std::wstring& source, int64_t delta);
    int removeStatusEx(const std::wstring& source, int bits);
    // Every row under oldParent moves under newParent.
    int updateParent(const std::wstring& oldParent, const std::wstring& newParent);
    // As updateParent, and the moved rows lose bit 1.
    int updateParentAndStatus(const std::wstring& oldParent, const std::wstring& newParent);
    // Under the parent, folders, virtual parents and files of 100 MiB or more become waiting and
    // lose bit 1; the small members keep waiting for their batch.
    int updateStatusForBatchUpload(const std::wstring& parent);
    // Running rows back to waiting; true when a row changed.
    bool restoreRunningTask();

    // ---- writes of several rows, each call one transaction ----
    int addNodes(const Nodes& nodes);
    // As addNodes for the items of one parent; when that parent already has a virtual parent, the
    // batch is written without bit 8. -9302 when a source exists (none of the batch is kept).
    int checkAndAddNodes(const Nodes& nodes);
    int deleteNodes(const std::list<std::wstring>& sources);
    // The rows become waiting and lose bit 1.
    int batchUpdateStatus(const std::list<std::wstring>& sources);
    // The rows move under parent, fail with errorCode and lose bit 1.
    int batchUpdateParentAndErrorCode(const std::list<std::wstring>& sources, const std::wstring& parent,
                                      int errorCode);

    // ---- reads ----
    int getNode(const std::wstring& source, Node& out);
    int getNodes(int statusBits, Nodes& out, const TransPage& page = TransPage(0, 0));
    // The stored rows of the sources of the given nodes.
    int getRepeatedNodes(Nodes& out, const Nodes& nodes);
    // Up to count waiting plain items and virtual parents, below sizeLimit when it is above 0.
    int getTopNodes(Nodes& out, int64_t sizeLimit, int count);
    // The first folder still to be scanned that has not failed.
    int getTopScanNode(Node& out);
    // The rows under parent whose statusEx equals statusEx; 0 also when none matches.
    int listFilesByStatusEx(const std::wstring& parent, int statusEx, const TransPage& page, Nodes& out);
    // The count of rows whose status has one of the bits (-1: every row), or -9300.
    int getNodesCount(int statusBits);
    // The count of folders still to be scanned, failed ones included, or -9300.
    int getScanNodesCount();
    // True when the rows outside batches hold only failed or paused ones, and at least one failed.
    bool isError();

    // ---- the batch pre-upload grouping ----
    // Deletes an uploaded virtual parent and makes the next small waiting member of its parent the
    // virtual parent.
    int checkAndDeleteNode(const Node& node);
    // Hands the virtual-parent role of a failed virtual parent to the next small waiting member.
    int setNextVirtualParent(const Node& node);
    // Gives every parent without a virtual parent one; true when any got one.
    bool restoreVirtualParent();

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};
