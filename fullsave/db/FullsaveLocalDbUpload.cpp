// Upload batches, their results and the progress figures of the local database.
#include <cinttypes>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "fullsave/engine/FullsaveTaskState.h"

using Fullsave::sql;
using namespace FullsaveOpType;

// A negative uploadingCnt_ means the rows still have to be counted. The caller that finds it so
// runs initUploadingCnt and then returns whatever the field holds; otherwise the value is answered
// without touching the database.
int FullsaveLocalDbImpl::getUploadingCnt() {
    int uploading = 0;
    {
        // The scope ends before initUploadingCnt is called. resumeUpload takes countersLock_ while
        // it holds lock_, so waiting for lock_ with countersLock_ held could deadlock.
        std::lock_guard<std::mutex> counters(countersLock_);
        uploading = uploadingCnt_;
    }
    if (uploading >= 0) return uploading;
    initUploadingCnt();
    std::lock_guard<std::mutex> counters(countersLock_);
    return uploadingCnt_;
}

// Each row's share of the totals is taken as it stands and again as it would be with op_type 4.
// The summed differences reach the counters only after the commit, so a batch that fails part way
// leaves both the rows and the figures as they were.
int FullsaveLocalDbImpl::updateSubFilesOp(const int64_t& folderId,
                                          const std::map<std::wstring, int64_t>& files) {
    return guarded("updateSubFilesOp", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        RowShare delta;
        Transaction transaction(db_);
        for (const auto& file : files) {
            const std::string where = sql("WHERE local_parent=%" PRId64 " AND path='%s'", folderId,
                                          CppSQLiteUtility::formatSqlStr(file.first).c_str());
            // Both shares have to be read before the UPDATE below, which overwrites the op_type
            // that the first one depends on.
            delta -= shareOfRows("SELECT op_type, error_code, size FROM tb_LocalInfo " + where);
            delta += shareOfRows("SELECT 4, error_code, size FROM tb_LocalInfo " + where);
            // This replaces the whole bit set instead of adding one bit: 136 (kUpload and kCheck)
            // becomes 4. That is why updateUploadFailed has to set kUpload again when a file goes
            // back to waiting.
            db_.execDML(sql("UPDATE tb_LocalInfo SET op_type=%d %s", kUploading, where.c_str()).c_str());
        }
        transaction.commit();
        applyShare(delta);
        // Every name handed over counts, found or not: each comes back as one result.
        addUploading(static_cast<int>(files.size()));
        return 0;
    });
}

// Writes the server id, error code and op_type of one row, found by local_id. The new share is
// worked out from the node's op_type and error code but the stored size, because the UPDATE does
// not change the size.
int FullsaveLocalDbImpl::updateExInfo(const FullsaveLocalNode& node) {
    return guarded("updateExInfo", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        const std::string where = sql("WHERE local_id=%" PRId64, node.local_id);
        RowShare delta;
        delta -= shareOfRows("SELECT op_type, error_code, size FROM tb_LocalInfo " + where);
        delta +=
            shareOfRows(sql("SELECT %d, %d, size FROM tb_LocalInfo ", node.op_type, node.error_code) + where);
        // A row that an upload batch already set to uploading was counted then: counting it again
        // would leave the count above the rows under way for good, and the back-pressure wait on
        // it would never end.
        CppSQLite3Query before = db_.execQuery(("SELECT op_type FROM tb_LocalInfo " + where).c_str());
        // With a new op_type of 4, a row that held 8 raises the count by one, while a row that
        // held 4 or 12 does not.
        const bool wasUploading = !before.eof() && (before.getIntField(0) & kUploading) != 0;
        // The read statement is closed before the same row is written, so no open cursor remains
        // on the table during the UPDATE.
        before.finalize();
        const int changed =
            db_.execDML(sql("UPDATE tb_LocalInfo SET remote_id=%" PRId64 ", error_code=%d, op_type=%d %s",
                            node.remote_id, node.error_code, node.op_type, where.c_str())
                            .c_str());
        // When no row has this local_id, the totals and the uploading count both stay untouched
        // and the result is still 0.
        if (changed > 0) {
            applyShare(delta);
            if ((node.op_type & kUploading) != 0 && !wasUploading) addUploading(1);
        }
        return 0;
    });
}

// Puts the rows marked as uploading back to waiting. SQLite gives | and & the same rank and works
// from left to right, so 4 becomes (4|8)&~4 = 8. With C's precedence the result would be 12 and
// the row would still look under way.
int FullsaveLocalDbImpl::resumeUpload() {
    return guarded("resumeUpload", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        // Bit 8 set, then bit 4 cleared: the rows still have work, so the totals stay.
        const std::string statement =
            sql("UPDATE tb_LocalInfo SET op_type=op_type|%d&(~%d) WHERE (op_type&%d)=%d", kUpload, kUploading,
                kUploading, kUploading);
        const int changed = db_.execDML(statement.c_str());
        // Taken inside lock_, so the rows and the count change as one step for other users of
        // lock_. Code that needs both locks must keep this order.
        std::lock_guard<std::mutex> counters(countersLock_);
        CLogAssist::WriteLog("FullsaveLocalDbImpl::resumeUpload", __LINE__, logModule_, loglevel::kTrace,
                             resultcode::kOk, "iModify:%d, sqlStr:%s, uploadingCnt:%d", changed,
                             statement.c_str(), uploadingCnt_);
        // Cleared after the log line, which thus shows the count from before the reset. If the
        // UPDATE throws, this point is not reached and the count stays.
        uploadingCnt_ = 0;
        return 0;
    });
}

