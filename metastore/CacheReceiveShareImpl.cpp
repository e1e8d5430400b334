/*
 * Keeps a local SQLite tree of the entries other users shared with the signed-in user and
 * refreshes it one folder at a time from the server. Reads go straight to the one table, where a
 * row's parent names the folder it was listed in and the row with id 0 stands for the root. A
 * refresh runs through flushShareCache, saveCache and saveResult, on the caller's thread or on a
 * single worker. requestMutex_ guards the folder being refreshed and the one waiting, while mutex_
 * guards the database and is not held during server requests. A folder's number of entries is kept
 * in its own row, so it is written separately from the entries.
 */
#include "metastore/CacheReceiveShareImpl.h"

#include <exception>
#include <list>
#include <map>
#include <new>
#include <utility>

#include "cloudwire/model/FileItem.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/PrintObj.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/SqlSupport.h"
#include "common/foundation/Utility.h"
#include "common/resources/Path.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "metastore/CacheLog.h"
#include "metastore/CacheStore.h"
#include "metastore/TraceObject.h"

using resultcode::kInvalidArgument;
using resultcode::kSqlFailed;

namespace {

const char* const kModule = "CacheReceiveShare";
const char* const kTable = "tb_S2M_v5";
const char* const kDbFile = "cacheShare2Me8.1.db";
// The result of saveCache that makes both refresh paths call postGone; other failures post
// nothing.
const int kFolderGone = resultcode::kHttpNotFound;
// The size of one server request during a refresh. It is unrelated to the limit a caller of
// listPage passes, which only cuts the local rows.
const int32_t kServerPage = 1000;

// The columns a page may be ordered by, besides the leading type.
const char* const kOrderColumns[] = {"share_id",   "id",          "parent",         "type",
                                     "name",       "size",        "stime",          "count",
                                     "owner_id",   "owner_name",  "extraType",      "sharedUserName",
                                     "sharedUserType", "sharedUserId", "permsion"};

const Metastore::CacheLog kLog(kModule, "CacheReceiveShareImpl");

// The columns every read of a node returns, in the order readNode takes them.
const char* const kNodeColumns =
    "id, type, name, size, stime, owner_id, owner_name, extraType, sharedUserName, sharedUserType, "
    "sharedUserId, permsion";

// Reads by position, so the numbers here must follow kNodeColumns exactly; a column added in the
// middle shifts those after it. The second argument is what a NULL column yields: -1 for the two
// user ids, where 0 could be taken for a real value, and 0 or an empty string elsewhere.
void readNode(CppSQLite3Query& q, ShareNode& node) {
    node.nodeId = q.getInt64Field(0, 0);
    node.type = q.getIntField(1, 0);
    node.name = q.getStringField(2, "");
    node.size = q.getInt64Field(3, 0);
    node.modifiedAt = q.getInt64Field(4, 0);
    node.ownerId = q.getInt64Field(5, -1);
    node.ownerName = q.getStringField(6, "");
    node.extraType = q.getStringField(7, "");
    node.sharedUserName = q.getStringField(8, "");
    node.sharedUserType = q.getStringField(9, "");
    node.sharedUserId = q.getInt64Field(10, -1);
    node.permission = q.getIntField(11, 0);
}

// "AND owner_id=<owner> " below the root, where each owner's folders are apart; empty for it.
std::string ownerFilter(int64_t folderId, int64_t ownerId) {
    // The root list mixes owners, and the root row itself carries the default owner_id of -1, so a
    // filter there would hide entries and miss the row that holds the root's count. For folder 55
    // of owner 7 the result is "AND owner_id=7 ", with a trailing blank so that the next clause
    // can follow directly.
    if (folderId == 0) return std::string();
    return formatString("AND %s=%lld ", "owner_id", static_cast<long long>(ownerId));
}

// int64_t may be long or long long depending on the platform, while %lld in a variadic call
// requires exactly long long.
long long ll(int64_t value) { return static_cast<long long>(value); }

}  // namespace

