/*
 * Fills in the my-links page on top of the shared list spine: it names the page's controls and
 * sort fields, feeds the spine rows from the data facade and carries out the link operations.
 * Notifications enter through executeFunc, which runs the handler registered for the key. The
 * handlers that delete or edit links end the same way, by loading the list again under the keyword
 * it shows and then reloading My Files. One page object serves the process, and a pointer in this
 * file remembers it between calls.
 */
#include "zivra/pages/mylinks/MyLinkMgr.h"

#include <new>

#include "common/foundation/Utility.h"
#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "metastore/ProxyMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/mylinks/MyLinkMgrImpl.h"
#include "zivra/pages/sharelinks/ShareLinkCountDialog.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

// Set by getInstance and cleared by the page's own destructor; nothing in this file deletes the
// object.
MyLinkMgr* pageInstance = nullptr;

const char kBatch[] = "batch";

// The prefix and a short name together give a control's full name: myLink_ and ListLink make
// myLink_ListLink.
ShareListNames linkNames() {
    ShareListNames names;
    names.prefix = L"myLink_";
    names.tab = L"listTabLink";
    names.list = L"ListLink";
    names.tile = L"TileLink";
    names.listRowSkin = L"myshareLinkListItem.xml";
    names.module = "MyLinkMgr";
    names.className = "Vessa::MyLinkMgrImpl";
    names.sortFields = {"name", "linkCount", "size", "path"};
    names.countEndKey = L"myShare_sharetype_link";
    return names;
}

}  // namespace

// The arguments count only in the call that makes the page; later calls return the same object and
// ignore them. The result is null when the allocation fails, because of nothrow.
MyLinkMgr* MyLinkMgr::getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager,
                                  bool shareAllowed) {
    if (pageInstance == nullptr)
        pageInstance = new (std::nothrow) MyLinkMgrImpl(userContext, paintManager, shareAllowed);
    return pageInstance;
}

MyLinkMgrImpl::MyLinkMgrImpl(UserContext* context, DuiLib::CPaintManagerUI* manager, bool allowed)
    : ShareListSpine(context, manager, linkNames()), shareAllowed(allowed) {
    page.offset = 0;
    page.limit = 100;
    // A key is the control's name without the prefix, then "_" and the notification: a click on
    // myLink_linkPath arrives as linkPath_click.
    handlers[L"linkPath_click"] = static_cast<Handler>(&MyLinkMgrImpl::openLinkPath);
    handlers[L"linkCount_click"] = static_cast<Handler>(&MyLinkMgrImpl::openRowLinkDialog);
}

MyLinkMgrImpl::~MyLinkMgrImpl() {
    // Without this, getInstance would go on returning the deleted page; with it, the next call
    // makes a new one.
    if (pageInstance == this) pageInstance = nullptr;
}

void MyLinkMgrImpl::initPage() { openPage(); }

void MyLinkMgrImpl::reloadPage() { reloadShown(); }

void MyLinkMgrImpl::executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) { runHandler(key, msg); }

// Returns -1 and leaves out and total untouched when there is no user context or no facade.
int MyLinkMgrImpl::listNodes(const std::string& keyword, std::list<MyShareNode>& out,
                             const PageParam& request, int64_t& total, bool refresh) {
    ProxyMgr* proxy = userContext != nullptr ? ProxyMgr::getInstance(userContext) : nullptr;
    return proxy != nullptr ? proxy->listMyLink(keyword, out, request, total, refresh) : -1;
}

// The links live in the same database as the shares: the database alone says nothing of them, so
// the first visit after the my-shares page would otherwise read an empty list.
bool MyLinkMgrImpl::listedCacheExists() {
    ProxyMgr* proxy = userContext != nullptr ? ProxyMgr::getInstance(userContext) : nullptr;
    return proxy != nullptr && proxy->isMyShareLinkCacheExist();
}

// A dropped entry still counts in the server's total, so the count text can name more entries than
// there are rows.
bool MyLinkMgrImpl::keepsRow(const MyShareNode& node) const { return node.extraType != kBatch; }

void MyLinkMgrImpl::fillRow(CMyShareElementUI* row) { row->fillListItem(shareAllowed); }

// The confirmation comes last among the checks, so a page whose space is switched off asks the
// user nothing. Declining it leaves links, cache and list as they were.
void MyLinkMgrImpl::removeSelected(DuiLib::TNotifyUI&) {
    if (!personalSpaceOn() || notices == nullptr || !confirmRemoval()) return;
    collectSelection();
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    // Only the files whose links the server deleted leave the cache; the others stay listed.
    std::list<int64_t> deleted;
    // Without a share manager each selected file counts as failed. With three files selected and
    // the second refused, deleted holds two ids and failed is 1.
    size_t failed = 0;
    for (const auto& entry : selection) {
        if (shares != nullptr && shares->delShareLink(entry.first, "", "all") == 0) {
            deleted.push_back(entry.first);
        } else {
            ++failed;
        }
    }
    if (ProxyMgr* proxy = userContext != nullptr ? ProxyMgr::getInstance(userContext) : nullptr)
        proxy->deleteMyLinkRes(deleted);
    selection.clear();
    loadByKeyword(shownKeyword(), true);
    reloadMyFiles();
    reportFailures(failed, L"msg_myLink_delete_failed");
}

// Works on exactly one selected file; with none or several it returns without a message.
void MyLinkMgrImpl::openSelected(DuiLib::TNotifyUI&) {
    collectSelection();
    if (selection.size() != 1 || !personalSpaceOn()) return;
    const MyShareNode& file = selection.begin()->second;
    UIFileNode node;
    // The reference points into selection, so the fields the dialog needs are copied into a node
    // of its own first.
    node.fileInfo.id = file.nodeId;
    node.fileInfo.parent = file.parent;
    node.fileInfo.name = utf8ToWString(file.name);
    node.fileInfo.type = file.type;
    showShareLinkCountDialog(paintManager, userContext, &node, true, false);
    loadByKeyword(shownKeyword(), true);
    reloadMyFiles();
}

// Takes the file from the row that holds the clicked control, not from the selection, so the row
// need not be selected.
void MyLinkMgrImpl::openRowLinkDialog(DuiLib::TNotifyUI& msg) {
    CMyShareElementUI* row = rowOfSender(msg);
    if (row == nullptr || !personalSpaceOn()) return;
    showShareLinkCountDialog(paintManager, userContext, &row->fileNode, false, false);
    loadByKeyword(shownKeyword(), true);
    reloadMyFiles();
}

}  // namespace Vessa
