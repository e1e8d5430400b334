#include "common/foundation/CppSQLite3DB.h"

#include <sqlite3.h>

#include <string>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

const int kDefaultBusyTimeoutMs = 60000;

std::wstring wideOf(int length, const void* text) {
    if (length <= 0 || !text) return std::wstring();
    return zplat::utf8ToWide(std::string(static_cast<const char*>(text), static_cast<size_t>(length)));
}

}  // namespace

CppSQLite3DB::CppSQLite3DB() : db_(nullptr), busyTimeoutMs_(kDefaultBusyTimeoutMs) {}

CppSQLite3DB::~CppSQLite3DB() {
    try {
        close();
    } catch (const CppSQLite3Exception& e) {
        // Statements are still open: let SQLite close the connection once they are finalised.
        CLogAssist::WriteLog("CppSQLite3DB::~CppSQLite3DB", __LINE__, "CppSQLite3", loglevel::kError,
                             e.errorCode(), "close failed, closing once the statements end: %s",
                             e.errorMessage());
        sqlite3_close_v2(db_);
        db_ = nullptr;
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

int CppSQLite3DB::pinyinCollate(void*, int lengthA, const void* a, int lengthB, const void* b) {
    // An empty text sorts before every other one; a collation must be a consistent order, or
    // indexes and sorts built on it break.
    const std::wstring left = wideOf(lengthA, a);
    const std::wstring right = wideOf(lengthB, b);
    if (left.empty() || right.empty()) return left.empty() ? (right.empty() ? 0 : -1) : 1;
    const int result = StrCmpLogicalW(left.c_str(), right.c_str());
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int CppSQLite3DB::treeCollate(void*, int lengthA, const void* a, int lengthB, const void* b) {
    const unsigned char* left = static_cast<const unsigned char*>(a);
    const unsigned char* right = static_cast<const unsigned char*>(b);
    // Byte order up to the first difference or the first zero byte.
    for (int i = 0;; ++i) {
        const unsigned char l = i < lengthA ? left[i] : 0;
        const unsigned char r = i < lengthB ? right[i] : 0;
        if (l != r) return l < r ? -1 : 1;
        if (l == 0) return 0;
    }
}

void CppSQLite3DB::open(const char* file) {
    // File names are Windows paths; in-memory and temporary databases and URIs pass unchanged.
    std::string name = file ? file : "";
    if (!name.empty() && name != ":memory:" && name.compare(0, 5, "file:") != 0) {
        std::string mapped;
        if (zplat::windowsToLinuxPath(zplat::utf8ToWide(name), mapped) != 0 || mapped.empty())
            throw CppSQLite3Exception(SQLITE_CANTOPEN, "unable to open database file");
        name = mapped;
        // Every database of the system holds the user's data (transfer addresses whose key alone
        // reaches an upload among them): private before its first byte, and its journal and
        // write-ahead files, which SQLite creates with the database's mode, with it. A link (or
        // anything but a file) in a database's place is not opened.
        if (!zplat::createOwnerOnlyFileAt(name) && GetLastError() == ERROR_ACCESS_DENIED)
            throw CppSQLite3Exception(SQLITE_CANTOPEN, "the database file cannot be made private");
    }
    // Serialized mode: some owners let a reader share the connection with a locked writer.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (name.compare(0, 5, "file:") == 0) flags |= SQLITE_OPEN_URI;
    int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_create_collation(db_, "PINYIN", SQLITE_UTF8, nullptr, &pinyinCollate);
    if (rc == SQLITE_OK) rc = sqlite3_create_collation(db_, "TREE", SQLITE_UTF8, nullptr, &treeCollate);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, db_ ? sqlite3_errmsg(db_) : "");
    setBusyTimeout(busyTimeoutMs_);
}

void CppSQLite3DB::close() {
    if (!db_) return;
    if (sqlite3_close(db_) != SQLITE_OK)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Unable to close database");
    db_ = nullptr;
}

void CppSQLite3DB::checkDB() {
    if (!db_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

sqlite3_stmt* CppSQLite3DB::compile(const char* sql) {
    checkDB();
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
    return statement;
}

bool CppSQLite3DB::isSerialized() {
    // SQLite hands out a connection mutex only in serialized mode.
    return db_ != nullptr && sqlite3_db_mutex(db_) != nullptr;
}

bool CppSQLite3DB::tableExists(const char* table) {
    // The name is bound, never pasted into the SQL text.
    CppSQLite3Statement statement =
        compileStatement("select count(*) from sqlite_master where type='table' and name=?");
    statement.bind(1, table ? table : "");
    CppSQLite3Query query = statement.execQuery();
    const bool exists = !query.eof() && query.getIntField(0) > 0;
    query.finalize();
    return exists;
}

int CppSQLite3DB::execDML(const char* sql) {
    checkDB();
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, error, true);
    return sqlite3_changes(db_);
}

CppSQLite3Query CppSQLite3DB::execQuery(const char* sql) {
    checkDB();
    sqlite3_stmt* statement = compile(sql);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return CppSQLite3Query(db_, statement, true);
    if (rc == SQLITE_ROW) return CppSQLite3Query(db_, statement, false);
    const int finalizeCode = sqlite3_finalize(statement);
    throw CppSQLite3Exception(finalizeCode, sqlite3_errmsg(db_));
}

int CppSQLite3DB::execScalar(const char* sql, int nullValue) {
    CppSQLite3Query query = execQuery(sql);
    if (query.eof() || query.numFields() < 1)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query");
    return query.getIntField(0, nullValue);
}

CppSQLite3Table CppSQLite3DB::getTable(const char* sql) {
    checkDB();
    char** results = nullptr;
    int rows = 0;
    int columns = 0;
    char* error = nullptr;
    const int rc = sqlite3_get_table(db_, sql, &results, &rows, &columns, &error);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, error, true);
    return CppSQLite3Table(results, rows, columns);
}

CppSQLite3Statement CppSQLite3DB::compileStatement(const char* sql) {
    checkDB();
    return CppSQLite3Statement(db_, compile(sql));
}

int CppSQLite3DB::beginTransaction() { return execDML("begin transaction;"); }

int CppSQLite3DB::commitTransaction() { return execDML("commit transaction;"); }

int CppSQLite3DB::rollbackTransaction() {
    try {
        return execDML("rollback transaction;");
    } catch (const CppSQLite3Exception& e) {
        CLogAssist::WriteLog("CppSQLite3DB::rollbackTransaction", __LINE__, "CppSQLite3", loglevel::kError,
                             e.errorCode(), "rollback failed: %s", e.errorMessage());
        return 1;
    } catch (...) {
        return 1;
    }
}

int64_t CppSQLite3DB::lastRowId() { return sqlite3_last_insert_rowid(db_); }

void CppSQLite3DB::interrupt() { sqlite3_interrupt(db_); }

void CppSQLite3DB::setBusyTimeout(int milliseconds) {
    // Kept for the next open when no connection is open yet.
    busyTimeoutMs_ = milliseconds;
    if (db_) sqlite3_busy_timeout(db_, busyTimeoutMs_);
}

bool CppSQLite3DB::IsAutoCommitOn() {
    checkDB();
    return sqlite3_get_autocommit(db_) != 0;
}

const char* CppSQLite3DB::SQLiteVersion() { return SQLITE_VERSION; }
const char* CppSQLite3DB::SQLiteHeaderVersion() { return SQLITE_VERSION; }
const char* CppSQLite3DB::SQLiteLibraryVersion() { return sqlite3_libversion(); }
int CppSQLite3DB::SQLiteLibraryVersionNumber() { return sqlite3_libversion_number(); }