// The caller owns the returned object. The nothrow form covers only the allocation of the object
// itself; an exception thrown inside the constructor still reaches the caller.
CacheReceiveShare* CacheReceiveShareImpl::create(UserContext* context, const std::wstring& userFolder) {
    return new (std::nothrow) CacheReceiveShareImpl(context, userFolder);
}

CacheReceiveShareImpl::CacheReceiveShareImpl(UserContext* context, const std::wstring& userFolder)
    : CacheDb(kLog), context_(context), synchronous_(false) {
    createS2MTable(userFolder);
}

// The worker uses context_ and the database, so it has to end before either goes. The interrupt
// takes effect only when the worker reaches a Boost interruption point, and until then the join
// waits, for instance for a running refresh.
CacheReceiveShareImpl::~CacheReceiveShareImpl() {
    try {
        worker_.interrupt();
        if (worker_.joinable()) worker_.join();
    } catch (...) {
        // The worker has ended or cannot be waited for; the cache goes in any case.
    }
    context_ = nullptr;
}

// Brings the table to the current layout, either by creating it or by upgrading one that lacks
// sharedUserId, and then resets the refresh state. Both ways start from an empty table and must
// add the root row, because updateCount only updates existing rows and would otherwise have
// nowhere to put the root's count.
void CacheReceiveShareImpl::createS2MTable(const std::wstring& userFolder) {
    openCache("createS2MTable", userFolder, kDbFile, [this] {
        if (db_.tableExists(kTable)) {
            // The layout is recognised by the text of the CREATE statement that SQLite keeps in
            // sqlite_master. ALTER TABLE ADD rewrites that text, so an upgraded table is found to
            // be current the next time it is opened.
            CppSQLite3Query q = db_.execQuery(
                formatString("SELECT * FROM sqlite_master WHERE name='%s' AND SQL LIKE '%%%s%%';", kTable,
                             "sharedUserId")
                    .c_str());
            const bool current = !q.eof();
            // Ends the read of sqlite_master before the ALTER TABLE on the same connection changes
            // the schema.
            q.finalize();
            if (!current) {
                // An older layout: the new column, and the rows of the old one go.
                const std::string alter =
                    formatString("ALTER TABLE %s ADD %s INTEGER DEFAULT %d", kTable, "sharedUserId", -1);
                db_.execDML(alter.c_str());
                CLogAssist::WriteLog(kLog.function("createS2MTable"), __LINE__, kModule, loglevel::kEvent,
                                     resultcode::kOk, "%s", alter.c_str());
                const std::string wipe = formatString("DELETE FROM %s", kTable);
                db_.execDML(wipe.c_str());
                CLogAssist::WriteLog(kLog.function("createS2MTable"), __LINE__, kModule, loglevel::kEvent,
                                     resultcode::kOk, "%s", wipe.c_str());
                // The emptied table gets its root row again, so that the root's count can be kept.
                ready_ = true;
                createRoot();
            }
        } else {
            // share_id is the key because id need not be unique: the same entry may be listed
            // under more than one parent, and ids are told apart by owner. The default of -1 for
            // count marks a folder whose entries have not been counted yet.
            db_.execDML(formatString("CREATE TABLE %s(%s INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, %s INTEGER NOT "
                                     "NULL, %s INTEGER NOT NULL, %s INTEGER NOT NULL, %s VARCHAR, %s INTEGER DEFAULT "
                                     "%d, %s INTEGER DEFAULT %d, %s INTEGER DEFAULT %d, %s INTEGER DEFAULT %d, %s "
                                     "VARCHAR, %s VARCHAR, %s VARCHAR,  %s VARCHAR, %s INTEGER DEFAULT %d,%s INTEGER "
                                     "DEFAULT %d);",
                                     kTable, "share_id", "id", "parent", "type", "name", "size", 0, "stime", 0, "count",
                                     -1, "owner_id", -1, "owner_name", "extraType", "sharedUserName", "sharedUserType",
                                     "sharedUserId", -1, "permsion", 0)
                            .c_str());
            // The three indexed columns are those the WHERE clauses in this class select by.
            Metastore::createIndex(db_, "tb_S2M_idx1", kTable, "id");
            Metastore::createIndex(db_, "tb_S2M_idx2", kTable, "parent");
            Metastore::createIndex(db_, "tb_S2M_idx3", kTable, "owner_id");
            ready_ = true;
            createRoot();
        }
    });
    // An id of -1 means "none" in both: no folder is being refreshed and none is waiting. 0 cannot
    // serve for this, since it is the root.
    current_.id = -1;
    pending_.id = -1;
    synchronous_ = false;
}

