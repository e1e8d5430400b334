// Upload states and failures of the local database: the failure list, retries, exclusions and the
// flag-and-sweep of a rescan.
#include <cinttypes>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "fullsave/db/FullsaveIdList.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"

using Fullsave::sql;
using namespace FullsaveOpType;

// Moves the rows of tb_LocalInfo between upload states by rewriting op_type bits and error_code,
// mostly in single set-wide statements. A rescan flags rows with markExist(true), clears the flag
// from rows it meets again, and sweeps the rest with deleteMarkNodes. The operations change rows
// under lock_ inside guarded, so a thrown SQL error is logged and answered as kSqlFailed. Where a
// change alters the in-memory totals, they are marked stale for a recount, except in ignoreError,
// which subtracts the exact share. countersLock_ is taken only while lock_ is already held.
int FullsaveLocalDbImpl::getFailedNodes(std::list<FullsaveLocalNode>& nodes, int offset, int limit) {
    return guarded("getFailedNodes", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        // A limit of -1 asks for the whole list, and offset is then ignored. Otherwise SQLite
        // reads the pair as offset first, count second: offset 20 and limit 10 skip 20 rows and
        // return up to 10.
        const std::string page = limit != -1 ? sql("LIMIT %d, %d", offset, limit) : std::string();
        std::set<int64_t> parents;
        std::list<FullsaveLocalNode> found;
        {
            CppSQLite3Query rows = db_.execQuery(sql("SELECT local_id, path, type, size, local_parent, "
                                                     "op_type, error_code FROM tb_LocalInfo WHERE "
                                                     "error_code NOT IN(%d,%d) AND (op_type&%d)=0 %s",
                                                     0, kFullsaveParentMissing, kExcluded, page.c_str())
                                                     .c_str());
            for (; !rows.eof(); rows.nextRow()) {
                FullsaveLocalNode node;
                node.local_id = rows.getInt64Field(0);
                node.path = utf8ToWString(rows.getStringField(1));
                node.type = rows.getIntField(2);
                node.size = rows.getInt64Field(3);
                node.local_parent = rows.getInt64Field(4);
                node.op_type = rows.getIntField(5);
                node.error_code = rows.getIntField(6);
                // A file row stores only its name, so its folder's id is kept for the second
                // query; the set holds a folder with many failed files once.
                if (node.type == 1) parents.insert(node.local_parent);
                found.push_back(node);
            }
        }
        std::map<int64_t, std::wstring> folderPaths;
        if (!parents.empty()) {
            CppSQLite3Query rows =
                db_.execQuery(sql("SELECT local_id, path FROM tb_LocalInfo WHERE local_id IN(%s)",
                                  Fullsave::joinIdSet(parents).c_str())
                                  .c_str());
            for (; !rows.eof(); rows.nextRow())
                folderPaths.emplace(rows.getInt64Field(0), utf8ToWString(rows.getStringField(1)));
        }
        for (FullsaveLocalNode& node : found) {
            if (node.type != 1) continue;
            auto folder = folderPaths.find(node.local_parent);
            // Folder "D:\Docs" and file "a.txt" give "D:\Docs\a.txt". A file whose folder has no
            // row keeps its bare name.
            if (folder != folderPaths.end()) node.path = folder->second + L"\\" + node.path;
        }
        // The caller's list is touched only here, after both queries have succeeded, so a failure
        // adds nothing to it. Entries already in the list stay in front.
        nodes.splice(nodes.end(), found);
        return 0;
    });
}

