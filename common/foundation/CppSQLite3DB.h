#pragma once
// A connection to one SQLite database. Every connection waits up to 60 s for a locked database and
// knows the collations "PINYIN" (names as the shell sorts them, digits by value) and "TREE" (bytes).
// Connections are opened in SQLite's serialized mode, so threads may share one.
// Failures are thrown as CppSQLite3Exception.
#include <cstdint>

#include "common/foundation/CppSQLite3Exception.h"
#include "common/foundation/CppSQLite3Query.h"
#include "common/foundation/CppSQLite3Statement.h"
#include "common/foundation/CppSQLite3Table.h"
#include "common/foundation/FoundationExport.h"

class FOUNDATION_API CppSQLite3DB {
public:
    CppSQLite3DB();
    virtual ~CppSQLite3DB();

    // A UTF-8 file name; the file is created when missing.
    void open(const char* file);
    void close();

    // True when the open connection serialises statements that several threads run on it.
    bool isSerialized();

    bool tableExists(const char* table);
    // The rows changed by the last statement of the text.
    int execDML(const char* sql);
    CppSQLite3Query execQuery(const char* sql);
    int execScalar(const char* sql, int nullValue = 0);
    CppSQLite3Table getTable(const char* sql);
    CppSQLite3Statement compileStatement(const char* sql);

    int beginTransaction();
    int commitTransaction();
    // 1 when there was nothing to roll back; never throws.
    int rollbackTransaction();

    int64_t lastRowId();
    void interrupt();
    void setBusyTimeout(int milliseconds);
    bool IsAutoCommitOn();

    static const char* SQLiteVersion();
    static const char* SQLiteHeaderVersion();
    static const char* SQLiteLibraryVersion();
    static int SQLiteLibraryVersionNumber();

    // The comparisons behind the two collations, as SQLite calls them.
    static int pinyinCollate(void* context, int lengthA, const void* a, int lengthB, const void* b);
    static int treeCollate(void* context, int lengthA, const void* a, int lengthB, const void* b);

private:
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    void checkDB();
    sqlite3_stmt* compile(const char* sql);

    sqlite3* db_;
    int busyTimeoutMs_;
};
