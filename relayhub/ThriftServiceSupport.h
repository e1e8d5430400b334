#pragma once
// What every handler of the add-in protocol shares: finding the user contexts, converting the
// wire's UTF-8 to the managers' wide text and back, and the log lines of the module.
#include <cstdint>
#include <string>

#include "VessaThriftService_types.h"

class UserContext;
struct FILE_DIR_INFO;

namespace relayhub {

extern const char kLogModule[];

// One log line of a handler: function text "ThriftServiceImpl::<operation>", level ERROR.
void logHandlerError(const char* operation, int line, int code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The signed-in user's context, looked up anew; null (logged as "can not find default
// usercontext." when asked) when nobody is.
UserContext* defaultContext(const char* operation, bool logMissing = true);
// The context of a caller-named owner under the default one: the owner's own context when one
// exists, else a team-space (2) or share-owner (4) context made on demand; null otherwise
// (logged as "can not find usercontext of <id>.").
UserContext* ownerContext(UserContext* defaultContext, int64_t userId, int32_t userType,
                          const char* operation);

// UTF-8 from the wire to wide text: empty for an empty or malformed text.
std::wstring fromWire(const std::string& text);
// Wide text to UTF-8 for the wire.
std::string toWire(const std::wstring& text);
// Wide text for a log line (the system's narrow code page).
std::string forLog(const std::wstring& text);

// Which extra types of a file record a handler tells apart.
enum class ExtraTypes { ComputerAndDisk, ComputerOnly };
VessaThriftService::File_Node toFileNode(const FILE_DIR_INFO& info, ExtraTypes known);

// The file attributes of a path, with the long-path prefix in front unless its second character
// is a backslash (a network path); INVALID_FILE_ATTRIBUTES when they cannot be read.
uint32_t fileAttributesOf(const std::wstring& path);

}  // namespace relayhub
