#include "fullsave/db/DbSupport.h"

#include <sqlite3.h>

#include <cstdarg>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace Fullsave {

void logDbFailure(const std::string& module, const std::string& function, const CppSQLite3Exception* e) {
    if (e)
        CLogAssist::WriteLog(function, __LINE__, module, loglevel::kError, resultcode::kSqlFailed,
                             "SQLite DML ErrorCode: %d ErrorMessage: %s ", e->errorCode(), e->errorMessage());
    else
        CLogAssist::WriteLog(function, __LINE__, module, loglevel::kError, resultcode::kSqlFailed, "%s",
                             "the InsertSingle function occur unknown exception");
}

Transaction::Transaction(CppSQLite3DB& db) : db_(db), open_(false) {
    db_.beginTransaction();
    open_ = true;
}

Transaction::~Transaction() {
    // rollbackTransaction never throws; a failed rollback leaves nothing more to do here.
    if (open_) db_.rollbackTransaction();
}

void Transaction::commit() {
    db_.commitTransaction();
    open_ = false;
}

std::string sql(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = sqlite3_vmprintf(format, args);
    va_end(args);
    if (!text) throw CppSQLite3Exception(SQLITE_NOMEM, "out of memory");
    std::string result(text);
    sqlite3_free(text);
    return result;
}

}  // namespace Fullsave
