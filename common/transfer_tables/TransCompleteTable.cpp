/*
 * Keeps one SQLite row per finished transfer group and reads, pages and deletes those rows. The
 * public methods forward to Impl, which builds each statement and passes it to modify or read.
 * Those two take lock_, use the one connection db_ and run inside runLogged, which turns an
 * exception into a result code. create has to come first, because it opens the connection and the
 * constructor does not.
 */
#include "common/transfer_tables/TransCompleteTable.h"

#include <ctime>
#include <mutex>
#include <new>

#include "common/foundation/BoundSql.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"

namespace {

const char kModule[] = "TransCompleteTable";
// addNode lists its values in this order and read takes fields 0 to 10 by position, so a column
// added or moved here has to be changed in both places as well.
const char kColumns[] = "groupId,source,parent,name,type,fileType,userId,userType,userName,size,completeTime";

std::string functionName(const char* operation) {
    return std::string("TransCompleteTable::Impl::") + operation;
}

// Runs body and returns its answer. An exception ends here, is logged with the calling method's
// name and line, and becomes kSqlFailed, so it does not reach the callers of the table.
template <class Body>
int runLogged(const char* operation, int line, Body&& body) {
    try {
        return body();
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure(kModule, functionName(operation), line, &e);
    } catch (...) {
        logSqlFailure(kModule, functionName(operation), line, nullptr);
    }
    return resultcode::kSqlFailed;
}

}  // namespace

class TransCompleteTable::Impl {
public:
    Impl(UserContext* context, const std::wstring& path) : context_(context), path_(path) {}

    ~Impl() {
        try {
            db_.close();
        } catch (...) {
            // A destructor cannot report it; SQLite frees the connection whatever close says.
        }
    }

    int create() {
        if (path_.empty()) return resultcode::kInvalidArgument;
        return runLogged("create", __LINE__, [&]() -> int {
            TransTables::openDatabase(db_, path_);
            // The index is made only together with the table, so a database that already has the
            // table is left as it is.
            if (db_.tableExists("tb_trans_complete")) return resultcode::kOk;
            db_.execDML(
                "CREATE TABLE tb_trans_complete (groupId TEXT PRIMARY KEY NOT NULL,source TEXT NOT "
                "NULL,parent TEXT "
                "NOT NULL,name TEXT NOT NULL,type INTEGER NOT NULL,fileType INTEGER NOT NULL,userId INTEGER "
                "NOT "
                "NULL,userType INTEGER NOT NULL,userName TEXT,size INTEGER DEFAULT 0 NOT NULL,completeTime "
                "INTEGER)");
            db_.execDML("CREATE INDEX idx_time ON tb_trans_complete(completeTime)");
            return resultcode::kOk;
        });
    }

    // groupId is the primary key, so a second row for the same group raises a constraint error,
    // which modify answers with kSqlFailed; the first row stays.
    int addNode(const Node& node) {
        if (!node) return resultcode::kInvalidArgument;
        BoundSql sql("INSERT INTO tb_trans_complete(");
        sql.sql(kColumns).sql(") VALUES(").text(node->groupId).sql(",").text(node->source).sql(",");
        sql.text(node->parent).sql(",").text(node->name).sql(",").number(node->type).sql(",");
        sql.number(node->fileType).sql(",").number(node->userId).sql(",").number(node->userType).sql(",");
        sql.text(node->userName)
            .sql(",")
            .number(node->size)
            .sql(",")
            .number(static_cast<int64_t>(std::time(nullptr)));
        sql.sql(")");
        return modify("addNode", sql);
    }

    int getNode(const std::wstring& groupId, Node& out) {
        BoundSql sql("SELECT ");
        sql.sql(kColumns).sql(" FROM tb_trans_complete WHERE groupId=").text(groupId);
        std::list<Node> found;
        const int result = read("getNode", sql, found);
        // read answers kOk only after it appended a row, so front() is valid here; on other
        // results out keeps its old value.
        if (result == resultcode::kOk) out = found.front();
        return result;
    }

