#pragma once
// The one error type of the SQLite layer: a result code and the message
// "<code name>[<code>]: <detail>".
#include "common/foundation/FoundationExport.h"

// The layer's own checks report this code.
#define CPPSQLITE_ERROR 1000

class FOUNDATION_API CppSQLite3Exception {
public:
    // With freeDetail set the detail text belongs to SQLite's allocator and is freed here; the layer
    // sets it only for the texts that one-shot execution and whole-table queries hand over.
    CppSQLite3Exception(int errorCode, const char* detail, bool freeDetail = false);
    CppSQLite3Exception(const CppSQLite3Exception& other);
    CppSQLite3Exception& operator=(const CppSQLite3Exception& other);
    virtual ~CppSQLite3Exception();

    int errorCode() const { return errorCode_; }
    // Never null.
    const char* errorMessage() const;

    static const char* errorCodeAsString(int errorCode);

private:
    int errorCode_;
    char* message_;
};
