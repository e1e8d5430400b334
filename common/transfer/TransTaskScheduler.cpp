#include "common/transfer/TransTaskScheduler.h"

#include <algorithm>
#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>
#include <condition_variable>
#include <list>
#include <mutex>
#include <new>
#include <vector>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/CQorvNotify.h"
#include "common/foundation/CQorvThreadPool.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "common/transfer/CommonTransmitNotify.h"
#include "common/transfer/TransGroup.h"
#include "common/transfer/TransTask.h"
#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransTableMgr.h"
#include "platform/clock/Clock.h"

namespace {

const char kModule[] = "TransTaskScheduler";
const std::string kFunction = "TransTaskScheduler::Impl::";
// restoreBackupVirtualParent while backup items run: nothing is restored.
constexpr int kBackupRunning = -3;
constexpr int kBusyPauseMs = 1;
constexpr int kIdlePauseMs = 200;
constexpr int kPassesPerCycle = 20;
constexpr int64_t kIdleRecoveryMs = 60000;
constexpr DWORD kSpeedReportMs = 1000;
constexpr int kUnchangedSpeedPosts = 30;
constexpr int kSpeedSamples = 4;

const wchar_t kDefaultRetryCodes[] =
    L"-1500;-2006;-2007;-2023;-2026;-2028;-2035;-2052;-2055;-2056;32;-103;-9002;-9003;-1401;-1403;-1007;-"
    L"1009";

typedef std::shared_ptr<st_AsyncTransDetailNode> Item;
typedef std::shared_ptr<st_AsyncTransRootNode> Group;
typedef boost::shared_ptr<CQorvTask> TaskPtr;

template <typename... Args>
void log(const char* operation, int line, int level, int code, const char* format, Args... args) {
    CLogAssist::WriteLog(kFunction + operation, line, kModule, level, code, format, args...);
}

std::string ansi(const std::wstring& text) { return wstringToAnsi(text); }

// Sleeps on the platform's wait clock; an interruption of the thread ends the sleep by throwing.
void interruptibleSleep(int ms) {
    zplat::clockSleepUnless(zplat::ClockDuration(ms), [] {
        boost::this_thread::interruption_point();
        return false;
    });
}

bool isBackup(const Group& group) { return group && group->type == TTT_BACKUP_UPLOAD; }
bool isSingleFile(const Group& group) { return group && group->fileType == 1; }

}  // namespace

class TransTaskScheduler::Impl {
public:
    // The pools' listener: keeps the running list and the retries.
    class TransTaskNotify : public CQorvNotify {
    public:
        TransTaskNotify(Impl* impl, std::list<int> codes) : impl_(impl), retryErrorCodes(std::move(codes)) {}

    protected:
        void TaskCompleteNotify(boost::shared_ptr<CQorvTask> task) override {
            impl_->taskCompleted(task, *this);
        }

    private:
        friend class Impl;
        Impl* impl_;

    public:
        const std::list<int> retryErrorCodes;
    };

    // A task handed to a pool, with the item it transfers.
    struct Running {
        TaskPtr task;
        Item item;
    };

    // A failed item waiting for another attempt.
    struct RetryElement {
        Item item;
        int failures = 0;
        DWORD tick = 0;
    };

    Impl(UserContext* context, TransTableMgr* tables) : context_(context), tables_(tables) {}

    ~Impl() {
        stopThread();
        shutdownPools();
    }

    // ---- set-up ----

    int init() {
        shutdownPools();
        const unsigned threads =
            static_cast<unsigned>(std::max(1, setting(&Configure::MaxAsyncTransThread, 5)));
        const unsigned capacity = std::max(
            threads, static_cast<unsigned>(std::max(1, setting(&Configure::MaxAsyncTransTask, 100))));
        normalPool_.reset(new (std::nothrow) CQorvThreadPool());
        if (!normalPool_) return resultcode::kOutOfMemory;
        int code = normalPool_->Startup(threads, capacity);
        if (code != 0) {
            log("init", __LINE__, loglevel::kError, code, "%s", "start async trans task thread pool failed.");
            return code;
        }
        backupPool_.reset(new (std::nothrow) CQorvThreadPool());
        if (!backupPool_) return resultcode::kOutOfMemory;
        code = backupPool_->Startup(threads, capacity);
        if (code != 0) {
            log("init", __LINE__, loglevel::kError, code, "%s",
                "start async backup trans task thread pool failed.");
            return code;
        }
        std::list<int> codes;
        std::wstring text = kDefaultRetryCodes;
        if (ConfigureMgr* configure = context_ ? context_->getConfigureMgr() : nullptr) {
            if (Configure* values = configure->getConfigure()) text = values->RetryTaskErrorCodes;
        }
        std::vector<std::wstring> pieces;
        splitString(text, pieces, L";");
        for (const std::wstring& piece : pieces) {
            if (!piece.empty()) codes.push_back(wstringToInt(piece));
        }
        taskNotify_.reset(new (std::nothrow) TransTaskNotify(this, codes));
        if (!taskNotify_) return resultcode::kOutOfMemory;
        return 0;
    }

