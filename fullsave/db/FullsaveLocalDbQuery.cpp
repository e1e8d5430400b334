// Path and id queries of the local database.
#include <cinttypes>

#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "fullsave/db/TraceObject.h"

using Fullsave::sql;

// Loads the rows whose op_type has bit 2 set into two maps keyed by local_id, type 1 into files
// and type 0 into folders. Both maps are emptied before the first query, so entries of an earlier
// call never mix with the new ones.
int FullsaveLocalDbImpl::getExistNodes(std::map<int64_t, FullsaveExistFile>& files,
                                       std::map<int64_t, FullsaveExistFolder>& folders) {
    Fullsave::TraceObject trace(logModule_, "getExistNodes");
    files.clear();
    folders.clear();
    return guarded("getExistNodes", resultcode::kSqlFailed, [&] {
        // One hold covers both queries, so no method that takes this lock can change rows between
        // reading the files and reading the folders.
        std::lock_guard<std::mutex> hold(lock_);
        {
            CppSQLite3Query rows = db_.execQuery(
                "SELECT local_id, remote_id, op_type, local_parent, mtime, path FROM tb_LocalInfo WHERE type "
                "= 1 AND "
                "(op_type&2)=2");
            for (; !rows.eof(); rows.nextRow()) {
                FullsaveExistFile file;
                file.local_parent = rows.getInt64Field(3);
                file.mtime = rows.getInt64Field(4);
                file.path = utf8ToWString(rows.getStringField(5));
                // NULL is tested first so that a file without a stored remote_id keeps its own
                // op_type. A remote_id of exactly -1 makes the file a creation, whatever op_type
                // the row holds.
                const bool noCopy = !rows.fieldIsNull(1) && rows.getInt64Field(1) == -1;
                file.op = noCopy ? FullsaveOpType::kCreate : rows.getIntField(2, 0);
                // emplace keeps the entry already present, so of several rows with one local_id
                // the first one read wins.
                files.emplace(rows.getInt64Field(0), file);
            }
        }
        CppSQLite3Query rows = db_.execQuery(
            "SELECT local_id, op_type, local_parent, path FROM tb_LocalInfo WHERE type = 0 AND "
            "(op_type&2)=2");
        for (; !rows.eof(); rows.nextRow()) {
            FullsaveExistFolder folder;
            // Folders keep their stored op_type; the remote_id test made for files does not apply
            // to them.
            folder.op = rows.getIntField(1, 0);
            folder.local_parent = rows.getInt64Field(2);
            folder.path = utf8ToWString(rows.getStringField(3));
            folders.emplace(rows.getInt64Field(0), folder);
        }
        return 0;
    });
}

// Rows with bit 1 set in op_type are treated as missing: 8 is found, 9 gives kNoSuchRecord. In
// that case path keeps its old content. getPathByIdNew reads the same column without this
// condition.
int FullsaveLocalDbImpl::getPathById(const int64_t& localId, std::wstring& path) {
    return guarded("getPathById", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        CppSQLite3Query row = db_.execQuery(sql("SELECT path FROM tb_LocalInfo WHERE local_id=%" PRId64
                                                " AND (op_type&%d)=0 LIMIT 0,1",
                                                localId, 1)
                                                .c_str());
        if (row.eof()) return resultcode::kNoSuchRecord;
        path = utf8ToWString(row.getStringField(0));
        return 0;
    });
}

std::wstring FullsaveLocalDbImpl::getPathByIdNew(const int64_t& localId) {
    return guarded("getPathByIdNew", std::wstring(), [&] {
        std::lock_guard<std::mutex> hold(lock_);
        CppSQLite3Query row = db_.execQuery(
            sql("SELECT path FROM tb_LocalInfo WHERE local_id=%" PRId64 " LIMIT 0,1", localId).c_str());
        // An unknown id gives an empty string. The type is spelled out because the returns of a
        // lambda without a declared type must all have the same one.
        if (row.eof()) return std::wstring();
        return utf8ToWString(row.getStringField(0));
    });
}

