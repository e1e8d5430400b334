/*
 * Wraps the client's IPC operations so that callers see plain return values instead of exceptions.
 * Every operation passes a fallback and a lambda to the one shared connection, and the fallback is
 * what comes back when the call does not complete. The three listings share listInto, which turns
 * the outcome into 0 or -1. Operations that send a name convert it to UTF-8 before the call, and
 * getNewName converts its answer back.
 */
#include "filemenu/shared/CommonFileDailogThriftClient.h"

#include "ThriftService.h"
#include "common/foundation/Utility.h"

namespace {

using VessaThriftService::File_Node;
using VessaThriftService::ThriftServiceIf;

constexpr plugin::CaughtExceptions kCaught = plugin::CaughtExceptions::All;

// The caller's list becomes what one listing call answered; it is touched only when the call
// completed, so a reply cut off half-way leaves it as it was.
template <class Node, class Call>
int listInto(plugin::ServiceConnection& connection, std::vector<Node>& into, Call call) {
    // The call fills a list of its own, and the bool separates a completed but empty answer (true,
    // result 0) from a failure (false, result -1).
    std::vector<Node> answered;
    const bool completed = connection.ask(false, kCaught, [&](ThriftServiceIf& s) {
        call(s, answered);
        return true;
    });
    if (!completed) return -1;
    // Swapping replaces the old content rather than adding to it: a list of 5 entries answered by
    // 2 ends with 2, and an empty answer clears it.
    into.swap(answered);
    return 0;
}

File_Node failedFolder() {
    File_Node node;
    node.id = -1;
    return node;
}

}  // namespace

CommonFileDailogThriftClient* CommonFileDailogThriftClient::getInstance() {
    static CommonFileDailogThriftClient instance;
    return &instance;
}

CommonFileDailogThriftClient::CommonFileDailogThriftClient() : connection_("localhost") {}

CommonFileDailogThriftClient::~CommonFileDailogThriftClient() = default;

int CommonFileDailogThriftClient::getServiceStatus() {
    return connection_.ask(-1, kCaught, [](ThriftServiceIf& s) { return s.getServiceStatus(); });
}

int64_t CommonFileDailogThriftClient::getCurrentUserId() {
    // The type is named because the literal -1 is an int, while user ids are 64 bits wide.
    return connection_.ask<int64_t>(-1, kCaught, [](ThriftServiceIf& s) { return s.getCurrentUserId(); });
}

int CommonFileDailogThriftClient::listRemoteDir(std::vector<File_Node>& nodes, int64_t folderId,
                                                int64_t ownerId, int ownerType) {
    return listInto(connection_, nodes, [&](ThriftServiceIf& s, std::vector<File_Node>& answered) {
        s.listRemoteDir(answered, folderId, ownerId, ownerType);
    });
}

int CommonFileDailogThriftClient::listTeamspace(std::vector<VessaThriftService::TeamSpace_Node>& spaces) {
    return listInto(connection_, spaces,
                    [](ThriftServiceIf& s, std::vector<VessaThriftService::TeamSpace_Node>& answered) {
                        s.listTeamspace(answered);
                    });
}

int CommonFileDailogThriftClient::listTeamspaceMembers(
    std::vector<VessaThriftService::TeamSpaceMember_Node>& members, int64_t teamspaceId) {
    return listInto(connection_, members,
                    [&](ThriftServiceIf& s, std::vector<VessaThriftService::TeamSpaceMember_Node>& answered) {
                        s.listTeamspaceMembers(answered, teamspaceId);
                    });
}

int CommonFileDailogThriftClient::getFilePermissions(int64_t ownerId, int ownerType, int64_t folderId) {
    // The fallback is 0 and not the usual -1: -1 has every bit set, so a test such as -1 & 0x10
    // would read as granted.
    return connection_.ask(
        0, kCaught, [&](ThriftServiceIf& s) { return s.getFilePermissions(ownerId, ownerType, folderId); });
}

std::wstring CommonFileDailogThriftClient::getNewName(int64_t ownerId, int ownerType, int64_t parentId,
                                                      const std::wstring& name) {
    const std::string proposed = wstringToUtf8(name);
    // The service hands its text back through a parameter, so the lambda returns a local string;
    // the empty fallback marks a failed call.
    const std::string free = connection_.ask(std::string(), kCaught, [&](ThriftServiceIf& s) {
        std::string answer;
        s.getNewName(answer, ownerId, ownerType, parentId, proposed);
        return answer;
    });
    return utf8ToWString(free);
}

File_Node CommonFileDailogThriftClient::createFolder(int64_t ownerId, int ownerType, int64_t parentId,
                                                     const std::wstring& name) {
    const std::string utf8Name = wstringToUtf8(name);
    // The fallback node carries id -1, which separates a failed call from a created folder, since
    // both come back as a File_Node.
    return connection_.ask(failedFolder(), kCaught, [&](ThriftServiceIf& s) {
        File_Node created;
        s.createFolder(created, ownerId, ownerType, parentId, utf8Name);
        return created;
    });
}

int CommonFileDailogThriftClient::renameFolder(int64_t ownerId, int ownerType, int64_t folderId,
                                               const std::wstring& name) {
    const std::string utf8Name = wstringToUtf8(name);
    return connection_.ask(-1, kCaught, [&](ThriftServiceIf& s) {
        return s.renameFolder(ownerId, ownerType, folderId, utf8Name);
    });
}
