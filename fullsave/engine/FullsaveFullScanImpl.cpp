#include "fullsave/engine/FullsaveFullScanImpl.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstring>
#include <utility>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/Utility.h"
#include "common/session/SysConfigureMgr.h"
#include "common/session/UserContext.h"
#include "fullsave/db/FullsaveDbMgr.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/db/TraceObject.h"
#include "fullsave/engine/FullsaveFilterMgrImpl.h"
#include "fullsave/engine/FullsaveLocalFile.h"
#include "fullsave/engine/FullsaveUtility.h"
#include "fullsave/engine/MFTReader.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

const char kModule[] = "FullsaveFullScan";
constexpr DWORD kListBufferSize = 1024;

void logError(const char* function, int line, int code, const std::string& text) {
    CLogAssist::WriteLog(std::string("FullsaveFullScanImpl::") + function, line, kModule, loglevel::kError, code, "%s",
                         text.c_str());
}

int64_t fileIndex(const BY_HANDLE_FILE_INFORMATION& info) {
    return static_cast<int64_t>((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

int64_t fileTime(const FILETIME& time) {
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

bool isDot(const std::wstring& name) { return name == L"." || name == L".."; }

}  // namespace

FullsaveFullScan::~FullsaveFullScan() = default;

std::unique_ptr<FullsaveFullScan> FullsaveFullScan::create(UserContext* context, FullsaveDbMgr* databases,
                                                           Fullsave::ManagerLinkPtr manager) {
    return std::unique_ptr<FullsaveFullScan>(
        new FullsaveFullScanImpl(context, databases, std::move(manager)));
}

FullsaveFullScanImpl::FullsaveFullScanImpl(UserContext* context, FullsaveDbMgr* databases,
                                           Fullsave::ManagerLinkPtr manager)
    : context_(context), databases_(databases ? databases : FullsaveDbMgr::getInstance(context)) {
    filter_.reset(new FullsaveFilterMgrImpl(context_, databases_, std::move(manager)));
    taskDb_ = databases_ ? databases_->getTaskDb() : nullptr;
}

FullsaveFullScanImpl::~FullsaveFullScanImpl() {
    if (writer_.joinable()) stopWriter();
    listing_.clear();
    done_.clear();
    pending_.clear();
}

SysConfigureMgr* FullsaveFullScanImpl::rules() {
    return context_ ? context_->getSysConfigureMgr() : nullptr;
}

bool FullsaveFullScanImpl::disabledAttr(uint32_t attributes) {
    SysConfigureMgr* rule = rules();
    return rule && rule->isBackupDisableAttr(attributes);
}

bool FullsaveFullScanImpl::disabledPath(const std::wstring& path) {
    SysConfigureMgr* rule = rules();
    return rule && rule->isBackupDisablePath(path);
}

void FullsaveFullScanImpl::backupDisk(const std::wstring& root, int64_t storedUsn, int64_t parentId) {
    Fullsave::TraceObject trace(kModule, "backupDisk " + wstringToAnsi(root) + ", " + std::to_string(storedUsn));
    root_ = root;
    localDb_ = databases_ ? databases_->getLocalDb(root) : nullptr;
    if (!localDb_ || !taskDb_ || root.size() < 2) {
        logError("backupDisk", __LINE__, -1, "no database for " + wstringToAnsi(root));
        return;
    }
    const std::wstring volume = root.substr(0, 2);
    FullsaveLocalNode rootNode;
    rootNode.local_id = Fullsave::kRootFileId;
    rootNode.local_parent = 0;
    rootNode.type = 0;
    rootNode.path = root;
    rootNode.op_type = filter_->isPathFiltered(root) ? FullsaveOpType::kExcluded : 0;
    rootNode.remote_id = -1;
    rootNode.error_code = 0;

    {
        boost::lock_guard<boost::mutex> hold(lock_);
        pending_.clear();
        pendingCount_ = 0;
        listing_.clear();
        errors_.clear();
    }
    done_.clear();
    resumed_.clear();
    visited_.clear();
    preload_.clear();

    if (storedUsn != 0) {
        localDb_->getBrokenPoint(listing_, done_);
        if (listing_.empty()) {
            backupDisk(root, 0, parentId);
            return;
        }
        resumed_ = listing_;
        // Selected folders the interrupted walk never reached have no row yet.
        std::set<int64_t> selected;
        filter_->addSelectedIds(root, selected);
        for (int64_t id : selected) {
            FullsaveLocalNode stored;
            if (localDb_->getNodeById(id, stored) != 0 || (stored.op_type & FullsaveOpType::kUnseen)) {
                preload_.insert(id);
                listing_.insert(id);
            }
        }
    } else {
        FullsaveLocalNode stored;
        const bool rootStored = localDb_->getNodeById(rootNode.local_id, stored) == 0;
        if (!rootStored || stored.remote_id == -1) {
            std::unique_ptr<FullsaveLocalFile> remote = FullsaveLocalFile::create(context_);
            if (remote->createFolder(parentId, rootNode) != 0) return;
            // A root row left by an earlier failed attempt gets the remote id instead of a twin.
            if (rootStored) {
                localDb_->updateExInfo(rootNode);
            } else {
                localDb_->addRootNode(rootNode);
            }
        }
        std::unique_ptr<MFTReader> reader = MFTReader::create(context_, root);
        int64_t next = -1;
        if (reader->getNextUsn(next) != 0) {
            logError("backupDisk", __LINE__, -1, "getNextUsn failed.");
            return;
        }
        taskDb_->updateVolumeUsn(volume, -next);
        listing_.insert(rootNode.local_id);
        filter_->addSelectedIds(root, preload_);
        listing_.insert(preload_.begin(), preload_.end());
        localDb_->markExist(true);
        localDb_->initIncInfo();
    }

    boost::this_thread::interruption_point();
    if (listing_.empty()) return;
    scanning_ = true;
    writerRunning_ = true;
    writeFailed_ = false;
    abort_ = false;
    writer_ = boost::thread([this] { writeDbAsync(); });
    try {
        if (listing_.count(rootNode.local_id)) listFromRoot(rootNode);
        std::set<int64_t> tried;
        for (;;) {
            std::set<int64_t> ids;
            {
                boost::lock_guard<boost::mutex> hold(lock_);
                ids = listing_;
            }
            ids.erase(rootNode.local_id);
            for (int64_t id : tried) ids.erase(id);
            FullsaveLocalNode folder;
            if (ids.empty() || taskDb_->getNextSelectPath(ids, folder) != 0) break;
            tried.insert(folder.local_id);
            const size_t slash = folder.path.rfind(L'\\');
            folder.local_parent = Fullsave::getIdByPath(context_, slash == std::wstring::npos
                                                                      ? folder.path
                                                                      : folder.path.substr(0, slash));
            folder.type = 0;
            folder.op_type = 0;
            if (preload_.erase(folder.local_id) && !alreadyWritten(folder.local_id)) {
                boost::lock_guard<boost::mutex> hold(lock_);
                pending_.push_back(folder);
                ++pendingCount_;
            }
            if (visited_.insert(folder.local_id).second) {
                listLocal(folder);
            } else {
                std::list<FullsaveLocalNode> none;
                finishFolder(folder.local_id, none);
            }
        }
        scanning_ = false;
        wake_.notify_all();
        while (writerRunning_) boost::this_thread::sleep(boost::posix_time::milliseconds(100));
    } catch (...) {
        stopWriter();
        throw;
    }
    writer_.join();
}

bool FullsaveFullScanImpl::alreadyWritten(int64_t id) {
    if (resumed_.empty()) return false;
    FullsaveLocalNode stored;
    return localDb_->getNodeById(id, stored) == 0 && (stored.op_type & FullsaveOpType::kUnseen) == 0;
}

void FullsaveFullScanImpl::storeErrorRow(const std::wstring& path, bool folder, int error) {
    FullsaveLocalNode row;
    row.local_id = -1;
    row.local_parent = -1;
    row.type = folder ? 0 : 1;
    row.path = path;
    row.remote_id = -1;
    row.error_code = error;
    localDb_->addRootNode(row);
}

void FullsaveFullScanImpl::enterFolder(const FullsaveLocalNode& parent, const FullsaveLocalNode& folder) {
    if (done_.erase(folder.local_id)) return;
    bool append = false;
    {
        boost::lock_guard<boost::mutex> hold(lock_);
        if (!listing_.count(folder.local_id)) {
            listing_.insert(folder.local_id);
            append = true;
        }
    }
    if (preload_.erase(folder.local_id)) append = true;
    if (append && resumed_.count(parent.local_id) && alreadyWritten(folder.local_id)) append = false;
    if (append) {
        boost::lock_guard<boost::mutex> hold(lock_);
        pending_.push_back(folder);
        ++pendingCount_;
    }
    // A folder reached twice (a link back up the tree) is listed once.
    if (visited_.insert(folder.local_id).second) listLocal(folder);
}

void FullsaveFullScanImpl::listFromRoot(const FullsaveLocalNode& root) {
    Fullsave::TraceObject trace(kModule, "listFromRoot " + wstringToAnsi(root.path));
    if (!localDb_) {
        logError("listFromRoot", __LINE__, -1, "pLocalDb_ is null in listFromRoot function");
        return;
    }
    visited_.insert(root.local_id);
    const bool rootExcluded = (root.op_type & FullsaveOpType::kExcluded) != 0;
    std::list<FullsaveLocalNode> files;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((root.path + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        logError("listFromRoot", __LINE__, static_cast<int>(GetLastError()),
                 "list local folder " + wstringToAnsi(root.path) + ".");
    } else {
        try {
            do {
                boost::this_thread::interruption_point();
                const std::wstring name = data.cFileName;
                if (isDot(name) || disabledAttr(data.dwFileAttributes)) continue;
                const std::wstring full = root.path + L"\\" + name;
                const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                if (folder ? filter_->isFiltered(full, rootExcluded) : rootExcluded) continue;
                if (disabledPath(full)) continue;
                HANDLE item = CreateFileW(toLongPath(full).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL,
                                          nullptr);
                BY_HANDLE_FILE_INFORMATION info{};
                if (item == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(item, &info)) {
                    const int error = static_cast<int>(GetLastError());
                    if (item != INVALID_HANDLE_VALUE) CloseHandle(item);
                    logError("listFromRoot", __LINE__, error, "open " + wstringToAnsi(full) + " failed.");
                    storeErrorRow(full, folder, error);
                    continue;
                }
                CloseHandle(item);
                FullsaveLocalNode node;
                node.local_id = fileIndex(info);
                node.local_parent = root.local_id;
                if (folder) {
                    node.type = 0;
                    node.path = full;
                    enterFolder(root, node);
                } else {
                    node.type = 1;
                    node.path = name;
                    node.mtime = fileTime(info.ftLastWriteTime);
                    node.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                                     info.nFileSizeLow);
                    if (!(resumed_.count(root.local_id) && alreadyWritten(node.local_id))) files.push_back(node);
                }
            } while (FindNextFileW(find, &data));
        } catch (...) {
            FindClose(find);
            throw;
        }
        FindClose(find);
    }
    finishFolder(root.local_id, files);
}

void FullsaveFullScanImpl::listLocal(const FullsaveLocalNode& folder) {
    if (!localDb_) {
        logError("listLocal", __LINE__, -1, "pLocalDb_ is null in listLocal function");
        return;
    }
    std::list<FullsaveLocalNode> files;
    HANDLE handle = CreateFileW(toLongPath(folder.path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const int error = static_cast<int>(GetLastError());
        logError("listLocal", __LINE__, error, wstringToAnsi(folder.path) + " CreateFile failed.");
        failFolder(folder, error);
        finishFolder(folder.local_id, files);
        return;
    }
    std::vector<uint64_t> storage(kListBufferSize / sizeof(uint64_t));
    uint8_t* buffer = reinterpret_cast<uint8_t*>(storage.data());
    bool first = true;
    try {
        for (;;) {
            std::memset(buffer, 0, kListBufferSize);
            if (!GetFileInformationByHandleEx(handle, FileIdBothDirectoryInfo, buffer, kListBufferSize)) {
                if (first) {
                    const int error = static_cast<int>(GetLastError());
                    logError("listLocal", __LINE__, error,
                             wstringToAnsi(folder.path) + " list folder faild, get parent information failed.");
                    failFolder(folder, error);
                }
                break;
            }
            first = false;
            const uint8_t* at = buffer;
            for (;;) {
                boost::this_thread::interruption_point();
                const FILE_ID_BOTH_DIR_INFO* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
                const std::wstring name =
                    zplat::utf16ToWide(std::u16string(entry->FileName, entry->FileNameLength / sizeof(char16_t)));
                if (!isDot(name) && !disabledAttr(entry->FileAttributes)) addChild(folder, name, files, *entry);
                if (entry->NextEntryOffset == 0) break;
                at += entry->NextEntryOffset;
            }
        }
    } catch (...) {
        CloseHandle(handle);
        throw;
    }
    CloseHandle(handle);
    finishFolder(folder.local_id, files);
}

void FullsaveFullScanImpl::addChild(const FullsaveLocalNode& parent, const std::wstring& name,
                                    std::list<FullsaveLocalNode>& files, const FILE_ID_BOTH_DIR_INFO& entry) {
    const std::wstring full = parent.path + L"\\" + name;
    if (disabledPath(full)) return;
    FullsaveLocalNode node;
    node.local_id = entry.FileId.QuadPart;
    node.local_parent = parent.local_id;
    const bool parentExcluded = (parent.op_type & FullsaveOpType::kExcluded) != 0;
    if (entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (done_.erase(node.local_id)) return;
        // Back-pressure: the walk waits for the writer.
        for (;;) {
            {
                boost::lock_guard<boost::mutex> hold(lock_);
                if (pendingCount_ <= kPendingLimit) break;
            }
            wake_.notify_all();
            boost::this_thread::sleep(boost::posix_time::milliseconds(1));
        }
        if (filter_->isFiltered(full, parentExcluded)) return;
        node.type = 0;
        node.path = full;
        enterFolder(parent, node);
        return;
    }
    if (parentExcluded) return;
    node.type = 1;
    node.path = name;
    node.size = entry.EndOfFile.QuadPart;
    node.mtime = entry.LastWriteTime.QuadPart;
    if (resumed_.count(parent.local_id) && alreadyWritten(node.local_id)) return;
    files.push_back(node);
}

void FullsaveFullScanImpl::failFolder(const FullsaveLocalNode& folder, int error) {
    FullsaveLocalNode row = folder;
    row.remote_id = -1;
    row.op_type = 0;
    row.error_code = error;
    // Written after the batch that holds the folder's own row, or the row would come later and
    // carry no failure.
    boost::lock_guard<boost::mutex> hold(lock_);
    errors_.push_back(row);
}

void FullsaveFullScanImpl::finishFolder(int64_t id, std::list<FullsaveLocalNode>& files) {
    boost::lock_guard<boost::mutex> hold(lock_);
    pendingCount_ += files.size();
    pending_.splice(pending_.end(), files);
    listing_.erase(id);
    if (pendingCount_ > kBatchSize) wake_.notify_all();
}

void FullsaveFullScanImpl::writeDbAsync() {
    Fullsave::TraceObject trace(kModule, "writeDbAsync " + wstringToAnsi(root_));
    try {
        if (!localDb_) {
            logError("writeDbAsync", __LINE__, -1, "pLocalDb_ is null in writeDbAsync function");
            writerRunning_ = false;
            return;
        }
        for (;;) {
            boost::this_thread::interruption_point();
            std::list<FullsaveLocalNode> batch;
            std::list<FullsaveLocalNode> errors;
            std::set<int64_t> listing;
            bool last = false;
            bool take = false;
            {
                boost::unique_lock<boost::mutex> hold(lock_);
                if (scanning_ && pendingCount_ <= kBatchSize) {
                    wake_.timed_wait(hold, boost::posix_time::milliseconds(10));
                }
                if (pendingCount_ > kBatchSize || !scanning_) {
                    take = true;
                    batch.swap(pending_);
                    errors.swap(errors_);
                    pendingCount_ = 0;
                    listing = listing_;
                    last = !scanning_;
                }
            }
            if (abort_) return;
            if (take && !writeFailed_) {
                // A failed batch keeps the resume point of the last stored one: later batches
                // would record folders as done whose rows are missing.
                if (localDb_->addNodes(batch, listing) != 0) {
                    writeFailed_ = true;
                } else {
                    for (const FullsaveLocalNode& row : errors) localDb_->updateExInfo(row);
                }
            }
            if (last) {
                boost::lock_guard<boost::mutex> hold(lock_);
                if (pendingCount_ == 0) break;
            }
        }
        if (abort_) return;
        if (!writeFailed_) {
            localDb_->deleteMarkNodes();
            localDb_->markExist(false);
            taskDb_->updateVolumeUsn(root_.substr(0, 2));
        } else {
            logError("writeDbAsync", __LINE__, -9300,
                     "a batch could not be stored; the walk resumes in the next run.");
        }
    } catch (const boost::thread_interrupted&) {
        writerRunning_ = false;
        throw;
    } catch (...) {
        writeFailed_ = true;
        logError("writeDbAsync", __LINE__, -1, "the writer stopped on an exception.");
    }
    writerRunning_ = false;
}

void FullsaveFullScanImpl::stopWriter() {
    // Not through scanning_: a writer that saw the walk end would finish the volume.
    abort_ = true;
    if (writer_.joinable()) {
        writer_.interrupt();
        writer_.join();
    }
    writerRunning_ = false;
}
