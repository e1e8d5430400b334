/*
 * Fills in the my-shares page on top of the list spine it has in common with the my-links page:
 * control names, sort fields, rows from the data facade and the share operations. Notifications
 * come in through executeFunc and run the handler registered for their key. Cancelling shares goes
 * to the server first, then to the cache, and the list is loaded again last. One page object
 * serves the process, held by a pointer that getInstance sets and the destructor clears.
 */
#include "zivra/pages/myshares/MyShareMgr.h"

#include <new>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/myshares/MyShareMgrImpl.h"
#include "zivra/pages/sharelinks/ShareLinkCountDialog.h"
#include "zivra/pages/sharing/ShareFrameV3.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

MyShareMgr* pageInstance = nullptr;

// The spine's description of this page. The prefix goes before the short names, so the list's full
// name is myShare_ListShare.
ShareListNames shareNames() {
    ShareListNames names;
    names.prefix = L"myShare_";
    names.tab = L"listTabShare";
    names.list = L"ListShare";
    names.tile = L"TileShare";
    names.listRowSkin = L"myshareShareListItem.xml";
    names.module = "MyShareMgr";
    names.className = "Vessa::MyShareMgrImpl";
    names.sortFields = {"name", "size", "path"};
    names.countEndKey = L"myShare_showbtn_end_text";
    return names;
}

}  // namespace

// The navigation asks for the page on every visit: the one page of the process is kept.
MyShareMgr* MyShareMgr::getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager) {
    // Only the first call uses the arguments. A failed allocation gives null, and the next call
    // tries again.
    if (pageInstance == nullptr) pageInstance = new (std::nothrow) MyShareMgrImpl(userContext, paintManager);
    return pageInstance;
}

MyShareMgrImpl::MyShareMgrImpl(UserContext* context, DuiLib::CPaintManagerUI* manager)
    : ShareListSpine(context, manager, shareNames()) {
    // Keys leave out the page's prefix: a click on myShare_sharePath arrives as sharePath_click.
    handlers[L"sharePath_click"] = static_cast<Handler>(&MyShareMgrImpl::openSharePath);
    handlers[L"shareLink_click"] = static_cast<Handler>(&MyShareMgrImpl::showShareLinks);
}

MyShareMgrImpl::~MyShareMgrImpl() {
    // Lets a later getInstance make a new page instead of returning the deleted one.
    if (pageInstance == this) pageInstance = nullptr;
}

void MyShareMgrImpl::initPage() { openPage(); }

void MyShareMgrImpl::reloadPage() { reloadShown(); }

bool MyShareMgrImpl::containsItem(const std::string& key) { return ShareListSpine::containsItem(key); }

void MyShareMgrImpl::executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) { runHandler(key, msg); }

void MyShareMgrImpl::refreshList() { refreshPage(); }

// Without a user context or facade the result is -1, and out and total keep their values.
int MyShareMgrImpl::listNodes(const std::string& keyword, std::list<MyShareNode>& out,
                              const PageParam& request, int64_t& total, bool refresh) {
    ProxyMgr* proxy = userContext != nullptr ? ProxyMgr::getInstance(userContext) : nullptr;
    return proxy != nullptr ? proxy->listMyShare(keyword, out, request, total, refresh) : -1;
}

// Asks about the shares in particular, as the links are kept in the same database.
bool MyShareMgrImpl::listedCacheExists() {
    ProxyMgr* proxy = userContext != nullptr ? ProxyMgr::getInstance(userContext) : nullptr;
    return proxy != nullptr && proxy->isMyShareCacheExist();
}

// Each listed entry gets a row here, whereas the my-links page drops its batch entries.
bool MyShareMgrImpl::keepsRow(const MyShareNode&) const { return true; }

void MyShareMgrImpl::fillRow(CMyShareElementUI* row) { row->fillListItem(true); }

// Needs the personal space switched on, the notices and the user's consent, in that order, so a
// switched-off page asks nothing.
void MyShareMgrImpl::removeSelected(DuiLib::TNotifyUI&) {
    if (!personalSpaceOn() || notices == nullptr || !confirmRemoval()) return;
    collectSelection();
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    // Only the shares the server cancelled leave the cache; the others stay listed.
    std::list<int64_t> cancelled;
    // Each file is cancelled on its own, so one refusal does not stop the rest: of three files
    // with one refused, two leave the cache and failed is 1. Without a share manager they all
    // count as failed.
    size_t failed = 0;
    for (const auto& entry : selection) {
        if (shares != nullptr && shares->cancelShare(entry.first) == 0) {
            cancelled.push_back(entry.first);
        } else {
            ++failed;
        }
    }
    if (ProxyMgr* proxy = userContext != nullptr ? ProxyMgr::getInstance(userContext) : nullptr)
        proxy->deleteMyShareRes(cancelled);
    // Emptied before the reload, since its entries may name files that are no longer shared.
    selection.clear();
    loadByKeyword(shownKeyword(), true);
    reloadMyFiles();
    reportFailures(failed, L"msg_myShare_cancel_failed");
}

// Opens the share dialog for exactly one selected share; any other number returns without a
// message.
void MyShareMgrImpl::openSelected(DuiLib::TNotifyUI&) {
    collectSelection();
    if (selection.size() != 1 || !personalSpaceOn()) return;
    const MyShareNode& share = selection.begin()->second;
    UIFileNode node;
    node.fileInfo.id = share.nodeId;
    node.fileInfo.parent = share.parent;
    node.fileInfo.name = utf8ToWString(share.name);
    node.fileInfo.type = share.type;
    UserInfoMgr* info = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    // The files on this page are the user's own, so the owner is the signed-in user, or -1 when
    // there is no user information.
    node.fileInfo.ownedBy = info != nullptr ? info->getCloudUserId() : -1;
    setUserConfigValue(L"SETTINGS", L"NoPermNumber", 0);
    {
        // The inner block destroys the dialog before the list is loaded again.
        ShareFrameV3 dialog(userContext, node, paintManager);
        dialog.doModal();
    }
    loadByKeyword(shownKeyword(), true);
}

// Uses the row of the clicked control, whatever is selected, and reloads nothing when the dialog
// closes.
void MyShareMgrImpl::showShareLinks(DuiLib::TNotifyUI& msg) {
    CMyShareElementUI* row = rowOfSender(msg);
    if (row == nullptr || !personalSpaceOn()) return;
    showShareLinkCountDialog(paintManager, userContext, &row->fileNode, false, false);
}

}  // namespace Vessa
