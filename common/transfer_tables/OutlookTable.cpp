#include "common/transfer_tables/OutlookTable.h"

#include <mutex>
#include <new>

#include "common/foundation/BoundSql.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/transfer_tables/TransTableSupport.h"

namespace {
const char kModule[] = "OutlookTable";
}

class OutlookTable::Impl {
public:
    explicit Impl(const std::wstring& path) : path_(path) {}

    ~Impl() {
        try {
            db_.close();
        } catch (...) {
            // A destructor cannot report it; SQLite frees the connection whatever close says.
        }
    }

    int create() {
        if (path_.empty()) return resultcode::kInvalidArgument;
        try {
            db_.open(wstringToUtf8(path_).c_str());
            if (db_.tableExists("tb_outlook")) return resultcode::kOk;
            // The add-in makes the same table with the same statement.
            db_.execDML(
                "CREATE TABLE tb_outlook (emailId TEXT NOT NULL ,groupId TEXT PRIMARY KEY NOT NULL "
                ",localpath TEXT "
                "NOT NULL ,shareLink TEXT DEFAULT '')");
            return resultcode::kOk;
        } catch (const CppSQLite3Exception& e) {
            logSqlFailure(kModule, "OutlookTable::Impl::create", __LINE__, &e);
        } catch (...) {
            logSqlFailure(kModule, "OutlookTable::Impl::create", __LINE__, nullptr);
        }
        return resultcode::kSqlFailed;
    }

    int updateShareLink(const std::wstring& groupId, const std::wstring& shareLink) {
        static const char kFunction[] = "OutlookTable::Impl::updateShareLink";
        std::lock_guard<std::mutex> guard(lock_);
        BoundSql sql("UPDATE tb_outlook SET shareLink=");
        sql.maskedText(shareLink, TransTables::maskShareLink(shareLink)).sql(" WHERE groupId=").text(groupId);
        try {
            const int rows = sql.execDML(db_);
            CLogAssist::WriteLog(kFunction, __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                                 "iModify:%d, sqlStr:%s", rows, sql.logText().c_str());
            return resultcode::kOk;
        } catch (const CppSQLite3Exception& e) {
            logSqlFailure(kModule, kFunction, __LINE__, &e);
        } catch (...) {
            logSqlFailure(kModule, kFunction, __LINE__, nullptr);
        }
        return resultcode::kSqlFailed;
    }

private:
    std::wstring path_;
    CppSQLite3DB db_;
    std::mutex lock_;
};

OutlookTable::OutlookTable(const std::wstring& path) {
    try {
        impl_.reset(new (std::nothrow) Impl(path));
        if (impl_) impl_->create();
    } catch (...) {
        impl_.reset();
    }
}

OutlookTable::~OutlookTable() = default;

int OutlookTable::updateShareLink(const std::wstring& groupId, const std::wstring& shareLink) {
    return impl_ ? impl_->updateShareLink(groupId, shareLink) : int(resultcode::kOutOfMemory);
}
