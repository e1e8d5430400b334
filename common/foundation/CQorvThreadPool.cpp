/*
 * Runs tasks on a set of worker threads fed from one queue. Startup() creates the workers and
 * waits for them; PushTask() queues a task, blocking while the pool is full; each worker moves the
 * front task from queue_ to running_, drives it through its transitions and takes it out again.
 * Stop() cancels the tasks and tells the workers to leave, and WaitThreadsExit() joins them.
 * mutex_ guards the lists, counts and flags; lifecycleMutex_ keeps starting and joining apart and
 * is taken before mutex_.
 */
#include "common/foundation/CQorvThreadPool.h"

#include <algorithm>
#include <exception>
#include <string>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace {

typedef boost::unique_lock<boost::mutex> Lock;

// A task whose work, hook or listener threw ends as failed with this code.
const int kTaskThrew = -1;

// Call it from inside a catch handler: the bare throw needs a current exception, and without one
// ends the process.
std::string describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return std::string("task failed with an exception: ") + e.what();
    } catch (...) {
        return "task failed with an unknown exception";
    }
}

// A hook or listener that threw after the task's final state was set: the task stays as it ended.
void logLateFailure(const char* function, int line) {
    CLogAssist::WriteLog(function, line, "ThreadPool", loglevel::kError, kTaskThrew,
                         "%s after the task ended", describeCurrentException().c_str());
}

}  // namespace

CQorvThreadPool::CQorvThreadPool()
    : workingThreads_(0),
      liveThreads_(0),
      threadCount_(0),
      capacity_(0),
      killed_(false),
      hangup_(false),
      started_(false) {}

CQorvThreadPool::~CQorvThreadPool() {
    try {
        Shutdown();
    } catch (...) {
        // A destructor cannot report it; Shutdown has already ended what it could.
    }
}

int CQorvThreadPool::Startup(unsigned threadCount, unsigned capacity) {
    Lock lifecycle(lifecycleMutex_);
    {
        Lock lock(mutex_);
        if (started_ || threadCount == 0 || capacity == 0) return resultcode::kFailed;
    }
    // Workers of an earlier run may still be on their way out of their thread function.
    JoinThreads();
    // Clears killed_ of an earlier run, and comes after the join so that departing workers no
    // longer change the counts.
    Reset();

    // Held while the threads are created, so new workers stop in OnThreadEnter() until the wait
    // below releases it.
    Lock lock(mutex_);
    // Gives each worker room for a task: Startup(4, 2) yields a capacity of 4.
    capacity_ = std::max(threadCount, capacity);
    threadCount_ = threadCount;
    try {
        for (unsigned i = 0; i < threadCount; ++i)
            threads_.emplace_back(new boost::thread(&CQorvThreadPool::ThreadWorker, this));
    } catch (...) {
        // Let the workers that did start leave again, then report the failure.
        threadCount_ = static_cast<unsigned>(threads_.size());
        killed_ = true;
        taskCondition_.notify_all();
        // The workers need this lock to leave, so joining them with it held would never end.
        lock.unlock();
        JoinThreads();
        throw;
    }
    while (liveThreads_ < threadCount_ && !killed_) threadCondition_.wait(lock);
    return 0;
}

void CQorvThreadPool::Shutdown() {
    Stop();
    WaitThreadsExit();
}

void CQorvThreadPool::Stop() {
    Lock lock(mutex_);
    if (!started_) return;
    // Tasks already running are only flagged here; WaitThreadsExit() is what waits for them.
    CancelTasksLocked();
    killed_ = true;
    taskCondition_.notify_all();
    roomCondition_.notify_all();
    idleCondition_.notify_all();
}

void CQorvThreadPool::WaitThreadsExit() {
    Lock lifecycle(lifecycleMutex_);
    {
        Lock lock(mutex_);
        while (liveThreads_ != 0) threadCondition_.wait(lock);
    }
    JoinThreads();
}

