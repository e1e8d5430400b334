/*
 * Stores server messages as rows of one SQLite table and reads them back by id, by page or as a
 * count. replaceMsg turns each MsgNode into a row, and readRow turns a row into a MsgNode again.
 * Statements are built as text: makeFilter and makeOrder supply the clauses, text values go
 * through formatSqlStr, and order columns must match a fixed list. Each operation runs through a
 * helper inherited from CacheDb, which supplies the connection db_. The table is opened in the
 * constructor, before any other call can come.
 */
#include "metastore/CacheMsgInfoImpl.h"

#include <exception>
#include <sstream>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/PrintObj.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/SqlSupport.h"
#include "common/foundation/Utility.h"
#include "metastore/CacheLog.h"
#include "metastore/CacheStore.h"

using resultcode::kInvalidArgument;
using resultcode::kSqlFailed;

namespace {

const char* const kModule = "CacheMsg";
const char* const kTable = "tb_msg";
const char* const kDbFile = "cacheMsg8.2.db";

// The columns in the order both reads return them.
const char* const kReadColumns =
    "id, providerId, providerUsername, providerName, receiverId, appId, type, status, createdAt, expiredAt, "
    "nodeId, nodeName, nodeoldName, nodeType, teamSpaceId, teamSpaceName, groupId, groupName, originalRole, "
    "currentRole, title, content, announcementId, nodeParentId";

// The only names a page may be ordered by.
const char* const kOrderColumns[] = {
    "id",          "providerId",     "receiverId",   "appId",       "type",          "status",
    "createdAt",   "expiredAt",      "providerUsername", "providerName", "nodeId",     "nodeName",
    "nodeoldName", "nodeType",       "teamSpaceId",  "teamSpaceName", "groupId",     "groupName",
    "originalRole", "currentRole",   "title",        "content",     "announcementId", "nodeParentId"};

// Handed to the CacheDb base by the constructor and also used directly for the trace line in
// replaceMsg.
const Metastore::CacheLog kLog(kModule, "CacheMsgInfoImpl");

// Reads by position, so the indexes must follow kReadColumns and not the table: there receiverId
// is the third column, here it is index 4. Adding a column means changing both places together.
// The second argument of each getter is what a NULL field yields.
void readRow(CppSQLite3Query& q, MsgNode& node) {
    node.id = q.getInt64Field(0, 0);
    node.providerId = q.getInt64Field(1, 0);
    node.providerUsername = q.getStringField(2, "");
    node.providerName = q.getStringField(3, "");
    node.receiverId = q.getInt64Field(4, 0);
    node.appId = q.getStringField(5, "");
    node.type = static_cast<MsgType>(q.getIntField(6, 0));
    node.status = static_cast<MsgStatus>(q.getIntField(7, 0));
    node.createdAt = q.getInt64Field(8, 0);
    node.expiredAt = q.getInt64Field(9, 0);
    node.params.nodeId = q.getInt64Field(10, 0);
    node.params.nodeName = q.getStringField(11, "");
    node.params.nodeOldName = q.getStringField(12, "");
    node.params.nodeType = q.getIntField(13, 0);
    node.params.teamSpaceId = q.getInt64Field(14, 0);
    node.params.teamSpaceName = q.getStringField(15, "");
    node.params.groupId = q.getInt64Field(16, 0);
    node.params.groupName = q.getStringField(17, "");
    node.params.originalRole = q.getStringField(18, "");
    node.params.currentRole = q.getStringField(19, "");
    node.params.title = q.getStringField(20, "");
    node.params.content = q.getStringField(21, "");
    node.params.announcementId = q.getInt64Field(22, 0);
    node.params.parentId = q.getInt64Field(23, 0);
}

}  // namespace

// The CacheDb base is built before the body runs, so the connection exists when createMsgTable
// opens the file on it.
CacheMsgInfoImpl::CacheMsgInfoImpl(UserContext* context, const std::wstring& userFolder)
    : CacheDb(kLog), context_(context) {
    createMsgTable(userFolder);
}

CacheMsgInfoImpl::~CacheMsgInfoImpl() = default;

void CacheMsgInfoImpl::createMsgTable(const std::wstring& userFolder) {
    openCache("createMsgTable", userFolder, kDbFile, [this] {
        // The primary key on id is what lets the REPLACE in replaceMsg overwrite a message that is
        // already cached. The integer columns are NOT NULL, so a writer has to supply them all.
        Metastore::createTable(
            db_, kTable,
            "CREATE TABLE tb_msg (id INTEGER PRIMARY KEY NOT NULL,providerId INTEGER NOT NULL,"
            "receiverId INTEGER NOT NULL,appId VARCHAR,type INTEGER NOT NULL,status INTEGER NOT NULL,"
            "createdAt INTEGER NOT NULL,expiredAt INTEGER NOT NULL,providerUsername VARCHAR,"
            "providerName VARCHAR,nodeId INTEGER NOT NULL,nodeName VARCHAR,nodeoldName VARCHAR,"
            "nodeType INTEGER NOT NULL,teamSpaceId INTEGER NOT NULL,teamSpaceName VARCHAR,"
            "groupId INTEGER NOT NULL,groupName VARCHAR,originalRole VARCHAR,currentRole VARCHAR,"
            "title VARCHAR,content VARCHAR,announcementId INTEGER NOT NULL,nodeParentId INTEGER NOT NULL)",
            "tb_msg_idx1", "id");
    });
}

