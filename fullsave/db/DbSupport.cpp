/*
 * Formats a statement into SQLite's own buffer, copies it into a string and frees the buffer; a
 * null buffer becomes an SQLITE_NOMEM exception, which runLogged can catch.
 */
#include "fullsave/db/DbSupport.h"

#include <sqlite3.h>

#include <cstdarg>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace Fullsave {

std::string sql(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = sqlite3_vmprintf(format, args);
    va_end(args);
    if (!text) throw CppSQLite3Exception(SQLITE_NOMEM, "out of memory");
    std::string result(text);
    sqlite3_free(text);
    return result;
}

}  // namespace Fullsave