void CQorvThreadPool::JoinThreads() {
    // The caller holds the lifecycle lock and not the pool lock.
    std::vector<std::unique_ptr<boost::thread>> threads;
    threads.swap(threads_);
    for (auto& thread : threads) {
        if (thread->get_id() == boost::this_thread::get_id())
            thread->detach();  // a worker that shuts its own pool down cannot join itself
        else
            thread->join();
    }
}

void CQorvThreadPool::WaitForIdle() {
    Lock lock(mutex_);
    if (!started_) return;
    while ((!queue_.empty() || !running_.empty()) && !killed_) idleCondition_.wait(lock);
}

// Queued and running tasks both count: with a capacity of 4, three queued and one running make the
// caller wait for a finish or a cancel.
int CQorvThreadPool::PushTask(const TaskPtr& task) {
    if (!task) return resultcode::kFailed;
    Lock lock(mutex_);
    if (!started_ || killed_) return resultcode::kFailed;
    while (queue_.size() + running_.size() >= capacity_ && !killed_) roomCondition_.wait(lock);
    if (killed_) return resultcode::kFailed;
    queue_.push_back(task);
    try {
        // The pool lock is still held, so no worker can start the task before it is marked queued.
        // For the same reason the hook and the listener must not call the pool's locking methods
        // here.
        task->EnterQueue();
    } catch (...) {
        // The state is already "queued"; the worker runs the task and records the failure.
        RecordTaskException(task);
    }
    taskCondition_.notify_one();
    return 0;
}

// The pool stays open for new tasks. Emptying the queue can free many places, so all blocked
// callers are woken.
void CQorvThreadPool::CancelAllTasks() {
    Lock lock(mutex_);
    CancelTasksLocked();
    idleCondition_.notify_all();
    roomCondition_.notify_all();
}

void CQorvThreadPool::Broadcast() {
    threadCondition_.notify_all();
    taskCondition_.notify_all();
    roomCondition_.notify_all();
    idleCondition_.notify_all();
}

boost::xtime CQorvThreadPool::GetAbsoluteTime(unsigned seconds) {
    boost::xtime deadline;
    boost::xtime_get(&deadline, boost::TIME_UTC_);
    deadline.sec += seconds;
    // Drops the fraction, so the wait can be up to a second shorter: 2 seconds from 100.9 gives
    // 102.0.
    deadline.nsec = 0;
    return deadline;
}

unsigned CQorvThreadPool::GetThreadsNumber() {
    Lock lock(mutex_);
    return threadCount_;
}
unsigned CQorvThreadPool::GetPoolCapacity() {
    Lock lock(mutex_);
    return capacity_;
}
unsigned CQorvThreadPool::GetQueueTaskNumber() {
    Lock lock(mutex_);
    return static_cast<unsigned>(queue_.size());
}
unsigned CQorvThreadPool::GetRunningTaskNumber() {
    Lock lock(mutex_);
    return static_cast<unsigned>(running_.size());
}
unsigned CQorvThreadPool::GetRunningThreads() {
    Lock lock(mutex_);
    return liveThreads_;
}
unsigned CQorvThreadPool::GetWorkingThreads() {
    Lock lock(mutex_);
    return workingThreads_;
}
bool CQorvThreadPool::IsFull() {
    Lock lock(mutex_);
    return queue_.size() + running_.size() >= capacity_;
}
bool CQorvThreadPool::IsEmpty() {
    Lock lock(mutex_);
    return queue_.empty() && running_.empty();
}
bool CQorvThreadPool::IsIdle() {
    Lock lock(mutex_);
    return workingThreads_ < liveThreads_;
}
bool CQorvThreadPool::IsStartup() {
    Lock lock(mutex_);
    return started_;
}
bool CQorvThreadPool::IsHangup() {
    Lock lock(mutex_);
    return hangup_;
}
bool CQorvThreadPool::IsKilled() {
    Lock lock(mutex_);
    return killed_;
}

void CQorvThreadPool::RecordTaskException(const TaskPtr& task) {
    const std::string message = describeCurrentException();
    task->SetErrorAndMessage(kTaskThrew, message);
    CLogAssist::WriteLog(__FUNCTION__, __LINE__, "ThreadPool", loglevel::kError, kTaskThrew,
                         "%s (task key %s)", message.c_str(), task->GetTaskKey().c_str());
}

