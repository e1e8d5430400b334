/*
 * Carries a task from its initial state through queued and running to one of three final states,
 * with the pool calling EnterQueue(), EnterRunning() and EnterComplete() in that order. Each
 * transition changes state, texts and stamps under mutex_, wakes the waiters, then calls the
 * virtual hook and the listener with that lock released. Errors and the cancel flag may be set
 * from other threads meanwhile; they affect the state only when EnterComplete() picks the outcome.
 */
#include "common/foundation/CQorvTask.h"

#include <cstdio>

#include "platform/clock/Clock.h"

namespace {

typedef boost::unique_lock<boost::mutex> Lock;

// The monotonic tick count, so that durations stay right when the wall clock is set back.
uint64_t monotonicMilliseconds() { return GetTickCount64(); }

// Unsigned subtraction would wrap to a huge number if the stamp lay after now, so that case counts
// as 0.
uint64_t elapsedSince(uint64_t stamp) {
    const uint64_t now = monotonicMilliseconds();
    return now >= stamp ? now - stamp : 0;
}

}  // namespace

CQorvTask::CQorvTask()
    : errorCode_(0),
      state_(TASK_STATE_INIT),
      cancel_(false),
      stamp_(monotonicMilliseconds()),
      queueTime_(0),
      runningTime_(0) {}

CQorvTask::~CQorvTask() {}

std::string CQorvTask::GetSysTimeText() {
    SYSTEMTIME local = {};
    {
        // The C library's time-zone set-up behind the local time is not safe to enter from several
        // threads at once; workers stamp their tasks concurrently.
        static boost::mutex localTimeMutex;
        boost::lock_guard<boost::mutex> lock(localTimeMutex);
        GetLocalTime(&local);
    }
    char text[64] = {0};
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", unsigned(local.wYear),
                  unsigned(local.wMonth), unsigned(local.wDay), unsigned(local.wHour),
                  unsigned(local.wMinute), unsigned(local.wSecond));
    return text;
}

CQorvTask::TASKSTATE CQorvTask::GetTaskState() {
    Lock lock(mutex_);
    return state_;
}

bool CQorvTask::IsInit() { return GetTaskState() == TASK_STATE_INIT; }
bool CQorvTask::IsQueue() { return GetTaskState() == TASK_STATE_QUEUE; }
bool CQorvTask::IsRunning() { return GetTaskState() == TASK_STATE_RUNNING; }
bool CQorvTask::IsInPool() {
    const TASKSTATE s = GetTaskState();
    return s == TASK_STATE_QUEUE || s == TASK_STATE_RUNNING;
}
// Relies on the enum order: the three completed states, 3 to 5, are the ones above
// TASK_STATE_RUNNING (2).
bool CQorvTask::IsCompleted() { return GetTaskState() > TASK_STATE_RUNNING; }
bool CQorvTask::IsCompletedWithSuccess() { return GetTaskState() == TASK_STATE_COMPLETED_SUCCESS; }
bool CQorvTask::IsCompletedWithError() { return GetTaskState() == TASK_STATE_COMPLETED_ERROR; }
bool CQorvTask::IsCompletedWithCancel() { return GetTaskState() == TASK_STATE_COMPLETED_CANCEL; }

int CQorvTask::GetErrorCode() {
    Lock lock(mutex_);
    return errorCode_;
}

bool CQorvTask::IsError() { return GetErrorCode() != 0; }

std::string CQorvTask::GetErrorMessage() {
    Lock lock(mutex_);
    return errorMessage_;
}

bool CQorvTask::IsRetryWanted() {
    Lock lock(mutex_);
    return retryWanted_;
}

void CQorvTask::SetErrorAndMessage(int code, const std::string& message) {
    Lock lock(mutex_);
    errorCode_ = code;
    errorMessage_ = message;
    retryWanted_ = false;
}

void CQorvTask::SetErrorForRetry(int code, const std::string& message) {
    Lock lock(mutex_);
    errorCode_ = code;
    errorMessage_ = message;
    retryWanted_ = true;
}

void CQorvTask::SetErrorMessage(const std::string& message) {
    Lock lock(mutex_);
    errorMessage_ = message;
    retryWanted_ = false;
}

// A nonzero code leaves the message as it was.
void CQorvTask::SetErrorCode(int code) {
    Lock lock(mutex_);
    errorCode_ = code;
    if (code == 0) {
        errorMessage_.clear();
        retryWanted_ = false;
    }
}

std::string CQorvTask::GetTaskKey() {
    Lock lock(mutex_);
    return taskKey_;
}

