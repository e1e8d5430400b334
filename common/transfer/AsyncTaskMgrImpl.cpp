// The transfer manager: creation, set-up and the queueing operations.
#include "common/transfer/AsyncTaskMgrImpl.h"

#include <new>

#include "cloudwire/model/Configure.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/Path.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/WorkModeMgr.h"
#include "common/transfer/AsyncTaskMgrLog.h"
#include "common/transfer/OutlookTransmitNotify.h"
#include "common/transfer/TransTaskScanner.h"
#include "common/transfer/TransTaskScheduler.h"
#include "common/transfer_tables/OutlookTable.h"
#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransTableMgr.h"

using namespace asynctask;

namespace {

// Turns queueing calls into rows: a group row in the root table of its transfer type and, for
// folders and batches, item rows in a table named by the group id. init builds the tables, the
// notifiers, the scanner and the scheduler under lock_, and must succeed before anything can be
// queued; the notifier map has its own lock. The single and list calls check their arguments, find
// the owner's context, write the item rows first and the group row last, then wake the scheduler.
// A batch is instead opened with beginAddAsyncTasks, filled by the add calls and closed by
// endAddAsyncTasks, with the TTSE_ADDING flag set on the group in between.
std::string ansi(const std::wstring& text) { return wstringToAnsi(text); }

// What a group or an item row of an upload names: the local path, the remote parent folder's id,
// the file name, the kind.
template <class Row>
void describeUpload(Row& row, const std::wstring& localPath, int64_t parentId, int fileType) {
    // Upload and download rows share the same text columns, so what source and parent hold depends
    // on the direction. Uploading D:\docs\a.txt into remote folder 42 gives the source
    // D:\docs\a.txt and the parent "42".
    row.source = localPath;
    row.parent = std::to_wstring(parentId);
    row.name = getFileName(localPath);
    row.fileType = fileType;
}

// What a group or an item row of a download names: the remote id, the local parent folder, the
// name, the kind.
template <class Row>
void describeDownload(Row& row, int64_t remoteId, const std::wstring& localParent, const std::wstring& name,
                      int fileType) {
    // The mirror image of an upload: fetching remote id 42 into D:\in gives the source "42" and
    // the parent D:\in. The name has to come from the caller, because it cannot be derived from an
    // id as it can from a path.
    row.source = std::to_wstring(remoteId);
    row.parent = localParent;
    row.name = name;
    row.fileType = fileType;
}

}  // namespace

// The caller owns the returned object. Plain new is used here, so a lack of memory throws instead
// of giving null.
AsyncTaskMgr* AsyncTaskMgr::create(UserContext* context) { return new AsyncTaskMgrImpl(context); }

// Only stores the context, which is borrowed and not deleted by the destructor. The tables, the
// scanner and the scheduler stay null until init, and the other methods test for that.
AsyncTaskMgrImpl::AsyncTaskMgrImpl(UserContext* context) : context_(context) {}

AsyncTaskMgrImpl::~AsyncTaskMgrImpl() {
    // Taking the lock in uninit can throw, and an exception that leaves a destructor ends the
    // process.
    try {
        uninit();
    } catch (...) {
        // A destructor cannot report it; uninit logs its own failures and the parts are deleted below.
    }
    context_ = nullptr;
    // After a complete init, uninit has already deleted the scanner and the scheduler and set them
    // to null, so deleting them again does nothing. After an init that failed halfway, uninit
    // returns at once and these lines free what was built. tables_ goes last because the scanner
    // and the scheduler were constructed with a pointer to it.
    delete links_;
    delete scheduler_;
    delete scanner_;
    delete tables_;
}

// ---- set-up ----

