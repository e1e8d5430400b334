#pragma once
// What the transfer tables share: the page of a listing, the failure log lines, a transaction that
// rolls back unless committed, and the masking of secrets in log lines.
#include <cstdint>
#include <string>
#include <utility>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

class PrintObj;

// SQLite's result code of a constraint violation (a key that exists).
constexpr int kSqliteConstraint = 19;

// A page of a listing: (offset, count); a count of 0 or less reads every row.
typedef std::pair<int, int> TransPage;

namespace TransTables {

// Logs a statement's failure at ERROR with -9300: SQLite's code and message, or, for any other
// exception (null), that an unknown exception occurred.
void logFailure(const std::string& module, const std::string& function, int line,
                const CppSQLite3Exception* failure);

// Opens a transfer database (UTF-16 path) in write-ahead-log mode with normal syncs; throws as
// CppSQLite3DB::open does.
void openDatabase(CppSQLite3DB& db, const std::wstring& path);

// SQLite's companion files of a database: its write-ahead log, the log's index, its journal.
extern const wchar_t* const kCompanionSuffixes[3];

// Deletes a database file and then its companions; answers the result of deleting the database
// (0 when it did not exist).
int removeDatabaseFiles(const std::wstring& path);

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

// A log line's form of an upload record's userDefine ("{upload address}/{file id}"): the address
// masked as transfer addresses are, the file id kept.
std::string maskUserDefine(const std::wstring& userDefine);
// A log line's form of a share link: its code (the last path segment) and any query masked.
std::string maskShareLink(const std::wstring& link);

// The wide text as the log shows paths and names (ANSI).
std::string ansi(const std::wstring& text);

}  // namespace TransTables
