#pragma once
// What the backup databases share in running their statements: the failure log line, a
// transaction that rolls back unless committed, and statement formatting.
#include <string>

#include "common/foundation/CppSQLite3Buffer.h"
#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/ResultCodes.h"

namespace Fullsave {

// Logs the failure of an operation at ERROR with -9300: the SQLite layer's code and text, or, for
// any other exception (null), that an unknown exception occurred.
void logDbFailure(const std::string& module, const std::string& function, const CppSQLite3Exception* e);

// Runs body() and turns any exception into `failure` after logging it.
template <class Result, class Body>
Result runLogged(const std::string& module, const std::string& function, Result failure, Body&& body) {
    try {
        return body();
    } catch (const CppSQLite3Exception& e) {
        logDbFailure(module, function, &e);
    } catch (...) {
        logDbFailure(module, function, nullptr);
    }
    return failure;
}

// "begin transaction;" now, "rollback transaction;" when the scope ends before commit().
class Transaction {
public:
    explicit Transaction(CppSQLite3DB& db);
    ~Transaction();
    void commit();

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    CppSQLite3DB& db_;
    bool open_;
};

// A statement formatted with SQLite's own formatter ("%d", "%lld", "%s", "%%").
std::string sql(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Fullsave
