// The manager thread: waits for the next run (a start time, a restart, a change of the paths),
// makes a check pass for a finished task, drives each run through the scan driver and the diff
// processor, follows the work mode, and ends each run with its figures and the next start.
#include <boost/thread/thread.hpp>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/session/WorkModeMgr.h"
#include "fullsave/db/FullsaveDbMgr.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/db/FullsaveTaskInfo.h"
#include "fullsave/db/TraceObject.h"
#include "fullsave/engine/FullsaveMgrImpl.h"
#include "fullsave/engine/FullsaveProcess.h"
#include "fullsave/engine/FullsaveScan.h"
#include "fullsave/engine/FullsaveUtility.h"
#include "platform/clock/Clock.h"

namespace {

const char kModule[] = "FullsaveMgr";
// Set at the top of runManagerThread, so it stays false on threads that did not enter there;
// start() uses it to tell a call made from within the manager's own run.
thread_local bool tlsManagerThread = false;

}  // namespace

bool FullsaveMgrImpl::onManagerThread() { return tlsManagerThread; }

void FullsaveMgrImpl::start() {
    Fullsave::TraceObject trace(kModule, "start");
    FullsaveTaskDb* db = taskDb();
    FullsaveTaskInfo row;
    if (db && db->getNode(row) == 0 && row.status == FULLSAVE_PAUSED) {
        state_.state = FULLSAVE_RUNNING;
        db->updateStatus(FULLSAVE_RUNNING);
        notifyChanged();
    }
    // The manager thread cannot join itself, so here it just leaves a request; runManagerThread
    // takes it up once backupProcess returns.
    if (onManagerThread()) {
        std::lock_guard<std::mutex> flags(controlLock_);
        restartRequested_ = true;
        endRequested_ = false;
        return;
    }
    // Held until the new thread is stored, so two callers cannot join or replace thread_ at the
    // same time; controlLock_ guards just the flags and is let go before the join.
    std::lock_guard<std::mutex> hold(joinLock_);
    {
        std::lock_guard<std::mutex> flags(controlLock_);
        endRequested_ = false;
        // An active thread goes round once more instead of ending: it may have decided to end
        // just before this start.
        if (threadActive_) {
            restartRequested_ = true;
            return;
        }
        // Claimed before the thread exists, so a second start() from here on asks for a restart
        // instead of making another thread; the catch below takes the claim back.
        threadActive_ = true;
        restartRequested_ = false;
    }
    if (thread_.joinable()) thread_.join();
    try {
        thread_ = boost::thread([this] { runManagerThread(); });
    } catch (...) {
        std::lock_guard<std::mutex> flags(controlLock_);
        threadActive_ = false;
        CLogAssist::WriteLog("FullsaveMgrImpl::start", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "the manager thread cannot be started.");
    }
}

bool FullsaveMgrImpl::isProcessRunning() {
    std::lock_guard<std::mutex> flags(controlLock_);
    return threadActive_;
}

void FullsaveMgrImpl::runManagerThread() {
    tlsManagerThread = true;
    for (;;) {
        backupProcess();
        // The choice to end and the clearing of threadActive_ share one lock with the test in
        // start(): a start either gets its restart in before this point or finds no active thread
        // and creates one, so it cannot fall between the two.
        std::lock_guard<std::mutex> flags(controlLock_);
        if (!restartRequested_ || boost::this_thread::interruption_requested()) {
            threadActive_ = false;
            return;
        }
        restartRequested_ = false;
        endRequested_ = false;
    }
}

void FullsaveMgrImpl::pause(int milliseconds) {
    // The predicate never returns true: an interruption or endRequested_ leaves by throwing
    // boost::thread_interrupted, which unwinds runOnce and the waits up to the catch in
    // backupProcess.
    zplat::clockSleepUnless(std::chrono::milliseconds(milliseconds), [this] {
        boost::this_thread::interruption_point();
        if (endRequested_) throw boost::thread_interrupted();
        return false;
    });
}