// Writes the row with id 0, parent -1 and type 0, leaving count at its default of -1. The parent
// of -1 keeps the row out of the root's own list, which selects parent 0, and out of the deletion
// in saveResult. No share_id is given, so REPLACE finds no earlier root row by primary key; call
// this only on an empty table.
void CacheReceiveShareImpl::createRoot() {
    attempt("createRoot", [this] {
        db_.execDML(
            formatString("REPLACE INTO %s (%s,%s,%s) VALUES (%d,%d,%d)", kTable, "id", "parent", "type", 0, -1, 0)
                .c_str());
        return 0;
    });
}

// Only the last order entry is used. Its field is looked up in kOrderColumns and the name from
// that table goes into the clause, so text from the caller is not copied into the SQL. An entry of
// "name" and "asc" gives "ORDER BY type ASC, name collate PINYIN ASC"; no entry gives "ORDER BY
// type ASC, stime DESC". SQLite rejects a statement whose collation is not registered on the
// connection.
bool CacheReceiveShareImpl::makeOrder(const PageParam& page, std::string& order) {
    std::string field = "stime", direction = "DESC";
    if (!page.order.empty()) {
        const char* column = nullptr;
        for (const char* name : kOrderColumns)
            if (page.order.back().field == name) column = name;
        direction = Metastore::upperAscii(page.order.back().direction);
        if (!column || (direction != "ASC" && direction != "DESC")) return false;
        field = column;
    }
    order = "ORDER BY type ASC, " + field + (field == "name" ? " collate PINYIN " : " ") + direction;
    return true;
}

// Works in three steps under the lock: find the total, read the page, and correct the stored total
// if the page disproves it. Rows are appended to out, so whatever the caller had in it stays.
int CacheReceiveShareImpl::listPage(const ShareNodeRef& folder, std::vector<ShareNode>& out, const PageParam& page,
                                    int64_t& count) {
    Metastore::TraceObject trace(kModule, formatString("listPage id:%lld, ownerId:%lld", ll(folder.id), ll(folder.ownerId)));
    if (folder.id == -1 || folder.ownerId == -1) return kInvalidArgument;
    std::string order;
    if (!makeOrder(page, order)) return kInvalidArgument;
    std::string limit;
    // SQLite takes the offset first: offset 200 and limit 100 give "LIMIT 200, 100", the rows 201
    // to 300. A limit of 0 leaves the clause out, which returns all rows and ignores the offset.
    if (page.limit != 0) limit = formatString("LIMIT %lld, %u", ll(page.offset), static_cast<unsigned>(page.limit));
    return locked("listPage", [&] {
        std::string filter = ownerFilter(folder.id, folder.ownerId);
        // The keyword applies to the root list only; below the root it is ignored. A search
        // matches the entry's name or its owner's name, and its total is counted afresh because
        // the stored count covers the whole list. The statement names '/' as the escape character,
        // so the keyword has to be prepared with the same one.
        if (folder.id == 0 && !folder.keyword.empty()) {
            const std::string like = CppSQLiteUtility::formaSqlLikeStr(folder.keyword);
            filter = formatString("AND (%s LIKE '%%%s%%' ESCAPE '/' OR %s LIKE '%%%s%%' ESCAPE '/') ", "name",
                                  like.c_str(), "owner_name", like.c_str());
            count = 0;
            CppSQLite3Query q = db_.execQuery(
                formatString("SELECT COUNT(*) FROM %s WHERE %s=%lld %s", kTable, "parent", 0LL, filter.c_str()).c_str());
            if (!q.eof()) count = q.getInt64Field(0, 0);
        } else {
            // Reads the total from the folder's own row, not from the rows below it. It is -1 as
            // long as nothing has been counted.
            CppSQLite3Query q = db_.execQuery(formatString("SELECT %s FROM %s WHERE %s=%lld %s LIMIT 0, 1", "count",
                                                           kTable, "id", ll(folder.id), filter.c_str())
                                                  .c_str());
            if (!q.eof()) count = q.getInt64Field(0, -1);
        }
        CppSQLite3Query q =
            db_.execQuery(formatString("SELECT %s FROM %s WHERE %s=%lld %s %s %s", kNodeColumns, kTable,
                                       "parent", ll(folder.id), filter.c_str(), order.c_str(), limit.c_str())
                              .c_str());
        size_t rows = 0;
        for (; !q.eof(); q.nextRow(), ++rows) {
            ShareNode node;
            readNode(q, node);
            out.push_back(node);
        }
        q.finalize();
        // saveResult inserts rows without a count, so refreshing a parent sets the folders in it
        // back to -1 although their own entries are still cached. If such a folder then yields 20
        // rows, -1 is less than 20, the entries are counted and the number is stored for later
        // calls. With no rows the count is left alone, so -1 keeps its meaning.
        if (rows > 0 && count < static_cast<int64_t>(out.size())) {
            const std::string owner = ownerFilter(folder.id, folder.ownerId);
            CppSQLite3Query recount = db_.execQuery(formatString("SELECT COUNT(1) FROM %s WHERE %s = %lld %s LIMIT 0, 1",
                                                                 kTable, "parent", ll(folder.id), owner.c_str())
                                                        .c_str());
            if (!recount.eof()) count = recount.getInt64Field(0, 0);
            recount.finalize();
            updateCount(folder.ownerId, folder.id, count);
            CLogAssist::WriteLog(kLog.function("listPage"), __LINE__, kModule, loglevel::kError,
                                 resultcode::kOk, "listPage count error. id:%lld, cnt:%lld", ll(folder.id),
                                 ll(count));
        }
        return 0;
    });
}

