#pragma once
// A whole query result held in memory. Copying hands the result over, as with queries.
#include "common/foundation/FoundationExport.h"

class FOUNDATION_API CppSQLite3Table {
public:
    CppSQLite3Table();
    CppSQLite3Table(const CppSQLite3Table& other);
    CppSQLite3Table(char** results, int rows, int columns);
    CppSQLite3Table& operator=(const CppSQLite3Table& other);
    virtual ~CppSQLite3Table();

    int numFields();
    int numRows();
    const char* fieldName(int column);
    const char* fieldValue(int field);
    const char* fieldValue(const char* field);
    // The leading number of the stored text, 0 without one; the null value only for NULL.
    int getIntField(int field, int nullValue = 0);
    int getIntField(const char* field, int nullValue = 0);
    double getFloatField(int field, double nullValue = 0.0);
    double getFloatField(const char* field, double nullValue = 0.0);
    const char* getStringField(int field, const char* nullValue = "");
    const char* getStringField(const char* field, const char* nullValue = "");
    bool fieldIsNull(int field);
    bool fieldIsNull(const char* field);
    void setRow(int row);
    void finalize();

private:
    void checkResults();

    int columns_;
    int rows_;
    int currentRow_;
    char** results_;
};
