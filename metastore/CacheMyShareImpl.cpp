/*
 * Answers paged queries on shares and links from two SQLite tables and rebuilds those tables from
 * the server. A rebuild runs from flush through runPass, fetch and completePath to saveResult,
 * which writes only the differences; post then announces changes made by a background rebuild. The
 * flag named links picks the table, columns and reader all along the way. running_ counts rebuilds
 * and keeps a second background one from starting, while mutex_ guards the single database steps,
 * so pages can still be read during a rebuild. Changes to single items come in through
 * flushMyShare and the delete methods.
 */
#include "metastore/CacheMyShareImpl.h"

#include <exception>
#include <new>
#include <unordered_map>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/PrintObj.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/SqlSupport.h"
#include "common/foundation/Utility.h"
#include "common/resources/FilePathNode.h"
#include "common/resources/ShareResMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "metastore/CacheLog.h"
#include "metastore/CacheStore.h"
#include "metastore/TraceObject.h"

using resultcode::kInvalidArgument;
using resultcode::kSqlFailed;

namespace {

const char* const kModule = "CacheMyShare";
const char* const kShareTable = "tb_MyShare_v4";
const char* const kLinkTable = "tb_MyLink_v4";
const char* const kDbFile = "cacheMyShare8.2.db";
// The number of entries asked of the server per request in a rebuild. Local pages use the caller's
// limit instead.
const int32_t kServerPage = 1000;

// The columns a page may be ordered by, besides the leading type.
const char* const kShareOrderColumns[] = {"id", "parent", "name", "path", "type", "size", "extraType"};
// The same names as for shares plus linkCount, which only the link table has.
const char* const kLinkOrderColumns[] = {"id", "parent", "name", "path", "type", "size", "linkCount", "extraType"};

const Metastore::CacheLog kLog(kModule, "CacheMyShareImpl");

// The columns both reads return, in the order of their readers.
const char* const kShareColumns = "id, parent, name, path, type, size, extraType";
// The name comes first here, unlike in kShareColumns, so the two lists need separate readers.
const char* const kLinkColumns = "name, id, parent, path, type, size, linkCount, extraType";

// Indexes follow kShareColumns. A NULL id, parent or type reads as -1, and linkCount is not set
// because the share table has no such column.
void readShareRow(CppSQLite3Query& q, MyShareNode& node) {
    node.nodeId = q.getInt64Field(0, -1);
    node.parent = q.getInt64Field(1, -1);
    node.name = q.getStringField(2, "");
    node.pathStr = q.getStringField(3, "");
    node.type = q.getIntField(4, -1);
    node.size = q.getInt64Field(5, 0);
    node.extraType = q.getStringField(6, "");
}

void readLinkRow(CppSQLite3Query& q, MyShareNode& node) {
    node.name = q.getStringField(0, "");
    node.nodeId = q.getInt64Field(1, -1);
    node.parent = q.getInt64Field(2, -1);
    node.pathStr = q.getStringField(3, "");
    node.type = q.getIntField(4, -1);
    node.size = q.getInt64Field(5, 0);
    node.linkCount = q.getInt64Field(6, 0);
    node.extraType = q.getStringField(7, "");
}

// The flag must be the one that chose the column list of the query. A link row read as a share
// would take the name in column 0 for the node id.
void readRow(bool links, CppSQLite3Query& q, MyShareNode& node) {
    if (links) {
        readLinkRow(q, node);
    } else {
        readShareRow(q, node);
    }
}

// The id is the primary key, so this inserts a new node or overwrites the row it already has.
// Columns and values must stay in the same order.
std::string shareReplace(const MyShareNode& n) {
    return formatString("REPLACE INTO %s (%s,%s,%s,%s,%s,%s,%s) VALUES (%lld,%lld,'%s','%s',%d,%lld,'%s')",
                        kShareTable, "id", "parent", "name", "path", "type", "size", "extraType",
                        static_cast<long long>(n.nodeId), static_cast<long long>(n.parent),
                        CppSQLiteUtility::formatSqlStr(n.name).c_str(),
                        CppSQLiteUtility::formatSqlStr(n.pathStr).c_str(), n.type, static_cast<long long>(n.size),
                        CppSQLiteUtility::formatSqlStr(n.extraType).c_str());
}

// The counterpart for links: the name leads the list and linkCount is added, so the values are
// ordered differently from those in shareReplace.
std::string linkReplace(const MyShareNode& n) {
    return formatString(
        "REPLACE INTO %s (%s,%s,%s,%s,%s,%s,%s,%s) VALUES ('%s',%lld,%lld,'%s',%d,%lld,%lld,'%s')", kLinkTable,
        "name", "id", "parent", "path", "type", "size", "linkCount", "extraType",
        CppSQLiteUtility::formatSqlStr(n.name).c_str(), static_cast<long long>(n.nodeId),
        static_cast<long long>(n.parent), CppSQLiteUtility::formatSqlStr(n.pathStr).c_str(), n.type,
        static_cast<long long>(n.size), static_cast<long long>(n.linkCount),
        CppSQLiteUtility::formatSqlStr(n.extraType).c_str());
}

}  // namespace