// Sets the error on everything below the folder, but not on the folder itself. getChildren empties
// the frontier and refills it with the subfolders it found, so the loop goes down one level per
// round and ends at a level without folders.
int FullsaveLocalDbImpl::updateParentError(const int64_t& folderId, int errorCode) {
    // The walk runs before the lock; getChildren takes none.
    const std::string start = int64ToText(folderId);
    std::string collected = start;
    std::list<int64_t> frontier{folderId};
    while (!frontier.empty()) getChildren(frontier, collected);
    if (collected == start) return 0;
    // Cuts the folder's own id and the comma after it. With folder 7 holding folder 8 and file 9,
    // and file 10 in folder 8, the walk collects "7,8,9,10" and "8,9,10" remains.
    const std::string below = collected.substr(start.size() + 1);
    return guarded("updateParentError", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        db_.execDML(
            sql("UPDATE tb_LocalInfo SET error_code=%d WHERE local_id IN(%s)", errorCode, below.c_str())
                .c_str());
        markTotalsStale();
        return 0;
    });
}

// Fails the waiting work in one statement. Rows that already have an error keep their own code,
// and rows marked kUploading, excluded or unseen are left as they are.
int FullsaveLocalDbImpl::updateAllFailed(int errorCode) {
    return guarded("updateAllFailed", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        db_.execDML(
            sql("UPDATE tb_LocalInfo SET error_code=%d WHERE error_code=0 AND op_type>=%d AND (op_type&%d)=0 "
                "AND (op_type&%d)=0",
                errorCode, kUpload, kExcluded | kUnseen, kUploading)
                .c_str());
        markTotalsStale();
        return 0;
    });
}

// Clears errors so that the work counts as pending again. With requeue, failed rows carrying
// kUpload are also switched to kUploading, except those whose error is kFullsaveParentMissing;
// these lose the error but keep their bits.
int FullsaveLocalDbImpl::resumeError(bool requeue) {
    return guarded("resumeError", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        // Both statements or neither: a failed retry leaves every row as it was.
        Transaction transaction(db_);
        int requeued = -1;
        std::string requeueStatement;
        if (requeue) {
            // SQLite reads | and & left to right: bit 4 set, then bit 8 cleared.
            const std::string statement =
                sql("UPDATE tb_LocalInfo SET op_type=op_type|%d&(~%d), error_code=0 WHERE error_code NOT "
                    "IN(%d, %d) AND "
                    "(op_type&%d)=%d",
                    kUploading, kUpload, 0, kFullsaveParentMissing, kUpload, kUpload);
            requeued = db_.execDML(statement.c_str());
            requeueStatement = statement;
        }
        // Must come after the requeue statement, which finds its rows by their error code; run
        // first, this would leave it nothing to match.
        const std::string statement =
            sql("UPDATE tb_LocalInfo SET error_code=0 WHERE error_code<>0 AND op_type>=%d", kUpload);
        const int changed = db_.execDML(statement.c_str());
        transaction.commit();
        if (requeue) {
            std::lock_guard<std::mutex> counters(countersLock_);
            CLogAssist::WriteLog("FullsaveLocalDbImpl::resumeError", __LINE__, logModule_, loglevel::kTrace,
                                 resultcode::kOk, "iModify:%d, sqlStr:%s, uploadingCnt:%d", requeued,
                                 requeueStatement.c_str(), uploadingCnt_);
            // Counted afresh on the next request.
            uploadingCnt_ = -1;
        }
        markTotalsStale();
        traceModify("resumeError", changed, statement);
        return 0;
    });
}

// Retries only the rows whose error code is 2 or 3; other errors stay. When no row matches, the
// totals remain valid and no recount is forced.
int FullsaveLocalDbImpl::reUploadErrorPath() {
    return guarded("reUploadErrorPath", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        const std::string statement = "UPDATE tb_LocalInfo SET error_code=0 WHERE error_code IN(2,3)";
        const int changed = db_.execDML(statement.c_str());
        if (changed > 0) {
            markTotalsStale();
            traceModify("reUploadErrorPath", changed, statement);
        }
        return 0;
    });
}

