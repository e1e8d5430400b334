/*
 * Turns a body writer's failure into one error log line and a fixed result. The writer's own code
 * goes only to the log; the caller gets kBodyNotBuilt whatever it was.
 */
#include "cloudwire/client/FailureLog.h"

#include <cstring>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace {

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

}  // namespace

int buildFailure(const char* function, const char* what, int code, const char* file, int line) {
    CLogAssist::WriteLog(function, line, "RestClient", loglevel::kError, code, "%s (%s)", what,
                         baseName(file));
    return resultcode::kBodyNotBuilt;
}
