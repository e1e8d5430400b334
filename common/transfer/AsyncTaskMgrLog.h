#pragma once
// What the two halves of the transfer manager share: its log line and its codes.
#include <string>

#include "common/foundation/CLogAssist.h"

namespace asynctask {

constexpr int kLogError = 300;
constexpr int kLogEvent = 500;
constexpr int kFailed = -1;
constexpr int kInvalid = -1000;
constexpr int kNoMemory = -9201;
constexpr int kNoRow = -9301;
constexpr int kExists = -9302;
constexpr int kNotFound = -9009;

template <typename... Args>
void log(const char* operation, int line, int level, int code, const char* format, Args... args) {
    CLogAssist::WriteLog(std::string("AsyncTaskMgrImpl::") + operation, line, "AsyncTaskMgr", level, code,
                         format, args...);
}

}  // namespace asynctask
