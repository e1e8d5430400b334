#pragma once
// The transfer manager of one signed-in session. Queueing only writes rows (a group row and, for a
// folder or a batch, item rows in the group's own table); the scanner expands folder rows and the
// scheduler runs waiting rows as transfer tasks. The scanner and the scheduler run while the work
// mode is online: the manager follows the work-mode manager, with which init registers it once.
#include <boost/thread/mutex.hpp>
#include <map>
#include <memory>
#include <mutex>

#include "common/session/IWorkModeChangeNotify.h"
#include "common/transfer/AsyncTaskMgr.h"

class OutlookTable;
class TransDetailTable;
class TransRootTable;
class TransTableMgr;
class TransTaskScanner;
class TransTaskScheduler;
struct st_AsyncTransRootNode;

class AsyncTaskMgrImpl : public AsyncTaskMgr, public IWorkModeChangeNotify {
public:
    explicit AsyncTaskMgrImpl(UserContext* context);
    ~AsyncTaskMgrImpl() override;

    // ---- set-up ----
    int init() override;
    int uninit() override;
    int setNotify(int type, ITransmitNotify* notify) override;
    std::shared_ptr<ITransmitNotify> getNotify(int type) override;

    // ---- queueing ----
    int upload(const std::wstring& groupId, const Path& local, const Path& remoteParent, int type) override;
    int download(const std::wstring& groupId, const Path& remote, const Path& localParent, int64_t size,
                 int type) override;
    int uploads(std::list<std::shared_ptr<st_AsyncUploadTaskParamEx>>& items, int type,
                int64_t userId) override;
    int downloads(std::list<std::shared_ptr<st_AsyncDownloadTaskParamEx>>& items, int type,
                  int64_t userId) override;
    int beginAddAsyncTasks(const std::wstring& groupId, int64_t userId, int type) override;
    int addAsyncUploadTasks(const std::wstring& groupId,
                            std::list<std::shared_ptr<st_AsyncUploadTaskParam>>& items) override;
    int addAsyncDownloadTasks(const std::wstring& groupId,
                              std::list<std::shared_ptr<st_AsyncDownloadTaskParam>>& items) override;
    int endAddAsyncTasks(const std::wstring& groupId, int type) override;

    // ---- control ----
    int pauseTask(int typeMask) override;
    int pauseTask(const std::wstring& groupId) override;
    int resumeTask(int typeMask) override;
    int resumeTask(const std::wstring& groupId) override;
    int deleteTask(int typeMask) override;
    int deleteTask(const std::wstring& groupId) override;

    // ---- queries ----
    int getTask(const std::wstring& groupId, std::shared_ptr<st_AsyncTransRootNode>& node) override;
    int getTasks(int typeMask, std::list<std::shared_ptr<st_AsyncTransRootNode>>& nodes,
                 const std::pair<int, int>& page) override;
    int getDetailTasksCount(const std::wstring& groupId, int statusMask) override;
    int getTasksCount(int typeMask) override;
    int getErrorTasks(const std::wstring& groupId, std::list<std::shared_ptr<st_AsyncTransDetailNode>>& nodes,
                      const std::pair<int, int>& page) override;
    int getErrorTasksCount(const std::wstring& groupId) override;
    int deleteErrorTask(const std::wstring& groupId, std::wstring source) override;

    // ---- history ----
    int deleteHistoricalTask() override;
    int deleteHistoricalTask(const std::wstring& groupId) override;
    int getHistoricalTask(const std::wstring& groupId,
                          std::shared_ptr<st_AsyncTransCompleteNode>& node) override;
    int getHistoricalTasks(std::list<std::shared_ptr<st_AsyncTransCompleteNode>>& nodes,
                           const std::pair<int, int>& page) override;
    int addHistoricalTask(const std::shared_ptr<st_AsyncTransCompleteNode>& node) override;

    // ---- items and status ----
    int deleteTasks(const std::wstring& groupId, const std::list<std::wstring>& sources) override;
    int getTaskStatus(int typeMask, int& status) override;

    // ---- the work mode ----
    int changeWorkMode(const int& mode) override;

    // The running parts, for the engine's own tests and tools.
    TransTableMgr* tables() { return tables_; }
    TransTaskScheduler* scheduler() { return scheduler_; }

private:
    // A group id that the tables can name a file after (the item databases are named by it).
    bool usableGroupId(const std::wstring& groupId);
    // The context whose own id is the given one, or null.
    UserContext* contextOf(int64_t id);
    // A new group row with the identity of the context, status 1 and priority 4.
    std::shared_ptr<st_AsyncTransRootNode> newGroup(const std::wstring& groupId, int type,
                                                    UserContext* owner);
    // The item table of a folder group and its one row for the folder itself; the group gets
    // statusEx 2. 0, -1 (no table) or the row's code.
    int addFolderGroupItem(const std::shared_ptr<st_AsyncTransRootNode>& group, const char* operation);
    // Adds the group row to the table of its type; an existing group counts as added.
    int addGroup(const std::shared_ptr<st_AsyncTransRootNode>& group, const char* operation);
    // The queueing path of uploads() and downloads(): one group a parameter, described by
    // describe(parameter, group), a folder group with its first item row, all rows written in
    // one step, then the scheduler woken. Nothing is written when a group id is unusable.
    template <class Param, class Describe>
    int queueGroups(const char* operation, const char* kind, std::list<std::shared_ptr<Param>>& items, int type,
                    int64_t userId, Describe describe);
    // Rows were queued or resumed: the scheduler's pause ends now (never waits for the lock).
    void wakeScheduler();
    // Running rows of one group table back to waiting.
    int restoreRunning(TransRootTable* roots);
    // The group's item table when its database exists, not cached.
    std::shared_ptr<TransDetailTable> existingDetailTable(const std::wstring& groupId);
    // Removes the group's item database, also when a reader still holds its table.
    int removeItemDatabase(const std::wstring& groupId);
    // Paused and failed items of a folder group back to waiting.
    int resumeItems(const std::wstring& groupId);

    UserContext* context_;
    boost::mutex lock_;
    bool initialised_ = false;
    // Registered with the work modes once, however often init runs.
    bool registered_ = false;
    std::mutex notifyLock_;
    std::map<int, std::shared_ptr<ITransmitNotify>> notifies_;
    TransTableMgr* tables_ = nullptr;
    TransTaskScanner* scanner_ = nullptr;
    TransTaskScheduler* scheduler_ = nullptr;
    OutlookTable* links_ = nullptr;
};
