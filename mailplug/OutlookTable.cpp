#include "mailplug/OutlookTable.h"

#include <mutex>
#include <new>

#include "common/foundation/BoundSql.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/SqlSupport.h"
#include "common/foundation/Utility.h"

namespace VessaMailplug {

namespace {

const char kModule[] = "OutlookTable";

// The client's transfer engine writes into the same table, so the layout is a contract.
const char kCreateTable[] =
    "CREATE TABLE tb_outlook (emailId TEXT NOT NULL ,groupId TEXT PRIMARY KEY NOT NULL ,localpath TEXT NOT NULL "
    ",shareLink TEXT DEFAULT '')";

// A share link is a credential: log lines show only whether there was one.
std::string maskedLink(const std::wstring& link) { return link.empty() ? std::string() : std::string("***"); }

}  // namespace

class OutlookTable::Impl {
public:
    explicit Impl(const std::wstring& path) : path_(path) {}

    ~Impl() {
        try {
            db_.close();
        } catch (...) {
            // Nothing to report from a destructor; SQLite frees the connection either way.
        }
    }

    int create() {
        if (path_.empty()) return resultcode::kInvalidArgument;
        std::lock_guard<std::mutex> guard(lock_);
        return guarded("OutlookTable::Impl::create", [&] {
            db_.open(wstringToUtf8(path_).c_str());
            if (!db_.tableExists("tb_outlook")) db_.execDML(kCreateTable);
            return resultcode::kOk;
        });
    }

    int write(const char* function, const BoundSql& sql) {
        std::lock_guard<std::mutex> guard(lock_);
        return guarded(function, [&] {
            const int rows = sql.execDML(db_);
            CLogAssist::WriteLog(function, __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                                 "iModify:%d, sqlStr:%s", rows, sql.logText().c_str());
            return resultcode::kOk;
        });
    }

    int read(const char* function, const BoundSql& sql, OutlookNodes& nodes) {
        std::lock_guard<std::mutex> guard(lock_);
        return guarded(function, [&] {
            CppSQLite3Statement statement = sql.prepare(db_);
            CppSQLite3Query rows = statement.execQuery();
            if (rows.eof()) return resultcode::kNoSuchRecord;
            for (; !rows.eof(); rows.nextRow()) {
                std::shared_ptr<st_OutlookNode> node(new (std::nothrow) st_OutlookNode());
                if (!node) return resultcode::kOutOfMemory;
                node->emailId = utf8ToWString(rows.getStringField(0, ""));
                node->groupId = utf8ToWString(rows.getStringField(1, ""));
                node->localpath = utf8ToWString(rows.getStringField(2, ""));
                node->shareLink = utf8ToWString(rows.getStringField(3, ""));
                nodes.push_back(node);
            }
            return resultcode::kOk;
        });
    }

private:
    template <class Work>
    int guarded(const char* function, Work work) {
        try {
            return work();
        } catch (const CppSQLite3Exception& e) {
            logSqlFailure(kModule, function, __LINE__, &e);
        } catch (...) {
            logSqlFailure(kModule, function, __LINE__, nullptr);
        }
        return resultcode::kSqlFailed;
    }

    std::wstring path_;
    CppSQLite3DB db_;
    std::mutex lock_;
};

OutlookTable::OutlookTable(const std::wstring& path) {
    impl_.reset(new (std::nothrow) Impl(path));
    if (impl_) impl_->create();
}

OutlookTable::~OutlookTable() = default;

int OutlookTable::addNode(const st_OutlookNode& node) {
    if (!impl_) return resultcode::kOutOfMemory;
    BoundSql sql("INSERT INTO tb_outlook (emailId, groupId, localpath, shareLink) VALUES (");
    sql.text(node.emailId).sql(", ").text(node.groupId).sql(", ").text(node.localpath).sql(", ");
    sql.maskedText(node.shareLink, maskedLink(node.shareLink)).sql(")");
    return impl_->write("OutlookTable::Impl::addNode", sql);
}

int OutlookTable::deleteNode(const std::wstring& groupId) {
    if (!impl_) return resultcode::kOutOfMemory;
    BoundSql sql("DELETE FROM tb_outlook WHERE groupId=");
    sql.text(groupId);
    return impl_->write("OutlookTable::Impl::deleteNode", sql);
}

int OutlookTable::deleteNodes(const std::wstring& emailId) {
    if (!impl_) return resultcode::kOutOfMemory;
    BoundSql sql("DELETE FROM tb_outlook WHERE emailId=");
    sql.text(emailId);
    return impl_->write("OutlookTable::Impl::deleteNodes", sql);
}

int OutlookTable::getShareLinkedNodes(const std::wstring& emailId, OutlookNodes& nodes) {
    if (!impl_) return resultcode::kOutOfMemory;
    BoundSql sql("SELECT emailId, groupId, localpath, shareLink FROM tb_outlook WHERE emailId=");
    sql.text(emailId).sql(" AND shareLink IS NOT NULL AND shareLink<>''");
    return impl_->read("OutlookTable::Impl::getShareLinkedNodes", sql, nodes);
}

int OutlookTable::getUnShareLinkNodes(const std::wstring& emailId, OutlookNodes& nodes) {
    if (!impl_) return resultcode::kOutOfMemory;
    BoundSql sql("SELECT emailId, groupId, localpath, shareLink FROM tb_outlook WHERE emailId=");
    sql.text(emailId).sql(" AND (shareLink IS NULL OR shareLink='')");
    return impl_->read("OutlookTable::Impl::getUnShareLinkNodes", sql, nodes);
}

}  // namespace VessaMailplug
