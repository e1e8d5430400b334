#pragma once
// What the caches share about their SQLite files: opening one (its folder made first), creating a
// table with its index when the file has none, and the pieces of SQL text they all build.
#include <cstdint>
#include <string>

class CppSQLite3DB;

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
