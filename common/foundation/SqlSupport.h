#pragma once
// What every database of the program shares in running statements: a transaction that rolls back
// unless committed, and the log line of a statement that failed.
#include <string>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/FoundationExport.h"

// Logs a statement's failure at ERROR with -9300: SQLite's code and message, or, for any other
// exception (null), that an unknown exception occurred.
FOUNDATION_API void logSqlFailure(const std::string& module, const std::string& function, int line,
                                  const CppSQLite3Exception* failure);

// "begin transaction;" now, "rollback transaction;" when the scope ends before commit().
class FOUNDATION_API Transaction {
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