// Gives -1 when no row has the id, and a stored remote_id of -1 reads the same to the caller.
int64_t FullsaveLocalDbImpl::getRemoteIdById(const int64_t& localId) {
    return guarded("getRemoteIdById", int64_t(-1), [&] {
        std::lock_guard<std::mutex> hold(lock_);
        CppSQLite3Query row = db_.execQuery(
            sql("SELECT remote_id FROM tb_LocalInfo WHERE local_id=%" PRId64 " LIMIT 0,1", localId).c_str());
        if (row.eof()) return int64_t(-1);
        // A NULL remote_id reads as 0, which keeps a known row without a remote id apart from the
        // -1 of an unknown one.
        return row.getInt64Field(0, 0);
    });
}

// Appends the direct children to nodes without clearing it, so the caller passes an empty list to
// get just this folder. Files (type 1) come before folders (type 0) because of type DESC. The TREE
// collation is not built into SQLite and has to be registered on the connection before this query
// runs.
int FullsaveLocalDbImpl::getSubNodes(const int64_t& parentId, std::list<FullsaveBaseNode>& nodes,
                                     bool& noSubFolder) {
    noSubFolder = true;
    return guarded("getSubNodes", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        CppSQLite3Query rows = db_.execQuery(sql("SELECT local_id, path, type FROM tb_LocalInfo WHERE "
                                                 "local_parent=%" PRId64 " ORDER BY type DESC, path "
                                                 "collate TREE ASC",
                                                 parentId)
                                                 .c_str());
        for (; !rows.eof(); rows.nextRow()) {
            FullsaveBaseNode node;
            node.local_id = rows.getInt64Field(0);
            node.path = utf8ToWString(rows.getStringField(1));
            node.type = rows.getIntField(2);
            if (node.type == 0) noSubFolder = false;
            nodes.push_back(node);
        }
        return 0;
    });
}

// Maps path to size for direct children without an error. op_type must equal kUpload exactly, so a
// row with a further bit is left out. The map is not cleared, and a path already in it keeps its
// old size.
int FullsaveLocalDbImpl::getSubFiles(const int64_t& folderId, std::map<std::wstring, int64_t>& files) {
    return guarded("getSubFiles", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        CppSQLite3Query rows = db_.execQuery(
            sql("SELECT path, size FROM tb_LocalInfo WHERE error_code=0 AND local_parent=%" PRId64
                " AND op_type=%d",
                folderId, FullsaveOpType::kUpload)
                .c_str());
        for (; !rows.eof(); rows.nextRow())
            files.emplace(utf8ToWString(rows.getStringField(0)), rows.getInt64Field(1));
        return 0;
    });
}

int FullsaveLocalDbImpl::changeSubFilesOp(const int64_t& folderId) {
    return guarded("changeSubFilesOp", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        // The two share queries and the UPDATE use this same condition, so the totals are
        // corrected for exactly the rows that are rewritten.
        const std::string where = sql("WHERE local_parent=%" PRId64 " AND type=%d AND (op_type&%d)=%d",
                                      folderId, 1, FullsaveOpType::kCheck, FullsaveOpType::kCheck);
        // The rows become plain waiting files: an excluded or unseen one among them starts to count.
        RowShare before = shareOfRows("SELECT op_type, error_code, size FROM tb_LocalInfo " + where);
        // The constant 8 takes the place of the stored op_type, which gives the share these rows
        // will have after the UPDATE. Both shares must be read before it, as it overwrites the
        // op_type that the condition and the first share depend on.
        RowShare after = shareOfRows("SELECT 8, error_code, size FROM tb_LocalInfo " + where);
        db_.execDML(("UPDATE tb_LocalInfo SET op_type=8 " + where).c_str());
        // Leaves just the difference, so no recount is needed: if three files match and one did
        // not count before, the count moves by 3-2=1.
        after -= before;
        applyShare(after);
        return 0;
    });
}
