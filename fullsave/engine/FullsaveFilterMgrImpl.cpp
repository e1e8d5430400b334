/*
 * Answers whether a local path belongs to the backup from an in-memory map of path to type (1
 * means filtered), and keeps the stored paths behind it current. The lookups read that map alone,
 * while reloadPaths first corrects the database through flushPath and then fills the map anew. The
 * two volume methods do not touch the map: they push the stored state into the local tables and
 * then take uploads that have become filtered out of the transfer queue. Database calls go through
 * taskDb, and its callers return early when it gives null.
 */
#include "fullsave/engine/FullsaveFilterMgrImpl.h"

#include <cwctype>
#include <list>
#include <utility>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/SysConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "fullsave/db/FullsaveDbMgr.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/engine/FullsaveLocalFile.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "fullsave/engine/FullsaveUtility.h"
#include "platform/fs/FileSystem.h"
#include "platform/win/LastError.h"

namespace {

const char kModule[] = "FullsaveFilterMgr";

std::wstring beforeLastBackslash(const std::wstring& text) {
    const size_t slash = text.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : text.substr(0, slash);
}

bool isDriveText(const std::wstring& text) {
    return (text.size() == 2 || (text.size() == 3 && text[2] == L'\\')) && text[1] == L':' &&
           std::iswalpha(text[0]);
}

}  // namespace

FullsaveFilterMgr::~FullsaveFilterMgr() = default;

FullsaveFilterMgrImpl::FullsaveFilterMgrImpl(UserContext* context, FullsaveDbMgr* databases,
                                             Fullsave::ManagerLinkPtr manager)
    : context_(context), databases_(databases), manager_(std::move(manager)) {
    readTable();
}

FullsaveFilterMgrImpl::FullsaveFilterMgrImpl(UserContext* context, const std::list<std::wstring>& selected,
                                             const std::list<std::wstring>& filtered,
                                             FullsaveDbMgr* databases)
    : context_(context), databases_(databases) {
    for (const std::wstring& p : selected) paths_[p] = 0;
    // Filtered paths go in second, so a path in both lists ends up filtered.
    for (const std::wstring& p : filtered) paths_[p] = 1;
    for (const auto& entry : paths_) {
        if (entry.first.size() > maxLength_) maxLength_ = static_cast<unsigned>(entry.first.size());
    }
}

FullsaveTaskDb* FullsaveFilterMgrImpl::taskDb() {
    if (!databases_) databases_ = FullsaveDbMgr::getInstance(context_);
    return databases_ ? databases_->getTaskDb() : nullptr;
}

void FullsaveFilterMgrImpl::readTable() {
    FullsaveTaskDb* db = taskDb();
    if (!db) return;
    // From empty: a path removed from the task or given another type must stop counting.
    paths_.clear();
    maxLength_ = 0;
    db->getPathInfo(paths_, maxLength_);
}

const int* FullsaveFilterMgrImpl::find(const std::wstring& text) const {
    auto it = paths_.find(text);
    if (it != paths_.end()) return &it->second;
    if (isDriveText(text)) {
        // A drive root is stored as "C:\" or as "C:", while walks name it "C:".
        it = paths_.find(text.size() == 2 ? text + L"\\" : text.substr(0, 2));
        if (it != paths_.end()) return &it->second;
    }
    return nullptr;
}

bool FullsaveFilterMgrImpl::isPathFiltered(const std::wstring& path) {
    if (const int* type = find(path)) return *type == 1;
    // Entries are at most maxLength_ long, so deeper text cannot match; the extra character keeps
    // the backslash that ends the longest candidate. With "C:\Data" as the longest entry (7),
    // "C:\Data\x\y.txt" is cut to "C:\Data\" and the first step up yields "C:\Data".
    std::wstring text = beforeLastBackslash(path.substr(0, maxLength_ + 1));
    while (!text.empty()) {
        if (const int* type = find(text)) return *type == 1;
        text = beforeLastBackslash(text);
    }
    return true;
}

