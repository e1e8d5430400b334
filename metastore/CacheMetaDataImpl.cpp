/*
 * Keeps folder listings in one SQLite table, a row per item with its parent's id, and serves pages
 * and local changes from it. The constructor opens the file and sets ready_ once the table is
 * there; the reads and writes take mutex_ and then test ready_ before touching db_. Writes go
 * through modify, and those that add, remove or move an item also adjust the stored child count,
 * which listPage corrects when a page proves it too low. Later pages of a folder come from
 * sorted_, a remembered list of ids that is dropped as soon as the database has changed.
 */
#include "metastore/CacheMetaDataImpl.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <new>
#include <unordered_map>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/SqlSupport.h"
#include "common/foundation/Utility.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/UserContext.h"
#include "metastore/CacheMetaDataSupport.h"
#include "metastore/CacheMgr.h"
#include "metastore/TraceObject.h"

using resultcode::kInvalidArgument;
using resultcode::kSqlFailed;

namespace cachemetadata {

const char* const kModule = "CacheMetaData";
const char* const kTable = "tb_CMD_v3";

std::string function(const char* operation) { return std::string("CacheMetaDataImpl::") + operation; }

// The leading :: picks the global function; inside this namespace the shorter overload would hide
// it.
void logSqlFailure(const char* operation, int line, const CppSQLite3Exception& e) {
    ::logSqlFailure(kModule, function(operation), line, &e);
}

// readRow reads these columns by position, so a change in the order or number here needs the same
// change there. The two lists differ in the tenth column, index 9: the modifier's name or the
// modifier's id.
const char* rowColumns(Modifier modifier) {
    return modifier == Modifier::Name
               ? "id, parent, type, name, size, mtime, version, flags, status, mname, extraType, ownerId, "
                 "fileLockedStatus, secretLevelId, expiredDate, expiredSecretLevelId, author, setAuthor, "
                 "permsion"
               : "id, parent, type, name, size, mtime, version, flags, status, mid, extraType, ownerId, "
                 "fileLockedStatus, secretLevelId, expiredDate ,expiredSecretLevelId, author ,setAuthor "
                 ",permsion";
}

// Expects a row selected with rowColumns of the same modifier. The second arguments are the values
// used for NULL columns, and only one of menderName and modifiedBy is filled; the other keeps what
// info held.
void readRow(CppSQLite3Query& q, FILE_DIR_INFO& info, Modifier modifier) {
    info.id = q.getInt64Field(0, -1);
    info.parent = q.getInt64Field(1, -1);
    info.type = q.getIntField(2, 1);
    info.name = utf8ToWString(q.getStringField(3, ""));
    info.size = q.getInt64Field(4, 0);
    info.modifiedAt = q.getInt64Field(5, 0);
    info.versions = q.getIntField(6, 0);
    info.flags = q.getIntField(7, 0);
    info.status = q.getIntField(8, 0);
    if (modifier == Modifier::Name)
        info.menderName = utf8ToWString(q.getStringField(9, ""));
    else
        info.modifiedBy = q.getInt64Field(9, 0);
    info.extraType = utf8ToWString(q.getStringField(10, ""));
    info.ownedBy = q.getInt64Field(11, 0);
    info.fileLockedStatus = q.getIntField(12, 0);
    info.secretLevelId = q.getInt64Field(13, 0);
    info.expiredDate = q.getInt64Field(14, 0);
    info.expiredSecretLevelId = q.getInt64Field(15, 0);
    info.author = q.getIntField(16, 1);
    info.setAuthor = q.getIntField(17, 0);
    // Stored sign-extended; the mask is its low 32 bits.
    info.permission = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(q.getInt64Field(18, 0))));
}

// The null exception tells the logger that there is no SQLite error to print, as in the catch
// (...) branches.
void logUnknownFailure(const char* operation, int line) {
    ::logSqlFailure(kModule, function(operation), line, nullptr);
}

}  // namespace cachemetadata

using namespace cachemetadata;

