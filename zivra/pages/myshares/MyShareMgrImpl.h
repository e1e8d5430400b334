#pragma once
// Vessa::MyShareMgrImpl: the one my-shares page. It lists the user's shares from the data facade's
// my-shares cache through the spine the my-links page shares, and cancels shares, opens the share
// dialog of one share, the link list of a row and a share's folder on the My Files page.
#include <cstdint>
#include <list>
#include <string>

#include "zivra/pages/myshares/MyShareMgr.h"
#include "zivra/pages/myshares/ShareListSpine.h"

namespace Vessa {

class MyShareMgrImpl : public MyShareMgr, public ShareListSpine {
public:
    MyShareMgrImpl(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
    ~MyShareMgrImpl() override;

    // ---- the interface ----
    void initPage() override;
    void reloadPage() override;
    bool containsItem(const std::string& key) override;
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) override;
    // The F5 refresh of the list.
    void refreshList() override;

    // ---- what the spine asks of the page ----
    int listNodes(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                  int64_t& total, bool refresh) override;
    bool listedCacheExists() override;
    bool keepsRow(const MyShareNode& node) const override;
    void fillRow(CMyShareElementUI* row) override;
    void removeSelected(DuiLib::TNotifyUI& msg) override;
    void openSelected(DuiLib::TNotifyUI& msg) override;
    std::wstring sharedTabKeyword() const override { return currentKeyword; }
    std::wstring linkedTabKeyword() const override { return std::wstring(); }
    bool hasHistoryButtons() const override { return true; }
    bool batchBlocksOperations() const override { return false; }

    // ---- the share operations ----
    void cancelShare(DuiLib::TNotifyUI& msg) { removeSelected(msg); }
    void setShare(DuiLib::TNotifyUI& msg) { openSelected(msg); }
    void showShareLinks(DuiLib::TNotifyUI& msg);
    void openSharePath(DuiLib::TNotifyUI& msg) { openPath(msg); }
};

}  // namespace Vessa
