/*
 * Feeds the two pools from the transfer tables on a single thread and sets that thread's pace. A
 * pass holds lock_ from reading the groups to its end and lets go of it just around PushTask; the
 * helpers that collect items, search the running list or restore rows expect that lock to be held
 * and take none themselves. Rows, running count and running list are updated before a task is
 * pushed, so a quick completion finds them in place. A nonzero result of scheduleImpl marks its
 * kind idle, and with both kinds idle the pause grows. The pending flags and the completion
 * counter, waited on through completed_, cut pauses short.
 */
#include <algorithm>
#include <new>

#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/session/NetworkMgr.h"
#include "common/session/UserContextMgr.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "common/transfer/CommonTransmitNotify.h"
#include "common/transfer/TransGroup.h"
#include "common/transfer/TransTask.h"
#include "common/transfer/TransTaskSchedulerImpl.h"
#include "common/transfer_tables/TransTableMgr.h"

// The schedule thread: it alternates between the pools, and each pass over one pool takes waiting
// items (retries first, then a new group's first item, then more of the groups already running),
// wraps each in a transfer task and pushes it. Between passes it posts the transfer speeds; when
// idle it ends groups that have nothing left and puts back rows that an earlier run left running.

using namespace transscheduler;

namespace {

// restoreBackupVirtualParent while backup items run: nothing is restored.
constexpr int kBackupRunning = -3;
constexpr int kBusyPauseMs = 1;
constexpr int kIdlePauseMs = 200;
// The counter runs from 0 to 20 and then starts again at 0. Even values serve the normal pool, so
// a cycle has 11 normal and 10 backup passes, and the normal pool gets two turns in a row where 20
// is followed by 0.
constexpr int kPassesPerCycle = 20;
// Least time between two idle recoveries. They alternate between the kinds, so one kind's turn
// comes at most about every two minutes.
constexpr int64_t kIdleRecoveryMs = 60000;
constexpr DWORD kSpeedReportMs = 1000;
constexpr int kUnchangedSpeedPosts = 30;
constexpr int kSpeedSamples = 4;

// Sleeps on the platform's wait clock; an interruption of the thread ends the sleep by throwing.
void interruptibleSleep(int ms) {
    // The condition returns false, so it does not end the sleep itself: an interruption leaves as
    // an exception thrown by interruption_point and ends up in the catch of schedule.
    zplat::clockSleepUnless(zplat::ClockDuration(ms), [] {
        boost::this_thread::interruption_point();
        return false;
    });
}

}  // namespace

// ---- the schedule thread ----

void TransTaskScheduler::Impl::schedule() {
    int counter = 0;
    // Both flags start as busy, so the long pause is used only after a pass of each kind has found
    // nothing.
    bool normalIdle = false;
    bool backupIdle = false;
    try {
        for (;;) {
            boost::this_thread::interruption_point();
            reportSpeed();
            if (counter > kPassesPerCycle) counter = 0;
            const bool backup = (counter % 2) == 1;
            ++counter;
            CQorvThreadPool* pool = backup ? backupPool_.get() : normalPool_.get();
            // Cleared before the pass reads the tables: a wake that arrives during the pass sets
            // the flag again and cuts the next pause. Clearing it after the pass would lose that
            // wake.
            served(backup);
            if (!pool) {
                interruptibleSleep(kIdlePauseMs);
                continue;
            }
            // A full pool is passed over without touching its idle flag. If the other pool has a
            // free worker, waitWhileBothFull returns at once and the loop moves on without a
            // pause.
            if (pool->GetThreadsNumber() <= static_cast<unsigned>(runningOf(backup))) {
                waitWhileBothFull();
                continue;
            }
            // A pass that found work makes its kind busy again: a queue that fills after an
            // idle spell is served at the short pace, not one pass per idle pause.
            (backup ? backupIdle : normalIdle) =
                scheduleImpl(pool, backup ? TTT_BACKUP_UPLOAD : TTT_UPLOAD, backup) != 0;
            // Errors count as idle here too, since any nonzero result sets the flag; a failing
            // table is therefore not asked again at the short pace once the other kind is idle as
            // well.
            pauseAfterPass(normalIdle && backupIdle ? kIdlePauseMs : kBusyPauseMs);
        }
    } catch (const boost::thread_interrupted&) {
        // stop asked for it: the thread ends here.
    }
    // The thread posts no more speeds after this, so zeros replace the last average that was
    // shown.
    post(NotifyMsg(NOTIFY_MSG_TRANS_SPEED, L"0", L"0"));
    log("schedule", __LINE__, loglevel::kEvent, resultcode::kInterrupted, "%s",
        "async trans task schedule interrupted.");
}