// Applies the folder choices: 1 excludes a folder and its subfolders, any other value includes
// them. The map is sorted, so a parent path comes before the paths below it and the deeper entry
// wins: "D:\Docs" with 1 and then "D:\Docs\Keep" with 0 leaves only Keep included.
int FullsaveLocalDbImpl::updateStatus(const std::map<std::wstring, int>& paths) {
    return guarded("updateStatus", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        Transaction transaction(db_);
        for (const auto& entry : paths) {
            // The backslash added to both sides makes the folder match itself and its subfolders
            // but no sibling: "D:\Docs" matches "D:\Docs\" and "D:\Docs\Old\", not "D:\Docs2\".
            // The mask -2 clears bit 1 alone, so 5 becomes 4.
            const std::string pattern = CppSQLiteUtility::formaSqlLikeStr(entry.first);
            const std::string statement = entry.second == 1
                                              ? sql("UPDATE tb_LocalInfo SET op_type=op_type|%d WHERE "
                                                    "type=%d AND path||'\\' LIKE '%s\\%%' "
                                                    "ESCAPE '/'",
                                                    kExcluded, 0, pattern.c_str())
                                              : sql("UPDATE tb_LocalInfo SET op_type=op_type&%d WHERE "
                                                    "type=%d AND path||'\\' LIKE '%s\\%%' "
                                                    "ESCAPE '/'",
                                                    -2, 0, pattern.c_str());
            traceModify("updateStatus", db_.execDML(statement.c_str()), statement);
        }
        // Every file takes the state of its folder.
        const std::string excludeFiles =
            sql("UPDATE tb_LocalInfo SET op_type=op_type|%d WHERE type=%d", kExcluded, 1);
        traceModify("updateStatus", db_.execDML(excludeFiles.c_str()), excludeFiles);
        // All files are excluded at this point; those directly inside an included folder are
        // released below. A file whose parent has no row therefore stays excluded, and with no
        // included folder the release is skipped.
        std::string included;
        {
            CppSQLite3Query rows = db_.execQuery(
                sql("SELECT local_id FROM tb_LocalInfo WHERE type=%d AND (op_type&%d)=0", 0, kExcluded)
                    .c_str());
            for (; !rows.eof(); rows.nextRow()) {
                if (!included.empty()) included += ",";
                included += int64ToText(rows.getInt64Field(0));
            }
        }
        if (!included.empty()) {
            const std::string includeFiles =
                sql("UPDATE tb_LocalInfo SET op_type=op_type&%d WHERE type=%d AND local_parent IN(%s)", -2, 1,
                    included.c_str());
            traceModify("updateStatus", db_.execDML(includeFiles.c_str()), includeFiles);
        }
        transaction.commit();
        // Reached only after the commit: if a statement throws, the rows are unchanged and the
        // totals in memory still fit them.
        markTotalsStale();
        return 0;
    });
}

// Reports the files of excluded folders that were uploading or had failed, as full paths, and
// takes the uploading rows back to kUpload. The first query has to run before the update, because
// the update clears the kUploading bit it searches for.
int FullsaveLocalDbImpl::getFilterUploading(std::list<std::wstring>& paths) {
    return guarded("getFilterUploading", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        Transaction transaction(db_);
        auto appendPaths = [&](const std::string& query) {
            CppSQLite3Query rows = db_.execQuery(query.c_str());
            for (; !rows.eof(); rows.nextRow())
                paths.push_back(utf8ToWString(rows.getStringField(1)) + L"\\" +
                                utf8ToWString(rows.getStringField(0)));
        };
        appendPaths(sql(
            "SELECT a.path, b.path FROM tb_LocalInfo a, tb_LocalInfo b WHERE a.type=%d AND (a.op_type&%d)=%d "
            "AND a.local_parent=b.local_id",
            1, kExcluded | kUploading, kExcluded | kUploading));
        const std::string statement =
            sql("UPDATE tb_LocalInfo SET op_type=op_type|%d&(~%d) WHERE (op_type&%d)=%d", kUpload, kUploading,
                kExcluded | kUploading, kExcluded | kUploading);
        const int changed = db_.execDML(statement.c_str());
        appendPaths(sql(
            "SELECT a.path, b.path FROM tb_LocalInfo a, tb_LocalInfo b WHERE a.type=%d AND a.error_code<>0 "
            "AND (a.op_type&%d)=%d AND a.local_parent=b.local_id",
            1, kExcluded | kUpload, kExcluded | kUpload));
        transaction.commit();
        // Only the uploading counter needs correcting. The rows were excluded before and stay so,
        // and excluded rows have no share in the totals.
        std::lock_guard<std::mutex> counters(countersLock_);
        uploadingCnt_ -= changed;
        CLogAssist::WriteLog("FullsaveLocalDbImpl::getFilterUploading", __LINE__, logModule_,
                             loglevel::kTrace, resultcode::kOk, "iModify:%d, sqlStr:%s, uploadingCnt:%d",
                             changed, statement.c_str(), uploadingCnt_);
        return 0;
    });
}