// Returns null when memory for the object runs out; the caller owns the result. A database that
// cannot be opened does not show here, because the constructor has no way to report it.
CacheMyShare* CacheMyShareImpl::create(UserContext* context, const std::wstring& userFolder) {
    return new (std::nothrow) CacheMyShareImpl(context, userFolder);
}

// No rebuild starts here, so until the first flush the lists show whatever rows the file already
// holds.
CacheMyShareImpl::CacheMyShareImpl(UserContext* context, const std::wstring& userFolder)
    : CacheDb(kLog), context_(context), running_(0), synchronous_(false) {
    createMyShareTable(userFolder);
}

// The worker uses both context_ and the database of the base class, so it has to end before either
// goes. interrupt only takes effect at an interruption point; the explicit ones are passed over
// for links, so a link rebuild is usually waited for until it is done. Holding threadMutex_ keeps
// flush from starting another worker meanwhile.
CacheMyShareImpl::~CacheMyShareImpl() {
    try {
        boost::mutex::scoped_lock guard(threadMutex_);
        worker_.interrupt();
        if (worker_.joinable()) worker_.join();
    } catch (...) {
        // The worker has ended or cannot be waited for; the cache goes in any case.
    }
    // Cleared only after the join, because the worker reads this pointer without a lock.
    context_ = nullptr;
}

// Both tables live in one file and are keyed by node id, so a node has at most one row in each.
// The extra index is on id for shares but on name for links.
void CacheMyShareImpl::createMyShareTable(const std::wstring& userFolder) {
    openCache("createMyShareTable", userFolder, kDbFile, [this] {
        Metastore::createTable(
            db_, kShareTable,
            formatString("CREATE TABLE %s ( %s INTEGER NOT NULL PRIMARY KEY, %s INTEGER NOT NULL, "
                         "%s VARCHAR, %s VARCHAR, %s INTEGER NOT NULL, %s INTEGER NOT NULL, %s "
                         "VARCHAR);",
                         kShareTable, "id", "parent", "name", "path", "type", "size", "extraType"),
            "tb_MyShare_idx1", "id");
        Metastore::createTable(
            db_, kLinkTable,
            formatString("CREATE TABLE %s (%s VARCHAR, %s INTEGER NOT NULL PRIMARY KEY, %s INTEGER "
                         "NOT NULL, %s VARCHAR, %s INTEGER NOT NULL, %s INTEGER NOT NULL, %s "
                         "INTEGER NOT NULL, %s VARCHAR);",
                         kLinkTable, "name", "id", "parent", "path", "type", "size", "linkCount",
                         "extraType"),
            "tb_MyLink_idx1", "name");
    });
}

// The doubled percent signs are format escapes: the keyword "plan" gives "WHERE name LIKE '%plan%'
// ESCAPE '/'". SQLite's LIKE ignores case for ASCII letters only, unless the connection is set up
// otherwise.
std::string CacheMyShareImpl::makeSelection(const std::string& keyword) {
    if (keyword.empty()) return std::string();
    // The keyword is matched as typed: its LIKE characters are escaped, never wildcards.
    return formatString("WHERE %s LIKE '%%%s%%' ESCAPE '/'", "name",
                        CppSQLiteUtility::formaSqlLikeStr(keyword).c_str());
}