// Creates the remote root folder and records the first start; the caller's row gets the id, the
// status and the times too. While creation fails remote_id stays -1, the mark by which
// backupProcess comes here again on its next pass.
int FullsaveMgrImpl::startFirstTime(FullsaveTaskInfo& row) {
    Fullsave::TraceObject trace(kModule, "startFirstTime");
    started_ = true;
    std::wstring name;
    {
        std::lock_guard<std::mutex> hold(rootNameLock_);
        name = rootName_;
    }
    if (name.empty()) {
        CLogAssist::WriteLog("FullsaveMgrImpl::startFirstTime", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "rootName is empty.");
        return resultcode::kFailed;
    }
    int64_t rootId = -1;
    const int made = createRootFolder(name, rootId);
    if (made != 0) return made;
    row.remote_id = rootId;
    FullsaveTaskDb* db = taskDb();
    const int stored = db->updateRemoteId(rootId);
    if (stored != 0) return stored;
    row.status = FULLSAVE_RUNNING;
    row.first_start_time = now();
    row.cur_start_time = row.first_start_time;
    row.cur_run_time = 0;
    const int result = db->setStartInfo(row);
    loadTaskInfo();
    notifyChanged();
    return result;
}

void FullsaveMgrImpl::backupProcess() {
    Fullsave::TraceObject trace(kModule, "backupProcess");
    try {
        loadTaskInfo();
        notifyChanged();
        FullsaveTaskDb* db = taskDb();
        FullsaveTaskInfo row;
        if (!db || db->getNode(row) != 0 || row.status == FULLSAVE_CLOSED) return;
        if (row.remote_id == -1 && startFirstTime(row) != 0) return;
        for (;;) {
            // A task already marked running skips the wait and keeps its stored start time and
            // cur_run_time, so an interrupted run goes on rather than beginning anew.
            if (state_.state != FULLSAVE_RUNNING) {
                // Wait for a start: run now, a change of paths, or the start time.
                while (state_.state != FULLSAVE_RUNNING && !pathsChanged_ && now() < row.next_start_time) {
                    // The exchange takes a request once, and one that comes later is left for the
                    // next round. The row is read again after the type is stored, so the next
                    // start is worked out from the new type.
                    if (continuousRequested_.exchange(false)) {
                        db->updateBackupType(FULLSAVE_CONTINUOUS);
                        if (db->getNode(row) != 0) return;
                        Fullsave::computeNextStartTime(row.type, row.user_define, row.next_start_time);
                    }
                    if (scheduledRequested_.exchange(false)) {
                        db->updateBackupType(FULLSAVE_DAILY);
                        if (db->getNode(row) != 0) return;
                        Fullsave::computeNextStartTime(row.type, row.user_define, row.next_start_time);
                    }
                    if (periodChanged_.exchange(false)) {
                        if (db->getNode(row) != 0) return;
                        Fullsave::computeNextStartTime(row.type, row.user_define, row.next_start_time);
                    }
                    pause(100);
                }
                // Only a task finished without failures gets this look; after failures the run
                // starts at once, so that failed rows can be re-armed.
                if (state_.state != FULLSAVE_RUNNING && !pathsChanged_ && row.status == FULLSAVE_FINISHED &&
                    now() >= row.next_start_time) {
                    // A finished task looks first whether anything changed at all.
                    {
                        std::lock_guard<std::mutex> workers(workersLock_);
                        scan_->start();
                    }
                    // A start or a path change ends this wait with the scan still going; the
                    // scan_->start() in runOnce then leaves that thread running.
                    while (scan_->isRunning() && state_.state != FULLSAVE_RUNNING && !pathsChanged_)
                        pause(100);
                    loadTaskInfo();
                    if (!scan_->isRunning() && state_.left_cnt == 0) {
                        Fullsave::computeNextStartTime(row.type, row.user_define, row.next_start_time);
                        db->setPeriodInfo(row);
                        for (const auto& volume : activeVolumes()) {
                            if (FullsaveLocalDb* local = databases_->getLocalDb(volume.first)) {
                                // Both scan passes skip a volume with status 2, so without this
                                // reset the next look would read nothing. When items are left the
                                // status stays 2, and the coming run's scan passes over what was
                                // just read.
                                local->updateScanStatus(0);
                            }
                        }
                        continue;
                    }
                }
                row.status = FULLSAVE_RUNNING;
                row.cur_start_time = now();
                row.cur_run_time = 0;
                db->setStartInfo(row);
                state_.cur_start_time = row.cur_start_time;
                // Must stand before runOnce starts the diff thread, which ends after a pass that
                // finds the manager's state other than running.
                state_.state = FULLSAVE_RUNNING;
                notifyChanged();
            }
            if (!runOnce(row)) return;
        }
    } catch (...) {
        CLogAssist::WriteLog("FullsaveMgrImpl::backupProcess", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kInterrupted, "fullsave process thread interrupted.");
    }
}