    // A mask of 3 selects types 1, 2, 3 and 5 but not 4, and a mask of 0 matches no row. A page of
    // (20, 10) skips 20 rows and returns up to 10; a second value of 0 reads them all.
    int getNodes(int typeMask, std::list<Node>& out, const TransPage& page) {
        BoundSql sql("SELECT ");
        sql.sql(kColumns).sql(" FROM tb_trans_complete WHERE (type&").number(typeMask);
        // Rows of one second keep the order in which they were added, newest first.
        sql.sql(")<>0 ORDER BY completeTime DESC, ROWID DESC");
        if (page.second > 0) sql.sql(" LIMIT ").number(page.first).sql(",").number(page.second);
        return read("getNodes", sql, out);
    }

    int deleteNode(const std::wstring& groupId) {
        BoundSql sql("DELETE FROM tb_trans_complete WHERE groupId=");
        sql.text(groupId);
        return modify("deleteNode", sql);
    }

    int deleteNodes(int typeMask) {
        BoundSql sql("DELETE FROM tb_trans_complete WHERE (type&");
        sql.number(typeMask).sql(")<>0");
        return modify("deleteNodes", sql);
    }

private:
    // The number of changed rows goes to the log only, so deleting a group that has no row still
    // answers kOk.
    int modify(const char* operation, const BoundSql& sql) {
        std::lock_guard<std::mutex> guard(lock_);
        return runLogged(operation, __LINE__, [&]() -> int {
            const int rows = sql.execDML(db_);
            CLogAssist::WriteLog(functionName(operation), __LINE__, kModule, loglevel::kTrace,
                                 resultcode::kOk, "iModify:%d, sqlStr:%s", rows, sql.logText().c_str());
            return resultcode::kOk;
        });
    }

    int read(const char* operation, const BoundSql& sql, std::list<Node>& out) {
        std::lock_guard<std::mutex> guard(lock_);
        return runLogged(operation, __LINE__, [&]() -> int {
            CppSQLite3Statement statement = sql.prepare(db_);
            CppSQLite3Query rows = statement.execQuery();
            // No row is reported as kNoSuchRecord, and out is left alone. Once rows are found they
            // are appended, and those already added stay in out if a later one fails.
            if (rows.eof()) return resultcode::kNoSuchRecord;
            for (; !rows.eof(); rows.nextRow()) {
                Node node(new (std::nothrow) st_AsyncTransCompleteNode());
                if (!node) return resultcode::kOutOfMemory;
                // The second arguments stand in for SQL NULL, which the schema allows for userName
                // and completeTime.
                node->groupId = utf8ToWString(rows.getStringField(0, ""));
                node->source = utf8ToWString(rows.getStringField(1, ""));
                node->parent = utf8ToWString(rows.getStringField(2, ""));
                node->name = utf8ToWString(rows.getStringField(3, ""));
                node->type = rows.getIntField(4, 0);
                node->fileType = rows.getIntField(5, 0);
                node->userId = rows.getInt64Field(6, 0);
                node->userType = rows.getIntField(7, 0);
                node->userName = utf8ToWString(rows.getStringField(8, ""));
                node->size = rows.getInt64Field(9, 0);
                node->completeTime = rows.getInt64Field(10, 0);
                out.push_back(node);
            }
            return resultcode::kOk;
        });
    }

    UserContext* context_;
    std::wstring path_;
    CppSQLite3DB db_;
    // Held by modify and read for the whole statement, fetching of the rows included; it is not
    // recursive, so neither may call the other.
    std::mutex lock_;
};

TransCompleteTable::TransCompleteTable(UserContext* context, const std::wstring& path) {
    try {
        impl_.reset(new (std::nothrow) Impl(context, path));
    } catch (...) {
        impl_.reset();
    }
}

TransCompleteTable::~TransCompleteTable() = default;

#define COMPLETE_FORWARD(call) return impl_ ? impl_->call : int(resultcode::kOutOfMemory)

int TransCompleteTable::create() { COMPLETE_FORWARD(create()); }
int TransCompleteTable::addNode(const Node& node) { COMPLETE_FORWARD(addNode(node)); }
int TransCompleteTable::getNode(const std::wstring& groupId, Node& node) {
    COMPLETE_FORWARD(getNode(groupId, node));
}
int TransCompleteTable::getNodes(int typeMask, std::list<Node>& nodes, const TransPage& page) {
    COMPLETE_FORWARD(getNodes(typeMask, nodes, page));
}
int TransCompleteTable::deleteNode(const std::wstring& groupId) { COMPLETE_FORWARD(deleteNode(groupId)); }
int TransCompleteTable::deleteNodes(int typeMask) { COMPLETE_FORWARD(deleteNodes(typeMask)); }
