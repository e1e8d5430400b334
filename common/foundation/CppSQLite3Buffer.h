#pragma once
// SQL text formatted with SQLite's printf-style formatter, which adds "%q", "%Q" and "%w".
#include "common/foundation/FoundationExport.h"

class FOUNDATION_API CppSQLite3Buffer {
public:
    CppSQLite3Buffer();
    CppSQLite3Buffer(const CppSQLite3Buffer& other);
    CppSQLite3Buffer& operator=(const CppSQLite3Buffer& other);
    ~CppSQLite3Buffer();

    // The text is kept until the next format, clear or destruction; null when formatting failed.
    const char* format(const char* formatText, ...);
    operator const char*() { return text_; }
    void clear();

private:
    char* text_;
};
