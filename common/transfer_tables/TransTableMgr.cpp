/*
 * Opens the transfer databases of one folder and hands them out: two group tables, a data table, a
 * complete table, and one item database per group in the details subfolder. Construction opens the
 * four shared tables first and only then starts a thread that writes three of them back about once
 * a minute. Callers get plain pointers to the shared tables, which the manager keeps owning, and
 * shared ownership of item tables, which it may also cache by group id. One mutex covers the table
 * pointers and that cache. A group id becomes a file name, so detailTablePath checks it before an
 * item database is opened or deleted.
 */
#include "common/transfer_tables/TransTableMgr.h"

#include <boost/thread/thread.hpp>
#include <chrono>
#include <list>
#include <map>
#include <mutex>
#include <new>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/Path.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/UserContext.h"
#include "platform/clock/Clock.h"
#include "platform/fs/DriveMap.h"

namespace {

const char kModule[] = "TransTableMgr";
// One minute between write-backs. Changes that a table keeps only in its cache, such as progress,
// can be about this old in the database, and are lost if the process dies first.
const int64_t kFlushIntervalMs = 60000;
// An id of exactly 128 characters passes and one of 129 gets an empty path. With ".db" the longest
// file name is 131 characters, all of them ASCII.
const size_t kMaxGroupIdLength = 128;

std::string functionName(const char* operation) { return std::string("TransTableMgr::Impl::") + operation; }

// A macro rather than a function, so that __LINE__ is the line of the logging statement. The first
// variable argument is the format string.
#define MGR_LOG(operation, level, code, ...) \
    CLogAssist::WriteLog(functionName(operation), __LINE__, kModule, level, code, __VA_ARGS__)

// The letters, digits and signs a group id may hold, enough for a GUID in braces. Slashes,
// backslashes, colons and spaces are left out, so an id cannot add a folder level or a drive to
// the path built from it.
bool isGroupIdCharacter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' ||
           c == L'.' || c == L'{' || c == L'}' || c == L'-';
}

