/*
 * Keeps the queue's transfer groups in the SQLite table tb_trans_root and, depending on the mode
 * given to create, in a list of shared records in front of it. PLAIN works on rows alone,
 * WRITE_THROUGH also caches groups it has handed out, and MEMORY holds every group and uses the
 * table as its stored copy. The public object forwards to Impl, whose methods take one mutex and
 * then call helpers ending in NoLock. Changes reach the cached record first; flushState_ tells
 * what the rows still lack, and SQL that filters on status has it written back beforehand. create
 * must run first, because it opens the database.
 */
#include "common/transfer_tables/TransRootTable.h"

#include <mutex>
#include <new>
#include <set>

#include "common/foundation/BoundSql.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/PrintObj.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"

namespace {

const char kModule[] = "TransRootTable";
// The order is a contract: insertStatement supplies its values in this order and readRow fetches
// them by position, 0 for groupId up to 14 for errorCode. A column added here needs the same place
// in both, and in the CREATE TABLE and the write-back UPDATE as well.
const char kColumns[] =
    "groupId,source,parent,name,type,fileType,status,statusEx,userId,userType,userName,priority,size,"
    "transedSize,errorCode";

// The operation is passed as text because much of the work runs inside lambdas, where __func__
// would give operator() and not the method.
std::string functionName(const char* operation) { return std::string("TransRootTable::Impl::") + operation; }

// A macro, so that __LINE__ is the line of the logging statement itself.
#define ROOT_LOG(operation, level, code, ...) \
    CLogAssist::WriteLog(functionName(operation), __LINE__, kModule, level, code, __VA_ARGS__)

// Runs body; an exception is logged under the operation and becomes `failure`, a constraint
// violation `constraintFailure`.
template <class Result, class Body>
Result runLogged(const char* operation, int line, Result failure, Result constraintFailure, Body&& body) {
    // Result is deduced from both failure values, which is why callers cast the codes to int. No
    // exception leaves this function, so a method that holds lock_ always returns normally through
    // it.
    try {
        return body();
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure(kModule, functionName(operation), line, &e);
        // For the inserts a constraint violation means above all a groupId that the UNIQUE column
        // already has, so they pass kRecordExists here. The other callers pass the same value
        // twice and make no difference between the two cases.
        return e.errorCode() == kSqliteConstraint ? constraintFailure : failure;
    } catch (...) {
        logSqlFailure(kModule, functionName(operation), line, nullptr);
    }
    return failure;
}

// addNodes compiles the text made for its first node and binds the values of the later ones to it.
// The text must therefore stay the same for each node, with everything that differs passed through
// text() or number().
BoundSql insertStatement(const st_AsyncTransRootNode& node) {
    BoundSql sql("INSERT INTO tb_trans_root(");
    sql.sql(kColumns).sql(") VALUES(");
    sql.text(node.groupId).sql(",").text(node.source).sql(",").text(node.parent).sql(",").text(node.name);
    sql.sql(",").number(node.type).sql(",").number(node.fileType).sql(",").number(node.status);
    sql.sql(",").number(node.statusEx).sql(",").number(node.userId).sql(",").number(node.userType);
    sql.sql(",").text(node.userName).sql(",").number(node.priority).sql(",").number(node.size);
    sql.sql(",").number(node.transedSize).sql(",").number(node.errorCode).sql(")");
    return sql;
}

// Ends without a WHERE clause, so callers append their own condition, order and limit. Rows that
// readRow is to decode have to come from this column list.
BoundSql selectStatement() {
    BoundSql sql("SELECT ");
    sql.sql(kColumns).sql(" FROM tb_trans_root");
    return sql;
}

// first is the number of rows to skip and second the most to return: (20,10) gives LIMIT 20,10,
// the 21st to the 30th match. With second at 0 or below no limit is added and the query returns
// all matches.
void appendLimit(BoundSql& sql, const TransPage& page) {
    if (page.second > 0) sql.sql(" LIMIT ").number(page.first).sql(",").number(page.second);
}

// A new record of the row, or null when memory runs out.
std::shared_ptr<st_AsyncTransRootNode> readRow(CppSQLite3Query& row) {
    // The positions below follow kColumns. The second argument of each getter stands in for a NULL
    // column, which the table permits for userName and errorCode.
    std::shared_ptr<st_AsyncTransRootNode> node(new (std::nothrow) st_AsyncTransRootNode());
    if (!node) return node;
    node->groupId = utf8ToWString(row.getStringField(0, ""));
    node->source = utf8ToWString(row.getStringField(1, ""));
    node->parent = utf8ToWString(row.getStringField(2, ""));
    node->name = utf8ToWString(row.getStringField(3, ""));
    node->type = row.getIntField(4, 0);
    node->fileType = row.getIntField(5, 0);
    node->status = row.getIntField(6, 0);
    node->statusEx = row.getIntField(7, 0);
    node->userId = row.getInt64Field(8, 0);
    node->userType = row.getIntField(9, 0);
    node->userName = utf8ToWString(row.getStringField(10, ""));
    node->priority = row.getIntField(11, 0);
    node->size = row.getInt64Field(12, 0);
    node->transedSize = row.getInt64Field(13, 0);
    node->errorCode = row.getIntField(14, 0);
    return node;
}

// Progress as the cache and the statement both apply it.
void addProgress(st_AsyncTransRootNode& node, int64_t transedDelta, int64_t sizeDelta) {
    // The new size is worked out first because it is the ceiling for the transferred bytes. With
    // size 100 and transedSize 90, deltas of +20 and 0 give 110, cut to 100; deltas of +20 and -30
    // give size 70 and transedSize 70.
    const int64_t size = node.size + sizeDelta;
    int64_t transed = node.transedSize + transedDelta;
    if (transed > size) transed = size;
    node.size = size;
    node.transedSize = transed;
}

}  // namespace

