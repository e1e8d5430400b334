/*
 * Turns the pending bits of a local table row into requests to the server and records the outcome.
 * backup is the way in: it waits for room, lets execute work through the bits, tries once more
 * when a name is taken, and stores the row. execute needs the parent folder's remote id, and
 * buildPathFromRoot supplies missing parents by walking down from the volume root, calling
 * createFolder or backup itself for each level. The steps pass their results through the row:
 * op_type holds what is still to do, remote_id is -1 while there is no remote item, and error_code
 * holds the last result.
 */
#include "fullsave/engine/FullsaveLocalFileImpl.h"

#include <map>
#include <thread>
#include <vector>

#include "cloudwire/model/FileItem.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/Path.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/FilterMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/PathMgr.h"
#include "common/session/SysConfigureMgr.h"
#include "common/session/UserContext.h"
#include "fullsave/db/FullsaveDbMgr.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/db/FullsaveTaskInfo.h"
#include "fullsave/db/TraceObject.h"
#include "fullsave/engine/ChangeRule.h"
#include "fullsave/engine/FullsaveTransTask.h"
#include "fullsave/engine/FullsaveUtility.h"

namespace {

const char kModule[] = "FullsaveLocalFile";
constexpr int kKindFile = 1;
constexpr int kKindRemoteFolder = 3;
constexpr int kExtraPlain = 0, kExtraComputer = 1, kExtraDisk = 2;
// backup holds its caller back, polling every 100 ms, while more rows than this are marked as
// uploading.
constexpr int kMaxUploading = 100;

using namespace FullsaveOpType;

// The text goes through "%s" and is never the format itself, since a path may contain percent
// signs.
void trace(const char* function, int line, int code, const std::string& text) {
    CLogAssist::WriteLog(std::string("FullsaveLocalFileImpl::") + function, line, kModule, loglevel::kTrace,
                         code, "%s", text.c_str());
}

int kindOf(const FullsaveLocalNode& row) { return row.type == 1 ? kKindFile : kKindRemoteFolder; }
// The operation that makes an item from nothing. Callers assign it to op_type as a whole, which
// drops the pending check, rename or move, as these make no sense for an item still to be made.
int freshOp(const FullsaveLocalNode& row) { return row.type == 1 ? kUpload : kCreate; }

}  // namespace

FullsaveLocalFile::~FullsaveLocalFile() = default;

std::unique_ptr<FullsaveLocalFile> FullsaveLocalFile::create(UserContext* context) {
    return std::unique_ptr<FullsaveLocalFile>(new FullsaveLocalFileImpl(context));
}

FullsaveLocalFileImpl::FullsaveLocalFileImpl(UserContext* context) : context_(context) {}
FullsaveLocalFileImpl::~FullsaveLocalFileImpl() = default;

// The rules are read on the first call only; later calls return the same filter, so it does not
// follow rules that change while this object lives.
FilterMgr* FullsaveLocalFileImpl::getFilterMgr() {
    if (filter_) return filter_.get();
    filter_.reset(FilterMgr::create(context_));
    SysConfigureMgr* settings = context_ ? context_->getSysConfigureMgr() : nullptr;
    if (filter_ && settings) {
        const SysFilter rules = settings->getSysFilter();
        // The rule lists are separated by vertical bars, as every list of the server's rule text.
        const auto add = [this](const std::wstring& list, int kind) {
            std::vector<std::wstring> names;
            splitString(list, names, L"|");
            for (const std::wstring& name : names) {
                if (!name.empty()) filter_->addFilter(name, kind);
            }
        };
        add(rules.nameStartWith, FILTER_NAME_START);
        add(rules.nameEndWith, FILTER_NAME_END);
        add(rules.nameFilter, FILTER_NAME);
    }
    return filter_.get();
}

