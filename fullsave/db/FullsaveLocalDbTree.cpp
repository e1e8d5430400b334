// Tree writes of the local database: the scanned rows, their deletion, selection and path changes.
#include <algorithm>
#include <cctype>
#include <cinttypes>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "fullsave/db/FullsaveIdList.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "fullsave/db/TraceObject.h"

using Fullsave::sql;
using namespace FullsaveOpType;

namespace {

// The texts the way SQLite's LIKE and lower() compare them: ASCII letters without regard to case.
std::string foldAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::tolower(c) : c); });
    return text;
}

// The insert of addNode and the rewrite of updateNode, shared with the incremental batch.
std::string insertStatement(const FullsaveLocalNode& node) {
    return sql("INSERT INTO tb_LocalInfo(local_id,local_parent,type,mtime,size,path,op_type) "
               "VALUES(%" PRId64 ",%" PRId64 ",%d,%" PRId64 ",%" PRId64 ",'%s',%d)",
               node.local_id, node.local_parent, node.type, node.mtime, node.size,
               CppSQLiteUtility::formatSqlStr(node.path).c_str(), node.op_type);
}

std::string updateStatement(const FullsaveLocalNode& node) {
    return sql("UPDATE tb_LocalInfo SET local_parent=%" PRId64 ", mtime=%" PRId64 ", size=%" PRId64
               ", path='%s', op_type=%d WHERE local_id=%" PRId64,
               node.local_parent, node.mtime, node.size, CppSQLiteUtility::formatSqlStr(node.path).c_str(),
               node.op_type, node.local_id);
}

}  // namespace

int FullsaveLocalDbImpl::addRootNode(const FullsaveLocalNode& node) {
    return guarded("addRootNode", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        Transaction transaction(db_);
        db_.execDML(
            sql("INSERT INTO tb_LocalInfo(local_id,local_parent,type,mtime,size,path,op_type,remote_id,"
                "error_code) VALUES(%" PRId64 ",%" PRId64 ",%d,%" PRId64 ",%" PRId64 ",'%s',%d,%" PRId64
                ",%d)",
                node.local_id, node.local_parent, node.type, node.mtime, node.size,
                CppSQLiteUtility::formatSqlStr(node.path).c_str(), node.op_type, node.remote_id,
                node.error_code)
                .c_str());
        if (node.local_id != -1)
            db_.execDML(
                sql("INSERT INTO tb_ScanningInfo(local_id) VALUES(%" PRId64 ")", node.local_id).c_str());
        transaction.commit();
        applyShare(RowShare::of(node.op_type, node.error_code, node.size));
        if ((node.op_type & kExcluded) == 0) addJob(1, 0);
        return 0;
    });
}

int FullsaveLocalDbImpl::addNode(const FullsaveLocalNode& node) {
    return guarded("addNode", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        db_.execDML(insertStatement(node).c_str());
        applyShare(RowShare::of(node.op_type, 0, node.size));
        if ((node.op_type & kExcluded) == 0) addJob(1, node.size > 0 ? node.size : 0);
        return 0;
    });
}

