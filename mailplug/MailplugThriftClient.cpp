/*
 * Turns each request of the add-in into a call on the running client's service and folds failure
 * into a plain return value. The public methods check their arguments, convert wide strings to
 * UTF-8 and give connection_.ask a lambda to run against the service, together with the value to
 * return on failure. The connection is the only state, so callers need no order of calls;
 * createFolderNoSync fetches the user id it needs by itself.
 */
#include "mailplug/MailplugThriftClient.h"

#include "common/foundation/Utility.h"

namespace {

using VessaThriftService::ThriftServiceIf;
using VessaThriftService::TransTask_RootNode;

constexpr int kFailed = -1;
constexpr int kInvalidArgument = -1000;
// Every failure of a call, of the library or not, ends as the operation's failure value: the
// add-in's callers run on the mail program's thread and must never see an exception.
constexpr plugin::CaughtExceptions kCaught = plugin::CaughtExceptions::All;

}  // namespace

// Uses plain new because the constructor is private, where std::make_shared could not reach it.
std::shared_ptr<MailplugThriftClient> MailplugThriftClient::create() {
    return std::shared_ptr<MailplugThriftClient>(new MailplugThriftClient());
}

MailplugThriftClient::MailplugThriftClient() : connection_("127.0.0.1") {}

MailplugThriftClient::~MailplugThriftClient() = default;

int MailplugThriftClient::getServiceStatus() {
    return connection_.ask(kFailed, kCaught, [](ThriftServiceIf& s) { return s.getServiceStatus(); });
}

int64_t MailplugThriftClient::getCurrentUserId() {
    return connection_.ask<int64_t>(kFailed, kCaught, [](ThriftServiceIf& s) { return s.getCurrentUserId(); });
}

int64_t MailplugThriftClient::createFolderNoSync(int64_t parentId, const std::wstring& name) {
    if (parentId < 0 || name.empty()) return kFailed;
    // Must finish before the ask below starts: asked from inside that lambda, it would enter
    // connection_ again while its lock is held.
    const int64_t userId = getCurrentUserId();
    if (userId < 0) return kFailed;
    const std::string utf8Name = wstringToUtf8(name);
    return connection_.ask<int64_t>(kFailed, kCaught, [&](ThriftServiceIf& s) {
        VessaThriftService::File_Node folder;
        s.createFolderNoSync(folder, userId, 1, parentId, utf8Name, 0);
        return folder.id;
    });
}

int MailplugThriftClient::uploadOutlook(const std::wstring& localPath, int64_t remoteParentId,
                                        const std::wstring& group) {
    // Only -1 is refused as a parent here, while createFolderNoSync refuses every negative one; 0
    // passes both checks.
    if (localPath.empty() || remoteParentId == -1 || group.empty()) return kInvalidArgument;
    const std::string path = wstringToUtf8(localPath);
    const std::string utf8Group = wstringToUtf8(group);
    return connection_.ask(kFailed, kCaught,
                           [&](ThriftServiceIf& s) { return s.uploadOutlook(path, remoteParentId, utf8Group); });
}

int MailplugThriftClient::getTask(const std::vector<std::wstring>& groups, std::vector<TransTask_RootNode>& tasks) {
    if (groups.empty()) return kInvalidArgument;
    return connection_.ask(kFailed, kCaught, [&](ThriftServiceIf& s) {
        for (const std::wstring& group : groups) {
            TransTask_RootNode task;
            s.getTask(task, wstringToUtf8(group));
            // Skipped groups leave no gap: for groups A, B, C with B unknown, tasks gains A and C,
            // so match records by task.group and not by position.
            if (!task.group.empty()) tasks.push_back(std::move(task));
        }
        return 0;
    });
}

// The member pointer names an interface method, so the call still reaches the connected object's
// own override.
int MailplugThriftClient::groupCall(const std::wstring& group,
                                    int32_t (ThriftServiceIf::*call)(const std::string&)) {
    if (group.empty()) return kInvalidArgument;
    const std::string utf8Group = wstringToUtf8(group);
    return connection_.ask(kFailed, kCaught, [&](ThriftServiceIf& s) { return (s.*call)(utf8Group); });
}

int MailplugThriftClient::pauseTask(const std::wstring& group) { return groupCall(group, &ThriftServiceIf::pauseTask); }

int MailplugThriftClient::resumeTask(const std::wstring& group) {
    return groupCall(group, &ThriftServiceIf::resumeTask);
}

int MailplugThriftClient::delTask(const std::wstring& group) { return groupCall(group, &ThriftServiceIf::delTask); }
