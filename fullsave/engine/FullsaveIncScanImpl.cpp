/*
 * Turns a batch of change-journal records into row changes in a volume's local table. incBackup
 * loads the selection through prepare, then has the reader hand batches to addIncNodes, which
 * keeps the newest record of each item, puts parents before children, works out full paths and
 * checks files on disk through resolveFile. decideLocal then compares each survivor with its
 * stored row and picks an add, an update or nothing. Additions and updates are written together,
 * and deletions follow only if that succeeded. The root, databases and selection are members
 * shared by these steps, so prepare has to run before any batch arrives.
 */
#include "fullsave/engine/FullsaveIncScanImpl.h"

#include <boost/thread/thread.hpp>
#include <map>
#include <new>

#include "cloudwire/model/LoginInfo.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/SysConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "fullsave/db/FullsaveDbMgr.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/db/TraceObject.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "fullsave/engine/FullsaveUtility.h"
#include "fullsave/engine/MFTReader.h"
#include "platform/fs/FileSystem.h"
#include "platform/win/LastError.h"

namespace {

const char kModule[] = "FullsaveIncScan";

// The text goes in as an argument of "%s", so a percent sign in a file name is not read as a
// format specifier.
void logError(const char* function, int line, int code, const std::string& text) {
    CLogAssist::WriteLog(std::string("FullsaveIncScanImpl::") + function, line, kModule, loglevel::kError,
                         code, "%s", text.c_str());
}

// Only the base part is assigned; the fields FullsaveLocalNode adds keep their defaults until a
// caller sets them.
FullsaveLocalNode toRow(const FullsaveBaseNode& node) {
    FullsaveLocalNode row;
    static_cast<FullsaveBaseNode&>(row) = node;
    return row;
}

}  // namespace

FullsaveIncScan::~FullsaveIncScan() = default;

std::unique_ptr<FullsaveIncScan> FullsaveIncScan::create(UserContext* context) {
    return std::unique_ptr<FullsaveIncScan>(new FullsaveIncScanImpl(context));
}

FullsaveIncScanImpl::FullsaveIncScanImpl(UserContext* context) : context_(context) {}

int FullsaveIncScanImpl::incBackup(const std::wstring& root, int64_t storedUsn) {
    Fullsave::TraceObject trace(kModule, "incBackup " + wstringToAnsi(root));
    UserInfoMgr* account = context_ ? context_->getUserInfoMgr() : nullptr;
    if (account) {
        StorageUserInfo info;
        // The two figures serve only the trace line below; when the lookup fails they keep their
        // earlier values and the scan goes on.
        if (account->getCurUserInfo(account->getUserId(), info) == 0) {
            spaceUsed_ = info.spaceUsed;
            spaceQuota_ = info.spaceQuota;
        }
        CLogAssist::WriteLog("FullsaveIncScanImpl::incBackup", __LINE__, kModule, loglevel::kTrace,
                             resultcode::kOk, "%lld space is used, %lld space is allowed to use",
                             static_cast<long long>(spaceUsed_), static_cast<long long>(spaceQuota_));
    }
    FullsaveDbMgr* databases = FullsaveDbMgr::getInstance(context_);
    FullsaveTaskDb* taskDb = databases ? databases->getTaskDb() : nullptr;
    std::set<std::wstring> selected, filtered;
    // Without a task database both sets stay empty.
    if (taskDb) taskDb->getPathInfo(selected, filtered);
    // This has to come before the read, because the callback uses these members. A null local
    // database is accepted here and makes addIncNodes fail on the first batch that is not empty.
    prepare(root, databases ? databases->getLocalDb(root) : nullptr, taskDb, selected, filtered);

    // A service that does not listen yet is waited for before the caller falls back to a walk.
    std::unique_ptr<MFTReader> reader;
    int64_t next = -1;
    // The end position is taken before any record is read. Records written while the scan runs lie
    // at or beyond it, so storing it afterwards leaves them for the next run.
    int result = Fullsave::readerWithPosition(context_, root, reader, next);
    if (result != 0) {
        logError("incBackup", __LINE__, result, "getNextUsn failed.");
        return result;
    }
    // A journal made anew since the last run starts below the stored position.
    const int64_t first = next < storedUsn ? 0 : storedUsn;
    result =
        reader->readUsnJournal([this](std::list<FullsaveBaseNode>& nodes,
                                      std::set<int64_t>& created) { return addIncNodes(nodes, created); },
                               first);
    // The volume is keyed by its first two characters, "C:" for a root of "C:\". After a failed
    // read the old position stays, so the same records are read again.
    if (result == 0 && taskDb) taskDb->updateVolumeUsn(root.substr(0, 2), next);
    return result;
}