// Selecting parent 0 leaves out the root row, whose parent is -1, as well as the owner's entries
// in opened folders. The ids are added to what the set already holds.
int CacheReceiveShareImpl::getSharePathRoot(const int64_t& ownerId, std::set<int64_t>& ids) {
    Metastore::TraceObject trace(kModule, formatString("getSharePathRoot ownerId:%lld", ll(ownerId)));
    if (ownerId == -1) return kInvalidArgument;
    return locked("getSharePathRoot", [&] {
        CppSQLite3Query q = db_.execQuery(formatString("SELECT %s FROM %s WHERE %s = %lld AND %s = 0", "id", kTable,
                                                       "owner_id", ll(ownerId), "parent")
                                              .c_str());
        for (; !q.eof(); q.nextRow()) ids.insert(q.getInt64Field(0, 0));
        return 0;
    });
}

// ownerId takes effect only below the root; with a parentId of 0 it is ignored and the entries of
// all owners are returned.
int CacheReceiveShareImpl::getShareFileId(const int64_t& ownerId, const int64_t& parentId, std::set<int64_t>& ids) {
    if (parentId == -1) return kInvalidArgument;
    return locked("getShareFileId", [&] {
        CppSQLite3Query q = db_.execQuery(formatString("SELECT %s FROM %s WHERE %s = %lld %s", "id", kTable, "parent",
                                                       ll(parentId), ownerFilter(parentId, ownerId).c_str())
                                              .c_str());
        for (; !q.eof(); q.nextRow()) ids.insert(q.getInt64Field(0, 0));
        return 0;
    });
}

// An entry may be cached under several parents, for example in the root list and in an opened
// folder. Each matching row then overwrites out, and the last one read decides parentId; the
// statement sets no order among them.
int CacheReceiveShareImpl::getShareNode(int64_t id, int64_t ownerId, ShareNode& out) {
    return locked("getShareNode", [&] {
        // The parent comes after the columns every read returns.
        CppSQLite3Query q =
            db_.execQuery(formatString("SELECT %s, %s FROM %s WHERE %s = %lld AND %s=%lld", kNodeColumns,
                                       "parent", kTable, "owner_id", ll(ownerId), "id", ll(id))
                              .c_str());
        for (; !q.eof(); q.nextRow()) {
            readNode(q, out);
            // kNodeColumns fills positions 0 to 11, so the appended parent is at 12. This number
            // has to grow with each column added to that list.
            out.parentId = q.getInt64Field(12, 0);
        }
        return 0;
    });
}

