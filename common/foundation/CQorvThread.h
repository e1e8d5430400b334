/*
 * Declares the base for work that a derived class supplies in doThreadWorker(); ManualExecute()
 * calls it between the two optional hooks, and the getters report its state and error.
 */
#pragma once
// A single unit of work with its own state machine, run on the calling thread by ManualExecute.
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <string>

#include "common/foundation/FoundationExport.h"

class FOUNDATION_API CQorvThread {
public:
    // The order matters: IsCompleted() takes every value above THREAD_STATE_RUNNING as finished.
    enum THREADSTATE : int {
        THREAD_STATE_NONE = 0,
        THREAD_STATE_RUNNING = 1,
        THREAD_STATE_COMPLETED_SUCCESS = 2,
        THREAD_STATE_COMPLETED_ERROR = 3,
        THREAD_STATE_COMPLETED_CANCEL = 4,
    };

    CQorvThread();
    virtual ~CQorvThread();
    CQorvThread(const CQorvThread&) = delete;
    CQorvThread& operator=(const CQorvThread&) = delete;

    void ManualExecute();

    THREADSTATE GetThreadState();
    bool IsRunning();
    bool IsCompleted();
    bool IsCompletedWithSuccess();
    bool IsCompletedWithError();
    bool IsCompletedWithCancel();
    bool IsError();
    int GetErrorCode();
    std::string GetErrorMessage();
    bool IsStartup();
    bool IsKilled();
    uint64_t GetRuningTime() const;
    void Broadcast();

protected:
    // Reports failure through SetErrorAndMessage(); a nonzero code leads to the error state unless
    // killed_ is set.
    virtual void doThreadWorker() = 0;
    virtual void doEnterThreadWorker();
    virtual void doLeaveThreadWorker();

    void SetErrorAndMessage(int code, const std::string& message);
    // Leaves the code alone, so a message by itself doesn't make the run a failure.
    void SetErrorMessage(const std::string& message);

private:
    int errorCode_;
    std::string errorMessage_;
    boost::mutex mutex_;
    boost::condition_variable condition_;
    // True only while ManualExecute() is between its two state changes.
    bool started_;
    bool killed_;
    THREADSTATE state_;
    uint64_t startStamp_;  // monotonic milliseconds
    uint64_t runningTime_;
};
