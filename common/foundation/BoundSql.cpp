/*
 * Builds the running statement and its log text side by side. Each value call adds one '?' to
 * statement_, a readable literal to log_ and one entry to values_, so the nth '?' belongs to the
 * nth value. A '?' inside a fragment given to sql() would break that match. prepare compiles the
 * text and bind fills it in the same order.
 */
#include "common/foundation/BoundSql.h"

#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/Utility.h"

BoundSql& BoundSql::sql(const char* fragment) {
    statement_ += fragment;
    log_ += fragment;
    return *this;
}

BoundSql& BoundSql::sql(const std::string& fragment) { return sql(fragment.c_str()); }

BoundSql& BoundSql::text(const std::wstring& value) { return text(wstringToUtf8(value)); }

BoundSql& BoundSql::text(const std::string& utf8) {
    statement_ += '?';
    log_ += '\'';
    // Quotes are escaped for the log only; the bound value below keeps the text unchanged.
    log_ += CppSQLiteUtility::formatSqlStr(utf8);
    log_ += '\'';
    values_.push_back(Value{Value::TEXT, utf8, 0});
    return *this;
}

// The real value is bound and only the log gets shown, so masking never changes what is stored or
// compared.
BoundSql& BoundSql::maskedText(const std::wstring& value, const std::string& shown) {
    statement_ += '?';
    log_ += '\'';
    log_ += shown;
    log_ += '\'';
    values_.push_back(Value{Value::TEXT, wstringToUtf8(value), 0});
    return *this;
}

// Only a null pointer becomes NULL; an empty string stays an empty text.
BoundSql& BoundSql::textOrNull(const std::string* utf8) {
    if (utf8) return text(*utf8);
    statement_ += '?';
    log_ += "NULL";
    values_.push_back(Value{Value::NULL_VALUE, std::string(), 0});
    return *this;
}

BoundSql& BoundSql::number(int64_t value) {
    statement_ += '?';
    log_ += std::to_string(value);
    values_.push_back(Value{Value::NUMBER, std::string(), value});
    return *this;
}

CppSQLite3Statement BoundSql::prepare(CppSQLite3DB& db) const {
    CppSQLite3Statement statement = db.compileStatement(statement_.c_str());
    bind(statement);
    return statement;
}

void BoundSql::bind(CppSQLite3Statement& statement) const {
    // SQLite numbers its parameters from 1.
    int index = 1;
    for (const Value& value : values_) {
        switch (value.kind) {
            case Value::TEXT:
                statement.bind(index, value.text.c_str());
                break;
            case Value::NUMBER:
                statement.bind(index, static_cast<long long>(value.number));
                break;
            case Value::NULL_VALUE:
                statement.bindNull(index);
                break;
        }
        ++index;
    }
}

int BoundSql::execDML(CppSQLite3DB& db) const {
    CppSQLite3Statement statement = prepare(db);
    return statement.execDML();
}
