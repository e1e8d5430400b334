#pragma once
// What the backup databases share in running their statements: a body whose failure is logged
// and turned into a result, and statement formatting.
#include <string>

#include "common/foundation/CppSQLite3Buffer.h"
#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/SqlSupport.h"

namespace Fullsave {

// Runs body() and turns any exception into `failure` after logging it.
template <class Result, class Body>
Result runLogged(const std::string& module, const std::string& function, Result failure, Body&& body) {
    try {
        return body();
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure(module, function, __LINE__, &e);
    } catch (...) {
        logSqlFailure(module, function, __LINE__, nullptr);
    }
    return failure;
}

// A statement formatted with SQLite's own formatter ("%d", "%lld", "%s", "%%").
std::string sql(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Fullsave