int AsyncTaskMgrImpl::init() {
    // Held for the whole set-up, so a work-mode switch or an uninit from another thread waits
    // until the parts are complete. A second call after success returns 0 and changes nothing.
    // After a failure initialised_ stays false, so the next call builds all parts anew.
    boost::mutex::scoped_lock guard(lock_);
    if (initialised_) return 0;
    const std::wstring id = std::to_wstring(context_->id.id);
    std::wstring data;
    // Without a configuration the data path stays empty, and the paths below then begin with a
    // backslash and the id.
    if (ConfigureMgr* configure = context_->getConfigureMgr()) {
        if (Configure* values = configure->getConfigure()) data = values->UserDataPath;
    }
    delete tables_;
    // The id is one folder level for the task tables but two for the link database. With the data
    // path C:\data and the id 7 these are C:\data\7\TransTaskTables and C:\data\7\7\outlook.db.
    tables_ = new (std::nothrow) TransTableMgr(context_, data + L"\\" + id + L"\\TransTaskTables");
    if (!tables_) return resultcode::kOutOfMemory;
    delete links_;
    links_ = new (std::nothrow) OutlookTable(data + L"\\" + id + L"\\" + id + L"\\outlook.db");
    if (!links_) return resultcode::kOutOfMemory;
    // The notifier receives both table pointers, so it can be made only after them.
    OutlookTransmitNotify* mail = new (std::nothrow) OutlookTransmitNotify(context_, tables_, links_);
    if (!mail) return resultcode::kOutOfMemory;
    // setNotify takes ownership, so mail must not be deleted here. It locks notifyLock_ while
    // lock_ is held; code that needs both locks has to take them in this order.
    setNotify(TTT_OUTLOOK_UPLOAD, mail);
    if (scanner_) scanner_->stop();
    delete scanner_;
    scanner_ = new (std::nothrow) TransTaskScanner(context_, tables_);
    if (scheduler_) scheduler_->interrupt();
    delete scheduler_;
    scheduler_ = new (std::nothrow) TransTaskScheduler(context_, tables_);
    if (!scanner_ || !scheduler_) return resultcode::kOutOfMemory;
    // The constructor cannot return an error, so the result of starting the pools is asked for
    // separately. On failure the parts stay allocated until the next init or the destructor
    // replaces or frees them.
    const int started = scheduler_->initResult();
    if (started != 0) {
        log("init", __LINE__, loglevel::kError, started, "%s", "the scheduler could not start its pools.");
        return started;
    }
    // Done while lock_ is still held: changeWorkMode, which starts the scanner and the scheduler,
    // needs the same lock and so cannot start them during the clean-up.
    tables_->removeOrphanDetailTables();
    initialised_ = true;
    // A second registration would deliver every later switch twice: once is enough.
    if (!registered_) {
        if (WorkModeMgr* modes = context_->getWorkmodeMgr()) {
            modes->addNotify(this);
            registered_ = true;
        }
    }
    return 0;
}

// Takes down the running parts and the notifiers but keeps tables_ and links_, so calls that need
// only the tables still find them, while pauseTask fails for want of a scheduler. Without a
// completed init it does nothing and returns 0. A later init replaces the kept tables.
int AsyncTaskMgrImpl::uninit() {
    boost::mutex::scoped_lock guard(lock_);
    if (!initialised_) return 0;
    if (scanner_) scanner_->stop();
    delete scanner_;
    // Set to null so that changeWorkMode and the destructor see that the part is gone.
    scanner_ = nullptr;
    if (scheduler_) scheduler_->interrupt();
    delete scheduler_;
    scheduler_ = nullptr;
    {
        std::lock_guard<std::mutex> registry(notifyLock_);
        notifies_.clear();
    }
    initialised_ = false;
    return 0;
}

// Takes ownership of notify and replaces any earlier notifier of the type. Each call makes a new
// owner, so the same raw pointer must not be passed twice. A null pointer in effect removes the
// notifier, since getNotify then returns null as it does for an unknown type.
int AsyncTaskMgrImpl::setNotify(int type, ITransmitNotify* notify) {
    std::shared_ptr<ITransmitNotify> owned(notify);
    // Declared outside the locked block so that the old notifier, if this was its last owner, is
    // destroyed after notifyLock_ is free. Its destructor may then use the registry without
    // blocking on a mutex this thread already holds.
    std::shared_ptr<ITransmitNotify> released;
    {
        std::lock_guard<std::mutex> registry(notifyLock_);
        released = notifies_[type];
        notifies_[type] = owned;
    }
    return 0;
}

