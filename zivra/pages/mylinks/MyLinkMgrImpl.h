#pragma once
// Vessa::MyLinkMgrImpl: the one my-links page. It lists the user's files that have share links
// from the data facade's my-links cache through the spine of the my-shares page ("batch" entries
// get no row), deletes every link of the selected files, opens a file's link list and opens a
// file's folder on the My Files page.
#include <cstdint>
#include <list>
#include <string>

#include "zivra/pages/mylinks/MyLinkMgr.h"
#include "zivra/pages/myshares/ShareListSpine.h"

namespace Vessa {

class MyLinkMgrImpl : public MyLinkMgr, public ShareListSpine {
public:
    MyLinkMgrImpl(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager, bool shareAllowed);
    ~MyLinkMgrImpl() override;

    // ---- the interface ----
    void initPage() override;
    void reloadPage() override;
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) override;

    // ---- what the spine asks of the page ----
    int listNodes(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                  int64_t& total, bool refresh) override;
    bool listedCacheExists() override;
    bool keepsRow(const MyShareNode& node) const override;
    void fillRow(CMyShareElementUI* row) override;
    void removeSelected(DuiLib::TNotifyUI& msg) override;
    void openSelected(DuiLib::TNotifyUI& msg) override;
    std::wstring sharedTabKeyword() const override { return std::wstring(); }
    std::wstring linkedTabKeyword() const override { return currentKeyword; }
    bool hasHistoryButtons() const override { return false; }
    bool batchBlocksOperations() const override { return true; }

    // ---- the link operations ----
    void cancelLinks(DuiLib::TNotifyUI& msg) { removeSelected(msg); }
    void openLinkDialog(DuiLib::TNotifyUI& msg) { openSelected(msg); }
    void openRowLinkDialog(DuiLib::TNotifyUI& msg);
    void openLinkPath(DuiLib::TNotifyUI& msg) { openPath(msg); }

    // Handed to every list row: whether it shows its link count.
    bool shareAllowed;
};

}  // namespace Vessa
