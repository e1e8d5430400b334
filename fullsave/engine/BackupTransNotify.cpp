/*
 * Takes upload results and progress from the transfer engine and carries them into the backup's
 * databases and its progress record. Engine calls only append results to a queue; a writer thread
 * empties it and groups the results by volume into database updates. Progress goes straight into
 * the manager's record. Separate locks guard the queue, the bytes in flight and a write pass, so a
 * slow database does not hold up the engine. The writer runs from construction to destruction,
 * which writes what is left.
 */
#include "fullsave/engine/BackupTransNotify.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/PrintObj.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "common/transfer/ITransmit.h"
#include "common/transfer/TransTask.h"
#include "common/transfer_tables/TransRecords.h"
#include "fullsave/db/FullsaveDbMgr.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "fullsave/engine/FullsaveUtility.h"

namespace {

const char kModule[] = "BackupTransNotify";

// The transfer manager keeps this listener after the backup manager has gone: the record is
// reached through the link, which is empty from the moment the manager is being released.
FullsaveTaskState* backupState(const Fullsave::ManagerLinkPtr& link) {
    // Null once the manager is going away. Callers then skip the progress figures, while results
    // are still queued and written.
    FullsaveMgr* manager = Fullsave::managerOf(link);
    return manager ? manager->getBackupTaskInfo() : nullptr;
}

std::shared_ptr<st_AsyncTransDetailNode> itemOf(ITransmit* transmit) {
    TransTask* task = transmit ? transmit->getTransTask() : nullptr;
    if (!task) return nullptr;
    std::shared_ptr<st_AsyncTransDetailNode> item = task->getDetailNode();
    // Transfers of other kinds yield null and are ignored by the callers. A non-null item also
    // proves that the transmit has a task.
    return item && item->root && item->root->type == kFullsaveTaskType ? item : nullptr;
}

}  // namespace

BackupTransNotify::BackupTransNotify(UserContext* context, Fullsave::ManagerLinkPtr manager)
    : context_(context), manager_(std::move(manager)) {
    // Started in the constructor's body, when all members exist, because the thread uses the queue
    // and its locks at once.
    writer_ = boost::thread([this] { writeDbAsync(); });
}

BackupTransNotify::~BackupTransNotify() {
    // The interrupt wakes the writer from its sleep and the join waits for a pass under way. The
    // last write still uses the context and the database source, so both must be usable until this
    // destructor is done.
    writer_.interrupt();
    if (writer_.joinable()) writer_.join();
    // What the engine reported last must not be lost with the listener.
    writePending();
}

void BackupTransNotify::setLocalDbSource(const std::function<FullsaveLocalDb*(const std::wstring&)>& source) {
    // A write pass holds this lock throughout, so it works with one source from start to end. The
    // source itself must not call back here: the lock is not recursive.
    std::lock_guard<std::mutex> guard(writeLock_);
    localDbSource_ = source;
}

FullsaveLocalDb* BackupTransNotify::localDbOf(const std::wstring& path) {
    // The caller must hold writeLock_, as writePending() does, because the source is read without
    // locking.
    if (localDbSource_) return localDbSource_(path);
    FullsaveDbMgr* databases = FullsaveDbMgr::getInstance(context_);
    return databases ? databases->getLocalDb(path) : nullptr;
}

int BackupTransNotify::notify(ITransmit* transmit, const FILE_DIR_INFO& local, const FILE_DIR_INFO& remote) {
    (void)local;
    if (!transmit || transmit->getStatus() != TRANSMIT_FINISHED) return 0;
    std::shared_ptr<st_AsyncTransDetailNode> item = itemOf(transmit);
    TransTask* task = transmit->getTransTask();
    if (!item || task->IsCancel()) return 0;
    BackupUploadResult result;
    result.localPath = item->source;
    result.name = item->name;
    result.size = item->size;
    result.success = !task->IsError();
    result.errorCode = task->GetErrorCode();
    result.remoteParentId = remote.parent;
    result.remoteId = remote.id;
    {
        // The inner scope frees the queue before the logging and the progress update below.
        std::lock_guard<std::mutex> guard(resultsLock_);
        results_.push_back(result);
    }
    if (result.success) {
        CLogAssist::WriteLog("BackupTransNotify::notify", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kOk, "upload path: %s.", wstringToAnsi(result.localPath).c_str());
    } else {
        CLogAssist::WriteLog("BackupTransNotify::notify", __LINE__, kModule, loglevel::kError,
                             result.errorCode, "failed upload path: %s.",
                             wstringToAnsi(result.localPath).c_str());
    }
    if (FullsaveTaskState* state = backupState(manager_)) {
        std::lock_guard<std::mutex> guard(progressLock_);
        auto found = inFlight_.find(result.localPath);
        if (found != inFlight_.end()) {
            // Takes back exactly what notifyProgress() added for this file: a first report of 100
            // and a delta of 50 are removed as 150.
            state->transferring_size -= found->second;
            inFlight_.erase(found);
        }
    }
    return 0;
}