// The shape of the path and the parent id decide what is made. A path with a backslash gives a
// plain folder named by its last part; "D:" under a non-zero parent gives a disk folder named "D";
// with parent 0 the whole path is the name of the backup root. Only plain folders pass the name
// filter, and a refused name returns before any request or notification.
int FullsaveLocalFileImpl::createFolder(int64_t parentRemoteId, FullsaveLocalNode& row) {
    std::wstring name = Fullsave::lastPathPart(row.path);
    int extra = kExtraPlain;
    if (!name.empty() && row.path.find(L'\\') != std::wstring::npos) {
        FilterMgr* filter = getFilterMgr();
        if (filter && filter->isFiltered(name)) {
            row.error_code = resultcode::kInvalidName;
            return resultcode::kInvalidName;
        }
    } else if (parentRemoteId != 0) {
        // A volume's own folder under the backup root: named by its drive letter.
        const size_t colon = row.path.find(L':');
        if (colon == std::wstring::npos) return resultcode::kInvalidArgument;
        name = row.path.substr(0, colon);
        extra = kExtraDisk;
    } else {
        // The backup root folder in the user's top folder.
        name = row.path;
        extra = kExtraComputer;
    }
    SyncFileSystemMgr* files = context_ ? context_->getSyncFileSystemMgr() : nullptr;
    PathMgr* paths = context_ ? context_->getPathMgr() : nullptr;
    int result = -1;
    if (files && paths) {
        Path parent = paths->makePath();
        parent.id = parentRemoteId;
        FILE_DIR_INFO made;
        result = files->create(parent, name, made, kKindRemoteFolder, extra, true);
        // Reported as -9412, the same code execute gives to the items below a folder that has no
        // remote id.
        if (result == -1404) result = -9412;
        row.error_code = result;
        // Set on success only. Callers that go on to the children test remote_id, so a failed
        // creation must not touch it.
        if (result == 0) row.remote_id = made.id;
    }
    // Sent after a failed creation too, with the parent's remote id as the last value.
    if (NotifyMgr* notifier = context_ ? context_->getNotifyMgr() : nullptr) {
        notifier->notify(NotifyMsg(NOTIFY_MSG_TRANS_REFRESH,
                                   std::to_wstring(static_cast<int>(context_->id.type)),
                                   std::to_wstring(context_->id.id), std::to_wstring(parentRemoteId)));
    }
    return result;
}

// False only when the server reports the item as missing; the row is then turned into a new upload
// or creation. Any other result of the query counts as existing, so a failed request does not
// cause the item to be sent again. Rows without a remote id, or already waiting to be made, are
// not asked about.
bool FullsaveLocalFileImpl::checkRemote(FullsaveLocalNode& row) {
    if ((row.op_type & (kUploading | kUpload | kCreate)) || row.remote_id == -1) return true;
    SyncFileSystemMgr* files = context_ ? context_->getSyncFileSystemMgr() : nullptr;
    PathMgr* paths = context_ ? context_->getPathMgr() : nullptr;
    if (!files || !paths) return true;
    Path item = paths->makePath();
    item.id = row.remote_id;
    if (files->isExist(item, kindOf(row)) == resultcode::kItemMissing) {
        row.remote_id = -1;
        row.op_type = freshOp(row);
        return false;
    }
    return true;
}

// The new name is the last part of the row's path, so the row must already hold the new path. A
// name the filter refuses is not sent to the server.
int FullsaveLocalFileImpl::renameRemote(FullsaveLocalNode& row) {
    const std::wstring name = Fullsave::lastPathPart(row.path);
    FilterMgr* filter = getFilterMgr();
    if (filter && filter->isFiltered(name)) {
        row.error_code = resultcode::kInvalidName;
        return resultcode::kInvalidName;
    }
    SyncFileSystemMgr* files = context_ ? context_->getSyncFileSystemMgr() : nullptr;
    PathMgr* paths = context_ ? context_->getPathMgr() : nullptr;
    if (!files || !paths) return row.error_code = -1;
    Path item = paths->makePath();
    item.id = row.remote_id;
    return row.error_code = files->rename(item, name, kindOf(row));
}