int FullsaveLocalDbImpl::addNodes(std::list<FullsaveLocalNode>& nodes, const std::set<int64_t>& listing) {
    return guarded("addNodes", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        int scanStatus = 0;
        {
            std::lock_guard<std::mutex> counters(countersLock_);
            scanStatus = scanStatus_;
        }
        // Counted once the batch is committed, so that a rolled-back batch counts nothing.
        RowShare share;
        int jobCount = 0;
        int64_t jobSize = 0;
        // A volume's first scan commits hundreds of batches, and a flush of the log for each one
        // took most of its time. With the write-ahead log a batch committed without the flush is
        // lost only by a crash of the machine, never torn, and it goes together with the resume
        // point it moves, so the next scan walks those folders again; the scan's end puts every
        // batch on the disk before the volume counts as scanned.
        const bool unflushed = walMode_ && syncLevel_ > 1;
        if (unflushed) db_.execDML("PRAGMA synchronous=NORMAL");
        struct RestoreFlushing {
            CppSQLite3DB& db;
            bool active;
            int level;
            ~RestoreFlushing() {
                if (!active) return;
                try {
                    db.execDML(("PRAGMA synchronous=" + std::to_string(level)).c_str());
                } catch (...) {
                    // A connection that cannot take the pragma any more fails its next statement.
                }
            }
        } restore{db_, unflushed, syncLevel_};
        Transaction transaction(db_);
        // Compiled once for the batch: a batch is hundreds of rows of the same few statements.
        CppSQLite3Statement lookup = db_.compileStatement(
            sql("SELECT local_id, local_parent, type, mtime, path, remote_id, op_type, rowid, size, error_code "
                "FROM tb_LocalInfo WHERE local_id=?1 AND (op_type&%d)=%d LIMIT 0,1",
                kUnseen, kUnseen)
                .c_str());
        CppSQLite3Statement insert = db_.compileStatement(
            "INSERT INTO tb_LocalInfo(local_id,local_parent,type,mtime,size,path,op_type,remote_id) "
            "VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
        CppSQLite3Statement insertNew = db_.compileStatement(
            "INSERT INTO tb_LocalInfo(local_id,local_parent,type,mtime,size,path,op_type) "
            "VALUES(?1,?2,?3,?4,?5,?6,?7)");
        CppSQLite3Statement deleteRow = db_.compileStatement("DELETE FROM tb_LocalInfo WHERE rowid=?1");
        CppSQLite3Statement keepRow =
            db_.compileStatement(sql("UPDATE tb_LocalInfo SET op_type=op_type&%d WHERE rowid=?1", -3).c_str());
        auto bindRow = [](CppSQLite3Statement& statement, const FullsaveLocalNode& node, const std::string& path) {
            statement.bind(1, static_cast<long long>(node.local_id));
            statement.bind(2, static_cast<long long>(node.local_parent));
            statement.bind(3, node.type);
            statement.bind(4, static_cast<long long>(node.mtime));
            statement.bind(5, static_cast<long long>(node.size));
            statement.bind(6, path.c_str());
            statement.bind(7, node.op_type);
        };
        for (FullsaveLocalNode& node : nodes) {
            FullsaveLocalNode stored;
            int64_t rowid = -1;
            bool found = false;
            lookup.bind(1, static_cast<long long>(node.local_id));
            {
                CppSQLite3Query row = lookup.execQuery();
                if (!row.eof()) {
                    found = true;
                    stored.local_id = row.getInt64Field(0);
                    stored.local_parent = row.getInt64Field(1);
                    stored.type = row.getIntField(2);
                    stored.mtime = row.getInt64Field(3);
                    stored.path = utf8ToWString(row.getStringField(4));
                    stored.remote_id = row.getInt64Field(5);
                    stored.op_type = row.getIntField(6);
                    rowid = row.getInt64Field(7);
                    stored.size = row.getInt64Field(8);
                    stored.error_code = row.getIntField(9);
                }
                row.finalize();
            }
            lookup.reset();
            bool insertRow = !found;
            if (!found) {
                node.op_type = node.type != 0 ? kUpload : kCreate;
            } else if (setOpType(stored, node)) {
                insertRow = true;
                bindRow(insert, node, wstringToUtf8(node.path));
                insert.bind(8, static_cast<long long>(stored.remote_id));
                insert.execDML();
                deleteRow.bind(1, static_cast<long long>(rowid));
                deleteRow.execDML();
                // The stored row carried bit 2, so it was not counted.
            } else {
                keepRow.bind(1, static_cast<long long>(rowid));
                keepRow.execDML();
                // The kept row is live again unless it is excluded; it counts with what is stored.
                share += RowShare::of(stored.op_type & ~kUnseen, stored.error_code, stored.size);
                if (scanStatus == 3 || (stored.op_type & kCheck) != 0) {
                    jobCount += 1;
                    jobSize += node.size;
                }
                continue;
            }
            if (!found) {
                bindRow(insertNew, node, wstringToUtf8(node.path));
                insertNew.execDML();
            }
            if (insertRow) {
                share += RowShare::of(node.op_type, 0, node.size);
                jobCount += 1;
                if (node.size > 0) jobSize += node.size;
            }
        }
        CLogAssist::WriteLog("FullsaveLocalDbImpl::addNodes", __LINE__, logModule_, loglevel::kTrace,
                             resultcode::kOk, "replaceNodes. size:%d", static_cast<int>(nodes.size()));
        db_.execDML("DELETE FROM tb_ScanningInfo");
        CppSQLite3Statement listed = db_.compileStatement("INSERT INTO tb_ScanningInfo(local_id) VALUES(?1)");
        for (int64_t id : listing) {
            listed.bind(1, static_cast<long long>(id));
            listed.execDML();
        }
        lookup.finalize();
        insert.finalize();
        insertNew.finalize();
        deleteRow.finalize();
        keepRow.finalize();
        listed.finalize();
        transaction.commit();
        if (unflushed) batchesUnsynced_ = true;
        applyShare(share);
        addJob(jobCount, jobSize);
        return 0;
    });
}

