/*
 * Stores the backup task, its volumes, its paths and its last progress figures in one SQLite file,
 * in four tables that are created on opening if they are missing. The public operations hand a
 * lambda to run, which supplies the operation's name for the log, the result for a database error
 * and, for nearly all of them, the lock on the shared connection. Statements are built as text,
 * with strings passed through quoted first. Operations that replace several rows use a
 * Transaction, so that readers of the file find either the old set or the new one. Updates and
 * deletes that match no row still return 0; only some of the single-row reads report a missing
 * row.
 */
#include "fullsave/db/FullsaveTaskDbImpl.h"

#include <cinttypes>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "fullsave/db/DbSupport.h"
#include "fullsave/db/FullsaveIdList.h"
#include "fullsave/engine/FullsaveTaskState.h"
#include "platform/text/Text.h"

using Fullsave::sql;

namespace {

const char kModule[] = "FullsaveTaskDb";

// Pairs of table name and creating statement. The statement runs only when the name is absent, so
// a column added here does not reach a database that already has the table. Because local_path is
// the primary key, a path can be stored once, either as selected (type 0) or as filtered (type 1).
const char* const kTables[][2] = {
    {"tb_fullsaveTaskInfo",
     "CREATE TABLE tb_fullsaveTaskInfo (remote_id INTEGER PRIMARY KEY NOT NULL,type INTEGER,user_define "
     "VARCHAR,next_start_time INTEGER NOT NULL,status INTEGER NOT NULL,first_start_time INTEGER NOT "
     "NULL,cur_start_time INTEGER NOT NULL,cur_run_time INTEGER NOT NULL,is_filter_change INTEGER NOT "
     "NULL);"},
    {"tb_fullsaveVolume",
     "CREATE TABLE tb_fullsaveVolume (volume VARCHAR PRIMARY KEY NOT NULL,usn INTEGER NOT NULL DEFAULT "
     "0,status "
     "INTEGER NOT NULL DEFAULT 0);"},
    {"tb_fullsavePath",
     "CREATE TABLE tb_fullsavePath (local_path VARCHAR PRIMARY KEY NOT NULL,local_id INTEGER NOT NULL "
     "DEFAULT "
     "-1,type INTEGER NOT NULL);"},
    {"tb_fullsaveCurInfo",
     "CREATE TABLE tb_fullsaveCurInfo (total_cnt INTEGER NOT NULL,cur_cnt INTEGER NOT NULL,left_cnt INTEGER "
     "NOT "
     "NULL,failed_cnt INTEGER NOT NULL,total_size INTEGER NOT NULL,cur_size INTEGER NOT NULL,left_size "
     "INTEGER NOT "
     "NULL,left_time INTEGER NOT NULL);"},
};

// Returns the text escaped for use inside a string literal. The surrounding single quotes are not
// part of the result and have to stand in the statement itself.
std::string quoted(const std::wstring& text) { return CppSQLiteUtility::formatSqlStr(text); }

}  // namespace

// The timeout is in milliseconds: a statement waits up to a minute for another connection's lock
// before it fails as busy.
FullsaveTaskDbImpl::FullsaveTaskDbImpl(const std::wstring& folder) {
    db_.setBusyTimeout(60000);
    createBackupTaskTable(folder);
}

FullsaveTaskDbImpl::~FullsaveTaskDbImpl() {}

// Opens the file and adds the missing tables one at a time. If it stops half way, the next start
// creates the rest, since each table is checked by itself.
void FullsaveTaskDbImpl::createBackupTaskTable(const std::wstring& folder) {
    Fullsave::runLogged(kModule, "FullsaveTaskDbImpl::createBackupTaskTable", 0, [&] {
        // Thrown as a database exception so that a folder failure takes the same route as an error
        // from SQLite. The folder must exist first, because SQLite creates the file but not its
        // directories.
        if (createOwnerOnlyDirectories(folder) != 0) throw CppSQLite3Exception(-9019, "path create failed.");
        db_.open(wstringToUtf8(folder + L"\\fullsaveTaskInfo.db").c_str());
        for (const auto& table : kTables) {
            const std::string exists =
                sql("select count(*) from sqlite_master where type='table' and name='%s'", table[0]);
            // The count is 0 or 1 here, as table names are unique within sqlite_master.
            if (db_.execScalar(exists.c_str()) <= 0) db_.execDML(table[1]);
        }
        return 0;
    });
}