bool FullsaveMgrImpl::runOnce(FullsaveTaskInfo& row) {
    FullsaveTaskDb* db = taskDb();
    state_.cur_run_time = row.cur_run_time;
    segmentStart_ = now();
    segmentCounted_ = 0;
    {
        std::lock_guard<std::mutex> workers(workersLock_);
        // The diff thread may start before the scan has found anything: it repeats its passes
        // while the state is running and picks up rows as they appear.
        process_->start(state_.failed_cnt > 0);
        scan_->start();
    }
    pathsChanged_ = false;

    bool offline = false;
    int64_t offlineStart = 0;
    // The offline state holds the loop even with no items left, so a run is not ended while the
    // work mode is offline.
    while (scan_->isRunning() || state_.left_cnt > 0 || state_.state == FULLSAVE_OFFLINE) {
        const int mode = workMode();
        if (mode == WorkMode_Offline) {
            if (!offline) {
                offline = true;
                state_.state = FULLSAVE_OFFLINE;
                notifyChanged();
                {
                    std::lock_guard<std::mutex> workers(workersLock_);
                    process_->stop(true);
                }
                CLogAssist::WriteLog("FullsaveMgrImpl::backupProcess", __LINE__, kModule, loglevel::kEvent,
                                     resultcode::kInterrupted, "goto offline.");
                // Start of the stretch later added to segmentStart_: with a segment begun at 1000
                // and offline from 1300 to 1900, segmentStart_ becomes 1600, so at 2000 the
                // segment is 400 seconds long, 300 from before and 100 from after.
                offlineStart = now();
            }
            pause(1000);
            continue;
        }
        if (mode == WorkMode_Online && offline) {
            offline = false;
            state_.state = FULLSAVE_RUNNING;
            notifyChanged();
            {
                std::lock_guard<std::mutex> workers(workersLock_);
                process_->reopenBatch();
                // This start joins the thread interrupted on going offline; false is enough, since
                // an opened batch sets resumeFailed in processDiff itself.
                process_->start(false);
            }
            CLogAssist::WriteLog("FullsaveMgrImpl::backupProcess", __LINE__, kModule, loglevel::kEvent,
                                 resultcode::kInterrupted, "goto online.");
            // Time offline is no run time.
            if (segmentStart_ != -1) segmentStart_ += now() - offlineStart;
        }
        pause(3000);
        if (pathsChanged_) {
            {
                std::lock_guard<std::mutex> workers(workersLock_);
                scan_->start();
                process_->start(false);
            }
            pathsChanged_ = false;
        }
        flushTaskInfo();
    }

    // The end of the run.
    saveRunTime(true);
    segmentStart_ = -1;
    Fullsave::computeNextStartTime(row.type, row.user_define, row.next_start_time);
    db->setPeriodInfo(row);
    for (const auto& volume : activeVolumes()) {
        if (FullsaveLocalDb* local = databases_->getLocalDb(volume.first)) local->updateScanStatus(0);
    }
    if (state_.total_cnt == 0) {
        CLogAssist::WriteLog("FullsaveMgrImpl::backupProcess", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "totalCnt is error.");
        checkBackupTask();
        // The check closed the task from this thread: the closed state stays as it is.
        if (state_.state == FULLSAVE_CLOSED) return false;
    }
    // The row belongs to backupProcess, so this status shapes its next wait: failed_cnt 0 gives
    // finished and a look first, 1 or more gives a full run at the start time.
    row.status = state_.failed_cnt < 1 ? FULLSAVE_FINISHED : FULLSAVE_FINISHED_WITH_FAILURES;
    db->updateStatus(row.status);
    loadTaskInfo();
    notifyChanged();
    return true;
}