bool endsWith(const std::wstring& text, const std::wstring& suffix) {
    // The size test must come first: with a text of 2 and a suffix of 3 characters the unsigned
    // difference would wrap to a huge position and compare would throw. An empty suffix matches
    // every text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

class TransTableMgr::Impl {
public:
    Impl(UserContext* context, const std::wstring& folder) : context_(context), folder_(folder) {}

    // The order matters: the flush thread uses the tables and the lock, so it is stopped and
    // joined before the tables are released.
    ~Impl() {
        try {
            if (flushThread_.joinable()) {
                // The interruption takes effect only in the thread's pause. A flush already
                // running is completed first, and join waits for it.
                flushThread_.interrupt();
                flushThread_.join();
            }
        } catch (...) {
            // An interruption of the waiting thread: the flush thread ends by itself at its next pause.
        }
        try {
            std::lock_guard<std::mutex> guard(lock_);
            completeTable_.reset();
            dataTable_.reset();
            // Drops only the manager's references; an item table that a caller still holds lives
            // until that caller lets go.
            detailTables_.clear();
            backupRootTable_.reset();
            rootTable_.reset();
        } catch (...) {
            // Each table logs its own failures when it closes; a destructor cannot report more.
        }
    }

    // Works without the lock because the flush thread does not run yet and no caller has the
    // manager. A table that fails to open is logged and left null while the rest go on, so kOk
    // does not mean that every table is there.
    int init() {
        if (folder_.empty()) {
            MGR_LOG("init", loglevel::kError, resultcode::kInvalidArgument, "invalid param, path is empty.");
            return resultcode::kInvalidArgument;
        }
        // The databases are created inside this folder, so it has to exist before the first one is
        // opened.
        createOwnerOnlyDirectories(folder_);
        rootTable_ = openRoot(L"root_table.db", TransRootTable::WRITE_THROUGH, "create root table failed.");
        backupRootTable_ = openRoot(L"backup_root_table.db", TransRootTable::MEMORY, "create backup root table failed.");
        dataTable_.reset(new (std::nothrow) TransDataTable(context_, folder_ + L"\\data_table.db"));
        if (dataTable_) {
            const int result = dataTable_->create(2);
            if (result != resultcode::kOk) {
                MGR_LOG("init", loglevel::kError, result, "create data table failed.");
                dataTable_.reset();
            }
        }
        completeTable_.reset(new (std::nothrow) TransCompleteTable(context_, folder_ + L"\\complete_table.db"));
        if (completeTable_) {
            const int result = completeTable_->create();
            if (result != resultcode::kOk) {
                MGR_LOG("init", loglevel::kError, result, "create complete table failed.");
                completeTable_.reset();
            }
        }
        return resultcode::kOk;
    }

    // Must follow init, which fills the table pointers without locking. The thread works on this
    // object, which is why the destructor joins it.
    void startFlushThread() {
        flushThread_ = boost::thread([this] { flushCache(); });
    }

    // ---- tables ----

    TransRootTable* getRootTable(int type) {
        std::lock_guard<std::mutex> guard(lock_);
        return rootTableOfTypeNoLock(type);
    }

    // Finds the table that holds a group by asking the backup table first. The root table is the
    // answer for everything not found there and is not asked itself, so an unknown id also yields
    // the root table.
    TransRootTable* getRootTable(const std::wstring& groupId) {
        if (groupId.empty()) return nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        if (!backupRootTable_) return rootTable_.get();
        std::shared_ptr<st_AsyncTransRootNode> record;
        const int found = backupRootTable_->getNode(groupId, record, false);
        if (found == resultcode::kOk) return backupRootTable_.get();
        if (found == resultcode::kNoSuchRecord) return rootTable_.get();
        // Any other failure leaves open which table holds the group, so neither is returned: a
        // write to the wrong one would miss the row.
        return nullptr;
    }

    TransDataTable* getDataTable() {
        std::lock_guard<std::mutex> guard(lock_);
        return dataTable_.get();
    }

    TransCompleteTable* getCompleteTable() {
        std::lock_guard<std::mutex> guard(lock_);
        return completeTable_.get();
    }

    // ---- item tables ----

    std::shared_ptr<TransDetailTable> createDetailTable(const std::wstring& groupId) {
        // The path depends only on folder_, which never changes after construction, so it can be
        // worked out before the lock is taken.
        const std::wstring path = detailTablePath(groupId);
        if (path.empty()) return nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        auto cached = detailTables_.find(groupId);
        if (cached != detailTables_.end()) return cached->second;
        std::shared_ptr<TransDetailTable> table = makeDetailTable(path);
        if (!table) return nullptr;
        // The item table is made on a blank record because no group row is looked up here. This
        // lets the database be created before its group is in a group table.
        std::shared_ptr<st_AsyncTransRootNode> empty(new (std::nothrow) st_AsyncTransRootNode());
        const int result = empty ? table->create(empty) : int(resultcode::kOutOfMemory);
        if (result != resultcode::kOk) {
            MGR_LOG("createDetailTable", loglevel::kError, result, "create detail table of %s failed.",
                    TransTables::ansi(groupId).c_str());
            return nullptr;
        }
        // The new table is not put in the cache, so the caller's pointer is the only one. A later
        // getDetailTable opens the same path again, this time with the group's own record.
        return table;
    }

    // Opens a group's item table on the record of its row, so the group must already be in one of
    // the group tables. On a cache hit the flag has no effect and no row is read.
    std::shared_ptr<TransDetailTable> getDetailTable(const std::wstring& groupId, bool addToCache) {
        if (groupId.empty()) return nullptr;
        const std::wstring path = detailTablePath(groupId);
        if (path.empty()) return nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        auto cached = detailTables_.find(groupId);
        if (cached != detailTables_.end()) return cached->second;

        std::shared_ptr<st_AsyncTransRootNode> record;
        // The flag is passed on so that the group table can keep the very record the item table is
        // created with; later readers of the cached record then share that object. A missing
        // backup table counts as "no row" and sends the search to the root table.
        int found = backupRootTable_ ? backupRootTable_->getNode(groupId, record, addToCache)
                                     : int(resultcode::kNoSuchRecord);
        if (found == resultcode::kNoSuchRecord) {
            found =
                rootTable_ ? rootTable_->getNode(groupId, record, addToCache) : int(resultcode::kOutOfMemory);
            if (found != resultcode::kOk) {
                MGR_LOG("getDetailTable", loglevel::kError, found, "get root node of %s failed.",
                        TransTables::ansi(groupId).c_str());
                return nullptr;
            }
        } else if (found != resultcode::kOk) {
            return nullptr;
        }

        std::shared_ptr<TransDetailTable> table = makeDetailTable(path);
        const int result = table ? table->create(record) : int(resultcode::kOutOfMemory);
        if (result != resultcode::kOk) {
            MGR_LOG("getDetailTable", loglevel::kError, result, "create detail table of %s failed.",
                    TransTables::ansi(groupId).c_str());
            return nullptr;
        }
        // Stored only after create succeeded, so the cache never holds a table that failed to
        // open.
        if (addToCache) detailTables_[groupId] = table;
        return table;
    }

    int removeDetailTable(const std::wstring& groupId) {
        if (groupId.empty() || detailTablePath(groupId).empty()) return resultcode::kInvalidArgument;
        std::lock_guard<std::mutex> guard(lock_);
        return removeDetailTableNoLock(groupId);
    }

    // Removes the item databases of the groups of a type, not their rows. The groups are listed
    // from the group table, so this has to run before those rows are deleted.
    int removeDetailTables(int type) {
        std::lock_guard<std::mutex> guard(lock_);
        TransRootTable* table = rootTableOfTypeNoLock(type);
        if (!table) return resultcode::kOutOfMemory;
        std::list<std::shared_ptr<st_AsyncTransRootNode>> groups;
        // The type serves twice: compared as a whole it chose the table above, and here it is a
        // mask that matches groups sharing one of its bits.
        const int listed = table->getNodes(TypeBits(type), groups, TransPage(0, -1));
        // No groups of this type means nothing to remove, which counts as success.
        if (listed == resultcode::kNoSuchRecord) return resultcode::kOk;
        if (listed != resultcode::kOk) return listed;
        int first = resultcode::kOk;
        for (const auto& group : groups) {
            // A group whose id names no file never had an item database.
            if (detailTablePath(group->groupId).empty()) continue;
            const int result = removeDetailTableNoLock(group->groupId);
            if (first == resultcode::kOk) first = result;
        }
        return first;
    }

    // Deletes files in the details folder whose group is in neither group table. The lock is not
    // held over the sweep; inAGroupTable takes it briefly for each entry.
    int removeOrphanDetailTables() {
        const std::wstring details = folder_ + L"\\details";
        std::list<FILE_DIR_INFO> entries;
        listFolder(details, entries);
        for (const FILE_DIR_INFO& entry : entries) {
            std::wstring database = entry.name;
            // SQLite's companions (a hot journal above all) go only with their own database.
            for (const wchar_t* suffix : TransTables::kCompanionSuffixes) {
                if (endsWith(database, suffix)) {
                    database.erase(database.size() - std::wstring(suffix).size());
                    break;
                }
            }
            // Cuts at the last dot because ids may contain dots themselves: "a.b.db" gives the
            // group "a.b". A journal "g1.db-journal" has become "g1.db" by now and gives "g1".
            const size_t dot = database.rfind(L'.');
            const std::wstring groupId = dot == std::wstring::npos ? database : database.substr(0, dot);
            // A name that could not be a group id was not made from one, so the entry is left
            // alone.
            if (groupId.empty() || detailTablePath(groupId).empty()) continue;
            if (inAGroupTable(groupId)) continue;
            // The full entry name is used, not the shortened one, so a companion file is deleted
            // as itself.
            removePath(details + L"\\" + entry.name);
        }
        return resultcode::kOk;
    }

    // Turns a group id into the Windows-style path of its item database, or an empty string when
    // the id is refused. Callers take the empty string as "no such file possible". It needs no
    // lock and is called both with and without it.
    std::wstring detailTablePath(const std::wstring& groupId) const {
        if (folder_.empty() || groupId.empty() || groupId.size() > kMaxGroupIdLength || groupId == L"." ||
            groupId == L"..")
            return std::wstring();
        for (wchar_t c : groupId)
            if (!isGroupIdCharacter(c)) return std::wstring();
        const std::wstring details = folder_ + L"\\details";
        const std::wstring path = details + L"\\" + groupId + L".db";
        // The file must resolve to an entry of the details folder itself.
        std::string linuxFolder, linuxPath;
        // Both paths are converted because the check has to be made on the file system's own
        // names. If either conversion fails the id is refused.
        if (zplat::windowsToLinuxPath(details, linuxFolder) != 0 || zplat::windowsToLinuxPath(path, linuxPath) != 0)
            return std::wstring();
        const size_t slash = linuxPath.rfind('/');
        // The part before the last slash must be the details folder exactly. With "/x/details" and
        // "/x/details/g1.db" the slash is at 10, the length of the folder, and the path is
        // accepted; a deeper or different folder is refused.
        if (slash == std::string::npos || linuxPath.compare(0, slash, linuxFolder) != 0 || slash != linuxFolder.size())
            return std::wstring();
        return path;
    }

private:
    // Gives a table that is ready for use or null, never one whose create failed. The log names
    // init because that is its caller.
    std::unique_ptr<TransRootTable> openRoot(const wchar_t* file, int mode, const char* failure) {
        std::unique_ptr<TransRootTable> table(new (std::nothrow) TransRootTable(context_, folder_ + L"\\" + file));
        if (!table) return table;
        const int result = table->create(mode);
        if (result != resultcode::kOk) {
            MGR_LOG("init", loglevel::kError, result, "%s", failure);
            table.reset();
        }
        return table;
    }

    // Turns any exception of the allocation or the constructor into null, so callers have one
    // failure to test for.
    std::shared_ptr<TransDetailTable> makeDetailTable(const std::wstring& path) {
        try {
            return std::make_shared<TransDetailTable>(context_, path);
        } catch (...) {
            return nullptr;
        }
    }

    // The caller must hold lock_. Only the exact backup upload type selects the backup table;
    // every other value, combined bits included, selects the root table. The result is null if
    // that table did not open.
    TransRootTable* rootTableOfTypeNoLock(int type) {
        return type == TTT_BACKUP_UPLOAD ? backupRootTable_.get() : rootTable_.get();
    }

    // The caller must hold lock_. A cached table is removed through its own object, an uncached
    // one by deleting the files at its path.
    int removeDetailTableNoLock(const std::wstring& groupId) {
        static const char kOperation[] = "removeDetailTableNoLock";
        if (groupId.empty()) {
            MGR_LOG(kOperation, loglevel::kError, resultcode::kInvalidArgument,
                    "invalid param, failed to remove detail table.");
            return resultcode::kInvalidArgument;
        }
        int result = resultcode::kOk;
        auto cached = detailTables_.find(groupId);
        if (cached != detailTables_.end()) {
            // A count of 1 means that only the cache holds the table. New references are copied
            // from the cache under the lock, so the count cannot rise between this test and the
            // removal. With another holder the table just leaves the cache.
            if (cached->second.use_count() == 1) result = cached->second->remove();
            detailTables_.erase(cached);
        } else {
            const std::wstring path = detailTablePath(groupId);
            if (!path.empty()) result = TransTables::removeDatabaseFiles(path);
        }
        if (result != resultcode::kOk)
            MGR_LOG(kOperation, loglevel::kError, result, "failed to remove detail table of %s.",
                    TransTables::ansi(groupId).c_str());
        return resultcode::kOk;
    }

    // Takes lock_ itself, so it must not be called with the lock held. The lock covers only the
    // copying of the two pointers, which stay valid until the manager is destroyed; the look-ups
    // run outside it.
    bool inAGroupTable(const std::wstring& groupId) {
        std::shared_ptr<st_AsyncTransRootNode> record;
        TransRootTable* root = nullptr;
        TransRootTable* backup = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock_);
            root = rootTable_.get();
            backup = backupRootTable_.get();
        }
        // A table that cannot answer keeps the file: only a sure "no such group" deletes.
        if (!root || !backup) return true;
        const int inRoot = root->getNode(groupId, record, false);
        if (inRoot != resultcode::kNoSuchRecord) return true;
        return backup->getNode(groupId, record, false) != resultcode::kNoSuchRecord;
    }

    // Without a context or a file system manager the list stays empty, and the orphan sweep then
    // deletes nothing.
    void listFolder(const std::wstring& folder, std::list<FILE_DIR_INFO>& entries) {
        if (!context_) return;
        SyncFileSystemMgr* files = context_->getSyncFileSystemMgr();
        if (!files) return;
        Path path;
        path.localPath = folder;
        files->listFolder(path, entries, SyncFileSystemMgr::LOCAL_FOLDER);
    }

    // Body of the flush thread: pause, then write back, until it is interrupted. The first flush
    // therefore comes one interval after the start.
    void flushCache() {
        try {
            for (;;) {
                // The condition always returns false, so it never cuts the sleep short by its
                // result. It is there for the interruption point, which throws out of the loop
                // when the destructor asks the thread to stop.
                zplat::clockSleepUnless(std::chrono::milliseconds(kFlushIntervalMs), [] {
                    boost::this_thread::interruption_point();
                    return false;
                });
                // Held over all three flushes, so calls that need the lock wait until they are
                // done. It is released again before the next pause.
                std::lock_guard<std::mutex> guard(lock_);
                if (rootTable_) rootTable_->flushCache();
                if (backupRootTable_) backupRootTable_->flushCache();
                if (dataTable_) dataTable_->flushCache();
            }
        } catch (const boost::thread_interrupted&) {
            MGR_LOG("flushCache", loglevel::kEvent, resultcode::kOk, "flush cache thread interrupted.");
        }
    }

    UserContext* context_;
    std::wstring folder_;
    // This and the other table pointers are set in init and released in the destructor, and are
    // null when the table did not open. That makes it possible to hand out plain pointers for the
    // manager's lifetime.
    std::unique_ptr<TransRootTable> rootTable_;
    std::unique_ptr<TransRootTable> backupRootTable_;
    // Filled only by getDetailTable when asked to cache. An entry stays until its item table is
    // removed or the manager is destroyed.
    std::map<std::wstring, std::shared_ptr<TransDetailTable>> detailTables_;
    std::unique_ptr<TransDataTable> dataTable_;
    std::unique_ptr<TransCompleteTable> completeTable_;
    boost::thread flushThread_;
    // Not recursive: code that holds it must use the NoLock methods, since locking again on the
    // same thread would hang or fail.
    std::mutex lock_;
};

