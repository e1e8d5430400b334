// Opening, schema, totals and the private helpers of the local database.
#include "fullsave/db/FullsaveLocalDbImpl.h"

#include <sstream>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "fullsave/db/FullsaveIdList.h"
#include "fullsave/db/TraceObject.h"
#include "fullsave/engine/ChangeRule.h"

using Fullsave::sql;

namespace {

const int kStaleTotal = -1000000;

struct TableDefinition {
    const char* name;
    std::vector<const char*> statements;  // the table, then its indexes or first row
};

const std::vector<TableDefinition>& tableDefinitions() {
    static const std::vector<TableDefinition> tables = {
        {"tb_LocalInfo",
         {"CREATE TABLE tb_LocalInfo (local_id INTEGER NOT NULL,local_parent INTEGER NOT NULL,size INTEGER "
          "NOT "
          "NULL,type INTEGER NOT NULL,path VARCHAR NOT NULL,mtime INTEGER NOT NULL,op_type INTEGER NOT "
          "NULL,remote_id INTEGER DEFAULT -1,error_code INTEGER DEFAULT 0);",
          "CREATE INDEX tb_local_idx1 ON tb_LocalInfo(local_id);",
          "CREATE INDEX tb_local_idx2 ON tb_LocalInfo(local_parent);",
          "CREATE INDEX tb_local_idx3 ON tb_LocalInfo(remote_id);",
          "CREATE INDEX tb_local_idx4 ON tb_LocalInfo(path);"}},
        {"tb_ScanningInfo", {"CREATE TABLE tb_ScanningInfo (local_id INTEGER NOT NULL);"}},
        {"tb_PstUploadInfo",
         {"CREATE TABLE tb_PstUploadInfo (local_id INTEGER PRIMARY KEY NOT NULL, upload_time INTEGER NOT "
          "NULL);",
          "CREATE INDEX tb_upload_idx1 ON tb_PstUploadInfo(local_id);"}},
        {"tb_IncInfo",
         {"CREATE TABLE tb_IncInfo (cnt INTEGER NOT NULL,size INTEGER NOT NULL,status INTEGER NOT NULL);",
          "INSERT INTO tb_IncInfo(cnt,size,status) VALUES(0,0,0)"}},
        {"tb_CheckExistInfo", {"CREATE TABLE tb_CheckExistInfo (path VARCHAR NOT NULL);"}},
    };
    return tables;
}

}  // namespace

FullsaveLocalDbImpl::FullsaveLocalDbImpl(const std::wstring& path, int uploadFilterPeriod)
    : uploadFilterSeconds_(uploadFilterPeriod * 60),
      logModule_("FullsaveLocalDb"),
      uploadingCnt_(kStaleTotal),
      totalSize_(kStaleTotal),
      totalCount_(kStaleTotal),
      pendingSize_(kStaleTotal),
      pendingCount_(kStaleTotal),
      failedCount_(kStaleTotal),
      jobSize_(0),
      jobCount_(0),
      changedCount_(0),
      scanStatus_(0),
      totalsStale_(true) {
    db_.setBusyTimeout(60000);
    createTable(path);
    loadIncInfo();
    const int status = getScanStatus();
    std::lock_guard<std::mutex> counters(countersLock_);
    scanStatus_ = status;
}

FullsaveLocalDbImpl::~FullsaveLocalDbImpl() {
    try {
        updateIncInfo();
    } catch (...) {
        // The job totals are only lost; closing must go on.
    }
}