// Changes the parent only. A new name has its own bit and goes through renameRemote.
int FullsaveLocalFileImpl::moveRemote(int64_t parentRemoteId, FullsaveLocalNode& row) {
    SyncFileSystemMgr* files = context_ ? context_->getSyncFileSystemMgr() : nullptr;
    PathMgr* paths = context_ ? context_->getPathMgr() : nullptr;
    if (!files || !paths) return row.error_code = -1;
    Path item = paths->makePath();
    item.id = row.remote_id;
    Path folder = paths->makePath();
    folder.id = parentRemoteId;
    return row.error_code = files->move(item, folder, false, kindOf(row));
}

// Returns false when there is no table or when execute says the row must not be stored; a failed
// server request still returns true, with the failure in error_code.
bool FullsaveLocalFileImpl::backup(FullsaveLocalDb* db, FullsaveLocalNode& row) {
    if (!db) return false;
    if (row.type == 0 && (row.op_type & (kRenamed | kMoved))) db->updatePath();
    while (db->getUploadingCnt() > kMaxUploading) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!execute(db, row)) return false;
    // A failed rename or move leaves its bit set, which is how the clash is recognised here. The
    // second execute's result can be ignored: it returns false only from the check step, and the
    // fresh operation has no check bit.
    if (row.error_code == resultcode::kNameExists && (row.op_type & (kRenamed | kMoved))) {
        // The name is taken remotely: the item is made or uploaded anew instead.
        row.op_type = freshOp(row);
        trace("backup", __LINE__, resultcode::kNameExists, "change op to " + std::to_string(row.op_type));
        row.error_code = 0;
        execute(db, row);
    }
    db->updateExInfo(row);
    if (row.error_code == -1012 || row.error_code == -1019) db->updateAllFailed(row.error_code);
    return true;
}