int FullsaveLocalDbImpl::deleteNodes(std::list<int64_t>& ids, std::list<std::wstring>& uploading) {
    if (ids.empty()) return 0;
    // Descendants are collected before the lock: rows added meanwhile below the folders stay.
    std::string collected = Fullsave::joinIdList(ids);
    while (!ids.empty()) getChildren(ids, collected);
    return guarded("deleteNodes", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        {
            CppSQLite3Query rows =
                db_.execQuery(sql("SELECT path FROM tb_LocalInfo WHERE local_id IN(%s) AND (op_type&%d)=%d",
                                  collected.c_str(), kUploading, kUploading)
                                  .c_str());
            for (; !rows.eof(); rows.nextRow()) uploading.push_back(utf8ToWString(rows.getStringField(0)));
        }
        const int deleted =
            db_.execDML(sql("DELETE FROM tb_LocalInfo WHERE local_id IN(%s)", collected.c_str()).c_str());
        markTotalsStale();
        CLogAssist::WriteLog("FullsaveLocalDbImpl::deleteNodes", __LINE__, logModule_, loglevel::kTrace,
                             resultcode::kOk, "iModify:%d", deleted);
        return 0;
    });
}

int FullsaveLocalDbImpl::setCheckNodes(const std::list<std::wstring>& paths) {
    return guarded("setCheckNodes", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        Transaction transaction(db_);
        for (const std::wstring& path : paths) {
            const std::string statement =
                sql("UPDATE tb_LocalInfo SET op_type=op_type|%d WHERE type=%d AND path||'\\' LIKE '%s\\%%' "
                    "ESCAPE '/'",
                    kCheck, 0, CppSQLiteUtility::formaSqlLikeStr(path).c_str());
            traceModify("setCheckNodes", db_.execDML(statement.c_str()), statement);
        }
        std::string folders;
        {
            CppSQLite3Query rows = db_.execQuery(
                sql("SELECT local_id FROM tb_LocalInfo WHERE type=%d AND (op_type&%d)=%d", 0, kCheck, kCheck)
                    .c_str());
            for (; !rows.eof(); rows.nextRow()) {
                if (!folders.empty()) folders += ",";
                folders += int64ToText(rows.getInt64Field(0));
            }
        }
        if (!folders.empty()) {
            const std::string statement =
                sql("UPDATE tb_LocalInfo SET op_type=op_type|%d WHERE type=%d AND (op_type&%d)=0 AND "
                    "local_parent "
                    "IN(%s)",
                    kCheck, 1, kUploading | kUpload, folders.c_str());
            traceModify("setCheckNodes", db_.execDML(statement.c_str()), statement);
        }
        transaction.commit();
        markTotalsStale();
        return 0;
    });
}

int FullsaveLocalDbImpl::setAllCheck() {
    return guarded("setAllCheck", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        const int changed = db_.execDML(sql("UPDATE tb_LocalInfo SET op_type=op_type|%d WHERE (op_type&%d)=0",
                                            kCheck, kUploading | kUpload | kCreate)
                                            .c_str());
        // Selected rows have work now, so they count as pending: the totals are recounted.
        if (changed > 0) markTotalsStale();
        CLogAssist::WriteLog("FullsaveLocalDbImpl::setAllCheck", __LINE__, logModule_, loglevel::kTrace,
                             resultcode::kOk, "iModify:%d", changed);
        return 0;
    });
}

int FullsaveLocalDbImpl::updateNode(const FullsaveLocalNode& node) {
    return guarded("updateNode", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        const std::string statement = updateStatement(node);
        const int changed = db_.execDML(statement.c_str());
        if (changed > 0) {
            addJob(1, node.size);
            markTotalsStale();
            if ((node.op_type & (kUnseen | kChanged)) != 0) {
                std::lock_guard<std::mutex> counters(countersLock_);
                ++changedCount_;
            }
            traceModify("updateNode", changed, statement);
        }
        return 0;
    });
}