// Returns a shared owner, not a bare pointer: a caller in the middle of a notification keeps the
// object alive even if setNotify or uninit drops it meanwhile. It uses find, since indexing would
// add an empty entry for each unknown type.
std::shared_ptr<ITransmitNotify> AsyncTaskMgrImpl::getNotify(int type) {
    std::lock_guard<std::mutex> registry(notifyLock_);
    auto it = notifies_.find(type);
    return it == notifies_.end() ? nullptr : it->second;
}

// ---- common pieces ----

bool AsyncTaskMgrImpl::usableGroupId(const std::wstring& groupId) {
    // Also stands for the test that init has made the tables: the queueing methods use tables_
    // without a check once this has returned true. The table manager answers with an empty path
    // for an id it cannot turn into a file name.
    return tables_ && !groupId.empty() && !tables_->detailTablePath(groupId).empty();
}

UserContext* AsyncTaskMgrImpl::contextOf(int64_t id) {
    UserContextMgr* registry = UserContextMgr::getInstance();
    return registry ? registry->getUserContext(id) : nullptr;
}

// Fills in only identity, status and priority. The caller still has to set source, parent, name
// and file type, and does so before addFolderGroupItem, which copies them. Returns null when
// memory runs out.
std::shared_ptr<st_AsyncTransRootNode> AsyncTaskMgrImpl::newGroup(const std::wstring& groupId, int type,
                                                                  UserContext* owner) {
    std::shared_ptr<st_AsyncTransRootNode> group(new (std::nothrow) st_AsyncTransRootNode);
    if (!group) return group;
    group->groupId = groupId;
    group->type = type;
    group->userId = owner->id.id;
    group->userType = owner->id.type;
    group->userName = owner->id.name;
    group->status = TTS_WAITING;
    group->priority = 4;
    return group;
}

int AsyncTaskMgrImpl::addFolderGroupItem(const std::shared_ptr<st_AsyncTransRootNode>& group,
                                         const char* operation) {
    // The item table is made and filled before the caller writes the group row, so a scheduler
    // pass that finds the group also finds its first item.
    std::shared_ptr<TransDetailTable> details = tables_->createDetailTable(group->groupId);
    if (!details) {
        log(operation, __LINE__, loglevel::kError, resultcode::kFailed,
            "create the detail table of %s failed.", ansi(group->groupId).c_str());
        return resultcode::kFailed;
    }
    std::shared_ptr<st_AsyncTransDetailNode> folder(new (std::nothrow) st_AsyncTransDetailNode);
    if (!folder) return resultcode::kOutOfMemory;
    // The first item is the folder itself, with the same source, parent, name and kind as the
    // group. Its TTSE_SCAN flag marks it as a row still to be expanded into the folder's contents.
    folder->source = group->source;
    folder->parent = group->parent;
    folder->name = group->name;
    folder->fileType = group->fileType;
    folder->status = TTS_WAITING;
    folder->statusEx = TTSE_SCAN;
    folder->root = group;
    const int code = details->addNode(folder);
    if (code != 0) {
        log(operation, __LINE__, loglevel::kError, code, "%s", "add detail node failed.");
        return code;
    }
    // Set only after the item is stored, so on every failure above the group's flags are
    // unchanged.
    group->statusEx = TTSE_SCAN;
    return 0;
}

int AsyncTaskMgrImpl::addGroup(const std::shared_ptr<st_AsyncTransRootNode>& group, const char* operation) {
    TransRootTable* roots = tables_->getRootTable(group->type);
    if (!roots) {
        log(operation, __LINE__, loglevel::kError, resultcode::kFailed, "%s", "failed to get root table.");
        return resultcode::kFailed;
    }
    // Queueing the same group id again is therefore not an error for upload and download, and it
    // still wakes the scheduler.
    const int code = roots->addNode(group);
    if (code == 0 || code == resultcode::kRecordExists) {
        wakeScheduler();
        return 0;
    }
    log(operation, __LINE__, loglevel::kError, code, "%s", "add root node failed.");
    return code;
}

void AsyncTaskMgrImpl::wakeScheduler() {
    // A busy lock means the work mode is changing: a start makes its own first pass and a stop
    // has nothing to wake, so the caller never waits for it.
    boost::mutex::scoped_try_lock guard(lock_);
    // The lock is kept during the call, which stops init and uninit from deleting the scheduler
    // while it is being woken.
    if (guard.owns_lock() && scheduler_) scheduler_->wake();
}

