/*
 * Stores and reads the rows that tie a mail to its uploads, through one store opened on the path
 * given at construction. Each public method builds a statement with its values added through
 * BoundSql and hands it to Impl, which passes writes to the store and runs queries in a callback.
 * The two selects split a mail's rows by whether shareLink is filled. When Impl could not be
 * allocated, impl_ stays null and the operations answer kOutOfMemory.
 */
#include "mailplug/OutlookTable.h"

#include <new>

#include "common/foundation/BoundSql.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/transfer_tables/OutlookTableStore.h"

namespace VessaMailplug {

namespace {

// A share link is a credential: log lines show only whether there was one.
std::string maskedLink(const std::wstring& link) { return link.empty() ? std::string() : std::string("***"); }

}  // namespace

class OutlookTable::Impl {
public:
    explicit Impl(const std::wstring& path) : store_(path) {}

    int create() { return store_.create("OutlookTable::Impl::create"); }

    int write(const char* function, const BoundSql& sql) { return store_.write(function, sql); }

    int read(const char* function, const BoundSql& sql, OutlookNodes& nodes) {
        return store_.run(function, [&](CppSQLite3DB& db) {
            CppSQLite3Statement statement = sql.prepare(db);
            CppSQLite3Query rows = statement.execQuery();
            // Checked before the loop so that an empty result has its own code; the caller's list
            // is then untouched.
            if (rows.eof()) return int(resultcode::kNoSuchRecord);
            for (; !rows.eof(); rows.nextRow()) {
                std::shared_ptr<st_OutlookNode> node(new (std::nothrow) st_OutlookNode());
                // Stops halfway: rows already appended stay in the caller's list.
                if (!node) return int(resultcode::kOutOfMemory);
                // The indexes follow the column order of both SELECT statements, so change them
                // together. The second argument replaces NULL, so a NULL link reads back as an
                // empty one.
                node->emailId = utf8ToWString(rows.getStringField(0, ""));
                node->groupId = utf8ToWString(rows.getStringField(1, ""));
                node->localpath = utf8ToWString(rows.getStringField(2, ""));
                node->shareLink = utf8ToWString(rows.getStringField(3, ""));
                nodes.push_back(node);
            }
            return int(resultcode::kOk);
        });
    }

private:
    OutlookTableStore store_;
};

OutlookTable::OutlookTable(const std::wstring& path) {
    impl_.reset(new (std::nothrow) Impl(path));
    // Has to run before any statement, as the other methods take tb_outlook for granted.
    if (impl_) impl_->create();
}

OutlookTable::~OutlookTable() = default;

int OutlookTable::addNode(const st_OutlookNode& node) {
    if (!impl_) return resultcode::kOutOfMemory;
    BoundSql sql("INSERT INTO tb_outlook (emailId, groupId, localpath, shareLink) VALUES (");
    sql.text(node.emailId).sql(", ").text(node.groupId).sql(", ").text(node.localpath).sql(", ");
    // The real link goes into the row and the masked form is for the log.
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
    // The parentheses matter: AND binds tighter than OR, so without them empty-link rows of other
    // mails would match too. The NULL test is needed because comparing NULL with = is never true,
    // and such a row would show up in neither list.
    sql.text(emailId).sql(" AND (shareLink IS NULL OR shareLink='')");
    return impl_->read("OutlookTable::Impl::getUnShareLinkNodes", sql, nodes);
}

}  // namespace VessaMailplug
