/*
 * Puts a cache class's module and its "owner::operation" text on each log line; the object holds
 * only its two pointers, so the calls depend on no order.
 */
#include "metastore/CacheLog.h"

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLite3Exception.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/SqlSupport.h"

namespace Metastore {

std::string CacheLog::function(const char* operation) const { return std::string(owner_) + "::" + operation; }

void CacheLog::failure(const char* operation, const CppSQLite3Exception& e) const {
    logSqlFailure(module_, function(operation), __LINE__, &e);
}

void CacheLog::unknown(const char* operation) const {
    // The null exception marks a failure that brought no SQLite error to report.
    logSqlFailure(module_, function(operation), __LINE__, nullptr);
}

void CacheLog::modify(const char* operation, int changed, const std::string& sql) const {
    CLogAssist::WriteLog(function(operation), __LINE__, module_, loglevel::kTrace, resultcode::kOk,
                         "iModify:%d, sqlStr:%s", changed, sql.c_str());
}

}  // namespace Metastore