int TransTaskScheduler::Impl::runningOf(bool backup) {
    std::lock_guard<std::mutex> guard(lock_);
    return backup ? backupRunningCount_ : normalRunningCount_;
}

// A pass of the kind begins: what it was woken for is now its to see.
void TransTaskScheduler::Impl::served(bool backup) {
    std::lock_guard<std::mutex> guard(lock_);
    (backup ? backupPending_ : normalPending_) = false;
}

// The pause after a pass. It ends as soon as a pass kind has something it has not seen yet (a
// task of its pool completed, so a worker came free, or work was queued), so that a freed
// worker or a new row waits for no pause; otherwise it is the full pause.
void TransTaskScheduler::Impl::pauseAfterPass(int ms) {
    std::unique_lock<std::mutex> guard(lock_);
    // An interrupt of a boost thread does not notify a std::condition_variable, so the condition
    // asks for the request itself. The check does not throw; the interruption point after the wait
    // turns the request into the exception that ends schedule.
    zplat::clockWaitFor(completed_, guard, zplat::ClockDuration(ms), [&] {
        return normalPending_ || backupPending_ || boost::this_thread::interruption_requested();
    });
    guard.unlock();
    boost::this_thread::interruption_point();
}

void TransTaskScheduler::Impl::wake() {
    std::lock_guard<std::mutex> guard(lock_);
    // Both flags are set because the caller does not say which table got rows. They stay set until
    // a pass of the kind begins, so a wake that comes while the thread is not waiting still
    // counts.
    normalPending_ = backupPending_ = true;
    completed_.notify_all();
}

// With both pools full nothing can start until a task completes: wait for that (or the idle
// pause) instead of passing again at once.
void TransTaskScheduler::Impl::waitWhileBothFull() {
    std::unique_lock<std::mutex> guard(lock_);
    // Fullness is worked out again under the lock, because a task may have completed since
    // schedule looked. A pool that does not exist counts as full, since nothing can start in it.
    const bool normalFull =
        !normalPool_ || normalPool_->GetThreadsNumber() <= static_cast<unsigned>(normalRunningCount_);
    const bool backupFull =
        !backupPool_ || backupPool_->GetThreadsNumber() <= static_cast<unsigned>(backupRunningCount_);
    if (!normalFull || !backupFull) return;
    // The wait compares with this count instead of the pending flags: queued rows cannot start
    // without a free worker, so wake does not end this wait, while a completion does.
    const uint64_t seen = completions_;
    zplat::clockWaitFor(completed_, guard, zplat::ClockDuration(kIdlePauseMs),
                        [&] { return completions_ != seen || boost::this_thread::interruption_requested(); });
    guard.unlock();
    boost::this_thread::interruption_point();
}