// Called from both refresh paths, in each case after saveCache has returned and without
// requestMutex_ held.
void CacheReceiveShareImpl::postGone(const ShareNodeRef& folder) {
    NotifyMgr* notify = context_ ? context_->getNotifyMgr() : nullptr;
    if (notify)
        notify->notify(
            NotifyMsg(NOTIFY_MSG_FOLDER_GONE, std::to_wstring(folder.ownerId), std::to_wstring(folder.id)));
}

// The synchronous way bypasses the request state and returns the result of saveCache. The other
// way only records the folder or starts the worker, so its 0 means the request was taken and says
// nothing about the refresh.
int CacheReceiveShareImpl::flushShareCache(const ShareNodeRef& folder, bool synchronous) {
    Metastore::TraceObject trace(kModule, formatString("saveCache id:%lld", ll(folder.id)));
    synchronous_ = synchronous;
    if (synchronous) {
        const int result = saveCache(folder);
        if (result == kFolderGone) postGone(folder);
        return result;
    }
    std::lock_guard<std::mutex> guard(requestMutex_);
    if (folder.id == current_.id) return 0;  // that folder is being refreshed
    // The worker sets current_ to -1 as its last act under requestMutex_, so an idle state means
    // that it needs this mutex no more, and joining it while holding the mutex cannot block for
    // good. The join is needed because a finished boost::thread stays joinable until it is joined.
    if (current_.id == -1) {
        current_ = folder;
        try {
            if (worker_.joinable()) worker_.join();
            worker_ = boost::thread([this] { saveCacheAsync(); });
        } catch (...) {
            // Without this reset a failed start would leave the folder marked as being refreshed,
            // and later requests would wait for a worker that does not exist.
            current_.id = -1;
        }
        return 0;
    }
    // The newest request replaces the one waiting. If folder 5 is being refreshed and 6 and then 7
    // are asked for, the worker goes on with 7 and 6 is dropped.
    pending_ = folder;
    CLogAssist::WriteLog(kLog.function("flushShareCache"), __LINE__, kModule, loglevel::kEvent,
                         resultcode::kOk, "wait last saveCache. last parentId:%lld", ll(current_.id));
    return 0;
}

// Refreshes the current folder, then the waiting one, until none waits. The folder is copied under
// the lock and saveCache runs without it, so flushShareCache is not held up by server requests.
void CacheReceiveShareImpl::saveCacheAsync() {
    ShareNodeRef folder;
    {
        std::lock_guard<std::mutex> guard(requestMutex_);
        folder = current_;
    }
    Metastore::TraceObject trace(kModule, formatString("saveCacheAsync id:%lld", ll(folder.id)));
    for (;;) {
        if (saveCache(folder) == kFolderGone) postGone(folder);
        // Looking for a waiting folder and going idle happen under one lock. A new request
        // therefore either finds current_ set and is picked up here, or finds -1 and starts a new
        // worker; it cannot fall between the two.
        std::lock_guard<std::mutex> guard(requestMutex_);
        if (pending_.id == -1) {
            current_.id = -1;
            return;
        }
        current_ = pending_;
        pending_.id = -1;
        folder = current_;
    }
}