void FullsaveIncScanImpl::prepare(const std::wstring& root, FullsaveLocalDb* localDb, FullsaveTaskDb* taskDb,
                                  const std::set<std::wstring>& selected,
                                  const std::set<std::wstring>& filtered) {
    root_ = root;
    localDb_ = localDb;
    taskDb_ = taskDb;
    selected_ = selected;
    filtered_ = filtered;
}

// Returns 0 when the batch is fully stored, otherwise the first failure met. An empty batch
// succeeds even without a local database.
int FullsaveIncScanImpl::addIncNodes(std::list<FullsaveBaseNode>& nodes, std::set<int64_t>& createdFolders) {
    if (nodes.empty()) return 0;
    if (!localDb_) {
        logError("addIncNodes", __LINE__, -1, "pLocalDb_ is null in addIncNodes function");
        return resultcode::kFailed;
    }
    // The latest record of each item, in its place.
    std::set<int64_t> met;
    // Walking from the back makes the first record met for an id the newest one. Ids 7, 9, 7
    // become 9, 7. erase returns the element after, which was already examined, so the next
    // decrement goes on to an unseen one.
    for (auto it = nodes.end(); it != nodes.begin();) {
        --it;
        if (!met.insert(it->local_id).second) it = nodes.erase(it);
    }
    CLogAssist::WriteLog("FullsaveIncScanImpl::addIncNodes", __LINE__, kModule, loglevel::kTrace,
                         resultcode::kOk, "addIncNodes size: %d", static_cast<int>(nodes.size()));

    // Parents first: each pass takes every record whose parent is not still waiting.
    std::list<FullsaveBaseNode> ordered;
    // Holds the ids not yet placed. For record 30 under 20, followed by 20 under 10 with 10 not in
    // the batch, the first pass skips 30 and takes 20, and the second takes 30.
    std::set<int64_t> waiting = met;
    std::wstring order;
    while (!nodes.empty()) {
        bool moved = false;
        for (auto it = nodes.begin(); it != nodes.end();) {
            // An item that names itself as parent would otherwise wait for itself.
            if (waiting.count(it->local_parent) == 0 || it->local_parent == it->local_id) {
                waiting.erase(it->local_id);
                order += std::to_wstring(it->local_id) + L"-" + it->path + L",";
                // it++ steps on before the splice moves the element to the other list, so the
                // iterator stays in nodes.
                ordered.splice(ordered.end(), nodes, it++);
                moved = true;
            } else {
                ++it;
            }
        }
        // A cycle of parents among the records: the rest go in their journal order.
        if (!moved) ordered.splice(ordered.end(), nodes);
    }
    CLogAssist::WriteLog("FullsaveIncScanImpl::addIncNodes", __LINE__, kModule, loglevel::kTrace,
                         resultcode::kOk, "addIncNodes [%s]", wstringToAnsi(order).c_str());

    // Full paths of folders already handled in this batch. A child finds its parent's new path
    // here, while the local table still holds the old one until the rows are written; this relies
    // on the parents-first order.
    std::map<int64_t, std::wstring> folders;
    std::list<int64_t> removals;
    for (auto it = ordered.begin(); it != ordered.end();) {
        // An interruption request throws from here, before anything of this batch is written.
        boost::this_thread::interruption_point();
        FullsaveBaseNode& node = *it;
        std::wstring path;
        // The path comes from the task database, so a selected folder does not need a stored
        // parent.
        if (taskDb_ && taskDb_->getSelectPathById(node.local_id, path) == 0) {
            // A selected folder itself.
        } else {
            std::wstring parentPath;
            auto known = folders.find(node.local_parent);
            if (known != folders.end()) {
                parentPath = known->second;
            } else {
                const int code = localDb_->getPathById(node.local_parent, parentPath);
                if (code == -9301) {
                    // The item left the backed-up area.
                    removals.push_back(node.local_id);
                    it = ordered.erase(it);
                    continue;
                }
                // Any other database failure ends the batch before a row is written or removed.
                if (code != 0) return code;
            }
            path = parentPath + L"\\" + node.path;
        }
        // The journal's names and paths are outside input: only what lies in the selection is
        // looked at.
        if (!Fullsave::isUnderSelection(path, selected_, filtered_)) {
            // Removal is by id, so an item that was moved out of the selection loses the row it
            // had under its old place.
            removals.push_back(node.local_id);
            it = ordered.erase(it);
            continue;
        }
        if (node.type == 0) {
            folders[node.local_id] = path;
            // Folder records carry their full path from here on, while file records keep only the
            // name.
            node.path = path;
        } else if (!resolveFile(node, path)) {
            removals.push_back(node.local_id);
            it = ordered.erase(it);
            continue;
        }
        ++it;
    }
    CLogAssist::WriteLog("FullsaveIncScanImpl::addIncNodes", __LINE__, kModule, loglevel::kTrace,
                         resultcode::kOk, "addIncNodes sortNodes size: %d", static_cast<int>(ordered.size()));
    if (!ordered.empty()) localDb_->initIncInfo();
    // Every outcome is decided first and the rows are written in one commit; a record that stops
    // the batch still lets the rows decided before it be stored.
    std::list<FullsaveLocalNode> added, changed;
    int stopped = 0;
    for (const FullsaveBaseNode& node : ordered) {
        // An interruption here also drops the outcomes decided so far, since they are written only
        // after the loop.
        boost::this_thread::interruption_point();
        FullsaveLocalNode row;
        RowWrite write = RowWrite::None;
        stopped = decideLocal(node, createdFolders, row, write);
        if (stopped != 0) break;
        if (write == RowWrite::Add) added.push_back(row);
        if (write == RowWrite::Update) changed.push_back(row);
    }
    const int written = localDb_->writeIncNodes(added, changed);
    // Either failure returns before the removals, so no row is deleted for a batch that was not
    // fully decided and written. The deciding failure takes precedence over the writing one.
    if (stopped != 0) return stopped;
    if (written != 0) return written;
    if (!removals.empty()) {
        // Filled by deleteNodes with the paths whose transfers must be cancelled, so that no
        // upload goes on for an item whose row is gone.
        std::list<std::wstring> uploading;
        localDb_->deleteNodes(removals, uploading);
        AsyncTaskMgr* transfers = context_ ? context_->getAsyncTaskMgr() : nullptr;
        if (transfers && !uploading.empty()) transfers->deleteTasks(kFullsaveGroupId, uploading);
    }
    return 0;
}