// Rows are grouped by type first, and the page's entries then sort within a type, all of them in
// the order given. For example, "name desc" and "size asc" give "ORDER BY type ASC , name collate
// PINYIN DESC, size ASC". One unknown field or direction rejects the whole page, and order is
// written only on success.
bool CacheMyShareImpl::makeOrder(const PageParam& page, bool links, std::string& order) {
    std::string text = "ORDER BY type ASC ";
    for (const OrderParam& entry : page.order) {
        // The share table has no such column. The entry is skipped without checking its direction,
        // so a page order made for links also works for shares.
        if (!links && entry.field == "linkCount") continue;
        const char* column = nullptr;
        if (links) {
            for (const char* name : kLinkOrderColumns)
                if (entry.field == name) column = name;
        } else {
            for (const char* name : kShareOrderColumns)
                if (entry.field == name) column = name;
        }
        const std::string direction = Metastore::upperAscii(entry.direction);
        if (!column || (direction != "ASC" && direction != "DESC")) return false;
        const std::string field = column;
        // PINYIN is not one of SQLite's built-in collations. It must be registered on this
        // connection, or a query sorted by name or path fails.
        text += ", " + field + (field == "name" || field == "path" ? " collate PINYIN " : " ") + direction;
    }
    order = text;
    return true;
}

int CacheMyShareImpl::listMyShare(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                                  int64_t& total) {
    return list(false, keyword, out, page, total);
}

int CacheMyShareImpl::listMyLink(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                                 int64_t& total) {
    return list(true, keyword, out, page, total);
}

// Serves both lists. The order is checked before the lock is taken, so a bad one leaves out and
// total unchanged.
int CacheMyShareImpl::list(bool links, const std::string& keyword, std::list<MyShareNode>& out,
                           const PageParam& page, int64_t& total) {
    Metastore::TraceObject trace(kModule, formatString("listPage keyWord:%s", keyword.c_str()));
    const char* operation = links ? "listMyLink" : "listMyShare";
    std::string order;
    if (!makeOrder(page, links, order)) return kInvalidArgument;
    const std::string selection = makeSelection(keyword);
    std::string limit;
    // A limit of 0 means the whole list, whatever the offset says.
    if (page.limit != 0)
        limit = formatString("LIMIT %lld, %u", static_cast<long long>(page.offset), static_cast<unsigned>(page.limit));
    const char* table = links ? kLinkTable : kShareTable;
    return locked(operation, [&] {
        const std::string sql =
            formatString("SELECT %s FROM %s %s %s %s", links ? kLinkColumns : kShareColumns, table,
                         selection.c_str(), order.c_str(), limit.c_str());
        CppSQLite3Query q = db_.execQuery(sql.c_str());
        size_t rows = 0;
        for (; !q.eof(); q.nextRow(), ++rows) {
            MyShareNode node;
            readRow(links, q, node);
            out.push_back(node);
        }
        // Ends the read before pageTotal gets the same connection. It also gets the same
        // selection, so total counts the matches beyond this page too.
        q.finalize();
        Metastore::pageTotal(db_, table, selection, page.offset, page.limit, rows, total);
        return 0;
    });
}

int CacheMyShareImpl::flushMyShareCache(bool synchronous) {
    Metastore::TraceObject trace(kModule, "flushMyShareCache");
    return flush(false, synchronous);
}

int CacheMyShareImpl::flushMyLinkCache(bool synchronous) {
    Metastore::TraceObject trace(kModule, "flushMyLinkCache");
    return flush(true, synchronous);
}

