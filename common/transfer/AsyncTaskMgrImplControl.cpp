// The transfer manager: pause, resume and delete, the queries, the history and the work mode.
#include <new>

#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/transfer/AsyncTaskMgrImpl.h"
#include "common/transfer/AsyncTaskMgrLog.h"
#include "common/transfer/TransGroup.h"
#include "common/transfer/TransTaskScanner.h"
#include "common/transfer/TransTaskScheduler.h"
#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransTableMgr.h"

using namespace asynctask;

namespace {

// Controls and reports on the rows that queueing has written: pausing goes through the scheduler,
// while resuming, deleting and the queries work on the root, item and history tables. Group rows
// lead to item tables, so the order of writes matters: items are usually changed before the row of
// their group, and a deletion pauses the tasks first. Item tables are opened through a helper that
// avoids leaving empty databases behind. The work-mode switch, under lock_, stops the scanner and
// the scheduler, turns rows left as running back to waiting, and then starts both again.
std::string ansi(const std::wstring& text) { return wstringToAnsi(text); }

// Statuses are single bits, so this mask serves both to test one row's status and to select rows
// in an item table update.
constexpr int kPausedOrFailed = TTS_PAUSED | TTS_FAILED;

}  // namespace

// Opening an item table that does not exist would make its database: a query must not leave one
// behind for a single-file group or a group whose items are gone. The group may also end or be
// deleted between the test and the opening, which then makes an empty database again: when the
// caller lets the table go and the group is gone, its database goes too.
std::shared_ptr<TransDetailTable> AsyncTaskMgrImpl::existingDetailTable(const std::wstring& groupId) {
    // Null covers several cases: init has not run, the id gives no path, no database exists, or it
    // could not be opened. Callers choose their own result code for it.
    if (!tables_) return nullptr;
    const std::wstring path = tables_->detailTablePath(groupId);
    if (path.empty() || !isPathExist(path)) return nullptr;
    std::shared_ptr<TransDetailTable> table = tables_->getDetailTable(groupId, false);
    if (!table) return nullptr;
    TransDetailTable* raw = table.get();
    // The returned pointer has its own deleter and does not free raw: the captured table is the
    // real owner. The lambda is mutable so that it can let go of that owner. It also captures
    // this, so the pointer must not outlive the manager.
    return std::shared_ptr<TransDetailTable>(raw, [this, groupId, table](TransDetailTable*) mutable {
        // Released first, so that this holder does not itself keep the table open when the
        // database is removed below.
        table.reset();
        std::shared_ptr<st_AsyncTransRootNode> group;
        TransRootTable* roots = tables_->getRootTable(groupId);
        // Only the definite answer that the group does not exist leads to removal. On any other
        // error the database stays, since the group may still need it.
        if (roots && roots->getNode(groupId, group) == resultcode::kNoSuchRecord) removeItemDatabase(groupId);
    });
}

// ---- control ----

int AsyncTaskMgrImpl::pauseTask(int typeMask) {
    // The scheduler exists only between init and uninit, so outside that time pausing fails, and
    // with it both forms of deleteTask.
    if (!scheduler_) return resultcode::kFailed;
    const int code = scheduler_->interruptRunningTask(typeMask, false);
    if (code != 0)
        log("pauseTask", __LINE__, loglevel::kError, code, "interrupt running task of type %d failed.",
            typeMask);
    return code;
}

int AsyncTaskMgrImpl::pauseTask(const std::wstring& groupId) {
    if (!scheduler_) return resultcode::kFailed;
    const int code = scheduler_->interruptRunningTask(groupId, false);
    if (code != 0) {
        log("pauseTask", __LINE__, loglevel::kError, code, "interrupt running task of %s failed.",
            ansi(groupId).c_str());
    }
    return code;
}