// ---- the public object ----

TransTableMgr::TransTableMgr(UserContext* context, const std::wstring& folder) {
    try {
        // The nothrow form covers only the allocation; copying the folder string can still throw,
        // hence the surrounding try. Either way impl_ ends up null and the object can still be
        // called.
        impl_.reset(new (std::nothrow) Impl(context, folder));
    } catch (...) {
        impl_.reset();
    }
    if (!impl_) return;
    try {
        impl_->init();
        impl_->startFlushThread();
    } catch (const std::exception& e) {
        // The tables that did open serve; the others answer null to their callers.
        MGR_LOG("TransTableMgr", loglevel::kError, resultcode::kFailed, "opening the tables failed: %s", e.what());
    } catch (...) {
        MGR_LOG("TransTableMgr", loglevel::kError, resultcode::kFailed, "%s",
                "opening the tables failed: unknown exception");
    }
}

// Destroying the manager can take as long as a flush in progress. Pointers to the shared tables
// must not be used afterwards.
TransTableMgr::~TransTableMgr() = default;

// Without impl_ the getters answer null, just as they do for a table that did not open, so callers
// need one test for both.
TransRootTable* TransTableMgr::getRootTable(int type) { return impl_ ? impl_->getRootTable(type) : nullptr; }
TransRootTable* TransTableMgr::getRootTable(const std::wstring& groupId) {
    return impl_ ? impl_->getRootTable(groupId) : nullptr;
}
TransDataTable* TransTableMgr::getDataTable() { return impl_ ? impl_->getDataTable() : nullptr; }
TransCompleteTable* TransTableMgr::getCompleteTable() { return impl_ ? impl_->getCompleteTable() : nullptr; }
std::shared_ptr<TransDetailTable> TransTableMgr::createDetailTable(const std::wstring& groupId) {
    return impl_ ? impl_->createDetailTable(groupId) : nullptr;
}
std::shared_ptr<TransDetailTable> TransTableMgr::getDetailTable(const std::wstring& groupId, bool addToCache) {
    return impl_ ? impl_->getDetailTable(groupId, addToCache) : nullptr;
}
// The removing calls report kOutOfMemory without impl_, the same code removeDetailTables gives
// when its group table is not open.
int TransTableMgr::removeDetailTable(const std::wstring& groupId) {
    return impl_ ? impl_->removeDetailTable(groupId) : int(resultcode::kOutOfMemory);
}
int TransTableMgr::removeDetailTables(int type) {
    return impl_ ? impl_->removeDetailTables(type) : int(resultcode::kOutOfMemory);
}
int TransTableMgr::removeOrphanDetailTables() {
    return impl_ ? impl_->removeOrphanDetailTables() : int(resultcode::kOutOfMemory);
}
std::wstring TransTableMgr::detailTablePath(const std::wstring& groupId) const {
    return impl_ ? impl_->detailTablePath(groupId) : std::wstring();
}
