// The refresh of the metadata cache from the server: the paged listing, the comparison with the
// cached rows and the one transaction that stores the difference, on the caller's thread or on the
// cache's worker.
#include <boost/thread/thread.hpp>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/PrintObj.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "metastore/CacheMetaDataImpl.h"
#include "metastore/CacheMetaDataSupport.h"
#include "metastore/TraceObject.h"

using namespace cachemetadata;
using resultcode::kHttpNotFound;
using resultcode::kSqlFailed;

namespace {

long long num(int64_t value) { return static_cast<long long>(value); }

// The cached rows a background refresh reads under the lock at a time.
constexpr int kCompareSlice = 250;

// Whether the cached row already says what the listing says. Type, modifier name, extra type and
// owner are not compared.
bool sameRow(const FILE_DIR_INFO& cached, const FILE_DIR_INFO& listed) {
    return cached.parent == listed.parent && cached.name == listed.name && cached.modifiedAt == listed.modifiedAt &&
           cached.size == listed.size && cached.flags == listed.flags && cached.status == listed.status &&
           cached.versions == listed.versions && cached.modifiedBy == listed.modifiedBy &&
           cached.fileLockedStatus == listed.fileLockedStatus && cached.secretLevelId == listed.secretLevelId &&
           cached.expiredDate == listed.expiredDate && cached.expiredSecretLevelId == listed.expiredSecretLevelId &&
           cached.author == listed.author && cached.setAuthor == listed.setAuthor &&
           cached.permission == listed.permission;
}

void post(UserContext* context, const NotifyMsg& message) {
    if (!context) return;
    NotifyMgr* notify = context->getNotifyMgr();
    if (notify) notify->notify(message);
}

}  // namespace

int CacheMetaDataImpl::flushCache(const Path& folder, bool synchronous) {
    Metastore::TraceObject trace(kModule, formatString("saveCache id:%lld", num(folder.id)));
    if (synchronous) {
        const int result = saveCache(folder, true);
        if (result == kHttpNotFound) notifyGone(folder);
        return result;
    }
    boost::mutex::scoped_lock handOver(handOver_);
    if (inProgress_.id != -1 && inProgress_.id == folder.id) return 0;
    if (inProgress_.id != -1) {
        pending_ = folder;
        CLogAssist::WriteLog(function("flushCache"), __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                             "wait last saveCache. last parentId:%lld", num(inProgress_.id));
        return 0;
    }
    inProgress_ = folder;
    try {
        // The previous worker set the in-progress id to -1 under this lock as its last step, so it
        // has ended or is just returning: joining it takes no time and leaves no thread behind.
        if (worker_.joinable()) worker_.join();
        worker_ = boost::thread(&CacheMetaDataImpl::saveCacheAsync, this);
    } catch (const std::exception& e) {
        inProgress_.id = -1;
        CLogAssist::WriteLog(function("flushCache"), __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                             "can not start the refresh thread: %s", e.what());
    }
    return 0;
}

void CacheMetaDataImpl::saveCacheAsync() {
    try {
        for (;;) {
            Path folder;
            {
                boost::mutex::scoped_lock handOver(handOver_);
                folder = inProgress_;
            }
            {
                Metastore::TraceObject trace(kModule, formatString("saveCacheAsync id:%lld", num(folder.id)));
                boost::this_thread::interruption_point();
                if (saveCache(folder, false) == kHttpNotFound) notifyGone(folder);
            }
            boost::mutex::scoped_lock handOver(handOver_);
            if (pending_.id == -1) {
                inProgress_.id = -1;
                return;
            }
            inProgress_ = pending_;
            pending_.id = -1;
        }
    } catch (...) {
        CLogAssist::WriteLog(function("saveCacheAsync"), __LINE__, kModule, loglevel::kTrace,
                             resultcode::kInterrupted, "%s", "save cache async thread interrupted.");
    }
    boost::mutex::scoped_lock handOver(handOver_);
    inProgress_.id = -1;
}

void CacheMetaDataImpl::notifyGone(const Path& folder) {
    post(context_,
         NotifyMsg(NOTIFY_MSG_FOLDER_GONE, std::to_wstring(folder.ownerId), std::to_wstring(folder.id)));
}

int CacheMetaDataImpl::saveCache(const Path& folder, bool synchronous) {
    Metastore::TraceObject trace(kModule, formatString("saveCache id:%lld", num(folder.id)));
    {
        boost::mutex::scoped_lock lock(mutex_);
        flushedIds_.clear();
    }
    SyncFileSystemMgr* files = context_ ? context_->getSyncFileSystemMgr() : nullptr;
    if (!files) return resultcode::kFailed;
    PageParam page;
    page.offset = 0;
    page.limit = kPageSize;
    std::list<FILE_DIR_INFO> listing;
    int64_t total = 0;
    for (;;) {
        boost::this_thread::interruption_point();
        const size_t before = listing.size();
        const int result = files->listPage(folder, listing, page, total);
        if (result != 0) return result;
        page.offset += kPageSize;
        if (static_cast<int64_t>(listing.size()) >= total) break;
        // A server whose pages end short of the total it reports would be asked for ever.
        if (listing.size() == before) {
            CLogAssist::WriteLog(function("saveCache"), __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                                 "listing of %lld ended at %lld of %lld items.", num(folder.id),
                                 num(static_cast<int64_t>(listing.size())), num(total));
            break;
        }
    }
    return saveResult(folder, listing, synchronous);
}