// Fetches the complete list before touching the cache and hands it to saveResult only if the
// paging succeeded. Below the root the entries come from the file system manager, for the root
// from the share service.
int CacheReceiveShareImpl::saveCache(const ShareNodeRef& folder) {
    Metastore::TraceObject trace(kModule, formatString("saveCacheAsync id:%lld", ll(folder.id)));
    if (!context_) return kInvalidArgument;
    PageParam page;
    page.limit = kServerPage;
    std::vector<ShareNode> entries;
    if (folder.id != 0) {
        UserContextMgr* registry = UserContextMgr::getInstance();
        // The folder lies in the owner's space, so the path is made by a context for that owner,
        // while the listing goes through the signed-in user's file system manager.
        UserContext* owner = registry ? registry->createUserContext(context_, folder.ownerId, UserContext_ShareUser,
                                                                    utf8ToWString(folder.ownerName))
                                      : nullptr;
        if (!owner || !owner->getPathMgr()) return 0;
        Path path = owner->getPathMgr()->makePath();
        path.id = folder.id;
        SyncFileSystemMgr* files = context_->getSyncFileSystemMgr();
        if (!files) return kInvalidArgument;
        std::list<FILE_DIR_INFO> items;
        const int fetched = Metastore::fetchAllPages([&](int64_t offset, size_t& added, int64_t& total) {
            page.offset = offset;
            const size_t before = items.size();
            // A failed page leaves the cached folder as it was.
            const int32_t result = files->listPage(path, items, page, total);
            // items gathers all pages, so the size of this page is the growth of the list.
            added = items.size() - before;
            return result;
        });
        if (fetched != 0) return fetched;
        for (const FILE_DIR_INFO& item : items) {
            ShareNode node;
            node.nodeId = item.id;
            node.type = item.type;
            node.size = item.size;
            node.modifiedAt = item.modifiedAt;
            node.name = wstringToUtf8(item.name);
            node.extraType = wstringToUtf8(item.extraType);
            // The owner is taken from the folder, as the items are not asked for it. Reads below
            // the root filter on owner_id, so rows without the right owner would not be found
            // again.
            node.ownerId = folder.ownerId;
            node.ownerName = folder.ownerName;
            entries.push_back(node);
        }
    } else {
        ShareResMgr* shares = context_->getShareResMgr();
        if (!shares) return kInvalidArgument;
        const int fetched = Metastore::fetchAllPages([&](int64_t offset, size_t& added, int64_t& total) {
            page.offset = offset;
            const size_t before = entries.size();
            const int32_t result = shares->listReceiveShareRes(std::string(), entries, page, total);
            added = entries.size() - before;
            // The share service failing is no empty list: the cached root list stays.
            if (result != 0 && !(result == resultcode::kNotSupported && added == 0 && total == 0))
                return result;
            return 0;
        });
        if (fetched != 0) return fetched;
    }
    return saveResult(folder, entries);
}