// Holds the database, the cache and the lock for all three modes. Inserts and deletes go to the
// table at once in each mode, so only field changes of cached records can be ahead of their rows.
// A record in the cache is the very object that callers hold, which is how they see later changes
// without asking again.
class TransRootTable::Impl {
public:
    typedef std::shared_ptr<st_AsyncTransRootNode> Node;
    typedef std::list<Node> Nodes;

    Impl(UserContext* context, const std::wstring& path) : context_(context), path_(path) {}

    // The write-back needs the open connection, so it comes before the close. Records that callers
    // still hold outlive the table, but nothing updates them any more.
    ~Impl() {
        try {
            flushCache();
        } catch (...) {
            // The flush logs its own statement failures; a destructor cannot report more.
        }
        cache_.clear();
        try {
            db_.close();
        } catch (...) {
            // A destructor cannot report it; SQLite frees the connection whatever close says.
        }
    }

    // Call it once, before other threads use the object: the path check, the mode and the opening
    // of the database happen outside lock_. A missing table is created and leaves the cache empty;
    // an existing one is read in full in MEMORY mode only.
    int create(int mode) {
        if (path_.empty()) return resultcode::kInvalidArgument;
        mode_ = mode;
        return runLogged(
            "create", __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed), [&]() -> int {
                TransTables::openDatabase(db_, path_);
                if (!db_.tableExists("tb_trans_root")) {
                    db_.execDML(
                        "CREATE TABLE tb_trans_root (id INTEGER PRIMARY KEY AUTOINCREMENT,groupId TEXT "
                        "UNIQUE NOT "
                        "NULL,source TEXT NOT NULL,parent TEXT NOT NULL,name TEXT NOT NULL,type INTEGER NOT "
                        "NULL,fileType INTEGER NOT NULL,status INTEGER NOT NULL,statusEx INTEGER NOT "
                        "NULL,userId "
                        "INTEGER NOT NULL,userType INTEGER NOT NULL,userName TEXT,priority INTEGER NOT "
                        "NULL,size "
                        "INTEGER DEFAULT 0 NOT NULL,transedSize INTEGER DEFAULT 0 NOT NULL,errorCode "
                        "INTEGER)");
                    // A table made just now has no rows, so the MEMORY load further down can be
                    // left out.
                    db_.execDML("CREATE INDEX idx_group_status_type ON tb_trans_root(groupId,status,type)");
                    return resultcode::kOk;
                }
                if (mode_ != MEMORY) return resultcode::kOk;
                // From here on MEMORY mode answers most reads from cache_ alone, so each row has
                // to be loaded. Running out of memory halfway is reported as a failure of create,
                // not as a shorter queue.
                std::lock_guard<std::mutex> guard(lock_);
                BoundSql sql = selectStatement();
                CppSQLite3Statement statement = sql.prepare(db_);
                for (CppSQLite3Query rows = statement.execQuery(); !rows.eof(); rows.nextRow()) {
                    Node node = readRow(rows);
                    if (!node) return resultcode::kOutOfMemory;
                    cache_.push_back(node);
                }
                return resultcode::kOk;
            });
    }

    // In WRITE_THROUGH mode the records nobody holds are dropped afterwards, but only if the write
    // succeeded; after a failure the cache may have the only copy of a change. MEMORY mode keeps
    // its records, since there the cache is the complete list.
    int flushCache() {
        std::lock_guard<std::mutex> guard(lock_);
        const int result = writeBackNoLock();
        if (result == resultcode::kOk && mode_ == WRITE_THROUGH) evictUnheldNoLock();
        return result;
    }

    // ---- writes of one group ----

    int addNode(const Node& node) {
        if (!node) return resultcode::kInvalidArgument;
        std::lock_guard<std::mutex> guard(lock_);
        if (mode_ == MEMORY) {
            // The cache is complete in MEMORY mode, so this search finds a duplicate before any
            // SQL runs. Elsewhere the UNIQUE column reports it as a constraint violation, with the
            // same result code.
            if (findNoLock(node->groupId) != cache_.end()) return resultcode::kRecordExists;
            cache_.push_back(node);
        }
        return runLogged("addNode", __LINE__, int(resultcode::kSqlFailed), int(resultcode::kRecordExists),
                         [&]() -> int { return modifyNoLock("addNode", insertStatement(*node)); });
    }

    // The row goes at once in each mode, MEMORY included. That lets writeBackNoLock skip an empty
    // cache: no deletion is ever waiting there. A caller that still holds the record keeps it, but
    // it no longer belongs to the table. Deleting an unknown groupId returns kOk.
    int deleteNode(const std::wstring& groupId) {
        std::lock_guard<std::mutex> guard(lock_);
        auto cached = findNoLock(groupId);
        if (cached != cache_.end()) {
            if (mode_ == MEMORY)
                ROOT_LOG("deleteNode", loglevel::kTrace, resultcode::kOk, "delete root node of %s.",
                         TransTables::ansi(groupId).c_str());
            cache_.erase(cached);
        }
        BoundSql sql("DELETE FROM tb_trans_root WHERE groupId=");
        sql.text(groupId);
        return runStatementNoLock("deleteNode", sql);
    }

    // Each load and store of statusEx is atomic, but reading, combining and storing are separate
    // steps; lock_ keeps two table calls from losing each other's bits. The statement combines the
    // bits in SQL, so an uncached group needs no read first. A statusEx of 3 with bits 4 becomes
    // 7.
    int addStatusEx(const std::wstring& groupId, int bits) {
        std::lock_guard<std::mutex> guard(lock_);
        changeCachedNoLock(groupId, [&](st_AsyncTransRootNode& node) { node.statusEx = node.statusEx | bits; });
        if (mode_ == MEMORY) return resultcode::kOk;
        BoundSql sql("UPDATE tb_trans_root SET statusEx=(statusEx|");
        sql.number(bits).sql(") WHERE groupId=").text(groupId);
        return runStatementNoLock("addStatusEx", sql);
    }

    // The counterpart of addStatusEx: 7 with bits 4 removed becomes 3, and bits that are not set
    // do no harm. In WRITE_THROUGH mode cache and row both change here.
    int removeStatusEx(const std::wstring& groupId, int bits) {
        std::lock_guard<std::mutex> guard(lock_);
        changeCachedNoLock(groupId, [&](st_AsyncTransRootNode& node) { node.statusEx = node.statusEx & ~bits; });
        if (mode_ == MEMORY) return resultcode::kOk;
        BoundSql sql("UPDATE tb_trans_root SET statusEx=(statusEx&(~");
        sql.number(bits).sql(")) WHERE groupId=").text(groupId);
        return runStatementNoLock("removeStatusEx", sql);
    }

    // Sets the total outright and leaves transedSize alone; updateTransedSizeAndSize is the method
    // that works with differences. In MEMORY mode the value stays in the cache until the next
    // write-back.
    int updateSize(const std::wstring& groupId, int64_t size) {
        std::lock_guard<std::mutex> guard(lock_);
        changeCachedNoLock(groupId, [&](st_AsyncTransRootNode& node) { node.size = size; });
        if (mode_ == MEMORY) return resultcode::kOk;
        BoundSql sql("UPDATE tb_trans_root SET size=");
        sql.number(size).sql(" WHERE groupId=").text(groupId);
        return runStatementNoLock("updateSize", sql);
    }

    // An unknown groupId also returns kOk, because the number of changed rows is only logged.
    int updateStatus(const std::wstring& groupId, int status) {
        std::lock_guard<std::mutex> guard(lock_);
        const bool cached = changeCachedNoLock(groupId, [&](st_AsyncTransRootNode& node) { node.status = status; });
        // For a cached group in WRITE_THROUGH mode the row is left behind on purpose of
        // flushState_ 0, which changeCachedNoLock has set. Reads that filter on status in SQL must
        // write back first, or they would select by the old value.
        if (mode_ == MEMORY || (mode_ == WRITE_THROUGH && cached)) return resultcode::kOk;
        BoundSql sql("UPDATE tb_trans_root SET status=");
        sql.number(status).sql(" WHERE groupId=").text(groupId);
        return runStatementNoLock("updateStatus", sql);
    }

    // Unlike the plain status change, this one writes the row at once in WRITE_THROUGH mode even
    // when the group is cached, so status and error code reach the table together.
    int updateStatusAndErrorCode(const std::wstring& groupId, int status, int errorCode) {
        std::lock_guard<std::mutex> guard(lock_);
        changeCachedNoLock(groupId, [&](st_AsyncTransRootNode& node) {
            node.status = status;
            node.errorCode = errorCode;
        });
        if (mode_ == MEMORY) return resultcode::kOk;
        BoundSql sql("UPDATE tb_trans_root SET status=");
        sql.number(status).sql(", errorCode=").number(errorCode).sql(" WHERE groupId=").text(groupId);
        return runStatementNoLock("updateStatusAndErrorCode", sql);
    }

    // Puts the group back to waiting whatever its status was. The result tells whether the group
    // exists: MEMORY mode takes it from the cache, the others from the row count, and SQLite
    // counts a matched row even when its status was 1 already.
    bool restoreRunningTask(const std::wstring& groupId) {
        std::lock_guard<std::mutex> guard(lock_);
        const bool cached =
            changeCachedNoLock(groupId, [&](st_AsyncTransRootNode& node) { node.status = TTS_WAITING; });
        if (mode_ == MEMORY) return cached;
        BoundSql sql("UPDATE tb_trans_root SET status=1 WHERE groupId=");
        sql.text(groupId);
        return runLogged("restoreRunningTask", __LINE__, false, false, [&]() -> bool {
            const int rows = sql.execDML(db_);
            if (rows > 0) logModify("restoreRunningTask", rows, sql);
            return rows > 0;
        });
    }

    // Takes differences, not totals, so reports from several items of a group can simply be added
    // up. For a cached group only the record changes in WRITE_THROUGH mode, which spares a
    // statement for each report; the row follows with the next write-back.
    int updateTransedSizeAndSize(const std::wstring& groupId, int64_t transedDelta, int64_t sizeDelta) {
        std::lock_guard<std::mutex> guard(lock_);
        auto cached = findNoLock(groupId);
        if (cached != cache_.end()) {
            addProgress(**cached, transedDelta, sizeDelta);
            // Only a clean state moves to 1. A state of 0 must stay, because it tells the status
            // queries that rows are out of date in more than their progress.
            if (flushState_ == 2) flushState_ = 1;
        }
        if (mode_ == MEMORY || (mode_ == WRITE_THROUGH && cached != cache_.end())) return resultcode::kOk;
        // The same rule as the cache: transedSize never passes the new size.
        BoundSql sql("UPDATE tb_trans_root SET transedSize=MIN(transedSize+");
        // In an SQL UPDATE the right-hand sides all see the old row, so size inside MIN is the
        // size before this change and the difference has to be added there as well.
        sql.number(transedDelta).sql(",size+").number(sizeDelta).sql("), size=size+").number(sizeDelta);
        sql.sql(" WHERE groupId=").text(groupId);
        return runStatementNoLock("updateTransedSizeAndSize", sql);
    }

    // ---- writes of many groups ----

    int addNodes(const Nodes& nodes) {
        if (nodes.empty()) return resultcode::kOk;
        for (const Node& node : nodes)
            if (!node) return resultcode::kInvalidArgument;
        std::lock_guard<std::mutex> guard(lock_);
        if (mode_ == MEMORY) {
            for (const Node& node : nodes) {
                if (findNoLock(node->groupId) != cache_.end()) return resultcode::kRecordExists;
                cache_.push_back(node);
            }
        }
        return runLogged(
            "addNodes", __LINE__, int(resultcode::kSqlFailed), int(resultcode::kRecordExists), [&]() -> int {
                // One transaction spans all the inserts, and commit is reached only after the last
                // of them succeeded. An exception from any insert skips it and comes back as
                // kRecordExists or kSqlFailed.
                Transaction transaction(db_);
                PrintObj dump;
                CppSQLite3Statement statement;
                bool compiled = false;
                for (const Node& node : nodes) {
                    BoundSql sql = insertStatement(*node);
                    // The statement is compiled once, from the first node, and only bound anew for
                    // the others. This relies on insertStatement giving the same text each time.
                    if (!compiled) {
                        statement = db_.compileStatement(sql.statement().c_str());
                        compiled = true;
                    }
                    sql.bind(statement);
                    statement.execDML();
                    dump.append(TransTables::ansi(node->groupId) + "-" + TransTables::ansi(node->source) +
                                "-" + TransTables::ansi(node->parent) + "-" + TransTables::ansi(node->name));
                }
                statement.finalize();
                transaction.commit();
                ROOT_LOG("addNodes", loglevel::kTrace, resultcode::kOk, "add root nodes. size:%d, [%s]",
                         static_cast<int>(nodes.size()), dump.str().c_str());
                return resultcode::kOk;
            });
    }

    // typeBits is a mask of TransTaskType values: 3 removes uploads (1) and downloads (2) and
    // leaves type 16 alone. Cache and table apply the same test, so a removed group cannot linger
    // in one of them.
    int deleteNodes(int typeBits) {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = cache_.begin(); it != cache_.end();) {
            if (((*it)->type & typeBits) != 0) {
                if (mode_ == MEMORY)
                    ROOT_LOG("deleteNodes", loglevel::kTrace, resultcode::kOk, "delete root node of %s.",
                             TransTables::ansi((*it)->groupId).c_str());
                // erase returns the next element, so the loop moves on itself only when it keeps a
                // record.
                it = cache_.erase(it);
            } else {
                ++it;
            }
        }
        BoundSql sql("DELETE FROM tb_trans_root WHERE (type&");
        sql.number(typeBits).sql(")<>0");
        return runStatementNoLock("deleteNodes", sql);
    }

    // StatusBits and TypeBits are separate types so that the overloads can tell two integer masks
    // apart. In WRITE_THROUGH mode the row of a cached group may have an older status and be
    // judged differently by the statement; the cached value prevails, as the next write-back puts
    // it over the row.
    int updateStatus(StatusBits statusBits, int status) {
        std::lock_guard<std::mutex> guard(lock_);
        changeCachedWhereNoLock([&](const st_AsyncTransRootNode& node) { return (node.status & statusBits.bits) != 0; },
                                status);
        if (mode_ == MEMORY) return resultcode::kOk;
        BoundSql sql("UPDATE tb_trans_root SET status=");
        sql.number(status).sql(" WHERE (status&").number(statusBits.bits).sql(")<>0");
        return runStatementNoLock("updateStatus", sql);
    }

    // Selects by type, which no method of this table changes on an existing group, so cache and
    // rows pick the same groups here.
    int updateStatus(TypeBits typeBits, int status) {
        std::lock_guard<std::mutex> guard(lock_);
        changeCachedWhereNoLock([&](const st_AsyncTransRootNode& node) { return (node.type & typeBits.bits) != 0; },
                                status);
        if (mode_ == MEMORY) return resultcode::kOk;
        BoundSql sql("UPDATE tb_trans_root SET status=");
        sql.number(status).sql(" WHERE (type&").number(typeBits.bits).sql(")<>0");
        return runStatementNoLock("updateStatus", sql);
    }

    // ---- reads ----

    int getNode(const std::wstring& groupId, Node& out, bool addToCache) {
        std::lock_guard<std::mutex> guard(lock_);
        auto cached = findNoLock(groupId);
        if (cached != cache_.end()) {
            out = *cached;
            return resultcode::kOk;
        }
        // MEMORY mode holds every group, so a miss in the cache is final.
        if (mode_ == MEMORY) return resultcode::kNoSuchRecord;
        BoundSql sql = selectStatement();
        sql.sql(" WHERE groupId=").text(groupId).sql(" LIMIT 0,1");
        return runLogged("getNode", __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed),
                         [&]() -> int {
                             CppSQLite3Statement statement = sql.prepare(db_);
                             CppSQLite3Query rows = statement.execQuery();
                             if (rows.eof()) return resultcode::kNoSuchRecord;
                             Node node = readRow(rows);
                             if (!node) return resultcode::kOutOfMemory;
                             if (mode_ == WRITE_THROUGH && addToCache) cache_.push_back(node);
                             out = node;
                             return resultcode::kOk;
                         });
    }

    int getNodes(StatusBits statusBits, Nodes& out, const TransPage& page) {
        std::lock_guard<std::mutex> guard(lock_);
        auto matches = [&](const st_AsyncTransRootNode& node) { return (node.status & statusBits.bits) != 0; };
        if (mode_ == MEMORY) return cachedWhereNoLock(matches, out);
        // Status changes of cached groups may not have reached the rows yet.
        if (mode_ == WRITE_THROUGH && flushState_ == 0) {
            const int flushed = writeBackNoLock();
            if (flushed != resultcode::kOk) return flushed;
        }
        BoundSql sql = selectStatement();
        sql.sql(" WHERE (status&").number(statusBits.bits).sql(")<>0");
        appendLimit(sql, page);
        return readRowsNoLock("getNodes", sql, out);
    }

    // No write-back comes first, because type does not change and inserts and deletes are in the
    // table already. Ordering by id returns the groups in the order in which their rows were
    // inserted.
    int getNodes(TypeBits typeBits, Nodes& out, const TransPage& page) {
        std::lock_guard<std::mutex> guard(lock_);
        if (mode_ == MEMORY)
            return cachedWhereNoLock(
                [&](const st_AsyncTransRootNode& node) { return (node.type & typeBits.bits) != 0; }, out);
        BoundSql sql = selectStatement();
        sql.sql(" WHERE (type&").number(typeBits.bits).sql(")<>0 ORDER BY id");
        appendLimit(sql, page);
        return readRowsNoLock("getNodes", sql, out);
    }

    // Counting needs only type and the presence of the row, both current in the table, so changes
    // waiting in the cache can stay there. A failed query returns its result code in place of the
    // count.
    int getNodesCount(int typeBits) {
        std::lock_guard<std::mutex> guard(lock_);
        if (mode_ == MEMORY) {
            int count = 0;
            for (const Node& node : cache_)
                if ((node->type & typeBits) != 0) ++count;
            return count;
        }
        BoundSql sql("SELECT COUNT(0) FROM tb_trans_root WHERE (type&");
        sql.number(typeBits).sql(")<>0");
        return runLogged("getNodesCount", __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed),
                         [&]() -> int {
                             CppSQLite3Statement statement = sql.prepare(db_);
                             CppSQLite3Query rows = statement.execQuery();
                             return rows.eof() ? 0 : rows.getIntField(0, 0);
                         });
    }

    // Collects the status values of the matching groups into one mask: groups that are waiting (1)
    // and paused (8) give 9. The values are added to what bits has on entry, so the caller sets it
    // to 0 first; with no matching group it stays as it was and the result is kOk.
    int getStatus(int typeBits, int& bits) {
        std::lock_guard<std::mutex> guard(lock_);
        // The query runs on the table in MEMORY mode too, so that mode has to write back here as
        // well.
        if (mode_ != PLAIN) {
            const int flushed = writeBackNoLock();
            if (flushed != resultcode::kOk) return flushed;
        }
        BoundSql sql("SELECT DISTINCT status FROM tb_trans_root WHERE (type&");
        sql.number(typeBits).sql(")<>0");
        return runLogged("getStatus", __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed),
                         [&]() -> int {
                             CppSQLite3Statement statement = sql.prepare(db_);
                             for (CppSQLite3Query rows = statement.execQuery(); !rows.eof(); rows.nextRow())
                                 bits |= rows.getIntField(0, 0);
                             return resultcode::kOk;
                         });
    }

    // Picks up to n groups to work on, running ones before waiting ones. In the cache passes a
    // running single-file group uses up a slot without being returned. With n 3 and a running
    // file, a running folder and a waiting group cached, the file lowers n to 2 and the other two
    // fill it. kOk can come with an empty out: with n 1 and one running file no slot is left. Pass
    // an empty list, because its length is compared with n.
    int getTopNodes(Nodes& out, unsigned n) {
        std::lock_guard<std::mutex> guard(lock_);
        // Each running single-file group takes one transfer slot, however often the passes meet it,
        // and the slots never go below none.
        std::set<std::wstring> counted;
        auto takeSlot = [&](const st_AsyncTransRootNode& node) {
            // insert reports whether the groupId is new, so a group met in the cache and again as
            // a row is counted once. The test for n above 0 matters because n is unsigned and
            // would wrap to a huge number.
            if (counted.insert(node.groupId).second && n > 0) --n;
        };
        auto runningFile = [](const st_AsyncTransRootNode& node) {
            return node.fileType == 1 && node.status == TTS_RUNNING;
        };
        if (mode_ != PLAIN) {
            for (const Node& node : cache_) {
                if (node->status != TTS_RUNNING) continue;
                if (runningFile(*node))
                    takeSlot(*node);
                else
                    out.push_back(node);
                if (out.size() >= n) return resultcode::kOk;
            }
            // A second pass over the cache, so that each running group is considered before the
            // first waiting one, wherever they stand in the list.
            for (const Node& node : cache_) {
                if (node->status != TTS_WAITING) continue;
                out.push_back(node);
                if (out.size() >= n) return resultcode::kOk;
            }
            // The two passes have seen the whole queue in MEMORY mode, so there is nothing to ask
            // the table.
            if (mode_ == MEMORY) return out.empty() ? resultcode::kNoSuchRecord : resultcode::kOk;
            // The query below filters on status, so the rows must be current. Dropping the records
            // nobody holds then makes room for those it reads; groups already in out have a second
            // owner and stay. A dropped running file may return as a row, which is why counted
            // remembers it.
            if (flushState_ == 0) {
                const int flushed = writeBackNoLock();
                if (flushed != resultcode::kOk) return flushed;
                evictUnheldNoLock();
            }
        }
        BoundSql sql = selectStatement();
        // Status 2 sorts before 1, so running groups come first, and within a status the row with
        // the lowest id. WRITE_THROUGH reads up to 10 rows whatever n is, as a stock for later
        // calls.
        sql.sql(" WHERE status IN (1,2) ORDER BY status DESC,id LIMIT 0,")
            .number(mode_ == WRITE_THROUGH ? 10 : static_cast<int64_t>(n));
        return runLogged("getTopNodes", __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed),
                         [&]() -> int {
                             CppSQLite3Statement statement = sql.prepare(db_);
                             CppSQLite3Query rows = statement.execQuery();
                             if (rows.eof())
                                 return (mode_ == WRITE_THROUGH && !out.empty()) ? resultcode::kOk
                                                                                 : resultcode::kNoSuchRecord;
                             for (; !rows.eof(); rows.nextRow()) {
                                 Node node = readRow(rows);
                                 if (!node) return resultcode::kOutOfMemory;
                                 if (runningFile(*node)) takeSlot(*node);
                                 if (mode_ == WRITE_THROUGH) {
                                     // The passes above have already judged the groups that are
                                     // still cached, so their rows are skipped. Replacing such a
                                     // record would also separate its holders from the table.
                                     if (findNoLock(node->groupId) != cache_.end()) continue;
                                     cache_.push_back(node);
                                     // The record stays in the cache even when out is full, and
                                     // the next call finds it there.
                                     if (out.size() < n) out.push_back(node);
                                 } else {
                                     out.push_back(node);
                                 }
                             }
                             return resultcode::kOk;
                         });
    }

    // Finds one group whose folder tree is still to be scanned and that is waiting or running. A
    // hit in the cache is the shared record; one from the table is a separate record that is not
    // added to the cache.
    int getTopScanNode(Node& out) {
        std::lock_guard<std::mutex> guard(lock_);
        auto scanning = [](const st_AsyncTransRootNode& node) {
            return (node.statusEx & TTSE_SCAN) != 0 && (node.status == TTS_WAITING || node.status == TTS_RUNNING);
        };
        if (mode_ != PLAIN) {
            for (const Node& node : cache_) {
                if (scanning(*node)) {
                    out = node;
                    return resultcode::kOk;
                }
            }
            if (mode_ == MEMORY) return resultcode::kNoSuchRecord;
            // A cached group's row may still show a status that the cache has changed since.
            if (flushState_ == 0) {
                // Take a cached group paused by updateStatus whose row still has status 1: the
                // loop passes over it, but the query would return it from the old row. Writing
                // back first prevents that.
                const int flushed = writeBackNoLock();
                if (flushed != resultcode::kOk) return flushed;
            }
        }
        BoundSql sql = selectStatement();
        // The literals repeat the test of the lambda: 2 is TTSE_SCAN, and 1 and 2 are TTS_WAITING
        // and TTS_RUNNING. Both places have to change together.
        sql.sql(" WHERE (statusEx&2)<>0 AND status IN (1,2) ORDER BY id LIMIT 0,1");
        return runLogged("getTopScanNode", __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed),
                         [&]() -> int {
                             CppSQLite3Statement statement = sql.prepare(db_);
                             CppSQLite3Query rows = statement.execQuery();
                             if (rows.eof()) return resultcode::kNoSuchRecord;
                             Node node = readRow(rows);
                             if (!node) return resultcode::kOutOfMemory;
                             out = node;
                             return resultcode::kOk;
                         });
    }