// ---- queueing ----

int AsyncTaskMgrImpl::upload(const std::wstring& groupId, const Path& local, const Path& remoteParent,
                             int type) {
    // An id of -1 means not set. The two kinds of type differ here: the parameter is the transfer
    // type that selects the root table, while local.type says whether the path is a file (1) or a
    // folder.
    if (local.localPath.empty() || remoteParent.id == -1 || remoteParent.ownerId == -1) {
        log("upload", __LINE__, loglevel::kError, resultcode::kInvalidArgument,
            "invalid param, local path: %s, remote parent id: %lld, user id: %lld.",
            ansi(local.localPath).c_str(), static_cast<long long>(remoteParent.id),
            static_cast<long long>(remoteParent.ownerId));
        return resultcode::kInvalidArgument;
    }
    if (!usableGroupId(groupId)) return resultcode::kInvalidArgument;
    // The group belongs to the owner of the remote folder, who need not be the user of this
    // manager's own context_.
    UserContext* owner = contextOf(remoteParent.ownerId);
    if (!owner) {
        log("upload", __LINE__, loglevel::kError, resultcode::kFailed,
            "get user context pointer failed, user id is %lld.",
            static_cast<long long>(remoteParent.ownerId));
        return resultcode::kFailed;
    }
    std::shared_ptr<st_AsyncTransRootNode> group = newGroup(groupId, type, owner);
    if (!group) return resultcode::kOutOfMemory;
    describeUpload(*group, local.localPath, remoteParent.id, local.type);
    // A single file needs no item table: the group row is the whole task and takes its size from
    // the disk at this moment. For a folder the size is left unset, as its contents are not yet
    // known.
    if (local.type == 1) {
        group->size = static_cast<int64_t>(getFileSize(local.localPath));
    } else {
        const int code = addFolderGroupItem(group, "upload");
        if (code != 0) return code;
    }
    return addGroup(group, "upload");
}

int AsyncTaskMgrImpl::download(const std::wstring& groupId, const Path& remote, const Path& localParent,
                               int64_t size, int type) {
    // The name is required as well as the id, because it becomes the name in the row. An empty
    // name is refused before anything is written.
    if (remote.id == -1 || remote.name.empty() || remote.ownerId == -1 || localParent.localPath.empty()) {
        log("download", __LINE__, loglevel::kError, resultcode::kInvalidArgument,
            "invalid param, remote id: %lld, remote name: %s, user id: %lld, local parent: %s.",
            static_cast<long long>(remote.id), ansi(remote.name).c_str(),
            static_cast<long long>(remote.ownerId), ansi(localParent.localPath).c_str());
        return resultcode::kInvalidArgument;
    }
    if (!usableGroupId(groupId)) return resultcode::kInvalidArgument;
    UserContext* owner = contextOf(remote.ownerId);
    if (!owner) {
        log("download", __LINE__, loglevel::kError, resultcode::kFailed,
            "get user context pointer failed, user id is %lld.", static_cast<long long>(remote.ownerId));
        return resultcode::kFailed;
    }
    std::shared_ptr<st_AsyncTransRootNode> group = newGroup(groupId, type, owner);
    if (!group) return resultcode::kOutOfMemory;
    describeDownload(*group, remote.id, localParent.localPath, remote.name, remote.type);
    // The size of a remote file cannot be read locally, so the caller supplies it. It is ignored
    // for a folder.
    if (remote.type == 1) {
        group->size = size;
    } else {
        const int code = addFolderGroupItem(group, "download");
        if (code != 0) return code;
    }
    return addGroup(group, "download");
}