void TransTaskScheduler::Impl::reportSpeed() {
    const DWORD now = GetTickCount();
    // The first call just sets the starting point of the interval, so nothing is posted for at
    // least kSpeedReportMs.
    if (!speedStarted_) {
        speedStarted_ = true;
        lastReportTick_ = now;
        return;
    }
    // GetTickCount wraps to 0 after about 49.7 days. The interval then starts again from the new
    // value and this call posts nothing.
    if (now < lastReportTick_) {
        lastReportTick_ = now;
        return;
    }
    if (now - lastReportTick_ < kSpeedReportMs) return;
    lastReportTick_ = now;
    NetworkMgr* network = context_ ? context_->getNetworkMgr() : nullptr;
    const int64_t up = network ? network->getUploadSpeed() : 0;
    const int64_t down = network ? network->getDownloadSpeed() : 0;
    // A reading equal to the previous one is skipped, except that every 30th of them goes on as a
    // sample and a post. The previous values start at 0, so an idle start counts as unchanged.
    if (up == lastUp_ && down == lastDown_) {
        if (++unchanged_ < kUnchangedSpeedPosts) return;
        unchanged_ = 0;
    }
    lastUp_ = up;
    lastDown_ = down;
    sumUp_ += up;
    sumDown_ += down;
    // The shown speed is the average of the last full set of four samples; posts in between repeat
    // the older average. Samples of 100, 200, 300 and 400 post the old value three times and then
    // 1000 / 4 = 250.
    if (++samples_ >= kSpeedSamples) {
        shownUp_ = sumUp_ / kSpeedSamples;
        shownDown_ = sumDown_ / kSpeedSamples;
        sumUp_ = sumDown_ = 0;
        samples_ = 0;
    }
    post(NotifyMsg(NOTIFY_MSG_TRANS_SPEED, std::to_wstring(shownUp_), std::to_wstring(shownDown_)));
}

