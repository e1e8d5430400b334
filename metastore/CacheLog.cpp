#include "metastore/CacheLog.h"

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLite3Exception.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace Metastore {

std::string CacheLog::function(const char* operation) const { return std::string(owner_) + "::" + operation; }

void CacheLog::failure(const char* operation, const CppSQLite3Exception& e) const {
    CLogAssist::WriteLog(function(operation), __LINE__, module_, loglevel::kError, resultcode::kSqlFailed,
                         "SQLite DML ErrorCode: %d ErrorMessage: %s ", e.errorCode(), e.errorMessage());
}

void CacheLog::unknown(const char* operation) const {
    CLogAssist::WriteLog(function(operation), __LINE__, module_, loglevel::kError, resultcode::kSqlFailed,
                         "%s", "the InsertSingle function occur unknown exception");
}

void CacheLog::modify(const char* operation, int changed, const std::string& sql) const {
    CLogAssist::WriteLog(function(operation), __LINE__, module_, loglevel::kTrace, 0, "iModify:%d, sqlStr:%s",
                         changed, sql.c_str());
}

}  // namespace Metastore