// A synchronous rebuild runs at once on the caller's thread, even beside a background one, and
// raises running_ so that background requests are dropped meanwhile. The result is 0 in every
// case; whether the rebuild worked cannot be learned from it.
int CacheMyShareImpl::flush(bool links, bool synchronous) {
    if (synchronous) {
        synchronous_ = true;
        ++running_;
        runPass(links);
        return 0;
    }
    int idle = 0;
    // Test and claim are one atomic step, so two threads cannot both find 0 and start a worker.
    // The claim is made here and not in the worker, which also covers the time until the thread
    // runs.
    if (!running_.compare_exchange_strong(idle, 1)) return 0;  // a rebuild runs: this one is dropped
    // Set only after the claim, so a dropped request does not change the flag for the rebuild that
    // is running.
    synchronous_ = false;
    try {
        boost::mutex::scoped_lock guard(threadMutex_);
        // The previous worker lowers running_ as the last step of its pass, so this wait is short.
        // It collects the ended thread before the handle is reused.
        if (worker_.joinable()) worker_.join();
        worker_ = boost::thread([this, links] { runPass(links); });
    } catch (...) {
        // The thread did not start, so runPass will not lower the count. Left raised, it would
        // block every later background rebuild.
        --running_;
    }
    return 0;
}

void CacheMyShareImpl::runPass(bool links) {
    // Lowers the count on every way out, including the early returns. Being declared first it is
    // destroyed last, so the rebuild counts as running until its rows are saved and its
    // notification is sent.
    struct Lower {
        std::atomic<int>& count;
        ~Lower() { --count; }
    } lower{running_};
    Metastore::TraceObject trace(kModule, links ? "saveLinkAsync" : "saveShareAsync");
    std::list<MyShareNode> nodes;
    try {
        // A list that could not be fetched whole is no picture of the server: the cache stays.
        if (!fetch(links, nodes)) return;
        for (MyShareNode& node : nodes) {
            // Looking up paths takes one call per node, so a long share list can be stopped
            // between any two of them. On a synchronous call this checks the caller's own thread.
            if (!links) boost::this_thread::interruption_point();
            completePath(node);
        }
    } catch (...) {
        // boost::thread_interrupted does not derive from std::exception, so it takes a catch-all
        // to stop it here. Nothing has been written yet, and the cached rows stay as they were.
        CLogAssist::WriteLog(kLog.function(links ? "saveLinkAsync" : "saveShareAsync"), __LINE__, kModule,
                             loglevel::kEvent, resultcode::kOk, "%s",
                             links ? "saveLinkAsync interrupted." : "saveShareAsync interrupted.");
        return;
    }
    // Reached only with a complete list. The result is not passed on, as flush returns 0 anyway.
    saveResult(links, nodes);
}

// Appends the server's whole list to nodes, page by page. False means that a request failed or no
// ShareResMgr was available; nodes may then hold part of the list and must not be saved, since
// saveResult would delete the rows of the missing entries.
bool CacheMyShareImpl::fetch(bool links, std::list<MyShareNode>& nodes) {
    ShareResMgr* shares = context_ ? context_->getShareResMgr() : nullptr;
    if (!shares) return false;
    const std::string keyword;
    const int fetched = Metastore::fetchAllPages([&](int64_t offset, size_t& added, int64_t& total) {
        if (!links) boost::this_thread::interruption_point();
        PageParam page;
        page.offset = offset;
        page.limit = kServerPage;
        std::list<MyShareNode> got;
        const int32_t result =
            links ? shares->listMyLinkRes(keyword, got, page, total) : shares->listMyShareRes(keyword, got, page, total);
        // An empty list is reported with its own code; anything else is a failed request.
        if (result != 0 && !(result == resultcode::kNotSupported && got.empty() && total == 0)) return result;
        // Must be taken before the splice, which empties got.
        added = got.size();
        nodes.splice(nodes.end(), got);
        return 0;
    });
    return fetched == 0;
}

// Fills in the folder path and parent of a node. Take node 9 in folder B (id 5) inside A (id 3):
// the server's 9, 5, 3, 0 is reversed to 0, 3, 5, 9, then the node and the nameless root are
// dropped, leaving the path "A/B/" and parent 5. A list that already starts at the root is not
// reversed. If the lookup fails, the node keeps the path and parent it came with.
void CacheMyShareImpl::completePath(MyShareNode& node) {
    ShareResMgr* shares = context_ ? context_->getShareResMgr() : nullptr;
    if (!shares) return;
    std::list<FilePathNode> path;
    if (shares->getFilePathNodes(node.nodeId, path) != 0 || path.empty()) return;
    // The server names the path nearest first, from the node itself up to the root; what is kept
    // is the folders above the node, root-most first, without the nameless root.
    if (path.front().id == node.nodeId || path.back().id == 0) path.reverse();
    path.remove_if([&](const FilePathNode& element) {
        return element.id == node.nodeId || (element.id == 0 && element.name.empty());
    });
    // A node directly below the root has no folders left here and keeps its values too.
    if (path.empty()) return;
    std::wstring text;
    for (const FilePathNode& element : path) text += element.name + L"/";
    node.pathStr = wstringToUtf8(text);
    // After the ordering above, the last element is the folder that holds the node.
    node.parent = path.back().id;
}

