#pragma once
// What the transfer tables share: the page of a listing, the opening and removal of their
// database files, and the masking of secrets in log lines.
#include <cstdint>
#include <string>
#include <utility>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/SqlSupport.h"

class PrintObj;

// SQLite's result code of a constraint violation (a key that exists).
constexpr int kSqliteConstraint = 19;

// A page of a listing: (offset, count); a count of 0 or less reads every row.
typedef std::pair<int, int> TransPage;

namespace TransTables {

// Opens a transfer database (UTF-16 path) in write-ahead-log mode with normal syncs; throws as
// CppSQLite3DB::open does.
void openDatabase(CppSQLite3DB& db, const std::wstring& path);

// SQLite's companion files of a database: its write-ahead log, the log's index, its journal.
extern const wchar_t* const kCompanionSuffixes[3];

// Deletes a database file and then its companions; answers the result of deleting the database
// (0 when it did not exist).
int removeDatabaseFiles(const std::wstring& path);

// A log line's form of an upload record's userDefine ("{upload address}/{file id}"): the address
// masked as transfer addresses are, the file id kept.
std::string maskUserDefine(const std::wstring& userDefine);
// A log line's form of a share link: its code (the last path segment) and any query masked.
std::string maskShareLink(const std::wstring& link);

// The wide text as the log shows paths and names (ANSI).
std::string ansi(const std::wstring& text);

}  // namespace TransTables
