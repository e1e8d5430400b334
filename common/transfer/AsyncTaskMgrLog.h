#pragma once
// What the two halves of the transfer manager share: its log line.
#include <string>

#include "common/foundation/CLogAssist.h"

namespace asynctask {

template <typename... Args>
void log(const char* operation, int line, int level, int code, const char* format, Args... args) {
    CLogAssist::WriteLog(std::string("AsyncTaskMgrImpl::") + operation, line, "AsyncTaskMgr", level, code,
                         format, args...);
}

}  // namespace asynctask