// The steps run in a fixed order: check, rename, then those that need the parent's remote id,
// namely create, move and upload. A bit is cleared only once its request succeeded, so whatever is
// left in op_type is still pending. The return value says whether to store the row, not whether
// the work succeeded.
bool FullsaveLocalFileImpl::execute(FullsaveLocalDb* db, FullsaveLocalNode& row) {
    bool result = true;
    if (row.op_type & kCheck) {
        if (checkRemote(row)) {
            row.op_type &= ~kCheck;
        } else {
            trace("execute", __LINE__, row.error_code,
                  "checkRemote failed, new op:" + std::to_string(row.op_type));
            // A missing file is handed over to changeSubFilesOp for its whole folder, and this row
            // is not stored. A missing folder now has kCreate and goes on to be created further
            // down in this same call.
            if (row.op_type & kUpload) {
                db->changeSubFilesOp(row.local_parent);
                return false;
            }
        }
    }
    // Ends the call whatever the result. For a row both renamed and moved, the move bit stays in
    // op_type and is left for a later call.
    if (row.op_type & kRenamed) {
        if (row.remote_id == -1) {
            row.op_type = freshOp(row);
        } else if (renameRemote(row) == 0) {
            row.op_type &= ~kRenamed;
        }
        trace("execute", __LINE__, row.error_code, "rename:" + wstringToAnsi(row.path));
        return true;
    }
    // With nothing left but, say, a finished check, the parent is not needed, so its path is not
    // built.
    if (!(row.op_type & (kUpload | kCreate | kMoved))) return result;

    FullsaveLocalNode parent;
    // The parent's row is missing, so all folders above are made first. On failure local_parent
    // becomes -1, which leads into this branch again the next time the row is executed with it.
    if (row.local_parent == -1 || db->getNodeById(row.local_parent, parent) != 0) {
        int64_t parentId = -1;
        const int built = buildPathFromRoot(row.path, parentId);
        if (built != 0) {
            row.error_code = built;
            row.local_parent = -1;
            trace("execute", __LINE__, built, "create:" + wstringToAnsi(row.path));
            return true;
        }
        row.local_parent = parentId;
        if (db->getNodeById(row.local_parent, parent) != 0) return true;
        db->updateNode(row);
    }
    // Nothing can be placed under a folder without a remote id. An invalid parent name is passed
    // on as the reason; any other cause becomes -9412. The row's bits stay set.
    if (parent.remote_id == -1) {
        row.error_code = parent.error_code == resultcode::kInvalidName ? resultcode::kInvalidName : -9412;
        trace("execute", __LINE__, row.error_code, "parent error:" + wstringToAnsi(row.path));
        db->updateParentError(parent.local_id, row.error_code);
        return result;
    }
    if (row.op_type & kCreate) {
        if (createFolder(parent.remote_id, row) == 0) row.op_type &= ~kCreate;
        trace("execute", __LINE__, row.error_code, "create:" + wstringToAnsi(row.path));
        return true;
    }
    // Without a remote id there is nothing to move. A file then gets kUpload and is uploaded just
    // below in the same call; a folder gets kCreate, whose step has already been passed, so it
    // waits for a later call.
    if (row.op_type & kMoved) {
        if (row.remote_id == -1) {
            row.op_type = freshOp(row);
        } else if (moveRemote(parent.remote_id, row) == 0) {
            row.op_type &= ~kMoved;
        }
        trace("execute", __LINE__, row.error_code, "move:" + wstringToAnsi(row.path));
        result = true;
    }
    // One file's upload bit sends the files getSubFiles lists for its folder as one batch, a map
    // from file name to size.
    if (row.op_type & kUpload) {
        std::map<std::wstring, int64_t> files;
        db->getSubFiles(parent.local_id, files);
        if (files.empty()) {
            CLogAssist::WriteLog("FullsaveLocalFileImpl::execute", __LINE__, kModule, loglevel::kError,
                                 resultcode::kFailed, "upload failed, path:%s",
                                 wstringToAnsi(row.path).c_str());
            return result;
        }
        FilterMgr* filter = getFilterMgr();
        std::map<int64_t, int> refused;
        int64_t refusedSize = 0;
        for (auto it = files.begin(); it != files.end();) {
            const std::wstring full = parent.path + L"\\" + it->first;
            if (filter && filter->isFiltered(full)) {
                std::wstring folderPath;
                int64_t localId = -1;
                const int64_t rowId = db->getRowId(parent.remote_id, it->first, folderPath, false, localId);
                // Only files with a row can be marked as refused; one without a row stays in the
                // batch. The refused ones are collected with their total size and written in one
                // call after the loop.
                if (rowId != -1) {
                    refused[rowId] = resultcode::kInvalidName;
                    refusedSize += it->second;
                    it = files.erase(it);
                    continue;
                }
            }
            ++it;
        }
        if (!refused.empty()) db->updateUploadFailed(refused, refusedSize);
        int queued = 0;
        if (!files.empty()) {
            FullsaveTransTask* uploads = FullsaveTransTask::getInstance(context_);
            queued = uploads ? uploads->uploadSubFiles(parent, files) : -1;
            // The files are marked only after the engine has accepted the batch. If queuing fails,
            // the result is just logged and their rows are left as they were.
            if (queued == 0) db->updateSubFilesOp(parent.local_id, files);
        }
        trace("execute", __LINE__, queued, "upload subFiles:" + wstringToAnsi(parent.path));
        // The batch has written this file's state (uploading, or refused): storing the op type
        // read before it would make the file pending again and queue it a second time. Only the
        // move's own outcome is kept.
        FullsaveLocalNode now;
        if (db->getNodeByNode(row, now) == 0) {
            const bool moveFailed = (row.op_type & kMoved) != 0;
            // The table's kMoved bit dates from before the move, so it is replaced by this row's.
            // If the table has kUploading and kMoved and the move succeeded, kUploading remains;
            // if it failed, both remain and the move's error_code is kept.
            row.op_type = (now.op_type & ~kMoved) | (row.op_type & kMoved);
            if (!moveFailed) row.error_code = now.error_code;
        }
        return result;
    }
    return result;
}

