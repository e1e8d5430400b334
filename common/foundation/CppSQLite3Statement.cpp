/*
 * Runs one prepared SQLite statement for its owner: parameters are bound, then execDML steps it
 * for a change or execQuery for rows, and a SQLite failure in these calls is thrown as a
 * CppSQLite3Exception. The object holds the connection, which it does not close, and the
 * statement, which its destructor finalizes unless it was handed over. Binding and execution first
 * pass through checkVM, so an empty or finalized object throws instead of giving null to SQLite.
 * Bindings survive a reset, so a later run needs only the changed ones bound again.
 */
#include "common/foundation/CppSQLite3Statement.h"

#include <sqlite3.h>

#include <string>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLite3Exception.h"
#include "common/foundation/LogLevels.h"

CppSQLite3Statement::CppSQLite3Statement() : db_(nullptr), statement_(nullptr) {}

// The source is const only in its type: its pointer is cleared so that exactly one object
// finalizes the statement. It keeps db_, so a later execDML on it fails in checkVM, not in
// checkDB.
CppSQLite3Statement::CppSQLite3Statement(const CppSQLite3Statement& other)
    : db_(other.db_), statement_(other.statement_) {
    const_cast<CppSQLite3Statement&>(other).statement_ = nullptr;
}

CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* statement)
    : db_(db), statement_(statement) {}

CppSQLite3Statement& CppSQLite3Statement::operator=(const CppSQLite3Statement& other) {
    // Without this test, assigning an object to itself would finalize the statement and then clear
    // it.
    if (this == &other) return *this;
    try {
        finalize();
    } catch (...) {
        // The old statement cannot be reported from an assignment; the new one is taken over all the same.
    }
    db_ = other.db_;
    statement_ = other.statement_;
    const_cast<CppSQLite3Statement&>(other).statement_ = nullptr;
    return *this;
}

CppSQLite3Statement::~CppSQLite3Statement() {
    try {
        finalize();
    } catch (const CppSQLite3Exception& e) {
        // A destructor cannot report it: the failure is logged once, here.
        CLogAssist::WriteLog("CppSQLite3Statement::~CppSQLite3Statement", __LINE__, "CppSQLite3",
                             loglevel::kError, e.errorCode(), "finalize failed: %s", e.errorMessage());
    } catch (...) {
        // Only SQLite's own exception can come from finalize; nothing else to report.
    }
}

void CppSQLite3Statement::checkDB() {
    if (!db_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

void CppSQLite3Statement::checkVM() {
    if (!statement_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

int CppSQLite3Statement::execDML() {
    checkDB();
    checkVM();
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_DONE) {
        // The count belongs to the connection, not to the statement, so it is read straight after
        // the step, before other SQL can replace it.
        const int changes = sqlite3_changes(db_);
        rc = sqlite3_reset(statement_);
        if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
        return changes;
    }
    // A statement that produced a row is reported with the reset's code 0.
    rc = sqlite3_reset(statement_);
    throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

// The first step is taken here, and the third argument tells the query how it ended: true without
// a row, false with the first row waiting. The statement then stays stepped, a state in which
// SQLite refuses new bindings, so reset() comes before the next bind.
CppSQLite3Query CppSQLite3Statement::execQuery() {
    checkDB();
    checkVM();
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_DONE) return CppSQLite3Query(db_, statement_, true, false);
    if (rc == SQLITE_ROW) return CppSQLite3Query(db_, statement_, false, false);
    const int resetCode = sqlite3_reset(statement_);
    throw CppSQLite3Exception(resetCode, sqlite3_errmsg(db_));
}

void CppSQLite3Statement::bind(int param, const char* value) {
    checkVM();
    const int rc = sqlite3_bind_text(statement_, param, value, -1, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding string param");
}

void CppSQLite3Statement::bind(int param, int value) {
    checkVM();
    const int rc = sqlite3_bind_int(statement_, param, value);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding int param");
}

void CppSQLite3Statement::bindInt64(int param, long long value) {
    checkVM();
    const int rc = sqlite3_bind_int64(statement_, param, static_cast<sqlite3_int64>(value));
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding int param");
}

// A long has 32 or 64 bits depending on the platform, so it takes the 64-bit path and keeps its
// full value.
void CppSQLite3Statement::bind(int param, long value) { bindInt64(param, value); }
void CppSQLite3Statement::bind(int param, long long value) { bindInt64(param, value); }

void CppSQLite3Statement::bind(int param, double value) {
    checkVM();
    const int rc = sqlite3_bind_double(statement_, param, value);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding double param");
}

void CppSQLite3Statement::bind(int param, const unsigned char* blob, int length) {
    checkVM();
    const int rc = sqlite3_bind_blob(statement_, param, blob, length, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding blob param");
}

void CppSQLite3Statement::bindNull(int param) {
    checkVM();
    const int rc = sqlite3_bind_null(statement_, param);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding NULL param");
}

void CppSQLite3Statement::bind(const char* param, const char* value) {
    bind(bindParameterIndex(param), value);
}
void CppSQLite3Statement::bind(const char* param, int value) { bind(bindParameterIndex(param), value); }
void CppSQLite3Statement::bind(const char* param, long value) { bind(bindParameterIndex(param), value); }
void CppSQLite3Statement::bind(const char* param, long long value) { bind(bindParameterIndex(param), value); }
void CppSQLite3Statement::bind(const char* param, double value) { bind(bindParameterIndex(param), value); }
void CppSQLite3Statement::bind(const char* param, const unsigned char* blob, int length) {
    bind(bindParameterIndex(param), blob, length);
}
void CppSQLite3Statement::bindNull(const char* param) { bindNull(bindParameterIndex(param)); }

int CppSQLite3Statement::bindParameterIndex(const char* param) {
    checkVM();
    // SQLite numbers parameters from 1 and answers 0 for an unknown name, so 0 can stand for a
    // null name too. In "where id = :id", ":id" gives 1, while "id" gives 0 and throws.
    const int index = param ? sqlite3_bind_parameter_index(statement_, param) : 0;
    if (index == 0) {
        const std::string text =
            std::string("Parameter '") + (param ? param : "") + "' is not valid for this statement";
        throw CppSQLite3Exception(CPPSQLITE_ERROR, text.c_str());
    }
    return index;
}

void CppSQLite3Statement::reset() {
    if (!statement_) return;
    const int rc = sqlite3_reset(statement_);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(db_ ? db_ : sqlite3_db_handle(statement_)));
}

void CppSQLite3Statement::finalize() {
    if (!statement_) return;
    // The connection is looked up first because sqlite3_db_handle needs a live statement, and the
    // error text is fetched from it after the statement is gone.
    sqlite3* db = db_ ? db_ : sqlite3_db_handle(statement_);
    const int rc = sqlite3_finalize(statement_);
    // Cleared before the throw: sqlite3_finalize reports the error of the last run but frees the
    // statement all the same, so the destructor must not finalize it again.
    statement_ = nullptr;
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db));
}
