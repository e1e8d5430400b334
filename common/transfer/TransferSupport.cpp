#include "common/transfer/TransferSupport.h"

#include <mutex>

#include "common/foundation/CQorvTask.h"

namespace {
// The task's own lock covers its getter and its setter apart; this one makes the pair one step
// among the setters of first errors, which run on a transfer's pool and block threads at once.
std::mutex firstErrorLock;
}  // namespace

void setTaskErrorCode(CQorvTask* task, int code) {
    if (!task) return;
    std::lock_guard<std::mutex> guard(firstErrorLock);
    if (task->GetErrorCode() == 0) task->SetErrorCode(code);
}
