// The handlers of transfers: the three uploads and the control of the groups they queue.
#include <memory>

#include "common/foundation/ResultCodes.h"
#include "common/resources/Path.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "common/transfer_tables/TransRecords.h"
#include "platform/fs/FileSystem.h"
#include "relayhub/ThriftServiceImpl.h"
#include "relayhub/ThriftServiceSupport.h"

namespace relayhub {

namespace {

bool isExistingDirectory(const std::wstring& path) {
    // The invalid value has every bit set, the directory bit too. Without the first test a path
    // that cannot be read would pass as a folder: 0xFFFFFFFF & 0x10 is 0x10, not 0.
    const uint32_t attributes = fileAttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Lets a null context through as a null manager, so callers can pass the result of defaultContext
// straight in and test once.
AsyncTaskMgr* transfersOf(UserContext* context) {
    return context != nullptr ? context->getAsyncTaskMgr() : nullptr;
}

}  // namespace

int ThriftServiceImpl::uploadImpl(const std::string& localPath, int64_t remoteParentId, UserContext* context,
                                  int taskType, const std::string& group) {
    const std::wstring local = fromWire(localPath);
    AsyncTaskMgr* transfers = transfersOf(context);
    PathMgr* paths = context != nullptr ? context->getPathMgr() : nullptr;
    // The two add-in uploads arrive here without any test of their own, so this is where their
    // missing context, empty path or negative parent id is caught. Parent id 0 is allowed. The
    // context must have passed this test before its id is read below.
    if (local.empty() || remoteParentId < 0 || transfers == nullptr || paths == nullptr) {
        logHandlerError("uploadImpl", __LINE__, resultcode::kInvalidArgument, "invalid param.");
        return resultcode::kInvalidArgument;
    }
    Path source = paths->makePath();
    source.localPath = local;
    // 0 marks a folder and 1 everything else. A path that does not exist also gets 1 and is left
    // to the transfer manager to answer for.
    source.type = isExistingDirectory(local) ? 0 : 1;
    Path target = paths->makePath();
    target.id = remoteParentId;
    // The owner is the context's own id, so the choice of context decides whose space receives the
    // files; upload passes the owner's context, the add-in uploads the signed-in one.
    target.ownerId = context->id.id;
    return transfers->upload(fromWire(group), source, target, taskType);
}

int32_t ThriftServiceImpl::upload(const std::string& localPath, int64_t remoteParentId, int64_t userId,
                                  int32_t userType, const std::string& group) {
    // Tested before the context is looked up, so a bad request costs no lookup. User ids start at
    // 1: a 0 is refused here, while a remote parent id of 0 passes.
    if (localPath.empty() || remoteParentId < 0 || userId < 1) return resultcode::kInvalidArgument;
    UserContext* context = ownerContext(defaultContext("upload"), userId, userType, "upload");
    if (context == nullptr) return resultcode::kInvalidArgument;
    const int result = uploadImpl(localPath, remoteParentId, context, TTT_UPLOAD, group);
    // The notice goes out only once the group has been queued, so a refused upload announces
    // nothing. What notify returns is ignored: the files are queued by then, and the caller gets
    // the queue's code.
    if (result == 0) {
        // Team-space and share-owner contexts share the signed-in context's queue.
        if (NotifyMgr* notifications = context->getNotifyMgr())
            notifications->notify(NotifyMsg(NOTIFY_MSG_PLUGIN_UPLOAD, L"1"));
    }
    return result;
}

// Takes no owner, so the target is always in the signed-in user's own space. A missing context is
// not tested here because uploadImpl refuses a null one. No upload notice is sent, unlike in
// upload.
int32_t ThriftServiceImpl::uploadOutlook(const std::string& localPath, int64_t remoteParentId,
                                         const std::string& group) {
    return uploadImpl(localPath, remoteParentId, defaultContext("uploadOutlook", false), TTT_OUTLOOK_UPLOAD,
                      group);
}

int32_t ThriftServiceImpl::uploadOffice(const std::string& localPath, int64_t remoteParentId,
                                        const std::string& group) {
    return uploadImpl(localPath, remoteParentId, defaultContext("uploadOffice", false), TTT_OFFICE_UPLOAD,
                      group);
}

void ThriftServiceImpl::getTask(VessaThriftService::TransTask_RootNode& result, const std::string& group) {
    // Reset first, so that no field of an earlier answer survives an early return. The group is
    // filled in only on success; as an empty group is refused, a non-empty one in the answer shows
    // that the task was found.
    result = VessaThriftService::TransTask_RootNode();
    if (group.empty()) return;
    AsyncTaskMgr* transfers = transfersOf(defaultContext("getTask"));
    if (transfers == nullptr) return;
    auto node = std::make_shared<st_AsyncTransRootNode>();
    const int code = transfers->getTask(fromWire(group), node);
    // Both are tested because the node is read directly afterwards: a code of 0 alone would not
    // protect the accesses below from a null node.
    if (code != 0 || !node) {
        logHandlerError("getTask", __LINE__, code, "failed to get task.");
        return;
    }
    // The group is returned exactly as the caller sent it, without a round trip through the wide
    // form. The texts from the node are wide and need toWire; the numbers are copied as they are.
    result.group = group;
    result.source = toWire(node->source);
    result.parent = toWire(node->parent);
    result.name = toWire(node->name);
    result.type = node->type;
    result.fileType = node->fileType;
    result.status = node->status;
    result.statusEx = node->statusEx;
    result.userId = node->userId;
    result.userType = node->userType;
    result.userName = toWire(node->userName);
    result.priority = node->priority;
    result.size = node->size;
    result.transedSize = node->transedSize;
    result.errorCode = node->errorCode;
}

namespace {

// The group forms of the transfer manager's controls: -1000 for an empty group or without a
// signed-in user, else the manager's answer.
template <typename Call>
int32_t onGroup(const char* operation, const std::string& group, Call call) {
    if (group.empty()) return resultcode::kInvalidArgument;
    AsyncTaskMgr* transfers = transfersOf(defaultContext(operation));
    // Must stand before the call, which receives the manager by reference and so cannot test for
    // null itself.
    if (transfers == nullptr) return resultcode::kInvalidArgument;
    return call(*transfers, fromWire(group));
}

}  // namespace

// This handler and the next three differ only in the operation name used for the context lookup
// and in the manager call they pass to onGroup, where their shared tests are made.
int32_t ThriftServiceImpl::pauseTask(const std::string& group) {
    return onGroup("pauseTask", group, [](AsyncTaskMgr& t, const std::wstring& g) { return t.pauseTask(g); });
}

int32_t ThriftServiceImpl::delTask(const std::string& group) {
    return onGroup("delTask", group, [](AsyncTaskMgr& t, const std::wstring& g) { return t.deleteTask(g); });
}

int32_t ThriftServiceImpl::resumeTask(const std::string& group) {
    return onGroup("resumeTask", group,
                   [](AsyncTaskMgr& t, const std::wstring& g) { return t.resumeTask(g); });
}

// The answer is a code and not a truth value: 0 means that the group was found, anything else that
// it was not or could not be looked up. The node is needed only for the call and is dropped with
// it; getTask is the handler that returns its contents.
int32_t ThriftServiceImpl::isTaskExist(const std::string& group) {
    return onGroup("isTaskExist", group, [](AsyncTaskMgr& t, const std::wstring& g) {
        auto node = std::make_shared<st_AsyncTransRootNode>();
        return t.getTask(g, node);
    });
}

}  // namespace relayhub