// Finds the row of a name inside the folder with the given server id and returns its ROWID, or -1
// when the folder or the name is missing or the database fails. folderPath is filled as soon as
// the folder is found, even if the name is not; localId keeps its old value when no row matches.
int64_t FullsaveLocalDbImpl::getRowId(const int64_t& remoteId, const std::wstring& name,
                                      std::wstring& folderPath, bool includeExcluded, int64_t& localId) {
    int64_t taken = -1;
    guarded("getRowId", int64_t(-1), [&] {
        std::lock_guard<std::mutex> hold(lock_);
        int64_t folderId = -1;
        {
            CppSQLite3Query folder = db_.execQuery(
                sql("SELECT local_id, path FROM tb_LocalInfo WHERE remote_id=%" PRId64 " LIMIT 0,1", remoteId)
                    .c_str());
            if (folder.eof()) return int64_t(-1);
            folderId = folder.getInt64Field(0);
            folderPath = utf8ToWString(folder.getStringField(1));
        }
        const std::string escaped = CppSQLiteUtility::formatSqlStr(name);
        // Without includeExcluded, rows with the kExcluded bit are neither returned nor treated as
        // duplicates, so they survive the clean-up below.
        const std::string query = includeExcluded ? sql("SELECT ROWID, local_id, op_type, error_code, size "
                                                        "FROM tb_LocalInfo WHERE local_parent=%" PRId64
                                                        " AND "
                                                        "path='%s'",
                                                        folderId, escaped.c_str())
                                                  : sql("SELECT ROWID, local_id, op_type, error_code, size "
                                                        "FROM tb_LocalInfo WHERE local_parent=%" PRId64
                                                        " AND "
                                                        "(op_type&%d)=0 AND path='%s'",
                                                        folderId, kExcluded, escaped.c_str());
        // Duplicates of a name in one folder go; the last row read stays.
        std::list<std::pair<int64_t, RowShare>> rows;
        {
            // The rows are gathered first and the cursor closes with this block, so the deletes do
            // not change a table that is still being read. localId is overwritten on each pass and
            // ends up belonging to the row that is kept.
            CppSQLite3Query found = db_.execQuery(query.c_str());
            for (; !found.eof(); found.nextRow()) {
                rows.emplace_back(
                    found.getInt64Field(0),
                    RowShare::of(found.getIntField(2), found.getIntField(3), found.getInt64Field(4)));
                localId = found.getInt64Field(1);
            }
        }
        // The duplicates go in one transaction; the figures follow once it is committed.
        RowShare takenShare;
        RowShare removed;
        int64_t kept = -1;
        {
            Transaction transaction(db_);
            for (const auto& row : rows) {
                // Each pass deletes the row before it. For ROWIDs 11, 15 and 20 the first pass
                // deletes nothing, the second deletes 11, the third deletes 15, and 20 is kept. A
                // single match deletes nothing.
                if (kept > 0) {
                    const std::string statement = sql("DELETE FROM tb_LocalInfo WHERE ROWID=%" PRId64, kept);
                    traceModify("getRowId", db_.execDML(statement.c_str()), statement);
                    removed += takenShare;
                }
                kept = row.first;
                takenShare = row.second;
            }
            transaction.commit();
        }
        RowShare delta;
        delta -= removed;
        applyShare(delta);
        // Set last, so an exception in any earlier step leaves -1 as the answer.
        taken = kept;
        return taken;
    });
    return taken;
}

// Maps ROWID to error code. Each row goes back to waiting for upload with its code stored, and the
// batch is taken off the uploading count.
int FullsaveLocalDbImpl::updateUploadFailed(const std::map<int64_t, int>& rows, int64_t /*totalSize*/) {
    if (rows.empty()) return 0;
    return guarded("updateUploadFailed", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        // The figures follow the rows themselves rather than the batch's size, so that a file
        // that failed with 0 stays pending with its size.
        RowShare delta;
        Transaction transaction(db_);
        for (const auto& row : rows) {
            const std::string where = sql("WHERE ROWID=%" PRId64, row.first);
            delta -= shareOfRows("SELECT op_type, error_code, size FROM tb_LocalInfo " + where);
            // Must mirror the UPDATE below, or the totals drift from the rows. Read from left to
            // right, op_type 4 gives (4|8)&~132 = 8.
            delta += shareOfRows(sql("SELECT op_type|%d&(~%d), %d, size FROM tb_LocalInfo ", kUpload,
                                     kUploading | kCheck, row.second) +
                                 where);
            db_.execDML(sql("UPDATE tb_LocalInfo SET error_code=%d, op_type=op_type|%d&(~%d) %s", row.second,
                            kUpload, kUploading | kCheck, where.c_str())
                            .c_str());
        }
        transaction.commit();
        applyShare(delta);
        // The whole batch is subtracted whether or not each ROWID still exists, the counterpart of
        // updateSubFilesOp adding one for each name.
        addUploading(-static_cast<int>(rows.size()));
        return 0;
    });
}