// Puts paused and failed items back to waiting in one update. A folder group whose item database
// is missing gives kFailed, and resumeTask then stops before it touches the group row.
int AsyncTaskMgrImpl::resumeItems(const std::wstring& groupId) {
    std::shared_ptr<TransDetailTable> details = existingDetailTable(groupId);
    if (!details) {
        log("resumeTask", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get detail table of task %s.", ansi(groupId).c_str());
        return resultcode::kFailed;
    }
    const int code = details->updateStatus(kPausedOrFailed, TTS_WAITING);
    // No matching item is a normal case, for example when the group was paused while all its
    // remaining items were still waiting.
    return code == resultcode::kNoSuchRecord ? 0 : code;
}

// Only paused and failed rows go back to waiting: a running group or item keeps its task, so no
// file ever gets a second transfer while its first one runs.
int AsyncTaskMgrImpl::resumeTask(const std::wstring& groupId) {
    // This overload finds the root table by group id, the one below by type mask.
    TransRootTable* roots = tables_ ? tables_->getRootTable(groupId) : nullptr;
    if (!roots) {
        log("resumeTask", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get root table of task %s.", ansi(groupId).c_str());
        return resultcode::kFailed;
    }
    std::shared_ptr<st_AsyncTransRootNode> group;
    int code = roots->getNode(groupId, group);
    if (code != 0) {
        log("resumeTask", __LINE__, loglevel::kError, code, "failed to get root node of task %s.",
            ansi(groupId).c_str());
        return code;
    }
    // Items come before the group row: once the group is waiting the scheduler may take it up, and
    // it should then find its items waiting too.
    if (group->fileType != 1) {
        code = resumeItems(groupId);
        if (code != 0) return code;
    }
    // A group can be running while some of its items have failed. With three failed items, those
    // three are now waiting again, the group row keeps its running status, and the wake-up is all
    // that is left to do.
    if ((group->status & kPausedOrFailed) == 0) {
        wakeScheduler();
        return 0;
    }
    code = roots->updateStatus(groupId, TTS_WAITING);
    if (code != 0) {
        log("resumeTask", __LINE__, loglevel::kError, code, "failed to update root table status of task %s.",
            ansi(groupId).c_str());
    } else {
        wakeScheduler();
    }
    return code;
}

int AsyncTaskMgrImpl::resumeTask(int typeMask) {
    TransRootTable* roots = tables_ ? tables_->getRootTable(typeMask) : nullptr;
    if (!roots) {
        log("resumeTask", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get root table of type task %d.", typeMask);
        return resultcode::kFailed;
    }
    std::list<std::shared_ptr<st_AsyncTransRootNode>> groups;
    // TypeBits marks the number as a mask of transfer types; restoreRunning passes StatusBits to
    // the same method to select by status instead.
    int code = roots->getNodes(TypeBits(typeMask), groups);
    if (code != 0) {
        log("resumeTask", __LINE__, loglevel::kError, code, "failed to get root nodes of type task %d.",
            typeMask);
        return code;
    }
    // Two passes: first the items of all paused or failed folder groups, then the group rows. If
    // an item table fails in the first pass, no group row has been changed. Groups in another
    // status are skipped in both passes, so their failed items are not resumed here.
    for (const auto& group : groups) {
        if ((group->status & kPausedOrFailed) == 0) continue;
        if (group->fileType != 1) {
            code = resumeItems(group->groupId);
            if (code != 0) return code;
        }
    }
    for (const auto& group : groups) {
        if ((group->status & kPausedOrFailed) == 0) continue;
        code = roots->updateStatus(group->groupId, TTS_WAITING);
        // The list is a snapshot, so a group may have been deleted since it was read. That is no
        // reason to stop resuming the others.
        if (code != 0 && code != resultcode::kNoSuchRecord) {
            log("resumeTask", __LINE__, loglevel::kError, code,
                "failed to update root table status of task type %d.", typeMask);
            return code;
        }
    }
    wakeScheduler();
    return 0;
}

// Pauses first so that the group's tasks are interrupted before their rows disappear. If the pause
// fails, nothing is deleted and its code is returned.
int AsyncTaskMgrImpl::deleteTask(const std::wstring& groupId) {
    int code = pauseTask(groupId);
    if (code != 0) return code;
    // tables_ needs no check here: a successful pause means that the scheduler exists, and init
    // creates it only after the tables.
    TransRootTable* roots = tables_->getRootTable(groupId);
    if (!roots) {
        log("deleteTask", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get root table of task %s.", ansi(groupId).c_str());
        return resultcode::kFailed;
    }
    // As at a group's end: the database before the row, and once more after it for an opener
    // that read the row just before it went.
    removeItemDatabase(groupId);
    code = roots->deleteNode(groupId);
    if (code != 0) {
        log("deleteTask", __LINE__, loglevel::kError, code, "failed to delete root table of task %s.",
            ansi(groupId).c_str());
        return code;
    }
    return removeItemDatabase(groupId);
}

// The table manager only forgets an item table that someone else still holds (a pass of the
// scheduler that read it before the pause); once forgotten, the database is deleted by its name.
int AsyncTaskMgrImpl::removeItemDatabase(const std::wstring& groupId) {
    const int code = tables_->removeDetailTable(groupId);
    const std::wstring path = tables_->detailTablePath(groupId);
    // The file itself shows whether the first call was enough. If it is still there, the result of
    // the second call counts, otherwise that of the first.
    if (!path.empty() && isPathExist(path)) return tables_->removeDetailTable(groupId);
    return code;
}

// Deletes the groups of the given types in bulk, again only after a successful pause. Finding no
// item tables or no rows counts as success, so repeating the call is harmless.
int AsyncTaskMgrImpl::deleteTask(int typeMask) {
    int code = pauseTask(typeMask);
    if (code != 0) return code;
    TransRootTable* roots = tables_->getRootTable(typeMask);
    if (!roots) {
        log("deleteTask", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get root table of type task %d.", typeMask);
        return resultcode::kFailed;
    }
    // The item tables are found through the group rows: they go first.
    std::list<std::shared_ptr<st_AsyncTransRootNode>> groups;
    // Read before anything is deleted, because the last loop needs the group ids after their rows
    // are gone.
    roots->getNodes(TypeBits(typeMask), groups);
    code = tables_->removeDetailTables(typeMask);
    if (code != 0 && code != resultcode::kNoSuchRecord) return code;
    code = roots->deleteNodes(typeMask);
    if (code != 0 && code != resultcode::kNoSuchRecord) {
        log("deleteTask", __LINE__, loglevel::kError, code, "failed to delete root table of task type %d.",
            typeMask);
        return code;
    }
    // A reader may have opened an item table between the two bulk deletions and so made its
    // database again; this pass removes such leftovers. Single-file groups are passed over, as
    // they have no item table. The results are ignored, since the rows are already deleted.
    for (const auto& group : groups) {
        if (group->fileType != 1) removeItemDatabase(group->groupId);
    }
    return 0;
}

// ---- queries ----

int AsyncTaskMgrImpl::getTask(const std::wstring& groupId, std::shared_ptr<st_AsyncTransRootNode>& node) {
    TransRootTable* roots = tables_ ? tables_->getRootTable(groupId) : nullptr;
    if (!roots) {
        log("getTask", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get root table of task %s.", ansi(groupId).c_str());
        return resultcode::kFailed;
    }
    return roots->getNode(groupId, node);
}

int AsyncTaskMgrImpl::getTasks(int typeMask, std::list<std::shared_ptr<st_AsyncTransRootNode>>& nodes,
                               const std::pair<int, int>& page) {
    TransRootTable* roots = tables_ ? tables_->getRootTable(typeMask) : nullptr;
    if (!roots) {
        log("getTasks", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get root table of type task %d.", typeMask);
        return resultcode::kFailed;
    }
    // The page is handed to the table unchanged; no range check is made here.
    return roots->getNodes(TypeBits(typeMask), nodes, page);
}

// The result is either the count or a result code, so callers must tell the two apart. A group
// without an item database, such as a single-file group, gives kNoSuchRecord and not 0.
int AsyncTaskMgrImpl::getDetailTasksCount(const std::wstring& groupId, int statusMask) {
    std::shared_ptr<TransDetailTable> details = existingDetailTable(groupId);
    if (!details) return resultcode::kNoSuchRecord;
    return details->getNodesCount(statusMask);
}

int AsyncTaskMgrImpl::getTasksCount(int typeMask) {
    TransRootTable* roots = tables_ ? tables_->getRootTable(typeMask) : nullptr;
    if (!roots) {
        log("getTasksCount", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get root table of type task %d.", typeMask);
        return resultcode::kFailed;
    }
    // As with the item count, the return value carries either the number of groups or an error
    // code.
    return roots->getNodesCount(typeMask);
}

// Gives callers one form of answer for both kinds of group: failed item rows for a folder or a
// batch, and a made-up item for a single file.
int AsyncTaskMgrImpl::getErrorTasks(const std::wstring& groupId,
                                    std::list<std::shared_ptr<st_AsyncTransDetailNode>>& nodes,
                                    const std::pair<int, int>& page) {
    TransRootTable* roots = tables_ ? tables_->getRootTable(groupId) : nullptr;
    if (!roots) {
        log("getErrorTasks", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get root table of task %s.", ansi(groupId).c_str());
        return resultcode::kFailed;
    }
    std::shared_ptr<st_AsyncTransRootNode> group;
    const int code = roots->getNode(groupId, group);
    if (code != 0) {
        log("getErrorTasks", __LINE__, loglevel::kError, code, "failed to get root node of task %s.",
            ansi(groupId).c_str());
        return code;
    }
    // A single file has no item row, so one is built from the group row and the group's error code
    // is copied into it. The page does not apply to this one entry, which is appended to whatever
    // nodes already holds.
    if (group->fileType == 1) {
        std::shared_ptr<st_AsyncTransDetailNode> item = transgroup::singleFileItem(group);
        if (!item) return resultcode::kOutOfMemory;
        item->errorCode = group->errorCode;
        nodes.push_back(item);
        return 0;
    }
    std::shared_ptr<TransDetailTable> details = existingDetailTable(groupId);
    if (!details) return resultcode::kItemMissing;
    return details->getNodes(TTS_FAILED, nodes, page);
}

// Counts item rows only, with the same special results as getDetailTasksCount.
int AsyncTaskMgrImpl::getErrorTasksCount(const std::wstring& groupId) {
    return getDetailTasksCount(groupId, TTS_FAILED);
}

int AsyncTaskMgrImpl::deleteErrorTask(const std::wstring& groupId, std::wstring source) {
    TransRootTable* roots = tables_ ? tables_->getRootTable(groupId) : nullptr;
    if (!roots) {
        log("deleteErrorTask", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get root table of task %s.", ansi(groupId).c_str());
        return resultcode::kFailed;
    }
    std::shared_ptr<st_AsyncTransRootNode> group;
    int code = roots->getNode(groupId, group);
    if (code != 0) {
        log("deleteErrorTask", __LINE__, loglevel::kError, code, "failed to get root node of task %s.",
            ansi(groupId).c_str());
        return code;
    }
    // For a single file the group row is the failed task itself, so the whole group is deleted and
    // source is not used. In a folder or a batch only the item with this source goes and the group
    // stays.
    if (group->fileType == 1) {
        code = roots->deleteNode(groupId);
        if (code != 0) {
            log("deleteErrorTask", __LINE__, loglevel::kError, code, "failed to delete root node of task %s.",
                ansi(groupId).c_str());
        }
        return code;
    }
    std::shared_ptr<TransDetailTable> details = existingDetailTable(groupId);
    if (!details) return resultcode::kNoSuchRecord;
    code = details->deleteNode(source);
    if (code != 0) {
        log("deleteErrorTask", __LINE__, loglevel::kError, code, "failed to delete detail node of task %s.",
            ansi(source).c_str());
    }
    return code;
}

// ---- history ----

int AsyncTaskMgrImpl::deleteHistoricalTask() {
    TransCompleteTable* history = tables_ ? tables_->getCompleteTable() : nullptr;
    if (!history) {
        log("deleteHistoricalTask", __LINE__, loglevel::kError, resultcode::kFailed, "%s",
            "failed to get complete table.");
        return resultcode::kFailed;
    }
    // The same two types are used for listing in getHistoricalTasks, so clearing the history
    // covers just what that list can show. The two masks should be changed together.
    const int code = history->deleteNodes(TTT_UPLOAD | TTT_DOWNLOAD);
    if (code != 0) {
        log("deleteHistoricalTask", __LINE__, loglevel::kError, code,
            "failed to delete complete node of task type %d.", TTT_UPLOAD | TTT_DOWNLOAD);
    }
    return code;
}

int AsyncTaskMgrImpl::deleteHistoricalTask(const std::wstring& groupId) {
    TransCompleteTable* history = tables_ ? tables_->getCompleteTable() : nullptr;
    if (!history) {
        log("deleteHistoricalTask", __LINE__, loglevel::kError, resultcode::kFailed, "%s",
            "failed to get complete table.");
        return resultcode::kFailed;
    }
    // Works on the history alone: a group with the same id that is still queued in a root table is
    // not affected.
    const int code = history->deleteNode(groupId);
    if (code != 0) {
        log("deleteHistoricalTask", __LINE__, loglevel::kError, code,
            "failed to delete complete node of task %s.", ansi(groupId).c_str());
    }
    return code;
}

int AsyncTaskMgrImpl::getHistoricalTask(const std::wstring& groupId,
                                        std::shared_ptr<st_AsyncTransCompleteNode>& node) {
    TransCompleteTable* history = tables_ ? tables_->getCompleteTable() : nullptr;
    if (!history) {
        log("getHistoricalTask", __LINE__, loglevel::kError, resultcode::kFailed, "%s",
            "failed to get complete table.");
        return resultcode::kFailed;
    }
    return history->getNode(groupId, node);
}

int AsyncTaskMgrImpl::getHistoricalTasks(std::list<std::shared_ptr<st_AsyncTransCompleteNode>>& nodes,
                                         const std::pair<int, int>& page) {
    TransCompleteTable* history = tables_ ? tables_->getCompleteTable() : nullptr;
    if (!history) {
        log("getHistoricalTasks", __LINE__, loglevel::kError, resultcode::kFailed, "%s",
            "failed to get complete table.");
        return resultcode::kFailed;
    }
    return history->getNodes(TTT_UPLOAD | TTT_DOWNLOAD, nodes, page);
}

int AsyncTaskMgrImpl::addHistoricalTask(const std::shared_ptr<st_AsyncTransCompleteNode>& node) {
    TransCompleteTable* history = tables_ ? tables_->getCompleteTable() : nullptr;
    if (!history) {
        log("addHistoricalTask", __LINE__, loglevel::kError, resultcode::kFailed, "%s",
            "failed to get complete table.");
        return resultcode::kFailed;
    }
    const int code = history->addNode(node);
    // The log text reads fields of the node, so a null node must not reach it. Its error code is
    // still returned.
    if (code != 0 && node) {
        log("addHistoricalTask", __LINE__, loglevel::kError, code,
            "failed to add complete node, group: %s, parent: %s, name: %s.", ansi(node->groupId).c_str(),
            ansi(node->parent).c_str(), ansi(node->name).c_str());
    }
    return code;
}

// ---- items and status ----

int AsyncTaskMgrImpl::deleteTasks(const std::wstring& groupId, const std::list<std::wstring>& sources) {
    // An empty list is refused here, while the add methods accept one and return 0.
    if (groupId.empty() || sources.empty()) return resultcode::kInvalidArgument;
    std::shared_ptr<TransDetailTable> details = existingDetailTable(groupId);
    if (!details) {
        log("deleteTasks", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get detail table of %s.", ansi(groupId).c_str());
        return resultcode::kFailed;
    }
    const int code = details->deleteNodes(sources);
    if (code != 0) {
        log("deleteTasks", __LINE__, loglevel::kError, code, "failed to delete detail nodes of %s.",
            ansi(groupId).c_str());
    }
    return code;
}

// The status comes back through the reference and the return value only says whether the query
// worked. If there is no root table, status is left as the caller set it.
int AsyncTaskMgrImpl::getTaskStatus(int typeMask, int& status) {
    TransRootTable* roots = tables_ ? tables_->getRootTable(typeMask) : nullptr;
    if (!roots) {
        log("getTaskStatus", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get root table of %d.", typeMask);
        return resultcode::kFailed;
    }
    const int code = roots->getStatus(typeMask, status);
    if (code != 0)
        log("getTaskStatus", __LINE__, loglevel::kError, code, "failed to get status of %d.", typeMask);
    return code;
}

// ---- the work mode ----

int AsyncTaskMgrImpl::restoreRunning(TransRootTable* roots) {
    std::list<std::shared_ptr<st_AsyncTransRootNode>> groups;
    // Groups are found by their running status, and that decides the order below. If the group
    // rows were reset first and an item table then failed, the next attempt would no longer find
    // that group and its items would stay marked as running.
    int code = roots->getNodes(StatusBits(TTS_RUNNING), groups);
    if (code != 0 && code != resultcode::kNoSuchRecord) return code;
    for (const auto& group : groups) {
        if (group->fileType == 1) continue;
        std::shared_ptr<TransDetailTable> details = existingDetailTable(group->groupId);
        // Without an item database there is nothing to restore, and the group row is still reset
        // below.
        if (!details) continue;
        code = details->updateStatus(TTS_RUNNING, TTS_WAITING);
        if (code != 0 && code != resultcode::kNoSuchRecord) {
            log("changeWorkMode", __LINE__, loglevel::kError, code,
                "failed to restore status of detail node of %s.", ansi(group->groupId).c_str());
            return code;
        }
    }
    // One update covers single files and folder groups alike. For a running file and a running
    // folder with three running items, the loop resets the three items and this line then resets
    // both group rows.
    code = roots->updateStatus(StatusBits(TTS_RUNNING), TTS_WAITING);
    if (code != 0 && code != resultcode::kNoSuchRecord) {
        log("changeWorkMode", __LINE__, loglevel::kError, code, "%s",
            "failed to restore status of root node.");
        return code;
    }
    return 0;
}

// Mode 1 stops the work and mode 0 starts it; any other value is refused with the parts untouched.
// lock_ is held throughout, so init and uninit cannot replace or delete the scanner and the
// scheduler during the switch.
int AsyncTaskMgrImpl::changeWorkMode(const int& mode) {
    boost::mutex::scoped_lock guard(lock_);
    if (mode == 1) {
        // Before init or after uninit there is nothing to stop, and this still counts as success.
        // Starting in that state fails, as the check for mode 0 shows.
        if (scanner_) scanner_->stop();
        if (scheduler_) scheduler_->interrupt();
        return 0;
    }
    if (mode != 0) return resultcode::kInvalidArgument;
    if (!scanner_ || !scheduler_) return resultcode::kFailed;
    // Nothing runs yet: whatever a row says is running was left so by an earlier run.
    scanner_->stop();
    // Also makes a repeated switch to mode 0 work: parts that are already running are stopped
    // before the rows are reset, and then started again.
    scheduler_->interrupt();
    // Backup uploads are kept apart under their own type, so rows are restored once for that table
    // and once for the normal one.
    TransRootTable* backup = tables_->getRootTable(TTT_BACKUP_UPLOAD);
    if (!backup) {
        log("changeWorkMode", __LINE__, loglevel::kError, resultcode::kFailed, "%s",
            "get root table of backup failed.");
        return resultcode::kFailed;
    }
    int code = restoreRunning(backup);
    if (code != 0) return code;
    TransRootTable* normal = tables_->getRootTable(TTT_UPLOAD);
    if (!normal) {
        log("changeWorkMode", __LINE__, loglevel::kError, resultcode::kFailed, "%s",
            "get root table failed.");
        return resultcode::kFailed;
    }
    code = restoreRunning(normal);
    // Both tables must be restored before anything starts. A row set to running by the new
    // scheduler would otherwise be put back to waiting and could be transferred twice.
    if (code != 0) return code;
    // The scheduler is started only if the scanner has started.
    if (scanner_->start() != 0) {
        log("changeWorkMode", __LINE__, loglevel::kError, resultcode::kFailed, "%s", "start scanner failed.");
        return resultcode::kFailed;
    }
    if (scheduler_->start() != 0) {
        log("changeWorkMode", __LINE__, loglevel::kError, resultcode::kFailed, "%s",
            "start scheduler failed.");
        return resultcode::kFailed;
    }
    return 0;
}
