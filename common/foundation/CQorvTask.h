#pragma once
// The unit of work of CQorvThreadPool: its state machine, error code and message, a free-form key,
// time stamps of its passage through the pool, a cancel flag and an optional listener.
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <string>

#include "common/foundation/CQorvNotify.h"
#include "common/foundation/FoundationExport.h"

class FOUNDATION_API CQorvTask : public boost::enable_shared_from_this<CQorvTask> {
public:
    enum TASKSTATE : int {
        TASK_STATE_INIT = 0,
        TASK_STATE_QUEUE = 1,
        TASK_STATE_RUNNING = 2,
        TASK_STATE_COMPLETED_SUCCESS = 3,
        TASK_STATE_COMPLETED_ERROR = 4,
        TASK_STATE_COMPLETED_CANCEL = 5,
    };

    CQorvTask();
    virtual ~CQorvTask();
    CQorvTask(const CQorvTask&) = delete;
    CQorvTask& operator=(const CQorvTask&) = delete;

    virtual void doTask() = 0;

    TASKSTATE GetTaskState();
    bool IsInit();
    bool IsQueue();
    bool IsRunning();
    bool IsInPool();
    bool IsCompleted();
    bool IsCompletedWithSuccess();
    bool IsCompletedWithError();
    bool IsCompletedWithCancel();

    int GetErrorCode();
    bool IsError();
    std::string GetErrorMessage();
    // Whether the failure asks its owner to run the work again (SetErrorForRetry); an error or a
    // message set after it withdraws the request.
    bool IsRetryWanted();
    // A code of 0 also empties the message.
    void SetErrorCode(int code);

    std::string GetTaskKey();
    void SetTaskKey(const std::string& key);

    void SetTaskNotify(const boost::shared_ptr<CQorvNotify>& notify);
    boost::shared_ptr<CQorvNotify> GetTaskNotify() const;

    bool IsCancel();
    // Flags the task and sets -8023; the pool or the worker completes it.
    void CancelTask();
    // Returns once the task is neither queued nor running.
    void Wait();
    void Broadcast();
    void Signal();

    // Read these after the task has completed; they are written by the transitions.
    std::string GetTaskQueueSysBegTime() const;
    std::string GetTaskQueueSysEndTime() const;
    std::string GetTaskRunningSysBegTime() const;
    std::string GetTaskRunningSysEndTime() const;
    uint64_t GetTaskQueueTime() const;
    uint64_t GetTaskRunningTime() const;

    // Transitions; called by the pool only.
    void EnterQueue();
    void EnterRunning();
    void EnterComplete();

    // Local time in the form of strftime "%Y-%m-%d %X" in the C locale: "2015-03-07 14:05:09".
    static std::string GetSysTimeText();

protected:
    void SetErrorAndMessage(int code, const std::string& message);
    // As SetErrorAndMessage, and asks the owner to run the work again.
    void SetErrorForRetry(int code, const std::string& message);
    void SetErrorMessage(const std::string& message);

    virtual void doEnterQueue();
    virtual void doEnterRunning();
    virtual void doEnterComplete();

private:
    friend class CQorvThreadPool;

    int errorCode_;
    std::string errorMessage_;
    bool retryWanted_ = false;
    TASKSTATE state_;
    std::string taskKey_;
    bool cancel_;
    // Start of the current phase on a monotonic clock, so durations survive wall-clock changes.
    uint64_t stamp_;
    std::string queueBeginText_;
    std::string queueEndText_;
    uint64_t queueTime_;
    std::string runningBeginText_;
    std::string runningEndText_;
    uint64_t runningTime_;
    boost::shared_ptr<CQorvNotify> notify_;
    mutable boost::mutex mutex_;
    boost::condition_variable condition_;
};
