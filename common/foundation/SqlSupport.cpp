/*
 * Gives database code a scoped transaction and one common log line for failed statements. The
 * transaction keeps only a reference, so the database object must outlive it.
 */
#include "common/foundation/SqlSupport.h"

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

void logSqlFailure(const std::string& module, const std::string& function, int line,
                   const CppSQLite3Exception* failure) {
    if (failure) {
        CLogAssist::WriteLog(function, line, module, loglevel::kError, resultcode::kSqlFailed,
                             "SQLite DML ErrorCode: %d ErrorMessage: %s ", failure->errorCode(),
                             failure->errorMessage());
    } else {
        CLogAssist::WriteLog(function, line, module, loglevel::kError, resultcode::kSqlFailed, "%s",
                             "the InsertSingle function occur unknown exception");
    }
}

Transaction::Transaction(CppSQLite3DB& db) : db_(db), open_(false) {
    // If this throws, the object was never built, so no destructor runs and nothing is rolled
    // back.
    db_.beginTransaction();
    open_ = true;
}

Transaction::~Transaction() {
    // rollbackTransaction never throws; a failed rollback leaves nothing more to do here.
    if (open_) db_.rollbackTransaction();
}

void Transaction::commit() {
    // If the commit throws, open_ is still true and the destructor rolls back.
    db_.commitTransaction();
    open_ = false;
}