void CQorvThreadPool::ThreadWorker() {
    OnThreadEnter();
    TaskPtr task;
    while (PopTask(&task)) {
        RunTask(task);
        // Lets go of the task before PopTask() may block, or this reference would keep it alive
        // until the next one arrives.
        task.reset();
    }
    OnThreadLeave();
}

void CQorvThreadPool::RunTask(const TaskPtr& task) {
    bool failed = false;
    try {
        task->EnterRunning();
    } catch (...) {
        RecordTaskException(task);
        failed = true;
    }
    // Kept in a variable, so that the count is lowered exactly when it was raised, even if the
    // task is cancelled in between. A task cancelled beforehand skips doTask() but is still
    // completed.
    const bool work = !failed && !task->IsCancel();
    if (work) {
        {
            Lock lock(mutex_);
            ++workingThreads_;
        }
        try {
            task->doTask();
        } catch (...) {
            RecordTaskException(task);
        }
    }
    try {
        task->EnterComplete();
    } catch (...) {
        logLateFailure(__FUNCTION__, __LINE__);  // the final state was set before the hook threw
    }
    // Follows EnterComplete(), so a pool seen as idle has given its finished tasks their final
    // state.
    OnTaskFinished(task);
    if (work) {
        Lock lock(mutex_);
        --workingThreads_;
    }
}

bool CQorvThreadPool::PopTask(TaskPtr* task) {
    Lock lock(mutex_);
    if (liveThreads_ > threadCount_) {
        --liveThreads_;
        return false;
    }
    for (;;) {
        if (killed_) break;
        if (!queue_.empty() && !hangup_) {
            *task = queue_.front();
            // Both lists change under one lock, so the task is never missing from the total that
            // PushTask() and WaitForIdle() check.
            running_.push_back(*task);
            queue_.pop_front();
            return true;
        }
        taskCondition_.wait(lock);
        if (liveThreads_ > threadCount_) {
            --liveThreads_;
            return false;
        }
    }
    // Both counts fall together, 2/2 to 1/1 to 0/0, so the remaining workers aren't taken for
    // surplus ones.
    if (threadCount_ > 0) --threadCount_;
    if (liveThreads_ > 0) --liveThreads_;
    return false;
}

void CQorvThreadPool::OnTaskFinished(const TaskPtr& task) {
    Lock lock(mutex_);
    running_.remove(task);
    roomCondition_.notify_one();
    if (running_.empty() && queue_.empty()) idleCondition_.notify_all();
}

void CQorvThreadPool::OnThreadEnter() {
    Lock lock(mutex_);
    ++liveThreads_;
    if (liveThreads_ == threadCount_) {
        started_ = true;
        threadCondition_.notify_all();
    }
}

void CQorvThreadPool::OnThreadLeave() {
    Lock lock(mutex_);
    // PopTask() has already lowered liveThreads_, so zero means that no worker is left to take
    // tasks, and Startup() may be used again.
    if (liveThreads_ == 0) {
        started_ = false;
        threadCondition_.notify_all();
    }
}

void CQorvThreadPool::Reset() {
    Lock lock(mutex_);
    workingThreads_ = liveThreads_ = threadCount_ = capacity_ = 0;
    killed_ = hangup_ = started_ = false;
    queue_.clear();
    running_.clear();
}

// The caller holds mutex_. Queued tasks pass through running to complete without doTask(), so
// their listeners see the usual sequence and the time fields are filled.
void CQorvThreadPool::CancelTasksLocked() {
    for (const TaskPtr& task : queue_) {
        task->CancelTask();
        try {
            task->EnterRunning();
        } catch (...) {
            logLateFailure(__FUNCTION__, __LINE__);  // the task is cancelled all the same
        }
        try {
            task->EnterComplete();
        } catch (...) {
            logLateFailure(__FUNCTION__, __LINE__);
        }
    }
    queue_.clear();
    for (const TaskPtr& task : running_) task->CancelTask();
}