// Runs the body with lock_ held if asked to. The lock is a plain std::mutex, so a body must not
// call another locking operation of this class: the thread would wait for itself. Queries opened
// in the body are closed when it returns, before the lock is released.
template <class Body>
int FullsaveTaskDbImpl::run(const char* operation, bool locked, Body&& body) {
    return Fullsave::runLogged(kModule, std::string("FullsaveTaskDbImpl::") + operation,
                               resultcode::kSqlFailed, [&] {
                                   // Created unlocked so that one scope serves both cases; it
                                   // releases the mutex on return and on an exception alike, if it
                                   // was taken.
                                   std::unique_lock<std::mutex> hold(lock_, std::defer_lock);
                                   if (locked) hold.lock();
                                   return body();
                               });
}

// Runs one statement and logs it with the number of rows it changed, which is the only place where
// an update that matched nothing shows. It takes no lock itself and relies on being called from a
// body inside run.
int FullsaveTaskDbImpl::modify(const char* operation, const std::string& statement) {
    const int changed = db_.execDML(statement.c_str());
    // The statement is passed as an argument, not as the format, so a percent sign in a path is
    // printed as it is.
    CLogAssist::WriteLog(std::string("FullsaveTaskDbImpl::") + operation, __LINE__, kModule, loglevel::kTrace,
                         resultcode::kOk, "iModify:%d, sqlStr:%s", changed, statement.c_str());
    return changed;
}

// ---- task row and progress ----

int FullsaveTaskDbImpl::addNode(const FullsaveTaskInfo& info) {
    return run("addNode", true, [&] {
        // The filter flag starts as 0 whatever the record says; updateFilterChange is what sets it
        // later.
        db_.execDML(sql("INSERT INTO tb_fullsaveTaskInfo(remote_id,type,user_define,next_start_time,status,"
                        "first_start_time,cur_start_time,cur_run_time,is_filter_change) "
                        "VALUES(%" PRId64 ",%d,'%s',%" PRId64 ",%d,%" PRId64 ",%" PRId64 ",%" PRId64 ",%d)",
                        info.remote_id, info.type, quoted(info.user_define).c_str(), info.next_start_time,
                        info.status, info.first_start_time, info.cur_start_time, info.cur_run_time, 0)
                        .c_str());
        return 0;
    });
}

// Sets the status and times of a run from the record. The run time is replaced here, while
// addRunTime adds to it, so the record should carry the value from which counting is to go on.
int FullsaveTaskDbImpl::setStartInfo(const FullsaveTaskInfo& info) {
    return run("setStartInfo", true, [&] {
        db_.execDML(sql("UPDATE tb_fullsaveTaskInfo SET status=%d, first_start_time=%" PRId64
                        ", cur_start_time=%" PRId64 ", "
                        "cur_run_time=%" PRId64 " WHERE remote_id=%" PRId64,
                        info.status, info.first_start_time, info.cur_start_time, info.cur_run_time,
                        info.remote_id)
                        .c_str());
        return 0;
    });
}

// Changes only the schedule columns, leaving the status and the times of the current run alone.
int FullsaveTaskDbImpl::setPeriodInfo(const FullsaveTaskInfo& info) {
    return run("setPeriodInfo", true, [&] {
        db_.execDML(sql("UPDATE tb_fullsaveTaskInfo SET type=%d, user_define='%s', next_start_time=%" PRId64
                        " WHERE "
                        "remote_id=%" PRId64,
                        info.type, quoted(info.user_define).c_str(), info.next_start_time, info.remote_id)
                        .c_str());
        return 0;
    });
}

// Applies to the whole table. With two rows both would get the same primary key and the statement
// would fail.
int FullsaveTaskDbImpl::updateRemoteId(int64_t remoteId) {
    return run("updateRemoteId", true, [&] {
        modify("updateRemoteId", sql("UPDATE tb_fullsaveTaskInfo SET remote_id=%" PRId64, remoteId));
        return 0;
    });
}

int FullsaveTaskDbImpl::updateStatus(int status) {
    return run("updateStatus", true, [&] {
        modify("updateStatus", sql("UPDATE tb_fullsaveTaskInfo SET status=%d", status));
        return 0;
    });
}