void FullsaveLocalDbImpl::createTable(const std::wstring& path) {
    // "_C" of "...local_C.db": the two characters five before the end name the volume in traces.
    if (path.size() > 5) logModule_ = "FullsaveLocalDb" + wstringToAnsi(path.substr(path.size() - 5, 2));
    guarded("createTable", 0, [&] {
        db_.open(wstringToUtf8(path).c_str());
        // The scan commits a batch every 500 rows: with a write-ahead log each commit is one flush
        // of the log instead of the rollback journal's three and its creation and removal, and it
        // is as durable (the flushing stays full). A file that cannot take the log (read-only, or
        // on a file system that cannot share the log's index) keeps the rollback journal.
        try {
            CppSQLite3Query mode = db_.execQuery("PRAGMA journal_mode=WAL");
            walMode_ = !mode.eof() && std::string(mode.getStringField(0)) == "wal";
        } catch (const CppSQLite3Exception&) {
            // The file keeps the rollback journal (see above).
        }
        syncLevel_ = db_.execScalar("PRAGMA synchronous", 2);
        // Each scan batch writes again the pages of five trees it touched, so the log fills fast;
        // each copy back into the file flushes the log and the file. Copied back every 32 MiB of
        // log instead of every 4, a volume's first scan flushes a tenth as often.
        if (walMode_) db_.execScalar("PRAGMA wal_autocheckpoint=8192", 0);
        // A volume's table and its four indexes outgrow the default page cache after a few ten
        // thousand rows; each row of a scan then reads the pages of five trees back from the file.
        // The cache grows only as pages are used, so small volumes cost no more.
        db_.execDML("PRAGMA cache_size=-65536");
        for (const TableDefinition& table : tableDefinitions()) {
            const std::string exists =
                sql("select count(*) from sqlite_master where type='table' and name='%s'", table.name);
            if (db_.execScalar(exists.c_str()) > 0) continue;
            for (const char* statement : table.statements) db_.execDML(statement);
        }
        return 0;
    });
}

// ---- totals ----

FullsaveLocalDbImpl::RowShare FullsaveLocalDbImpl::RowShare::of(int opType, int errorCode, int64_t size) {
    RowShare share;
    if ((opType & 3) != 0) return share;
    share.total = 1;
    share.totalSize = size;
    if (errorCode == 0 && opType >= 4) {
        share.pending = 1;
        share.pendingSize = size;
    }
    if (errorCode != 0 && errorCode != kFullsaveParentMissing) share.failed = 1;
    return share;
}

FullsaveLocalDbImpl::RowShare& FullsaveLocalDbImpl::RowShare::operator+=(const RowShare& other) {
    total += other.total;
    totalSize += other.totalSize;
    pending += other.pending;
    pendingSize += other.pendingSize;
    failed += other.failed;
    return *this;
}

FullsaveLocalDbImpl::RowShare& FullsaveLocalDbImpl::RowShare::operator-=(const RowShare& other) {
    total -= other.total;
    totalSize -= other.totalSize;
    pending -= other.pending;
    pendingSize -= other.pendingSize;
    failed -= other.failed;
    return *this;
}

FullsaveLocalDbImpl::RowShare FullsaveLocalDbImpl::shareOfRows(const std::string& query) {
    RowShare share;
    CppSQLite3Query rows = db_.execQuery(query.c_str());
    for (; !rows.eof(); rows.nextRow())
        share += RowShare::of(rows.getIntField(0), rows.getIntField(1), rows.getInt64Field(2));
    return share;
}

void FullsaveLocalDbImpl::applyShare(const RowShare& delta) {
    std::lock_guard<std::mutex> counters(countersLock_);
    if (totalsStale_) return;
    totalCount_ += delta.total;
    totalSize_ += delta.totalSize;
    pendingCount_ += delta.pending;
    pendingSize_ += delta.pendingSize;
    failedCount_ += delta.failed;
}

void FullsaveLocalDbImpl::markTotalsStale() {
    std::lock_guard<std::mutex> counters(countersLock_);
    totalCount_ = kStaleTotal;
    totalsStale_ = true;
}

void FullsaveLocalDbImpl::addJob(int count, int64_t size) {
    std::lock_guard<std::mutex> counters(countersLock_);
    jobCount_ += count;
    jobSize_ += size;
}

void FullsaveLocalDbImpl::addUploading(int count) {
    std::lock_guard<std::mutex> counters(countersLock_);
    uploadingCnt_ += count;
}