void CQorvTask::SetTaskKey(const std::string& key) {
    Lock lock(mutex_);
    taskKey_ = key;
}

void CQorvTask::SetTaskNotify(const boost::shared_ptr<CQorvNotify>& notify) {
    Lock lock(mutex_);
    notify_ = notify;
}

boost::shared_ptr<CQorvNotify> CQorvTask::GetTaskNotify() const {
    Lock lock(mutex_);
    return notify_;
}

bool CQorvTask::IsCancel() {
    Lock lock(mutex_);
    return cancel_;
}

// The state stays as it is, so waiters woken here go back to sleep until EnterComplete() runs. No
// method lowers cancel_, so a cancelled task stays cancelled, and running work ends early only if
// doTask() looks at IsCancel().
void CQorvTask::CancelTask() {
    Lock lock(mutex_);
    cancel_ = true;
    errorCode_ = -8023;
    errorMessage_ = "user interrupt the task";
    condition_.notify_all();
}

// The loop rechecks the state after each wake-up, since CancelTask(), Broadcast() and
// EnterRunning() also wake it. A task that was never queued returns at once, and the return may
// come before the completion hook and listener have run.
void CQorvTask::Wait() {
    Lock lock(mutex_);
    while (state_ == TASK_STATE_QUEUE || state_ == TASK_STATE_RUNNING) condition_.wait(lock);
}

void CQorvTask::Broadcast() { condition_.notify_all(); }
void CQorvTask::Signal() { condition_.notify_one(); }

std::string CQorvTask::GetTaskQueueSysBegTime() const {
    Lock lock(mutex_);
    return queueBeginText_;
}
std::string CQorvTask::GetTaskQueueSysEndTime() const {
    Lock lock(mutex_);
    return queueEndText_;
}
std::string CQorvTask::GetTaskRunningSysBegTime() const {
    Lock lock(mutex_);
    return runningBeginText_;
}
std::string CQorvTask::GetTaskRunningSysEndTime() const {
    Lock lock(mutex_);
    return runningEndText_;
}
uint64_t CQorvTask::GetTaskQueueTime() const {
    Lock lock(mutex_);
    return queueTime_;
}
uint64_t CQorvTask::GetTaskRunningTime() const {
    Lock lock(mutex_);
    return runningTime_;
}

void CQorvTask::EnterQueue() {
    boost::shared_ptr<CQorvNotify> notify;
    {
        Lock lock(mutex_);
        state_ = TASK_STATE_QUEUE;
        queueBeginText_ = GetSysTimeText();
        stamp_ = monotonicMilliseconds();
        // Copied under the lock, so that a concurrent SetTaskNotify() can't release the listener
        // during the call below.
        notify = notify_;
        condition_.notify_all();
    }
    doEnterQueue();
    // With a listener set, the task must already be owned by a boost::shared_ptr, which
    // shared_from_this() needs.
    if (notify) notify->TaskQueueNotify(shared_from_this());
}

void CQorvTask::EnterRunning() {
    boost::shared_ptr<CQorvNotify> notify;
    {
        Lock lock(mutex_);
        state_ = TASK_STATE_RUNNING;
        // Has to read stamp_ before it is restarted below: queued at 1000 and started at 1250
        // gives queueTime_ 250, and completion at 1900 then gives runningTime_ 650.
        queueTime_ = elapsedSince(stamp_);
        queueEndText_ = GetSysTimeText();
        runningBeginText_ = queueEndText_;
        stamp_ = monotonicMilliseconds();
        notify = notify_;
        condition_.notify_all();
    }
    doEnterRunning();
    if (notify) notify->TaskRunningNotify(shared_from_this());
}

void CQorvTask::EnterComplete() {
    boost::shared_ptr<CQorvNotify> notify;
    {
        Lock lock(mutex_);
        // Cancel is tested first, so a task cancelled late in its work ends as cancelled whatever
        // error code it has set since.
        if (cancel_)
            state_ = TASK_STATE_COMPLETED_CANCEL;
        else if (errorCode_ != 0)
            state_ = TASK_STATE_COMPLETED_ERROR;
        else
            state_ = TASK_STATE_COMPLETED_SUCCESS;
        runningEndText_ = GetSysTimeText();
        runningTime_ = elapsedSince(stamp_);
        notify = notify_;
        condition_.notify_all();
    }
    doEnterComplete();
    if (notify) notify->TaskCompleteNotify(shared_from_this());
}

void CQorvTask::doEnterQueue() {}
void CQorvTask::doEnterRunning() {}
void CQorvTask::doEnterComplete() {}
