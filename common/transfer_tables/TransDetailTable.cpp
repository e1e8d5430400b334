/*
 * Keeps one SQLite row per file of a transfer group and changes, selects and regroups those rows.
 * The public methods forward to Impl, where simple updates go through runStatement, lists of
 * sources through bySources and record reads through readRowsNoLock. Rows are handled under lock_
 * and inside runLogged, which turns exceptions into answers. Two columns steer the flow: a row
 * with status 1 and statusEx 1 is held back, getTopNodes hands out rows with statusEx 0 or 8, and
 * promoteNext moves a held row on to 8. create has to run first, because it opens the database.
 */
#include "common/transfer_tables/TransDetailTable.h"

#include <mutex>
#include <new>

#include "common/foundation/BoundSql.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/PrintObj.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"

namespace {

const char kModule[] = "TransDetailTable";
// insertStatement lists its values in this order and readRowsNoLock takes fields 0 to 7 by
// position, so a column changed here has to be changed in those two as well.
const char kColumns[] = "source,parent,name,fileType,status,statusEx,size,errorCode";
// SQLite binds at most this many values per statement here; longer source lists are read in parts.
const size_t kSourcesPerQuery = 500;

std::string functionName(const char* operation) { return std::string("TransDetailTable::Impl::") + operation; }

#define DETAIL_LOG(operation, level, code, ...) \
    CLogAssist::WriteLog(functionName(operation), __LINE__, kModule, level, code, __VA_ARGS__)

// Result is int or bool, as the method needs. constraintFailure lets a caller tell a broken UNIQUE
// rule from other database errors; callers that do not care pass the same value twice.
template <class Result, class Body>
Result runLogged(const char* operation, int line, Result failure, Result constraintFailure, Body&& body) {
    try {
        return body();
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure(kModule, functionName(operation), line, &e);
        return e.errorCode() == kSqliteConstraint ? constraintFailure : failure;
    } catch (...) {
        logSqlFailure(kModule, functionName(operation), line, nullptr);
    }
    return failure;
}

BoundSql selectStatement() {
    BoundSql sql("SELECT ");
    sql.sql(kColumns).sql(" FROM tb_trans_detail");
    return sql;
}

// Bits in statusExMask are cleared from the stored value and the node itself stays unchanged:
// statusEx 9 is stored as 1 with mask 8 and as 9 with mask 0.
BoundSql insertStatement(const st_AsyncTransDetailNode& node, int statusExMask) {
    BoundSql sql("INSERT INTO tb_trans_detail(");
    sql.sql(kColumns).sql(") VALUES(");
    sql.text(node.source).sql(",").text(node.parent).sql(",").text(node.name);
    sql.sql(",").number(node.fileType).sql(",").number(node.status).sql(",").number(node.statusEx & ~statusExMask);
    sql.sql(",").number(node.size).sql(",").number(node.errorCode).sql(")");
    return sql;
}

void appendLimit(BoundSql& sql, const TransPage& page) {
    // A page of (100, 50) becomes LIMIT 100,50, which skips 100 rows and reads up to 50. With a
    // second value of 0 the query stays unlimited.
    if (page.second > 0) sql.sql(" LIMIT ").number(page.first).sql(",").number(page.second);
}

}  // namespace

class TransDetailTable::Impl {
public:
    Impl(UserContext* context, const std::wstring& path) : context_(context), path_(path) {}

    ~Impl() {
        try {
            db_.close();
        } catch (...) {
            // A destructor cannot report it; SQLite frees the connection whatever close says.
        }
    }

    // ---- set-up ----

