/*
 * Walks a volume depth first on the calling thread while a writer thread stores the rows.
 * backupDisk prepares the state, starts writeDbAsync, walks from the root, then takes the folders
 * left in listing_. Rows flow from listLocal and addChild through finishFolder into pending_, and
 * the writer takes them in batches along with a copy of listing_, the resume point. lock_ guards
 * pending_, pendingCount_, listing_ and errors_ between the two threads; done_, resumed_, visited_
 * and preload_ belong to the walking thread. The writer marks the volume complete once the walk
 * has ended and no batch has failed.
 */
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

void logError(const char* function, int line, int code, const std::string& text) {
    CLogAssist::WriteLog(std::string("FullsaveFullScanImpl::") + function, line, kModule, loglevel::kError, code, "%s",
                         text.c_str());
}

int64_t fileIndex(const BY_HANDLE_FILE_INFORMATION& info) {
    // The cast to 64 bits has to come before the shift. High part 1 and low part 5 give
    // 4294967301.
    return static_cast<int64_t>((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

int64_t fileTime(const FILETIME& time) {
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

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
    // The writer works on this object's members, so it must have ended before they go.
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

// Runs one volume from start to end. A resume takes its open folders from the database, a fresh
// walk sets up the root row and the journal position; from the start of the writer on, both take
// the same path.
void FullsaveFullScanImpl::backupDisk(const std::wstring& root, int64_t storedUsn, int64_t parentId) {
    Fullsave::TraceObject trace(kModule, "backupDisk " + wstringToAnsi(root) + ", " + std::to_string(storedUsn));
    root_ = root;
    withoutJournal_ = false;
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
    // When just some folders of the drive are selected, the root itself is excluded: its files are
    // skipped, but the walk still looks for selected folders in it.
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
        // Nothing was left open, so the walk starts anew; with 0 the call takes the other branch
        // and cannot recurse again.
        if (listing_.empty()) {
            backupDisk(root, 0, parentId);
            return;
        }
        // listing_ shrinks as the walk goes on; this copy keeps telling which folders were cut
        // short, as some of their children may have rows already.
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
        int64_t next = -1;
        std::unique_ptr<MFTReader> reader;
        // The position is read before the walk, so changes made while it runs lie after that
        // position and are left for the journal scan.
        const bool journal = Fullsave::readerWithPosition(context_, root, reader, next) == 0;
        // Without a position the walk still brings the folders to the server; the volume keeps
        // what it had stored, so a volume never walked is walked again by the next run.
        withoutJournal_ = !journal;
        if (journal) {
            // A position of 500 is kept as -500 until the writer finishes. An interrupted run thus
            // leaves a value other than 0, which a later call takes as a resume.
            taskDb_->updateVolumeUsn(volume, -next);
        } else {
            logError("backupDisk", __LINE__, -1,
                     "getNextUsn failed; " + wstringToAnsi(root) + " is walked without a journal position.");
        }
        listing_.insert(rootNode.local_id);
        filter_->addSelectedIds(root, preload_);
        // Selected folders deeper than the top level may not be reachable from the root because
        // their parents are filtered out. Listing them from the start puts them into the resume
        // point too.
        listing_.insert(preload_.begin(), preload_.end());
        // Pairs with deleteMarkNodes and markExist(false) in writeDbAsync. A resume leaves it out,
        // because alreadyWritten relies on the marks of the interrupted walk.
        localDb_->markExist(true);
        localDb_->initIncInfo();
    }

    boost::this_thread::interruption_point();
    if (listing_.empty()) return;
    // Set before the thread starts: a writer that found scanning_ false would take the walk as
    // ended and complete the volume.
    scanning_ = true;
    writerRunning_ = true;
    writeFailed_ = false;
    abort_ = false;
    writer_ = boost::thread([this] { writeDbAsync(); });
    try {
        if (listing_.count(rootNode.local_id)) listFromRoot(rootNode);
        // The loop takes up what the walk from the root did not reach: selected folders below
        // filtered ones and folders left open by an interrupted walk. tried keeps one folder from
        // being chosen twice, so the loop ends even if a folder stays in listing_.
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
            // Still in preload_ means that enterFolder has not met the folder, so its own row must
            // be queued here; listLocal queues rows for its children.
            if (preload_.erase(folder.local_id) && !alreadyWritten(folder.local_id)) {
                boost::lock_guard<boost::mutex> hold(lock_);
                pending_.push_back(folder);
                ++pendingCount_;
            }
            if (visited_.insert(folder.local_id).second) {
                listLocal(folder, Opening());
            } else {
                // The folder was already listed on another way; an empty finish just takes it out
                // of listing_.
                std::list<FullsaveLocalNode> none;
                finishFolder(folder.local_id, none);
            }
        }
        // The order matters: scanning_ falls once the last rows are queued, then the writer is
        // woken to drain them. The sleep below is an interruption point, so a stop during that
        // wait still reaches stopWriter.
        scanning_ = false;
        wake_.notify_all();
        while (writerRunning_) boost::this_thread::sleep(boost::posix_time::milliseconds(100));
    } catch (...) {
        stopWriter();
        throw;
    }
    writer_.join();
}

// Decides on a resume whether a row came from the interrupted walk: it must exist and not carry
// kUnseen. A fresh walk answers without a query.
bool FullsaveFullScanImpl::alreadyWritten(int64_t id) {
    if (resumed_.empty()) return false;
    FullsaveLocalNode stored;
    return localDb_->getNodeById(id, stored) == 0 && (stored.op_type & FullsaveOpType::kUnseen) == 0;
}

void FullsaveFullScanImpl::storeErrorRow(const std::wstring& path, bool folder, int error) {
    FullsaveLocalNode row;
    // The entry could not be opened, so id and parent are -1 and the full path identifies it, for
    // files too, whose normal rows hold the name alone.
    row.local_id = -1;
    row.local_parent = -1;
    row.type = folder ? 0 : 1;
    row.path = path;
    row.remote_id = -1;
    row.error_code = error;
    localDb_->addRootNode(row);
}

bool FullsaveFullScanImpl::rulesNeedStoredAttributes() {
    // FILE_ATTRIBUTE_NORMAL too: whether an entry has none of the other bits depends on them.
    return disabledAttr(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                        FILE_ATTRIBUTE_NORMAL);
}

// Queues the folder's row if needed, then lists it. It takes over how.opened: notListed closes it
// on the early ways out, listLocal on the other. how.parent stays the caller's.
void FullsaveFullScanImpl::enterFolder(const FullsaveLocalNode& parent, const FullsaveLocalNode& folder,
                                       const Opening& how) {
    auto notListed = [&how] {
        if (how.opened != INVALID_HANDLE_VALUE) CloseHandle(how.opened);
    };
    // Complete in the interrupted walk. Subfolders of it that were still open are in listing_ and
    // are taken by the loop in backupDisk.
    if (done_.erase(folder.local_id)) return notListed();
    bool append = false;
    {
        boost::lock_guard<boost::mutex> hold(lock_);
        if (!listing_.count(folder.local_id)) {
            listing_.insert(folder.local_id);
            append = true;
        }
    }
    // Selected folders are in listing_ from the start, so the test above finds them there although
    // their row is not queued yet.
    if (preload_.erase(folder.local_id)) append = true;
    // A folder cut short may have had this child stored already; a second row would be a twin.
    if (append && resumed_.count(parent.local_id) && alreadyWritten(folder.local_id)) append = false;
    if (append) {
        boost::lock_guard<boost::mutex> hold(lock_);
        pending_.push_back(folder);
        ++pendingCount_;
    }
    // A folder reached twice (a link back up the tree) is listed once.
    if (!visited_.insert(folder.local_id).second) return notListed();
    listLocal(folder, how);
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
    // The root is read once through its handle, with each entry's facts (its id included) from
    // one look relative to it.
    HANDLE rootHandle = CreateFileW(toLongPath(root.path + L"\\").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<zplat::FolderEntryFacts> entries;
    if (rootHandle == INVALID_HANDLE_VALUE || !zplat::listFolderFacts(rootHandle, rulesNeedStoredAttributes(), entries)) {
        DWORD error = GetLastError();
        // An empty root is what a search of it calls "no file found".
        if (error == ERROR_NO_MORE_FILES) error = ERROR_FILE_NOT_FOUND;
        logError("listFromRoot", __LINE__, static_cast<int>(error), "list local folder " + wstringToAnsi(root.path) + ".");
    } else {
        try {
            for (const zplat::FolderEntryFacts& entry : entries) {
                boost::this_thread::interruption_point();
                const std::wstring& name = entry.name;
                if (disabledAttr(entry.attributes)) continue;
                const std::wstring full = root.path + L"\\" + name;
                const bool folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                // With "D:\Work" alone selected the root is excluded: "D:\Work" passes by its own
                // entry, "D:\Other" has none and takes the root's state, and files in the root are
                // skipped.
                if (folder ? filter_->isFiltered(full, rootExcluded) : rootExcluded) continue;
                if (disabledPath(full)) continue;
                // Every root entry is opened: one that cannot be becomes an error row of its own. A
                // folder's handle is the one it is then listed through.
                HANDLE item = folder ? zplat::openFolderAt(rootHandle, entry.linuxName) : INVALID_HANDLE_VALUE;
                if (item == INVALID_HANDLE_VALUE) {
                    item = CreateFileW(toLongPath(full).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
                }
                // A link is recorded as what it names, as its open handle tells it.
                const bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
                BY_HANDLE_FILE_INFORMATION info{};
                if (item == INVALID_HANDLE_VALUE || (link && !GetFileInformationByHandle(item, &info))) {
                    // Taken before CloseHandle, which may overwrite it.
                    const int error = static_cast<int>(GetLastError());
                    if (item != INVALID_HANDLE_VALUE) CloseHandle(item);
                    logError("listFromRoot", __LINE__, error, "open " + wstringToAnsi(full) + " failed.");
                    storeErrorRow(full, folder, error);
                    continue;
                }
                FullsaveLocalNode node;
                // For a link this is the target's id, which lets visited_ recognise a folder
                // reached both directly and through the link.
                node.local_id = link ? fileIndex(info) : static_cast<int64_t>(entry.id);
                node.local_parent = root.local_id;
                if (folder) {
                    node.type = 0;
                    node.path = full;
                    Opening how;
                    // enterFolder owns the handle from here on, so it is not closed in this
                    // branch.
                    how.opened = item;
                    enterFolder(root, node, how);
                } else {
                    CloseHandle(item);
                    node.type = 1;
                    node.path = name;
                    node.mtime = link ? fileTime(info.ftLastWriteTime) : static_cast<int64_t>(entry.lastWrite);
                    node.size = link ? static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                                            info.nFileSizeLow)
                                     : static_cast<int64_t>(entry.size);
                    if (!(resumed_.count(root.local_id) && alreadyWritten(node.local_id))) files.push_back(node);
                }
            }
        } catch (...) {
            CloseHandle(rootHandle);
            throw;
        }
    }
    if (rootHandle != INVALID_HANDLE_VALUE) CloseHandle(rootHandle);
    finishFolder(root.local_id, files);
}

// Opens the folder by the handle given, else relative to its parent, else by path, and closes the
// handle on each way out. Subfolders are listed inside addChild, so the folder is finished after
// the walk below it.
void FullsaveFullScanImpl::listLocal(const FullsaveLocalNode& folder, const Opening& how) {
    if (!localDb_) {
        if (how.opened != INVALID_HANDLE_VALUE) CloseHandle(how.opened);
        logError("listLocal", __LINE__, -1, "pLocalDb_ is null in listLocal function");
        return;
    }
    std::list<FullsaveLocalNode> files;
    HANDLE handle = how.opened;
    if (handle == INVALID_HANDLE_VALUE && how.parent != INVALID_HANDLE_VALUE && how.linuxName != nullptr)
        handle = zplat::openFolderAt(how.parent, *how.linuxName);
    // Anything the open through the parent does not manage is tried by the path, which gives the
    // error a failure is recorded with.
    if (handle == INVALID_HANDLE_VALUE) {
        handle = CreateFileW(toLongPath(folder.path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        const int error = static_cast<int>(GetLastError());
        logError("listLocal", __LINE__, error, wstringToAnsi(folder.path) + " CreateFile failed.");
        failFolder(folder, error);
        // A folder that failed still leaves listing_; its error row carries the failure, and this
        // walk does not try it again.
        finishFolder(folder.local_id, files);
        return;
    }
    std::vector<zplat::FolderEntryFacts> entries;
    try {
        // One pass through the handle; each entry looked at relative to it.
        if (!zplat::listFolderFacts(handle, rulesNeedStoredAttributes(), entries)) {
            const int error = static_cast<int>(GetLastError());
            logError("listLocal", __LINE__, error,
                     wstringToAnsi(folder.path) + " list folder faild, get parent information failed.");
            failFolder(folder, error);
        }
        for (const zplat::FolderEntryFacts& entry : entries) {
            boost::this_thread::interruption_point();
            if (!disabledAttr(entry.attributes)) addChild(folder, handle, entry, files);
        }
    } catch (...) {
        // finishFolder is skipped, so no batch records this folder as complete.
        CloseHandle(handle);
        throw;
    }
    CloseHandle(handle);
    finishFolder(folder.local_id, files);
}

void FullsaveFullScanImpl::addChild(const FullsaveLocalNode& parent, HANDLE parentHandle,
                                    const zplat::FolderEntryFacts& entry, std::list<FullsaveLocalNode>& files) {
    const std::wstring full = parent.path + L"\\" + entry.name;
    if (disabledPath(full)) return;
    FullsaveLocalNode node;
    node.local_id = static_cast<int64_t>(entry.id);
    node.local_parent = parent.local_id;
    const bool parentExcluded = (parent.op_type & FullsaveOpType::kExcluded) != 0;
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (done_.erase(node.local_id)) return;
        // Back-pressure: the walk waits for the writer.
        for (;;) {
            {
                boost::lock_guard<boost::mutex> hold(lock_);
                // Above kPendingLimit rows the folder waits, which bounds memory. The writer
                // empties pending_ even after addNodes has reported a failure, so such an error
                // does not stall the walk.
                if (pendingCount_ <= kPendingLimit) break;
            }
            wake_.notify_all();
            boost::this_thread::sleep(boost::posix_time::milliseconds(1));
        }
        if (filter_->isFiltered(full, parentExcluded)) return;
        node.type = 0;
        node.path = full;
        Opening how;
        // Borrowed, not handed over: both the handle and the entry belong to the listLocal call
        // further up, which keeps them until this call returns.
        how.parent = parentHandle;
        how.linuxName = &entry.linuxName;
        enterFolder(parent, node, how);
        return;
    }
    if (parentExcluded) return;
    node.type = 1;
    node.path = entry.name;
    node.size = static_cast<int64_t>(entry.size);
    node.mtime = static_cast<int64_t>(entry.lastWrite);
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
    // Counted before the splice, which empties files. Adding the rows and leaving listing_ share
    // one lock, so no batch can record the folder as complete without its files.
    pendingCount_ += files.size();
    pending_.splice(pending_.end(), files);
    listing_.erase(id);
    if (pendingCount_ > kBatchSize) wake_.notify_all();
}

// Collects rows until a batch is full or the walk has ended, stores them without holding lock_,
// and completes the volume after the last batch. backupDisk polls writerRunning_, so it falls at
// each end; after an abort stopWriter lowers it.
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
                    // Waits at most 10 ms. Fewer rows than a batch are left to gather, and the
                    // test below is made again after waking.
                    wake_.timed_wait(hold, boost::posix_time::milliseconds(10));
                }
                if (pendingCount_ > kBatchSize || !scanning_) {
                    take = true;
                    batch.swap(pending_);
                    errors.swap(errors_);
                    pendingCount_ = 0;
                    // Copied under the same lock as the rows, so that the stored resume point
                    // matches them.
                    listing = listing_;
                    last = !scanning_;
                }
            }
            // Checked after the wait, so a stopped walk neither stores the batch just taken nor
            // completes the volume.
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
            // Rows still marked from before the walk go, then the marks are cleared. The position
            // turns positive last: a stop before that leaves it negative, and the volume does not
            // count as complete.
            localDb_->deleteMarkNodes();
            localDb_->markExist(false);
            if (!withoutJournal_) taskDb_->updateVolumeUsn(root_.substr(0, 2));
        } else {
            logError("writeDbAsync", __LINE__, -9300,
                     "a batch could not be stored; the walk resumes in the next run.");
        }
    } catch (const boost::thread_interrupted&) {
        writerRunning_ = false;
        throw;
    } catch (...) {
        // Swallowed here, because an exception leaving a thread function would end the process.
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
        // Waits until the writer has really ended, so that it no longer uses this object when the
        // caller goes on.
        writer_.join();
    }
    writerRunning_ = false;
}