// Makes sure each folder above the last path part has a row and a remote id. For "D:\A\B\f.txt" it
// handles "D:", "D:\A" and "D:\A\B", then returns 0 with the id of "D:\A\B" in parentId. The last
// part itself is not touched, as no backslash follows it. After a failure parentId must not be
// used, since it may name a folder higher up.
int FullsaveLocalFileImpl::buildPathFromRoot(const std::wstring& path, int64_t& parentId) {
    Fullsave::TraceObject scope(kModule, "buildPathFromRoot curPath:" + wstringToAnsi(path));
    FullsaveDbMgr* databases = FullsaveDbMgr::getInstance(context_);
    FullsaveLocalDb* db = databases ? databases->getLocalDb(path) : nullptr;
    FullsaveTaskDb* taskDb = databases ? databases->getTaskDb() : nullptr;
    if (!db || path.size() < 2) return resultcode::kFailed;
    const std::wstring prefix = path.substr(0, 2);
    parentId = Fullsave::kRootFileId;
    int64_t remoteParent = db->getRemoteIdById(Fullsave::kRootFileId);
    if (remoteParent == -1) {
        FullsaveLocalNode root;
        root.local_id = Fullsave::kRootFileId;
        root.local_parent = 0;
        root.type = 0;
        root.path = prefix;
        // A path longer than "D:\" asks for something below the root, so the root's row is there
        // only to carry it and is marked excluded.
        root.op_type = path.size() > 3 ? kExcluded : 0;
        FullsaveTaskInfo task;
        if (!taskDb || taskDb->getNode(task) != 0) return resultcode::kFailed;
        // The root is created remotely before its row is added, so a failure here leaves no row
        // behind.
        if (createFolder(task.remote_id, root) != 0) return resultcode::kFailed;
        db->addRootNode(root);
        remoteParent = root.remote_id;
    }
    // Skips "D:\". For a bare "D:" the search starts past the end, finds nothing and returns 0
    // with the root as parent.
    size_t position = 3;
    for (;;) {
        const size_t slash = path.find(L'\\', position);
        if (slash == std::wstring::npos) return 0;
        const std::wstring folderPath = path.substr(0, slash);
        position = slash + 1;
        // The row is found by the folder's id, not by its path, so a folder that was renamed or
        // moved still meets its old row and can be compared with it below.
        const int64_t id = Fullsave::getIdByPath(context_, folderPath);
        if (id == -1) return resultcode::kFailed;
        FullsaveLocalNode row;
        const int found = db->getNodeById(id, row);
        if (found == -9301) {
            row = FullsaveLocalNode();
            row.local_id = id;
            row.local_parent = parentId;
            row.type = 0;
            row.path = folderPath;
            row.op_type = kExcluded;
            // The row is added first and its outcome written after the request. A folder that
            // could not be created thus keeps an excluded row, and the next walk tries it again in
            // the branch below.
            db->addNode(row);
            createFolder(remoteParent, row);
            db->updateExInfo(row);
        } else if (found != 0) {
            return found;
        } else if (row.op_type == kExcluded) {
            createFolder(remoteParent, row);
            db->updateExInfo(row);
        } else {
            // The folder as the disk has it now, against its row, by the scans' own rule: a folder
            // whose path changed only above it keeps its name on the server.
            FullsaveBaseNode now = row;
            now.local_parent = parentId;
            now.path = folderPath;
            const Fullsave::Change change = Fullsave::decideChange(row, now, nullptr);
            const bool changed = change.moved || row.path != folderPath;
            // A row without a remote id gets no move or rename bit, as there is no remote item to
            // change; its new path and parent are stored all the same.
            if (row.remote_id != -1) {
                if (change.moved) row.op_type |= kMoved;
                if (change.renamed) row.op_type |= kRenamed;
            }
            row.local_parent = parentId;
            row.path = folderPath;
            if (changed) db->updateNode(row);
            // Carries out bits that were pending before as well as the new ones. execute finds the
            // parent through local_parent, whose folder the previous round has already dealt with,
            // so the order from the root down matters.
            backup(db, row);
        }
        // The results of createFolder and backup are not looked at above; the remote id decides,
        // because the next level cannot be created without it.
        if (row.remote_id == -1) return resultcode::kFailed;
        remoteParent = row.remote_id;
        parentId = id;
    }
}
