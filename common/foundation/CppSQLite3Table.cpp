/*
 * Reads a result that SQLite has already fetched in full, as an array of text pointers, row by row
 * through setRow and the field getters. The table owns the array it is given and frees it in
 * finalize, on assignment or on destruction; once finalized or copied from, its accessors throw.
 * The getters go through fieldValue, so they share its checks and the current row, which starts at
 * 0.
 */
#include "common/foundation/CppSQLite3Table.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

#include "common/foundation/CppSQLite3Exception.h"

CppSQLite3Table::CppSQLite3Table() : columns_(0), rows_(0), currentRow_(0), results_(nullptr) {}

CppSQLite3Table::CppSQLite3Table(const CppSQLite3Table& other)
    : columns_(other.columns_), rows_(other.rows_), currentRow_(other.currentRow_), results_(other.results_) {
    // The counts stay behind in the source, but checkResults keeps them out of reach once the
    // pointer is null.
    const_cast<CppSQLite3Table&>(other).results_ = nullptr;
}

CppSQLite3Table::CppSQLite3Table(char** results, int rows, int columns)
    : columns_(columns), rows_(rows), currentRow_(0), results_(results) {}

CppSQLite3Table& CppSQLite3Table::operator=(const CppSQLite3Table& other) {
    if (this == &other) return *this;
    finalize();
    results_ = other.results_;
    const_cast<CppSQLite3Table&>(other).results_ = nullptr;
    columns_ = other.columns_;
    rows_ = other.rows_;
    currentRow_ = other.currentRow_;
    return *this;
}

CppSQLite3Table::~CppSQLite3Table() { finalize(); }

void CppSQLite3Table::finalize() {
    if (results_) {
        // SQLite allocated the array and its texts together, so pointers returned earlier by
        // fieldName and fieldValue end here too.
        sqlite3_free_table(results_);
        results_ = nullptr;
    }
}

void CppSQLite3Table::checkResults() {
    if (!results_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Results pointer");
}

int CppSQLite3Table::numFields() {
    checkResults();
    return columns_;
}

int CppSQLite3Table::numRows() {
    checkResults();
    return rows_;
}

const char* CppSQLite3Table::fieldName(int column) {
    checkResults();
    if (column < 0 || column > columns_ - 1)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
    return results_[column];
}

const char* CppSQLite3Table::fieldValue(int field) {
    checkResults();
    if (field < 0 || field > columns_ - 1)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
    // The column names fill the first columns_ entries, hence the + 1. With 3 columns, row 1 and
    // field 2, the index is (1 + 1) * 3 + 2 = 8, the last cell of the second row.
    return results_[(currentRow_ + 1) * columns_ + field];
}

const char* CppSQLite3Table::fieldValue(const char* field) {
    checkResults();
    if (field) {
        // The comparison is case-sensitive, and of several columns with the same name the first
        // one wins.
        for (int i = 0; i < columns_; ++i)
            if (results_[i] && std::strcmp(field, results_[i]) == 0) return fieldValue(i);
    }
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

int CppSQLite3Table::getIntField(int field, int nullValue) {
    const char* value = fieldValue(field);
    return value ? std::atoi(value) : nullValue;
}

int CppSQLite3Table::getIntField(const char* field, int nullValue) {
    const char* value = fieldValue(field);
    return value ? std::atoi(value) : nullValue;
}

double CppSQLite3Table::getFloatField(int field, double nullValue) {
    const char* value = fieldValue(field);
    return value ? std::atof(value) : nullValue;
}

double CppSQLite3Table::getFloatField(const char* field, double nullValue) {
    const char* value = fieldValue(field);
    return value ? std::atof(value) : nullValue;
}

const char* CppSQLite3Table::getStringField(int field, const char* nullValue) {
    const char* value = fieldValue(field);
    return value ? value : nullValue;
}

const char* CppSQLite3Table::getStringField(const char* field, const char* nullValue) {
    const char* value = fieldValue(field);
    return value ? value : nullValue;
}

bool CppSQLite3Table::fieldIsNull(int field) { return fieldValue(field) == nullptr; }

bool CppSQLite3Table::fieldIsNull(const char* field) { return fieldValue(field) == nullptr; }

void CppSQLite3Table::setRow(int row) {
    checkResults();
    // Rows count from 0; in an empty result rows_ - 1 is -1, so even row 0 is refused.
    if (row < 0 || row > rows_ - 1) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid row index requested");
    currentRow_ = row;
}