int CacheMetaDataImpl::saveResult(const Path& folder, std::list<FILE_DIR_INFO>& listing, bool synchronous) {
    const int64_t delivered = static_cast<int64_t>(listing.size());
    std::vector<int64_t> stale;
    try {
        if (!synchronous) {
            std::vector<FILE_DIR_INFO> cached;
            // Read a slice of the rows at a time in id order, the lock let go between slices: a
            // page asked meanwhile (the page asks on the UI thread) waits for one slice, not for
            // every row of a big folder. A local write between slices is one between this read
            // and the write below, which the refresh takes already.
            for (bool first = true;; first = false) {
                while (pagesWaiting_.load() > 0) boost::this_thread::yield();
                boost::mutex::scoped_lock lock(mutex_);
                if (!ready_) return kSqlFailed;
                const std::string after =
                    first ? std::string() : formatString(" AND %s > %lld", "id", num(cached.back().id));
                CppSQLite3Query q =
                    db_.execQuery(formatString("SELECT %s FROM %s WHERE %s = %lld%s ORDER BY %s LIMIT %d",
                                               rowColumns(Modifier::Id), kTable, "parent", num(folder.id),
                                               after.c_str(), "id", kCompareSlice)
                                      .c_str());
                const size_t before = cached.size();
                for (; !q.eof(); q.nextRow()) {
                    cached.emplace_back();
                    readRow(q, cached.back(), Modifier::Id);
                }
                if (cached.size() - before < static_cast<size_t>(kCompareSlice)) break;
            }
            // The first listing item of each id.
            std::unordered_map<int64_t, std::list<FILE_DIR_INFO>::iterator> firstOf;
            for (auto it = listing.begin(); it != listing.end(); ++it) firstOf.emplace(it->id, it);
            for (const FILE_DIR_INFO& row : cached) {
                auto found = firstOf.find(row.id);
                if (found == firstOf.end()) {
                    stale.push_back(row.id);
                } else if (sameRow(row, *found->second)) {
                    listing.erase(found->second);
                    firstOf.erase(found);
                }
            }
        }

        boost::mutex::scoped_lock lock(mutex_);
        if (!ready_) return kSqlFailed;
        if (!synchronous) {
            // A row that flushFileInfo rewrote while this refresh listed is fresher than the listing.
            for (int64_t id : flushedIds_) {
                for (auto it = listing.begin(); it != listing.end(); ++it) {
                    if (it->id == id) {
                        listing.erase(it);
                        break;
                    }
                }
            }
            flushedIds_.clear();
            if (stale.empty() && listing.empty()) return 0;
        }
        // Deletions, writes and the count go in one transaction: a crash or a failure leaves the
        // folder as it was before the refresh, and no reader sees it half stored.
        db_.beginTransaction();
        if (synchronous) {
            modify("saveResult", formatString("DELETE FROM %s WHERE %s = %lld", kTable, "parent", num(folder.id)));
        } else if (!stale.empty()) {
            std::string ids;
            for (int64_t id : stale) {
                if (!ids.empty()) ids += ",";
                ids += std::to_string(id);
            }
            modify("saveResult", formatString("DELETE FROM %s WHERE %s IN(%s)", kTable, "id", ids.c_str()));
        }
        PrintObj dump;
        for (const FILE_DIR_INFO& info : listing) {
            db_.execDML(replaceStatement(info, info.menderName).c_str());
            dump.item << info.id << "-" << info.parent << "-";
            dump.append(wstringToAnsi(info.name));
        }
        // A synchronous listing that came back empty still counts: the folder is known to be empty.
        updateCount(folder.id, delivered);
        db_.commitTransaction();
        if (!listing.empty()) {
            CLogAssist::WriteLog(function("saveResult"), __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                                 "saveCache. size:%d, [%s]", static_cast<int>(listing.size()),
                                 dump.str().c_str());
        }
        CLogAssist::WriteLog(function("saveResult"), __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                             "saveCache. delete size:%d, replace size:%d", static_cast<int>(stale.size()),
                             static_cast<int>(listing.size()));
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure("saveResult", __LINE__, e);
        // The lock of the failed step was released on the way out; no other thread of this cache
        // keeps a transaction open outside the lock, so this can only end this refresh's own.
        boost::mutex::scoped_lock lock(mutex_);
        db_.rollbackTransaction();
        return kSqlFailed;
    } catch (...) {
        logUnknownFailure("saveResult", __LINE__);
        boost::mutex::scoped_lock lock(mutex_);
        db_.rollbackTransaction();
        return kSqlFailed;
    }
    if (!synchronous) {
        post(context_, NotifyMsg(NOTIFY_MSG_CACHE_CHANGED, std::to_wstring(ownerKind_),
                                 std::to_wstring(folder.ownerId), std::to_wstring(folder.id)));
    }
    return 0;
}
