/*
 * Opens, creates, counts and closes the SQLite stores behind the caches, with exceptions as the
 * way database failures travel. The free functions let them pass, closeStore excepted, and CacheDb
 * turns them into result codes through attempt. openCache has to succeed before modify can do
 * anything, because modify runs under locked, which refuses while ready_ is false.
 */
#include "metastore/CacheStore.h"

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/Utility.h"

namespace Metastore {

void openStore(CppSQLite3DB& db, const std::wstring& folder, const std::wstring& path) {
    createOwnerOnlyDirectories(folder);
    db.open(wstringToUtf8(path).c_str());
}

void openUserStore(CppSQLite3DB& db, const std::wstring& userFolder, const char* fileName) {
    openStore(db, userFolder, userFolder + L"\\" + utf8ToWString(fileName));
}

void closeStore(CppSQLite3DB& db) noexcept {
    try {
        db.close();
    } catch (...) {
        // SQLite frees the connection whatever close says; the caller cannot do more (noexcept).
    }
}

void createIndex(CppSQLite3DB& db, const char* index, const char* table, const char* column) {
    db.execDML(formatString("CREATE INDEX %s ON %s(%s);", index, table, column).c_str());
}

// With offset 100 and limit 50, a page of 20 rows gives 120 without a query. An empty page past
// offset 0 proves nothing, as the offset may lie beyond the last row, so that case is counted.
void pageTotal(CppSQLite3DB& db, const char* table, const std::string& selection, int64_t offset,
               int32_t limit, size_t pageRows, int64_t& total) {
    // Rows the caller's list already held belong to no page and never count.
    if (limit != 0 && pageRows < static_cast<unsigned>(limit) && (pageRows > 0 || offset == 0)) {
        total = offset + static_cast<int64_t>(pageRows);
        return;
    }
    CppSQLite3Query count =
        db.execQuery(formatString("SELECT COUNT(1) FROM %s %s", table, selection.c_str()).c_str());
    if (!count.eof()) total = count.getInt64Field(0, 0);
}

bool createTable(CppSQLite3DB& db, const char* table, const std::string& createSql, const char* index,
                 const char* indexColumn) {
    if (db.tableExists(table)) return false;
    db.execDML(createSql.c_str());
    // The statement has no IF NOT EXISTS and would throw for an existing index, so it stays behind
    // the table check.
    createIndex(db, index, table, indexColumn);
    return true;
}

CacheDb::~CacheDb() {
    boost::mutex::scoped_lock lock(mutex_);
    closeStore(db_);
}

void CacheDb::openCache(const char* operation, const std::wstring& userFolder, const char* fileName,
                        const std::function<void()>& create) {
    attempt(operation, [&] {
        openUserStore(db_, userFolder, fileName);
        // create has to use db_ directly: ready_ is still false here, so locked and modify would
        // refuse.
        create();
        ready_ = true;
        return 0;
    });
}

int CacheDb::modify(const char* operation, const std::string& sql) {
    return locked(operation, [&] {
        const int changed = db_.execDML(sql.c_str());
        log_.modify(operation, changed, sql);
        return 0;
    });
}

int fetchAllPages(const std::function<int(int64_t, size_t&, int64_t&)>& fetchPage) {
    for (int64_t offset = 0;;) {
        size_t added = 0;
        int64_t total = 0;
        const int result = fetchPage(offset, added, total);
        if (result != 0) return result;
        offset += static_cast<int64_t>(added);
        // An empty page ends the loop even below total, or the same offset would be asked for
        // again.
        if (added == 0 || offset >= total) return 0;
    }
}

std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace Metastore
