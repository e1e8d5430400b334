#pragma once
// A prepared statement with parameters. Bound texts and blobs are copied at once, so outside text
// never becomes part of the SQL itself. Copying hands the statement over.
#include "common/foundation/CppSQLite3Query.h"
#include "common/foundation/FoundationExport.h"

class FOUNDATION_API CppSQLite3Statement {
public:
    CppSQLite3Statement();
    CppSQLite3Statement(const CppSQLite3Statement& other);
    CppSQLite3Statement(sqlite3* db, sqlite3_stmt* statement);
    CppSQLite3Statement& operator=(const CppSQLite3Statement& other);
    virtual ~CppSQLite3Statement();

    // The rows changed; the statement is reset afterwards.
    int execDML();
    // A query that borrows this statement (it does not finalise it).
    CppSQLite3Query execQuery();

    // Parameters are numbered from 1.
    void bind(int param, const char* value);
    void bind(int param, int value);
    void bind(int param, long value);
    void bind(int param, long long value);
    void bind(int param, double value);
    void bind(int param, const unsigned char* blob, int length);
    void bindNull(int param);
    // By name, prefix character included (":id", "@name", "$x", "?7").
    void bind(const char* param, const char* value);
    void bind(const char* param, int value);
    void bind(const char* param, long value);
    void bind(const char* param, long long value);
    void bind(const char* param, double value);
    void bind(const char* param, const unsigned char* blob, int length);
    void bindNull(const char* param);
    int bindParameterIndex(const char* param);

    void reset();
    void finalize();

private:
    void checkDB();
    void checkVM();
    void bindInt64(int param, long long value);

    sqlite3* db_;
    sqlite3_stmt* statement_;
};
