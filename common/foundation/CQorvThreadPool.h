#pragma once
// A fixed set of worker threads behind a bounded queue of CQorvTask objects. The capacity bounds
// queued plus running tasks; a pusher blocks while the pool is full.
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <boost/thread/xtime.hpp>
#include <list>
#include <memory>
#include <vector>

#include "common/foundation/CQorvTask.h"
#include "common/foundation/FoundationExport.h"

class FOUNDATION_API CQorvThreadPool {
public:
    CQorvThreadPool();
    ~CQorvThreadPool();
    CQorvThreadPool(const CQorvThreadPool&) = delete;
    CQorvThreadPool& operator=(const CQorvThreadPool&) = delete;

    // 0, or -1 when already started or either argument is 0. The capacity is at least the count.
    int Startup(unsigned threadCount, unsigned capacity);
    // Stop, then wait until every worker thread has ended.
    void Shutdown();
    // Cancels everything and lets the workers leave; does not wait.
    void Stop();
    void WaitThreadsExit();
    void WaitForIdle();
    // 0 when queued; -1 when refused (empty pointer, pool not started, or stopped while waiting for
    // room): a refused task keeps its state and gets no callback.
    int PushTask(const boost::shared_ptr<CQorvTask>& task);
    void CancelAllTasks();
    void Broadcast();

    static boost::xtime GetAbsoluteTime(unsigned seconds);

    unsigned GetThreadsNumber();
    unsigned GetPoolCapacity();
    unsigned GetQueueTaskNumber();
    unsigned GetRunningTaskNumber();
    unsigned GetRunningThreads();
    unsigned GetWorkingThreads();
    bool IsFull();
    bool IsEmpty();
    bool IsIdle();
    bool IsStartup();
    bool IsHangup();

private:
    typedef boost::shared_ptr<CQorvTask> TaskPtr;

    bool IsKilled();
    void ThreadWorker();
    bool PopTask(TaskPtr* task);
    void RunTask(const TaskPtr& task);
    // Ends a task whose work, hook or listener threw as failed (-1), and logs it.
    void RecordTaskException(const TaskPtr& task);
    void OnTaskFinished(const TaskPtr& task);
    void OnThreadEnter();
    void OnThreadLeave();
    void Reset();
    void CancelTasksLocked();
    void JoinThreads();

    unsigned workingThreads_;
    unsigned liveThreads_;
    unsigned threadCount_;
    unsigned capacity_;
    bool killed_;
    bool hangup_;
    bool started_;
    // Joined on shutdown, so no worker outlives the pool.
    std::vector<std::unique_ptr<boost::thread>> threads_;
    boost::condition_variable threadCondition_;
    std::list<TaskPtr> queue_;
    std::list<TaskPtr> running_;
    boost::mutex mutex_;
    boost::condition_variable taskCondition_;
    boost::condition_variable roomCondition_;
    boost::condition_variable idleCondition_;
    // Serialises starting and joining, so two threads never join the same workers.
    boost::mutex lifecycleMutex_;
};