int FullsaveTaskDbImpl::addRunTime(int64_t seconds, const FullsaveTaskState& state) {
    return run("addRunTime", true, [&] {
        // One transaction: a crash between the delete and the insert must not lose the progress row.
        Transaction transaction(db_);
        // Added within SQL, so no earlier read is needed: a stored 120 and 30 more seconds give
        // 150.
        db_.execDML(
            sql("UPDATE tb_fullsaveTaskInfo SET cur_run_time=cur_run_time + %" PRId64, seconds).c_str());
        db_.execDML("DELETE FROM tb_fullsaveCurInfo");
        // The values go by position: four int counts, then four 64-bit figures. Columns, format
        // and arguments have to be changed together, because a wrong width in the format would
        // garble what follows.
        db_.execDML(
            sql("INSERT INTO tb_fullsaveCurInfo(total_cnt, cur_cnt, left_cnt, failed_cnt, total_size, "
                "cur_size, left_size, left_time) VALUES(%d, %d, %d, %d, %" PRId64 ", %" PRId64 ", %" PRId64
                ", %" PRId64 ")",
                state.total_cnt, state.cur_cnt, state.left_cnt, state.failed_cnt, state.total_size,
                state.cur_size, state.left_size, state.left_time)
                .c_str());
        transaction.commit();
        return 0;
    });
}

// Stores the schedule text and the next start in one statement, so the two cannot get out of step.
int FullsaveTaskDbImpl::updateNextStartTime(int64_t remoteId, std::wstring userDefine,
                                            int64_t nextStartTime) {
    return run("updateNextStartTime", true, [&] {
        db_.execDML(sql("UPDATE tb_fullsaveTaskInfo SET user_define='%s', next_start_time=%" PRId64
                        " WHERE remote_id=%" PRId64,
                        quoted(userDefine).c_str(), nextStartTime, remoteId)
                        .c_str());
        return 0;
    });
}

// A missing task still gives 0, so a caller should set nextStartTime to a recognisable value
// beforehand.
int FullsaveTaskDbImpl::selectNextStartTime(int64_t remoteId, int64_t& nextStartTime) {
    return run("selectNextStartTime", true, [&] {
        CppSQLite3Query rows = db_.execQuery(
            sql("SELECT next_start_time FROM tb_fullsaveTaskInfo WHERE remote_id=%" PRId64, remoteId)
                .c_str());
        for (; !rows.eof(); rows.nextRow()) nextStartTime = rows.getInt64Field(0);
        return 0;
    });
}

// Runs without lock_ and so does not wait for an operation that holds it. When there is no
// progress row it returns kNoSuchRecord before touching the record.
int FullsaveTaskDbImpl::getTaskInfo(FullsaveTaskState& state) {
    return run("getTaskInfo", false, [&] {
        CppSQLite3Query row = db_.execQuery(
            "SELECT total_cnt, cur_cnt, left_cnt, failed_cnt, total_size, cur_size, left_size, left_time "
            "FROM "
            "tb_fullsaveCurInfo LIMIT 0,1");
        if (row.eof()) return resultcode::kNoSuchRecord;
        state.total_cnt = row.getIntField(0);
        state.cur_cnt = row.getIntField(1);
        state.left_cnt = row.getIntField(2);
        state.failed_cnt = row.getIntField(3);
        state.total_size = row.getInt64Field(4);
        state.cur_size = row.getInt64Field(5);
        state.left_size = row.getInt64Field(6);
        state.left_time = row.getInt64Field(7);
        return 0;
    });
}

int FullsaveTaskDbImpl::updateFilterChange(bool changed) {
    return run("updateFilterChange", true, [&] {
        modify("updateFilterChange",
               sql("UPDATE tb_fullsaveTaskInfo SET is_filter_change=%d", changed ? 1 : 0));
        return 0;
    });
}

