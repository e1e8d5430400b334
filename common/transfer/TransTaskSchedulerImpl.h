#pragma once
// The scheduler's inside, one class whose definitions live by concern:
//   TransTaskScheduler.cpp         the pools: set-up, start, interruption, pausing of running tasks;
//   TransTaskSchedulerPasses.cpp   the schedule thread: its passes over the tables, the items a pass
//                                  takes, groups that are done, the speeds, the idle recovery;
//   TransTaskSchedulerRetries.cpp  completions of tasks and the retries of failed items.
// Only the scheduler's own files include it.
#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/CQorvNotify.h"
#include "common/foundation/CQorvThreadPool.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "common/transfer/TransTaskScheduler.h"
#include "common/transfer_tables/TransRecords.h"
#include "platform/clock/Clock.h"

class TransDetailTable;
class TransRootTable;

namespace transscheduler {

extern const char kModule[];

typedef std::shared_ptr<st_AsyncTransDetailNode> Item;
typedef std::shared_ptr<st_AsyncTransRootNode> Group;
typedef boost::shared_ptr<CQorvTask> TaskPtr;

// A log line of the scheduler; its function is "TransTaskScheduler::Impl::<operation>".
template <typename... Args>
void log(const char* operation, int line, int level, int code, const char* format, Args... args) {
    CLogAssist::WriteLog(std::string("TransTaskScheduler::Impl::") + operation, line, kModule, level, code,
                         format, args...);
}

// A wide text in the log's code page.
std::string ansi(const std::wstring& text);

inline bool isBackup(const Group& group) { return group && group->type == TTT_BACKUP_UPLOAD; }
inline bool isSingleFile(const Group& group) { return group && group->fileType == 1; }

}  // namespace transscheduler

class TransTaskScheduler::Impl {
public:
    typedef transscheduler::Item Item;
    typedef transscheduler::Group Group;
    typedef transscheduler::TaskPtr TaskPtr;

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

    // ---- the pools (TransTaskScheduler.cpp) ----
    int init();
    int start();
    int interrupt();
    int interruptItem(const std::wstring& groupId, const st_AsyncTransDetailNode& item);
    int interruptGroup(const std::wstring& groupId, bool noWait);
    int interruptType(int typeBits, bool noWait);
    int runningCount();

    // ---- the schedule thread (TransTaskSchedulerPasses.cpp) ----
    void wake();

    // ---- completions (TransTaskSchedulerRetries.cpp, on the pool's worker) ----
    void taskCompleted(const TaskPtr& task, const TransTaskNotify& notify);

private:
    // ---- the pools ----
    void stopThread();
    void shutdownPools();
    template <typename Match, typename Pause>
    int interruptMatching(Match match, Pause pauseGroups, bool noWait);
    int backToStatus(const Running& running, int status, const char* operation);

    // ---- the schedule thread ----
    void schedule();
    int runningOf(bool backup);
    void served(bool backup);
    void pauseAfterPass(int ms);
    void waitWhileBothFull();
    void reportSpeed();
    int scheduleImpl(CQorvThreadPool* pool, int type, bool backup);
    bool stillScheduled(TransRootTable* roots, const Group& group);
    bool isRunning(const Group& group, const Item& item);
    bool groupHasRunning(const Group& group, bool* bigRunning);
    void setNodeStatus(const Item& item, TransRootTable* roots,
                       const std::shared_ptr<TransDetailTable>& details, int status, int errorCode);

    // ---- collecting the items of a pass ----
    int getDetailNodes(std::list<Group>& groups, int free, std::list<Item>& items, int type,
                       TransRootTable* roots);
    int getDetailNodesDefault(std::list<Group>& groups, int free, std::list<Item>& items,
                              TransRootTable* roots);
    int getDetailNodesByRunningTasks(std::list<Group>& groups, int free, std::list<Item>& items,
                                     TransRootTable* roots);
    void checkGroupFinished(const Group& group, TransRootTable* roots,
                            const std::shared_ptr<TransDetailTable>& details);

    // ---- idle recovery ----
    int restoreIdleTasks();
    int restoreRunningTasks(int running, TransRootTable* roots, const std::list<Group>& groups);
    int restoreBackupVirtualParent(const std::wstring& groupId);

    // ---- retries (under the lock) ----
    // The error codes after which a failed item is tried again: the setting, or the defaults.
    std::list<int> retryCodes();
    int getDetailNodesByRetryTasks(std::list<Group>& groups, int free, std::list<Item>& items, int type,
                                   TransRootTable* roots);
    void addRetryTask(const Item& item);
    void removeRetryTask(const Item& item);
    std::list<RetryElement>::iterator findRetry(const Item& item);

    // ---- helpers ----
    template <typename T>
    T setting(T Configure::*field, T fallback) {
        ConfigureMgr* configure = context_ ? context_->getConfigureMgr() : nullptr;
        Configure* values = configure ? configure->getConfigure() : nullptr;
        return values ? values->*field : fallback;
    }

    void post(const NotifyMsg& msg);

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
