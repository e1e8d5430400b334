// Node lookups of the local database: the scan position, the next row with work, single rows.
#include <cinttypes>
#include <vector>

#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"

using Fullsave::sql;

namespace {

// Columns error_code, local_parent, type, mtime, size, <column 5>, remote_id, op_type.
void readRow(CppSQLite3Query& row, FullsaveLocalNode& node) {
    // Column 5 is left out because the callers select different things there: getNodeByPath puts
    // local_id in it, getNodeById and getNodeByNode put path. They fill local_id and path
    // themselves, and a new SELECT that uses this helper has to keep the same column order.
    node.error_code = row.getIntField(0);
    node.local_parent = row.getInt64Field(1);
    node.type = row.getIntField(2);
    node.mtime = row.getInt64Field(3);
    node.size = row.getInt64Field(4);
    node.remote_id = row.getInt64Field(6);
    node.op_type = row.getIntField(7);
}

}  // namespace

// Tells a resumed scan where to go on. addNodes replaces the ids in tb_ScanningInfo in the same
// transaction as its rows, so the list matches the last committed batch. With 5 and 9 stored, and
// folders 9 and 12 directly below 5, listing becomes {5, 9} and subFolders {12}.
int FullsaveLocalDbImpl::getBrokenPoint(std::set<int64_t>& listing, std::set<int64_t>& subFolders) {
    listing.clear();
    subFolders.clear();
    return guarded("getBrokenPoint", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        std::string ids;
        {
            CppSQLite3Query rows = db_.execQuery("SELECT local_id FROM tb_ScanningInfo");
            for (; !rows.eof(); rows.nextRow()) {
                const int64_t id = rows.getInt64Field(0);
                listing.insert(id);
                ids += int64ToText(id) + ",";
            }
        }
        // An empty table ends here with both sets empty and result 0, since there is no list to
        // put into the IN clauses.
        if (!ids.empty()) {
            // The loop leaves a comma after the last id, and "5,9," would be a syntax error inside
            // IN (...).
            ids.pop_back();
            CppSQLite3Query rows = db_.execQuery(sql("SELECT local_id FROM tb_LocalInfo WHERE type=%d AND "
                                                     "local_parent IN (%s) AND local_id NOT IN (%s)",
                                                     0, ids.c_str(), ids.c_str())
                                                     .c_str());
            for (; !rows.eof(); rows.nextRow()) subFolders.insert(rows.getInt64Field(0));
        }
        return 0;
    });
}

// Reads one row and marks nothing, so a row can come back on the next call until its op_type or
// error_code is changed in the table.
int FullsaveLocalDbImpl::getNextNode(FullsaveLocalNode& node) {
    // No lock: the processing thread must not wait for a long batch of the scan's writer.
    return guarded("getNextNode", resultcode::kSqlFailed, [&] {
        // Rows that were not moved first, so that creations, uploads and renames come before moves.
        for (int skipped : {67, 3}) {
            // Both passes want op_type of at least 8 with bits 1, 2 and 4 clear; the mask 67
            // (64+2+1) also refuses bit 64, the mask 3 lets it in. An op_type of 72 (64+8) fails
            // the first pass because 72&67 is 64, and passes the second. An op_type of 12 (8+4)
            // fails both. There is no ORDER BY, so the order among matching rows is not defined.
            CppSQLite3Query row = db_.execQuery(
                sql("SELECT local_id, local_parent, type, mtime, size, path, remote_id, op_type FROM "
                    "tb_LocalInfo "
                    "WHERE error_code=0 AND op_type>=%d AND (op_type&%d)=0 AND (op_type&%d)=0 LIMIT 0,1",
                    8, skipped, 4)
                    .c_str());
            // The first pass found nothing, so the second mask is tried; after both, node is still
            // untouched and the result is kNoSuchRecord.
            if (row.eof()) continue;
            node.local_id = row.getInt64Field(0);
            node.local_parent = row.getInt64Field(1);
            node.type = row.getIntField(2);
            node.mtime = row.getInt64Field(3);
            node.size = row.getInt64Field(4);
            node.path = utf8ToWString(row.getStringField(5));
            node.remote_id = row.getInt64Field(6);
            node.op_type = row.getIntField(7);
            // The WHERE clause already demands 0 and the column is not selected, so it is set here
            // in case the caller reuses a node that holds an older error.
            node.error_code = 0;
            return 0;
        }
        return resultcode::kNoSuchRecord;
    });
}

// Filters on nothing but the id, so rows come back whatever their op_type or error_code. Where
// several rows share the id, one of them is taken; getNodeByNode is the lookup that chooses
// between them.
int FullsaveLocalDbImpl::getNodeById(const int64_t& localId, FullsaveLocalNode& node) {
    return guarded("getNodeById", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        CppSQLite3Query row = db_.execQuery(sql("SELECT error_code, local_parent, type, mtime, size, path, "
                                                "remote_id, op_type FROM tb_LocalInfo "
                                                "WHERE local_id=%" PRId64 " LIMIT 0,1",
                                                localId)
                                                .c_str());
        if (row.eof()) return resultcode::kNoSuchRecord;
        readRow(row, node);
        node.local_id = localId;
        node.path = utf8ToWString(row.getStringField(5));
        return 0;
    });
}

int FullsaveLocalDbImpl::getNodeByPath(const std::wstring& path, FullsaveLocalNode& node) {
    return guarded("getNodeByPath", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        CppSQLite3Query row = db_.execQuery(sql("SELECT error_code, local_parent, type, mtime, size, "
                                                "local_id, remote_id, op_type FROM tb_LocalInfo "
                                                "WHERE path='%s' LIMIT 0,1",
                                                CppSQLiteUtility::formatSqlStr(path).c_str())
                                                .c_str());
        if (row.eof()) return resultcode::kNoSuchRecord;
        readRow(row, node);
        // This query carries local_id in column 5, as the path is already known from the argument.
        node.local_id = row.getInt64Field(5);
        node.path = path;
        return 0;
    });
}

// Chooses among rows with the same local_id: first one whose parent and path both match the key,
// then one whose parent matches, then the first row read. For a key with parent 3 and path C:\a,
// the rows (parent 4, C:\b) and (parent 3, C:\c) give the second.
int FullsaveLocalDbImpl::getNodeByNode(const FullsaveLocalNode& key, FullsaveLocalNode& node) {
    return guarded("getNodeByNode", resultcode::kSqlFailed, [&] {
        std::lock_guard<std::mutex> hold(lock_);
        CppSQLite3Query rows = db_.execQuery(sql("SELECT error_code, local_parent, type, mtime, size, path, "
                                                 "remote_id, op_type FROM tb_LocalInfo "
                                                 "WHERE local_id=%" PRId64,
                                                 key.local_id)
                                                 .c_str());
        // Also guarantees that others is not empty when front() is reached below, because a row
        // that does not return at once is stored there.
        if (rows.eof()) return resultcode::kNoSuchRecord;
        std::vector<FullsaveLocalNode> others;
        for (; !rows.eof(); rows.nextRow()) {
            FullsaveLocalNode row;
            readRow(rows, row);
            row.local_id = key.local_id;
            row.path = utf8ToWString(rows.getStringField(5));
            if (row.local_parent == key.local_parent && row.path == key.path) {
                node = row;
                return 0;
            }
            others.push_back(row);
        }
        for (const FullsaveLocalNode& row : others)
            if (row.local_parent == key.local_parent) {
                node = row;
                return 0;
            }
        node = others.front();
        return 0;
    });
}
