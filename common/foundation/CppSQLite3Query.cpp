/*
 * Reads the rows of a statement that has already been stepped once: the constructor is told
 * through eof whether a first row is waiting, and nextRow moves on from there. Getters by name
 * look up the index and call their by-index forms. A null statement_ marks a query that is
 * finished or has handed its statement on, and field, eof and nextRow calls then throw.
 * ownStatement_ decides whether the query finalises the statement or leaves that to the statement
 * object.
 */
#include "common/foundation/CppSQLite3Query.h"

#include <sqlite3.h>

#include <cstring>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLite3Exception.h"
#include "common/foundation/LogLevels.h"

namespace {

// A copied query holds no connection handle; its statement still knows its connection.
sqlite3* connectionOf(sqlite3* db, sqlite3_stmt* statement) {
    return db ? db : (statement ? sqlite3_db_handle(statement) : nullptr);
}

const char* errorTextOf(sqlite3* db) { return db ? sqlite3_errmsg(db) : ""; }

}  // namespace

// Although eof_ starts true, eof() throws on such a query, because checkVM runs first and finds no
// statement.
CppSQLite3Query::CppSQLite3Query()
    : db_(nullptr), statement_(nullptr), eof_(true), columns_(0), ownStatement_(false) {}

CppSQLite3Query::CppSQLite3Query(const CppSQLite3Query& other)
    : db_(nullptr),
      statement_(other.statement_),
      eof_(other.eof_),
      columns_(other.columns_),
      ownStatement_(other.ownStatement_) {
    // If the source kept the pointer, both destructors would finalise an owned statement.
    const_cast<CppSQLite3Query&>(other).statement_ = nullptr;
}

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool eof, bool ownStatement)
    : db_(db),
      statement_(statement),
      eof_(eof),
      columns_(statement ? sqlite3_column_count(statement) : 0),
      ownStatement_(ownStatement) {}

CppSQLite3Query& CppSQLite3Query::operator=(const CppSQLite3Query& other) {
    // Without this check a self-assignment would finalise the very statement it should keep.
    if (this == &other) return *this;
    try {
        // finalize clears statement_ before it can throw, so the old statement is gone in either
        // case.
        finalize();
    } catch (...) {
        // The old statement cannot be reported from an assignment; the new one is taken over all the same.
    }
    statement_ = other.statement_;
    const_cast<CppSQLite3Query&>(other).statement_ = nullptr;
    eof_ = other.eof_;
    columns_ = other.columns_;
    ownStatement_ = other.ownStatement_;
    return *this;
}

CppSQLite3Query::~CppSQLite3Query() {
    try {
        finalize();
    } catch (const CppSQLite3Exception& e) {
        // A destructor cannot report it: the failure is logged once, here.
        CLogAssist::WriteLog("CppSQLite3Query::~CppSQLite3Query", __LINE__, "CppSQLite3", loglevel::kError,
                             e.errorCode(), "finalize failed: %s", e.errorMessage());
    } catch (...) {
        // Only SQLite's own exception can come from finalize; nothing else to report.
    }
}

