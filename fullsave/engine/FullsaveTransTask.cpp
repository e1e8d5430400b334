/*
 * Queues the backup's files as uploads with the transfer manager of one user context. A
 * process-wide instance is made on demand, remembers the context it was made for and is released
 * only for that same context. Single files and the files of a folder both become lists of upload
 * parameters that pass through one queueing step, while init hands over the listener. The context
 * is borrowed, so it has to outlive the use of the instance.
 */
#include "fullsave/engine/FullsaveTransTask.h"

#include <list>
#include <memory>
#include <new>
#include <utility>

#include "common/foundation/ResultCodes.h"
#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "fullsave/engine/BackupTransNotify.h"
#include "fullsave/engine/FullsaveMgr.h"

namespace {

class FullsaveTransTaskImpl : public FullsaveTransTask {
public:
    explicit FullsaveTransTaskImpl(UserContext* context) : context_(context) {}
    UserContext* context() const { return context_; }

    using FullsaveTransTask::init;
    // The transfer manager is looked up before the listener is allocated, so a context without one
    // fails with nothing to free.
    int init(Fullsave::ManagerLinkPtr manager) override {
        AsyncTaskMgr* transfers = context_ ? context_->getAsyncTaskMgr() : nullptr;
        if (!transfers) return resultcode::kFailed;
        BackupTransNotify* listener = new (std::nothrow) BackupTransNotify(context_, std::move(manager));
        if (!listener) return resultcode::kOutOfMemory;
        // The transfer manager keeps the listener from here on.
        return transfers->setNotify(kFullsaveTaskType, listener);
    }

    int upload(const std::wstring& localPath, int64_t parentId, int64_t size) override {
        std::list<std::shared_ptr<st_AsyncUploadTaskParam>> items;
        items.push_back(item(localPath, parentId, size));
        return queue(items);
    }

    // Full paths are joined here: folder path C:\data and key a.txt give C:\data\a.txt, with the
    // map's value as the size. An empty map still sends an empty list.
    int uploadSubFiles(const FullsaveLocalNode& folder, const std::map<std::wstring, int64_t>& files) override {
        std::list<std::shared_ptr<st_AsyncUploadTaskParam>> items;
        for (const auto& file : files) items.push_back(item(folder.path + L"\\" + file.first, folder.remote_id, file.second));
        return queue(items);
    }

private:
    static std::shared_ptr<st_AsyncUploadTaskParam> item(const std::wstring& path, int64_t parentId, int64_t size) {
        auto param = std::make_shared<st_AsyncUploadTaskParam>();
        param->localPath = path;
        param->fileType = 1;
        param->size = size;
        param->parentId = parentId;
        return param;
    }
    int queue(std::list<std::shared_ptr<st_AsyncUploadTaskParam>>& items) {
        AsyncTaskMgr* transfers = context_ ? context_->getAsyncTaskMgr() : nullptr;
        if (!transfers) return resultcode::kFailed;
        return transfers->addAsyncUploadTasks(kFullsaveGroupId, items);
    }

    UserContext* context_;
};

FullsaveTransTaskImpl* instance = nullptr;

}  // namespace

FullsaveTransTask::~FullsaveTransTask() = default;

FullsaveTransTask* FullsaveTransTask::getInstance(UserContext* context) {
    // The context counts only while no instance exists. A failed allocation returns null and
    // leaves the next call to try again.
    if (instance == nullptr) instance = new (std::nothrow) FullsaveTransTaskImpl(context);
    return instance;
}

bool FullsaveTransTask::hasInstance() { return instance != nullptr; }

void FullsaveTransTask::releaseInstance(UserContext* context) {
    // A caller with another context must not take the instance away from the one it was made for.
    if (instance == nullptr || instance->context() != context) return;
    delete instance;
    instance = nullptr;
}
