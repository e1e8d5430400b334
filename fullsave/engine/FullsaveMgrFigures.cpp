// The figures of the state record: reloaded from the databases and the server, refreshed every
// 3 s of a run, the run time counted in segments, and the time left estimated.
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/resources/Path.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "fullsave/db/FullsaveDbMgr.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/db/FullsaveTaskInfo.h"
#include "fullsave/engine/FullsaveMgrImpl.h"
#include "fullsave/engine/FullsaveScan.h"

namespace {

// Log module name, passed to CLogAssist with the trace line that flushTaskInfo writes.
const char kModule[] = "FullsaveMgr";
constexpr int kKindRemoteFolder = 3;
// Waiting and running items of a transfer group.
constexpr int kWaitingOrRunning = 3;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kSegmentSeconds = 60;

// The counts of every volume summed; false when one of them cannot answer.
bool sumVolumes(FullsaveDbMgr* databases, const std::map<std::wstring, int64_t>& volumes, bool recount,
                FullsaveTaskState& sums) {
    // An empty volume map returns true with the sums untouched. When one volume fails, sums
    // already holds the volumes before it, so a caller must drop it on false; both callers return
    // before takeCounts.
    for (const auto& volume : volumes) {
        FullsaveLocalDb* local = databases->getLocalDb(volume.first);
        FullsaveTaskState one;
        if (!local || local->getTotalInfo(one, recount) != 0) return false;
        sums.total_cnt += one.total_cnt;
        sums.cur_cnt += one.cur_cnt;
        sums.left_cnt += one.left_cnt;
        sums.failed_cnt += one.failed_cnt;
        sums.total_size += one.total_size;
        sums.cur_size += one.cur_size;
        sums.left_size += one.left_size;
    }
    return true;
}

// Copies the seven counted figures and nothing else, so status, ids, root name and run times in
// the record survive. The callers hold figuresLock_ around it, which lets copyBackupTaskInfo see
// one consistent set.
void takeCounts(FullsaveTaskState& state, const FullsaveTaskState& sums) {
    state.total_cnt = sums.total_cnt;
    state.cur_cnt = sums.cur_cnt;
    state.left_cnt = sums.left_cnt;
    state.failed_cnt = sums.failed_cnt;
    state.total_size = sums.total_size;
    state.cur_size = sums.cur_size;
    state.left_size = sums.left_size;
}

// The name the server gives the remote root folder; empty when it cannot be read.
std::wstring remoteName(UserContext* context, int64_t remoteId) {
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    PathMgr* paths = context->getPathMgr();
    // An id of -1 stands for no remote folder, so the server is not asked.
    if (!files || !paths || remoteId == -1) return std::wstring();
    Path item = paths->makePath();
    item.id = remoteId;
    FILE_DIR_INFO info;
    if (files->getProperty(item, info, kKindRemoteFolder) != 0) return std::wstring();
    return info.name;
}

}  // namespace

void FullsaveMgrImpl::loadTaskInfo() {
    if (!context_ || !context_->getSyncFileSystemMgr()) return;
    FullsaveTaskDb* db = taskDb();
    if (!db) return;
    FullsaveTaskInfo row;
    if (db->getNode(row) != 0) return;
    // Fetched before figuresLock_ is taken, so that a reader of the record does not wait on the
    // server.
    const std::wstring rootName = remoteName(context_, row.remote_id);
    {
        std::lock_guard<std::mutex> hold(figuresLock_);
        state_.state = row.status;
        state_.remote_id = row.remote_id;
        state_.root_name = rootName;
        state_.cur_run_time = row.cur_run_time;
        state_.cur_start_time = row.cur_start_time;
        // Whole days since the first start, counted from 1: 1 hour after it gives 0 + 1 = day 1,
        // and 176400 s (2 days and 1 hour) gives 2 + 1 = day 3.
        state_.days = static_cast<int32_t>((now() - row.first_start_time) / kSecondsPerDay + 1);
    }
    // A task found running is announced with the figures from the task database before its volumes
    // are recounted; takeCounts then replaces the counts.
    if (row.status == FULLSAVE_RUNNING && db->getTaskInfo(state_) == 0) notifyChanged();
    FullsaveTaskState sums;
    // A volume that cannot answer ends the reload here: the fields from the task row are new by
    // then, while the counts and the estimator keep their earlier values.
    if (!sumVolumes(databases_, activeVolumes(), true, sums)) return;
    std::lock_guard<std::mutex> hold(figuresLock_);
    takeCounts(state_, sums);
    if (row.status != FULLSAVE_RUNNING) state_.left_time = -1;
    // flushTaskInfo subtracts this size from left_size, so a value kept from an earlier run would
    // make the remaining bytes too small.
    state_.transferring_size = 0;
    state_.cur_item.clear();
    leftTime_.reset();
}