// False means the item's row is to be removed. True keeps the record, also when the file exists
// but cannot be opened or queried; its size and mtime then stay as the record had them.
bool FullsaveIncScanImpl::resolveFile(FullsaveBaseNode& node, const std::wstring& fullPath) {
    std::wstring path = fullPath;
    // FILE_SHARE_DELETE is left out, so the file cannot be renamed or deleted while the handle is
    // open and the facts read below belong to this path.
    HANDLE handle = CreateFileW(toLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Read before any other call, since logging could overwrite the thread's last error.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            // Moved or renamed since the record: the service knows where it is now.
            path = Fullsave::getFullPathByFileId(root_, node.local_id);
            // No path for the id, or one outside the selection, both count as gone from the
            // backup.
            if (path.empty() || !Fullsave::isUnderSelection(path, selected_, filtered_)) {
                logError("resolveFile", __LINE__, -1, wstringToAnsi(fullPath) + " delete.");
                return false;
            }
            handle = CreateFileW(toLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                // The row takes the file as it was found: its own name now and, when it went to
                // another folder, that folder. The record's name is one the file no longer has (a
                // second rename whose record comes with a later read), and renaming the server's
                // copy to it would put a name there that no local file has.
                node.path = Fullsave::lastPathPart(path);
                const size_t cut = path.rfind(L'\\');
                const size_t recordCut = fullPath.rfind(L'\\');
                // If the record gives C:\A\old.txt and the file is now C:\B\new.txt, the name
                // becomes new.txt and C:\A differs from C:\B, so the parent is looked up. For
                // C:\A\new.txt only the name changes.
                if (cut != std::wstring::npos && recordCut != std::wstring::npos &&
                    path.compare(0, cut, fullPath, 0, recordCut) != 0) {
                    const int64_t folder = Fullsave::getIdByPath(context_, path.substr(0, cut));
                    // When the folder's id cannot be found, the record's parent is kept.
                    if (folder != -1) node.local_parent = folder;
                }
            }
            if (handle == INVALID_HANDLE_VALUE) {
                const DWORD again = GetLastError();
                // The file can vanish again between the lookup and this open, which counts as a
                // deletion. Other errors, such as a sharing violation, keep the record.
                if (again == ERROR_FILE_NOT_FOUND || again == ERROR_PATH_NOT_FOUND ||
                    again == ERROR_INVALID_NAME) {
                    logError("resolveFile", __LINE__, static_cast<int>(again),
                             wstringToAnsi(path) + " delete.");
                    return false;
                }
                logError("resolveFile", __LINE__, static_cast<int>(again),
                         wstringToAnsi(path) + " CreateFile failed.");
                return true;
            }
        } else {
            logError("resolveFile", __LINE__, static_cast<int>(error),
                     wstringToAnsi(path) + " CreateFile failed.");
            return true;
        }
    }
    BY_HANDLE_FILE_INFORMATION info{};
    bool keep = true;
    if (!GetFileInformationByHandle(handle, &info)) {
        logError("resolveFile", __LINE__, static_cast<int>(GetLastError()),
                 wstringToAnsi(path) + " GetFileInformationByHandle failed.");
    } else {
        // The low half is unsigned, so it fills the lower 32 bits without sign extension: high 2
        // and low 5 give 8589934597.
        const int64_t id = (static_cast<int64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        SysConfigureMgr* settings = context_ ? context_->getSysConfigureMgr() : nullptr;
        // Another file can have taken the same path since the record. The recorded item is then no
        // longer there, and the newcomer's size and time must not go into its row.
        if (id != node.local_id) {
            logError("resolveFile", __LINE__, -1, wstringToAnsi(path) + " id change.");
            keep = false;
        } else if (settings && settings->isBackupDisableAttr(info.dwFileAttributes)) {
            logError("resolveFile", __LINE__, -1, wstringToAnsi(path) + " is DisableAttr.");
            keep = false;
        } else {
            node.size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
            // The raw FILETIME count, in units of 100 nanoseconds, is kept without conversion, so
            // values it is compared with must use the same form.
            node.mtime = (static_cast<int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                         info.ftLastWriteTime.dwLowDateTime;
        }
    }
    // Each earlier return happens with no open handle, so this one close is enough.
    CloseHandle(handle);
    return keep;
}

// Makes the same decision as the batch path for a single record, but writes the row at once
// instead of collecting it.
int FullsaveIncScanImpl::updateLocal(const FullsaveBaseNode& node, const std::set<int64_t>& createdFolders) {
    if (!localDb_) {
        logError("updateLocal", __LINE__, -1, "pLocalDb_ is null in updateLocal function");
        return resultcode::kFailed;
    }
    FullsaveLocalNode row;
    RowWrite write = RowWrite::None;
    const int code = decideLocal(node, createdFolders, row, write);
    if (code != 0) return code;
    if (write == RowWrite::Add) return localDb_->addNode(row);
    if (write == RowWrite::Update) return localDb_->updateNode(row);
    return 0;
}

// Decides without writing. The row is meant for storing only when the result is 0 and write is Add
// or Update; it may be filled in other cases too.
int FullsaveIncScanImpl::decideLocal(const FullsaveBaseNode& node, const std::set<int64_t>& createdFolders,
                                     FullsaveLocalNode& row, RowWrite& write) {
    write = RowWrite::None;
    if (!localDb_) {
        logError("updateLocal", __LINE__, -1, "pLocalDb_ is null in updateLocal function");
        return resultcode::kFailed;
    }
    FullsaveLocalNode stored;
    int code;
    if (node.type == 0) {
        code = localDb_->getNodeById(node.local_id, stored);
    } else {
        // Files are looked up with the whole record, folders by id alone.
        code = localDb_->getNodeByNode(toRow(node), stored);
    }
    row = toRow(node);
    if (code == -9301) {
        if (node.type == 1) {
            // A file without a row can simply be uploaded, wherever it came from.
            row.op_type = FullsaveOpType::kUpload;
        } else if (createdFolders.count(node.local_id)) {
            row.op_type = FullsaveOpType::kCreate;
        } else {
            // A folder moved in brings contents that have no journal records of their own, so
            // adding just its row would miss them. Failing here stops the batch.
            logError("updateLocal", __LINE__, -1, wstringToAnsi(node.path) + " is move to create");
            return resultcode::kFailed;
        }
        write = RowWrite::Add;
        return 0;
    }
    if (code != 0) return code;
    // Bits still pending from earlier scans are carried over, so a move not yet executed and a
    // rename found now end up in one row. The excluded bit is dropped because the item passed the
    // selection check.
    int op = stored.op_type & ~FullsaveOpType::kExcluded;
    // Without a server copy there is nothing to move or rename, so the bits already pending stand
    // as they are.
    if (stored.remote_id != -1) {
        const Fullsave::Change change = Fullsave::decideChange(
            stored, node, [this](int64_t localId) { return localDb_->isNeedSkip(localId); });
        if (change.moved) op |= FullsaveOpType::kMoved;
        if (change.renamed) op |= FullsaveOpType::kRenamed;
        if (change.rewritten) op |= FullsaveOpType::kUpload;
        if (change.mailStoreLeft) {
            // The stored time stays in the row if another bit causes it to be written, so the
            // newer time is not recorded for content that was skipped.
            row.mtime = stored.mtime;
            CLogAssist::WriteLog("FullsaveIncScanImpl::updateLocal", __LINE__, kModule, loglevel::kError,
                                 resultcode::kOk, "%s skip upload.", wstringToAnsi(node.path).c_str());
        }
    }
    // Nothing is pending and nothing differs, so write stays None and the stored row is left
    // untouched.
    if (op == 0) {
        CLogAssist::WriteLog("FullsaveIncScanImpl::updateLocal", __LINE__, kModule, loglevel::kError,
                             resultcode::kOk, "%s noChange", wstringToAnsi(node.path).c_str());
        return 0;
    }
    row.op_type = op;
    write = RowWrite::Update;
    return 0;
}