    int create(const std::shared_ptr<st_AsyncTransRootNode>& root) {
        if (path_.empty()) return resultcode::kInvalidArgument;
        const std::wstring folder = getParentPath(path_);
        // The folder has to exist before the open, since SQLite makes a missing file but not a
        // missing folder. A path without a folder part skips this step.
        if (!folder.empty() && !isDirectory(folder) && createOwnerOnlyDirectories(folder) != 0)
            return resultcode::kFolderFailed;
        return runLogged("create", __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed),
                         [&]() -> int {
                             TransTables::openDatabase(db_, path_);
                             if (!db_.tableExists("tb_trans_detail")) {
                                 // The UNIQUE source is what the rest builds on: updates by source
                                 // touch at most one row, and inserting a known source raises the
                                 // constraint error that checkAndAddNodes answers with
                                 // kRecordExists.
                                 db_.execDML(
                                     "CREATE TABLE tb_trans_detail (source TEXT NOT NULL UNIQUE,parent TEXT "
                                     "NOT NULL,name TEXT "
                                     "NOT NULL,fileType INTEGER NOT NULL,status INTEGER NOT NULL,statusEx "
                                     "INTEGER NOT NULL,size "
                                     "INTEGER DEFAULT 0 NOT NULL,errorCode INTEGER)");
                                 db_.execDML(
                                     "CREATE INDEX idx_source_status_parent_type_statusEx ON "
                                     "tb_trans_detail(source,status,parent,statusEx)");
                             }
                             // Set only once the database is ready; readRowsNoLock attaches this
                             // root to each record it makes.
                             root_ = root;
                             return resultcode::kOk;
                         });
    }

    int remove() {
        if (path_.empty()) return resultcode::kInvalidArgument;
        if (!isPathExist(path_)) return resultcode::kOk;
        try {
            // The connection is closed before its files are deleted. A close that fails with a
            // database error is logged and the deletion is still tried, so the deletion alone
            // decides the answer.
            db_.close();
        } catch (const CppSQLite3Exception& e) {
            logSqlFailure(kModule, functionName("remove"), __LINE__, &e);
        }
        return TransTables::removeDatabaseFiles(path_);
    }

    // ---- writes of single rows ----

    int addNode(const Node& node) {
        if (!node) return resultcode::kInvalidArgument;
        std::lock_guard<std::mutex> guard(lock_);
        return runLogged(
            "addNode", __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed), [&]() -> int {
                // The mask of 0 stores statusEx as given; unlike checkAndAddNodes this does not
                // look for an existing virtual parent row.
                insertStatement(*node, 0).execDML(db_);
                PrintObj dump;
                if (root_) dump.item << TransTables::ansi(root_->groupId) << "-";
                dump.append(TransTables::ansi(node->source));
                DETAIL_LOG("addNode", loglevel::kTrace, resultcode::kOk, "add detail node. [%s]",
                           dump.str().c_str());
                return resultcode::kOk;
            });
    }

    int deleteNode(const std::wstring& source) {
        BoundSql sql("DELETE FROM tb_trans_detail WHERE source=");
        sql.text(source);
        return runStatement("deleteNode", sql);
    }

    // Replaces the whole status value and does not merge bits. A source without a row changes
    // nothing and still answers kOk, as runStatement does not judge the row count.
    int updateStatus(const std::wstring& source, int status) {
        BoundSql sql("UPDATE tb_trans_detail SET status=");
        sql.number(status).sql(" WHERE source=").text(source);
        return runStatement("updateStatus", sql);
    }

    // Moves all rows that share a bit with statusBits: with statusBits 6 and status 1, rows at 2
    // or 4 become 1 and a row at 16 stays.
    int updateStatus(int statusBits, int status) {
        BoundSql sql("UPDATE tb_trans_detail SET status=");
        sql.number(status).sql(" WHERE (status&").number(statusBits).sql(")<>0");
        return runStatement("updateStatus", sql);
    }

    int updateStatusAndErrorCode(const std::wstring& source, int status, int errorCode) {
        BoundSql sql("UPDATE tb_trans_detail SET status=");
        sql.number(status).sql(", errorCode=").number(errorCode).sql(" WHERE source=").text(source);
        return runStatement("updateStatusAndErrorCode", sql);
    }

    // SQLite adds the delta inside the statement, so no earlier read of the size can be out of
    // date. A negative delta shrinks it: 100 with -30 becomes 70.
    int updateSize(const std::wstring& source, int64_t delta) {
        BoundSql sql("UPDATE tb_trans_detail SET size=size+");
        sql.number(delta).sql(" WHERE source=").text(source);
        return runStatement("updateSize", sql);
    }

    int removeStatusEx(const std::wstring& source, int bits) {
        BoundSql sql("UPDATE tb_trans_detail SET statusEx=(statusEx&(~");
        sql.number(bits).sql(")) WHERE source=").text(source);
        return runStatement("removeStatusEx", sql);
    }

    // Only rows whose parent is exactly oldParent move; rows deeper down, which name another
    // parent, keep theirs. An empty name on either side is refused before the database is touched.
    int updateParent(const std::wstring& oldParent, const std::wstring& newParent) {
        if (oldParent.empty() || newParent.empty()) return resultcode::kInvalidArgument;
        BoundSql sql("UPDATE tb_trans_detail SET parent=");
        sql.text(newParent).sql(" WHERE parent=").text(oldParent);
        return runStatement("updateParent", sql);
    }

    // Also clears statusEx bit 1, so a waiting row held at 1 goes to 0 and getTopNodes can select
    // it.
    int updateParentAndStatus(const std::wstring& oldParent, const std::wstring& newParent) {
        if (oldParent.empty() || newParent.empty()) return resultcode::kInvalidArgument;
        BoundSql sql("UPDATE tb_trans_detail SET parent=");
        sql.text(newParent).sql(", statusEx=(statusEx&(~1)) WHERE parent=").text(oldParent);
        return runStatement("updateParentAndStatus", sql);
    }

    // Releases the rows of a parent that need not wait for promotion: fileType 0, bit 8 set, or a
    // size at or above the limit. promoteNext takes sizes strictly below the same limit, so a file
    // of exactly that size is released here. Smaller held files keep statusEx 1.
    int updateStatusForBatchUpload(const std::wstring& parent) {
        if (parent.empty()) return resultcode::kInvalidArgument;
        BoundSql sql("UPDATE tb_trans_detail SET status=1, statusEx=(statusEx&(~1)) WHERE parent=");
        sql.text(parent).sql(" AND (fileType = 0 OR (statusEx&8)<>0 OR size >= ").number(kBatchPreUploadSizeLimit);
        sql.sql(")");
        return runStatement("updateStatusForBatchUpload", sql);
    }

    // Rows with status bit 2 set go back to 1, the status getTopNodes looks for. True means that
    // at least one row changed; false covers both nothing to restore and a failed statement.
    bool restoreRunningTask() {
        std::lock_guard<std::mutex> guard(lock_);
        const BoundSql sql("UPDATE tb_trans_detail SET status=1 WHERE (status&2)<>0");
        return runLogged("restoreRunningTask", __LINE__, false, false, [&]() -> bool {
            const int rows = sql.execDML(db_);
            if (rows > 0) logModify("restoreRunningTask", rows, sql);
            return rows > 0;
        });
    }

    // ---- writes of several rows ----

    int addNodes(const Nodes& nodes, const char* operation, bool checkVirtualParent) {
        // Serves addNodes and checkAndAddNodes. The list is checked for null nodes before the lock
        // is taken, so a refused list has written nothing.
        if (nodes.empty()) return resultcode::kOk;
        for (const Node& node : nodes)
            if (!node) return resultcode::kInvalidArgument;
        std::lock_guard<std::mutex> guard(lock_);
        return runLogged(
            operation, __LINE__, int(resultcode::kSqlFailed),
            checkVirtualParent ? int(resultcode::kRecordExists) : int(resultcode::kSqlFailed), [&]() -> int {
                // One failing row leaves before commit and undoes the rows inserted so far. With
                // checkVirtualParent the probe below and the inserts also run under the same lock,
                // so no other call on this object can add a marked row between them.
                Transaction transaction(db_);
                int mask = 0;
                if (checkVirtualParent) {
                    // Only the parent of the first node is probed and the result applies to the
                    // whole list, so checkAndAddNodes expects nodes of a single parent.
                    BoundSql probe("SELECT source FROM tb_trans_detail WHERE parent = ");
                    probe.text(nodes.front()->parent).sql(" and (statusEx&8) <> 0 LIMIT 0,1");
                    CppSQLite3Statement statement = probe.prepare(db_);
                    CppSQLite3Query rows = statement.execQuery();
                    if (!rows.eof()) {
                        // The parent already has a marked row, so the new ones are stored without
                        // the mark and the parent does not get a second one.
                        mask = TTSE_VIRTUAL_PARENT;
                        DETAIL_LOG(operation, loglevel::kEvent, resultcode::kOk,
                                   "Virtual parent node is already exist. %s",
                                   TransTables::ansi(utf8ToWString(rows.getStringField(0, ""))).c_str());
                    }
                }
                PrintObj dump;
                if (root_) dump.append(TransTables::ansi(root_->groupId));
                CppSQLite3Statement insert;
                bool compiled = false;
                for (const Node& node : nodes) {
                    BoundSql sql = insertStatement(*node, mask);
                    // The text of the first node's statement serves all nodes; later ones only
                    // bind their values. insertStatement must therefore build the same text for
                    // each node.
                    if (!compiled) {
                        insert = db_.compileStatement(sql.statement().c_str());
                        compiled = true;
                    }
                    sql.bind(insert);
                    insert.execDML();
                    dump.append(TransTables::ansi(node->source) + "-" + TransTables::ansi(node->parent));
                }
                insert.finalize();
                transaction.commit();
                DETAIL_LOG(operation, loglevel::kTrace, resultcode::kOk, "add detail nodes. size:%d, [%s]",
                           static_cast<int>(nodes.size()), dump.str().c_str());
                return resultcode::kOk;
            });
    }

    // One statement per source in one transaction, then the log line with the sources.
    template <class MakeStatement>
    int bySources(const char* operation, const std::list<std::wstring>& sources, const char* logFormat,
                  MakeStatement&& makeStatement) {
        // makeStatement may vary only bound values between sources, because just the first text is
        // compiled. logFormat has to take an int and then a string, in this order.
        if (sources.empty()) return resultcode::kOk;
        std::lock_guard<std::mutex> guard(lock_);
        return runLogged(operation, __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed),
                         [&]() -> int {
                             // All sources change together or not at all. A source without a row
                             // is no failure, and it is still counted and named in the log line.
                             Transaction transaction(db_);
                             PrintObj dump;
                             CppSQLite3Statement statement;
                             bool compiled = false;
                             for (const std::wstring& source : sources) {
                                 BoundSql sql = makeStatement(source);
                                 if (!compiled) {
                                     statement = db_.compileStatement(sql.statement().c_str());
                                     compiled = true;
                                 }
                                 sql.bind(statement);
                                 statement.execDML();
                                 dump.append(TransTables::ansi(source));
                             }
                             statement.finalize();
                             transaction.commit();
                             DETAIL_LOG(operation, loglevel::kTrace, resultcode::kOk, logFormat,
                                        static_cast<int>(sources.size()), dump.str().c_str());
                             return resultcode::kOk;
                         });
    }

    int deleteNodes(const std::list<std::wstring>& sources) {
        return bySources("deleteNodes", sources, "delete detail nodes, size %d, [%s]", [](const std::wstring& source) {
            BoundSql sql("DELETE FROM tb_trans_detail WHERE source=");
            sql.text(source);
            return sql;
        });
    }

    // Sets the rows waiting and lifts the hold of bit 1 in one step: statusEx 1 becomes 0 and 9
    // becomes 8, the two values getTopNodes accepts.
    int batchUpdateStatus(const std::list<std::wstring>& sources) {
        return bySources("batchUpdateStatus", sources, "Batch update files status to waiting, size %d, [%s]",
                         [](const std::wstring& source) {
                             BoundSql sql("UPDATE tb_trans_detail SET status=1, statusEx=(statusEx&(~1)) WHERE source=");
                             sql.text(source);
                             return sql;
                         });
    }

    // Gives all sources the same new parent and error code. With status 16 the rows drop out of
    // getTopNodes, which wants status 1, and of getTopScanNode, which skips bit 16.
    int batchUpdateParentAndErrorCode(const std::list<std::wstring>& sources, const std::wstring& parent,
                                      int errorCode) {
        return bySources("batchUpdateParentAndErrorCode", sources, "Update detail node status to error, size %d, [%s]",
                         [&](const std::wstring& source) {
                             BoundSql sql("UPDATE tb_trans_detail SET parent=");
                             sql.text(parent).sql(", status=16, statusEx=(statusEx&(~1)), errorCode=");
                             sql.number(errorCode).sql(" WHERE source=").text(source);
                             return sql;
                         });
    }

    // ---- reads ----

    int getNode(const std::wstring& source, Node& out) {
        if (source.empty()) return resultcode::kNoSuchRecord;
        std::lock_guard<std::mutex> guard(lock_);
        BoundSql sql = selectStatement();
        sql.sql(" WHERE source=").text(source).sql(" LIMIT 0,1");
        Nodes found;
        const int result = readRowsNoLock("getNode", sql, found);
        if (result == resultcode::kOk) out = found.front();
        return result;
    }

    int getNodes(int statusBits, Nodes& out, const TransPage& page) {
        std::lock_guard<std::mutex> guard(lock_);
        BoundSql sql = selectStatement();
        sql.sql(" WHERE (status&").number(statusBits).sql(")<>0");
        appendLimit(sql, page);
        return readRowsNoLock("getNodes", sql, out);
    }

    int getRepeatedNodes(Nodes& out, const Nodes& nodes) {
        if (nodes.empty()) return resultcode::kNoSuchRecord;
        std::lock_guard<std::mutex> guard(lock_);
        // out may arrive with records in it, so success is judged by its growth and not by whether
        // it is empty.
        const size_t before = out.size();
        auto next = nodes.begin();
        // 1200 sources are read as 500, 500 and 200. The lock stays held across the parts, so no
        // other call on this object changes rows between them.
        while (next != nodes.end()) {
            BoundSql sql = selectStatement();
            sql.sql(" WHERE source IN (");
            for (size_t n = 0; n < kSourcesPerQuery && next != nodes.end(); ++n, ++next) {
                if (n > 0) sql.sql(",");
                // A null node still puts in a value, an empty source; skipping it would leave a
                // comma with nothing beside it.
                sql.text(*next ? (*next)->source : std::wstring());
            }
            sql.sql(")");
            const int result = readRowsNoLock("getRepeatedNodes", sql, out);
            if (result != resultcode::kOk && result != resultcode::kNoSuchRecord) return result;
        }
        return out.size() > before ? int(resultcode::kOk) : int(resultcode::kNoSuchRecord);
    }

    int getTopNodes(Nodes& out, int64_t sizeLimit, int count) {
        // A count below 1 asks for nothing (SQLite would read a negative limit as no limit).
        if (count <= 0) return resultcode::kNoSuchRecord;
        std::lock_guard<std::mutex> guard(lock_);
        BoundSql sql = selectStatement();
        // These are exact values and not bit tests: rows with statusEx 1 are still held back, and
        // 2, 9 or 10 do not match either. sizeLimit is exclusive, and 0 or less turns it off.
        sql.sql(" WHERE status=1 AND (statusEx=0 OR statusEx=8)");
        if (sizeLimit > 0) sql.sql(" AND size<").number(sizeLimit);
        sql.sql(" LIMIT 0,").number(count);
        return readRowsNoLock("getTopNodes", sql, out);
    }

    int getTopScanNode(Node& out) {
        std::lock_guard<std::mutex> guard(lock_);
        BoundSql sql = selectStatement();
        // Takes a row with statusEx bit 2 unless its status has bit 16, so a row that
        // batchUpdateParentAndErrorCode has set to 16 is not picked.
        sql.sql(" WHERE (statusEx&2)<>0 AND (status&16)=0 LIMIT 0,1");
        Nodes found;
        const int result = readRowsNoLock("getTopScanNode", sql, found);
        if (result == resultcode::kOk) out = found.front();
        return result;
    }

    int listFilesByStatusEx(const std::wstring& parent, int statusEx, const TransPage& page, Nodes& out) {
        std::lock_guard<std::mutex> guard(lock_);
        BoundSql sql = selectStatement();
        // Compares the whole statusEx value: asking for 8 does not return a row with 9.
        sql.sql(" WHERE parent = ").text(parent).sql(" and statusEx = ").number(statusEx).sql(" ");
        appendLimit(sql, page);
        const int result = readRowsNoLock("listFilesByStatusEx", sql, out);
        // For a listing, no rows is a normal outcome, so callers see kOk with nothing appended.
        return result == resultcode::kNoSuchRecord ? int(resultcode::kOk) : result;
    }

    int getNodesCount(int statusBits) {
        BoundSql sql("SELECT COUNT(0) FROM tb_trans_detail WHERE (status&");
        sql.number(statusBits).sql(")<>0");
        return count("getNodesCount", sql);
    }

    // Unlike getTopScanNode this counts rows with status bit 16 too.
    int getScanNodesCount() { return count("getScanNodesCount", BoundSql("SELECT COUNT(0) FROM tb_trans_detail WHERE (statusEx&2)<>0")); }

    bool isError() {
        std::lock_guard<std::mutex> guard(lock_);
        return runLogged("isError", __LINE__, false, false, [&]() -> bool {
            const BoundSql sql("SELECT DISTINCT status FROM tb_trans_detail WHERE (statusEx&1)=0");
            CppSQLite3Statement statement = sql.prepare(db_);
            // The distinct statuses are merged into one set of bits, leaving out rows with
            // statusEx bit 1. The answer is true only if something failed and nothing has a status
            // other than failed or paused; an empty table leaves 0 and gives false.
            int bits = 0;
            for (CppSQLite3Query rows = statement.execQuery(); !rows.eof(); rows.nextRow())
                bits |= rows.getIntField(0, 0);
            return (bits & TTS_FAILED) != 0 && (bits & ~(TTS_FAILED | TTS_PAUSED)) == 0;
        });
    }

    // ---- the batch pre-upload grouping ----

    int promoteNext(const Node& node, bool deleteRow) {
        // Takes the mark from node, by deleting its row or clearing bit 8, and hands it to one
        // held row of the same parent. With a marked row at 8 and two small held rows at 1,
        // checkAndDeleteNode on the first removes it, moves one of the others to 8 and leaves the
        // last at 1.
        if (!node) return resultcode::kInvalidArgument;
        const char* operation = deleteRow ? "checkAndDeleteNode" : "setNextVirtualParent";
        std::lock_guard<std::mutex> guard(lock_);
        return runLogged(
            operation, __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed), [&]() -> int {
                BoundSql candidateSql = selectStatement();
                candidateSql.sql(" where parent = ").text(node->parent);
                candidateSql.sql(" and status = 1 and statusEx = 1 and size < ")
                    .number(kBatchPreUploadSizeLimit);
                candidateSql.sql(" LIMIT 0,1");
                Nodes candidates;
                // Passing false lets an exception reach the runLogged around this lambda, so it is
                // logged once and ends the whole operation. kNoSuchRecord just means that no row
                // is waiting.
                const int read = readRowsNoLock(operation, candidateSql, candidates, false);
                if (read != resultcode::kOk && read != resultcode::kNoSuchRecord) return read;
                Transaction transaction(db_);
                if (deleteRow) {
                    BoundSql sql("DELETE FROM tb_trans_detail WHERE source=");
                    sql.text(node->source);
                    logModify(operation, sql.execDML(db_), sql);
                } else {
                    BoundSql sql("UPDATE tb_trans_detail SET statusEx=(statusEx&(~8)) WHERE source=");
                    sql.text(node->source);
                    sql.execDML(db_);
                }
                if (candidates.empty()) {
                    transaction.commit();
                    return resultcode::kOk;
                }
                const Node& candidate = candidates.front();
                BoundSql promote("UPDATE tb_trans_detail SET statusEx=8 WHERE source=");
                promote.text(candidate->source);
                const int rows = promote.execDML(db_);
                // This happens, for instance, when the candidate is the very row deleted above,
                // because node itself had status 1 and statusEx 1. Nothing is committed in that
                // case, so the row is still there afterwards.
                if (rows == 0) {
                    // The transaction's destructor rolls the change of the node back.
                    DETAIL_LOG(operation, loglevel::kError, -1,
                               "Set new virtual parent failed. Source: %s, modified: %d",
                               TransTables::ansi(candidate->source).c_str(), 0);
                    return deleteRow ? -1 : int(resultcode::kNoSuchRecord);
                }
                transaction.commit();
                if (deleteRow)
                    DETAIL_LOG(operation, loglevel::kEvent, resultcode::kOk,
                               "Delete detail node: %s, and set the next virtual parent node: %s.",
                               TransTables::ansi(node->source).c_str(),
                               TransTables::ansi(candidate->source).c_str());
                else
                    DETAIL_LOG(operation, loglevel::kEvent, resultcode::kOk,
                               "Remove virtual parent node: %s, and set the next virtual parent node: %s.",
                               TransTables::ansi(node->source).c_str(),
                               TransTables::ansi(candidate->source).c_str());
                return resultcode::kOk;
            });
    }

    // Gives a mark to each parent that has none but has a held row ready. A parent with a small
    // row at 8 is dropped from the list; for one with small rows at 1 and 1, one becomes 8 and the
    // other stays held.
    bool restoreVirtualParent() {
        std::lock_guard<std::mutex> guard(lock_);
        return runLogged("restoreVirtualParent", __LINE__, false, false, [&]() -> bool {
            std::list<std::string> parents;
            {
                // The inner block ends this query before the updates start on the same table.
                CppSQLite3Statement statement = BoundSql("SELECT DISTINCT parent FROM tb_trans_detail").prepare(db_);
                for (CppSQLite3Query rows = statement.execQuery(); !rows.eof(); rows.nextRow())
                    parents.push_back(rows.getStringField(0, ""));
            }
            for (auto it = parents.begin(); it != parents.end();) {
                BoundSql sql("SELECT COUNT(0) FROM tb_trans_detail WHERE statusEx=8 AND parent=");
                sql.text(*it).sql(" AND size<").number(kBatchPreUploadSizeLimit);
                CppSQLite3Statement statement = sql.prepare(db_);
                CppSQLite3Query rows = statement.execQuery();
                const bool hasOne = !rows.eof() && rows.getIntField(0, 0) >= 1;
                it = hasOne ? parents.erase(it) : std::next(it);
            }
            bool changed = false;
            for (const std::string& parent : parents) {
                // The subquery picks a single ROWID. With its conditions in the outer WHERE
                // instead, the update would mark all held rows of the parent at once.
                BoundSql sql("UPDATE tb_trans_detail SET statusEx=8 WHERE ROWID=(SELECT ROWID FROM tb_trans_detail WHERE parent=");
                sql.text(parent).sql(" AND status=1 AND statusEx=1 AND size<").number(kBatchPreUploadSizeLimit);
                sql.sql(" LIMIT 0,1)");
                const int rows = sql.execDML(db_);
                if (rows > 0) {
                    changed = true;
                    logModify("restoreVirtualParent", rows, sql);
                }
            }
            return changed;
        });
    }