// Like getTaskInfo it does without lock_, and it fills the record only if there is a row. The
// field numbers below follow the column order of the SELECT.
int FullsaveTaskDbImpl::getNode(FullsaveTaskInfo& info) {
    return run("getNode", false, [&] {
        CppSQLite3Query row = db_.execQuery(
            "SELECT remote_id, type, user_define, next_start_time, status, first_start_time, cur_start_time, "
            "cur_run_time, is_filter_change FROM tb_fullsaveTaskInfo LIMIT 0,1");
        if (row.eof()) return resultcode::kNoSuchRecord;
        info.remote_id = row.getInt64Field(0);
        info.type = row.getIntField(1);
        info.user_define = utf8ToWString(row.getStringField(2));
        info.next_start_time = row.getInt64Field(3);
        info.status = row.getIntField(4);
        info.first_start_time = row.getInt64Field(5);
        info.cur_start_time = row.getInt64Field(6);
        info.cur_run_time = row.getInt64Field(7);
        // Matches what updateFilterChange writes, 1 or 0; any other stored number reads as false.
        info.is_filter_change = row.getIntField(8) == 1;
        return 0;
    });
}

int FullsaveTaskDbImpl::updateBackupType(int type) {
    return run("updateBackupType", true, [&] {
        modify("updateBackupType", sql("UPDATE tb_fullsaveTaskInfo SET type=%d", type));
        return 0;
    });
}

// ---- volumes ----

int FullsaveTaskDbImpl::getVolumeInfo(std::map<std::wstring, int64_t>& volumes, int status) {
    // Cleared before the query, so an error cannot leave entries of an earlier call in the map.
    volumes.clear();
    return run("getVolumeInfo", true, [&] {
        CppSQLite3Query rows =
            db_.execQuery(sql("SELECT volume,usn FROM tb_fullsaveVolume WHERE status=%d", status).c_str());
        for (; !rows.eof(); rows.nextRow())
            volumes[utf8ToWString(rows.getStringField(0))] = rows.getInt64Field(1);
        return 0;
    });
}

int FullsaveTaskDbImpl::getVolumeInfo(std::map<std::wstring, int64_t>& volumes) {
    volumes.clear();
    return run("getVolumeInfo", true, [&] {
        // Status 2 marks the dropped volumes; both unscanned (0) and scanned (1) ones are
        // returned.
        CppSQLite3Query rows =
            db_.execQuery(sql("SELECT volume,usn FROM tb_fullsaveVolume WHERE status<>%d", 2).c_str());
        for (; !rows.eof(); rows.nextRow())
            volumes[utf8ToWString(rows.getStringField(0))] = rows.getInt64Field(1);
        return 0;
    });
}

// A stored -5000 becomes 5000 with status 1. Calling it again changes nothing, because 5000 no
// longer meets usn<=0; without that condition the sign would flip back.
int FullsaveTaskDbImpl::updateVolumeUsn(const std::wstring& volume) {
    return run("updateVolumeUsn", true, [&] {
        // A walk that began at journal position 0 (a journal made for it) stored 0: it is as
        // complete as any other, and must not count as never walked.
        modify("updateVolumeUsn",
               sql("UPDATE tb_fullsaveVolume SET usn=-usn, status=%d WHERE volume='%s' AND usn<=0", 1,
                   quoted(volume).c_str()));
        return 0;
    });
}

// Leaves the status as it is. A negative position stored here stays marked as unfinished until the
// overload without a position turns it positive.
int FullsaveTaskDbImpl::updateVolumeUsn(const std::wstring& volume, int64_t usn) {
    return run("updateVolumeUsn", true, [&] {
        modify("updateVolumeUsn", sql("UPDATE tb_fullsaveVolume SET usn=%" PRId64 " WHERE volume='%s'", usn,
                                      quoted(volume).c_str()));
        return 0;
    });
}

// Selected volumes get only their name, so the column defaults apply: position 0 and status 0.
// Positions stored before are lost, and the volumes count as unscanned again. The map's values are
// not used. A volume in both arguments breaks the primary key, and the old rows then remain.
int FullsaveTaskDbImpl::updateVolumeInfo(const std::set<std::wstring>& volumes,
                                         const std::map<std::wstring, int64_t>& dropped) {
    return run("updateVolumeInfo", true, [&] {
        Transaction transaction(db_);
        db_.execDML("DELETE FROM tb_fullsaveVolume");
        for (const std::wstring& volume : volumes)
            db_.execDML(
                sql("INSERT INTO tb_fullsaveVolume(volume) VALUES('%s')", quoted(volume).c_str()).c_str());
        for (const auto& volume : dropped)
            db_.execDML(sql("INSERT INTO tb_fullsaveVolume(volume,status) VALUES('%s',%d)",
                            quoted(volume.first).c_str(), 2)
                            .c_str());
        transaction.commit();
        return 0;
    });
}

