#pragma once
// One SQL statement, built once in two forms: the SQL that runs, in which every
// value is a bound parameter, so no text from outside (a group id, a path, a name, a link) can
// change what the statement does; and the text that the log shows, with the values written in
// as SQL literals (texts in single quotes, quotes doubled; secrets masked).
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/FoundationExport.h"

class FOUNDATION_API BoundSql {
public:
    BoundSql() = default;
    explicit BoundSql(const char* fragment) { sql(fragment); }

    // SQL text, the same in both forms.
    BoundSql& sql(const char* fragment);
    BoundSql& sql(const std::string& fragment);
    // A text value, stored as UTF-8.
    BoundSql& text(const std::wstring& value);
    BoundSql& text(const std::string& utf8);
    // A text value that the log shows as `shown` (already masked, without quotes).
    BoundSql& maskedText(const std::wstring& value, const std::string& shown);
    // A text value, or SQL NULL for a null pointer.
    BoundSql& textOrNull(const std::string* utf8);
    BoundSql& number(int64_t value);

    // The statement that runs ('?' for every value) and the statement as the log shows it.
    const std::string& statement() const { return statement_; }
    const std::string& logText() const { return log_; }

    // The statement compiled on db with its values bound.
    CppSQLite3Statement prepare(CppSQLite3DB& db) const;
    // Binds the values to a statement compiled from an equal statement text.
    void bind(CppSQLite3Statement& statement) const;
    // Runs the statement once; the rows it changed.
    int execDML(CppSQLite3DB& db) const;

private:
    struct Value {
        enum Kind { TEXT, NUMBER, NULL_VALUE } kind;
        std::string text;
        int64_t number;
    };

    std::string statement_;
    std::string log_;
    std::vector<Value> values_;
};
