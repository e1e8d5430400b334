#pragma once
// What the caches share about their SQLite files: opening one (its folder made first), creating a
// table with its index when the file has none, the pieces of SQL text they all build, and the
// store each share and message cache holds (CacheDb) with the skeleton of its operations.
#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/ResultCodes.h"
#include "metastore/CacheLog.h"

namespace Metastore {

// Makes the folder when missing and opens the file at path. Throws what the database throws.
void openStore(CppSQLite3DB& db, const std::wstring& folder, const std::wstring& path);
// The file named fileName (UTF-8) in the user's folder.
void openUserStore(CppSQLite3DB& db, const std::wstring& userFolder, const char* fileName);

// Closes the file; a failure to close is no failure of the destructor that asks.
void closeStore(CppSQLite3DB& db) noexcept;

// "CREATE INDEX <index> ON <table>(<column>);"
void createIndex(CppSQLite3DB& db, const char* index, const char* table, const char* column);
// Runs the creation statement and makes the index when the table is missing; true when it was.
bool createTable(CppSQLite3DB& db, const char* table, const std::string& createSql, const char* index,
                 const char* indexColumn);

// The number of rows of table matching selection ("WHERE ..." or empty), for a page read at offset
// with at most limit rows (0: no limit) that gave pageRows of them. A short page is the last one,
// so the rows before it and its own are every match and nothing is counted; otherwise the table
// is asked. total stays as it was when the count gives no row. Throws what the database throws.
void pageTotal(CppSQLite3DB& db, const char* table, const std::string& selection, int64_t offset,
               int32_t limit, size_t pageRows, int64_t& total);

// ASCII letters in upper case, every other byte as it was: an order direction the same whatever
// locale the process runs in.
std::string upperAscii(std::string text);

// A cache's SQLite file as the share and message caches hold it: the connection, the lock that
// keeps its statements one at a time (a cache's refresh worker shares the connection), whether
// the file opened, and the log lines of the class. Every operation runs through attempt or
// modify: a failed statement is logged under the operation's name and becomes kSqlFailed.
class CacheDb {
protected:
    explicit CacheDb(const CacheLog& log) : log_(log) {}
    // Closes the file under the lock, after the class's own destructor has stopped its worker.
    ~CacheDb();
    CacheDb(const CacheDb&) = delete;
    CacheDb& operator=(const CacheDb&) = delete;

    // Opens fileName in the user's folder and has create make what the file lacks; the store is
    // ready once both worked. A failure is logged under operation and leaves every operation
    // failing.
    void openCache(const char* operation, const std::wstring& userFolder, const char* fileName,
                   const std::function<void()>& create);

    // Runs body (the caller holds the lock where it needs it): body's result, or failed once a
    // statement failed (logged under operation).
    template <typename Result, typename Body>
    Result attemptOr(const char* operation, Result failed, Body&& body) const {
        try {
            return body();
        } catch (const CppSQLite3Exception& e) {
            log_.failure(operation, e);
        } catch (...) {
            log_.unknown(operation);
        }
        return failed;
    }
    template <typename Body>
    int attempt(const char* operation, Body&& body) const {
        return attemptOr(operation, static_cast<int>(resultcode::kSqlFailed), body);
    }
    // The same under the lock, and failed without running body when the file is not open.
    template <typename Result, typename Body>
    Result lockedOr(const char* operation, Result failed, Body&& body) {
        boost::mutex::scoped_lock lock(mutex_);
        if (!ready_) return failed;
        return attemptOr(operation, failed, body);
    }
    template <typename Body>
    int locked(const char* operation, Body&& body) {
        return lockedOr(operation, static_cast<int>(resultcode::kSqlFailed), body);
    }
    // One changing statement under the lock, logged with the rows it changed: 0 or kSqlFailed.
    int modify(const char* operation, const std::string& sql);

    const CacheLog& log_;
    boost::mutex mutex_;
    CppSQLite3DB db_;
    bool ready_ = false;
};

// Every page of a server list: fetchPage(offset, added, total) asks for the page at offset and
// tells how many entries it added and the server's total; a non-zero result ends the fetch with
// it. A server may hand out shorter pages than asked: the next page starts after what came, and
// the fetch ends at an empty page or once the total is reached.
int fetchAllPages(const std::function<int(int64_t offset, size_t& added, int64_t& total)>& fetchPage);

// The ids separated by commas, for "IN(...)".
template <typename Ids>
std::string joinIds(const Ids& ids) {
    std::string text;
    for (int64_t id : ids) {
        if (!text.empty()) text += ",";
        text += std::to_string(id);
    }
    return text;
}

}  // namespace Metastore