    int start() {
        interrupt();
        thread_.reset(new boost::thread([this] { schedule(); }));
        return 0;
    }

    int interrupt() {
        try {
            stopThread();
            {
                std::lock_guard<std::mutex> guard(lock_);
                for (const Running& running : runningTasks_) {
                    if (running.task->IsCompleted() || isSingleFile(running.item->root)) continue;
                    backToStatus(running, TTS_WAITING, "interrupt");
                }
            }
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

    // ---- pausing ----

    int interruptItem(const std::wstring& groupId, const st_AsyncTransDetailNode& item) {
        TaskPtr found;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (const Running& running : runningTasks_) {
                if (running.item->source != item.source || running.item->root->groupId != groupId) continue;
                if (!running.task->IsCompleted() && !isSingleFile(running.item->root)) {
                    const int code = backToStatus(running, TTS_PAUSED, "interruptRunningTask");
                    if (code != 0) return code;
                }
                found = running.task;
                break;
            }
        }
        if (found && !found->IsCompleted()) {
            found->CancelTask();
            found->Wait();
        }
        return 0;
    }

    template <typename Match, typename Pause>
    int interruptMatching(Match match, Pause pauseGroups, bool noWait) {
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
            const int code = pauseGroups();
            if (code != 0) return code;
            ++pauses_;
        }
        for (const TaskPtr& task : collected) {
            if (task->IsCompleted()) continue;
            task->CancelTask();
        }
        if (!noWait) {
            for (const TaskPtr& task : collected) task->Wait();
        }
        return 0;
    }

    int interruptGroup(const std::wstring& groupId, bool noWait) {
        return interruptMatching(
            [&](const Group& group) { return group->groupId == groupId; },
            [&]() -> int {
                TransRootTable* roots = tables_->getRootTable(groupId);
                if (!roots) {
                    log("interruptRunningTask", __LINE__, loglevel::kError, resultcode::kInvalidArgument,
                        "failed to get root table of group task %s.", ansi(groupId).c_str());
                    return resultcode::kInvalidArgument;
                }
                const int code = roots->updateStatus(groupId, TTS_PAUSED);
                if (code != 0) {
                    log("interruptRunningTask", __LINE__, loglevel::kError, code,
                        "failed to update root table status to cancel, task group is %s.",
                        ansi(groupId).c_str());
                }
                return code;
            },
            noWait);
    }

    int interruptType(int typeBits, bool noWait) {
        return interruptMatching([&](const Group& group) { return (group->type & typeBits) != 0; },
                                 [&]() -> int {
                                     TransRootTable* roots = tables_->getRootTable(typeBits);
                                     if (!roots) {
                                         log("interruptRunningTask", __LINE__, loglevel::kError,
                                             resultcode::kInvalidArgument,
                                             "failed to get root table of type task %d.", typeBits);
                                         return resultcode::kInvalidArgument;
                                     }
                                     const int code = roots->updateStatus(TypeBits(typeBits), TTS_PAUSED);
                                     if (code != 0 && code != resultcode::kNoSuchRecord) {
                                         log("interruptRunningTask", __LINE__, loglevel::kError, code,
                                             "failed to update root table status to cancel, task type is %d.",
                                             typeBits);
                                         return code;
                                     }
                                     return 0;
                                 },
                                 noWait);
    }

    int runningCount() {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<int>(runningTasks_.size());
    }

    // ---- the completion of a task (on the pool's worker) ----

