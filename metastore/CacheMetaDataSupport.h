#pragma once
// What the two source files of the metadata cache share: its names, its failure logging and the
// one statement format of a row.
#include <string>

#include "cloudwire/model/FileItem.h"
#include "common/foundation/CppSQLite3Exception.h"
#include "common/foundation/CppSQLite3Query.h"

namespace cachemetadata {

extern const char* const kModule;  // "CacheMetaData"
extern const char* const kTable;   // "tb_CMD_v3"

// "CacheMetaDataImpl::" + operation.
std::string function(const char* operation);
// Which modifier a row read gives: the name (a page for the windows) or the id (the refresh's
// comparison with a listing).
enum class Modifier { Name, Id };
// The columns of a row in the order readRow takes them.
const char* rowColumns(Modifier modifier);
// The one reader of a row of the metadata table.
void readRow(CppSQLite3Query& q, FILE_DIR_INFO& info, Modifier modifier);

// The failure log lines of the cache's statements (logSqlFailure, module "CacheMetaData").
void logSqlFailure(const char* operation, int line, const CppSQLite3Exception& e);
void logUnknownFailure(const char* operation, int line);

}  // namespace cachemetadata
