#pragma once
// The local database of one volume (file "local_<drive>.db"). One connection and one
// non-recursive lock per object; getNextNode and the path repair's search read without the lock
// (the connection is in SQLite's serialized mode). The totals kept in memory for the progress
// figures change only under the lock, together with the rows they count, and are read by
// getTotalInfo under a small lock of their own, so readers never wait for a long batch.
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "common/foundation/CppSQLite3DB.h"
#include "fullsave/db/DbSupport.h"
#include "fullsave/db/FullsaveLocalDb.h"

class FullsaveLocalDbImpl : public FullsaveLocalDb {
public:
    // The database file path and the upload filter period in minutes. Never fails: a file that
    // cannot be opened leaves an object whose operations answer -9300.
    FullsaveLocalDbImpl(const std::wstring& path, int uploadFilterPeriod);
    ~FullsaveLocalDbImpl() override;

    FullsaveLocalDbImpl(const FullsaveLocalDbImpl&) = delete;
    FullsaveLocalDbImpl& operator=(const FullsaveLocalDbImpl&) = delete;

    // ---- tree writes ----
    int addRootNode(const FullsaveLocalNode& node) override;
    int addNode(const FullsaveLocalNode& node) override;
    int addNodes(std::list<FullsaveLocalNode>& nodes, const std::set<int64_t>& listing) override;
    int deleteNodes(std::list<int64_t>& ids, std::list<std::wstring>& uploading) override;
    int setCheckNodes(const std::list<std::wstring>& paths) override;
    int setAllCheck() override;
    int updateNode(const FullsaveLocalNode& node) override;
    int updatePath(const std::wstring& oldPath, const std::wstring& newPath) override;
    int updatePath() override;

    // ---- node lookups ----
    int getBrokenPoint(std::set<int64_t>& listing, std::set<int64_t>& subFolders) override;
    int getNextNode(FullsaveLocalNode& node) override;
    int getNodeById(const int64_t& localId, FullsaveLocalNode& node) override;
    int getNodeByPath(const std::wstring& path, FullsaveLocalNode& node) override;
    int getNodeByNode(const FullsaveLocalNode& key, FullsaveLocalNode& node) override;

    // ---- path and id queries ----
    int getExistNodes(std::map<int64_t, FullsaveExistFile>& files,
                      std::map<int64_t, FullsaveExistFolder>& folders) override;
    int getPathById(const int64_t& localId, std::wstring& path) override;
    std::wstring getPathByIdNew(const int64_t& localId) override;
    int64_t getRemoteIdById(const int64_t& localId) override;
    int getSubNodes(const int64_t& parentId, std::list<FullsaveBaseNode>& nodes, bool& noSubFolder) override;
    int getSubFiles(const int64_t& folderId, std::map<std::wstring, int64_t>& files) override;
    int changeSubFilesOp(const int64_t& folderId) override;

    // ---- upload states and failures ----
    int getFailedNodes(std::list<FullsaveLocalNode>& nodes, int offset, int limit) override;
    int updateParentError(const int64_t& folderId, int errorCode) override;
    int updateAllFailed(int errorCode) override;
    int resumeError(bool requeue) override;
    int reUploadErrorPath() override;
    int updateStatus(const std::map<std::wstring, int>& paths) override;
    int getFilterUploading(std::list<std::wstring>& paths) override;

    // ---- upload batches and counters ----
    int getUploadingCnt() override;
    int updateSubFilesOp(const int64_t& folderId, const std::map<std::wstring, int64_t>& files) override;
    int updateExInfo(const FullsaveLocalNode& node) override;
    int resumeUpload() override;

    // ---- rescan sweep ----
    int markExist(bool set) override;
    int deleteMarkNodes() override;
    int ignoreError(const int64_t& localId) override;

    // ---- upload results ----
    int64_t getRowId(const int64_t& remoteId, const std::wstring& name, std::wstring& folderPath,
                     bool includeExcluded, int64_t& localId) override;
    int updateUploadFailed(const std::map<int64_t, int>& rows, int64_t totalSize) override;
    int updateUploadInfo(const std::map<int64_t, int64_t>& rows, int64_t totalSize) override;
    int getTotalInfo(FullsaveTaskState& state, bool recount) override;

