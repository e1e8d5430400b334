/*
 * Sets up two task pools, one for normal and one for backup groups, and takes running tasks back
 * when they are paused or the scheduler stops. A pause follows one pattern: under lock_ the new
 * status is written to the tables and the tasks are collected, then, with the lock released, they
 * are cancelled and waited for. interrupt first ends the schedule thread and then empties both
 * pools. The public class passes its calls to Impl and reports out of memory where there is none.
 */
#include "common/transfer/TransTaskScheduler.h"

#include <algorithm>
#include <new>
#include <vector>

#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/NotifyMgr.h"
#include "common/transfer/TransTaskSchedulerImpl.h"
#include "common/transfer_tables/TransTableMgr.h"

// The scheduler's pools: their set-up from the settings, the start and interruption of the schedule
// thread, and the pausing of running tasks. The passes and the retries have files of their own
// (TransTaskSchedulerImpl.h).

namespace transscheduler {

const char kModule[] = "TransTaskScheduler";

std::string ansi(const std::wstring& text) { return wstringToAnsi(text); }

}  // namespace transscheduler

using namespace transscheduler;

// ---- set-up ----

int TransTaskScheduler::Impl::init() {
    // Makes init repeatable: pools from an earlier call are shut down before new ones replace
    // them.
    shutdownPools();
    // The lower bound is applied before the cast, so a setting of 0 or -1 gives 1 thread and not a
    // huge unsigned number.
    const unsigned threads = static_cast<unsigned>(std::max(1, setting(&Configure::MaxAsyncTransThread, 5)));
    // The capacity is never below the thread count: 5 threads with a task setting of 3 give 5,
    // while the defaults give 100.
    const unsigned capacity =
        std::max(threads, static_cast<unsigned>(std::max(1, setting(&Configure::MaxAsyncTransTask, 100))));
    normalPool_.reset(new (std::nothrow) CQorvThreadPool());
    if (!normalPool_) return resultcode::kOutOfMemory;
    int code = normalPool_->Startup(threads, capacity);
    if (code != 0) {
        log("init", __LINE__, loglevel::kError, code, "%s", "start async trans task thread pool failed.");
        return code;
    }
    // The backup pool gets the full counts as well, so the default of 5 means up to 10 threads in
    // both together.
    backupPool_.reset(new (std::nothrow) CQorvThreadPool());
    if (!backupPool_) return resultcode::kOutOfMemory;
    code = backupPool_->Startup(threads, capacity);
    if (code != 0) {
        log("init", __LINE__, loglevel::kError, code, "%s",
            "start async backup trans task thread pool failed.");
        return code;
    }
    // The listener holds a plain pointer to this object, so it must not be called after the
    // scheduler is gone.
    taskNotify_.reset(new (std::nothrow) TransTaskNotify(this, retryCodes()));
    if (!taskNotify_) return resultcode::kOutOfMemory;
    return 0;
}

int TransTaskScheduler::Impl::start() {
    // Ends an earlier schedule thread and its tasks first, so that two threads do not schedule
    // from the same tables.
    interrupt();
    thread_.reset(new boost::thread([this] { schedule(); }));
    return 0;
}

int TransTaskScheduler::Impl::interrupt() {
    try {
        // The schedule thread must end first, or it could submit new tasks while the running ones
        // are being put back.
        stopThread();
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (const Running& running : runningTasks_) {
                // A completed task keeps the status its end gave it. A single-file group has no
                // item row to put back, as its item is kept in the group's own row.
                if (running.task->IsCompleted() || isSingleFile(running.item->root)) continue;
                // Waiting, not paused, so the items can be scheduled again after the next start. A
                // failed update is logged and the other items still get their turn.
                backToStatus(running, TTS_WAITING, "interrupt");
            }
        }
        // The lock is released by now, so a task that needs it in order to end is not blocked
        // while the pool waits for it.
        for (CQorvThreadPool* pool : {backupPool_.get(), normalPool_.get()}) {
            if (!pool) continue;
            pool->CancelAllTasks();
            pool->WaitForIdle();
        }
    } catch (...) {
        // An interruption of the waiting thread: the pools finish their tasks by themselves.
    }
    return 0;
}

