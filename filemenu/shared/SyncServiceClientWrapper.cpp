/*
 * Forwards each operation to the IPC service as a small lambda given to one shared connection,
 * which runs it on a freshly opened client. The lambda's value comes back only if the call
 * completed; otherwise the caller gets the failure value named beside it. Exceptions from outside
 * the Thrift library pass through to the caller.
 */
#include "filemenu/shared/SyncServiceClientWrapper.h"

#include "ThriftService.h"
#include "common/foundation/Utility.h"
#include "zivra/ui_kit/TextUtility.h"

namespace {

using VessaThriftService::ThriftServiceIf;

constexpr int kEmptyPath = -1000;
// This client lets anything but the library's own exceptions pass to its caller.
constexpr plugin::CaughtExceptions kCaught = plugin::CaughtExceptions::Library;

}  // namespace

SyncServiceClientWrapper* SyncServiceClientWrapper::getInstance() {
    // The local static makes construction happen once even when threads race here; with no
    // deletion, no destructor runs at process exit.
    static SyncServiceClientWrapper* const instance = new SyncServiceClientWrapper();
    return instance;
}

SyncServiceClientWrapper::SyncServiceClientWrapper() : connection_("127.0.0.1") {}

SyncServiceClientWrapper::~SyncServiceClientWrapper() = default;

int SyncServiceClientWrapper::getServiceStatus() {
    return connection_.ask(-1, kCaught, [](ThriftServiceIf& s) { return s.getServiceStatus(); });
}

int64_t SyncServiceClientWrapper::getCurrentUserId() {
    // The explicit type is needed because a plain -1 would make the result an int and narrow the
    // id.
    return connection_.ask<int64_t>(-1, kCaught, [](ThriftServiceIf& s) { return s.getCurrentUserId(); });
}

bool SyncServiceClientWrapper::isAdministratorUser() {
    return connection_.ask(false, kCaught, [](ThriftServiceIf& s) { return s.isAdministratorUser(); });
}

bool SyncServiceClientWrapper::needAddFullBackup(const std::string& utf8FolderPath) {
    return connection_.ask(false, kCaught,
                           [&](ThriftServiceIf& s) { return s.needAddFullBackup(utf8FolderPath); });
}

int SyncServiceClientWrapper::addFullBackup(const std::string& utf8FolderPath) {
    return connection_.ask(-1, kCaught, [&](ThriftServiceIf& s) { return s.addFullBackup(utf8FolderPath); });
}

int SyncServiceClientWrapper::sendMessage(int type, const std::string& msg1, const std::string& msg2,
                                          const std::string& msg3, const std::string& msg4,
                                          const std::string& msg5) {
    // The service's own answer is dropped, so 0 says only that the call went through.
    return connection_.ask(-1, kCaught, [&](ThriftServiceIf& s) {
        s.sendMessage(type, msg1, msg2, msg3, msg4, msg5);
        return 0;
    });
}

int SyncServiceClientWrapper::upload(const std::wstring& localPath, int64_t remoteParentId, int64_t userId,
                                     int userType) {
    // Checked first, so an empty path costs neither a group id nor a connection.
    if (localPath.empty()) return kEmptyPath;
    // A new id for each call, so two uploads of the same path get different groups.
    const std::string group = wstringToUtf8(Vessa::createGuid());
    const std::string path = wstringToUtf8(localPath);
    // Capturing by reference is fine here: ask runs the lambda before it returns, while the locals
    // still exist.
    return connection_.ask(-1, kCaught, [&](ThriftServiceIf& s) {
        return s.upload(path, remoteParentId, userId, userType, group);
    });
}