// Compares the fetched list with the cached one and rewrites the folder only when they differ. It
// takes mutex_ itself, once for reading and once for writing, so it must not be called with that
// lock held; the comparison between them runs unlocked.
int CacheReceiveShareImpl::saveResult(const ShareNodeRef& folder, const std::vector<ShareNode>& entries) {
    // For the root, "0 = 0" holds and the entries of all owners are selected. For folder 55 of
    // owner 7, "0 = 55" fails, so only rows with owner_id 7 match.
    const std::string where = formatString("%s = %lld AND (0 = %lld OR %s = %lld)", "parent", ll(folder.id),
                                           ll(folder.id), "owner_id", ll(folder.ownerId));
    return attempt("saveResult", [&] {
        // A multimap because the table does not enforce unique pairs of id and owner; each cached
        // row with the pair is tried as a match.
        std::multimap<std::pair<int64_t, int64_t>, ShareNode> cached;
        {
            boost::mutex::scoped_lock lock(mutex_);
            if (!ready_) return kSqlFailed;
            CppSQLite3Query q = db_.execQuery(
                formatString("SELECT %s FROM %s WHERE %s", kNodeColumns, kTable, where.c_str()).c_str());
            for (; !q.eof(); q.nextRow()) {
                ShareNode node;
                readNode(q, node);
                cached.emplace(std::make_pair(node.nodeId, node.ownerId), node);
            }
        }
        // The equal number of rows is needed as well: the loop only looks up fetched entries and
        // would not notice a cached one that is gone from the server.
        bool same = cached.size() == entries.size();
        for (size_t i = 0; same && i < entries.size(); ++i) {
            const ShareNode& e = entries[i];
            bool found = false;
            auto range = cached.equal_range(std::make_pair(e.nodeId, e.ownerId));
            for (auto it = range.first; it != range.second && !found; ++it) {
                const ShareNode& c = it->second;
                found = c.sharedUserType == e.sharedUserType && c.name == e.name && c.size == e.size &&
                        c.sharedUserName == e.sharedUserName && c.sharedUserId == e.sharedUserId;
            }
            same = found;
        }
        // An unchanged folder ends here, with no write and no notice.
        if (same) return 0;

        // This lock lasts to the end of the lambda and not just for the transaction, because
        // updateCount below relies on it.
        boost::mutex::scoped_lock lock(mutex_);
        {
            // Removal and the new rows in one transaction: a failure leaves the folder as it was.
            Transaction transaction(db_);
            // Only direct entries go. Rows cached under a subfolder have that subfolder as parent
            // and stay.
            const std::string wipe = formatString("DELETE FROM %s WHERE %s", kTable, where.c_str());
            const int changed = db_.execDML(wipe.c_str());
            kLog.modify("saveResult", changed, wipe);
            PrintObj dump;
            for (const ShareNode& e : entries) {
                // The parent written is the refreshed folder's id, whatever parentId an entry
                // carries. count is not among the columns, so a folder inserted here starts at -1.
                // The text values stand between single quotes and must pass through formatSqlStr,
                // or a quote in a name would end the literal.
                db_.execDML(formatString("INSERT INTO %s (%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s) VALUES "
                                         "(%lld,%lld,%d,'%s',%lld,%lld,%lld,'%s','%s','%s','%s',%lld,%lld)",
                                         kTable, "id", "parent", "type", "name", "size", "stime", "owner_id",
                                         "owner_name", "extraType", "sharedUserName", "sharedUserType", "sharedUserId",
                                         "permsion", ll(e.nodeId), ll(folder.id), e.type,
                                         CppSQLiteUtility::formatSqlStr(e.name).c_str(), ll(e.size), ll(e.modifiedAt),
                                         ll(e.ownerId), CppSQLiteUtility::formatSqlStr(e.ownerName).c_str(),
                                         CppSQLiteUtility::formatSqlStr(e.extraType).c_str(),
                                         CppSQLiteUtility::formatSqlStr(e.sharedUserName).c_str(),
                                         CppSQLiteUtility::formatSqlStr(e.sharedUserType).c_str(),
                                         ll(e.sharedUserId), static_cast<long long>(e.permission))
                                .c_str());
                dump.item << e.nodeId << "-" << e.ownerId << "-";
                dump.append(e.name);
            }
            transaction.commit();
            CLogAssist::WriteLog(kLog.function("saveResult"), __LINE__, kModule, loglevel::kTrace,
                                 resultcode::kOk, "saveCache. size:%d, [%s]",
                                 static_cast<int>(entries.size()), dump.str().c_str());
        }
        // The folder's own row lies one level up, so the deletion above has not removed it. For
        // the root it is the row made by createRoot.
        updateCount(folder.ownerId, folder.id, static_cast<int64_t>(entries.size()));
        if (!synchronous_) {
            NotifyMgr* notify = context_ ? context_->getNotifyMgr() : nullptr;
            if (notify)
                notify->notify(NotifyMsg(NOTIFY_MSG_CACHE_CHANGED, L"2", std::to_wstring(folder.ownerId),
                                         std::to_wstring(folder.id)));
        }
        return 0;
    });
}

// Changes nothing, and still returns 0, when the folder has no row of its own. If it is listed
// under several parents, each of its rows gets the count.
int CacheReceiveShareImpl::updateCount(int64_t ownerId, int64_t folderId, int64_t count) {
    // The caller holds the lock.
    return attempt("updateCount", [&] {
        const std::string sql = formatString("UPDATE %s SET %s=%lld WHERE %s=%lld %s", kTable, "count", ll(count), "id",
                                             ll(folderId), ownerFilter(folderId, ownerId).c_str());
        const int changed = db_.execDML(sql.c_str());
        log_.modify("updateCount", changed, sql);
        return 0;
    });
}