// Removes only the rows of dropped volumes (status 2), not the volumes still in use.
int FullsaveTaskDbImpl::deleteVolumeInfo() {
    return run("deleteVolumeInfo", true, [&] {
        db_.execDML(sql("DELETE FROM tb_fullsaveVolume WHERE status=%d", 2).c_str());
        return 0;
    });
}

// ---- paths ----

int FullsaveTaskDbImpl::getPathInfo(const std::wstring& folder, std::map<std::wstring, int>& paths) {
    return run("getPathInfo", true, [&] {
        CppSQLite3Query rows = db_.execQuery(sql("SELECT local_path, type FROM tb_fullsavePath WHERE "
                                                 "local_path||'\\' LIKE '%s\\%%' ESCAPE '/'",
                                                 CppSQLiteUtility::formaSqlLikeStr(folder).c_str())
                                                 .c_str());
        // emplace keeps an entry that the map already has, so results of several calls can be
        // gathered in one map.
        for (; !rows.eof(); rows.nextRow())
            paths.emplace(utf8ToWString(rows.getStringField(0)), rows.getIntField(1));
        return 0;
    });
}

// The map is added to, but maxLength starts again from 0 and covers the stored paths only.
int FullsaveTaskDbImpl::getPathInfo(std::map<std::wstring, int>& paths, unsigned& maxLength) {
    maxLength = 0;
    return run("getPathInfo", true, [&] {
        CppSQLite3Query rows = db_.execQuery("SELECT local_path, type FROM tb_fullsavePath");
        for (; !rows.eof(); rows.nextRow()) {
            const std::wstring path = utf8ToWString(rows.getStringField(0));
            // Measured after conversion, because wchar_t may be 32 bits wide: a character outside
            // the basic plane is then one wchar_t but two UTF-16 units.
            const unsigned length = static_cast<unsigned>(zplat::wideToUtf16(path).size());
            if (length > maxLength) maxLength = length;
            paths.emplace(path, rows.getIntField(1));
        }
        return 0;
    });
}

// Splits the paths by type, 0 to selected and anything else to filtered, with the file id as
// value. A path whose id has not been stored yet comes back with -1, the column's default.
int FullsaveTaskDbImpl::getPathInfo(std::map<std::wstring, int64_t>& selected,
                                    std::map<std::wstring, int64_t>& filtered) {
    selected.clear();
    filtered.clear();
    return run("getPathInfo", true, [&] {
        CppSQLite3Query rows =
            db_.execQuery("SELECT local_path, type, local_id FROM tb_fullsavePath ORDER BY local_path");
        for (; !rows.eof(); rows.nextRow())
            (rows.getIntField(1) == 0 ? selected : filtered)[utf8ToWString(rows.getStringField(0))] =
                rows.getInt64Field(2);
        return 0;
    });
}

// The same split without the ids. Both sets are emptied first, so after an error they hold no
// paths from an earlier call.
int FullsaveTaskDbImpl::getPathInfo(std::set<std::wstring>& selected, std::set<std::wstring>& filtered) {
    selected.clear();
    filtered.clear();
    return run("getPathInfo", true, [&] {
        CppSQLite3Query rows = db_.execQuery("SELECT local_path, type FROM tb_fullsavePath");
        for (; !rows.eof(); rows.nextRow())
            (rows.getIntField(1) == 0 ? selected : filtered).insert(utf8ToWString(rows.getStringField(0)));
        return 0;
    });
}

int FullsaveTaskDbImpl::updateIdByPath(const std::wstring& path, const int64_t& localId) {
    return run("updateIdByPath", true, [&] {
        // -1 is also the column's default for an id that is not known, so this call cannot be used
        // to reset an id: it removes the row.
        if (localId == -1)
            modify("updateIdByPath",
                   sql("DELETE FROM tb_fullsavePath WHERE local_path='%s'", quoted(path).c_str()));
        else
            modify("updateIdByPath",
                   sql("UPDATE tb_fullsavePath SET local_id=%" PRId64 " WHERE local_path='%s'", localId,
                       quoted(path).c_str()));
        return 0;
    });
}