// Compares the table with the fetched list and writes only what differs. Suppose 1, 2 and 3 are
// cached and the server sends 2 unchanged, 3 renamed and 4 new: 2 drops out of both lists, the
// rows of 1 and 3 are deleted, then 3 and 4 are written. The fetched list is used up on the way.
// The lock is held for each database step but not for the comparison, so readers wait less.
int CacheMyShareImpl::saveResult(bool links, std::list<MyShareNode>& fetched) {
    const char* operation = links ? "saveLinkResult" : "saveShareResult";
    const char* table = links ? kLinkTable : kShareTable;
    std::list<MyShareNode> cached;
    size_t deleted = 0, replaced = 0;
    const int saved = attempt(operation, [&] {
        {
            const std::string sql =
                formatString("SELECT %s FROM %s", links ? kLinkColumns : kShareColumns, table);
            boost::mutex::scoped_lock lock(mutex_);
            // This block takes mutex_ itself, so it also has to check that the database was
            // opened.
            if (!ready_) return kSqlFailed;
            CppSQLite3Query q = db_.execQuery(sql.c_str());
            for (; !q.eof(); q.nextRow()) {
                MyShareNode node;
                readRow(links, q, node);
                cached.push_back(node);
            }
        }
        // Rows that equal a fetched entry stay as they are; what is left on either side changed.
        std::unordered_map<int64_t, std::list<MyShareNode>::iterator> byId;
        // The map stores list iterators, which stay valid while other elements are erased. This
        // gives a lookup by id and a direct erase without searching the list again.
        for (auto it = cached.begin(); it != cached.end(); ++it) byId.emplace(it->nodeId, it);
        for (auto it = fetched.begin(); it != fetched.end();) {
            auto hit = byId.find(it->nodeId);
            bool same = false;
            if (hit != byId.end()) {
                const MyShareNode& c = *hit->second;
                // Besides type, name, parent and path, the link count decides for links and the
                // size for shares. A difference in another field alone does not cause a rewrite.
                same = c.type == it->type && c.name == it->name && c.parent == it->parent &&
                       c.pathStr == it->pathStr && (links ? c.linkCount == it->linkCount : c.size == it->size);
            }
            if (same) {
                // Taken off both sides, the row is neither deleted nor written. If the same entry
                // is fetched a second time, it no longer finds a match and is simply written over
                // the kept row.
                cached.erase(hit->second);
                byId.erase(hit);
                it = fetched.erase(it);
            } else {
                ++it;
            }
        }
        // What remains is gone from the server or has changed there. Changed rows are deleted as
        // well, because the next step writes them anew.
        if (!cached.empty()) {
            std::list<int64_t> ids;
            for (const MyShareNode& c : cached) ids.push_back(c.nodeId);
            const std::string sql =
                formatString("DELETE FROM %s WHERE %s IN(%s)", table, "id", Metastore::joinIds(ids).c_str());
            boost::mutex::scoped_lock lock(mutex_);
            const int changed = db_.execDML(sql.c_str());
            kLog.modify(operation, changed, sql);
            deleted = cached.size();
        }
        if (!fetched.empty()) {
            boost::mutex::scoped_lock lock(mutex_);
            PrintObj dump;
            // Declared after the lock and therefore destroyed before it, so the transaction ends
            // while the connection is still held.
            Transaction transaction(db_);
            for (const MyShareNode& n : fetched) {
                db_.execDML((links ? linkReplace(n) : shareReplace(n)).c_str());
                dump.item << n.nodeId << "-";
                dump.append(n.name);
            }
            transaction.commit();
            CLogAssist::WriteLog(kLog.function(operation), __LINE__, kModule, loglevel::kTrace,
                                 resultcode::kOk, "saveCache. size:%d, [%s]",
                                 static_cast<int>(fetched.size()), dump.str().c_str());
            replaced = fetched.size();
        }
        return 0;
    });
    if (saved != 0) return saved;
    // When nothing changed there is no trace line and no notification, so listeners do not reload
    // an identical list.
    if (deleted == 0 && replaced == 0) return 0;
    CLogAssist::WriteLog(kLog.function(operation), __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                         "saveCache. delete size:%d, replace size:%d", static_cast<int>(deleted),
                         static_cast<int>(replaced));
    // New rows change the page as much as gone or changed ones.
    if (!synchronous_) post(links);
    return 0;
}