// Maps ROWID to the new server id. Only kUploading and kCheck are cleared, so 4 becomes 0 and the
// row is done, while 36 becomes 32 and the rename is still pending.
int FullsaveLocalDbImpl::updateUploadInfo(const std::map<int64_t, int64_t>& rows, int64_t /*totalSize*/) {
    if (rows.empty()) return 0;
    return guarded("updateUploadInfo", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        // Counted after the commit, from the rows: a rolled-back batch leaves every figure as it was.
        RowShare delta;
        Transaction transaction(db_);
        for (const auto& row : rows) {
            const std::string where = sql("WHERE ROWID=%" PRId64, row.first);
            delta -= shareOfRows("SELECT op_type, error_code, size FROM tb_LocalInfo " + where);
            delta += shareOfRows(
                sql("SELECT op_type&(~%d), 0, size FROM tb_LocalInfo ", kUploading | kCheck) + where);
            db_.execDML(sql("UPDATE tb_LocalInfo SET remote_id=%" PRId64
                            ", error_code=%d, op_type=op_type&(~%d) %s",
                            row.second, 0, kUploading | kCheck, where.c_str())
                            .c_str());
        }
        transaction.commit();
        applyShare(delta);
        addUploading(-static_cast<int>(rows.size()));
        return 0;
    });
}

int FullsaveLocalDbImpl::getTotalInfo(FullsaveTaskState& state, bool recount) {
    // The counters' lock is never held across a recount, which takes the database lock. Another
    // thread may mark the totals stale again between the recount and the copy: then they are
    // counted again, and after a few rounds the last count is reported as it stands.
    Totals counted;
    for (int round = 0; round < 3; ++round) {
        if (recount) {
            // Gives this call its own copy of the result, which can still be reported if the
            // shared totals do not pass the check below.
            const int result = initTotalInfo(&counted);
            if (result != 0) return result;
        }
        std::lock_guard<std::mutex> counters(countersLock_);
        // The values follow the field order of Totals; reordering that struct would silently mix
        // up counts and sizes.
        const Totals current{totalCount_, totalSize_, pendingCount_, pendingSize_, failedCount_};
        // A total of 0 does not pass either, so an empty table is always recounted: twice when the
        // caller did not ask for a recount, three times when it did. It is then reported from the
        // last count.
        const bool sound = !totalsStale_ && current.count > 0 && current.size >= 0 &&
                           current.pendingCount >= 0 && current.pendingSize >= 0 &&
                           current.failedCount >= 0 && current.pendingCount <= current.count &&
                           current.failedCount <= current.count && current.pendingSize <= current.size;
        if (sound) {
            fillFigures(state, current);
            return 0;
        }
        recount = true;
    }
    // By the second round recount is true, so counted has been filled by the time the loop runs
    // out.
    std::lock_guard<std::mutex> counters(countersLock_);
    fillFigures(state, counted);
    return 0;
}

// Call with countersLock_ held, since it changes changedCount_, jobCount_ and jobSize_ as well as
// the output.
void FullsaveLocalDbImpl::fillFigures(FullsaveTaskState& state, const Totals& totals) {
    state.total_size = totals.size;
    state.total_cnt = totals.count;
    state.left_size = totals.pendingSize;
    state.left_cnt = totals.pendingCount;
    state.failed_cnt = totals.failedCount;
    // With nothing pending but changes noted, one item is reported as left, once: the reset makes
    // the next call report 0 again.
    if (totals.pendingCount == 0 && changedCount_ > 0) {
        state.left_cnt = 1;
        changedCount_ = 0;
    }
    // The job figures keep the highest pending count seen. If 30 files are pending and later 10,
    // cur_cnt stays 30 while left_cnt is 10; a rise to 45 lifts both to 45. The size is taken
    // along with the count, not compared by itself.
    if (totals.pendingCount > jobCount_) {
        jobCount_ = totals.pendingCount;
        jobSize_ = totals.pendingSize;
    }
    state.cur_cnt = jobCount_;
    state.cur_size = jobSize_;
    // Limits only the reported figures to the totals; jobCount_ and jobSize_ keep their values.
    if (totals.count >= 0 && totals.count < state.cur_cnt) state.cur_cnt = totals.count;
    if (totals.size < state.cur_size) state.cur_size = totals.size;
}
