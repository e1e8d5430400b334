// The handlers of folders and files.
#include <cinttypes>
#include <list>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/PageParam.h"
#include "common/foundation/ResultCodes.h"
#include "common/resources/FilePathNode.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/NetworkMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "relayhub/ThriftServiceImpl.h"
#include "relayhub/ThriftServiceSupport.h"

namespace relayhub {

using VessaThriftService::File_Node;

namespace {

// A blank path of the context; false when the context has no path manager.
bool makePath(UserContext* context, Path& path) {
    PathMgr* paths = context->getPathMgr();
    if (paths == nullptr) return false;
    // Assigned only once the manager is known, so on false the caller's path stays as it was. The
    // handlers below give up on false and use the path's fields only after a true answer.
    path = paths->makePath();
    return true;
}

// The record that createFolder and createFolderNoSync put into their result before anything can
// fail. Every early return therefore answers id -1 without setting it again, and only a finished
// creation replaces it.
File_Node failedNode() {
    File_Node node;
    node.id = -1;
    return node;
}

}  // namespace

// Lists one page of a remote folder in the space of the given owner. The result is emptied first
// and filled only after the listing has succeeded, so a missing context, a missing manager and a
// failed call all reach the plug-in as an empty list, the same as an empty folder; only the log
// tells the failed call apart.
void ThriftServiceImpl::listRemoteDir(std::vector<File_Node>& result, int64_t fileId, int64_t userId,
                                      int32_t userType) {
    result.clear();
    UserContext* context = ownerContext(defaultContext("listRemoteDir"), userId, userType, "listRemoteDir");
    if (context == nullptr) return;
    Path folder;
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    if (files == nullptr || !makePath(context, folder)) return;
    folder.id = fileId;
    // A single page is asked for: it starts at entry 0 and holds at most 1000 entries. The order
    // keys are appended by rank, type first and name second, so names are sorted within each type;
    // swapping the two lines would mix the types. The total is received because the call needs a
    // place for it, but it is not passed on.
    PageParam page;
    page.offset = 0;
    page.limit = 1000;
    page.order.emplace_back("type", "asc");
    page.order.emplace_back("name", "asc");
    std::list<FILE_DIR_INFO> entries;
    int64_t total = 0;
    const int32_t code = files->listPage(folder, entries, page, total);
    if (code != 0) {
        logHandlerError("listRemoteDir", __LINE__, code, "list remote folder of %" PRId64 " failed.", fileId);
        return;
    }
    for (const FILE_DIR_INFO& entry : entries)
        result.push_back(toFileNode(entry, ExtraTypes::ComputerAndDisk));
}

void ThriftServiceImpl::listLocalDir(std::vector<File_Node>& result, const std::string& localPath) {
    result.clear();
    UserContext* context = defaultContext("listLocalDir");
    if (context == nullptr) return;
    Path folder;
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    if (files == nullptr || !makePath(context, folder)) return;
    // A local folder is addressed by its path alone and the id stays as makePath left it, whereas
    // the remote handlers set the id. The LOCAL_FOLDER argument below has to match this choice.
    folder.localPath = fromWire(localPath);
    std::list<FILE_DIR_INFO> entries;
    const int32_t code = files->listFolder(folder, entries, SyncFileSystemMgr::LOCAL_FOLDER);
    if (code != 0) {
        logHandlerError("listLocalDir", __LINE__, code, "list local folder of %s failed.",
                        forLog(folder.localPath).c_str());
        return;
    }
    // Each entry is taken by value because the next step changes it. The extra type must be
    // cleared before toFileNode runs, since that call builds the record from the entry it is
    // given.
    for (FILE_DIR_INFO entry : entries) {
        entry.extraType.clear();  // a local listing has no special folders
        result.push_back(toFileNode(entry, ExtraTypes::ComputerAndDisk));
    }
}

// Builds the answer from two independent lookups: the ancestors' names, each followed by a slash,
// and then the node's own name. For a file "r.txt" in B, itself in A, the nodes r.txt, B, A and
// the unnamed root are reversed, the root and the file are skipped, "A/B/" results, and the second
// lookup completes it to "A/B/r.txt".
void ThriftServiceImpl::GetPathName(std::string& result, int64_t fileId) {
    result.clear();
    UserContext* context = defaultContext("GetPathName");
    if (context == nullptr) return;
    // Each step adds what it found: a failing one adds nothing, so an unknown node is empty.
    std::wstring text;
    if (ShareResMgr* shares = context->getShareResMgr()) {
        // The session's path nodes come nearest first, with the node itself in front and the
        // unnamed root at the end; the answer names the ancestors from the top down.
        std::list<FilePathNode> nodes;
        if (shares->getFilePathNodes(fileId, nodes) == 0) {
            // The list is turned round only when the node itself stands in front, which marks the
            // nearest-first order. A list with another front is used in the order it came.
            if (!nodes.empty() && nodes.front().id == fileId) nodes.reverse();
            for (const FilePathNode& node : nodes) {
                // The node itself is left out here because its name is added by the property
                // lookup below; keeping it would show the name twice. An unnamed node would add a
                // bare slash.
                if (node.id == fileId || node.name.empty()) continue;
                text += node.name + L"/";
            }
        }
    }
    Path node;
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    if (files != nullptr && makePath(context, node)) {
        node.id = fileId;
        FILE_DIR_INFO info;
        if (files->getProperty(node, info, SyncFileSystemMgr::REMOTE_FOLDER) == 0) text += info.name;
    }
    result = toWire(text);
}

// The manager answers 0 for a file that exists. Every other code, a failed query included, becomes
// false, as does a missing context or manager.
bool ThriftServiceImpl::checkFileExist(int64_t fileId) {
    UserContext* context = defaultContext("checkFileExist");
    ShareResMgr* shares = context != nullptr ? context->getShareResMgr() : nullptr;
    return shares != nullptr && shares->checkFileExist(fileId) == 0;
}

// Asks what the signed-in user may do with a node in another owner's space, so two contexts are in
// play: the owner's supplies the file manager and the signed-in one supplies the user id. 0 is the
// answer on every failure and so reads as no permission at all.
int32_t ThriftServiceImpl::getFilePermissions(int64_t userId, int32_t userType, int64_t parentId) {
    UserContext* signedIn = defaultContext("getFilePermissions");
    UserContext* context = ownerContext(signedIn, userId, userType, "getFilePermissions");
    if (context == nullptr) return 0;
    Path node;
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    if (files == nullptr || !makePath(context, node)) return 0;
    node.id = parentId;
    node.parentId = parentId;
    node.ownerId = userId;
    File_Permissions permissions = static_cast<File_Permissions>(0);
    // Only the owner's context was tested above, so this line relies on ownerContext answering
    // null when there is no signed-in context.
    const int64_t me = signedIn->id.id;
    if (files->getFilePermissions(node, me, permissions) != 0) return 0;
    return static_cast<int32_t>(permissions);
}

void ThriftServiceImpl::getNewName(std::string& result, int64_t userId, int32_t userType, int64_t parentId,
                                   const std::string& defaultName) {
    result.clear();
    UserContext* context = ownerContext(defaultContext("getNewName"), userId, userType, "getNewName");
    if (context == nullptr) return;
    Path item;
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    if (files == nullptr || !makePath(context, item)) return;
    item.parentId = parentId;
    item.name = fromWire(defaultName);
    // Starts out as the wanted name, so if the manager succeeds without changing it, the wanted
    // name itself is the answer. On a failure the result stays empty instead.
    std::wstring name = item.name;
    const int32_t code = files->getNewName(item, name);
    if (code != 0) {
        logHandlerError("getNewName", __LINE__, code, "get new name of %" PRId64 " failed.", parentId);
        return;
    }
    result = toWire(name);
}

void ThriftServiceImpl::createFolder(File_Node& result, int64_t userId, int32_t userType, int64_t parentId,
                                     const std::string& name) {
    result = failedNode();
    UserContext* context = ownerContext(defaultContext("createFolder"), userId, userType, "createFolder");
    if (context == nullptr) return;
    Path parent;
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    if (files == nullptr || !makePath(context, parent)) return;
    // One path carries both halves of the request: the id is the existing parent's, the name is
    // that of the folder to be made.
    parent.id = parentId;
    parent.name = fromWire(name);
    FILE_DIR_INFO created;
    const int32_t code =
        files->create(parent, parent.name, created, SyncFileSystemMgr::REMOTE_FOLDER, 0, true);
    if (code != 0) {
        logHandlerError("createFolder", __LINE__, code, "create folder of %s failed.",
                        forLog(parent.name).c_str());
        return;
    }
    result = toFileNode(created, ExtraTypes::ComputerOnly);
}

// Works as createFolder does, but hands the extra type to the creation and, for a folder directly
// under the root, switches synchronisation off afterwards. The second step needs the id the first
// one returns, so the order is fixed.
void ThriftServiceImpl::createFolderNoSync(File_Node& result, int64_t userId, int32_t userType,
                                           int64_t parentId, const std::string& name, int32_t extraType) {
    result = failedNode();
    UserContext* signedIn = defaultContext("createFolderNoSync");
    UserContext* context = ownerContext(signedIn, userId, userType, "createFolderNoSync");
    if (context == nullptr) return;
    // Only plain and computer folders are made here.
    if (extraType != 0 && extraType != 1) return;
    Path parent;
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    if (files == nullptr || !makePath(context, parent)) return;
    parent.id = parentId;
    parent.name = fromWire(name);
    FILE_DIR_INFO created;
    const int32_t code =
        files->create(parent, parent.name, created, SyncFileSystemMgr::REMOTE_FOLDER, extraType, true);
    if (code != 0) {
        logHandlerError("createFolderNoSync", __LINE__, code, "create folder of %s failed.",
                        forLog(parent.name).c_str());
        return;
    }
    // Parent id 0 stands for the top level here. A folder made deeper skips this step and is
    // answered at once.
    if (parentId == 0) {
        // A top-level folder would otherwise be synchronised to every computer of the user.
        NetworkMgr* network = signedIn->getNetworkMgr();
        RestClient* client = network != nullptr ? network->getRestClient(0) : nullptr;
        // The guard is a local of this block: it has to be declared before the request so that it
        // lives across it, and it ends before the result is filled.
        ConnectionGuarder guard(signedIn, client);
        // A missing client counts as a failure and not as a step to skip, so the caller never gets
        // a valid record for a top-level folder that was not excluded from synchronisation. The
        // answer then keeps id -1 although the folder has been created.
        const int syncCode = client != nullptr
                                 ? client->setSyncStatus(userId, created.id, FILE_TYPE_DIR, false)
                                 : resultcode::kFailed;
        if (syncCode != 0) {
            logHandlerError("createFolderNoSync", __LINE__, syncCode, "set folder %s unsync failef.",
                            forLog(parent.name).c_str());
            return;
        }
    }
    result = toFileNode(created, ExtraTypes::ComputerOnly);
}

// A missing context or manager answers kInvalidArgument; otherwise the file manager's code is
// returned unchanged, with 0 for success. Only the latter kind of failure is logged here.
int32_t ThriftServiceImpl::renameFolder(int64_t userId, int32_t userType, int64_t fileId,
                                        const std::string& name) {
    UserContext* context = ownerContext(defaultContext("renameFolder"), userId, userType, "renameFolder");
    if (context == nullptr) return resultcode::kInvalidArgument;
    Path folder;
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    if (files == nullptr || !makePath(context, folder)) return resultcode::kInvalidArgument;
    folder.id = fileId;
    const std::wstring newName = fromWire(name);
    const int32_t code = files->rename(folder, newName, SyncFileSystemMgr::REMOTE_FOLDER);
    if (code != 0)
        logHandlerError("renameFolder", __LINE__, code, "rename folder of %s failed.",
                        forLog(newName).c_str());
    return code;
}

}  // namespace relayhub
