// Scan state, job progress, mail-archive upload times and check paths of the local database.
#include <cinttypes>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "platform/clock/Clock.h"

using Fullsave::sql;

namespace {

// Calendar seconds since 1970 (UTC), never the wait clock that tests speed up.
int64_t unixSecondsNow() {
    // updatePstTime stores this value and isNeedSkip compares it with a later one, so both have to
    // go on using the same clock.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return zplat::fileTimeToUnixSeconds(now);
}

}  // namespace

bool FullsaveLocalDbImpl::isFilter(int64_t localId) {
    return guarded("isFilter", true, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        CppSQLite3Query row =
            db_.execQuery(sql("SELECT op_type FROM tb_LocalInfo WHERE local_id=%" PRId64, localId).c_str());
        // An entry the database does not know counts as filtered.
        if (row.eof()) return true;
        // A row counts as filtered when the kExcluded bit is set, whatever other bits it has. A
        // NULL op_type reads as 0 and is not filtered.
        return (row.getIntField(0, 0) & FullsaveOpType::kExcluded) != 0;
    });
}

// Notes the current time as the last upload of this entry, which isNeedSkip reads. REPLACE removes
// an older row only where the table's schema makes local_id unique.
int FullsaveLocalDbImpl::updatePstTime(int64_t localId) {
    return guarded("updatePstTime", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        const std::string statement =
            sql("REPLACE INTO tb_PstUploadInfo(local_id,upload_time) VALUES(%" PRId64 ",%" PRId64 ")",
                localId, unixSecondsNow());
        traceModify("updatePstTime", db_.execDML(statement.c_str()), statement);
        return 0;
    });
}

bool FullsaveLocalDbImpl::isNeedSkip(int64_t localId) {
    // No lock: addNodes asks while it holds it.
    return guarded("isNeedSkip", false, [&] {
        CppSQLite3Query row = db_.execQuery(
            sql("SELECT upload_time FROM tb_PstUploadInfo WHERE local_id=%" PRId64, localId).c_str());
        // An entry without a noted upload is not held back.
        if (row.eof()) return false;
        // The entry is skipped until uploadFilterSeconds_ have passed since its last upload. With
        // 600 seconds and an upload at 1000, it is skipped at 1599 and due again at 1600.
        return row.getInt64Field(0, 0) + static_cast<int64_t>(uploadFilterSeconds_) > unixSecondsNow();
    });
}

// Stores the status in the table first and then in scanStatus_, the copy that addNodes reads, so
// an UPDATE that throws leaves the copy as it was. Status 1 also recounts the job from the rows.
int FullsaveLocalDbImpl::updateScanStatus(int status) {
    const int result = guarded("updateScanStatus", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        const std::string statement = sql("UPDATE tb_IncInfo SET status=%d", status);
        traceModify("updateScanStatus", db_.execDML(statement.c_str()), statement);
        {
            std::lock_guard<std::mutex> counters(countersLock_);
            scanStatus_ = status;
        }
        if (status == 1) {
            // Takes rows with op_type of at least 4 and bit 1 clear: 8 counts, 9 and 2 do not. SUM
            // is NULL when no row matches, hence the 0 given as its default below.
            CppSQLite3Query job = db_.execQuery(
                "SELECT COUNT(1), SUM(size) FROM tb_LocalInfo WHERE op_type>=4 AND (op_type&1)=0");
            std::lock_guard<std::mutex> counters(countersLock_);
            jobCount_ = job.getIntField(0, 0);
            jobSize_ = job.getInt64Field(1, 0);
        }
        return 0;
    });
    if (result != 0) return result;
    // Called after the lambda has released lock_, because updateIncInfo may take it again and a
    // std::mutex cannot be locked twice by one thread. Its result is not passed on. Status 0
    // leaves the stored job figures alone.
    if (status != 0) updateIncInfo();
    return 0;
}

// Reads the stored status rather than scanStatus_; a table without a row gives 0.
int FullsaveLocalDbImpl::getScanStatus() {
    return guarded("getScanStatus", 0, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        CppSQLite3Query row = db_.execQuery("SELECT status FROM tb_IncInfo");
        return row.eof() ? 0 : row.getIntField(0, 0);
    });
}

int FullsaveLocalDbImpl::resetTotalInfo() {
    // The job restarts from the recounted totals; a failed recount leaves the job as it was
    // rather than taking the stale mark for a count.
    if (initTotalInfo() != 0) return 0;
    // Count and size are copied in one hold so that a reader never sees one new and one old
    // figure. The copy changes just the members; updateIncInfo is what writes them to tb_IncInfo.
    std::lock_guard<std::mutex> counters(countersLock_);
    jobCount_ = totalCount_;
    jobSize_ = totalSize_;
    return 0;
}

