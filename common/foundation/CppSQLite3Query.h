#pragma once
// A forward-only cursor over a stepped statement. Copying hands the statement over: the source is
// left without one, so each statement is finalised exactly once.
#include <cstdint>

#include "common/foundation/FoundationExport.h"

struct sqlite3;
struct sqlite3_stmt;

class FOUNDATION_API CppSQLite3Query {
public:
    CppSQLite3Query();
    CppSQLite3Query(const CppSQLite3Query& other);
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool eof, bool ownStatement = true);
    CppSQLite3Query& operator=(const CppSQLite3Query& other);
    virtual ~CppSQLite3Query();

    int numFields();
    int fieldIndex(const char* field);
    const char* fieldName(int column);
    const char* fieldDeclType(int column);
    int fieldDataType(int column);

    const char* fieldValue(int field);
    const char* fieldValue(const char* field);

    int getIntField(int field, int nullValue = 0);
    int getIntField(const char* field, int nullValue = 0);
    int64_t getInt64Field(int field, int64_t nullValue = 0);
    int64_t getInt64Field(const char* field, int64_t nullValue = 0);
    double getFloatField(int field, double nullValue = 0.0);
    double getFloatField(const char* field, double nullValue = 0.0);
    const char* getStringField(int field, const char* nullValue = "");
    const char* getStringField(const char* field, const char* nullValue = "");
    const unsigned char* getBlobField(int field, int& length);
    const unsigned char* getBlobField(const char* field, int& length);

    bool fieldIsNull(int field);
    bool fieldIsNull(const char* field);

    bool eof();
    void nextRow();
    void finalize();

private:
    void checkVM();
    void checkField(int field);
    // Ends the statement after a failed step and throws: an owned statement is finalised, a
    // borrowed one only reset (its CppSQLite3Statement still owns it).
    [[noreturn]] void failStep();

    sqlite3* db_;
    sqlite3_stmt* statement_;
    bool eof_;
    int columns_;
    bool ownStatement_;
};