int FullsaveLocalDbImpl::initTotalInfo(Totals* counted) {
    Fullsave::TraceObject trace(logModule_, "initTotalInfo");
    return guarded("initTotalInfo", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        Totals totals;
        {
            CppSQLite3Query pending = db_.execQuery(
                "SELECT COUNT(1), SUM(size) FROM tb_LocalInfo WHERE error_code=0 AND op_type>=4 AND "
                "(op_type&3)=0");
            totals.pendingCount = pending.getIntField(0);
            totals.pendingSize = pending.getInt64Field(1, 0);
            std::lock_guard<std::mutex> counters(countersLock_);
            pendingCount_ = totals.pendingCount;
            pendingSize_ = totals.pendingSize;
        }
        {
            CppSQLite3Query failed = db_.execQuery(
                "SELECT COUNT(1) FROM tb_LocalInfo WHERE error_code NOT IN(0,-9412) AND (op_type&3)=0");
            totals.failedCount = failed.getIntField(0);
            std::lock_guard<std::mutex> counters(countersLock_);
            failedCount_ = totals.failedCount;
        }
        CppSQLite3Query total =
            db_.execQuery("SELECT COUNT(1), SUM(size) FROM tb_LocalInfo WHERE (op_type&3)=0");
        totals.count = total.getIntField(0);
        totals.size = total.getInt64Field(1, 0);
        std::lock_guard<std::mutex> counters(countersLock_);
        totalCount_ = totals.count;
        totalSize_ = totals.size;
        totalsStale_ = false;
        if (counted) *counted = totals;
        return 0;
    });
}

int FullsaveLocalDbImpl::loadIncInfo() {
    return guarded("loadIncInfo", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        CppSQLite3Query row = db_.execQuery("SELECT cnt, size FROM tb_IncInfo");
        if (!row.eof()) {
            std::lock_guard<std::mutex> counters(countersLock_);
            jobCount_ = row.getIntField(0, 0);
            jobSize_ = row.getInt64Field(1, 0);
        }
        return 0;
    });
}

// ---- private helpers ----

bool FullsaveLocalDbImpl::setOpType(const FullsaveLocalNode& stored, FullsaveLocalNode& scanned) {
    using namespace FullsaveOpType;
    const bool sameParent = scanned.local_parent == stored.local_parent;
    const bool samePath = scanned.path == stored.path;
    if (sameParent && samePath && scanned.mtime == stored.mtime) {
        scanned.op_type = stored.op_type & ~(kExcluded | kUnseen);
        return false;
    }
    if (stored.remote_id == -1) {
        scanned.op_type = scanned.type == 0 ? kCreate : kUpload;
        return true;
    }
    // Bits are set, not added: a stored row may already carry them.
    scanned.op_type = stored.op_type & ~(kExcluded | kUnseen);
    const Fullsave::Change change =
        Fullsave::decideChange(stored, scanned, [this](int64_t localId) { return isNeedSkip(localId); });
    if (change.moved) scanned.op_type |= kMoved;
    if (change.renamed) scanned.op_type |= kRenamed;
    if (change.mailStoreLeft) {
        CLogAssist::WriteLog("FullsaveLocalDbImpl::setOpType", __LINE__, logModule_, loglevel::kError,
                             resultcode::kOk, "%s skip upload.", wstringToAnsi(scanned.path).c_str());
        if (sameParent && samePath) return false;
        scanned.mtime = stored.mtime;
        return true;
    }
    if (change.rewritten) scanned.op_type |= kUpload;
    return true;
}

void FullsaveLocalDbImpl::getChildren(std::list<int64_t>& ids, std::string& collected) {
    if (ids.empty()) return;
    const std::string frontier = Fullsave::joinIdList(ids);
    ids.clear();
    guarded("getChildren", 0, [&] {
        // Every id collected so far is left out, not only the frontier, so that a folder cycle
        // (ids reused by the file system) cannot make the walk go round for ever.
        const std::string query =
            sql("SELECT local_id, type FROM tb_LocalInfo WHERE local_parent IN(%s) AND local_id NOT IN(%s)",
                frontier.c_str(), collected.c_str());
        std::set<int64_t> added;
        CppSQLite3Query rows = db_.execQuery(query.c_str());
        for (; !rows.eof(); rows.nextRow()) {
            const int64_t id = rows.getInt64Field(0);
            // A file under two parents of the frontier is one id.
            if (!added.insert(id).second) continue;
            collected += "," + int64ToText(id);
            if (rows.getIntField(1) == 0) ids.push_back(id);
        }
        return 0;
    });
}

std::string FullsaveLocalDbImpl::int64ToText(int64_t value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

std::wstring FullsaveLocalDbImpl::intToText(int value) {
    std::wostringstream text;
    text << value;
    return text.str();
}

void FullsaveLocalDbImpl::traceModify(const char* operation, int changed, const std::string& statement) {
    CLogAssist::WriteLog(std::string("FullsaveLocalDbImpl::") + operation, __LINE__, logModule_,
                         loglevel::kTrace, resultcode::kOk, "iModify:%d, sqlStr:%s", changed,
                         statement.c_str());
}