int FullsaveLocalDbImpl::updateIncInfo() {
    int jobCount = 0;
    int64_t jobSize = 0;
    {
        // The figures are copied out and this lock is released before lock_ is taken. Elsewhere
        // lock_ comes first and countersLock_ second, and holding them the other way round could
        // deadlock.
        std::lock_guard<std::mutex> counters(countersLock_);
        jobCount = jobCount_;
        jobSize = jobSize_;
    }
    // A job count of 0 reads the stored figures back instead of writing zeros over them.
    if (jobCount == 0) return loadIncInfo();
    return guarded("updateIncInfo", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        const std::string statement = sql("UPDATE tb_IncInfo SET cnt=%d, size=%" PRId64, jobCount, jobSize);
        traceModify("updateIncInfo", db_.execDML(statement.c_str()), statement);
        return 0;
    });
}

// Sets the job to zero in memory and in the table. It needs its own UPDATE because updateIncInfo
// never writes a count of 0 but loads the stored figures instead.
int FullsaveLocalDbImpl::initIncInfo() {
    return guarded("initIncInfo", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        {
            std::lock_guard<std::mutex> counters(countersLock_);
            jobCount_ = 0;
            jobSize_ = 0;
        }
        const std::string statement = "UPDATE tb_IncInfo SET cnt=0, size=0";
        traceModify("initIncInfo", db_.execDML(statement.c_str()), statement);
        return 0;
    });
}

// Adds to the paths already stored; deleteCheckPath is what empties the table.
int FullsaveLocalDbImpl::addCheckPath(const std::list<std::wstring>& paths) {
    return guarded("addCheckPath", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        // One transaction for the whole list, so the paths are stored together and not with one
        // commit for each.
        Transaction transaction(db_);
        for (const std::wstring& path : paths)
            db_.execDML(sql("INSERT INTO tb_CheckExistInfo(path) VALUES('%s')",
                            CppSQLiteUtility::formatSqlStr(path).c_str())
                            .c_str());
        transaction.commit();
        return 0;
    });
}

// Replaces the content of paths and leaves the table as it is. The query has no ORDER BY, so
// callers cannot rely on the order of insertion.
int FullsaveLocalDbImpl::getCheckPath(std::list<std::wstring>& paths) {
    paths.clear();
    return guarded("getCheckPath", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        CppSQLite3Query rows = db_.execQuery("SELECT path FROM tb_CheckExistInfo");
        for (; !rows.eof(); rows.nextRow()) paths.push_back(utf8ToWString(rows.getStringField(0)));
        return 0;
    });
}

// Removes all stored paths at once, so they have to be read with getCheckPath before this call.
int FullsaveLocalDbImpl::deleteCheckPath() {
    return guarded("deleteCheckPath", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        db_.execDML("DELETE FROM tb_CheckExistInfo");
        return 0;
    });
}

// Returns "done/failed/total" for the rows whose parent is the folder or a folder at any depth
// below it. The folder's own row is not counted.
std::wstring FullsaveLocalDbImpl::getProgress(const std::wstring& folder) {
    return guarded("getProgress", std::wstring(), [&] {
        std::lock_guard<std::mutex> hold(lock_);
        CppSQLite3Query rows = db_.execQuery(sql("SELECT a.op_type, a.error_code, COUNT(1) FROM tb_LocalInfo "
                                                 "a, tb_LocalInfo b WHERE b.type=%d AND "
                                                 "b.path||'\\' LIKE '%s\\%%' ESCAPE '/' AND "
                                                 "a.local_parent=b.local_id GROUP BY a.op_type, a.error_code",
                                                 0, CppSQLiteUtility::formaSqlLikeStr(folder).c_str())
                                                 .c_str());
        int done = 0;
        int failed = 0;
        int total = 0;
        std::string groups;
        for (; !rows.eof(); rows.nextRow()) {
            const int opType = rows.getIntField(0, 0);
            const int errorCode = rows.getIntField(1, 0);
            const int count = rows.getIntField(2, 0);
            // Done and failed are tested separately, so a group with op_type 0 and an error counts
            // in both. The groups [0,0,5][8,0,2][8,7,1] give 5/1/8.
            if (opType == 0) done += count;
            if (errorCode != 0) failed += count;
            total += count;
            groups += "[" + std::to_string(opType) + "," + std::to_string(errorCode) + "," +
                      std::to_string(count) + "]";
        }
        CLogAssist::WriteLog("FullsaveLocalDbImpl::getProgress", __LINE__, logModule_, loglevel::kTrace,
                             resultcode::kOk, "%s", groups.c_str());
        return intToText(done) + L"/" + intToText(failed) + L"/" + intToText(total);
    });
}

int FullsaveLocalDbImpl::initUploadingCnt() {
    return guarded("initUploadingCnt", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        // COUNT without GROUP BY always yields one row, so no test for an empty result is needed.
        CppSQLite3Query row = db_.execQuery("SELECT COUNT(1) FROM tb_LocalInfo WHERE (op_type&4)=4");
        // Taken while lock_ is still held, so no writer that uses lock_ can change the rows
        // between the count and its assignment.
        std::lock_guard<std::mutex> counters(countersLock_);
        uploadingCnt_ = row.getIntField(0, 0);
        return 0;
    });
}
