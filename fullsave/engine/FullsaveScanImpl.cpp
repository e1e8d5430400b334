/*
 * Runs one scan of the volumes on a thread of its own. start() checks the task row and launches
 * startAsync, which first applies a pending change of paths, then sorts the volumes not yet walked
 * by drive type and sends the work through fullPass and incPass. A scan status in the volume's
 * local table carries progress across interrupted scans: a pass sets it to 2 when the volume is
 * done and skips the volume while it stays so. start() and stop() take no lock, so their caller
 * must keep them apart.
 */
#include "fullsave/engine/FullsaveScanImpl.h"

#include <utility>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "fullsave/db/FullsaveDbMgr.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/db/FullsaveTaskInfo.h"
#include "fullsave/db/TraceObject.h"
#include "fullsave/engine/FullsaveFilterMgrImpl.h"
#include "fullsave/engine/FullsaveFullScan.h"
#include "fullsave/engine/FullsaveIncScan.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "platform/fs/FileSystem.h"

namespace {

const char kModule[] = "FullsaveScan";
// The GetDriveTypeW results that startAsync sorts by; a new volume of another type lands in
// neither map and gets no full pass.
constexpr UINT kFixedDrive = 3;
constexpr UINT kRemoteDrive = 4;

}  // namespace

FullsaveScan::~FullsaveScan() = default;

std::unique_ptr<FullsaveScan> FullsaveScan::create(UserContext* context, FullsaveDbMgr* databases,
                                                   Fullsave::ManagerLinkPtr manager) {
    return std::unique_ptr<FullsaveScan>(new FullsaveScanImpl(context, databases, std::move(manager)));
}

FullsaveScanImpl::FullsaveScanImpl(UserContext* context, FullsaveDbMgr* databases,
                                   Fullsave::ManagerLinkPtr manager)
    : context_(context),
      databases_(databases ? databases : FullsaveDbMgr::getInstance(context)),
      manager_(std::move(manager)) {
    taskDb_ = databases_ ? databases_->getTaskDb() : nullptr;
    filter_.reset(new FullsaveFilterMgrImpl(context_, databases_, manager_));
}

FullsaveScanImpl::~FullsaveScanImpl() { stop(false); }

std::unique_ptr<FullsaveFullScan> FullsaveScanImpl::makeFullScan() {
    return FullsaveFullScan::create(context_, databases_, manager_);
}

std::unique_ptr<FullsaveIncScan> FullsaveScanImpl::makeIncScan() { return FullsaveIncScan::create(context_); }

int FullsaveScanImpl::start() {
    Fullsave::TraceObject trace(kModule, "start");
    // The interrupted thread is joined before a new one is made, since its own last store to
    // running_ could otherwise mark the newer thread as ended.
    if (interrupted_) {
        if (thread_.joinable()) thread_.join();
        interrupted_ = false;
        running_ = false;
    }
    if (!taskDb_) return resultcode::kFailed;
    FullsaveTaskInfo task;
    const int read = taskDb_->getNode(task);
    if (read != 0) return read;
    if (task.remote_id == -1) return resultcode::kFailed;
    if (!running_) {
        if (thread_.joinable()) thread_.join();
        running_ = true;
        const int64_t remoteId = task.remote_id;
        const bool filterChanged = task.is_filter_change;
        thread_ = boost::thread([this, remoteId, filterChanged] { startAsync(remoteId, filterChanged); });
    }
    return 0;
}

int FullsaveScanImpl::stop(bool keep) {
    Fullsave::TraceObject trace(kModule, "stop");
    if (thread_.joinable() && !interrupted_) {
        thread_.interrupt();
        if (keep) {
            // The thread is left to unwind by itself; isRunning() stays true until it has.
            interrupted_ = true;
            return 0;
        }
        thread_.join();
        interrupted_ = false;
    } else if (!keep && thread_.joinable()) {
        thread_.join();
        interrupted_ = false;
    }
    return 0;
}

bool FullsaveScanImpl::isRunning() { return running_; }

void FullsaveScanImpl::reloadPaths() { filter_->reloadPaths(); }

void FullsaveScanImpl::startAsync(int64_t remoteId, bool filterChanged) {
    try {
        filter_->reloadPaths();
        if (filterChanged) {
            AsyncTaskMgr* transfers = context_ ? context_->getAsyncTaskMgr() : nullptr;
            if (transfers) transfers->pauseTask(kFullsaveGroupId);
            filter_->clearRemovedVolumes();
            filter_->applyPathChanges();
            if (transfers) transfers->resumeTask(kFullsaveGroupId);
            // Cleared last: an interruption during the change leaves the flag set, so the next
            // start() applies it again, and the diff thread holds back its rows until then.
            taskDb_->updateFilterChange(false);
        }
        std::map<std::wstring, int64_t> fresh;
        taskDb_->getVolumeInfo(fresh, 0);
        std::map<std::wstring, int64_t> fixed, network;
        for (const auto& volume : fresh) {
            const UINT type = GetDriveTypeW((volume.first.substr(0, 2) + L"\\").c_str());
            if (type == kFixedDrive) fixed.insert(volume);
            if (type == kRemoteDrive) network.insert(volume);
        }
        std::unique_ptr<FullsaveFullScan> full = makeFullScan();
        fullPass(fixed, remoteId, *full);
        // Journals wait while there is a new fixed volume: with C: walked and D: new, this thread
        // walks D: in full and leaves C: to a later scan.
        if (fixed.empty()) incPass(remoteId, *full);
        fullPass(network, remoteId, *full);
    } catch (const boost::thread_interrupted&) {
        CLogAssist::WriteLog("FullsaveScanImpl::startAsync", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kInterrupted, "fullsave scan async thread interrupted.");
    } catch (...) {
        CLogAssist::WriteLog("FullsaveScanImpl::startAsync", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kInterrupted, "fullsave scan async thread interrupted.");
    }
    // Reached after an interruption or a failure too; runOnce waits on isRunning() and would
    // otherwise not end.
    running_ = false;
}

void FullsaveScanImpl::fullPass(const std::map<std::wstring, int64_t>& volumes, int64_t remoteId,
                                FullsaveFullScan& full) {
    for (const auto& volume : volumes) {
        FullsaveLocalDb* local = databases_->getLocalDb(volume.first);
        if (!local) continue;
        const int status = local->getScanStatus();
        if (status == 2) continue;
        // Marks a full walk under way. If interrupted, the volume keeps 3, which the test for 2
        // does not skip, so a later fullPass walks it again; 2 is written after the walk alone.
        if (status == 0) local->updateScanStatus(3);
        local->resetTotalInfo();
        full.backupDisk(volume.first.substr(0, 2), volume.second, remoteId);
        local->reUploadErrorPath();
        local->updateScanStatus(2);
    }
}

void FullsaveScanImpl::incPass(int64_t remoteId, FullsaveFullScan& full) {
    std::map<std::wstring, int64_t> scanned;
    taskDb_->getVolumeInfo(scanned, 1);
    std::unique_ptr<FullsaveIncScan> inc = makeIncScan();
    for (const auto& volume : scanned) {
        FullsaveLocalDb* local = databases_->getLocalDb(volume.first);
        if (!local) continue;
        const int status = local->getScanStatus();
        if (status == 2) continue;
        if (status == 0) local->updateScanStatus(1);
        boost::this_thread::interruption_point();
        if (inc->incBackup(volume.first.substr(0, 2) + L"\\", volume.second) != 0) {
            full.backupDisk(volume.first.substr(0, 2), 0, remoteId);
        }
        local->reUploadErrorPath();
        local->updateScanStatus(2);
    }
}