// Tells listeners which list changed: "1" for links, "3" for shares. It is called without mutex_
// held, so a listener may read the cache at once. The rebuild still counts as running at this
// point, so a background flush requested from the notification would be dropped.
void CacheMyShareImpl::post(bool links) {
    NotifyMgr* notify = context_ ? context_->getNotifyMgr() : nullptr;
    if (notify) notify->notify(NotifyMsg(NOTIFY_MSG_CACHE_CHANGED, links ? L"1" : L"3"));
}

int CacheMyShareImpl::saveMyShare(const MyShareNode& node) {
    return modify("saveMyShare", shareReplace(node));
}

// The old share row is always removed first, so an item that is no longer shared disappears from
// the list. If that removal fails, nothing else is tried and its code is returned.
int CacheMyShareImpl::flushMyShare(const FILE_DIR_INFO& item) {
    const int removed = modify("flushMyShare", formatString("DELETE FROM %s WHERE %s = %lld", kShareTable,
                                                            "id", static_cast<long long>(item.id)));
    if (removed != 0) return removed;
    const bool shared = (item.flags & FILE_DIR_INFO::FLAG_SHARE) != 0;
    const bool linked = (item.flags & FILE_DIR_INFO::FLAG_SHARELINK) != 0;
    // With neither flag set the work ends here; the link table is not touched.
    if (!shared && !linked) return 0;
    MyShareNode node;
    node.nodeId = item.id;
    node.type = item.type;
    node.size = item.size;
    node.name = wstringToUtf8(item.name);
    // Stored as UTF-8 like every other text of the file.
    node.extraType = wstringToUtf8(item.extraType);
    // Runs on the caller's thread and asks ShareResMgr for the path, so it belongs outside the
    // database lock.
    completePath(node);
    if (shared) saveMyShare(node);
    // The item supplies no link count here, so the link row is renewed by a background rebuild of
    // all links. That request is dropped if a rebuild is already running.
    if (linked) flushMyLinkCache(false);
    return 0;
}

int CacheMyShareImpl::deleteIds(bool links, const std::list<int64_t>& ids, const char* operation) {
    // An empty list counts as done, without a statement being run.
    if (ids.empty()) return 0;
    return modify(operation, formatString("DELETE FROM %s WHERE %s IN(%s)", links ? kLinkTable : kShareTable,
                                          "id", Metastore::joinIds(ids).c_str()));
}

int CacheMyShareImpl::deleteMyShareRes(const std::list<int64_t>& ids) {
    return deleteIds(false, ids, "deleteMyShareRes");
}

int CacheMyShareImpl::deleteMyLinkRes(const std::list<int64_t>& ids) { return deleteIds(true, ids, "deleteMyLinkRes"); }

// False is also the answer when the check itself fails, so it does not prove that the user has no
// links.
bool CacheMyShareImpl::isMyShareLinkCacheExist() {
    // The connection is shared with the worker: its statements stay one at a time.
    return lockedOr("isMyShareLinkCacheExist", false, [&] {
        if (!db_.tableExists(kLinkTable)) return false;
        CppSQLite3Query q = db_.execQuery(formatString("SELECT COUNT(*) FROM %s", kLinkTable).c_str());
        return !q.eof() && q.getInt64Field(0, 0) != 0;
    });
}