// The template is defined in this source file and so can be instantiated only here, by uploads and
// downloads. The describe argument supplies the one step in which they differ, and kind is used
// only in a log text.
template <class Param, class Describe>
int AsyncTaskMgrImpl::queueGroups(const char* operation, const char* kind, std::list<std::shared_ptr<Param>>& items,
                                  int type, int64_t userId, Describe describe) {
    if (userId < 0) {
        log(operation, __LINE__, loglevel::kError, resultcode::kInvalidArgument, "invalid param, user id is %lld.",
            static_cast<long long>(userId));
        return resultcode::kInvalidArgument;
    }
    // An empty list is a success, but only after the user id has been checked.
    if (items.empty()) return 0;
    // Nothing of the list is written when one of its group ids cannot name an item table.
    for (const auto& item : items) {
        if (!item || !usableGroupId(item->groupId)) return resultcode::kInvalidArgument;
    }
    UserContext* owner = contextOf(userId);
    if (!owner) {
        log(operation, __LINE__, loglevel::kError, resultcode::kFailed,
            "get user context pointer failed, user id is %lld.", static_cast<long long>(userId));
        return resultcode::kFailed;
    }
    TransRootTable* roots = tables_->getRootTable(type);
    if (!roots) {
        log(operation, __LINE__, loglevel::kError, resultcode::kFailed, "get root table of type %d failed.", type);
        return resultcode::kFailed;
    }
    // Group rows are collected first and handed over together after the loop. If the third of five
    // items fails, the method returns before addNodes and none of the five groups is queued.
    std::list<std::shared_ptr<st_AsyncTransRootNode>> groups;
    for (const auto& item : items) {
        std::shared_ptr<st_AsyncTransRootNode> group = newGroup(item->groupId, type, owner);
        if (!group) return resultcode::kOutOfMemory;
        // Must come before addFolderGroupItem, which copies the described fields into the first
        // item row.
        describe(*item, *group);
        group->size = item->size;
        if (item->fileType != 1) {
            const int code = addFolderGroupItem(group, operation);
            if (code != 0) return code;
        }
        groups.push_back(group);
    }
    // In contrast to addGroup, a group that already exists is not taken as success here: its code
    // is logged and returned, and the scheduler is not woken.
    const int code = roots->addNodes(groups);
    if (code != 0)
        log(operation, __LINE__, loglevel::kError, code, "add %s root nodes failed.", kind);
    else
        wakeScheduler();
    return code;
}

int AsyncTaskMgrImpl::uploads(std::list<std::shared_ptr<st_AsyncUploadTaskParamEx>>& items, int type,
                              int64_t userId) {
    // The lambda hides the differing field names of the parameter types; the checks and the
    // writing are shared with downloads.
    return queueGroups("uploads", "upload", items, type, userId,
                       [](const st_AsyncUploadTaskParamEx& item, st_AsyncTransRootNode& group) {
                           describeUpload(group, item.localPath, item.parentId, item.fileType);
                       });
}

int AsyncTaskMgrImpl::downloads(std::list<std::shared_ptr<st_AsyncDownloadTaskParamEx>>& items, int type,
                                int64_t userId) {
    return queueGroups("downloads", "download", items, type, userId,
                       [](const st_AsyncDownloadTaskParamEx& item, st_AsyncTransRootNode& group) {
                           describeDownload(group, item.id, item.localParent, item.name, item.fileType);
                       });
}