private:
    // Helpers ending in NoLock expect the caller to hold lock_. The mutex is not recursive, so
    // they must not call the public methods. The search walks the whole list; the iterator it
    // returns stays valid until that element itself is erased.
    Nodes::iterator findNoLock(const std::wstring& groupId) {
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if ((*it)->groupId == groupId) return it;
        return cache_.end();
    }

    // Changes the cached record of the group when there is one; true when there was.
    template <class Change>
    bool changeCachedNoLock(const std::wstring& groupId, Change&& change) {
        auto cached = findNoLock(groupId);
        if (cached == cache_.end()) return false;
        change(**cached);
        // State 0 also covers progress that is still unwritten, since a write-back stores all
        // columns of a cached record.
        flushState_ = 0;
        return true;
    }

    template <class Matches>
    void changeCachedWhereNoLock(Matches&& matches, int status) {
        // Only a match lowers flushState_, so a call that changes no cached group does not cause a
        // write-back.
        for (const Node& node : cache_) {
            if (!matches(*node)) continue;
            node->status = status;
            flushState_ = 0;
        }
    }

    template <class Matches>
    int cachedWhereNoLock(Matches&& matches, Nodes& out) {
        // Hands out the shared records in list order and appends them to out.
        for (const Node& node : cache_)
            if (matches(*node)) out.push_back(node);
        return out.empty() ? resultcode::kNoSuchRecord : resultcode::kOk;
    }

    // Appends the rows of the query, a cached record in the place of its row.
    int readRowsNoLock(const char* operation, const BoundSql& sql, Nodes& out) {
        return runLogged(operation, __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed),
                         [&]() -> int {
                             CppSQLite3Statement statement = sql.prepare(db_);
                             CppSQLite3Query rows = statement.execQuery();
                             if (rows.eof()) return resultcode::kNoSuchRecord;
                             for (; !rows.eof(); rows.nextRow()) {
                                 Node node = readRow(rows);
                                 if (!node) return resultcode::kOutOfMemory;
                                 if (mode_ == WRITE_THROUGH) {
                                     auto cached = findNoLock(node->groupId);
                                     // The cached record may be ahead of its row, and callers must
                                     // get the one object that the table goes on updating. The
                                     // record just read is then discarded.
                                     if (cached != cache_.end()) node = *cached;
                                 }
                                 out.push_back(node);
                             }
                             return resultcode::kOk;
                         });
    }

    void logModify(const char* operation, int rows, const BoundSql& sql) {
        ROOT_LOG(operation, loglevel::kTrace, resultcode::kOk, "iModify:%d, sqlStr:%s", rows,
                 sql.logText().c_str());
    }

    // Runs one statement and logs it; throws.
    int modifyNoLock(const char* operation, const BoundSql& sql) {
        // Throws on failure, so it has to run inside runLogged or a try block, as its callers here
        // do.
        const int rows = sql.execDML(db_);
        logModify(operation, rows, sql);
        return resultcode::kOk;
    }

    // For statements where a constraint violation needs no code of its own. A statement that
    // matches no row still gives kOk.
    int runStatementNoLock(const char* operation, const BoundSql& sql) {
        return runLogged(operation, __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed),
                         [&]() -> int { return modifyNoLock(operation, sql); });
    }

    int writeBackNoLock() {
        // PLAIN never caches anything, and an empty cache has nothing to add, because deletes have
        // reached the table already.
        if (mode_ == PLAIN || cache_.empty() || flushState_ == 2) return resultcode::kOk;
        try {
            Transaction transaction(db_);
            PrintObj dump;
            if (mode_ == MEMORY) {
                // MEMORY mode replaces the whole content. The transaction keeps the deletion and
                // the inserts together, so an interruption between them does not cost the stored
                // queue. The inserts follow the list, so the new ids rise in cache order and a
                // later ORDER BY id returns the same order.
                modifyNoLock("flushCacheNoLock", BoundSql("DELETE FROM tb_trans_root"));
                for (const Node& node : cache_) {
                    insertStatement(*node).execDML(db_);
                    dump.append(TransTables::ansi(node->groupId) + "-" + std::to_string(node->status) + "-" +
                                std::to_string(node->statusEx) + "-" + std::to_string(node->priority) + "-" +
                                std::to_string(node->transedSize));
                }
            } else {
                // WRITE_THROUGH caches only part of the groups, so the other rows must stay
                // untouched and each record updates its own row. A plain UPDATE is enough, since a
                // record enters this cache only after being read from its row.
                for (const Node& node : cache_) {
                    BoundSql sql("UPDATE tb_trans_root SET source=");
                    sql.text(node->source).sql(",parent=").text(node->parent).sql(",name=").text(node->name);
                    sql.sql(",type=").number(node->type).sql(",fileType=").number(node->fileType);
                    sql.sql(",status=").number(node->status).sql(",statusEx=").number(node->statusEx);
                    sql.sql(",userId=").number(node->userId).sql(",userType=").number(node->userType);
                    sql.sql(",userName=").text(node->userName).sql(",priority=").number(node->priority);
                    sql.sql(",size=").number(node->size).sql(",transedSize=").number(node->transedSize);
                    sql.sql(",errorCode=").number(node->errorCode).sql(" WHERE groupId=").text(node->groupId);
                    sql.execDML(db_);
                    dump.append(TransTables::ansi(node->groupId) + "-" + TransTables::ansi(node->source) + "-" +
                                TransTables::ansi(node->parent) + "-" + TransTables::ansi(node->name) + "-" +
                                std::to_string(node->type) + "-" + std::to_string(node->fileType) + "-" +
                                std::to_string(node->userId) + "-" + std::to_string(node->status) + "-" +
                                std::to_string(node->statusEx) + "-" + std::to_string(node->priority) + "-" +
                                std::to_string(node->transedSize));
                }
            }
            transaction.commit();
            ROOT_LOG("flushCacheNoLock", loglevel::kTrace, resultcode::kOk, "flush root nodes. size:%d, [%s]",
                     static_cast<int>(cache_.size()), dump.str().c_str());
            // Reached only after the commit. A failure leaves the state as it was, and the next
            // call tries the same changes again.
            flushState_ = 2;
            return resultcode::kOk;
        } catch (const CppSQLite3Exception& e) {
            logSqlFailure(kModule, functionName("flushCacheNoLock"), __LINE__, &e);
        } catch (...) {
            logSqlFailure(kModule, functionName("flushCacheNoLock"), __LINE__, nullptr);
        }
        return resultcode::kSqlFailed;
    }

    void evictUnheldNoLock() {
        for (auto it = cache_.begin(); it != cache_.end();) {
            // A count of 1 means that only the cache owns the record. Callers get theirs under
            // lock_, so no new owner can appear from the cache during this check. A record in use
            // must stay: reading its row again would create a second object for the group.
            if (it->use_count() == 1)
                it = cache_.erase(it);
            else
                ++it;
        }
    }

    UserContext* context_;
    std::wstring path_;
    CppSQLite3DB db_;
    // Guards cache_, flushState_ and the use of db_ after create, so a statement and the cache
    // change that belongs to it appear as one step to other threads.
    std::mutex lock_;
    // Set by create and not changed by any other method.
    int mode_ = PLAIN;
    // 2 nothing to write, 1 only progress changed in the cache, 0 other cached changes.
    int flushState_ = 2;
    // Empty in PLAIN mode, a part of the groups in WRITE_THROUGH mode and all of them in MEMORY
    // mode.
    Nodes cache_;
};