void BackupTransNotify::notifyProgress(ITransmit* transmit, int64_t done, int64_t transferredDelta,
                                       int64_t sizeDelta) {
    (void)sizeDelta;
    std::shared_ptr<st_AsyncTransDetailNode> item = itemOf(transmit);
    FullsaveTaskState* state = item ? backupState(manager_) : nullptr;
    if (!state) return;
    std::lock_guard<std::mutex> guard(progressLock_);
    // If the sum is back at zero, the sizes remembered per file no longer stand for anything in
    // it. Keeping them would make notify() subtract bytes that the record does not hold.
    if (state->transferring_size == 0) inFlight_.clear();
    auto found = inFlight_.find(item->source);
    if (found == inFlight_.end()) {
        // The first report counts all bytes done so far, later ones only their delta.
        inFlight_[item->source] = done;
        state->transferring_size += done;
        state->cur_item = item->source;
    } else {
        found->second += transferredDelta;
        state->transferring_size += transferredDelta;
        // Among parallel uploads only the one whose path sorts last refreshes the name, so the
        // display does not jump with every report.
        if (item->source == inFlight_.rbegin()->first) state->cur_item = item->source;
    }
}

int BackupTransNotify::batchPreuploadNotify(const std::shared_ptr<st_AsyncTransDetailNode>& item,
                                            const std::list<UploadUrl>& uploadUrls,
                                            const std::vector<FileItem>& uploaded,
                                            const std::list<FailedInfo>& failed) {
    CLogAssist::WriteLog(
        "BackupTransNotify::batchPreuploadNotify", __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
        "Backup batch prepare upload notify. Upload size: %d, Flash upload size: %d, failed size: %d ",
        static_cast<int>(uploadUrls.size()), static_cast<int>(uploaded.size()),
        static_cast<int>(failed.size()));
    if (!item) return 0;
    // The batch belongs to one folder: its entries carry bare names, and their paths are built
    // from the parent of this item. Files that got an upload URL are only counted here and produce
    // no result yet.
    const std::wstring folder = getParentPath(item->source);
    PrintObj heldDump;
    std::wstring lastHeld;
    for (const FileItem& file : uploaded) {
        BackupUploadResult result;
        result.name = utf8ToWString(file.name);
        result.localPath = folder + L"\\" + result.name;
        result.size = file.size;
        result.success = true;
        result.remoteParentId = file.parent;
        result.remoteId = file.id;
        heldDump.append(wstringToAnsi(result.localPath));
        lastHeld = result.name;
        std::lock_guard<std::mutex> guard(resultsLock_);
        results_.push_back(result);
    }
    if (!uploaded.empty()) {
        CLogAssist::WriteLog("BackupTransNotify::batchPreuploadNotify", __LINE__, kModule, loglevel::kTrace,
                             resultcode::kOk, "flash upload path: [%s]", heldDump.str().c_str());
        if (FullsaveTaskState* state = backupState(manager_)) {
            std::lock_guard<std::mutex> guard(progressLock_);
            state->cur_item = folder + L"\\" + lastHeld;
        }
    }
    PrintObj failedDump;
    // A refused file has no server id of its own, so its row is found later through the remote
    // parent and its name.
    const int64_t parent = wstringToInt64(item->parent);
    for (const FailedInfo& info : failed) {
        BackupUploadResult result;
        result.name = utf8ToWString(info.name);
        result.localPath = folder + L"\\" + result.name;
        result.success = false;
        // The batch refused the file before any upload: the reason travels in the exception text.
        result.errorCode = -1;
        result.remoteParentId = parent;
        failedDump.append(wstringToAnsi(result.localPath));
        std::lock_guard<std::mutex> guard(resultsLock_);
        results_.push_back(result);
    }
    if (!failed.empty()) {
        CLogAssist::WriteLog("BackupTransNotify::batchPreuploadNotify", __LINE__, kModule, loglevel::kTrace,
                             resultcode::kOk, "failed upload path: [%s]", failedDump.str().c_str());
    }
    return 0;
}