// Opens a batch. The group row must be there before items are added, and endAddAsyncTasks has to
// follow with a type that leads to the same root table, or the TTSE_ADDING flag stays on the
// group.
int AsyncTaskMgrImpl::beginAddAsyncTasks(const std::wstring& groupId, int64_t userId, int type) {
    if (groupId.empty() || userId == -1 || !usableGroupId(groupId)) {
        log("beginAddAsyncTasks", __LINE__, loglevel::kError, resultcode::kInvalidArgument,
            "invalid param, group is %s, user id is %lld.", ansi(groupId).c_str(),
            static_cast<long long>(userId));
        return resultcode::kInvalidArgument;
    }
    UserContext* owner = contextOf(userId);
    if (!owner) {
        log("beginAddAsyncTasks", __LINE__, loglevel::kError, resultcode::kFailed,
            "get user context pointer failed, user id is %lld.", static_cast<long long>(userId));
        return resultcode::kFailed;
    }
    TransRootTable* roots = tables_->getRootTable(type);
    if (!roots) {
        log("beginAddAsyncTasks", __LINE__, loglevel::kError, resultcode::kFailed, "%s",
            "failed to get root table.");
        return resultcode::kFailed;
    }
    std::shared_ptr<st_AsyncTransRootNode> group = newGroup(groupId, type, owner);
    if (!group) return resultcode::kOutOfMemory;
    // Any value other than 1 makes the code treat the group as one with an item table, which is
    // what a batch needs even if it holds only files.
    group->fileType = 0;
    group->statusEx = TTSE_ADDING;
    int code = roots->addNode(group);
    if (code == resultcode::kRecordExists) {
        // Adding to an existing group: the flag is set before the status returns to waiting, so
        // nobody can read the reopened group as waiting but without the flag. If setting the flag
        // fails, the status is left alone.
        code = roots->addStatusEx(groupId, TTSE_ADDING);
        if (code != 0) {
            log("beginAddAsyncTasks", __LINE__, loglevel::kError, code, "%s",
                "add root node adding tasks statusEx failed.");
            return code;
        }
        code = roots->updateStatus(groupId, TTS_WAITING);
        if (code != 0) {
            log("beginAddAsyncTasks", __LINE__, loglevel::kError, code, "%s",
                "add root node update status to waiting failed.");
        }
        return code;
    }
    if (code != 0) log("beginAddAsyncTasks", __LINE__, loglevel::kError, code, "%s", "add root node failed.");
    return code;
}

// Adds a batch of uploads to an open group and replaces items that are already there. Null entries
// are skipped. The first file below the size limit becomes the virtual parent of the call's small
// files and the later small ones wait for it.
int AsyncTaskMgrImpl::addAsyncUploadTasks(const std::wstring& groupId,
                                          std::list<std::shared_ptr<st_AsyncUploadTaskParam>>& items) {
    if (groupId.empty() || !usableGroupId(groupId)) {
        log("addAsyncUploadTasks", __LINE__, loglevel::kError, resultcode::kInvalidArgument,
            "invalid param, group is %s.", ansi(groupId).c_str());
        return resultcode::kInvalidArgument;
    }
    if (items.empty()) return 0;
    std::shared_ptr<TransDetailTable> details = tables_->createDetailTable(groupId);
    if (!details) {
        log("addAsyncUploadTasks", __LINE__, loglevel::kError, resultcode::kFailed,
            "create the detail table of %s failed.", ansi(groupId).c_str());
        return resultcode::kFailed;
    }
    TransDetailTable::Nodes rows;
    // Local to the call, so each call that contains small files names a parent of its own.
    bool virtualParentGiven = false;
    for (const auto& item : items) {
        if (!item) continue;
        std::shared_ptr<st_AsyncTransDetailNode> row(new (std::nothrow) st_AsyncTransDetailNode);
        if (!row) return resultcode::kOutOfMemory;
        describeUpload(*row, item->localPath, item->parentId, item->fileType);
        row->size = item->size;
        row->status = TTS_WAITING;
        // For a file below the limit, one exactly at the limit, another small file and a folder,
        // in this order, the flags become TTSE_VIRTUAL_PARENT, none, TTSE_WAIT_FOR_PARENT and
        // TTSE_SCAN. Folders are tested first, so their size plays no part.
        if (item->fileType != 1) {
            row->statusEx = TTSE_SCAN;
        } else if (item->size < kBatchPreUploadSizeLimit) {
            if (!virtualParentGiven) {
                row->statusEx = TTSE_VIRTUAL_PARENT;
                virtualParentGiven = true;
                log("addAsyncUploadTasks", __LINE__, loglevel::kEvent, resultcode::kOk,
                    "Set batch preupload virtual parent: %s", ansi(item->localPath).c_str());
            } else {
                row->statusEx = TTSE_WAIT_FOR_PARENT;
            }
        }
        rows.push_back(row);
    }
    int code = details->checkAndAddNodes(rows);
    // Some items are already in the table. Their old rows are looked up, their tasks interrupted,
    // the rows deleted, and then the whole list is offered once more.
    if (code == resultcode::kRecordExists) {
        TransDetailTable::Nodes repeated;
        code = details->getRepeatedNodes(repeated, rows);
        if (code != 0) {
            log("addAsyncUploadTasks", __LINE__, loglevel::kError, code,
                "failed to get repeated ndoes from detail table of %s.", ansi(groupId).c_str());
            return code;
        }
        std::list<std::wstring> sources;
        for (const auto& old : repeated) {
            // Tasks are interrupted before the rows are deleted, so that no running transfer is
            // left without its row. Without a scheduler nothing can be running, which counts as
            // success. If one interrupt fails, no row has been deleted yet.
            code = scheduler_ ? scheduler_->interruptRunningTask(groupId, *old) : 0;
            if (code != 0) {
                log("addAsyncUploadTasks", __LINE__, loglevel::kError, code,
                    "failed interrupt task, source is %s, group is %s.", ansi(old->source).c_str(),
                    ansi(groupId).c_str());
                return code;
            }
            sources.push_back(old->source);
        }
        code = details->deleteNodes(sources);
        if (code != 0) {
            log("addAsyncUploadTasks", __LINE__, loglevel::kError, code,
                "failed to delete repeated detail nodes in detail table of %s.", ansi(groupId).c_str());
            return code;
        }
        // There is only one retry. If a row with the same source has appeared again in the
        // meantime, kRecordExists goes back to the caller.
        code = details->checkAndAddNodes(rows);
    }
    if (code != 0)
        log("addAsyncUploadTasks", __LINE__, loglevel::kError, code, "%s", "add detail nodes failed.");
    return code;
}