void CppSQLite3Query::checkVM() {
    if (!statement_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

// With 3 columns the indexes 0 to 2 pass. A statement that returns no columns has columns_ 0, so
// every index is refused.
void CppSQLite3Query::checkField(int field) {
    checkVM();
    if (field < 0 || field > columns_ - 1)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
}

int CppSQLite3Query::numFields() {
    checkVM();
    return columns_;
}

// Names are compared byte for byte, so case matters, and the first of several equal names wins. A
// null or unknown name throws.
int CppSQLite3Query::fieldIndex(const char* field) {
    checkVM();
    if (field) {
        for (int i = 0; i < columns_; ++i) {
            const char* name = sqlite3_column_name(statement_, i);
            if (name && std::strcmp(field, name) == 0) return i;
        }
    }
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

const char* CppSQLite3Query::fieldName(int column) {
    checkField(column);
    return sqlite3_column_name(statement_, column);
}

const char* CppSQLite3Query::fieldDeclType(int column) {
    checkField(column);
    return sqlite3_column_decltype(statement_, column);
}

int CppSQLite3Query::fieldDataType(int column) {
    checkField(column);
    return sqlite3_column_type(statement_, column);
}

// Unlike getStringField, this returns null for an SQL NULL. The text belongs to SQLite and ends
// with the next step or when the statement is finalised.
const char* CppSQLite3Query::fieldValue(int field) {
    checkField(field);
    return reinterpret_cast<const char*>(sqlite3_column_text(statement_, field));
}

const char* CppSQLite3Query::fieldValue(const char* field) { return fieldValue(fieldIndex(field)); }

// The type is asked first because sqlite3_column_int turns NULL into 0, which would look like a
// real value; that call also checks the index. Larger integers keep only their low 32 bits, so
// 4294967297 reads as 1; getInt64Field returns them whole.
int CppSQLite3Query::getIntField(int field, int nullValue) {
    if (fieldDataType(field) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int(statement_, field);
}

int CppSQLite3Query::getIntField(const char* field, int nullValue) {
    return getIntField(fieldIndex(field), nullValue);
}

int64_t CppSQLite3Query::getInt64Field(int field, int64_t nullValue) {
    if (fieldDataType(field) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int64(statement_, field);
}

int64_t CppSQLite3Query::getInt64Field(const char* field, int64_t nullValue) {
    return getInt64Field(fieldIndex(field), nullValue);
}

double CppSQLite3Query::getFloatField(int field, double nullValue) {
    if (fieldDataType(field) == SQLITE_NULL) return nullValue;
    return sqlite3_column_double(statement_, field);
}

double CppSQLite3Query::getFloatField(const char* field, double nullValue) {
    return getFloatField(fieldIndex(field), nullValue);
}

const char* CppSQLite3Query::getStringField(int field, const char* nullValue) {
    if (fieldDataType(field) == SQLITE_NULL) return nullValue;
    return reinterpret_cast<const char*>(sqlite3_column_text(statement_, field));
}

const char* CppSQLite3Query::getStringField(const char* field, const char* nullValue) {
    return getStringField(fieldIndex(field), nullValue);
}

// An SQL NULL and an empty blob both give a null pointer and length 0; fieldIsNull tells them
// apart.
const unsigned char* CppSQLite3Query::getBlobField(int field, int& length) {
    checkField(field);
    length = sqlite3_column_bytes(statement_, field);
    return static_cast<const unsigned char*>(sqlite3_column_blob(statement_, field));
}

const unsigned char* CppSQLite3Query::getBlobField(const char* field, int& length) {
    return getBlobField(fieldIndex(field), length);
}

bool CppSQLite3Query::fieldIsNull(int field) { return fieldDataType(field) == SQLITE_NULL; }

bool CppSQLite3Query::fieldIsNull(const char* field) { return fieldIsNull(fieldIndex(field)); }

bool CppSQLite3Query::eof() {
    checkVM();
    return eof_;
}

// Call it only while eof() is false: SQLite starts a statement over when it is stepped again after
// SQLITE_DONE.
void CppSQLite3Query::nextRow() {
    checkVM();
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_DONE) {
        eof_ = true;
    } else if (rc == SQLITE_ROW) {
        eof_ = false;
    } else {
        failStep();
    }
}

void CppSQLite3Query::failStep() {
    sqlite3_stmt* statement = statement_;
    // Cleared before the throw, so the destructor's finalize finds nothing left to end.
    statement_ = nullptr;
    eof_ = true;
    // Looked up now, because sqlite3_db_handle needs a statement that has not been finalised yet.
    sqlite3* db = connectionOf(db_, statement);
    // Both calls return the error code of the failed step, which becomes the code of the
    // exception.
    const int rc = ownStatement_ ? sqlite3_finalize(statement) : sqlite3_reset(statement);
    throw CppSQLite3Exception(rc, errorTextOf(db));
}

// A second call does nothing, even after the first one threw, since statement_ is cleared before
// SQLite is called.
void CppSQLite3Query::finalize() {
    if (!statement_) return;
    sqlite3_stmt* statement = statement_;
    statement_ = nullptr;
    if (!ownStatement_) return;  // the statement object finalises it
    sqlite3* db = connectionOf(db_, statement);
    const int rc = sqlite3_finalize(statement);
    // sqlite3_finalize repeats the error of the last failed step; the statement is released even
    // then, so there is nothing to retry.
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, errorTextOf(db));
}
