#pragma once
// What the two source files of the metadata cache share: its names, its failure logging and the
// one statement format of a row.
#include <string>

#include "common/foundation/CppSQLite3Exception.h"

namespace cachemetadata {

extern const char* const kModule;  // "CacheMetaData"
extern const char* const kTable;   // "tb_CMD_v3"

// "CacheMetaDataImpl::" + operation.
std::string function(const char* operation);
// The failure log lines of the cache's statements (logSqlFailure, module "CacheMetaData").
void logSqlFailure(const char* operation, int line, const CppSQLite3Exception& e);
void logUnknownFailure(const char* operation, int line);

}  // namespace cachemetadata
