#pragma once
// The my-shares and my-links cache's fixture, with an audit of the rows its rebuilds write.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/Utility.h"
#include "metastore/CacheMyShareImpl.h"
#include "metastore/tests/support/ShareCacheTest.h"

namespace sharecloud {

class MyShareCacheTest : public ShareCacheTest<CacheMyShareImpl> {
protected:
    MyShareCacheTest() : ShareCacheTest("cacheMyShare8.2.db") {}

    // From now on every row written or deleted in either table is recorded as
    // ("INSERT <table>" or "DELETE <table>", id).
    void audit() {
        cache();
        CppSQLite3DB db;
        db.open(dbPath().c_str());
        db.execDML("CREATE TABLE IF NOT EXISTS audit(what TEXT, id INTEGER)");
        db.execDML("DELETE FROM audit");
        for (const char* table : {"tb_MyShare_v4", "tb_MyLink_v4"}) {
            for (const char* op : {"INSERT", "DELETE"}) {
                const std::string row = std::string(op) == "INSERT" ? "new" : "old";
                db.execDML(
                    formatString("CREATE TRIGGER IF NOT EXISTS audit_%s_%s AFTER %s ON %s BEGIN INSERT INTO "
                                 "audit VALUES('%s %s', %s.id); END",
                                 table, op, op, table, op, table, row.c_str())
                        .c_str());
            }
        }
    }
    // What the audit recorded, in order.
    std::vector<std::pair<std::string, int64_t>> changes() {
        CppSQLite3DB db;
        db.open(dbPath().c_str());
        std::vector<std::pair<std::string, int64_t>> out;
        for (CppSQLite3Query q = db.execQuery("SELECT what, id FROM audit ORDER BY rowid"); !q.eof();
             q.nextRow())
            out.emplace_back(q.getStringField(0, ""), q.getInt64Field(1, 0));
        return out;
    }
    // The ids the audit recorded for "INSERT" or "DELETE", in either table.
    std::set<int64_t> audited(const char* op) {
        std::set<int64_t> out;
        const std::string prefix = std::string(op) + " ";
        for (const auto& change : changes())
            if (change.first.compare(0, prefix.size(), prefix) == 0) out.insert(change.second);
        return out;
    }
};

}  // namespace sharecloud
