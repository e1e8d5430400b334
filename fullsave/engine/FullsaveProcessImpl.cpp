/*
 * Works through the pending rows of the volumes' local tables on one diff thread. A started thread
 * waits until a change of paths has been applied, opens the batch if asked, then repeats passes
 * over the volumes and hands rows to executeRow until the manager's state is no longer running.
 * Atomic flags link the calling side and the thread. start() and stop() take no lock of their own,
 * so their caller has to keep them apart.
 */
#include "fullsave/engine/FullsaveProcessImpl.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <map>
#include <string>
#include <utility>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "fullsave/db/FullsaveDbMgr.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/db/FullsaveTaskInfo.h"
#include "fullsave/db/TraceObject.h"
#include "fullsave/engine/FullsaveLocalFileImpl.h"
#include "fullsave/engine/FullsaveMgr.h"

namespace {

const char kModule[] = "FullsaveProcess";
// Status bit of failed items in the transfer group's counts.
constexpr int kFailedStatus = 16;

}  // namespace

FullsaveProcess::~FullsaveProcess() = default;

std::unique_ptr<FullsaveProcess> FullsaveProcess::create(UserContext* context, FullsaveDbMgr* databases,
                                                         Fullsave::ManagerLinkPtr manager) {
    return std::unique_ptr<FullsaveProcess>(new FullsaveProcessImpl(context, databases, std::move(manager)));
}

FullsaveProcessImpl::FullsaveProcessImpl(UserContext* context, FullsaveDbMgr* databases,
                                         Fullsave::ManagerLinkPtr manager)
    : context_(context),
      databases_(databases ? databases : FullsaveDbMgr::getInstance(context)),
      manager_(std::move(manager)),
      localFile_(new FullsaveLocalFileImpl(context)) {
    taskDb_ = databases_ ? databases_->getTaskDb() : nullptr;
}

FullsaveProcessImpl::~FullsaveProcessImpl() { stop(false); }

int FullsaveProcessImpl::start(bool resumeFailed) {
    // A thread stopped with keep may still be on its way out; joining it first keeps two diff
    // threads from working the same rows.
    if (interrupted_) {
        if (thread_.joinable()) thread_.join();
        interrupted_ = false;
        running_ = false;
    }
    // With a thread at work the call changes nothing, and resumeFailed is dropped.
    if (running_) return 0;
    if (thread_.joinable()) thread_.join();
    // Set before the thread is made: set afterwards, it could overwrite the false that a quickly
    // ending thread stores in processDiff, and later starts would do nothing.
    running_ = true;
    thread_ = boost::thread([this, resumeFailed] { processDiff(resumeFailed); });
    return 0;
}

int FullsaveProcessImpl::stop(bool keep) {
    Fullsave::TraceObject trace(kModule, "stop");
    if (thread_.joinable() && !interrupted_) {
        thread_.interrupt();
        if (!keep) {
            thread_.join();
            return 0;
        }
        // Marks a thread that was interrupted but not joined; the next start() or a stop(false)
        // makes up for the join.
        interrupted_ = true;
    } else if (!keep && thread_.joinable()) {
        thread_.join();
        interrupted_ = false;
    }
    return 0;
}

void FullsaveProcessImpl::reopenBatch() { reopenBatch_ = true; }

void FullsaveProcessImpl::openBatch(AsyncTaskMgr* transfers) {
    if (transfers) transfers->beginAddAsyncTasks(kFullsaveGroupId, context_->id.id, kFullsaveTaskType);
}

void FullsaveProcessImpl::executeRow(FullsaveLocalDb* db, FullsaveLocalNode& row) { localFile_->backup(db, row); }

int FullsaveProcessImpl::managerState() {
    FullsaveMgr* manager = Fullsave::managerOf(manager_);
    FullsaveTaskState* state = manager ? manager->getBackupTaskInfo() : nullptr;
    // Without a manager the state counts as closed, so the thread ends after one pass.
    return state ? state->state : FULLSAVE_CLOSED;
}

void FullsaveProcessImpl::processDiff(bool resumeFailed) {
    Fullsave::TraceObject trace(kModule, "processDiff " + std::to_string(resumeFailed ? 1 : 0));
    try {
        AsyncTaskMgr* transfers = context_ ? context_->getAsyncTaskMgr() : nullptr;
        for (;;) {
            FullsaveTaskInfo task;
            if (!taskDb_ || taskDb_->getNode(task) != 0) break;
            boost::this_thread::sleep(boost::posix_time::milliseconds(500));
            // A change of paths is applied by the scan first.
            if (task.is_filter_change) continue;
            // Taken before the group is resumed below, so resumeError gets the group's state as it
            // was before that.
            const bool groupFailed = transfers && transfers->getDetailTasksCount(kFullsaveGroupId, kFailedStatus) > 0;
            if (reopenBatch_) {
                openBatch(transfers);
                reopenBatch_ = false;
                resumeFailed = true;
            }
            if (resumeFailed && transfers) transfers->resumeTask(kFullsaveGroupId);
            for (;;) {
                std::map<std::wstring, int64_t> volumes;
                taskDb_->getVolumeInfo(volumes);
                for (const auto& volume : volumes) {
                    FullsaveLocalDb* db = databases_->getLocalDb(volume.first);
                    if (!db) continue;
                    if (resumeFailed) db->resumeError(groupFailed);
                    // No row handed over yet in this volume. If row 7 with op_type 1 comes back as
                    // 7 and 1, the volume is left until the next pass; as 7 and 2 it is a new step
                    // and is carried out.
                    int64_t lastId = -1;
                    int lastOp = -1;
                    for (;;) {
                        boost::this_thread::interruption_point();
                        FullsaveLocalNode row;
                        if (db->getNextNode(row) != 0) break;
                        // A row that comes back unchanged would be handed over without end.
                        if (row.local_id == lastId && row.op_type == lastOp) break;
                        lastId = row.local_id;
                        lastOp = row.op_type;
                        executeRow(db, row);
                    }
                }
                // Failed rows are re-armed in the first pass only; otherwise a row that keeps
                // failing would be tried again with each pass, about 100 ms apart.
                resumeFailed = false;
                if (managerState() != FULLSAVE_RUNNING) break;
                boost::this_thread::sleep(boost::posix_time::milliseconds(100));
            }
            break;
        }
    } catch (...) {
        CLogAssist::WriteLog("FullsaveProcessImpl::processDiff", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kInterrupted, "fullsave proccess diff thread interrupted.");
    }
    running_ = false;
}