    // ---- scan state, job progress and check paths ----
    bool isFilter(int64_t localId) override;
    int updatePstTime(int64_t localId) override;
    bool isNeedSkip(int64_t localId) override;
    int updateScanStatus(int status) override;
    int getScanStatus() override;
    int resetTotalInfo() override;
    int updateIncInfo() override;
    int initIncInfo() override;
    int addCheckPath(const std::list<std::wstring>& paths) override;
    int getCheckPath(std::list<std::wstring>& paths) override;
    int deleteCheckPath() override;
    std::wstring getProgress(const std::wstring& folder) override;
    int initUploadingCnt() override;

    // ---- incremental pass ----
    int writeIncNodes(const std::list<FullsaveLocalNode>& added, const std::list<FullsaveLocalNode>& changed) override;

private:
    // What one row adds to the totals: live rows (bits 1 and 2 clear) count in total, those with
    // work and no error in pending, those with a real error in failed.
    struct RowShare {
        int total = 0;
        int64_t totalSize = 0;
        int pending = 0;
        int64_t pendingSize = 0;
        int failed = 0;

        static RowShare of(int opType, int errorCode, int64_t size);
        RowShare& operator+=(const RowShare& other);
        RowShare& operator-=(const RowShare& other);
    };

    // The totals of the live rows as the recount finds them.
    struct Totals {
        int count = 0;
        int64_t size = 0;
        int pendingCount = 0;
        int64_t pendingSize = 0;
        int failedCount = 0;
    };

    void createTable(const std::wstring& path);
    // Recounts the totals; the counted figures also go to `counted` when given.
    int initTotalInfo(Totals* counted = nullptr);
    // The figures of the record from the totals; the caller holds countersLock_.
    void fillFigures(FullsaveTaskState& state, const Totals& totals);
    int loadIncInfo();
    bool setOpType(const FullsaveLocalNode& stored, FullsaveLocalNode& scanned);
    void getChildren(std::list<int64_t>& ids, std::string& collected);
    static std::string int64ToText(int64_t value);
    static std::wstring intToText(int value);

    // Runs an operation's body, logging a failure under "FullsaveLocalDbImpl::<operation>".
    template <class Result, class Body>
    Result guarded(const char* operation, Result failure, Body&& body);
    void traceModify(const char* operation, int changed, const std::string& statement);
    // The share of the rows a statement is about to change ("SELECT op_type, error_code, size ...").
    RowShare shareOfRows(const std::string& query);

    // Counter changes; the caller holds lock_.
    void applyShare(const RowShare& delta);
    void markTotalsStale();
    void addJob(int count, int64_t size);
    void addUploading(int count);

    int uploadFilterSeconds_;
    std::mutex lock_;
    CppSQLite3DB db_;
    std::string logModule_;
    // Guarded by lock_. The file keeps a write-ahead log; the flushing its commits do otherwise
    // (PRAGMA synchronous); a scan batch committed without waiting for the disk since the last
    // commit that did.
    bool walMode_ = false;
    int syncLevel_ = 2;
    bool batchesUnsynced_ = false;
    // Puts the scan batches committed without a flush on the disk; under lock_.
    void makeBatchesDurable();

    // Guarded by countersLock_, always taken after lock_ when both are held.
    mutable std::mutex countersLock_;
    int uploadingCnt_;
    int64_t totalSize_;
    int totalCount_;
    int64_t pendingSize_;
    int pendingCount_;
    int failedCount_;
    int64_t jobSize_;
    int jobCount_;
    int changedCount_;
    int scanStatus_;
    // The totals wait for a recount; changes in between are not counted onto them, so that a
    // large volume cannot count its way back from the stale mark to plausible figures.
    bool totalsStale_;
};

template <class Result, class Body>
Result FullsaveLocalDbImpl::guarded(const char* operation, Result failure, Body&& body) {
    return Fullsave::runLogged("FullsaveLocalDb", std::string("FullsaveLocalDbImpl::") + operation, failure,
                               static_cast<Body&&>(body));
}
