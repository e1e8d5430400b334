/*
 * Wraps the calls to the running client behind one shared object. Methods that take text convert
 * it to UTF-8 first and then pass a lambda to connection_, which runs it against the service.
 * Through ask() they hand over kFailed as the fallback answer; through run() they judge the
 * outcome themselves. Arguments that cannot be valid are turned away before any call is made.
 */
#include "docplug/DocplugThriftClient.h"

#include "common/foundation/Utility.h"

namespace {

using plugin::CallOutcome;
using plugin::CaughtExceptions;
using VessaThriftService::ThriftServiceIf;

constexpr int kFailed = -1;
constexpr int kInvalidArgument = -1000;

DocplugThriftClient* instance = nullptr;

}  // namespace

DocplugThriftClient* DocplugThriftClient::getInstance() {
    // Creation takes no lock. The progress window calls this on its own thread before it starts
    // its poller, so the poller finds the instance already built.
    if (instance == nullptr) instance = new DocplugThriftClient();
    return instance;
}

void DocplugThriftClient::releaseInstance() {
    delete instance;
    instance = nullptr;
}

DocplugThriftClient::DocplugThriftClient() : connection_("127.0.0.1") {}

DocplugThriftClient::~DocplugThriftClient() = default;

int DocplugThriftClient::getServiceStatus() {
    return connection_.ask(kFailed, CaughtExceptions::All, [](ThriftServiceIf& s) { return s.getServiceStatus(); });
}

int64_t DocplugThriftClient::getCurrentUserId() {
    return connection_.ask<int64_t>(kFailed, CaughtExceptions::Library,
                                    [](ThriftServiceIf& s) { return s.getCurrentUserId(); });
}

bool DocplugThriftClient::checkFileExist(int64_t fileId) {
    bool exists = false;
    const CallOutcome outcome =
        connection_.run([&](ThriftServiceIf& s) { exists = s.checkFileExist(fileId); }, CaughtExceptions::Library);
    // Only an answered call reports what the service said. A failed call counts as a missing file,
    // but an unreachable client does not, so a file is not taken for deleted just because nobody
    // could be asked.
    switch (outcome) {
        case CallOutcome::Answered:
            return exists;
        case CallOutcome::Failed:
            return false;
        default:
            return true;  // nothing could be reached
    }
}

VessaThriftService::File_Node DocplugThriftClient::createFolderNoSync(int64_t userId, int32_t userType,
                                                                      int64_t parentId, const std::wstring& name,
                                                                      int32_t extraType) {
    const std::string utf8Name = wstringToUtf8(name);
    VessaThriftService::File_Node folder;
    const CallOutcome outcome = connection_.run(
        [&](ThriftServiceIf& s) { s.createFolderNoSync(folder, userId, userType, parentId, utf8Name, extraType); },
        CaughtExceptions::Library);
    // Drops whatever a broken call may have left in the reply. The id of -1 is the failure mark
    // that startUpload() tests for while it walks the path.
    if (outcome != CallOutcome::Answered) {
        folder = VessaThriftService::File_Node();
        folder.id = -1;
        folder.name.clear();
    }
    return folder;
}

int DocplugThriftClient::uploadOffice(const std::wstring& localPath, int64_t folderId, const std::wstring& group) {
    // Id 0 is the root and passes. startUpload() relies on the refusal of negative ids when it
    // could not resolve a folder.
    if (localPath.empty() || folderId < 0) return kInvalidArgument;
    const std::string path = wstringToUtf8(localPath);
    const std::string utf8Group = wstringToUtf8(group);
    return connection_.ask(kFailed, CaughtExceptions::Library,
                           [&](ThriftServiceIf& s) { return s.uploadOffice(path, folderId, utf8Group); });
}

int DocplugThriftClient::getTask(const std::wstring& group, VessaThriftService::TransTask_RootNode& node) {
    if (group.empty()) return kInvalidArgument;
    const std::string utf8Group = wstringToUtf8(group);
    return connection_.ask(kFailed, CaughtExceptions::Library, [&](ThriftServiceIf& s) {
        s.getTask(node, utf8Group);
        // A reply without a group means that the task was not found. A result of 0 therefore
        // guarantees a non-empty node.group, which pollTask() passes on to delTask().
        return node.group.empty() ? kFailed : 0;
    });
}

int DocplugThriftClient::isTaskExist(const std::wstring& group) {
    if (group.empty()) return kInvalidArgument;
    const std::string utf8Group = wstringToUtf8(group);
    // The service's own code is returned unchanged, so pollTask() can tell a group that is gone
    // (-9301) from a call that failed (-1).
    return connection_.ask(kFailed, CaughtExceptions::Library,
                           [&](ThriftServiceIf& s) { return s.isTaskExist(utf8Group); });
}

int DocplugThriftClient::delTask(const std::wstring& group) {
    // With no group there is nothing to delete, which counts as success here, whereas getTask()
    // and isTaskExist() answer -1000.
    if (group.empty()) return 0;
    const std::string utf8Group = wstringToUtf8(group);
    return connection_.ask(kFailed, CaughtExceptions::Library, [&](ThriftServiceIf& s) { return s.delTask(utf8Group); });
}