// Renames by file id, for selected and filtered paths alike. The id has to be a real one: -1 would
// match every path without an id. The statement fails if the new path is already stored in another
// row.
int FullsaveTaskDbImpl::updatePathById(const int64_t& localId, const std::wstring& path) {
    return run("updatePathById", true, [&] {
        modify("updatePathById", sql("UPDATE tb_fullsavePath SET local_path='%s' WHERE local_id=%" PRId64,
                                     quoted(path).c_str(), localId));
        return 0;
    });
}

// Looks among the selected paths only; an id that belongs to a filtered path gives kNoSuchRecord
// and leaves the output as it was.
int FullsaveTaskDbImpl::getSelectPathById(const int64_t& localId, std::wstring& path) {
    return run("getSelectPathById", true, [&] {
        CppSQLite3Query row = db_.execQuery(
            sql("SELECT local_path FROM tb_fullsavePath WHERE local_id=%" PRId64 " AND type=%d LIMIT 0,1",
                localId, 0)
                .c_str());
        if (row.eof()) return resultcode::kNoSuchRecord;
        path = utf8ToWString(row.getStringField(0));
        return 0;
    });
}

int FullsaveTaskDbImpl::getNextSelectPath(const std::set<int64_t>& ids, FullsaveLocalNode& node) {
    // Joined before run is entered, so lock_ is not held while the list is built.
    const std::string joined = Fullsave::joinIdSet(ids);
    return run("getNextSelectPath", true, [&] {
        // A folder's path is a prefix of the paths below it and sorts before them, so if both are
        // in the set the folder comes first.
        CppSQLite3Query row = db_.execQuery(sql("SELECT local_path, local_id FROM tb_fullsavePath WHERE "
                                                "type=%d AND local_id IN(%s) ORDER BY local_path "
                                                "LIMIT 0,1",
                                                0, joined.c_str())
                                                .c_str());
        if (row.eof()) return resultcode::kNoSuchRecord;
        // Only the path and the file id are set; the other fields of the node keep what the caller
        // put there.
        node.path = utf8ToWString(row.getStringField(0));
        node.local_id = row.getInt64Field(1);
        return 0;
    });
}

int FullsaveTaskDbImpl::updatePathInfo(const std::list<std::wstring>& addSelected,
                                       const std::list<std::wstring>& addFiltered,
                                       const std::set<std::wstring>& removeSelected,
                                       const std::set<std::wstring>& removeFiltered) {
    return run("updatePathInfo", true, [&] {
        Transaction transaction(db_);
        // Deletes come before inserts, so a path that changes from filtered to selected can be in
        // a remove set and an add list of the same call. The other way round, the insert would hit
        // the primary key. The delete goes by path alone, whatever the row's type.
        for (const auto* removed : {&removeSelected, &removeFiltered})
            for (const std::wstring& path : *removed)
                db_.execDML(
                    sql("DELETE FROM tb_fullsavePath WHERE local_path='%s'", quoted(path).c_str()).c_str());
        // New paths start with the default id -1 until updateIdByPath stores one. A path that is
        // listed twice or is still present fails the insert, and the deletes above are undone with
        // it.
        for (const std::wstring& path : addSelected)
            db_.execDML(
                sql("INSERT INTO tb_fullsavePath(local_path,type) VALUES('%s',%d)", quoted(path).c_str(), 0)
                    .c_str());
        for (const std::wstring& path : addFiltered)
            db_.execDML(
                sql("INSERT INTO tb_fullsavePath(local_path,type) VALUES('%s',%d)", quoted(path).c_str(), 1)
                    .c_str());
        transaction.commit();
        return 0;
    });
}

// Empties the path table only; the volume rows stay until updateVolumeInfo rewrites them.
int FullsaveTaskDbImpl::deleteAllPathInfo() {
    return run("deleteAllPathInfo", true, [&] {
        db_.execDML("DELETE FROM tb_fullsavePath");
        return 0;
    });
}

// Removes exactly this path, selected or filtered. Stored paths below it remain.
int FullsaveTaskDbImpl::deletePath(const std::wstring& path) {
    return run("deletePath", true, [&] {
        db_.execDML(sql("DELETE FROM tb_fullsavePath WHERE local_path='%s'", quoted(path).c_str()).c_str());
        return 0;
    });
}
