#pragma once
// The transfer manager of one signed-in session: the one entry through which the rest of the
// system queues uploads and downloads, controls them and reads their state. The signed-in
// context creates it on first request and its clones share it, so one manager serves every space
// (own files, team spaces, share owners) a transfer of the session runs in.
//
// Use: create (through UserContext::getAsyncTaskMgr), init, then any operation from any thread,
// uninit, destruction. A batch is beginAddAsyncTasks, any number of addAsyncUploadTasks or
// addAsyncDownloadTasks, then endAddAsyncTasks.
//
// Results are 0 or a negative code of the shared table unless an operation says otherwise. A
// "type" is one transfer type; a "type mask" an OR of them, matched against a group's type by
// bitwise AND. A page is (offset, count): a count above 0 limits a list to count rows from
// offset, a count of 0 or less reads every row.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "common/CommonExport.h"

class ITransmitNotify;
class UserContext;
struct Path;
struct st_AsyncTransRootNode;
struct st_AsyncTransDetailNode;
struct st_AsyncTransCompleteNode;

// Items that other libraries fill and hand over by shared pointer: their field order and widths
// are shared across the libraries.

// One upload item of the main program.
struct st_AsyncUploadTaskParamEx {
    std::wstring localPath;  // full local path of the file or folder
    int fileType = 0;        // 0 folder, 1 file
    int64_t size = 0;        // bytes (0 for a folder)
    int64_t parentId = 0;    // the remote folder to upload into
    std::wstring groupId;    // the group this item becomes
};

// One download item of the main program.
struct st_AsyncDownloadTaskParamEx {
    int64_t id = 0;  // remote node id
    std::wstring name;
    int fileType = 0;  // 0 folder, 1 file
    int64_t size = 0;
    std::wstring localParent;  // local folder to download into
    std::wstring groupId;      // the group this item becomes
};

// One upload item of a batch (the backup engine's): the first four fields of the main program's.
struct st_AsyncUploadTaskParam {
    std::wstring localPath;
    int fileType = 0;
    int64_t size = 0;
    int64_t parentId = 0;
};

// One download item of a batch: the first five fields of the main program's.
struct st_AsyncDownloadTaskParam {
    int64_t id = 0;
    std::wstring name;
    int fileType = 0;
    int64_t size = 0;
    std::wstring localParent;
};

class COMMON_API AsyncTaskMgr {
public:
    AsyncTaskMgr();
    AsyncTaskMgr(const AsyncTaskMgr& other);
    AsyncTaskMgr& operator=(const AsyncTaskMgr& other);
    virtual ~AsyncTaskMgr();

    // The manager of the session whose signed-in context is given; null when memory runs out.
    static AsyncTaskMgr* create(UserContext* context);

    // ---- set-up ----
    virtual int init() = 0;
    virtual int uninit() = 0;
    // The extra listener of a transfer type. The registry takes ownership of the listener and
    // releases the one it replaces; a null listener is kept as an empty pointer.
    virtual int setNotify(int type, ITransmitNotify* notify) = 0;
    virtual std::shared_ptr<ITransmitNotify> getNotify(int type) = 0;

    // ---- queueing ----
    virtual int upload(const std::wstring& groupId, const Path& local, const Path& remoteParent,
                       int type) = 0;
    virtual int download(const std::wstring& groupId, const Path& remote, const Path& localParent,
                         int64_t size, int type) = 0;
    virtual int uploads(std::list<std::shared_ptr<st_AsyncUploadTaskParamEx>>& items, int type,
                        int64_t userId) = 0;
    virtual int downloads(std::list<std::shared_ptr<st_AsyncDownloadTaskParamEx>>& items, int type,
                          int64_t userId) = 0;
    virtual int beginAddAsyncTasks(const std::wstring& groupId, int64_t userId, int type) = 0;
    virtual int addAsyncUploadTasks(const std::wstring& groupId,
                                    std::list<std::shared_ptr<st_AsyncUploadTaskParam>>& items) = 0;
    virtual int addAsyncDownloadTasks(const std::wstring& groupId,
                                      std::list<std::shared_ptr<st_AsyncDownloadTaskParam>>& items) = 0;
    virtual int endAddAsyncTasks(const std::wstring& groupId, int type) = 0;

    // ---- control ----
    virtual int pauseTask(int typeMask) = 0;
    virtual int pauseTask(const std::wstring& groupId) = 0;
    virtual int resumeTask(int typeMask) = 0;
    virtual int resumeTask(const std::wstring& groupId) = 0;
    virtual int deleteTask(int typeMask) = 0;
    virtual int deleteTask(const std::wstring& groupId) = 0;

    // ---- queries ----
    virtual int getTask(const std::wstring& groupId, std::shared_ptr<st_AsyncTransRootNode>& node) = 0;
    // Appends the groups of the mask, the oldest first.
    virtual int getTasks(int typeMask, std::list<std::shared_ptr<st_AsyncTransRootNode>>& nodes,
                         const std::pair<int, int>& page) = 0;
    // The number of the group's items with a status bit of the mask.
    virtual int getDetailTasksCount(const std::wstring& groupId, int statusMask) = 0;
    // The number of groups of the mask.
    virtual int getTasksCount(int typeMask) = 0;
    // Appends the group's failed items.
    virtual int getErrorTasks(const std::wstring& groupId,
                              std::list<std::shared_ptr<st_AsyncTransDetailNode>>& nodes,
                              const std::pair<int, int>& page) = 0;
    // The number of the group's failed items.
    virtual int getErrorTasksCount(const std::wstring& groupId) = 0;
    virtual int deleteErrorTask(const std::wstring& groupId, std::wstring source) = 0;

    // ---- history ----
    virtual int deleteHistoricalTask() = 0;
    virtual int deleteHistoricalTask(const std::wstring& groupId) = 0;
    virtual int getHistoricalTask(const std::wstring& groupId,
                                  std::shared_ptr<st_AsyncTransCompleteNode>& node) = 0;
    // Appends the finished transfers, the newest first.
    virtual int getHistoricalTasks(std::list<std::shared_ptr<st_AsyncTransCompleteNode>>& nodes,
                                   const std::pair<int, int>& page) = 0;
    virtual int addHistoricalTask(const std::shared_ptr<st_AsyncTransCompleteNode>& node) = 0;

    // ---- items and status ----
    virtual int deleteTasks(const std::wstring& groupId, const std::list<std::wstring>& sources) = 0;
    // ORs the status of every group of the mask into status (the caller starts it at 0).
    virtual int getTaskStatus(int typeMask, int& status) = 0;
};