namespace {

const char* const kDbFile = "cacheMetaData8.2.db";

// Every column of the table: the only fields a page may be ordered by.
const char* const kColumns[] = {"id",
                                "parent",
                                "type",
                                "name",
                                "size",
                                "version",
                                "count",
                                "flags",
                                "status",
                                "typeStr",
                                "mid",
                                "mname",
                                "mtime",
                                "extraType",
                                "ownerId",
                                "fileLockedStatus",
                                "secretLevelId",
                                "expiredDate",
                                "expiredSecretLevelId",
                                "author",
                                "setAuthor",
                                "permsion"};

// The statements are formatted with %lld, which takes a long long; int64_t may be a different type
// of the same width.
long long num(int64_t value) { return static_cast<long long>(value); }

std::string upper(std::string text) {
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

// Null covers only a failed allocation of the object. A database that cannot be opened still gives
// a cache, whose ready_ stays false.
CacheMetaData* CacheMetaData::create(UserContext* context, const std::wstring& folder, bool ownFiles) {
    return new (std::nothrow) CacheMetaDataImpl(context, folder, ownFiles);
}

// ownerKind_ is 0 for the user's own files and 4 for other owners: flushFileInfo passes changes to
// the my-shares cache only for 0, and saveCreate looks up the modifier's name only for 4. The two
// folders start with id -1, which the listing calls refuse as a folder.
CacheMetaDataImpl::CacheMetaDataImpl(UserContext* context, const std::wstring& folder, bool ownFiles)
    : context_(context), ready_(false), ownerKind_(ownFiles ? 0 : 4) {
    createCMDTable(folder);
    inProgress_.id = -1;
    pending_.id = -1;
}

CacheMetaDataImpl::~CacheMetaDataImpl() {
    // The worker is stopped and joined before db_ is closed, so the connection outlasts the
    // thread. The two steps have separate try blocks so that a failed join does not skip the
    // close, and no exception leaves the destructor.
    try {
        worker_.interrupt();
        if (worker_.joinable()) worker_.join();
    } catch (...) {
        // The worker has ended or cannot be waited for; the cache goes in any case.
    }
    try {
        db_.close();
    } catch (...) {
        // A destructor cannot report it; SQLite frees the connection whatever close says.
    }
}

// --- Opening --------------------------------------------------------------------------------------

void CacheMetaDataImpl::createCMDTable(const std::wstring& folder) {
    // Any exception in here skips the assignment to ready_, and later calls then return without
    // using the database.
    try {
        createOwnerOnlyDirectories(folder);
        db_.open(wstringToUtf8(folder + L"\\" + utf8ToWString(kDbFile)).c_str());
        if (!db_.tableExists(kTable)) {
            // The default of -1 for count means that the folder's children were never counted;
            // addCount leaves such a row alone. The arguments follow the placeholders strictly,
            // each column name followed by its default where the text has a %d.
            db_.execDML(formatString(
                            "CREATE TABLE %s ( %s INTEGER PRIMARY KEY NOT NULL,\t%s INTEGER NOT NULL, %s INTEGER NOT "
                            "NULL, %s VARCHAR, %s INTEGER DEFAULT %d, %s INTEGER DEFAULT %d, %s INTEGER DEFAULT %d, "
                            "%s INTEGER DEFAULT %d,%s INTEGER DEFAULT %d, %s VARCHAR, %s INTEGER DEFAULT %d, %s "
                            "VARCHAR, %s INTEGER DEFAULT %d,%s VARCHAR, %s INTEGER DEFAULT %d,%s INTEGER DEFAULT "
                            "%d,%s INTEGER DEFAULT %d, %s INTEGER DEFAULT %d, %s INTEGER DEFAULT %d, %s INTEGER "
                            "DEFAULT %d,%s INTEGER DEFAULT %d, %s INTEGER DEFAULT %d);",
                            kTable, "id", "parent", "type", "name", "size", 0, "version", 1, "count", -1, "flags", 0,
                            "status", 0, "typeStr", "mid", 0, "mname", "mtime", 0, "extraType", "ownerId", -1,
                            "fileLockedStatus", 0, "secretLevelId", -1, "expiredDate", -1, "expiredSecretLevelId",
                            -1, "author", 1, "setAuthor", 0, "permsion", 0)
                            .c_str());
            db_.execDML(formatString("CREATE INDEX %s ON %s(%s);", "tb_CMD_idx1", kTable, "id").c_str());
            db_.execDML(formatString("CREATE INDEX %s ON %s(%s);", "tb_CMD_idx2", kTable, "parent").c_str());
            createRoot();
        }
        // Set last, so that a table without its indexes or root row from a creation that failed
        // midway is not used by this object.
        ready_ = true;
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure("createCMDTable", __LINE__, e);
    } catch (...) {
        logUnknownFailure("createCMDTable", __LINE__);
    }
}

// Gives folder 0 a row of its own, type 0 with parent -1. Child counts live in the folder's row,
// so without it the counts of the top level would have nowhere to go.
void CacheMetaDataImpl::createRoot() {
    db_.execDML(
        formatString("REPLACE INTO %s (%s,%s,%s) VALUES (%d,%d,%d)", kTable, "id", "parent", "type", 0, -1, 0).c_str());
}

// --- Statements -----------------------------------------------------------------------------------

bool CacheMetaDataImpl::makeOrder(const PageParam& page, std::string& clause) {
    // Sorts by name ascending when the page asks for no order; of several requested orders only
    // the last one counts.
    std::string field = "name";
    std::string direction = " asc";
    if (!page.order.empty()) {
        const OrderParam& last = page.order.back();
        const char* column = nullptr;
        // Field and direction become part of the SQL text, so they must match known words: the
        // field exactly as spelled in kColumns, the direction in any letter case. Anything else
        // makes listPage return kInvalidArgument.
        for (const char* name : kColumns)
            if (last.field == name) column = name;
        const std::string asked = upper(last.direction);
        if (!column || (asked != "ASC" && asked != "DESC")) return false;
        field = column;
        direction = last.direction;
    }
    // These two keys come before the requested one, so folders (type 0) stay ahead of files within
    // the same extraType whatever the direction. Field size with direction desc gives "ORDER BY
    // extraType DESC, type ASC, size desc".
    clause = std::string("ORDER BY ") + "extraType" + " DESC, " + "type" + " ASC, ";
    // PINYIN is not one of SQLite's built-in collations; a connection on which it is not
    // registered fails the query.
    if (field == "name")
        clause += field + " collate PINYIN " + direction;
    else
        clause += field + " " + direction;
    return true;
}

// Names every column except count, and REPLACE deletes the old row first, so a rewritten folder
// row goes back to count -1 until listPage counts it again. Text values pass through formatSqlStr
// because they stand between quotes in the statement, and typeStr is derived from the extension of
// the name.
std::string CacheMetaDataImpl::replaceStatement(const FILE_DIR_INFO& info, const std::wstring& modifierName) {
    return formatString(
        "REPLACE INTO %s (%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s) VALUES "
        "(%lld,%lld,%d,'%s',%lld,%lld,%d,%d,%d,'%s',%lld,'%s','%s',%lld,%d ,%lld, %lld, %lld, %d,%d,%lld)",
        kTable, "id", "parent", "type", "name", "size", "mtime", "version", "flags", "status", "typeStr", "mid",
        "mname", "extraType", "ownerId", "fileLockedStatus", "secretLevelId", "expiredDate", "expiredSecretLevelId",
        "author", "setAuthor", "permsion", num(info.id), num(info.parent), info.type,
        CppSQLiteUtility::formatSqlStr(info.name).c_str(), num(info.size), num(info.modifiedAt), info.versions,
        info.flags, info.status, CppSQLiteUtility::formatSqlStr(getFileExtension(info.name)).c_str(),
        num(info.modifiedBy), CppSQLiteUtility::formatSqlStr(modifierName).c_str(),
        CppSQLiteUtility::formatSqlStr(info.extraType).c_str(), num(info.ownedBy), info.fileLockedStatus,
        num(info.secretLevelId), num(info.expiredDate), num(info.expiredSecretLevelId), info.author, info.setAuthor,
        static_cast<long long>(info.permission));
}

// Runs one changing statement and logs it with the number of rows it touched. It throws on
// failure, before the log line, so callers need their own catch; they also hold mutex_ already.
int CacheMetaDataImpl::modify(const char* operation, const std::string& sql) {
    const int changed = db_.execDML(sql.c_str());
    CLogAssist::WriteLog(function(operation), __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                         "iModify:%d, sqlStr:%s", changed, sql.c_str());
    return changed;
}

// --- Local reads ----------------------------------------------------------------------------------

int CacheMetaDataImpl::listPage(int64_t folderId, std::list<FILE_DIR_INFO>& out, const PageParam& page,
                                int64_t& count) {
    Metastore::TraceObject trace(kModule, formatString("listPage id:%lld", num(folderId)));
    // The root row has parent -1, so a listing of folder -1 would return the root as a child.
    if (folderId == -1) return kInvalidArgument;
    std::string order;
    if (!makeOrder(page, order)) return kInvalidArgument;
    // Limit 0 leaves the clause empty and lists the whole folder, ignoring the offset; offset 100
    // with limit 50 gives "LIMIT 100, 50".
    std::string limit;
    if (page.limit != 0)
        limit = formatString("LIMIT %lld, %u", num(page.offset), static_cast<unsigned>(page.limit));
    // Raised before blocking on mutex_ and lowered once it is held, so the number covers just the
    // pages still waiting for the lock.
    ++pagesWaiting_;
    boost::mutex::scoped_lock lock(mutex_);
    --pagesWaiting_;
    if (!ready_) return kSqlFailed;
    try {
        {
            // The inner block ends this query before the next one starts. A folder without a row
            // leaves count as the caller set it, and one never counted gives -1.
            CppSQLite3Query q = db_.execQuery(
                formatString("SELECT %s FROM %s WHERE %s = %lld LIMIT 0, 1", "count", kTable, "id", num(folderId))
                    .c_str());
            if (!q.eof()) count = q.getInt64Field(0, -1);
        }
        std::list<FILE_DIR_INFO> rows;
        // False means that the page was not served from the remembered order and SQL has to sort
        // and cut it.
        if (!pageOfSortedChildren(folderId, order, page, rows)) {
            CppSQLite3Query q = db_.execQuery(formatString("SELECT %s FROM %s WHERE %s = %lld %s %s",
                                                           rowColumns(Modifier::Name), kTable, "parent",
                                                           num(folderId), order.c_str(), limit.c_str())
                                                  .c_str());
            for (; !q.eof(); q.nextRow()) {
                rows.push_back(FILE_DIR_INFO());
                readRow(q, rows.back(), Modifier::Name);
            }
        }
        // A page at an offset proves that many children before it; records the caller's list held
        // already belong to no page of this folder and never count.
        const int64_t seen = rows.empty() ? 0 : (page.limit != 0 ? page.offset : 0) + static_cast<int64_t>(rows.size());
        // splice moves the nodes and leaves rows empty, which is why seen is worked out before it.
        out.splice(out.end(), rows);
        // With offset 100 and 20 rows, seen is 120, so a stored count of 80 must be wrong and the
        // children are counted afresh. An empty page proves nothing and leaves the count alone.
        if (seen > 0 && count < seen) {
            count = db_.execScalar(
                formatString("SELECT COUNT(1) FROM %s WHERE %s = %lld", kTable, "parent", num(folderId)).c_str());
            // updateCount catches its own failures, so the page still succeeds with the fresh
            // count. When it changes the row it also raises total_changes(), so a remembered order
            // no longer matches and the next later page sorts again.
            updateCount(folderId, count);
            CLogAssist::WriteLog(function("listPage"), __LINE__, kModule, loglevel::kError, resultcode::kOk,
                                 "listPage count error. id:%lld, cnt:%lld", num(folderId), num(count));
        }
        return 0;
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure("listPage", __LINE__, e);
    } catch (...) {
        logUnknownFailure("listPage", __LINE__);
    }
    return kSqlFailed;
}

bool CacheMetaDataImpl::pageOfSortedChildren(int64_t folderId, const std::string& order,
                                             const PageParam& page, std::list<FILE_DIR_INFO>& rows) {
    // A whole listing and a slice SQL reads in its own way (a negative offset or limit) stay SQL's.
    if (page.limit <= 0 || page.offset < 0) return false;
    // Two counters are needed to notice every write: total_changes() moves with the changes of
    // this connection, data_version with commits made by other connections.
    int64_t changes = 0;
    int64_t dataVersion = 0;
    {
        CppSQLite3Query q = db_.execQuery("SELECT total_changes()");
        if (!q.eof()) changes = q.getInt64Field(0, 0);
    }
    {
        CppSQLite3Query q = db_.execQuery("PRAGMA data_version");
        if (!q.eof()) dataVersion = q.getInt64Field(0, 0);
    }
    // The order clause belongs to the key as well, since the same folder sorted by another field
    // has its ids in another sequence.
    const bool valid = sorted_.folder == folderId && sorted_.order == order && sorted_.changes == changes &&
                       sorted_.dataVersion == dataVersion;
    if (!valid) {
        // The first page alone costs SQL no more than the sort would: many folders are shown no
        // further.
        if (page.offset == 0) return false;
        // Emptied before the query, which may throw; the fields are filled only after all ids are
        // read, so a half-read list is never kept.
        sorted_ = SortedChildren();
        std::vector<int64_t> ids;
        // Ties go by id, as the sort of a limited query leaves them (it keeps the rows in the
        // order the parent's index gives them, which is the id's).
        CppSQLite3Query q = db_.execQuery(formatString("SELECT %s FROM %s WHERE %s = %lld %s, %s ASC", "id",
                                                       kTable, "parent", num(folderId), order.c_str(), "id")
                                              .c_str());
        for (; !q.eof(); q.nextRow()) ids.push_back(q.getInt64Field(0, -1));
        sorted_.folder = folderId;
        sorted_.order = order;
        // These values were read before the ids. If another connection commits in between, the
        // stored data_version is already out of date and the next page rebuilds the list.
        sorted_.changes = changes;
        sorted_.dataVersion = dataVersion;
        sorted_.ids.swap(ids);
    }
    // The offset is clamped to the list: with 120 ids, offset 100 and limit 50 give positions 100
    // up to but not including 120.
    const size_t begin =
        static_cast<size_t>(std::min<int64_t>(page.offset, static_cast<int64_t>(sorted_.ids.size())));
    const size_t end = std::min(sorted_.ids.size(), begin + static_cast<size_t>(page.limit));
    // A page past the end is a finished, empty answer; false would send the caller to SQL for the
    // same result.
    if (begin == end) return true;
    // The IN query returns rows in no promised order, so each id is mapped to its position within
    // the page; position 100 of the list becomes slot 0 when the page begins at 100.
    std::unordered_map<int64_t, size_t> place;
    std::string ids;
    for (size_t i = begin; i < end; ++i) {
        place.emplace(sorted_.ids[i], i - begin);
        if (!ids.empty()) ids += ",";
        ids += std::to_string(sorted_.ids[i]);
    }
    std::vector<FILE_DIR_INFO> slots(end - begin);
    std::vector<bool> filled(end - begin, false);
    // By the ids alone, which SQLite looks up one by one; the parent is checked here, since a term
    // on it could send the query through the parent's index over every child.
    CppSQLite3Query q = db_.execQuery(formatString("SELECT %s FROM %s WHERE %s IN (%s)",
                                                   rowColumns(Modifier::Name), kTable, "id", ids.c_str())
                                          .c_str());
    for (; !q.eof(); q.nextRow()) {
        FILE_DIR_INFO row;
        readRow(q, row, Modifier::Name);
        auto at = place.find(row.id);
        // Another connection may have moved or deleted an item after the ids were checked. Its
        // slot then stays unfilled and the loop below skips it, which makes the page shorter than
        // asked.
        if (at == place.end() || row.parent != folderId) continue;
        slots[at->second] = std::move(row);
        filled[at->second] = true;
    }
    for (size_t i = 0; i < slots.size(); ++i)
        if (filled[i]) rows.push_back(std::move(slots[i]));
    return true;
}

// Adds to the caller's set without clearing it, and a failure midway leaves the ids read so far in
// it.
int CacheMetaDataImpl::getAllFileId(int64_t folderId, std::set<int64_t>& ids) {
    if (folderId == -1) return kInvalidArgument;
    boost::mutex::scoped_lock lock(mutex_);
    if (!ready_) return kSqlFailed;
    try {
        CppSQLite3Query q = db_.execQuery(
            formatString("SELECT %s FROM %s WHERE %s = %lld", "id", kTable, "parent", num(folderId)).c_str());
        for (; !q.eof(); q.nextRow()) ids.insert(q.getInt64Field(0, -1));
        return 0;
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure("getAllFileId", __LINE__, e);
    } catch (...) {
        logUnknownFailure("getAllFileId", __LINE__);
    }
    return kSqlFailed;
}

// --- Local writes ---------------------------------------------------------------------------------

int CacheMetaDataImpl::flushFileInfo(const Path& item) {
    if (!context_) return 0;
    SyncFileSystemMgr* files = context_->getSyncFileSystemMgr();
    if (!files) return 0;
    FILE_DIR_INFO info;
    // Type 0 is a folder and any other type is asked for as a file.
    const int32_t kind = item.type != 0 ? SyncFileSystemMgr::REMOTE_FILE : SyncFileSystemMgr::REMOTE_FOLDER;
    if (files->getProperty(item, info, kind) != 0) return 0;
    // The user cache may ask the server for a name, and the my-shares cache may list paths: neither
    // happens while this cache's lock is held.
    CacheMgr* manager = CacheMgr::getInstance(context_);
    // Without a manager the row is written with an empty modifier name.
    const std::wstring modifier =
        manager ? utf8ToWString(manager->getUserName(item.ownerId, info.modifiedBy)) : std::wstring();
    {
        boost::mutex::scoped_lock lock(mutex_);
        if (!ready_) return 0;
        try {
            modify("flushFileInfo", replaceStatement(info, modifier));
            // Noted under the same lock as the write and only after it succeeded, so the list
            // holds no id whose row was not rewritten.
            flushedIds_.push_back(info.id);
        } catch (const CppSQLite3Exception& e) {
            logSqlFailure("flushFileInfo", __LINE__, e);
            return 0;
        } catch (...) {
            logUnknownFailure("flushFileInfo", __LINE__);
            return 0;
        }
    }
    // Stands outside the locked block on purpose, and is reached only when the row was written,
    // since both handlers return before it.
    if (ownerKind_ == 0 && manager) manager->flushMyShare(info);
    return 0;
}

int CacheMetaDataImpl::saveCreate(int64_t ownerId, const FILE_DIR_INFO& info) {
    std::wstring modifier;
    // The name lookup has to stay ahead of the lock, as in flushFileInfo. For the user's own files
    // the row gets an empty modifier name.
    if (ownerKind_ == 4) {
        CacheMgr* manager = CacheMgr::getInstance(context_);
        if (manager) modifier = utf8ToWString(manager->getUserName(ownerId, info.modifiedBy));
    }
    boost::mutex::scoped_lock lock(mutex_);
    if (!ready_) return kSqlFailed;
    try {
        modify("saveCreate", replaceStatement(info, modifier));
        // addCount handles its own failure, so the new row stays and 0 is returned even if the
        // count could not be changed; listPage repairs a count that is too low.
        addCount(info.parent, 1);
        return 0;
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure("saveCreate", __LINE__, e);
    } catch (...) {
        logUnknownFailure("saveCreate", __LINE__);
    }
    return kSqlFailed;
}

int CacheMetaDataImpl::saveDelete(const Path& item) {
    boost::mutex::scoped_lock lock(mutex_);
    if (!ready_) return kSqlFailed;
    try {
        // Removes only the item's own row; rows that name the item as their parent are not
        // touched.
        modify("saveDelete", formatString("DELETE FROM %s WHERE %s=%lld", kTable, "id", num(item.id)));
        // The folder to lower is taken from the caller's path and not from the deleted row, so
        // parentId must be the folder the item was cached in.
        addCount(item.parentId, -1);
        return 0;
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure("saveDelete", __LINE__, e);
    } catch (...) {
        logUnknownFailure("saveDelete", __LINE__);
    }
    return kSqlFailed;
}

int CacheMetaDataImpl::saveParent(const Path& item, const Path& newParent) {
    boost::mutex::scoped_lock lock(mutex_);
    if (!ready_) return kSqlFailed;
    try {
        modify("saveParent", formatString("UPDATE %s SET %s=%lld WHERE %s=%lld", kTable, "parent",
                                          num(newParent.id), "id", num(item.id)));
        // item.parentId must still be the old folder. Moving an item from a folder counted 5 to
        // one counted 2 leaves 4 and 3, while a folder at -1 stays at -1.
        addCount(item.parentId, -1);
        addCount(newParent.id, 1);
        return 0;
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure("saveParent", __LINE__, e);
    } catch (...) {
        logUnknownFailure("saveParent", __LINE__);
    }
    return kSqlFailed;
}

int CacheMetaDataImpl::saveName(const Path& item, const std::wstring& name) {
    boost::mutex::scoped_lock lock(mutex_);
    if (!ready_) return kSqlFailed;
    try {
        // Changes no count, but the update raises total_changes(), so a remembered order by name
        // is not used again after a rename.
        modify("saveName", formatString("UPDATE %s SET %s='%s' WHERE %s=%lld", kTable, "name",
                                        CppSQLiteUtility::formatSqlStr(name).c_str(), "id", num(item.id)));
        return 0;
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure("saveName", __LINE__, e);
    } catch (...) {
        logUnknownFailure("saveName", __LINE__);
    }
    return kSqlFailed;
}

// --- Counts ---------------------------------------------------------------------------------------

int CacheMetaDataImpl::addCount(int64_t folderId, int32_t delta) {
    // Takes no lock, because the callers hold mutex_ and a boost::mutex locked twice by one thread
    // would deadlock. A delta of -1 is written as "count=count+-1", which SQL reads as a
    // subtraction.
    try {
        // A folder never counted (-1) stays so: a local change does not make its count known.
        modify("addCount", formatString("UPDATE %s SET %s=%s+%d WHERE %s=%lld AND %s>=0", kTable, "count", "count",
                                        delta, "id", num(folderId), "count"));
        return 0;
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure("addCount", __LINE__, e);
    } catch (...) {
        logUnknownFailure("addCount", __LINE__);
    }
    return kSqlFailed;
}

int CacheMetaDataImpl::updateCount(int64_t folderId, int64_t count) {
    // Sets the count outright, also for a folder still at -1, which addCount passes over. Like
    // addCount it relies on the caller's lock and turns exceptions into a return code.
    try {
        modify("updateCount",
               formatString("UPDATE %s SET %s=%lld WHERE %s=%lld", kTable, "count", num(count), "id", num(folderId)));
        return 0;
    } catch (const CppSQLite3Exception& e) {
        logSqlFailure("updateCount", __LINE__, e);
    } catch (...) {
        logUnknownFailure("updateCount", __LINE__);
    }
    return kSqlFailed;
}