void TransTaskScheduler::Impl::stopThread() {
    if (!thread_) return;
    thread_->interrupt();
    {
        // Wakes a wait for a completion.
        std::lock_guard<std::mutex> guard(lock_);
        completed_.notify_all();
    }
    try {
        if (thread_->joinable()) thread_->join();
    } catch (...) {
        // An interruption of the waiting thread: the schedule thread ends by itself at its next pause.
    }
    // An empty thread_ makes a second call return at once.
    thread_.reset();
}

void TransTaskScheduler::Impl::shutdownPools() {
    // Either pool may be missing when init stopped halfway.
    if (backupPool_) backupPool_->Shutdown();
    if (normalPool_) normalPool_->Shutdown();
    backupPool_.reset();
    normalPool_.reset();
}

// ---- pausing ----

int TransTaskScheduler::Impl::interruptItem(const std::wstring& groupId,
                                            const st_AsyncTransDetailNode& item) {
    TaskPtr found;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const Running& running : runningTasks_) {
            // The source alone does not identify a task, since two groups may transfer the same
            // file; the group id must match too.
            if (running.item->source != item.source || running.item->root->groupId != groupId) continue;
            if (!running.task->IsCompleted() && !isSingleFile(running.item->root)) {
                const int code = backToStatus(running, TTS_PAUSED, "interruptRunningTask");
                // If the pause cannot be recorded, the task is left running, so the table and the
                // task still agree.
                if (code != 0) return code;
            }
            // The shared pointer keeps the task alive after the lock is released, even if its
            // entry leaves the list meanwhile.
            found = running.task;
            break;
        }
    }
    // Cancelling and waiting happen without the lock, which the ending task may need. An item that
    // is not running ends up here with nothing found, and the result is 0.
    if (found && !found->IsCompleted()) {
        found->CancelTask();
        found->Wait();
    }
    return 0;
}

// The common part of pausing a group or a type: match selects the running tasks by their group,
// pauseGroups writes the status of the group rows. Both run under lock_, so they must not take it
// themselves.
template <typename Match, typename Pause>
int TransTaskScheduler::Impl::interruptMatching(Match match, Pause pauseGroups, bool noWait) {
    std::vector<TaskPtr> collected;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const Running& running : runningTasks_) {
            if (running.task->IsCompleted() || !match(running.item->root)) continue;
            if (!isSingleFile(running.item->root)) {
                const int code = backToStatus(running, TTS_PAUSED, "interruptRunningTask");
                if (code != 0) return code;
            }
            collected.push_back(running.task);
        }
        // Runs even when no task matched, so a group with nothing in progress is paused as well.
        // An error here returns before any task is cancelled.
        const int code = pauseGroups();
        if (code != 0) return code;
        // Raised under the lock and after the statuses are written, so whoever sees the new count
        // while holding the lock finds the paused rows in place.
        ++pauses_;
    }
    // All tasks are cancelled before the first wait, so they wind down side by side and not one
    // after another.
    for (const TaskPtr& task : collected) {
        if (task->IsCompleted()) continue;
        task->CancelTask();
    }
    // With noWait the call returns while cancelled tasks may still be ending; the caller must not
    // assume they have stopped.
    if (!noWait) {
        for (const TaskPtr& task : collected) task->Wait();
    }
    return 0;
}

int TransTaskScheduler::Impl::interruptGroup(const std::wstring& groupId, bool noWait) {
    return interruptMatching(
        [&](const Group& group) { return group->groupId == groupId; },
        [&]() -> int {
            TransRootTable* roots = tables_->getRootTable(groupId);
            if (!roots) {
                log("interruptRunningTask", __LINE__, loglevel::kError, resultcode::kInvalidArgument,
                    "failed to get root table of group task %s.", ansi(groupId).c_str());
                return resultcode::kInvalidArgument;
            }
            // Unlike interruptType, a missing row counts as an error here, because the caller
            // named one particular group.
            const int code = roots->updateStatus(groupId, TTS_PAUSED);
            if (code != 0) {
                log("interruptRunningTask", __LINE__, loglevel::kError, code,
                    "failed to update root table status to cancel, task group is %s.", ansi(groupId).c_str());
            }
            return code;
        },
        noWait);
}

