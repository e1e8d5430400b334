/*
 * Owns one string allocated by SQLite's formatter, which is why it is released with sqlite3_free,
 * and gives each copy its own duplicate.
 */
#include "common/foundation/CppSQLite3Buffer.h"

#include <sqlite3.h>

#include <cstdarg>

CppSQLite3Buffer::CppSQLite3Buffer() : text_(nullptr) {}

// Passing the text through "%s" keeps percent signs in it from being read as format codes.
CppSQLite3Buffer::CppSQLite3Buffer(const CppSQLite3Buffer& other)
    : text_(other.text_ ? sqlite3_mprintf("%s", other.text_) : nullptr) {}

CppSQLite3Buffer& CppSQLite3Buffer::operator=(const CppSQLite3Buffer& other) {
    if (this != &other) {
        char* copy = other.text_ ? sqlite3_mprintf("%s", other.text_) : nullptr;
        clear();
        text_ = copy;
    }
    return *this;
}

CppSQLite3Buffer::~CppSQLite3Buffer() { clear(); }

void CppSQLite3Buffer::clear() {
    if (text_) {
        sqlite3_free(text_);
        text_ = nullptr;
    }
}

// The old text is freed first, so no argument may point into it.
const char* CppSQLite3Buffer::format(const char* formatText, ...) {
    clear();
    va_list args;
    va_start(args, formatText);
    text_ = sqlite3_vmprintf(formatText, args);
    va_end(args);
    return text_;
}