    void taskCompleted(const TaskPtr& task, const TransTaskNotify& notify) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = std::find_if(runningTasks_.begin(), runningTasks_.end(),
                               [&](const Running& running) { return running.task == task; });
        if (it == runningTasks_.end()) return;
        Item item = it->item;
        (isBackup(item->root) ? backupRunningCount_ : normalRunningCount_)--;
        (isBackup(item->root) ? backupPending_ : normalPending_) = true;
        runningTasks_.erase(it);
        ++completions_;
        completed_.notify_all();
        const CQorvTask::TASKSTATE state = task->GetTaskState();
        if (state == CQorvTask::TASK_STATE_COMPLETED_SUCCESS) {
            removeRetryTask(item);
        } else if (state == CQorvTask::TASK_STATE_COMPLETED_ERROR && !isBackup(item->root)) {
            const int code = task->GetErrorCode();
            const bool retryable = task->IsRetryWanted() ||
                                   std::find(notify.retryErrorCodes.begin(), notify.retryErrorCodes.end(),
                                             code) != notify.retryErrorCodes.end();
            if (retryable)
                addRetryTask(item);
            else
                removeRetryTask(item);
        }
    }

private:
    // ---- the schedule thread ----

    void stopThread() {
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
        thread_.reset();
    }

    void shutdownPools() {
        if (backupPool_) backupPool_->Shutdown();
        if (normalPool_) normalPool_->Shutdown();
        backupPool_.reset();
        normalPool_.reset();
    }

    void schedule() {
        int counter = 0;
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
                served(backup);
                if (!pool) {
                    interruptibleSleep(kIdlePauseMs);
                    continue;
                }
                if (pool->GetThreadsNumber() <= static_cast<unsigned>(runningOf(backup))) {
                    waitWhileBothFull();
                    continue;
                }
                // A pass that found work makes its kind busy again: a queue that fills after an
                // idle spell is served at the short pace, not one pass per idle pause.
                (backup ? backupIdle : normalIdle) =
                    scheduleImpl(pool, backup ? TTT_BACKUP_UPLOAD : TTT_UPLOAD, backup) != 0;
                pauseAfterPass(normalIdle && backupIdle ? kIdlePauseMs : kBusyPauseMs);
            }
        } catch (const boost::thread_interrupted&) {
            // stop asked for it: the thread ends here.
        }
        post(NotifyMsg(NOTIFY_MSG_TRANS_SPEED, L"0", L"0"));
        log("schedule", __LINE__, loglevel::kEvent, resultcode::kInterrupted, "%s",
            "async trans task schedule interrupted.");
    }

    int runningOf(bool backup) {
        std::lock_guard<std::mutex> guard(lock_);
        return backup ? backupRunningCount_ : normalRunningCount_;
    }

    // A pass of the kind begins: what it was woken for is now its to see.
    void served(bool backup) {
        std::lock_guard<std::mutex> guard(lock_);
        (backup ? backupPending_ : normalPending_) = false;
    }

    // The pause after a pass. It ends as soon as a pass kind has something it has not seen yet (a
    // task of its pool completed, so a worker came free, or work was queued), so that a freed
    // worker or a new row waits for no pause; otherwise it is the full pause.
    void pauseAfterPass(int ms) {
        std::unique_lock<std::mutex> guard(lock_);
        zplat::clockWaitFor(completed_, guard, zplat::ClockDuration(ms), [&] {
            return normalPending_ || backupPending_ || boost::this_thread::interruption_requested();
        });
        guard.unlock();
        boost::this_thread::interruption_point();
    }

public:
    void wake() {
        std::lock_guard<std::mutex> guard(lock_);
        normalPending_ = backupPending_ = true;
        completed_.notify_all();
    }

