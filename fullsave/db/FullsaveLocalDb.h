#pragma once
// The local database of one volume under full backup: one row per file or folder, keyed by its
// file id, with the work still to do for it, its copy on the server and its last failure, plus
// the scan position, mail-archive upload times, job totals and paths to check.
//
// Results: 0 success, -9300 database error (logged), -9301 no such row, unless said otherwise.
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

#include "fullsave/db/FullsaveExistNode.h"
#include "fullsave/db/FullsaveLocalNode.h"

class FullsaveTaskState;

class FullsaveLocalDb {
public:
    virtual ~FullsaveLocalDb() {}

    // ---- tree writes ----
    // The root row of a volume (all nine columns), recorded as the scan position.
    virtual int addRootNode(const FullsaveLocalNode& node) = 0;
    virtual int addNode(const FullsaveLocalNode& node) = 0;
    // One scanned batch (insert, replace or keep each row) and the folders under listing, in one
    // transaction. Op types (and the mtime of skipped mail archives) are written back into the list.
    virtual int addNodes(std::list<FullsaveLocalNode>& nodes, const std::set<int64_t>& listing) = 0;
    // Deletes the rows of the ids and of all their descendants; the list is emptied and the names
    // of the deleted rows that were under upload are appended to uploading.
    virtual int deleteNodes(std::list<int64_t>& ids, std::list<std::wstring>& uploading) = 0;
    // Selects for the current job the folders at or under the paths and their files without
    // pending upload.
    virtual int setCheckNodes(const std::list<std::wstring>& paths) = 0;
    virtual int setAllCheck() = 0;
    // Rewrites parent, mtime, size, path and op type of every row of the record's id.
    virtual int updateNode(const FullsaveLocalNode& node) = 0;
    // Replaces the path prefix oldPath by newPath in the rows at or under oldPath.
    virtual int updatePath(const std::wstring& oldPath, const std::wstring& newPath) = 0;
    // Repairs folder paths that no longer begin with their parent folder's path; -9301 at its end.
    virtual int updatePath() = 0;

    // ---- node lookups ----
    // The folders under listing when the full scan last wrote, and their recorded sub-folders.
    virtual int getBrokenPoint(std::set<int64_t>& listing, std::set<int64_t>& subFolders) = 0;
    // The next row with work to do; takes no lock, so a long batch does not hold it up.
    virtual int getNextNode(FullsaveLocalNode& node) = 0;
    virtual int getNodeById(const int64_t& localId, FullsaveLocalNode& node) = 0;
    virtual int getNodeByPath(const std::wstring& path, FullsaveLocalNode& node) = 0;
    // The row of the key's id, preferring the key's parent and path.
    virtual int getNodeByNode(const FullsaveLocalNode& key, FullsaveLocalNode& node) = 0;

    // ---- path and id queries ----
    virtual int getExistNodes(std::map<int64_t, FullsaveExistFile>& files,
                              std::map<int64_t, FullsaveExistFolder>& folders) = 0;
    // The path of a row that is not excluded.
    virtual int getPathById(const int64_t& localId, std::wstring& path) = 0;
    // The path of a row whatever its state; empty when there is none.
    virtual std::wstring getPathByIdNew(const int64_t& localId) = 0;
    // -1 when there is no row.
    virtual int64_t getRemoteIdById(const int64_t& localId) = 0;
    // The children of a folder, files first, each kind in TREE order.
    virtual int getSubNodes(const int64_t& parentId, std::list<FullsaveBaseNode>& nodes,
                            bool& noSubFolder) = 0;
    // The files of a folder waiting for upload (op type exactly 8, no error): name to size.
    virtual int getSubFiles(const int64_t& folderId, std::map<std::wstring, int64_t>& files) = 0;
    virtual int changeSubFilesOp(const int64_t& folderId) = 0;

    // ---- upload states and failures ----
    // The failed rows, files with their full paths; limit -1 means all.
    virtual int getFailedNodes(std::list<FullsaveLocalNode>& nodes, int offset, int limit) = 0;
    virtual int updateParentError(const int64_t& folderId, int errorCode) = 0;
    virtual int updateAllFailed(int errorCode) = 0;
    virtual int resumeError(bool requeue) = 0;
    virtual int reUploadErrorPath() = 0;
    // Path to state: 1 excludes the folders at or under the path, any other value includes them.
    virtual int updateStatus(const std::map<std::wstring, int>& paths) = 0;
    virtual int getFilterUploading(std::list<std::wstring>& paths) = 0;

    // ---- upload batches and counters ----
    virtual int getUploadingCnt() = 0;
    virtual int updateSubFilesOp(const int64_t& folderId, const std::map<std::wstring, int64_t>& files) = 0;
    // Stores remote id, error code and op type of the rows of the node's id.
    virtual int updateExInfo(const FullsaveLocalNode& node) = 0;
    virtual int resumeUpload() = 0;

    // ---- rescan sweep ----
    virtual int markExist(bool set) = 0;
    virtual int deleteMarkNodes() = 0;
    virtual int ignoreError(const int64_t& localId) = 0;

    // ---- upload results ----
    // The rowid of the file of that name in the folder with that remote id (-1 none); duplicate
    // rows of the name are removed.
    virtual int64_t getRowId(const int64_t& remoteId, const std::wstring& name, std::wstring& folderPath,
                             bool includeExcluded, int64_t& localId) = 0;
    virtual int updateUploadFailed(const std::map<int64_t, int>& rows, int64_t totalSize) = 0;
    virtual int updateUploadInfo(const std::map<int64_t, int64_t>& rows, int64_t totalSize) = 0;
    // Fills the count and size figures of the record; recounts when asked or when the kept
    // totals are not sound.
    virtual int getTotalInfo(FullsaveTaskState& state, bool recount) = 0;

    // ---- scan state, job progress and check paths ----
    virtual bool isFilter(int64_t localId) = 0;
    virtual int updatePstTime(int64_t localId) = 0;
    virtual bool isNeedSkip(int64_t localId) = 0;
    virtual int updateScanStatus(int status) = 0;
    virtual int getScanStatus() = 0;
    virtual int resetTotalInfo() = 0;
    virtual int updateIncInfo() = 0;
    virtual int initIncInfo() = 0;
    virtual int addCheckPath(const std::list<std::wstring>& paths) = 0;
    virtual int getCheckPath(std::list<std::wstring>& paths) = 0;
    virtual int deleteCheckPath() = 0;
    // "done/failed/total" of the rows at or under a folder; empty on failure.
    virtual std::wstring getProgress(const std::wstring& folder) = 0;
    virtual int initUploadingCnt() = 0;

    // ---- incremental pass ----
    // The outcome of one journal read in one transaction: the added rows inserted as addNode
    // inserts them, the changed ones rewritten as updateNode rewrites them. The figures count the
    // rows once the transaction is committed; a failure leaves the table as it was.
    virtual int writeIncNodes(const std::list<FullsaveLocalNode>& added,
                              const std::list<FullsaveLocalNode>& changed) = 0;
};