// Before a rescan, true flags the rows as unseen; setOpType hands back an op_type without that bit
// for a row the scan meets. Passing false withdraws the flag where it is still set.
int FullsaveLocalDbImpl::markExist(bool set) {
    return guarded("markExist", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        // The scan's end: its rows are on the disk before the volume's journal position moves.
        makeBatchesDurable();
        // Rows with parent 0 are never flagged here, so the sweep cannot remove them on account of
        // this call. The mask -3 clears bit 2 alone: 6 becomes 4.
        const std::string statement =
            set ? sql("UPDATE tb_LocalInfo SET op_type=op_type|%d WHERE local_parent<>0", kUnseen)
                : sql("UPDATE tb_LocalInfo SET op_type=op_type&%d WHERE (op_type&%d)=%d", -3, kUnseen,
                      kUnseen);
        traceModify("markExist", db_.execDML(statement.c_str()), statement);
        markTotalsStale();
        return 0;
    });
}

// Deletes the rows still flagged as unseen. Excluded rows are kept even when flagged, so the sweep
// does not lose the user's exclusions.
int FullsaveLocalDbImpl::deleteMarkNodes() {
    return guarded("deleteMarkNodes", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        makeBatchesDurable();
        const std::string statement = sql("DELETE FROM tb_LocalInfo WHERE (op_type&%d)=%d AND (op_type&%d)=0",
                                          kUnseen, kUnseen, kExcluded);
        traceModify("deleteMarkNodes", db_.execDML(statement.c_str()), statement);
        markTotalsStale();
        return 0;
    });
}

int FullsaveLocalDbImpl::ignoreError(const int64_t& localId) {
    return guarded("ignoreError", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        // Only rows that were counted leave the figures: a row without a real error, or one
        // already excluded, lowers no failed count.
        const RowShare before = shareOfRows(
            sql("SELECT op_type, error_code, size FROM tb_LocalInfo WHERE local_id=%" PRId64, localId));
        const std::string statement =
            sql("UPDATE tb_LocalInfo SET error_code=%d, op_type=op_type|%d WHERE local_id=%" PRId64, 0,
                kExcluded, localId);
        traceModify("ignoreError", db_.execDML(statement.c_str()), statement);
        // Zero minus the old share: a failed row of size 500 gives total -1, size -500 and failed
        // -1. applyShare drops the change while the totals wait for a recount.
        RowShare delta;
        delta -= before;
        applyShare(delta);
        return 0;
    });
}

// The caller holds lock_. Costs nothing when no batch is outstanding.
void FullsaveLocalDbImpl::makeBatchesDurable() {
    if (!batchesUnsynced_) return;
    // A checkpoint flushes the log before it copies it back, whatever its commits did; the
    // batches' rows then wait for no later commit to reach the disk.
    CppSQLite3Query done = db_.execQuery("PRAGMA wal_checkpoint(FULL)");
    const bool busy = !done.eof() && done.getIntField(0) != 0;
    done.finalize();
    if (busy) {
        // A reader kept part of the log from being copied; the log itself was flushed all the
        // same unless nothing could be copied: a commit that flushes settles it.
        db_.execDML("UPDATE tb_IncInfo SET cnt=cnt");
    }
    // Not reached when a statement throws, so the mark survives and the next call tries again.
    batchesUnsynced_ = false;
}