int FullsaveLocalDbImpl::writeIncNodes(const std::list<FullsaveLocalNode>& added,
                                       const std::list<FullsaveLocalNode>& changed) {
    if (added.empty() && changed.empty()) return 0;
    return guarded("writeIncNodes", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        // One commit for the whole read: a commit per row made a pass over a hundred changes wait
        // on a hundred disk flushes. The figures are counted only once the rows are stored.
        RowShare share;
        int jobCount = 0;
        int64_t jobSize = 0;
        int changedRows = 0;
        int rewritten = 0;
        Transaction transaction(db_);
        for (const FullsaveLocalNode& node : added) {
            db_.execDML(insertStatement(node).c_str());
            share += RowShare::of(node.op_type, 0, node.size);
            if ((node.op_type & kExcluded) == 0) {
                ++jobCount;
                jobSize += node.size > 0 ? node.size : 0;
            }
        }
        for (const FullsaveLocalNode& node : changed) {
            if (db_.execDML(updateStatement(node).c_str()) <= 0) continue;
            ++rewritten;
            ++jobCount;
            jobSize += node.size;
            if ((node.op_type & (kUnseen | kChanged)) != 0) ++changedRows;
        }
        transaction.commit();
        applyShare(share);
        addJob(jobCount, jobSize);
        if (rewritten > 0) markTotalsStale();
        if (changedRows > 0) {
            std::lock_guard<std::mutex> counters(countersLock_);
            changedCount_ += changedRows;
        }
        CLogAssist::WriteLog("FullsaveLocalDbImpl::writeIncNodes", __LINE__, logModule_, loglevel::kTrace,
                             resultcode::kOk, "added:%d changed:%d", static_cast<int>(added.size()), rewritten);
        return 0;
    });
}

int FullsaveLocalDbImpl::updatePath(const std::wstring& oldPath, const std::wstring& newPath) {
    return guarded("updatePath", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        // Only the leading old path is replaced: a later occurrence of the same text in a
        // deeper name (C:\A\x\A) is part of that name.
        const std::string oldText = CppSQLiteUtility::formatSqlStr(oldPath);
        const std::string statement = sql(
            "UPDATE tb_LocalInfo SET path='%s'||substr(path, length('%s')+1) WHERE path||'\\' LIKE '%s\\%%' "
            "ESCAPE '/'",
            CppSQLiteUtility::formatSqlStr(newPath).c_str(), oldText.c_str(),
            CppSQLiteUtility::formaSqlLikeStr(oldPath).c_str());
        traceModify("updatePath", db_.execDML(statement.c_str()), statement);
        return 0;
    });
}

int FullsaveLocalDbImpl::updatePath() {
    Fullsave::TraceObject trace(logModule_, "updatePath");
    return guarded("updatePath", resultcode::kSqlFailed, [&] {
        // Each round repairs at least the folder it found; more rounds than there are folders
        // means the parent links go round in a circle, and the repair stops.
        const int folders = db_.execScalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE type=0");
        for (int round = 0; round <= folders; ++round) {
            std::wstring childPath;
            std::wstring parentPath;
            {
                // The parent's path is compared as text, never used as a pattern: a folder name
                // holding % or _ must not match other names.
                CppSQLite3Query stale = db_.execQuery(
                    "SELECT a.path, b.path FROM tb_LocalInfo a, tb_LocalInfo b WHERE a.type=0 AND b.type=0 "
                    "AND "
                    "a.local_parent = b.local_id AND lower(substr(a.path||'\\', 1, length(b.path)+1)) <> "
                    "lower(b.path||'\\') LIMIT 0,1");
                if (stale.eof()) return resultcode::kNoSuchRecord;
                childPath = utf8ToWString(stale.getStringField(0));
                parentPath = utf8ToWString(stale.getStringField(1));
            }
            const std::wstring oldPrefix = getParentPath(childPath);
            // A parent at or below the prefix being replaced would be moved along with its
            // children, and the paths would grow on every round.
            const std::string foldedOld = foldAscii(wstringToUtf8(oldPrefix)) + "\\";
            const std::string foldedNew = foldAscii(wstringToUtf8(parentPath)) + "\\";
            if (foldedNew.compare(0, foldedOld.size(), foldedOld) == 0) break;
            std::lock_guard<std::mutex> hold(lock_);
            const std::string statement =
                sql("UPDATE tb_LocalInfo SET path='%s'||substr(path, length('%s')+1) WHERE path||'\\' LIKE "
                    "'%s\\%%' "
                    "ESCAPE '/'",
                    CppSQLiteUtility::formatSqlStr(parentPath).c_str(),
                    CppSQLiteUtility::formatSqlStr(oldPrefix).c_str(),
                    CppSQLiteUtility::formaSqlLikeStr(oldPrefix).c_str());
            const int changed = db_.execDML(statement.c_str());
            traceModify("updatePath", changed, statement);
            // Nothing changed (an empty prefix, for one): the same folder would be found again.
            if (changed == 0) return resultcode::kNoSuchRecord;
        }
        CLogAssist::WriteLog("FullsaveLocalDbImpl::updatePath", __LINE__, logModule_, loglevel::kError,
                             resultcode::kNoSuchRecord, "%s",
                             "folder paths refer to each other in a circle; the repair stops");
        return resultcode::kNoSuchRecord;
    });
}