// ---- the public object ----

TransRootTable::TransRootTable(UserContext* context, const std::wstring& path) {
    // nothrow covers the allocation of Impl, the catch covers exceptions from its constructor,
    // such as the copy of the path. Either way impl_ stays empty and the methods below report
    // that.
    try {
        impl_.reset(new (std::nothrow) Impl(context, path));
    } catch (...) {
        impl_.reset();
    }
}

// Impl is fully defined at this point, so impl_ can destroy it, and that destructor writes back
// the cache.
TransRootTable::~TransRootTable() = default;

// Without an Impl each call returns kOutOfMemory. The cast gives both branches of the conditional
// the type int.
#define ROOT_FORWARD(call) return impl_ ? impl_->call : int(resultcode::kOutOfMemory)

int TransRootTable::create(int mode) { ROOT_FORWARD(create(mode)); }
int TransRootTable::flushCache() { ROOT_FORWARD(flushCache()); }
int TransRootTable::addNode(const std::shared_ptr<st_AsyncTransRootNode>& node) { ROOT_FORWARD(addNode(node)); }
int TransRootTable::deleteNode(const std::wstring& groupId) { ROOT_FORWARD(deleteNode(groupId)); }
int TransRootTable::addStatusEx(const std::wstring& groupId, int bits) { ROOT_FORWARD(addStatusEx(groupId, bits)); }
int TransRootTable::removeStatusEx(const std::wstring& groupId, int bits) {
    ROOT_FORWARD(removeStatusEx(groupId, bits));
}
int TransRootTable::updateSize(const std::wstring& groupId, int64_t size) { ROOT_FORWARD(updateSize(groupId, size)); }
int TransRootTable::updateStatus(const std::wstring& groupId, int status) {
    ROOT_FORWARD(updateStatus(groupId, status));
}
int TransRootTable::updateStatusAndErrorCode(const std::wstring& groupId, int status, int errorCode) {
    ROOT_FORWARD(updateStatusAndErrorCode(groupId, status, errorCode));
}
bool TransRootTable::restoreRunningTask(const std::wstring& groupId) {
    // Written out because the result is a bool: the macro's error code would convert to a truth
    // value, whereas a missing Impl has to read as not restored.
    return impl_ ? impl_->restoreRunningTask(groupId) : false;
}
int TransRootTable::updateTransedSizeAndSize(const std::wstring& groupId, int64_t transedDelta, int64_t sizeDelta) {
    ROOT_FORWARD(updateTransedSizeAndSize(groupId, transedDelta, sizeDelta));
}
int TransRootTable::addNodes(const std::list<std::shared_ptr<st_AsyncTransRootNode>>& nodes) {
    ROOT_FORWARD(addNodes(nodes));
}
int TransRootTable::deleteNodes(int typeBits) { ROOT_FORWARD(deleteNodes(typeBits)); }
int TransRootTable::updateStatus(StatusBits statusBits, int status) { ROOT_FORWARD(updateStatus(statusBits, status)); }
int TransRootTable::updateStatus(TypeBits typeBits, int status) { ROOT_FORWARD(updateStatus(typeBits, status)); }
int TransRootTable::getNode(const std::wstring& groupId, std::shared_ptr<st_AsyncTransRootNode>& out,
                            bool addToCache) {
    ROOT_FORWARD(getNode(groupId, out, addToCache));
}
int TransRootTable::getNodes(StatusBits statusBits, std::list<std::shared_ptr<st_AsyncTransRootNode>>& out,
                             const TransPage& page) {
    ROOT_FORWARD(getNodes(statusBits, out, page));
}
int TransRootTable::getNodes(TypeBits typeBits, std::list<std::shared_ptr<st_AsyncTransRootNode>>& out,
                             const TransPage& page) {
    ROOT_FORWARD(getNodes(typeBits, out, page));
}
int TransRootTable::getNodesCount(int typeBits) { ROOT_FORWARD(getNodesCount(typeBits)); }
int TransRootTable::getStatus(int typeBits, int& bits) { ROOT_FORWARD(getStatus(typeBits, bits)); }
int TransRootTable::getTopNodes(std::list<std::shared_ptr<st_AsyncTransRootNode>>& out, unsigned n) {
    ROOT_FORWARD(getTopNodes(out, n));
}
int TransRootTable::getTopScanNode(std::shared_ptr<st_AsyncTransRootNode>& out) { ROOT_FORWARD(getTopScanNode(out)); }
