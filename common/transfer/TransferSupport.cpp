#include "common/transfer/TransferSupport.h"

#include <algorithm>
#include <mutex>

#include "cloudwire/model/Configure.h"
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

bool readInt64(const std::wstring& text, int64_t& out) {
    if (text.empty() || text.size() > 20) return false;
    size_t at = (text[0] == L'-' || text[0] == L'+') ? 1 : 0;
    if (at == text.size()) return false;
    for (size_t i = at; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
    }
    try {
        out = std::stoll(std::wstring(text));
    } catch (...) {
        return false;
    }
    return true;
}

void applyTransferDefaults(Configure& settings) {
    if (settings.MinPartSize <= 0) settings.MinPartSize = 5242880;
    if (settings.MaxPartSize < settings.MinPartSize) settings.MaxPartSize = std::max<int64_t>(524288000, settings.MinPartSize);
    if (settings.BigFileSize <= 0) settings.BigFileSize = 104857600;
    if (settings.MaxPartCount <= 0) settings.MaxPartCount = 10000;
    if (settings.MultiThreadsSpeedLimit <= 0) settings.MultiThreadsSpeedLimit = 1048576;
    if (settings.Algorithm != 0 && settings.Algorithm != 1) settings.Algorithm = 1;
}
