/*
 * Carries the backup task through its life: defining it, pausing, resuming, closing, listing and
 * clearing its failures, and tearing down the manager. setBackupTask writes the task row and
 * schedule, hands the paths to flushPathInfo, which stores only the differences and marks what the
 * volumes must check again, and then starts a task that was closed. Pausing and closing both pass
 * through stopBackup, which ends the manager thread before it stops the scan and the processor.
 * Status is kept twice, in state_ and in the task database, so a change of status writes both and
 * then notifies listeners, who read the record themselves.
 */
#include "fullsave/engine/FullsaveMgrImpl.h"

#include <ctime>
#include <new>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "common/session/WorkModeMgr.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "fullsave/db/FullsaveDbMgr.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/db/FullsaveTaskInfo.h"
#include "fullsave/db/TraceObject.h"
#include "fullsave/engine/FullsaveFilterMgrImpl.h"
#include "fullsave/engine/FullsaveLocalFileImpl.h"
#include "fullsave/engine/FullsaveProcess.h"
#include "fullsave/engine/FullsaveScan.h"
#include "fullsave/engine/FullsaveTransTask.h"
#include "fullsave/engine/FullsaveUtility.h"
#include "platform/fs/FileSystem.h"

namespace {

const char kModule[] = "FullsaveMgr";

bool isExistingFolder(const std::wstring& path) {
    // Network paths, which begin with two backslashes, are used as they are; other paths go
    // through toLongPath first.
    const std::wstring open = path.compare(0, 2, L"\\\\") == 0 ? path : toLongPath(path);
    const DWORD attributes = GetFileAttributesW(open.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
    // test a missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void logRedundant(const char* function, int line, const std::wstring& path) {
    CLogAssist::WriteLog(function, line, kModule, loglevel::kError, resultcode::kFailed, "%s is redundance.",
                         wstringToAnsi(path).c_str());
}

// The text before the last backslash (the folder holding a path).
std::wstring parentOf(const std::wstring& path) {
    // "C:\Data\Photos" gives "C:\Data", and "C:\Data" gives "C:" without a backslash. A text with
    // no backslash gives an empty string.
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

// ---- construction ----

FullsaveMgrImpl::FullsaveMgrImpl(UserContext* context, FullsaveDbMgr* databases)
    : context_(context),
      link_(std::make_shared<Fullsave::ManagerLink>(this)),
      databases_(databases ? databases : FullsaveDbMgr::getInstance(context)) {
    // The log is opened before the parts below are made, so that they can already write to it.
    // Without an application data folder both file names are relative.
    const std::wstring appData = getLocalAppDataPath();
    const std::wstring folder = appData.empty() ? std::wstring() : appData + L"\\Zivra\\";
    CLogAssist::InitFileLog(wstringToAnsi(folder + L"log4cpp.conf"), CLogAssist::OUTPUT_FILE,
                            wstringToAnsi(folder + L"Fullsave.log"));
    // The upload listener is shared by the process: it is set up with this manager's link only
    // when none exists yet.
    if (context_ && !FullsaveTransTask::hasInstance()) {
        if (FullsaveTransTask* uploads = FullsaveTransTask::getInstance(context_)) uploads->init(link_);
    }
    process_ = FullsaveProcess::create(context_, databases_, link_);
    scan_ = FullsaveScan::create(context_, databases_, link_);
}

// Takes things down in order: the link first, then the manager thread, then the scan and the
// processor that it drives, and last the upload listener and the log.
FullsaveMgrImpl::~FullsaveMgrImpl() {
    // The parts still at work stop finding the manager before it goes.
    link_->clear();
    {
        std::lock_guard<std::mutex> hold(joinLock_);
        {
            std::lock_guard<std::mutex> flags(controlLock_);
            // Cleared before the interrupt, so that an earlier start() request does not send the
            // thread round once more while the join waits for it.
            restartRequested_ = false;
        }
        thread_.interrupt();
        if (thread_.joinable()) thread_.join();
    }
    // The thread has ended, so the segment fields have no other user. Forcing stores a segment
    // even when it is shorter than a minute.
    if (state_.state == FULLSAVE_RUNNING && segmentStart_ != -1) saveRunTime(true);
    // Not under the workers' lock: a scan thread that still rechecks the task must not wait on it.
    scan_->stop(false);
    process_->stop(false);
    FullsaveTransTask::releaseInstance(context_);
    CLogAssist::UnInitFileLog();
    scan_.reset();
    process_.reset();
}

FullsaveTaskDb* FullsaveMgrImpl::taskDb() { return databases_ ? databases_->getTaskDb() : nullptr; }

// The map is empty for a task without volumes and also when there is no task database; callers
// that loop over it then do nothing.
std::map<std::wstring, int64_t> FullsaveMgrImpl::activeVolumes() {
    std::map<std::wstring, int64_t> volumes;
    if (FullsaveTaskDb* db = taskDb()) db->getVolumeInfo(volumes);
    return volumes;
}

// The message carries only its kind and no figures, so receivers have to fetch the record. Must be
// called without figuresLock_, because a receiver may ask for a copy at once.
void FullsaveMgrImpl::notifyChanged() {
    NotifyMgr* notifier = context_ ? context_->getNotifyMgr() : nullptr;
    if (notifier)
        notifier->notify(NotifyMsg(NOTIFY_MSG_FULLSAVE_CHANGED, L"", L"", L"", L"", L"", L"", L"", L""));
}

int64_t FullsaveMgrImpl::now() { return static_cast<int64_t>(std::time(nullptr)); }

int FullsaveMgrImpl::workMode() {
    WorkModeMgr* modes = context_ ? context_->getWorkmodeMgr() : nullptr;
    // A session without a work mode manager counts as online.
    return modes ? modes->getWorkMode() : WorkMode_Online;
}

// ---- the interface: task state ----

int FullsaveMgrImpl::stopBackup(bool keep) {
    // A thread that joined itself would wait forever, so a call on the manager thread only raises
    // a flag. Any other caller interrupts the thread and waits for its end, with joinLock_ keeping
    // a start or a second stop out meanwhile.
    if (onManagerThread()) {
        // The thread cannot wait for itself: it ends at its next wait.
        endRequested_ = true;
    } else {
        std::lock_guard<std::mutex> hold(joinLock_);
        {
            std::lock_guard<std::mutex> flags(controlLock_);
            restartRequested_ = false;
        }
        // A boost interrupt takes effect at the thread's next interruption point, such as a sleep,
        // so the join can last until the current step is over.
        thread_.interrupt();
        if (thread_.joinable()) thread_.join();
    }
    // Relies on the state still being running, which is why pausing and closing change it only
    // after this method returns.
    if (state_.state == FULLSAVE_RUNNING && segmentStart_ != -1) saveRunTime(true);
    {
        std::lock_guard<std::mutex> workers(workersLock_);
        scan_->stop(true);
        process_->stop(true);
    }
    // Done outside workersLock_: a scan thread inside checkBackupTask can come through
    // closeBackupTask to the block above and need that lock, and waiting for it while holding the
    // lock would block both.
    if (!keep) {
        scan_->stop(false);
        process_->stop(false);
    }
    return 0;
}

// Ends the task and forgets its paths but leaves the task row, marked closed. A later
// setBackupTask finds that row, so it starts afresh without making a new remote folder.
int FullsaveMgrImpl::closeBackupTask() {
    Fullsave::TraceObject trace(kModule, "closeBackupTask");
    stopBackup(true);
    // Set after stopBackup, since the open segment's run time is stored only while the state is
    // running.
    state_.state = FULLSAVE_CLOSED;
    if (AsyncTaskMgr* transfers = context_ ? context_->getAsyncTaskMgr() : nullptr) {
        transfers->pauseTask(kFullsaveGroupId);
    }
    if (FullsaveTaskDb* db = taskDb()) {
        db->deleteAllPathInfo();
        db->updateStatus(FULLSAVE_CLOSED);
    }
    notifyChanged();
    return 0;
}

int FullsaveMgrImpl::checkBackupTask() {
    Fullsave::TraceObject trace(kModule, "checkBackupTask");
    std::set<std::wstring> selected, filtered;
    FullsaveTaskDb* db = taskDb();
    // The read must have succeeded: an empty set after a failed read does not mean that the user
    // selected nothing, and closing would delete the stored paths.
    if (db && db->getPathInfo(selected, filtered) == 0 && selected.empty()) closeBackupTask();
    return 0;
}

int FullsaveMgrImpl::pauseBackupTask() {
    Fullsave::TraceObject trace(kModule, "pauseBackupTask");
    stopBackup(true);
    // Same order as in closeBackupTask, for the sake of the run time. Here the stored paths stay,
    // so the task can go on later.
    state_.state = FULLSAVE_PAUSED;
    if (AsyncTaskMgr* transfers = context_ ? context_->getAsyncTaskMgr() : nullptr) {
        transfers->pauseTask(kFullsaveGroupId);
    }
    if (FullsaveTaskDb* db = taskDb()) db->updateStatus(FULLSAVE_PAUSED);
    notifyChanged();
    return 0;
}

int FullsaveMgrImpl::resumeBackupTask() {
    Fullsave::TraceObject trace(kModule, "resumeBackupTask");
    // The manager is set going before the paused transfer group is released.
    start();
    if (AsyncTaskMgr* transfers = context_ ? context_->getAsyncTaskMgr() : nullptr) {
        transfers->resumeTask(kFullsaveGroupId);
    }
    return 0;
}

// Puts the record, the volumes' counters and the stored status back to the beginning of a run. It
// does not start the manager thread itself.
int FullsaveMgrImpl::restartBackupTask() {
    Fullsave::TraceObject trace(kModule, "restartBackupTask");
    {
        // The lock covers the three record fields only and is released before the database calls
        // and the notification.
        std::lock_guard<std::mutex> hold(figuresLock_);
        state_.state = FULLSAVE_RUNNING;
        state_.cur_cnt = 0;
        state_.cur_size = 0;
    }
    for (const auto& volume : activeVolumes()) {
        if (FullsaveLocalDb* local = databases_->getLocalDb(volume.first)) local->initIncInfo();
    }
    if (FullsaveTaskDb* db = taskDb()) db->updateStatus(FULLSAVE_RUNNING);
    notifyChanged();
    return 0;
}

// ---- the interface: failed items ----

int FullsaveMgrImpl::getFailedList(std::list<FullsaveLocalNode>& nodes, int offset, int limit) {
    Fullsave::TraceObject trace(
        kModule, "getFailedList offset:" + std::to_string(offset) + ", limit:" + std::to_string(limit));
    // offset shrinks as rows are skipped, so the caller's own value is kept for the test after the
    // loop.
    const int firstOffset = offset;
    if (offset < 0) offset = 0;
    // Offset and limit run across the volumes in map order. With 3 failures on C:, 5 on D:, offset
    // 4 and limit 2, C: is asked for 6 rows, gives 3 and all are skipped, leaving offset 1; D: is
    // asked for 3, skips 1 and adds 2. The caller's list must be empty at the start, since its
    // size is measured against the limit.
    for (const auto& volume : activeVolumes()) {
        if (limit != -1 && static_cast<int>(nodes.size()) >= limit) break;
        FullsaveLocalDb* local = databases_->getLocalDb(volume.first);
        if (!local) continue;
        const int remaining = limit == -1 ? -1 : limit - static_cast<int>(nodes.size());
        // The volume's rows from its first, so that the rows it skips are known: they lower the
        // offset of the next volume.
        std::list<FullsaveLocalNode> rows;
        if (local->getFailedNodes(rows, 0, remaining == -1 ? -1 : offset + remaining) != 0) continue;
        int skipped = 0;
        while (skipped < offset && !rows.empty()) {
            rows.pop_front();
            ++skipped;
        }
        offset -= skipped;
        for (FullsaveLocalNode& row : rows) {
            if (remaining != -1 && static_cast<int>(nodes.size()) >= limit) break;
            nodes.push_back(row);
        }
    }
    // Only a list from the first row tells how many failures there are: a later page that is empty
    // says nothing about the rows before it.
    if (firstOffset <= 0 && limit != 0) {
        // An empty list from the first row means that no failure remains, so a task that finished
        // with failures becomes simply finished, in memory and in the database.
        if (nodes.empty() && state_.state == FULLSAVE_FINISHED_WITH_FAILURES) {
            state_.state = FULLSAVE_FINISHED;
            state_.failed_cnt = 0;
            if (FullsaveTaskDb* db = taskDb()) db->updateStatus(FULLSAVE_FINISHED);
            notifyChanged();
        }
        // Only an unlimited list gives the full number: 10 rows under a limit of 10 may have more
        // behind them.
        if (limit == -1 && static_cast<int>(nodes.size()) != state_.failed_cnt) {
            state_.failed_cnt = static_cast<int32_t>(nodes.size());
            notifyChanged();
        }
    }
    return 0;
}

int FullsaveMgrImpl::ignoreFailedNode(const FullsaveLocalNode& node) {
    Fullsave::TraceObject trace(kModule, "ignoreFailedNode path:" + wstringToAnsi(node.path));
    // The volume's database is found from the node's path; with an empty path this step is
    // skipped.
    if (FullsaveLocalDb* local = node.path.empty() ? nullptr : databases_->getLocalDb(node.path)) {
        local->ignoreError(node.local_id);
    }
    if (AsyncTaskMgr* transfers = context_ ? context_->getAsyncTaskMgr() : nullptr) {
        transfers->deleteErrorTask(kFullsaveGroupId, node.path);
    }
    // With two failures left, the first call lowers the count to 1 and keeps the status; the next
    // brings it to 0 and also marks the task finished, here and in the database. A count of 0
    // changes nothing and notifies nobody.
    if (state_.failed_cnt > 1) {
        --state_.failed_cnt;
        notifyChanged();
    } else if (state_.failed_cnt == 1) {
        state_.failed_cnt = 0;
        state_.state = FULLSAVE_FINISHED;
        if (FullsaveTaskDb* db = taskDb()) db->updateStatus(FULLSAVE_FINISHED);
        notifyChanged();
    }
    return 0;
}

int FullsaveMgrImpl::ignoreFailedNodes(const std::list<FullsaveLocalNode>& nodes) {
    for (const FullsaveLocalNode& node : nodes) ignoreFailedNode(node);
    return 0;
}

// ---- the interface: record, schedule, paths ----

FullsaveTaskState* FullsaveMgrImpl::getBackupTaskInfo() { return &state_; }

// Returns a copy made under the figures' lock, so counts and sizes belong together. The pointer
// from getBackupTaskInfo leads to the live record, which can change while it is read.
FullsaveTaskState FullsaveMgrImpl::copyBackupTaskInfo() {
    std::lock_guard<std::mutex> hold(figuresLock_);
    return state_;
}

int FullsaveMgrImpl::updateNextStartTime(std::wstring schedule, int64_t nextStartTime) {
    FullsaveTaskDb* db = taskDb();
    // The schedule is stored under the remote root's id, so without one (-1) there is no row to
    // address.
    if (state_.remote_id == -1 || !db) return resultcode::kFailed;
    return db->updateNextStartTime(state_.remote_id, schedule, nextStartTime);
}

int FullsaveMgrImpl::selectNextStartTime(int64_t* nextStartTime) {
    FullsaveTaskDb* db = taskDb();
    if (state_.remote_id == -1 || !db || !nextStartTime) return resultcode::kFailed;
    return db->selectNextStartTime(state_.remote_id, *nextStartTime);
}

void FullsaveMgrImpl::setPeriodChanged() { periodChanged_ = true; }

void FullsaveMgrImpl::setBackupType(bool continuous) {
    // The two requests are separate flags: raising one does not take back the other.
    if (continuous) {
        continuousRequested_ = true;
    } else {
        scheduledRequested_ = true;
    }
}

int FullsaveMgrImpl::getPathInfo(std::set<std::wstring>& selected, std::set<std::wstring>& filtered) {
    Fullsave::TraceObject trace(kModule, "getPathInfo");
    // The scan is told to reload its paths before the caller's sets are filled from the database.
    // Without a task database the result is -1 and the sets stay as they were.
    scan_->reloadPaths();
    FullsaveTaskDb* db = taskDb();
    return db ? db->getPathInfo(selected, filtered) : -1;
}

void FullsaveMgrImpl::setRootName(std::wstring name) {
    std::lock_guard<std::mutex> hold(rootNameLock_);
    rootName_ = name;
}

bool FullsaveMgrImpl::hasStarted() {
    if (started_) return true;
    // A task set up in this run or an earlier one has started as well, although its first run
    // did not pass through startFirstTime here.
    FullsaveTaskDb* db = taskDb();
    FullsaveTaskInfo row;
    // A closed task does not count as started, nor does a row whose first start time is still
    // zero.
    return db && db->getNode(row) == 0 && row.status != FULLSAVE_CLOSED && row.first_start_time != 0;
}

std::wstring FullsaveMgrImpl::getProgress(std::wstring path) {
    // Built without path lists, unlike the filter in flushPathInfo, which judges by the lists just
    // chosen. A path outside the backup gets an empty text and no database lookup.
    FullsaveFilterMgrImpl filter(context_, databases_);
    if (path.empty() || filter.isPathFiltered(path)) return std::wstring();
    Fullsave::TraceObject trace(kModule, "getProgress path:" + wstringToAnsi(path));
    FullsaveLocalDb* local = databases_->getLocalDb(path);
    return local ? local->getProgress(path) : std::wstring();
}

// ---- defining the task ----

int FullsaveMgrImpl::createRootFolder(const std::wstring& name, int64_t& remoteId) {
    FullsaveLocalNode root;
    root.remote_id = -1;
    root.path = name;
    FullsaveLocalFileImpl files(context_);
    const int made = files.createFolder(0, root);
    if (made != 0) return made;
    // remote_id was preset to -1, so a call that reports success without giving an id is caught
    // here. The caller's remoteId is written only on success.
    if (root.remote_id == -1) return resultcode::kFailed;
    remoteId = root.remote_id;
    return 0;
}

int FullsaveMgrImpl::setBackupTask(const std::list<std::wstring>& selected,
                                   const std::list<std::wstring>& filtered, const int& type,
                                   const std::wstring& schedule, const std::wstring& rootName) {
    Fullsave::TraceObject trace(kModule, "setBackupTask");
    std::list<std::wstring> kept;
    for (const std::wstring& path : selected) {
        // Below four characters only a drive root is a path the task can take.
        const bool usable = path.size() < 4 ? isDriveRoot(path) : isExistingFolder(path);
        if (!usable) {
            logRedundant("FullsaveMgrImpl::setBackupTask", __LINE__, path);
            continue;
        }
        kept.push_back(path);
    }
    // With no usable path left, the task is closed and the call still succeeds. This covers an
    // empty selection as well as one whose folders have all gone.
    if (kept.empty()) {
        closeBackupTask();
        return 0;
    }
    FullsaveTaskDb* db = taskDb();
    if (!db) return resultcode::kFailed;
    FullsaveTaskInfo row;
    // rootName matters only here, when no task row exists yet. The remote folder is made first
    // because the row has to carry its id; for an existing task the name is ignored.
    if (db->getNode(row) == resultcode::kNoSuchRecord) {
        if (rootName.empty()) {
            CLogAssist::WriteLog("FullsaveMgrImpl::setBackupTask", __LINE__, kModule, loglevel::kError,
                                 resultcode::kOk, "rootName is empty.");
            return resultcode::kFailed;
        }
        int64_t rootId = -1;
        const int made = createRootFolder(rootName, rootId);
        if (made != 0) return made;
        row = FullsaveTaskInfo();
        row.remote_id = rootId;
        const int added = db->addNode(row);
        if (added != 0) {
            CLogAssist::WriteLog("FullsaveMgrImpl::setBackupTask", __LINE__, kModule, loglevel::kError, added,
                                 "add task info failed.");
            return added;
        }
    }
    bool firstStart = false;
    // Only a closed task gets new start times and a run time of zero. For any other status those
    // stay, and the call changes just the schedule and the paths.
    if (row.status == FULLSAVE_CLOSED) {
        row.status = FULLSAVE_RUNNING;
        row.first_start_time = now();
        row.cur_start_time = row.first_start_time;
        row.cur_run_time = 0;
        const int result = db->setStartInfo(row);
        state_.state = row.status;
        if (result != 0) {
            CLogAssist::WriteLog("FullsaveMgrImpl::setBackupTask", __LINE__, kModule, loglevel::kError,
                                 result, "setStartInfo failed.");
            return result;
        }
        firstStart = true;
    }
    row.type = type;
    row.user_define = schedule;
    // Has to come before setPeriodInfo, which receives the row with the computed time in it.
    Fullsave::computeNextStartTime(type, schedule, row.next_start_time);
    const int period = db->setPeriodInfo(row);
    if (period != 0) {
        CLogAssist::WriteLog("FullsaveMgrImpl::setBackupTask", __LINE__, kModule, loglevel::kError, period,
                             "setPeriodInfo failed.");
        return period;
    }
    const int paths = flushPathInfo(kept, filtered);
    if (paths != 0) {
        CLogAssist::WriteLog("FullsaveMgrImpl::setBackupTask", __LINE__, kModule, loglevel::kError, paths,
                             "flushPathInfo failed.");
        return paths;
    }
    // Comes last, so that the first run finds its schedule, paths and volumes stored. A task that
    // was not closed is not started here; flushPathInfo raises pathsChanged_ for it.
    if (firstStart) start();
    return 0;
}

// Compares the new lists with the stored ones by striking out matches. With C:\A and C:\B stored
// and C:\B and C:\D chosen, C:\B is struck out, C:\D is added, and C:\A is left in the stored set
// as the path to remove.
int FullsaveMgrImpl::flushPathInfo(const std::list<std::wstring>& selected,
                                   const std::list<std::wstring>& filtered) {
    FullsaveTaskDb* db = taskDb();
    if (!db) return 0;
    std::set<std::wstring> storedSelected, storedFiltered;
    db->getPathInfo(storedSelected, storedFiltered);
    FullsaveFilterMgrImpl filter(context_, selected, filtered, databases_);

    std::list<std::wstring> addSelected, addFiltered;
    std::set<std::wstring> volumes;
    for (const std::wstring& path : selected) {
        // A path inside another selected one is taken with it; below four characters only a
        // drive root is a path at all.
        const bool redundant = path.size() < 4 ? !isDriveRoot(path) : !filter.isPathFiltered(parentOf(path));
        if (redundant) {
            logRedundant("FullsaveMgrImpl::flushPathInfo", __LINE__, path);
            // A dropped path is not struck out of the stored set, so a row stored earlier for it
            // is removed from the database.
            continue;
        }
        // The drive, such as "C:", is noted before the comparison, so a volume whose paths are all
        // unchanged still counts as in use.
        volumes.insert(path.substr(0, 2));
        auto stored = storedSelected.find(path);
        if (stored != storedSelected.end()) {
            storedSelected.erase(stored);
            continue;
        }
        addSelected.push_back(path);
    }
    for (const std::wstring& path : filtered) {
        // A path inside a filtered one, or outside every selected one, is filtered already.
        const bool redundant = path.size() < 4 ? !isDriveRoot(path) : filter.isPathFiltered(parentOf(path));
        if (redundant) {
            logRedundant("FullsaveMgrImpl::flushPathInfo", __LINE__, path);
            continue;
        }
        auto stored = storedFiltered.find(path);
        if (stored != storedFiltered.end()) {
            storedFiltered.erase(stored);
            continue;
        }
        addFiltered.push_back(path);
    }
    // Nothing to add and nothing to remove: return before the volumes are marked for scanning or
    // the workers are stopped.
    if (addSelected.empty() && addFiltered.empty() && storedSelected.empty() && storedFiltered.empty()) {
        CLogAssist::WriteLog("FullsaveMgrImpl::flushPathInfo", __LINE__, kModule, loglevel::kTrace,
                             resultcode::kOk, "select path no change.");
        return 0;
    }
    // Must be read before the end of this method, where a finished task is set to running.
    const int scanStatus =
        (state_.state == FULLSAVE_FINISHED || state_.state == FULLSAVE_FINISHED_WITH_FAILURES) ? 1 : 3;
    db->updatePathInfo(addSelected, addFiltered, storedSelected, storedFiltered);
    // Starts with all active volumes and loses each one still in use. With C: and D: active and
    // paths now on D: and E:, only C: remains, and updateVolumeInfo gets it as the former volume.
    std::map<std::wstring, int64_t> former = activeVolumes();
    for (const std::wstring& volume : volumes) {
        former.erase(volume);
        FullsaveLocalDb* local = databases_->getLocalDb(volume);
        if (!local) continue;
        local->updateScanStatus(scanStatus);
        local->deleteCheckPath();
        // What the volume must look at again: newly selected paths, and paths whose filter was
        // lifted, which are the ones left in storedFiltered. The list from an earlier change was
        // deleted just above.
        std::list<std::wstring> checks;
        for (const std::wstring& path : addSelected) {
            if (path.find(volume) != std::wstring::npos) checks.push_back(path);
        }
        for (const std::wstring& path : storedFiltered) {
            if (path.find(volume) != std::wstring::npos) checks.push_back(path);
        }
        local->addCheckPath(checks);
    }
    db->updateVolumeInfo(volumes, former);
    db->updateFilterChange(true);
    {
        std::lock_guard<std::mutex> workers(workersLock_);
        // The workers are stopped after the new paths and volumes are stored, and pathsChanged_ is
        // raised last, so whoever acts on the flag reads the new selection.
        scan_->stop(true);
        process_->stop(true);
    }
    pathsChanged_ = true;
    // A paused task stays paused with its new paths; a finished one goes back to running.
    if (state_.state != FULLSAVE_PAUSED) state_.state = FULLSAVE_RUNNING;
    return 0;
}
