#pragma once
// The connection to the mail-link table (tb_outlook in the signed-in user's outlook.db) that both
// of its users keep: the client's transfer engine, which writes the share links, and the mail
// add-in, which writes and reads the rows from its own process. Both make the table with this one
// layout when it is absent (the layout is their contract), and every statement runs under one
// lock, a failure of the database layer logged and answered -9300. Header-only, so that the
// add-in compiles it against its own copy of the foundations.
#include <mutex>
#include <string>

#include "common/foundation/BoundSql.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/SqlSupport.h"
#include "common/foundation/Utility.h"

class OutlookTableStore {
public:
    explicit OutlookTableStore(std::wstring path) : path_(std::move(path)) {}

    ~OutlookTableStore() {
        try {
            db_.close();
        } catch (...) {
            // A destructor cannot report it; SQLite frees the connection whatever close says.
        }
    }

    OutlookTableStore(const OutlookTableStore&) = delete;
    OutlookTableStore& operator=(const OutlookTableStore&) = delete;

    // Opens the database (the file made when missing) and makes the table when absent.
    int create(const char* function) {
        if (path_.empty()) return resultcode::kInvalidArgument;
        return run(function, [&](CppSQLite3DB& db) {
            db.open(wstringToUtf8(path_).c_str());
            if (!db.tableExists("tb_outlook"))
                db.execDML(
                    "CREATE TABLE tb_outlook (emailId TEXT NOT NULL ,groupId TEXT PRIMARY KEY NOT NULL "
                    ",localpath TEXT NOT NULL ,shareLink TEXT DEFAULT '')");
            return int(resultcode::kOk);
        });
    }

    // A statement that changes rows, traced with the number of rows and its log text (where a
    // share link shows masked).
    int write(const char* function, const BoundSql& sql) {
        return run(function, [&](CppSQLite3DB& db) {
            const int rows = sql.execDML(db);
            CLogAssist::WriteLog(function, __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                                 "iModify:%d, sqlStr:%s", rows, sql.logText().c_str());
            return int(resultcode::kOk);
        });
    }

    // work(db) under the lock; what it answers, or -9300 when the database layer failed.
    template <class Work>
    int run(const char* function, Work work) {
        std::lock_guard<std::mutex> guard(lock_);
        try {
            return work(db_);
        } catch (const CppSQLite3Exception& e) {
            logSqlFailure(kModule, function, __LINE__, &e);
        } catch (...) {
            logSqlFailure(kModule, function, __LINE__, nullptr);
        }
        return resultcode::kSqlFailed;
    }

private:
    static constexpr const char* kModule = "OutlookTable";

    std::wstring path_;
    CppSQLite3DB db_;
    std::mutex lock_;
};
