/*
 * Writes a share link into the mail-link row of a group and tolerates a database that cannot be
 * opened. The public class only forwards; Impl builds the statement, and its store runs it under
 * the store's lock.
 */
#include "common/transfer_tables/OutlookTable.h"

#include <new>

#include "common/foundation/BoundSql.h"
#include "common/foundation/ResultCodes.h"
#include "common/transfer_tables/OutlookTableStore.h"
#include "common/transfer_tables/TransTableSupport.h"

class OutlookTable::Impl {
public:
    explicit Impl(const std::wstring& path) : store_(path) {}

    int create() { return store_.create("OutlookTable::Impl::create"); }

    int updateShareLink(const std::wstring& groupId, const std::wstring& shareLink) {
        BoundSql sql("UPDATE tb_outlook SET shareLink=");
        sql.maskedText(shareLink, TransTables::maskShareLink(shareLink)).sql(" WHERE groupId=").text(groupId);
        return store_.write("OutlookTable::Impl::updateShareLink", sql);
    }

private:
    OutlookTableStore store_;
};

OutlookTable::OutlookTable(const std::wstring& path) {
    try {
        impl_.reset(new (std::nothrow) Impl(path));
        // The result is dropped: after a failed open impl_ stays, and later updates answer with
        // the store's error.
        if (impl_) impl_->create();
    } catch (...) {
        impl_.reset();
    }
}

OutlookTable::~OutlookTable() = default;

int OutlookTable::updateShareLink(const std::wstring& groupId, const std::wstring& shareLink) {
    return impl_ ? impl_->updateShareLink(groupId, shareLink) : int(resultcode::kOutOfMemory);
}