private:
    void logModify(const char* operation, int rows, const BoundSql& sql) {
        DETAIL_LOG(operation, loglevel::kTrace, resultcode::kOk, "iModify:%d, sqlStr:%s", rows,
                   sql.logText().c_str());
    }

    int runStatement(const char* operation, const BoundSql& sql) {
        std::lock_guard<std::mutex> guard(lock_);
        return runLogged(operation, __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed),
                         [&]() -> int {
                             logModify(operation, sql.execDML(db_), sql);
                             return resultcode::kOk;
                         });
    }

    // The count and the error share one int: 0 or more is a count, a negative value a failure, so
    // callers have to test the sign.
    int count(const char* operation, const BoundSql& sql) {
        std::lock_guard<std::mutex> guard(lock_);
        return runLogged(operation, __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed),
                         [&]() -> int {
                             CppSQLite3Statement statement = sql.prepare(db_);
                             CppSQLite3Query rows = statement.execQuery();
                             return rows.eof() ? 0 : rows.getIntField(0, 0);
                         });
    }

    // Appends a new record per row; -9301 when there is none, -9201 when a record cannot be made.
    // With `caught` an exception is logged and answered here, else it goes to the caller.
    int readRowsNoLock(const char* operation, const BoundSql& sql, Nodes& out, bool caught = true) {
        // The caller holds lock_, which is not recursive, so it cannot be taken again here. Rows
        // read before a failure stay in out.
        auto read = [&]() -> int {
            CppSQLite3Statement statement = sql.prepare(db_);
            CppSQLite3Query rows = statement.execQuery();
            if (rows.eof()) return resultcode::kNoSuchRecord;
            for (; !rows.eof(); rows.nextRow()) {
                Node node(new (std::nothrow) st_AsyncTransDetailNode());
                if (!node) return resultcode::kOutOfMemory;
                node->source = utf8ToWString(rows.getStringField(0, ""));
                node->parent = utf8ToWString(rows.getStringField(1, ""));
                node->name = utf8ToWString(rows.getStringField(2, ""));
                node->fileType = rows.getIntField(3, 0);
                node->status = rows.getIntField(4, 0);
                node->statusEx = rows.getIntField(5, 0);
                node->size = rows.getInt64Field(6, 0);
                node->errorCode = rows.getIntField(7, 0);
                node->root = root_;
                out.push_back(node);
            }
            return resultcode::kOk;
        };
        if (!caught) return read();
        return runLogged(operation, __LINE__, int(resultcode::kSqlFailed), int(resultcode::kSqlFailed), read);
    }

    UserContext* context_;
    std::wstring path_;
    CppSQLite3DB db_;
    std::mutex lock_;
    // Empty until create has stored a root; while it is empty the log lines leave out the group
    // id.
    std::shared_ptr<st_AsyncTransRootNode> root_;
};

