/*
 * Makes one remote folder for one task. transmit checks the task's item, turns the parent's text
 * into an id and hands over to createDir, which creates the folder or adopts one already there.
 * The outcome stays in folder and, on failure, in the task's error code. finish passes what folder
 * holds to the listeners, so it has to run after transmit.
 */
#include "common/transfer/RestCreateFolder.h"

#include <list>
#include <new>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/BorrowedClient.h"
#include "common/resources/FileInfoMask.h"
#include "common/resources/RestFolder.h"
#include "common/session/FilterMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/transfer/ITransmitNotify.h"
#include "common/transfer/TransTask.h"
#include "common/transfer/TransferSupport.h"
#include "common/transfer_tables/TransRecords.h"

namespace {

const char* const kModule = "RestCreateFolder";

}  // namespace

class RestCreateFolder::Impl : public ITransmit {
public:
    Impl(UserContext* owner, TransTask* transTask) : ITransmit(transTask), task(transTask), context(owner) {}

    void transmit() override;
    void finish() override;
    int createDir(int64_t parentId, const std::wstring& name);

private:
    bool filtered(const std::wstring& name) {
        FilterMgr* filter = context ? context->getFilterMgr() : nullptr;
        return filter != nullptr && filter->isFiltered(name);
    }

    TransTask* task;
    UserContext* context;
    // Built by createDir before the server is asked, so it is also set after a failed creation;
    // only the task's error code tells success.
    std::shared_ptr<IFolder> folder;
};

// Returns 0 for a folder just created and for one found under the same name; in the second case
// the found record is copied into folder.
int RestCreateFolder::Impl::createDir(int64_t parentId, const std::wstring& name) {
    if (parentId == -1 || name.empty()) return resultcode::kInvalidArgument;
    if (filtered(name)) return resultcode::kInvalidName;
    const int64_t owner = task->getDetailNode()->root->userId;
    PathMgr* paths = context ? context->getPathMgr() : nullptr;
    Path path = paths ? paths->makePath() : Path();
    path.parentId = parentId;
    path.name = name;
    path.ownerId = owner;
    // The nothrow form gives null when memory runs out, which the next test relies on; plain new
    // would throw instead.
    folder.reset(new (std::nothrow) RestFolder(path, context));
    if (!folder) return resultcode::kInvalidArgument;
    const int created = folder->create();
    if (created == 0) return 0;
    if (created != resultcode::kNameExists) {
        CLogAssist::WriteLog("RestCreateFolder::Impl::createDir", __LINE__, kModule, loglevel::kError,
                             created, "failed to create remote directory of %s.",
                             wstringToAnsi(name).c_str());
        return created;
    }
    // The name is taken: a folder of that name is the one wanted, a file is a clash.
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return resultcode::kOutOfMemory;
    std::list<FileItem*> items;
    const int found = client->getFileInfoByParentAndName(owner, parentId, wstringToUtf8(name), items);
    // The list holds raw pointers that have to be deleted here. owned is declared after items, so
    // its destructor runs first and frees them on every return below.
    struct Owned {
        std::list<FileItem*>& items;
        ~Owned() {
            for (FileItem* item : items) delete item;
        }
    } owned{items};
    if (found != 0 || items.empty()) {
        CLogAssist::WriteLog("RestCreateFolder::Impl::createDir", __LINE__, kModule, loglevel::kError, found,
                             "failed to find the same name as %s in %lld failed.",
                             wstringToAnsi(name).c_str(), static_cast<long long>(parentId));
        // A lookup that succeeds but finds nothing falls back to the clash that create reported.
        return found != 0 ? found : resultcode::kNameExists;
    }
    // One file among the matches fails the item; if there are only folders, the last match is
    // adopted.
    for (const FileItem* item : items) {
        if (item->type == FILE_TYPE_FILE) {
            CLogAssist::WriteLog("RestCreateFolder::Impl::createDir", __LINE__, kModule, loglevel::kError,
                                 resultcode::kNameExists,
                                 "create remote folder failed, the same name %s file is exist",
                                 wstringToAnsi(name).c_str());
            return resultcode::kNameExists;
        }
    }
    FILE_DIR_INFO existing;
    fileItemToFileDirInfo(existing, *items.back());
    folder->setInfo(existing, FIELD_ALL);
    return 0;
}

void RestCreateFolder::Impl::transmit() {
    setStatus(TRANSMIT_TRANSMITTING);
    std::shared_ptr<st_AsyncTransDetailNode>& item = task->getDetailNode();
    if (!item || !item->root) {
        setTaskErrorCode(task, resultcode::kInvalidArgument);
        return;
    }
    if (filtered(item->name)) {
        setTaskErrorCode(task, resultcode::kInvalidName);
        return;
    }
    int64_t parent = -1;
    // Parent text that is not a number becomes -1, which createDir refuses before any request is
    // made.
    if (!readInt64(item->parent, parent)) parent = -1;
    const int result = createDir(parent, item->name);
    if (result != 0) setTaskErrorCode(task, result);
}

void RestCreateFolder::Impl::finish() {
    setStatus(TRANSMIT_FINISHED);
    // folder is null when transmit stopped before createDir built it; the listeners then get a
    // default record.
    const FILE_DIR_INFO remote = folder ? folder->getInfo(FIELD_ALL) : FILE_DIR_INFO();
    const FILE_DIR_INFO local;
    notifyListeners(local, remote);
}

RestCreateFolder::RestCreateFolder(UserContext* context, TransTask* task)
    : ForwardingTransmit(task, std::make_shared<Impl>(context, task)) {}
