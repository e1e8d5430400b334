/*
 * Runs doThreadWorker() on the caller's thread, between an enter and a leave hook, and turns the
 * outcome into a final state. ManualExecute() holds mutex_ only around the state changes, so the
 * hooks and the worker may call the getters and SetErrorAndMessage() without blocking themselves.
 */
#include "common/foundation/CQorvThread.h"

#include "platform/clock/Clock.h"

namespace {

typedef boost::unique_lock<boost::mutex> Lock;

uint64_t monotonicMilliseconds() { return GetTickCount64(); }

}  // namespace

CQorvThread::CQorvThread()
    : errorCode_(0),
      started_(false),
      killed_(false),
      state_(THREAD_STATE_NONE),
      startStamp_(0),
      runningTime_(0) {}

CQorvThread::~CQorvThread() {}

void CQorvThread::ManualExecute() {
    {
        Lock lock(mutex_);
        state_ = THREAD_STATE_RUNNING;
        started_ = true;
        condition_.notify_all();
    }
    // The measured time covers both hooks as well as the worker, as it is taken again after
    // doLeaveThreadWorker().
    startStamp_ = monotonicMilliseconds();
    doEnterThreadWorker();
    doThreadWorker();
    {
        Lock lock(mutex_);
        // killed_ wins over an error code; without either the run counts as a success.
        if (killed_)
            state_ = THREAD_STATE_COMPLETED_CANCEL;
        else if (errorCode_ != 0)
            state_ = THREAD_STATE_COMPLETED_ERROR;
        else
            state_ = THREAD_STATE_COMPLETED_SUCCESS;
        started_ = false;
        // Raised after the state was chosen, so it doesn't affect this run's outcome, yet
        // IsKilled() answers true once a run has finished.
        killed_ = true;
        condition_.notify_all();
    }
    // Called with the final state already visible, so a getter used in the hook reports the run as
    // completed.
    doLeaveThreadWorker();
    const uint64_t now = monotonicMilliseconds();
    runningTime_ = now >= startStamp_ ? now - startStamp_ : 0;
}

CQorvThread::THREADSTATE CQorvThread::GetThreadState() {
    Lock lock(mutex_);
    return state_;
}
bool CQorvThread::IsRunning() { return GetThreadState() == THREAD_STATE_RUNNING; }
bool CQorvThread::IsCompleted() { return GetThreadState() > THREAD_STATE_RUNNING; }
bool CQorvThread::IsCompletedWithSuccess() { return GetThreadState() == THREAD_STATE_COMPLETED_SUCCESS; }
bool CQorvThread::IsCompletedWithError() { return GetThreadState() == THREAD_STATE_COMPLETED_ERROR; }
bool CQorvThread::IsCompletedWithCancel() { return GetThreadState() == THREAD_STATE_COMPLETED_CANCEL; }
bool CQorvThread::IsError() { return GetErrorCode() != 0; }
int CQorvThread::GetErrorCode() {
    Lock lock(mutex_);
    return errorCode_;
}
std::string CQorvThread::GetErrorMessage() {
    Lock lock(mutex_);
    return errorMessage_;
}
bool CQorvThread::IsStartup() {
    Lock lock(mutex_);
    return started_;
}
bool CQorvThread::IsKilled() {
    Lock lock(mutex_);
    return killed_;
}
// Stays 0 until the first ManualExecute() is about to return.
uint64_t CQorvThread::GetRuningTime() const { return runningTime_; }
void CQorvThread::Broadcast() { condition_.notify_all(); }

void CQorvThread::SetErrorAndMessage(int code, const std::string& message) {
    Lock lock(mutex_);
    errorCode_ = code;
    errorMessage_ = message;
}
void CQorvThread::SetErrorMessage(const std::string& message) {
    Lock lock(mutex_);
    errorMessage_ = message;
}

void CQorvThread::doEnterThreadWorker() {}
void CQorvThread::doLeaveThreadWorker() {}