bool FullsaveFilterMgrImpl::isFiltered(const std::wstring& path, bool fallback) {
    const int* type = find(path);
    return type ? *type == 1 : fallback;
}

void FullsaveFilterMgrImpl::addSelectedIds(const std::wstring& path, std::set<int64_t>& ids) {
    FullsaveTaskDb* db = taskDb();
    if (!db || path.empty()) return;
    std::map<std::wstring, int64_t> selected, filtered;
    db->getPathInfo(selected, filtered);
    for (const auto& entry : selected) {
        // An id of -1 has not been resolved yet; flushPath looks it up.
        if (entry.second == -1 || entry.first.empty()) continue;
        // The parent must be longer than a drive root: "C:\Data" has the parent "C:" (2) and is
        // skipped, "C:\Data\Sub" has "C:\Data" (7) and counts.
        if (beforeLastBackslash(entry.first).size() < 4) continue;
        if (std::towupper(entry.first[0]) != std::towupper(path[0])) continue;
        ids.insert(entry.second);
    }
}

void FullsaveFilterMgrImpl::reloadPaths() {
    std::lock_guard<std::mutex> hold(reloadLock_);
    FullsaveTaskDb* db = taskDb();
    if (!db) return;
    std::map<std::wstring, int64_t> selected, filtered;
    db->getPathInfo(selected, filtered);
    // The loops run over copies, since flushPath changes the stored paths as it goes; the table is
    // read afterwards so that it shows the result.
    for (const auto& entry : selected) flushPath(entry.first, entry.second, true);
    for (const auto& entry : filtered) flushPath(entry.first, entry.second, false);
    readTable();
}

void FullsaveFilterMgrImpl::clearRemovedVolumes() {
    FullsaveTaskDb* db = taskDb();
    if (!db) return;
    std::map<std::wstring, int64_t> removed;
    db->getVolumeInfo(removed, 2);
    AsyncTaskMgr* transfers = context_ ? context_->getAsyncTaskMgr() : nullptr;
    for (const auto& volume : removed) {
        FullsaveLocalDb* local = databases_->getLocalDb(volume.first);
        if (!local) continue;
        // The volume's own path gets type 1 first, because getFilterUploading is asked next for
        // the uploads that this status has filtered.
        local->updateStatus({{volume.first, 1}});
        std::list<std::wstring> uploading;
        local->getFilterUploading(uploading);
        if (transfers && !uploading.empty()) transfers->deleteTasks(kFullsaveGroupId, uploading);
    }
    // Last, so that a pass cut short before this point still finds the volumes.
    db->deleteVolumeInfo();
}

void FullsaveFilterMgrImpl::applyPathChanges() {
    FullsaveTaskDb* db = taskDb();
    if (!db) return;
    std::map<std::wstring, int64_t> volumes;
    db->getVolumeInfo(volumes);
    AsyncTaskMgr* transfers = context_ ? context_->getAsyncTaskMgr() : nullptr;
    for (const auto& volume : volumes) {
        FullsaveLocalDb* local = databases_->getLocalDb(volume.first);
        if (!local) continue;
        std::list<std::wstring> checks;
        local->getCheckPath(checks);
        bool all = false;
        for (const std::wstring& p : checks) {
            // A text under four characters is no longer than a drive root such as "C:\", so the
            // whole volume is checked and the other paths need no look.
            if (p.size() < 4) {
                all = true;
                break;
            }
        }
        if (all) {
            local->setAllCheck();
        } else {
            local->setCheckNodes(checks);
        }
        std::map<std::wstring, int> paths;
        db->getPathInfo(volume.first, paths);
        local->updateStatus(paths);
        std::list<std::wstring> uploading;
        local->getFilterUploading(uploading);
        if (transfers && !uploading.empty()) transfers->deleteTasks(kFullsaveGroupId, uploading);
    }
}

