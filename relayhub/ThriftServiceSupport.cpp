/*
 * Holds the helpers the protocol's handlers share: context lookup, text conversion, file records
 * and logging. A handler gets the default context first and passes it to ownerContext, which
 * searches beneath it; both answer null when nothing is found. The functions keep no state of
 * their own, so they need no order beyond that.
 */
#include "relayhub/ThriftServiceSupport.h"

#include <cinttypes>
#include <cstdarg>

#include "cloudwire/model/FileItem.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

namespace relayhub {

const char kLogModule[] = "Relayhub";

void logHandlerError(const char* operation, int line, int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = CLogAssist::FormatArgs(format, args);
    va_end(args);
    // The finished text goes through "%s", because it may itself hold percent signs: a file named
    // 50%d would otherwise be read as a format.
    CLogAssist::WriteLog(std::string("ThriftServiceImpl::") + operation, line, kLogModule, loglevel::kError,
                         code, "%s", text.c_str());
}

UserContext* defaultContext(const char* operation, bool logMissing) {
    UserContextMgr* registry = UserContextMgr::getInstance();
    UserContext* context = registry != nullptr ? registry->getDefaultUserContext() : nullptr;
    if (context == nullptr && logMissing)
        logHandlerError(operation, __LINE__, resultcode::kInvalidArgument,
                        "can not find default usercontext.");
    return context;
}

UserContext* ownerContext(UserContext* defaultContext, int64_t userId, int32_t userType,
                          const char* operation) {
    // Lets a handler pass on the result of defaultContext unchecked; no line is written here for
    // that case.
    if (defaultContext == nullptr) return nullptr;
    UserContextId id;
    id.id = userId;
    // The identifier is made of owner, parent and type together, so the same userId under another
    // default user or with another type is a different key.
    id.parentId = defaultContext->id.id;
    id.type = static_cast<UserContextType>(userType);
    UserContext* context = UserContextMgr::getInstance()->getUserContext(id);
    if (context == nullptr)
        logHandlerError(operation, __LINE__, resultcode::kInvalidArgument,
                        "can not find usercontext of %" PRId64 ".", userId);
    return context;
}

std::wstring fromWire(const std::string& text) {
    // A text that is not UTF-8 becomes empty rather than half-converted.
    if (text.empty() || !zplat::isValidUtf8(text)) return std::wstring();
    return utf8ToWString(text);
}

std::string toWire(const std::wstring& text) { return wstringToUtf8(text); }

std::string forLog(const std::wstring& text) { return wstringToAnsi(text); }

VessaThriftService::File_Node toFileNode(const FILE_DIR_INFO& info, ExtraTypes known) {
    VessaThriftService::File_Node node;
    node.id = info.id;
    node.parent = info.parent;
    node.name = toWire(info.name);
    node.type = info.type;
    node.size = info.size;
    node.mtime = info.modifiedAt;
    node.ctime = info.createdAt;
    node.flags = info.flags;
    // 0 covers everything not told apart: with ComputerOnly a "disk" record stays 0, with
    // ComputerAndDisk it becomes 2.
    node.extraType = 0;
    if (info.extraType == L"computer")
        node.extraType = 1;
    else if (info.extraType == L"disk" && known == ExtraTypes::ComputerAndDisk)
        node.extraType = 2;
    return node;
}

uint32_t fileAttributesOf(const std::wstring& path) {
    // C:\data becomes \\?\C:\data, while \\host\share, or a path that already has the prefix, goes
    // through unchanged. Windows does not normalise prefixed paths, so callers must pass full ones
    // with backslashes.
    const bool network = path.size() > 1 && path[1] == L'\\';
    const std::wstring prefixed = network ? path : L"\\\\?\\" + path;
    return GetFileAttributesW(prefixed.c_str());
}

}  // namespace relayhub