// One pass over one pool.
int TransTaskScheduler::Impl::scheduleImpl(CQorvThreadPool* pool, int type, bool backup) {
    if (!pool) return resultcode::kInvalidArgument;
    std::unique_lock<std::mutex> guard(lock_);
    // A reference to the member, not a copy: the count can change while the lock is released for
    // the push, and the later decrement must act on its current value.
    int& running = backup ? backupRunningCount_ : normalRunningCount_;
    const int threads = static_cast<int>(pool->GetThreadsNumber());
    const int free = threads - running;
    TransRootTable* roots = tables_->getRootTable(type);
    if (!roots) {
        log("scheduleImpl", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get root node, task type is %d.", type);
        return resultcode::kFailed;
    }
    std::list<Group> groups;
    int code = roots->getTopNodes(groups, static_cast<unsigned>(threads));
    // An empty group table is no error here: the pass goes on, because the retry list may still
    // offer items.
    if (code != 0 && code != resultcode::kNoSuchRecord) {
        log("scheduleImpl", __LINE__, loglevel::kError, code,
            "get trans task from root table failed, task type is %d.", type);
        return code;
    }
    std::list<Item> items;
    code = getDetailNodes(groups, free, items, type, roots);
    if (code != 0) return code;
    // An empty list also arises when the remaining items are already running, so the recovery
    // checks the running count itself. A result of 0 keeps the short pace, so rows just put back
    // are soon picked up.
    if (items.empty()) return restoreIdleTasks() != 0 ? resultcode::kNoSuchRecord : 0;
    // While this number stays the same, the group rows read at the start are good enough. Once it
    // differs, the remaining items of the pass have their group read again before they start.
    const uint64_t pausesAtStart = pauses_;
    for (const Item& item : items) {
        const Group group = item->root;
        // A pause or delete that ran while this pass pushed a task may have taken the group.
        if (pauses_ != pausesAtStart && !stillScheduled(roots, group)) continue;
        // Checked again because the running list has grown since collecting: an item listed twice
        // in this pass is skipped while its first task runs.
        if (isRunning(group, item)) continue;
        std::shared_ptr<TransDetailTable> details;
        if (!isSingleFile(group)) {
            details = tables_->getDetailTable(group->groupId, true);
            if (!details) {
                setNodeStatus(item, roots, details, TTS_FAILED, resultcode::kOutOfMemory);
                return resultcode::kOutOfMemory;
            }
        }
        UserContextId ownerId;
        ownerId.id = group->userId;
        ownerId.type = static_cast<UserContextType>(group->userType);
        ownerId.name = group->userName;
        UserContextMgr* registry = UserContextMgr::getInstance();
        // The transfer runs in the context of the user named in the group row, which need not be
        // context_; the notifications below use context_.
        UserContext* owner = registry ? registry->getUserContext(ownerId) : nullptr;
        if (!owner) {
            setNodeStatus(item, roots, details, TTS_FAILED, -1);
            return resultcode::kFailed;
        }
        std::list<std::shared_ptr<ITransmitNotify>> notifies;
        std::shared_ptr<ITransmitNotify> events(new (std::nothrow) CommonTransmitNotify(context_, tables_));
        if (!events) {
            setNodeStatus(item, roots, details, TTS_FAILED, resultcode::kOutOfMemory);
            return resultcode::kOutOfMemory;
        }
        notifies.push_back(events);
        if (AsyncTaskMgr* manager = context_ ? context_->getAsyncTaskMgr() : nullptr) {
            if (std::shared_ptr<ITransmitNotify> extra = manager->getNotify(group->type))
                notifies.push_back(extra);
        }
        // Only the shared pointer is copied, so the task is given the same node that the running
        // list holds.
        Item copy = item;
        TransTask* made = TransTask::create(owner, copy, tables_->getDataTable(), notifies,
                                            boost::shared_ptr<CQorvNotify>(taskNotify_));
        if (!made) {
            setNodeStatus(item, roots, details, TTS_FAILED, resultcode::kOutOfMemory);
            return resultcode::kOutOfMemory;
        }
        // Takes ownership at once, so the early returns below release the task.
        TaskPtr task(made);
        // The rows become running before the push. Written after it, this status could overwrite
        // the final one of a task that completes quickly.
        code = roots->updateStatus(group->groupId, TTS_RUNNING);
        if (code != 0) {
            roots->updateStatusAndErrorCode(group->groupId, TTS_FAILED, code);
            return code;
        }
        if (!isSingleFile(group)) {
            code = details->updateStatus(item->source, TTS_RUNNING);
            if (code != 0) {
                setNodeStatus(item, roots, details, TTS_FAILED, code);
                return code;
            }
        }
        // Count and list change together and before the push, so a completion or pause that takes
        // the lock during the push finds the task.
        ++running;
        runningTasks_.push_back(Running{task, item});
        // lock_ is not recursive, and completions, pauses and wake need it too, so it is not held
        // while the pool takes the task.
        guard.unlock();
        const int pushed = pool->PushTask(task);
        guard.lock();
        if (pushed != 0) {
            // A refused task never completes: it leaves the running list at once and its row
            // waits for the next run instead of staying running.
            auto it = std::find_if(runningTasks_.begin(), runningTasks_.end(),
                                   [&](const Running& r) { return r.task == task; });
            // The entry may have gone while the lock was free. The count goes down only together
            // with an erased entry, or one task would be subtracted twice.
            if (it != runningTasks_.end()) {
                runningTasks_.erase(it);
                --running;
            }
            setNodeStatus(item, roots, details, TTS_WAITING, 0);
        }
    }
    return 0;
}

// The group is still to be transferred (neither paused, failed nor deleted).
bool TransTaskScheduler::Impl::stillScheduled(TransRootTable* roots, const Group& group) {
    // The group held by the pass is a snapshot from its start, so the row is read again. If that
    // fails, the item is skipped in this pass and its row is left as it is.
    Group fresh;
    if (roots->getNode(group->groupId, fresh) != 0 || !fresh) return false;
    return fresh->status == TTS_WAITING || fresh->status == TTS_RUNNING;
}

// The item, or for a single-file group the group, has a task that has not completed.
bool TransTaskScheduler::Impl::isRunning(const Group& group, const Item& item) {
    for (const Running& running : runningTasks_) {
        // Items are matched by source within one group only; an equal source in another group is a
        // different item.
        if (running.item->root->groupId != group->groupId) continue;
        if (isSingleFile(group) || running.item->source == item->source) return true;
    }
    return false;
}

// Caller sets *bigRunning to false first, as it is only ever raised here; null means the size does
// not matter. The loop does not stop at the first match, because a later task of the group may be
// the big one. A size equal to the limit counts as big.
bool TransTaskScheduler::Impl::groupHasRunning(const Group& group, bool* bigRunning) {
    bool any = false;
    const int64_t big = setting(&Configure::BigFileSize, kBatchPreUploadSizeLimit);
    for (const Running& running : runningTasks_) {
        if (running.item->root->groupId != group->groupId) continue;
        any = true;
        if (bigRunning && running.item->size >= big) *bigRunning = true;
    }
    return any;
}

// Writes to the row that stands for the item: the group row of a single-file group, otherwise the
// item row. Without an item table, a failure marks the group row failed without an error code, and
// other statuses are not written.
void TransTaskScheduler::Impl::setNodeStatus(const Item& item, TransRootTable* roots,
                                             const std::shared_ptr<TransDetailTable>& details, int status,
                                             int errorCode) {
    const Group& group = item->root;
    if (status != TTS_FAILED) {
        if (isSingleFile(group))
            roots->updateStatus(group->groupId, status);
        else if (details)
            details->updateStatus(item->source, status);
        return;
    }
    if (isSingleFile(group))
        roots->updateStatusAndErrorCode(group->groupId, TTS_FAILED, errorCode);
    else if (details)
        details->updateStatusAndErrorCode(item->source, TTS_FAILED, errorCode);
    else
        roots->updateStatus(group->groupId, TTS_FAILED);
}

// ---- collecting the items of a pass ----

int TransTaskScheduler::Impl::getDetailNodes(std::list<Group>& groups, int free, std::list<Item>& items,
                                             int type, TransRootTable* roots) {
    // Retries fill the free workers first and the other two steps share what is left. If the last
    // step is reached, the step before it has removed the waiting groups from the list, so it sees
    // groups in other states.
    getDetailNodesByRetryTasks(groups, free, items, type, roots);
    if (static_cast<int>(items.size()) >= free) return 0;
    const int code = getDetailNodesDefault(groups, free, items, roots);
    if (code != 0) return code;
    if (static_cast<int>(items.size()) >= free) return 0;
    return getDetailNodesByRunningTasks(groups, free, items, roots);
}

// Takes one item from each waiting group, so that new groups start side by side. With 3 free
// workers, waiting groups A and B and a running group C, it takes one item of A and one of B and
// leaves the third worker to C.
int TransTaskScheduler::Impl::getDetailNodesDefault(std::list<Group>& groups, int free,
                                                    std::list<Item>& items, TransRootTable* roots) {
    for (auto it = groups.begin(); it != groups.end() && static_cast<int>(items.size()) < free;) {
        const Group group = *it;
        if (group->status != TTS_WAITING) {
            ++it;
            continue;
        }
        // Erasing also moves the iterator on, so the branches below continue without advancing it.
        it = groups.erase(it);
        if (isSingleFile(group)) {
            Item item = transgroup::singleFileItem(group);
            if (!item) return resultcode::kOutOfMemory;
            if (!isRunning(group, item)) items.push_back(item);
            continue;
        }
        std::shared_ptr<TransDetailTable> details = tables_->getDetailTable(group->groupId, true);
        if (!details) {
            log("getDetailNodesDefault", __LINE__, loglevel::kError, resultcode::kFailed,
                "failed to get detail table of %s.", ansi(group->groupId).c_str());
            return resultcode::kFailed;
        }
        std::list<Item> rows;
        const int code = details->getTopNodes(rows, 0, 1);
        // The group has no waiting row, so it may be done; it yields no item and the loop goes on
        // to the next group.
        if (code == resultcode::kNoSuchRecord) {
            checkGroupFinished(group, roots, details);
            continue;
        }
        if (code != 0) {
            log("getDetailNodesDefault", __LINE__, loglevel::kError, code,
                "failed to get detail nodes from detail table %s.", ansi(group->groupId).c_str());
            return code;
        }
        for (const Item& row : rows) {
            if (!isRunning(group, row)) items.push_back(row);
        }
    }
    return 0;
}

// Goes through the groups from the back. The first one with an item table may fill the remaining
// workers; a later one gets a single item, and only if it has nothing running.
int TransTaskScheduler::Impl::getDetailNodesByRunningTasks(std::list<Group>& groups, int free,
                                                           std::list<Item>& items, TransRootTable* roots) {
    const int64_t big = setting(&Configure::BigFileSize, kBatchPreUploadSizeLimit);
    bool first = true;
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        const Group group = *it;
        // A single-file group has no item table: its one item is the group itself.
        if (isSingleFile(group)) continue;
        const int remaining = free - static_cast<int>(items.size());
        if (remaining <= 0) return 0;
        bool bigRunning = false;
        const bool anyRunning = groupHasRunning(group, &bigRunning);
        std::shared_ptr<TransDetailTable> details = tables_->getDetailTable(group->groupId, true);
        if (!details) {
            log("getDetailNodesByRunningTasks", __LINE__, loglevel::kError, resultcode::kFailed,
                "failed to get detail table of %s.", ansi(group->groupId).c_str());
            return resultcode::kFailed;
        }
        std::list<Item> rows;
        int code = 0;
        if (first) {
            // With a big item of the group already running, the limit is handed to the query;
            // otherwise the loop below holds the batch to one big item.
            code = details->getTopNodes(rows, bigRunning ? big : 0, remaining);
            if (code == 0 && !bigRunning) {
                bool bigKept = false;
                // Keeps the first big row and drops the later ones, so one group does not start
                // several big items together. With a limit of 100, sizes 20, 150, 30, 200 become
                // 20, 150, 30. Dropped rows keep their status for a later pass, and the worker may
                // go to another group.
                for (auto row = rows.begin(); row != rows.end();) {
                    if ((*row)->size >= big) {
                        if (bigKept) {
                            row = rows.erase(row);
                            continue;
                        }
                        bigKept = true;
                    }
                    ++row;
                }
            }
        } else if (!anyRunning) {
            code = details->getTopNodes(rows, 0, 1);
        } else {
            first = false;
            continue;
        }
        first = false;
        if (code == resultcode::kNoSuchRecord) {
            checkGroupFinished(group, roots, details);
            continue;
        }
        if (code != 0) {
            log("getDetailNodesByRunningTasks", __LINE__, loglevel::kError, code,
                "failed to get detail nodes from detail table %s.", ansi(group->groupId).c_str());
            return code;
        }
        for (const Item& row : rows) {
            if (!isRunning(group, row) && static_cast<int>(items.size()) < free) items.push_back(row);
        }
        if (static_cast<int>(items.size()) >= free) return 0;
    }
    return 0;
}