// The same text serves the page query, its row count and the unread count, so they agree on what
// matches. For example, types 3 and 5 with status 2 give "WHERE type IN(3,5) AND status = 2", and
// with status 0 the part from AND on is missing. As 0 means any status, rows whose status is 0
// cannot be selected on their own.
std::string CacheMsgInfoImpl::makeFilter(const std::list<int32_t>& types, int32_t status) {
    if (types.empty() && status == 0) return std::string();
    std::ostringstream text;
    text << "WHERE ";
    if (!types.empty()) {
        text << "type IN(" << Metastore::joinIds(types) << ")";
        if (status != 0) text << " AND " << "status" << " = " << status;
    } else {
        text << "status" << " = " << status;
    }
    return text.str();
}

// Without an order entry the newest messages come first. The column put into the clause is the
// constant from kOrderColumns, not the caller's text. Field names must match exactly, while the
// direction is folded to upper case first. When the result is false, order is left as it was.
bool CacheMsgInfoImpl::makeOrder(const PageParam& page, std::string& order) {
    if (page.order.empty()) {
        order = "ORDER BY createdAt DESC";
        return true;
    }
    // Only the last entry counts. With "type asc" followed by "createdAt desc" the clause is
    // "ORDER BY createdAt DESC", and the first entry is not even checked.
    const OrderParam& last = page.order.back();
    const char* column = nullptr;
    for (const char* name : kOrderColumns)
        if (last.field == name) column = name;
    const std::string direction = Metastore::upperAscii(last.direction);
    if (!column || (direction != "ASC" && direction != "DESC")) return false;
    order = std::string("ORDER BY ") + column + " " + direction;
    return true;
}

int CacheMsgInfoImpl::getMsg(int64_t id, std::shared_ptr<MsgNode> node) {
    if (!node) return kInvalidArgument;
    return locked("getMsg", [&] {
        CppSQLite3Query q =
            db_.execQuery(formatString("SELECT %s FROM %s WHERE %s=%lld", kReadColumns, kTable, "id",
                                       static_cast<long long>(id))
                              .c_str());
        // A missing row gives the same code as a failed statement, so callers cannot tell the two
        // apart.
        if (q.eof()) return kSqlFailed;
        // The row is read into a local first, so an exception while reading leaves the caller's
        // node unchanged.
        MsgNode read;
        readRow(q, read);
        *node = read;
        return 0;
    });
}

int CacheMsgInfoImpl::getMsg(const PageParam& page, const std::list<int32_t>& types, std::list<MsgNode>& nodes,
                             int64_t& total, MsgStatus status) {
    std::string order;
    // A bad order is rejected before the lock is taken and before anything is added to nodes.
    if (!makeOrder(page, order)) return kInvalidArgument;
    const std::string filter = makeFilter(types, status);
    std::string limit;
    // SQLite takes the offset first: offset 40 and limit 20 give "LIMIT 40, 20". A limit of 0
    // leaves the clause out, so all matching rows are returned and the offset does not narrow the
    // query.
    if (page.limit != 0)
        limit = formatString("LIMIT %lld, %u", static_cast<long long>(page.offset), static_cast<unsigned>(page.limit));
    return locked("getMsg", [&] {
        // Rows gather here so that a failure while reading adds nothing to the caller's list.
        std::list<MsgNode> rows;
        CppSQLite3Query q = db_.execQuery(
            formatString("SELECT %s FROM %s %s %s %s", kReadColumns, kTable, filter.c_str(), order.c_str(),
                         limit.c_str())
                .c_str());
        for (; !q.eof(); q.nextRow()) {
            rows.push_back(MsgNode());
            readRow(q, rows.back());
        }
        // Ends the read before pageTotal gets the same connection.
        q.finalize();
        // Must be taken before the splice, which empties rows.
        const size_t pageRows = rows.size();
        nodes.splice(nodes.end(), rows);
        Metastore::pageTotal(db_, kTable, filter, page.offset, page.limit, pageRows, total);
        return 0;
    });
}

int CacheMsgInfoImpl::getAllMsgKeyInfo(std::map<int64_t, int>& keys) {
    // Cleared before the database is touched, so old entries are gone even when the read fails.
    keys.clear();
    return locked("getAllMsgKeyInfo", [&] {
        CppSQLite3Query q = db_.execQuery(formatString("SELECT %s, %s FROM %s", "id", "status", kTable).c_str());
        for (; !q.eof(); q.nextRow()) keys[q.getInt64Field(0, 0)] = q.getIntField(1, 0);
        return 0;
    });
}

int CacheMsgInfoImpl::updateMsg(int64_t id, MsgStatus status) {
    return modify("updateMsg", formatString("UPDATE %s SET %s=%d WHERE %s=%lld", kTable, "status",
                                            static_cast<int>(status), "id", static_cast<long long>(id)));
}