int TransTaskScheduler::Impl::interruptType(int typeBits, bool noWait) {
    // typeBits is a mask, so one call can cover several types; with 64 it selects the backup
    // groups.
    return interruptMatching(
        [&](const Group& group) { return (group->type & typeBits) != 0; },
        [&]() -> int {
            TransRootTable* roots = tables_->getRootTable(typeBits);
            if (!roots) {
                log("interruptRunningTask", __LINE__, loglevel::kError, resultcode::kInvalidArgument,
                    "failed to get root table of type task %d.", typeBits);
                return resultcode::kInvalidArgument;
            }
            // The TypeBits wrapper picks the update by type. One root table is looked up for the
            // whole mask, so the bits should belong to the same table.
            const int code = roots->updateStatus(TypeBits(typeBits), TTS_PAUSED);
            // No group of this type is a normal case: there is nothing to pause, and the call
            // succeeds.
            if (code != 0 && code != resultcode::kNoSuchRecord) {
                log("interruptRunningTask", __LINE__, loglevel::kError, code,
                    "failed to update root table status to cancel, task type is %d.", typeBits);
                return code;
            }
            return 0;
        },
        noWait);
}

// Writes a new status to the item's row in its group's item table and returns the table's code.
// The callers here hold lock_ and leave out single-file groups, which have no such table.
int TransTaskScheduler::Impl::backToStatus(const Running& running, int status, const char* operation) {
    std::shared_ptr<TransDetailTable> details = tables_->getDetailTable(running.item->root->groupId, true);
    if (!details) {
        log(operation, __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get detail table of task %s.", ansi(running.item->source).c_str());
        return resultcode::kFailed;
    }
    const int code = details->updateStatus(running.item->source, status);
    if (code != 0) {
        log(operation, __LINE__, loglevel::kError, code,
            "failed to update detail table status to cancel, task source is %s.",
            ansi(running.item->source).c_str());
    }
    return code;
}

int TransTaskScheduler::Impl::runningCount() {
    std::lock_guard<std::mutex> guard(lock_);
    // Entries can stay listed for a moment after their task has completed, so the count may
    // include tasks that are already done.
    return static_cast<int>(runningTasks_.size());
}

// ---- helpers ----

void TransTaskScheduler::Impl::post(const NotifyMsg& msg) {
    NotifyMgr* notify = context_ ? context_->getNotifyMgr() : nullptr;
    if (notify) notify->notify(msg);
}

// ---- the scheduler ----

TransTaskScheduler::TransTaskScheduler(UserContext* context, TransTableMgr* tables)
    : impl_(new (std::nothrow) Impl(context, tables)), initResult_(resultcode::kOutOfMemory) {
    // initResult_ already says out of memory, so leaving here reports the right reason.
    if (!impl_) return;
    try {
        // Exceptions from starting the pools stop here: the object is still built, and initResult_
        // keeps the failure.
        initResult_ = impl_->init();
    } catch (const std::exception& e) {
        initResult_ = resultcode::kFailed;
        CLogAssist::WriteLog("TransTaskScheduler::TransTaskScheduler", __LINE__, kModule, loglevel::kError,
                             initResult_, "start the thread pools failed: %s", e.what());
    } catch (...) {
        initResult_ = resultcode::kFailed;
        CLogAssist::WriteLog("TransTaskScheduler::TransTaskScheduler", __LINE__, kModule, loglevel::kError,
                             initResult_, "%s", "start the thread pools failed: unknown exception");
    }
}

TransTaskScheduler::~TransTaskScheduler() = default;

int TransTaskScheduler::start() { return impl_ ? impl_->start() : resultcode::kOutOfMemory; }

int TransTaskScheduler::interrupt() { return impl_ ? impl_->interrupt() : resultcode::kOutOfMemory; }

int TransTaskScheduler::interruptRunningTask(const std::wstring& groupId,
                                             const st_AsyncTransDetailNode& item) {
    return impl_ ? impl_->interruptItem(groupId, item) : resultcode::kOutOfMemory;
}

int TransTaskScheduler::interruptRunningTask(const std::wstring& groupId, bool noWait) {
    return impl_ ? impl_->interruptGroup(groupId, noWait) : resultcode::kOutOfMemory;
}

int TransTaskScheduler::interruptRunningTask(int typeBits, bool noWait) {
    return impl_ ? impl_->interruptType(typeBits, noWait) : resultcode::kOutOfMemory;
}

// Without Impl nothing can be running, so this gives 0 and not an error code that could be taken
// for a count.
int TransTaskScheduler::runningCount() { return impl_ ? impl_->runningCount() : 0; }

void TransTaskScheduler::wake() {
    if (impl_) impl_->wake();
}