void FullsaveMgrImpl::saveRunTime(bool force) {
    // A start of -1 means that no segment is open.
    if (segmentStart_ == -1) return;
    const int64_t elapsed = now() - segmentStart_;
    if (elapsed > segmentCounted_) {
        // Only the seconds not yet counted are added. With a start at 1000, a call at 1003 adds 3
        // and one at 1006 adds 3 more, not 6. A clock that stood still or went back adds nothing.
        state_.cur_run_time += elapsed - segmentCounted_;
        segmentCounted_ = elapsed;
    }
    if (elapsed > kSegmentSeconds || force) {
        // The database gets the whole segment, since the earlier steps went to the record in
        // memory alone. At 60 s it is still held back; at 61 s those 61 s are stored and a new
        // segment opens with nothing counted.
        if (FullsaveTaskDb* db = taskDb()) db->addRunTime(elapsed, state_);
        segmentStart_ = now();
        segmentCounted_ = 0;
    }
}

void FullsaveMgrImpl::flushTaskInfo() {
    if (!context_ || !context_->getSyncFileSystemMgr()) return;
    FullsaveTaskDb* db = taskDb();
    if (!db) return;
    saveRunTime(false);
    // The name stays empty when the server could not be read, so each refresh tries again until it
    // has one.
    if (state_.root_name.empty()) {
        FullsaveTaskInfo row;
        if (db->getNode(row) == 0) {
            state_.remote_id = row.remote_id;
            state_.root_name = remoteName(context_, row.remote_id);
        }
    }
    // left_size is still the figure of the previous refresh here, because the new counts are taken
    // further down. Nothing left while the scan is idle asks the volumes for a recount.
    if (!leftTime_.recount && state_.left_size == 0 && !scan_->isRunning()) leftTime_.recount = true;
    const std::map<std::wstring, int64_t> volumes = activeVolumes();
    FullsaveTaskState sums;
    if (!sumVolumes(databases_, volumes, leftTime_.recount, sums)) return;
    {
        std::lock_guard<std::mutex> hold(figuresLock_);
        takeCounts(state_, sums);
        // Bytes of uploads under way come off what the databases still list as left, held at zero:
        // 200 left with 50 in transfer gives 150, and 100 left with 130 in transfer gives 0.
        state_.left_size = std::max<int64_t>(0, sums.left_size - state_.transferring_size);
    }

    AsyncTaskMgr* transfers = context_->getAsyncTaskMgr();
    // The estimator reaches transfers and databases through these two callbacks: the first tells
    // whether the upload group is idle (no transfer manager counts as idle), the second resumes
    // uploads on each volume. The second holds a reference to the local volumes map, so it must
    // not be kept after this method returns.
    const std::string estimate = leftTime_.compute(
        state_,
        [transfers] {
            return !transfers || transfers->getDetailTasksCount(kFullsaveGroupId, kWaitingOrRunning) <= 0;
        },
        [this, &volumes] {
            for (const auto& volume : volumes) {
                if (FullsaveLocalDb* local = databases_->getLocalDb(volume.first)) {
                    local->resumeUpload();
                    local->initUploadingCnt();
                }
            }
        });
    const int32_t transferredCount = state_.total_cnt - state_.left_cnt;
    // Includes the part of unfinished uploads, as left_size was lowered by it: a total of 500 with
    // 150 left gives 350. The item count has no such share.
    const int64_t transferredBytes = state_.total_size - state_.left_size;
    const std::string line = "curRunTime:" + std::to_string(state_.cur_run_time) +
                             ",transCnt:" + std::to_string(transferredCount) +
                             ",transSize:" + std::to_string(transferredBytes) + "," + estimate +
                             "leftTime:" + std::to_string(state_.left_time);
    CLogAssist::WriteLog("FullsaveMgrImpl::flushTaskInfo", __LINE__, kModule, loglevel::kTrace,
                         resultcode::kOk, "%s", line.c_str());
    notifyChanged();
}
