/*
 * Makes one folder on the disk for a download item and reports the outcome to the listeners.
 * transmit goes through the name filter, the path check and whatever already stands at the path,
 * and a failure at any of these sets the task's error code and returns early. finish has to come
 * after transmit, because it passes on the facts that transmit left in info and made.
 */
#include "common/transfer/LocalCreateFolder.h"

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/FileInfoMask.h"
#include "common/resources/LocalFile.h"
#include "common/resources/LocalNameCheck.h"
#include "common/session/FilterMgr.h"
#include "common/session/UserContext.h"
#include "common/transfer/ITransmitNotify.h"
#include "common/transfer/TransTask.h"
#include "common/transfer/TransferSupport.h"
#include "common/transfer_tables/TransRecords.h"

namespace {

const char* const kModule = "LocalCreateFolder";

}  // namespace

class LocalCreateFolder::Impl : public ITransmit {
public:
    Impl(UserContext* owner, TransTask* transTask) : ITransmit(transTask), task(transTask), context(owner) {}

    void transmit() override;
    void finish() override;

private:
    TransTask* task;
    UserContext* context;
    // Turns true once the folder stands on the disk, whether it was created here or found there.
    // finish relies on it to tell a usable info from a half-filled one.
    bool made = false;
    FILE_DIR_INFO info;
};

void LocalCreateFolder::Impl::transmit() {
    setStatus(TRANSMIT_TRANSMITTING);
    std::shared_ptr<st_AsyncTransDetailNode>& item = task->getDetailNode();
    if (!item) {
        setTaskErrorCode(task, resultcode::kInvalidArgument);
        return;
    }
    // Without a context or filter manager the name filter is skipped; that alone does not fail the
    // item.
    FilterMgr* filter = context ? context->getFilterMgr() : nullptr;
    if (filter != nullptr && filter->isFiltered(item->name)) {
        setTaskErrorCode(task, resultcode::kInvalidName);
        return;
    }
    std::wstring path;
    if (makeSafeLocalPath(context, item->parent, item->name, path) != 0) {
        CLogAssist::WriteLog("LocalCreateFolder::Impl::transmit", __LINE__, kModule, loglevel::kError,
                             resultcode::kInvalidName, "refused the local name %s.",
                             wstringToAnsi(item->name).c_str());
        setTaskErrorCode(task, resultcode::kInvalidName);
        return;
    }
    // Filled in before the folder is known to exist, so a failure further down leaves a name and
    // type in info.
    info.name = item->name;
    info.type = FILE_TYPE_DIR;
    if (isPathExist(path)) {
        // A file of the folder's name is no folder: the children would have nowhere to go.
        if (!isDirectory(path)) {
            CLogAssist::WriteLog("LocalCreateFolder::Impl::transmit", __LINE__, kModule, loglevel::kError,
                                 resultcode::kNameExists,
                                 "failed to create local folder of %s, a file of that name exists.",
                                 wstringToAnsi(path).c_str());
            setTaskErrorCode(task, resultcode::kNameExists);
            return;
        }
    } else {
        const int created = createDirectory(path);
        if (created != 0) {
            CLogAssist::WriteLog("LocalCreateFolder::Impl::transmit", __LINE__, kModule, loglevel::kError,
                                 created, "failed to create local folder of %s.",
                                 wstringToAnsi(path).c_str());
            setTaskErrorCode(task, created);
            return;
        }
    }
    made = true;
    FILE_DIR_INFO disk;
    // Failing to read the properties is no error, since the folder is there: the listeners then
    // get name and type, with the id and times left as constructed.
    if (LocalFile::getPropertyByPath(path, disk) == 0) {
        info.id = disk.id;
        info.createdAt = disk.createdAt;
        info.modifiedAt = disk.modifiedAt;
    }
}

void LocalCreateFolder::Impl::finish() {
    setStatus(TRANSMIT_FINISHED);
    // After a failure the listeners get an empty record, not the name of a folder that was not
    // made. The remote side is empty in either case, because a folder made locally brings no
    // server facts with it.
    const FILE_DIR_INFO local = made ? info : FILE_DIR_INFO();
    const FILE_DIR_INFO remote;
    notifyListeners(local, remote);
}

LocalCreateFolder::LocalCreateFolder(UserContext* context, TransTask* task)
    : ForwardingTransmit(task, std::make_shared<Impl>(context, task)) {}
