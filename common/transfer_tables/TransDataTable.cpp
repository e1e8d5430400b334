/*
 * Stores the resume data of single files in SQLite, with a cache of shared nodes in front of it.
 * uniqueId turns a group id and source into the key that both the cache and the table use.
 * writeStatement and readRow convert between a node and its row, and mode_, set by create, decides
 * whether a call touches the cache, the database or both. lock_ guards the cache and the
 * connection and is taken before a node's own lock. Nodes waiting in the cache are written by
 * flushCache, which the destructor also calls before it closes the database.
 */
#include "common/transfer_tables/TransDataTable.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "common/foundation/BoundSql.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLite3Binary.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/PrintObj.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"

namespace {

const char kModule[] = "TransDataTable";
const char kColumns[] = "uniqueId,groupId,source,blockNum,blocks,mtime,algorithm,fingerprint,blockFingerprint,userDefine";
// Reads put the key last: create takes fields 0, 1 and 9 itself and readRow takes 2 to 8, so the
// positions in both have to follow this order. Inserts use the order of kColumns.
const char kReadColumns[] = "groupId,source,blockNum,blocks,mtime,algorithm,fingerprint,blockFingerprint,userDefine,uniqueId";

std::string functionName(const char* operation) { return std::string("TransDataTable::Impl::") + operation; }

#define DATA_LOG(operation, level, code, ...) \
    CLogAssist::WriteLog(functionName(operation), __LINE__, kModule, level, code, __VA_ARGS__)

// Memory failures are told apart from database failures and answered without a log line; any other
// exception is logged and becomes kSqlFailed.
template <class Body>
int runLogged(const char* operation, int line, Body&& body) {
    try {
        return body();
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure(kModule, functionName(operation), line, &e);
    } catch (const std::bad_alloc&) {
        return resultcode::kOutOfMemory;
    } catch (...) {
        logSqlFailure(kModule, functionName(operation), line, nullptr);
    }
    return resultcode::kSqlFailed;
}

// The insert or replace of a node's row. The caller holds the node's lock.
BoundSql writeStatement(const char* verb, const std::string& key, const st_AsyncTransDataNode& node) {
    std::string encoded;
    // A node with blockNum 3 but no block array is stored as 0 and NULL, so that a row never
    // announces blocks it does not hold.
    const bool hasBlocks = node.blockNum > 0 && node.blocks;
    if (hasBlocks) {
        CppSQLite3Binary binary;
        binary.setBinary(reinterpret_cast<const unsigned char*>(node.blocks),
                         node.blockNum * static_cast<int>(sizeof(TransBlock)));
        encoded = reinterpret_cast<const char*>(binary.getEncoded());
    }
    // The calls that build the text are the same for each node, whatever its values. addNodes and
    // flushCache compile the text of the first node and bind the later ones to it, so a column
    // that is sometimes left out would break them.
    BoundSql sql(verb);
    sql.sql(" INTO tb_trans_data(").sql(kColumns).sql(") VALUES(");
    sql.text(key).sql(",").text(node.groupId).sql(",").text(node.source).sql(",");
    sql.number(hasBlocks ? node.blockNum : 0).sql(",").textOrNull(hasBlocks ? &encoded : nullptr).sql(",");
    sql.number(node.mtime).sql(",").number(node.fingerprint.algorithm).sql(",");
    sql.text(node.fingerprint.fingerprint).sql(",").text(node.fingerprint.blockFingerprint).sql(",");
    sql.maskedText(node.userDefine, TransTables::maskUserDefine(node.userDefine)).sql(")");
    return sql;
}

// Fills the fields of a row into node (the group id and source are the caller's). False when the
// block array cannot be allocated.
bool readRow(CppSQLite3Query& row, st_AsyncTransDataNode& node) {
    const int blockNum = row.getIntField(2, 0);
    if (blockNum > 0) {
        if (!node.allocBlocks(blockNum)) return false;
        const char* text = row.getStringField(3, "");
        if (*text) {
            CppSQLite3Binary binary;
            binary.setEncoded(reinterpret_cast<const unsigned char*>(text));
            const unsigned char* bytes = binary.getBinary();
            const int length = binary.getBinaryLength();
            // The bound comes from blockNum, the count the array was allocated for. With blockNum
            // 4 and bytes for 3 entries, three are copied; with bytes for 5, four are.
            const int wanted = blockNum * static_cast<int>(sizeof(TransBlock));
            // A shorter blob leaves the rest of the entries zero, a longer one is cut.
            if (bytes && length > 0) std::memcpy(node.blocks, bytes, static_cast<size_t>(std::min(length, wanted)));
        }
    }
    node.mtime = row.getInt64Field(4, 0);
    node.fingerprint.algorithm = row.getIntField(5, Fingerprint::NONE);
    node.fingerprint.fingerprint = row.getStringField(6, "");
    node.fingerprint.blockFingerprint = row.getStringField(7, "");
    node.userDefine = utf8ToWString(row.getStringField(8, ""));
    return true;
}

}  // namespace