size_t BackupTransNotify::pendingResults() {
    std::lock_guard<std::mutex> guard(resultsLock_);
    return results_.size();
}

void BackupTransNotify::writeDbAsync() {
    try {
        for (;;) {
            // An empty queue is looked at again after a second, and that sleep is where an
            // interrupt normally takes effect. Under a steady flow of results the sleep is never
            // reached, hence the explicit interruption point after each pass.
            if (pendingResults() == 0) {
                boost::this_thread::sleep(boost::posix_time::milliseconds(1000));
                continue;
            }
            writePending();
            boost::this_thread::interruption_point();
        }
    } catch (const boost::thread_interrupted&) {
        // stop asked for it: the thread ends here.
    }
}

void BackupTransNotify::writePending() {
    std::lock_guard<std::mutex> writing(writeLock_);
    std::list<BackupUploadResult> taken;
    {
        std::lock_guard<std::mutex> guard(resultsLock_);
        // The swap empties the queue in one step, so the engine can go on reporting during the
        // database work.
        taken.swap(results_);
    }
    AsyncTaskMgr* transfers = context_ ? context_->getAsyncTaskMgr() : nullptr;
    FullsaveLocalDb* db = nullptr;
    wchar_t volume = 0;
    std::map<int64_t, int64_t> done;
    std::map<int64_t, int> failed;
    int64_t doneSize = 0, failedSize = 0;
    for (const BackupUploadResult& result : taken) {
        if (result.localPath.empty()) continue;
        // Row ids are valid only in their own database, so the collected rows are written before
        // db changes. Results keep their order of arrival: C, C, D, C leads to three writes. The
        // first result always enters here, with nothing collected yet.
        if (result.localPath[0] != volume) {
            writeVolume(db, done, doneSize, failed, failedSize);
            doneSize = failedSize = 0;
            volume = result.localPath[0];
            db = localDbOf(result.localPath);
        }
        if (!db) continue;
        std::wstring folderPath;
        int64_t localId = -1;
        const int64_t row =
            db->getRowId(result.remoteParentId, result.name, folderPath, result.success, localId);
        if (row == -1) {
            // The file left the backup meanwhile.
            if (transfers) transfers->deleteErrorTask(kFullsaveGroupId, result.localPath);
            CLogAssist::WriteLog("BackupTransNotify::writeDbAsync", __LINE__, kModule, loglevel::kEvent,
                                 resultcode::kOk, "delete path: %s.",
                                 wstringToAnsi(result.localPath).c_str());
        } else if (result.success) {
            if (Fullsave::isMailStore(result.name)) db->updatePstTime(localId);
            done[row] = result.remoteId;
            doneSize += result.size;
        } else if (toLowerW(folderPath) != toLowerW(getParentPath(result.localPath))) {
            CLogAssist::WriteLog("BackupTransNotify::writeDbAsync", __LINE__, kModule, loglevel::kEvent,
                                 resultcode::kOk, "path change, reupload.");
            if (transfers) transfers->deleteErrorTask(kFullsaveGroupId, result.localPath);
            // The file's folder in the database is no longer the one it was uploaded from, say
            // C:\b instead of C:\a. The row gets code 0 in place of the reported error, and its
            // size is not added to the failed sum.
            failed[row] = 0;
        } else {
            // These two codes are applied to the whole database at once, before this row's own
            // failure is written with its group.
            if (result.errorCode == -1012 || result.errorCode == -1019) db->updateAllFailed(result.errorCode);
            failed[row] = result.errorCode;
            failedSize += result.size;
        }
    }
    // The loop writes only on a change of volume, so the last group is still open here.
    writeVolume(db, done, doneSize, failed, failedSize);
}

void BackupTransNotify::writeVolume(FullsaveLocalDb* db, std::map<int64_t, int64_t>& done, int64_t doneSize,
                                    std::map<int64_t, int>& failed, int64_t failedSize) {
    if (db) {
        if (!done.empty()) db->updateUploadInfo(done, doneSize);
        if (!failed.empty()) db->updateUploadFailed(failed, failedSize);
    }
    // Cleared even without a database, so that rows of one volume cannot end up in the next. The
    // sizes are passed by value and are reset by the caller.
    done.clear();
    failed.clear();
}