// Simpler than the upload side: no small-file parents and no replacement of repeated items.
// Whatever addNodes returns for the list is passed on.
int AsyncTaskMgrImpl::addAsyncDownloadTasks(const std::wstring& groupId,
                                            std::list<std::shared_ptr<st_AsyncDownloadTaskParam>>& items) {
    if (groupId.empty() || !usableGroupId(groupId)) {
        log("addAsyncDownloadTasks", __LINE__, loglevel::kError, resultcode::kInvalidArgument,
            "invalid param, group is %s.", ansi(groupId).c_str());
        return resultcode::kInvalidArgument;
    }
    if (items.empty()) return 0;
    std::shared_ptr<TransDetailTable> details = tables_->createDetailTable(groupId);
    if (!details) {
        log("addAsyncDownloadTasks", __LINE__, loglevel::kError, resultcode::kFailed,
            "create the detail table of %s failed.", ansi(groupId).c_str());
        return resultcode::kFailed;
    }
    TransDetailTable::Nodes rows;
    for (const auto& item : items) {
        if (!item) continue;
        std::shared_ptr<st_AsyncTransDetailNode> row(new (std::nothrow) st_AsyncTransDetailNode);
        if (!row) return resultcode::kOutOfMemory;
        describeDownload(*row, item->id, item->localParent, item->name, item->fileType);
        row->size = item->size;
        row->status = TTS_WAITING;
        // Only folders are marked for the scanner; a file is ready to run as it is.
        row->statusEx = item->fileType != 1 ? TTSE_SCAN : 0;
        rows.push_back(row);
    }
    const int code = details->addNodes(rows);
    if (code != 0)
        log("addAsyncDownloadTasks", __LINE__, loglevel::kError, code, "%s", "add detail nodes failed.");
    return code;
}

// Closes the batch by taking off the flag that beginAddAsyncTasks set, so it belongs after the
// last add call. It does not use usableGroupId, which is why tables_ is tested separately here.
int AsyncTaskMgrImpl::endAddAsyncTasks(const std::wstring& groupId, int type) {
    if (groupId.empty()) {
        log("endAddAsyncTasks", __LINE__, loglevel::kError, resultcode::kInvalidArgument,
            "invalid param, group is %s.", ansi(groupId).c_str());
        return resultcode::kInvalidArgument;
    }
    TransRootTable* roots = tables_ ? tables_->getRootTable(type) : nullptr;
    if (!roots) {
        log("endAddAsyncTasks", __LINE__, loglevel::kError, resultcode::kFailed, "%s",
            "failed to get root table.");
        return resultcode::kFailed;
    }
    const int code = roots->removeStatusEx(groupId, TTSE_ADDING);
    if (code != 0)
        log("endAddAsyncTasks", __LINE__, loglevel::kError, code, "%s",
            "remove root node adding tasks statusEx failed.");
    return code;
}