// Called when a group has no waiting row. A group still being filled or with a running task is
// left alone, since rows may yet be added or change. No rows at all finishes it; remaining rows
// fail it if the table reports an error. Otherwise, or with a negative count, it stays as it is.
void TransTaskScheduler::Impl::checkGroupFinished(const Group& group, TransRootTable* roots,
                                                  const std::shared_ptr<TransDetailTable>& details) {
    if ((group->statusEx & TTSE_ADDING) != 0) return;
    if (groupHasRunning(group, nullptr)) return;
    const int rows = details->getNodesCount(-1);
    if (rows == 0) {
        transgroup::finish(context_, tables_, roots, group);
        return;
    }
    if (rows > 0 && details->isError()) transgroup::fail(context_, roots, group, resultcode::kFailed);
}

// ---- idle recovery ----

int TransTaskScheduler::Impl::restoreIdleTasks() {
    const int64_t now = zplat::clockNowMs();
    // The first idle pass only starts the clock, so the first recovery comes more than 60000 ms
    // later; at exactly 60000 it still waits.
    if (!idleStarted_) {
        idleStarted_ = true;
        lastIdleRun_ = now;
        return resultcode::kNoSuchRecord;
    }
    if (now - lastIdleRun_ <= kIdleRecoveryMs) return resultcode::kNoSuchRecord;
    lastIdleRun_ = now;
    // The kind is chosen by turns, backup first, and does not depend on which pool's pass led
    // here.
    const bool backup = (idleRuns_++ % 2) == 0;
    const int type = backup ? TTT_BACKUP_UPLOAD : TTT_UPLOAD;
    CQorvThreadPool* pool = backup ? backupPool_.get() : normalPool_.get();
    const int running = backup ? backupRunningCount_ : normalRunningCount_;
    const int free = pool ? static_cast<int>(pool->GetThreadsNumber()) - running : 0;
    TransRootTable* roots = tables_->getRootTable(type);
    if (!roots) return resultcode::kInvalidArgument;
    std::list<Group> groups;
    // A negative number of free workers would become a huge unsigned limit, hence the lower bound
    // of 0.
    const int code = roots->getTopNodes(groups, static_cast<unsigned>(std::max(free, 0)));
    if (code != 0) return code;
    // The virtual parent step is for the backup kind alone, and only when no running row was put
    // back; it treats just the first group.
    if (restoreRunningTasks(running, roots, groups) == 0 || !backup) return 0;
    if (groups.empty()) return resultcode::kInvalidArgument;
    return restoreBackupVirtualParent(groups.front()->groupId);
}