// ---- the public object ----

TransDetailTable::TransDetailTable(UserContext* context, const std::wstring& path) {
    try {
        // Nothing is opened here. If Impl cannot be made, impl_ stays empty and the methods answer
        // kOutOfMemory or, for the bool ones, a fixed value.
        impl_.reset(new (std::nothrow) Impl(context, path));
    } catch (...) {
        impl_.reset();
    }
}

TransDetailTable::~TransDetailTable() = default;

#define DETAIL_FORWARD(call) return impl_ ? impl_->call : int(resultcode::kOutOfMemory)

int TransDetailTable::create(const std::shared_ptr<st_AsyncTransRootNode>& root) { DETAIL_FORWARD(create(root)); }
int TransDetailTable::remove() { DETAIL_FORWARD(remove()); }
int TransDetailTable::addNode(const Node& node) { DETAIL_FORWARD(addNode(node)); }
int TransDetailTable::deleteNode(const std::wstring& source) { DETAIL_FORWARD(deleteNode(source)); }
int TransDetailTable::updateStatus(const std::wstring& source, int status) {
    DETAIL_FORWARD(updateStatus(source, status));
}
int TransDetailTable::updateStatus(int statusBits, int status) { DETAIL_FORWARD(updateStatus(statusBits, status)); }
int TransDetailTable::updateStatusAndErrorCode(const std::wstring& source, int status, int errorCode) {
    DETAIL_FORWARD(updateStatusAndErrorCode(source, status, errorCode));
}
int TransDetailTable::updateSize(const std::wstring& source, int64_t delta) { DETAIL_FORWARD(updateSize(source, delta)); }
int TransDetailTable::removeStatusEx(const std::wstring& source, int bits) {
    DETAIL_FORWARD(removeStatusEx(source, bits));
}
int TransDetailTable::updateParent(const std::wstring& oldParent, const std::wstring& newParent) {
    DETAIL_FORWARD(updateParent(oldParent, newParent));
}
int TransDetailTable::updateParentAndStatus(const std::wstring& oldParent, const std::wstring& newParent) {
    DETAIL_FORWARD(updateParentAndStatus(oldParent, newParent));
}
int TransDetailTable::updateStatusForBatchUpload(const std::wstring& parent) {
    DETAIL_FORWARD(updateStatusForBatchUpload(parent));
}
bool TransDetailTable::restoreRunningTask() { return impl_ ? impl_->restoreRunningTask() : false; }
int TransDetailTable::addNodes(const Nodes& nodes) { DETAIL_FORWARD(addNodes(nodes, "addNodes", false)); }
// The operation name passed on shows up in the log, and true turns on the virtual parent probe as
// well as the kRecordExists answer.
int TransDetailTable::checkAndAddNodes(const Nodes& nodes) { DETAIL_FORWARD(addNodes(nodes, "checkAndAddNodes", true)); }
int TransDetailTable::deleteNodes(const std::list<std::wstring>& sources) { DETAIL_FORWARD(deleteNodes(sources)); }
int TransDetailTable::batchUpdateStatus(const std::list<std::wstring>& sources) {
    DETAIL_FORWARD(batchUpdateStatus(sources));
}
int TransDetailTable::batchUpdateParentAndErrorCode(const std::list<std::wstring>& sources,
                                                     const std::wstring& parent, int errorCode) {
    DETAIL_FORWARD(batchUpdateParentAndErrorCode(sources, parent, errorCode));
}
int TransDetailTable::getNode(const std::wstring& source, Node& out) { DETAIL_FORWARD(getNode(source, out)); }
int TransDetailTable::getNodes(int statusBits, Nodes& out, const TransPage& page) {
    DETAIL_FORWARD(getNodes(statusBits, out, page));
}
int TransDetailTable::getRepeatedNodes(Nodes& out, const Nodes& nodes) { DETAIL_FORWARD(getRepeatedNodes(out, nodes)); }
int TransDetailTable::getTopNodes(Nodes& out, int64_t sizeLimit, int count) {
    DETAIL_FORWARD(getTopNodes(out, sizeLimit, count));
}
int TransDetailTable::getTopScanNode(Node& out) { DETAIL_FORWARD(getTopScanNode(out)); }
int TransDetailTable::listFilesByStatusEx(const std::wstring& parent, int statusEx, const TransPage& page,
                                          Nodes& out) {
    DETAIL_FORWARD(listFilesByStatusEx(parent, statusEx, page, out));
}
int TransDetailTable::getNodesCount(int statusBits) { DETAIL_FORWARD(getNodesCount(statusBits)); }
int TransDetailTable::getScanNodesCount() { DETAIL_FORWARD(getScanNodesCount()); }
bool TransDetailTable::isError() { return impl_ ? impl_->isError() : true; }
int TransDetailTable::checkAndDeleteNode(const Node& node) { DETAIL_FORWARD(promoteNext(node, true)); }
// Keeps the row of node, in contrast to checkAndDeleteNode, and clears bit 8 only: statusEx 9
// becomes 1.
int TransDetailTable::setNextVirtualParent(const Node& node) { DETAIL_FORWARD(promoteNext(node, false)); }
bool TransDetailTable::restoreVirtualParent() { return impl_ ? impl_->restoreVirtualParent() : false; }