// Handles three cases: an id not yet known, an id that no longer leads to a path, and an id that
// now leads elsewhere. A drive root is left out, as its id is fixed and it cannot move.
void FullsaveFilterMgrImpl::flushPath(const std::wstring& path, int64_t id, bool build) {
    FullsaveTaskDb* db = taskDb();
    if (!db || id == Fullsave::kRootFileId) return;
    if (id == -1) {
        // On failure the id stays -1, so the next reload tries again.
        if (build && buildRemotePath(path) != 0) return;
        db->updateIdByPath(path, Fullsave::getIdByPath(context_, path));
        return;
    }
    const std::wstring current = Fullsave::getFullPathByFileId(path, id);
    if (current.empty()) {
        const DWORD attributes = GetFileAttributesW(toLongPath(path).c_str());
        // The id is gone but a folder stands at the stored path, for instance one deleted and made
        // anew, so its id is adopted. Otherwise the row is kept as it is.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            db->updateIdByPath(path, Fullsave::getIdByPath(context_, path));
        }
        return;
    }
    if (current == path) return;
    if (isBackupHide(current)) {
        CLogAssist::WriteLog("FullsaveFilterMgrImpl::flushPath", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "invalid path:%s, curPath:%s", wstringToAnsi(path).c_str(),
                             wstringToAnsi(current).c_str());
        db->deletePath(path);
        recheckTask();
        return;
    }
    // The remote chain comes first: if it fails, the old path stays stored, still differs from the
    // current one at the next reload, and the step is repeated.
    if (build && buildRemotePath(current) != 0) return;
    db->updatePathById(id, current);
}

bool FullsaveFilterMgrImpl::isBackupHide(const std::wstring& path) {
    if (path.size() < 2) return false;
    SysConfigureMgr* rule = rules();
    std::wstring text = path.substr(0, 2);
    while (text != path) {
        // The search starts past the backslash that ends the current part: for "C:\A\B" the text
        // goes "C:", "C:\A", "C:\A\B". The drive itself is not checked, and a bare "C:" does not
        // enter the loop.
        const size_t next = path.find(L'\\', text.size() + 1);
        text = next == std::wstring::npos ? path : path.substr(0, next);
        const std::wstring open = text.compare(0, 2, L"\\\\") == 0 ? text : toLongPath(text);
        HANDLE folder = CreateFileW(open.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder == INVALID_HANDLE_VALUE) {
            CLogAssist::WriteLog("FullsaveFilterMgrImpl::isBackupHide", __LINE__, kModule, loglevel::kError,
                                 static_cast<int>(GetLastError()),
                                 "get id failed, open handle failed. path:%s", wstringToAnsi(text).c_str());
            // A part that cannot be opened ends the check with "not excluded", so flushPath goes
            // on to store the new place.
            return false;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        const BOOL read = GetFileInformationByHandle(folder, &info);
        CloseHandle(folder);
        if (read && rule && rule->isBackupDisableAttr(info.dwFileAttributes)) {
            CLogAssist::WriteLog("FullsaveFilterMgrImpl::isBackupHide", __LINE__, kModule, loglevel::kError,
                                 resultcode::kFailed, "isBackupDisableAttr. path:%s",
                                 wstringToAnsi(text).c_str());
            return true;
        }
    }
    return false;
}

SysConfigureMgr* FullsaveFilterMgrImpl::rules() {
    return context_ ? context_->getSysConfigureMgr() : nullptr;
}

int FullsaveFilterMgrImpl::buildRemotePath(const std::wstring& path) {
    std::unique_ptr<FullsaveLocalFile> remote = FullsaveLocalFile::create(context_);
    int64_t parentId = -1;
    return remote->buildPathFromRoot(path, parentId);
}

void FullsaveFilterMgrImpl::recheckTask() {
    // managerOf may give null, and then nothing is asked.
    if (FullsaveMgr* manager = Fullsave::managerOf(manager_)) manager->checkBackupTask();
}