int TransTaskScheduler::Impl::restoreRunningTasks(int running, TransRootTable* roots,
                                                  const std::list<Group>& groups) {
    // A row marked running can be taken as left over only while the pool has no task; otherwise it
    // may belong to a live transfer.
    if (running != 0 || groups.empty()) return resultcode::kNoSuchRecord;
    bool changed = false;
    for (const Group& group : groups) {
        if (isSingleFile(group)) {
            log("restoreRunningTasks", __LINE__, loglevel::kEvent, resultcode::kOk,
                "restore running task of %s.", ansi(group->groupId).c_str());
            // The call stands before the "or" so that it runs for each single-file group; the
            // other way round it would be skipped once changed is true.
            changed = roots->restoreRunningTask(group->groupId) || changed;
            continue;
        }
        std::shared_ptr<TransDetailTable> details = tables_->getDetailTable(group->groupId, false);
        if (!details) {
            log("restoreRunningTasks", __LINE__, loglevel::kError, resultcode::kFailed,
                "failed to get detail table of %s.", ansi(group->groupId).c_str());
            continue;
        }
        if (details->restoreRunningTask()) {
            log("restoreRunningTasks", __LINE__, loglevel::kEvent, resultcode::kOk,
                "restore running task of %s.", ansi(group->groupId).c_str());
            changed = true;
        }
    }
    return changed ? 0 : resultcode::kNoSuchRecord;
}

int TransTaskScheduler::Impl::restoreBackupVirtualParent(const std::wstring& groupId) {
    if (groupId.empty()) return resultcode::kInvalidArgument;
    if (backupRunningCount_ != 0) return kBackupRunning;
    std::shared_ptr<TransDetailTable> details = tables_->getDetailTable(groupId, true);
    if (!details) {
        log("restoreBackupVirtualParent", __LINE__, loglevel::kError, resultcode::kFailed,
            "failed to get detail table of %s.", ansi(groupId).c_str());
        return resultcode::kFailed;
    }
    return details->restoreVirtualParent() ? 0 : resultcode::kNoSuchRecord;
}