class TransDataTable::Impl {
public:
    Impl(UserContext* context, const std::wstring& path) : context_(context), path_(path) {}

    ~Impl() {
        try {
            // The flush needs both the cache and the open connection, so it comes before either is
            // given up. In mode 1 it is what carries changes made since the last flush to the
            // database.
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

    int create(int cacheMode) {
        if (path_.empty()) return resultcode::kInvalidArgument;
        mode_ = cacheMode;
        return runLogged("create", __LINE__, [&]() -> int {
            TransTables::openDatabase(db_, path_);
            if (!db_.tableExists("tb_trans_data")) {
                db_.execDML(
                    "CREATE TABLE tb_trans_data (uniqueId TEXT PRIMARY KEY NOT NULL,groupId TEXT NOT NULL,source TEXT "
                    "NOT NULL,blockNum INTEGER DEFAULT 0 NOT NULL,blocks BLOB NULL,mtime INTEGER NOT NULL,algorithm "
                    "INTEGER NOT NULL,fingerprint TEXT,blockFingerprint TEXT,userDefine TEXT)");
                return resultcode::kOk;
            }
            // Modes 0 and 2 load nothing here; getNode fetches their rows one at a time when
            // asked.
            if (mode_ != 1) return resultcode::kOk;
            std::lock_guard<std::mutex> guard(lock_);
            BoundSql sql("SELECT ");
            sql.sql(kReadColumns).sql(" FROM tb_trans_data");
            CppSQLite3Statement statement = sql.prepare(db_);
            for (CppSQLite3Query rows = statement.execQuery(); !rows.eof(); rows.nextRow()) {
                Node node(new (std::nothrow) st_AsyncTransDataNode());
                if (!node) return resultcode::kOutOfMemory;
                node->groupId = utf8ToWString(rows.getStringField(0, ""));
                node->source = utf8ToWString(rows.getStringField(1, ""));
                if (!readRow(rows, *node)) return resultcode::kOutOfMemory;
                cache_[rows.getStringField(9, "")] = node;
            }
            return resultcode::kOk;
        });
    }

    int addNodes(const std::list<Node>& nodes) {
        if (nodes.empty()) return resultcode::kOk;
        // The whole list is checked before the lock and the transaction, so a null node means that
        // nothing was written.
        for (const Node& node : nodes)
            if (!node) return resultcode::kInvalidArgument;
        std::lock_guard<std::mutex> guard(lock_);
        return runLogged("addNodes", __LINE__, [&]() -> int {
            // A failing insert, such as one for a key already stored, leaves through an exception
            // before commit, and the rows inserted before it are rolled back.
            Transaction transaction(db_);
            CppSQLite3Statement statement;
            bool compiled = false;
            for (const Node& node : nodes) {
                std::lock_guard<std::mutex> nodeGuard(node->lock);
                BoundSql sql = writeStatement("INSERT", uniqueId(node->groupId, node->source), *node);
                if (!compiled) {
                    statement = db_.compileStatement(sql.statement().c_str());
                    compiled = true;
                }
                sql.bind(statement);
                logModify("addNodes", statement.execDML(), sql);
            }
            statement.finalize();
            transaction.commit();
            DATA_LOG("addNodes", loglevel::kTrace, resultcode::kOk,
                     "Batch add data nodes. Group: %s, total: %d",
                     TransTables::ansi(nodes.back()->groupId).c_str(), static_cast<int>(nodes.size()));
            return resultcode::kOk;
        });
    }

    int getNode(const std::wstring& groupId, const std::wstring& source, Node& out) {
        std::lock_guard<std::mutex> guard(lock_);
        const std::string key = uniqueId(groupId, source);
        if (mode_ == 1 || mode_ == 2) {
            auto cached = cache_.find(key);
            if (cached != cache_.end()) {
                out = cached->second;
                return resultcode::kOk;
            }
        }
        Node node(new (std::nothrow) st_AsyncTransDataNode());
        if (!node) return resultcode::kOutOfMemory;
        node->groupId = groupId;
        node->source = source;
        // Mode 1 skips the query on a cache miss and hands out the fresh node. In the other modes
        // a missing row has the same outcome, since only a row that cannot be read is an error.
        if (mode_ != 1) {
            BoundSql sql("SELECT ");
            sql.sql(kReadColumns).sql(" FROM tb_trans_data WHERE uniqueId=").text(key).sql(" LIMIT 0,1");
            const int read = runLogged("getNode", __LINE__, [&]() -> int {
                CppSQLite3Statement statement = sql.prepare(db_);
                CppSQLite3Query rows = statement.execQuery();
                if (!rows.eof() && !readRow(rows, *node)) return resultcode::kOutOfMemory;
                return resultcode::kOk;
            });
            if (read != resultcode::kOk) return read;
        }
        // Caching the fresh node too makes the next call for this file return the same object. A
        // failed read has already returned, so a half-filled node is not cached.
        if (mode_ == 1 || mode_ == 2) cache_[key] = node;
        out = node;
        return resultcode::kOk;
    }

    // The caller must have released the node's lock: it is a std::mutex, which one thread may not
    // take twice, and it is taken below. Mode 1 returns before that point and only updates the
    // cache.
    int replaceNode(const Node& node) {
        if (!node) return resultcode::kInvalidArgument;
        std::lock_guard<std::mutex> guard(lock_);
        const std::string key = uniqueId(node->groupId, node->source);
        if (mode_ == 1 || mode_ == 2) cache_[key] = node;
        if (mode_ == 1) return resultcode::kOk;
        return runLogged("replaceNode", __LINE__, [&]() -> int {
            std::lock_guard<std::mutex> nodeGuard(node->lock);
            const BoundSql sql = writeStatement("REPLACE", key, *node);
            logModify("replaceNode", sql.execDML(db_), sql);
            return resultcode::kOk;
        });
    }

    int deleteNode(const std::wstring& groupId, const std::wstring& source) {
        std::lock_guard<std::mutex> guard(lock_);
        const std::string key = uniqueId(groupId, source);
        if (mode_ == 1 || mode_ == 2) cache_.erase(key);
        if (mode_ == 1) return resultcode::kOk;
        BoundSql sql("DELETE FROM tb_trans_data WHERE uniqueId=");
        sql.text(key);
        return runLogged("deleteNode", __LINE__, [&]() -> int {
            logModify("deleteNode", sql.execDML(db_), sql);
            return resultcode::kOk;
        });
    }

    int flushCache() {
        std::lock_guard<std::mutex> guard(lock_);
        if (mode_ == 0 || cache_.empty()) return resultcode::kOk;
        const int result = runLogged("flushCache", __LINE__, [&]() -> int {
            // Clearing and rewriting share one transaction, so a failure half way brings the old
            // rows back instead of leaving a partly filled table.
            Transaction transaction(db_);
            if (mode_ == 1) {
                const BoundSql clear("DELETE FROM tb_trans_data");
                logModify("flushCache", clear.execDML(db_), clear);
            }
            PrintObj dump;
            CppSQLite3Statement statement;
            bool compiled = false;
            for (const auto& entry : cache_) {
                const Node& node = entry.second;
                std::lock_guard<std::mutex> nodeGuard(node->lock);
                // REPLACE is needed because in mode 2 the rows of cached nodes may be in the table
                // already.
                BoundSql sql = writeStatement("REPLACE", entry.first, *node);
                if (!compiled) {
                    statement = db_.compileStatement(sql.statement().c_str());
                    compiled = true;
                }
                sql.bind(statement);
                statement.execDML();
                dump.append(TransTables::ansi(node->groupId) + "-" + TransTables::ansi(node->source));
            }
            statement.finalize();
            transaction.commit();
            DATA_LOG("flushCache", loglevel::kTrace, resultcode::kOk, "flush data nodes. size:%d, [%s]",
                     static_cast<int>(cache_.size()), dump.str().c_str());
            return resultcode::kOk;
        });
        // After a failure the cache is kept whole, so a later flush can write the same nodes
        // again.
        if (result != resultcode::kOk) return result;
        for (auto it = cache_.begin(); it != cache_.end();) {
            // A count of 1 means that cache_ is the sole holder. lock_ is still held, so getNode
            // cannot hand the node out between this test and the erase. A node with a count of 2
            // stays, and its holder goes on sharing it with later callers.
            if (it->second.use_count() == 1)
                it = cache_.erase(it);
            else
                ++it;
        }
        return resultcode::kOk;
    }

private:
    void logModify(const char* operation, int rows, const BoundSql& sql) {
        DATA_LOG(operation, loglevel::kTrace, resultcode::kOk, "iModify:%d, sqlStr:%s", rows,
                 sql.logText().c_str());
    }

    UserContext* context_;
    std::wstring path_;
    CppSQLite3DB db_;
    std::mutex lock_;
    // Stays 0 until create sets it, so destroying an object on which create was never called
    // flushes nothing.
    int mode_ = 0;
    std::map<std::string, Node> cache_;
};

// ---- the public object ----

TransDataTable::TransDataTable(UserContext* context, const std::wstring& path) {
    try {
        impl_.reset(new (std::nothrow) Impl(context, path));
    } catch (...) {
        impl_.reset();
    }
}

TransDataTable::~TransDataTable() = default;

std::string TransDataTable::uniqueId(const std::wstring& groupId, const std::wstring& source) {
    // The UTF-8 text of the group id followed by the source is hashed: group g1 and source a.txt
    // give the input g1a.txt. Stored rows are found by this key alone, so a change to it would cut
    // them off.
    return wstringToUtf8(getMD5String((wstringToUtf8(groupId) + wstringToUtf8(source)).c_str()));
}

#define DATA_FORWARD(call) return impl_ ? impl_->call : int(resultcode::kOutOfMemory)

int TransDataTable::create(int cacheMode) { DATA_FORWARD(create(cacheMode)); }
int TransDataTable::addNodes(const std::list<Node>& nodes) { DATA_FORWARD(addNodes(nodes)); }
int TransDataTable::getNode(const std::wstring& groupId, const std::wstring& source, Node& node) {
    DATA_FORWARD(getNode(groupId, source, node));
}
int TransDataTable::replaceNode(const Node& node) { DATA_FORWARD(replaceNode(node)); }
int TransDataTable::deleteNode(const std::wstring& groupId, const std::wstring& source) {
    DATA_FORWARD(deleteNode(groupId, source));
}
int TransDataTable::flushCache() { DATA_FORWARD(flushCache()); }