private:
    // With both pools full nothing can start until a task completes: wait for that (or the idle
    // pause) instead of passing again at once.
    void waitWhileBothFull() {
        std::unique_lock<std::mutex> guard(lock_);
        const bool normalFull =
            !normalPool_ || normalPool_->GetThreadsNumber() <= static_cast<unsigned>(normalRunningCount_);
        const bool backupFull =
            !backupPool_ || backupPool_->GetThreadsNumber() <= static_cast<unsigned>(backupRunningCount_);
        if (!normalFull || !backupFull) return;
        const uint64_t seen = completions_;
        zplat::clockWaitFor(completed_, guard, zplat::ClockDuration(kIdlePauseMs), [&] {
            return completions_ != seen || boost::this_thread::interruption_requested();
        });
        guard.unlock();
        boost::this_thread::interruption_point();
    }

    void reportSpeed() {
        const DWORD now = GetTickCount();
        if (!speedStarted_) {
            speedStarted_ = true;
            lastReportTick_ = now;
            return;
        }
        if (now < lastReportTick_) {
            lastReportTick_ = now;
            return;
        }
        if (now - lastReportTick_ < kSpeedReportMs) return;
        lastReportTick_ = now;
        NetworkMgr* network = context_ ? context_->getNetworkMgr() : nullptr;
        const int64_t up = network ? network->getUploadSpeed() : 0;
        const int64_t down = network ? network->getDownloadSpeed() : 0;
        if (up == lastUp_ && down == lastDown_) {
            if (++unchanged_ < kUnchangedSpeedPosts) return;
            unchanged_ = 0;
        }
        lastUp_ = up;
        lastDown_ = down;
        sumUp_ += up;
        sumDown_ += down;
        if (++samples_ >= kSpeedSamples) {
            shownUp_ = sumUp_ / kSpeedSamples;
            shownDown_ = sumDown_ / kSpeedSamples;
            sumUp_ = sumDown_ = 0;
            samples_ = 0;
        }
        post(NotifyMsg(NOTIFY_MSG_TRANS_SPEED, std::to_wstring(shownUp_), std::to_wstring(shownDown_)));
    }

    // One pass over one pool.
    int scheduleImpl(CQorvThreadPool* pool, int type, bool backup) {
        if (!pool) return resultcode::kInvalidArgument;
        std::unique_lock<std::mutex> guard(lock_);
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
        if (code != 0 && code != resultcode::kNoSuchRecord) {
            log("scheduleImpl", __LINE__, loglevel::kError, code,
                "get trans task from root table failed, task type is %d.", type);
            return code;
        }
        std::list<Item> items;
        code = getDetailNodes(groups, free, items, type, roots);
        if (code != 0) return code;
        if (items.empty()) return restoreIdleTasks() != 0 ? resultcode::kNoSuchRecord : 0;
        const uint64_t pausesAtStart = pauses_;
        for (const Item& item : items) {
            const Group group = item->root;
            // A pause or delete that ran while this pass pushed a task may have taken the group.
            if (pauses_ != pausesAtStart && !stillScheduled(roots, group)) continue;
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
            UserContext* owner = registry ? registry->getUserContext(ownerId) : nullptr;
            if (!owner) {
                setNodeStatus(item, roots, details, TTS_FAILED, -1);
                return resultcode::kFailed;
            }
            std::list<std::shared_ptr<ITransmitNotify>> notifies;
            std::shared_ptr<ITransmitNotify> events(new (std::nothrow)
                                                        CommonTransmitNotify(context_, tables_));
            if (!events) {
                setNodeStatus(item, roots, details, TTS_FAILED, resultcode::kOutOfMemory);
                return resultcode::kOutOfMemory;
            }
            notifies.push_back(events);
            if (AsyncTaskMgr* manager = context_ ? context_->getAsyncTaskMgr() : nullptr) {
                if (std::shared_ptr<ITransmitNotify> extra = manager->getNotify(group->type))
                    notifies.push_back(extra);
            }
            Item copy = item;
            TransTask* made = TransTask::create(owner, copy, tables_->getDataTable(), notifies,
                                                boost::shared_ptr<CQorvNotify>(taskNotify_));
            if (!made) {
                setNodeStatus(item, roots, details, TTS_FAILED, resultcode::kOutOfMemory);
                return resultcode::kOutOfMemory;
            }
            TaskPtr task(made);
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
            ++running;
            runningTasks_.push_back(Running{task, item});
            guard.unlock();
            const int pushed = pool->PushTask(task);
            guard.lock();
            if (pushed != 0) {
                // A refused task never completes: it leaves the running list at once and its row
                // waits for the next run instead of staying running.
                auto it = std::find_if(runningTasks_.begin(), runningTasks_.end(),
                                       [&](const Running& r) { return r.task == task; });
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
    bool stillScheduled(TransRootTable* roots, const Group& group) {
        Group fresh;
        if (roots->getNode(group->groupId, fresh) != 0 || !fresh) return false;
        return fresh->status == TTS_WAITING || fresh->status == TTS_RUNNING;
    }

    // The item, or for a single-file group the group, has a task that has not completed.
    bool isRunning(const Group& group, const Item& item) {
        for (const Running& running : runningTasks_) {
            if (running.item->root->groupId != group->groupId) continue;
            if (isSingleFile(group) || running.item->source == item->source) return true;
        }
        return false;
    }

    bool groupHasRunning(const Group& group, bool* bigRunning) {
        bool any = false;
        const int64_t big = setting(&Configure::BigFileSize, kBatchPreUploadSizeLimit);
        for (const Running& running : runningTasks_) {
            if (running.item->root->groupId != group->groupId) continue;
            any = true;
            if (bigRunning && running.item->size >= big) *bigRunning = true;
        }
        return any;
    }

    void setNodeStatus(const Item& item, TransRootTable* roots,
                       const std::shared_ptr<TransDetailTable>& details, int status, int errorCode) {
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

    int backToStatus(const Running& running, int status, const char* operation) {
        std::shared_ptr<TransDetailTable> details =
            tables_->getDetailTable(running.item->root->groupId, true);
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

    // ---- collecting the items of a pass ----

    int getDetailNodes(std::list<Group>& groups, int free, std::list<Item>& items, int type,
                       TransRootTable* roots) {
        getDetailNodesByRetryTasks(groups, free, items, type, roots);
        if (static_cast<int>(items.size()) >= free) return 0;
        const int code = getDetailNodesDefault(groups, free, items, roots);
        if (code != 0) return code;
        if (static_cast<int>(items.size()) >= free) return 0;
        return getDetailNodesByRunningTasks(groups, free, items, roots);
    }

    int getDetailNodesByRetryTasks(std::list<Group>& groups, int free, std::list<Item>& items, int type,
                                   TransRootTable* roots) {
        if (retryTasks_.empty()) return resultcode::kNoSuchRecord;
        RetryElement& head = retryTasks_.front();
        const DWORD now = GetTickCount();
        if (now - head.tick < static_cast<DWORD>(setting(&Configure::RetryTaskInterval, 30000)))
            return resultcode::kNoSuchRecord;
        const Group stored = head.item->root;
        if (((stored->type ^ type) & TTT_BACKUP_UPLOAD) != 0) return resultcode::kNoSuchRecord;
        Group fresh;
        if (roots->getNode(stored->groupId, fresh) != 0 || !fresh || fresh->status == TTS_PAUSED) {
            // A paused group waits for its resume; a deleted one has nothing to retry.
            retryTasks_.pop_front();
            return resultcode::kNoSuchRecord;
        }
        for (const Running& running : runningTasks_) {
            if (running.item->root->groupId == stored->groupId) return resultcode::kNoSuchRecord;
        }
        if (static_cast<int>(groups.size()) >= free) {
            auto giving = std::find_if(groups.begin(), groups.end(),
                                       [&](const Group& g) { return g->groupId == stored->groupId; });
            if (giving == groups.end()) {
                for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
                    if ((*it)->status == TTS_WAITING) {
                        giving = std::next(it).base();
                        break;
                    }
                }
            }
            if (giving == groups.end()) return resultcode::kNoSuchRecord;
            groups.erase(giving);
        }
        if (isSingleFile(stored)) {
            items.push_back(head.item);
        } else if (std::shared_ptr<TransDetailTable> details =
                       tables_->getDetailTable(stored->groupId, true)) {
            Item again;
            if (details->getNode(head.item->source, again) == 0 && again) {
                head.item = again;
                items.push_back(again);
            } else {
                log("getDetailNodesByRetryTasks", __LINE__, loglevel::kError, resultcode::kFailed,
                    "failed to get detail node of %s.", ansi(head.item->source).c_str());
            }
        }
        RetryElement moved = head;
        moved.tick = now;
        retryTasks_.pop_front();
        retryTasks_.push_back(moved);
        return 0;
    }

    int getDetailNodesDefault(std::list<Group>& groups, int free, std::list<Item>& items,
                              TransRootTable* roots) {
        for (auto it = groups.begin(); it != groups.end() && static_cast<int>(items.size()) < free;) {
            const Group group = *it;
            if (group->status != TTS_WAITING) {
                ++it;
                continue;
            }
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

    int getDetailNodesByRunningTasks(std::list<Group>& groups, int free, std::list<Item>& items,
                                     TransRootTable* roots) {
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
                code = details->getTopNodes(rows, bigRunning ? big : 0, remaining);
                if (code == 0 && !bigRunning) {
                    bool bigKept = false;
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

    void checkGroupFinished(const Group& group, TransRootTable* roots,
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

    int restoreIdleTasks() {
        const int64_t now = zplat::clockNowMs();
        if (!idleStarted_) {
            idleStarted_ = true;
            lastIdleRun_ = now;
            return resultcode::kNoSuchRecord;
        }
        if (now - lastIdleRun_ <= kIdleRecoveryMs) return resultcode::kNoSuchRecord;
        lastIdleRun_ = now;
        const bool backup = (idleRuns_++ % 2) == 0;
        const int type = backup ? TTT_BACKUP_UPLOAD : TTT_UPLOAD;
        CQorvThreadPool* pool = backup ? backupPool_.get() : normalPool_.get();
        const int running = backup ? backupRunningCount_ : normalRunningCount_;
        const int free = pool ? static_cast<int>(pool->GetThreadsNumber()) - running : 0;
        TransRootTable* roots = tables_->getRootTable(type);
        if (!roots) return resultcode::kInvalidArgument;
        std::list<Group> groups;
        const int code = roots->getTopNodes(groups, static_cast<unsigned>(std::max(free, 0)));
        if (code != 0) return code;
        if (restoreRunningTasks(running, roots, groups) == 0 || !backup) return 0;
        if (groups.empty()) return resultcode::kInvalidArgument;
        return restoreBackupVirtualParent(groups.front()->groupId);
    }

    int restoreRunningTasks(int running, TransRootTable* roots, const std::list<Group>& groups) {
        if (running != 0 || groups.empty()) return resultcode::kNoSuchRecord;
        bool changed = false;
        for (const Group& group : groups) {
            if (isSingleFile(group)) {
                log("restoreRunningTasks", __LINE__, loglevel::kEvent, resultcode::kOk,
                    "restore running task of %s.", ansi(group->groupId).c_str());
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

    int restoreBackupVirtualParent(const std::wstring& groupId) {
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

    // ---- retries (under the lock) ----

    void addRetryTask(const Item& item) {
        auto it = findRetry(item);
        if (it == retryTasks_.end()) {
            RetryElement element;
            element.item = item;
            element.tick = GetTickCount();
            retryTasks_.push_back(element);
            return;
        }
        if (++it->failures > setting(&Configure::RetryTaskTimes, 5))
            retryTasks_.erase(it);
        else
            it->tick = GetTickCount();
    }

    void removeRetryTask(const Item& item) {
        auto it = findRetry(item);
        if (it != retryTasks_.end()) retryTasks_.erase(it);
    }

    std::list<RetryElement>::iterator findRetry(const Item& item) {
        return std::find_if(retryTasks_.begin(), retryTasks_.end(), [&](const RetryElement& element) {
            return element.item->source == item->source && element.item->root->groupId == item->root->groupId;
        });
    }

    // ---- helpers ----

    template <typename T>
    T setting(T Configure::*field, T fallback) {
        ConfigureMgr* configure = context_ ? context_->getConfigureMgr() : nullptr;
        Configure* values = configure ? configure->getConfigure() : nullptr;
        return values ? values->*field : fallback;
    }

    void post(const NotifyMsg& msg) {
        NotifyMgr* notify = context_ ? context_->getNotifyMgr() : nullptr;
        if (notify) notify->notify(msg);
    }

    UserContext* context_;
    TransTableMgr* tables_;
    std::unique_ptr<boost::thread> thread_;
    std::unique_ptr<CQorvThreadPool> normalPool_;
    std::unique_ptr<CQorvThreadPool> backupPool_;
    boost::shared_ptr<TransTaskNotify> taskNotify_;
    std::list<Running> runningTasks_;
    std::list<RetryElement> retryTasks_;
    int normalRunningCount_ = 0;
    int backupRunningCount_ = 0;
    std::mutex lock_;
    std::condition_variable completed_;
    uint64_t completions_ = 0;
    // Something for the next pass of each kind to see: a completion in its pool, or queued work.
    bool normalPending_ = false;
    bool backupPending_ = false;
    // Counts pauses and deletes, so a pass learns that one ran while it pushed a task.
    uint64_t pauses_ = 0;

    // State of the schedule thread alone.
    bool speedStarted_ = false;
    DWORD lastReportTick_ = 0;
    int64_t lastUp_ = 0;
    int64_t lastDown_ = 0;
    int unchanged_ = 0;
    int samples_ = 0;
    int64_t sumUp_ = 0;
    int64_t sumDown_ = 0;
    int64_t shownUp_ = 0;
    int64_t shownDown_ = 0;
    bool idleStarted_ = false;
    int64_t lastIdleRun_ = 0;
    unsigned idleRuns_ = 0;
};

TransTaskScheduler::TransTaskScheduler(UserContext* context, TransTableMgr* tables)
    : impl_(new (std::nothrow) Impl(context, tables)), initResult_(resultcode::kOutOfMemory) {
    if (!impl_) return;
    try {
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

int TransTaskScheduler::runningCount() { return impl_ ? impl_->runningCount() : 0; }

void TransTaskScheduler::wake() {
    if (impl_) impl_->wake();
}