int CacheMsgInfoImpl::deleteMsg(const std::set<int64_t>& ids) {
    // With no ids there is nothing to do, and 0 is returned without looking at the database at
    // all.
    if (ids.empty()) return 0;
    return modify("deleteMsg", formatString("DELETE FROM %s WHERE %s IN(%s)", kTable, "id",
                                            Metastore::joinIds(ids).c_str()));
}

int CacheMsgInfoImpl::deleteMsg(int64_t id) {
    return modify("deleteMsg", formatString("DELETE FROM %s WHERE %s=%lld", kTable, "id", static_cast<long long>(id)));
}

int CacheMsgInfoImpl::deleteAll() { return modify("deleteAll", formatString("DELETE FROM %s", kTable)); }

// Despite the name, cached messages that are not in nodes stay: only rows with the same id are
// overwritten. The trimming at the end works on the whole table, and it also runs when nodes is
// empty.
int CacheMsgInfoImpl::replaceMsg(const std::list<MsgNode>& nodes) {
    return locked("replaceMsg", [&] {
        // Without a transaction SQLite would commit every row separately.
        Transaction transaction(db_);
        PrintObj dump;
        for (const MsgNode& m : nodes) {
            const MsgParams& p = m.params;
            using U = CppSQLiteUtility;
            // Column names, format specifiers and values form three parallel lists of 24 entries
            // and must change together. The order differs from kReadColumns, which does no harm
            // because the columns are named. The 64-bit values are cast to long long because %lld
            // expects exactly that type.
            const std::string sql = formatString(
                "REPLACE INTO %s (%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s) VALUES "
                "(%lld,%lld,%lld,'%s',%d,%d,%lld,%lld,'%s','%s',%lld,'%s','%s',%d,%lld,'%s',%lld,'%s','%s','%s','%s','%"
                "s',%lld,%lld)",
                kTable, "id", "providerId", "receiverId", "appId", "type", "status", "createdAt", "expiredAt",
                "providerUsername", "providerName", "nodeId", "nodeName", "nodeoldName", "nodeType", "teamSpaceId",
                "teamSpaceName", "groupId", "groupName", "originalRole", "currentRole", "title", "content",
                "announcementId", "nodeParentId", static_cast<long long>(m.id), static_cast<long long>(m.providerId),
                static_cast<long long>(m.receiverId), U::formatSqlStr(m.appId).c_str(), static_cast<int>(m.type),
                static_cast<int>(m.status), static_cast<long long>(m.createdAt), static_cast<long long>(m.expiredAt),
                U::formatSqlStr(m.providerUsername).c_str(), U::formatSqlStr(m.providerName).c_str(),
                static_cast<long long>(p.nodeId), U::formatSqlStr(p.nodeName).c_str(),
                U::formatSqlStr(p.nodeOldName).c_str(), p.nodeType, static_cast<long long>(p.teamSpaceId),
                U::formatSqlStr(p.teamSpaceName).c_str(), static_cast<long long>(p.groupId),
                U::formatSqlStr(p.groupName).c_str(), U::formatSqlStr(p.originalRole).c_str(),
                U::formatSqlStr(p.currentRole).c_str(), U::formatSqlStr(p.title).c_str(),
                U::formatSqlStr(p.content).c_str(), static_cast<long long>(p.announcementId),
                static_cast<long long>(p.parentId));
            db_.execDML(sql.c_str());
            dump.item << m.id << "-" << static_cast<int>(m.type) << "-" << static_cast<int>(m.status);
            dump.append("");
        }
        transaction.commit();
        CLogAssist::WriteLog(kLog.function("replaceMsg"), __LINE__, kModule, loglevel::kTrace,
                             resultcode::kOk, "saveCache. size:%d, [%s]", static_cast<int>(nodes.size()),
                             dump.str().c_str());
        std::ostringstream trim;
        // Of the rows of type 12 only the three with the highest createdAt survive. With rows
        // created at 10, 20, 30, 40 and 50, the inner query picks 50, 40 and 30, and the rows of
        // 10 and 20 are deleted. This runs after the commit, so if it fails the new messages are
        // still stored.
        trim << "delete from " << kTable << " WHERE " << "type" << " = " << 12 << " AND id not in (select id from "
             << kTable << " WHERE " << "type" << " = " << 12 << " order by " << "createdAt" << " desc limit 0,3)";
        db_.execDML(trim.str().c_str());
        return 0;
    });
}

// Since makeFilter reads status 0 as any, the count depends on MSG_STATUS_UNREAD not being 0. The
// -1 handed to lockedOr keeps a failure apart from a true count of zero.
int64_t CacheMsgInfoImpl::hasUnRead(const std::list<int32_t>& types) {
    return lockedOr("hasUnRead", static_cast<int64_t>(-1), [&] {
        CppSQLite3Query q = db_.execQuery(
            formatString("SELECT COUNT(1) FROM %s %s", kTable, makeFilter(types, MSG_STATUS_UNREAD).c_str()).c_str());
        return q.eof() ? int64_t{0} : static_cast<int64_t>(q.getInt64Field(0, 0));
    });
}
