// The shared-with-me page's listing: a node loaded with its paging request through the data
// facade, the rows and tiles built from the records, the path bar, sorting by the column headers,
// later pages appended as the view scrolls, the search at the root, the view switch and the
// selection every operation works on.
#include <cwctype>

#include "cloudwire/client/TraceObject.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "metastore/ProxyMgr.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CGroupButtonUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/PageText.h"
#include "zivra/pages/sharedwithme/Share2MeMgrImpl.h"
#include "zivra/pages/sharedwithme/Share2MeRows.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

// Fills the page from a ShareDirNode. Sorting, searching and switching views copy the current node
// and pass it to loadData, which records it in history, resets paging and calls fetchPage; that
// asks ProxyMgr for the records and hands them to loadList or loadLargeIcon. nextPage calls
// fetchPage directly with appendPage set, so rows are added instead of replaced. The methods share
// page, listedTotal, history and current, and the file operations work on the selection that
// collectSelection rebuilds from the marked rows.
const char kModule[] = "Share2Me";

// This string is also state: setSort compares the button's image with it to learn the present
// direction. The icon must therefore be set from this same constant.
const wchar_t kArrowUp[] = L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,0,6,6' dest='6,6,12,12'";
const wchar_t kArrowUpHot[] =
    L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,16,6,22' dest='6,6,12,12'";
const wchar_t kArrowDown[] = L"file='..\\Image\\ic_tab_head_arrowdown.png' source='0,0,6,6' dest='6,6,12,12'";
const wchar_t kArrowDownHot[] =
    L"file='..\\Image\\ic_tab_head_arrowdown.png' source='0,16,6,22' dest='6,6,12,12'";

// Gives null for a missing manager, a missing control and a control of another type alike, so one
// null test is enough for the caller.
template <class T>
T* findAs(DuiLib::CPaintManagerUI* manager, const wchar_t* name) {
    return manager != nullptr ? dynamic_cast<T*>(manager->FindControl(name)) : nullptr;
}

// The data layer takes UTF-8, so the wide owner name and keyword are converted here for both
// fetchPage and selectAll.
ShareNodeRef referenceOf(const ShareDirNode& node) {
    ShareNodeRef ref;
    ref.id = node.id;
    ref.ownerId = node.ownerId;
    ref.ownerName = wstringToUtf8(node.ownerName);
    ref.tag = node.shareTime;
    ref.keyword = wstringToUtf8(node.keyWord);
    return ref;
}

}  // namespace

// ---- loading ----

void Share2MeMgrImpl::loadData(const ShareDirNode& node, bool keepHistory, bool refresh) {
    TraceObject trace(kModule, "Share2MeMgrImpl::loadData ShareDirNode:" + logText(node));
    // A new node drops the forward part of the history: with four entries and current at 1,
    // entries 2 and 3 are erased and the node becomes entry 2. A node equal to the current one, as
    // after sorting, adds nothing. With keepHistory, current must already point at the node, since
    // the page size and the rows' parent are read from there.
    if (!keepHistory && (!hasCurrent() || node != history[current])) {
        if (hasCurrent()) history.erase(history.begin() + static_cast<long>(current) + 1, history.end());
        history.push_back(node);
        current = history.size() - 1;
    }
    publishShownNode();
    // The collected items belong to the listing that is about to be replaced.
    selection.clear();
    pageLimit = getUserConfigValue<int>(L"SETTINGS", L"PageLimit", 100);
    // Tiles load twice as many records per page, so the default of 100 becomes 200.
    if (hasCurrent() && !history[current].isListView) pageLimit *= 2;
    // Only limit and offset are reset. The sort order in page stays, so it carries over to the
    // next folder.
    page.limit = pageLimit;
    page.offset = 0;

    fetchPage(node, refresh);
    updatePathBar(node);
    DuiLib::TNotifyUI none{};
    updateToolbar(none);

    // A node from the history may have another view or keyword than the controls show, so they are
    // set from it. In an ordinary load the user's own action has already set them.
    if (keepHistory) {
        auto* option = findAs<DuiLib::COptionUI>(
            paintManager, node.isListView ? L"share2Me_listOpt" : L"share2Me_tabloidOpt");
        // Quietly: the view-switch handlers answer the user's choice, not this one.
        if (option != nullptr && !option->IsSelected()) option->Selected(true, false);
        if (node.isListView && total > 0) selectTab(0);
        if (!node.isListView) selectTab(1);
        if (node.id == 0) {
            if (auto* box = findAs<CSearchTxtUI>(paintManager, L"share2Me_searchtxt"))
                box->setSearchText(node.keyWord);
        }
    }
}

void Share2MeMgrImpl::fetchPage(const ShareDirNode& node, bool refresh) {
    const ShareNodeRef ref = referenceOf(node);
    // The flag is good for one call. Unless nextPage has just set it, the listing starts at the
    // first record.
    if (appendPage)
        appendPage = false;
    else
        page.offset = 0;
    listedTotal = 0;
    std::vector<ShareNode> records;
    // Starts as a failure, so a missing proxy is handled like a failed listing.
    int result = resultcode::kFailed;
    if (ProxyMgr* proxy = ProxyMgr::getInstance(userContext))
        result = proxy->listReceiveShare(node.userContext, ref, records, page, listedTotal, refresh);
    if (result != resultcode::kOk) {
        // A failed listing shows an empty page; the data layer has logged why.
        records.clear();
        listedTotal = 0;
    }
    // An unknown total of -1 shows as 0, but listedTotal keeps the -1. nextPage then finds 0 + 100
    // >= -1 and asks for no more pages.
    total = listedTotal == -1 ? 0 : listedTotal;
    if (node.isListView) {
        loadList(records);
        if (listView != nullptr) listView->SetFocus();
    } else {
        loadLargeIcon(records);
        if (tileView != nullptr) tileView->SetFocus();
    }
}

size_t Share2MeMgrImpl::loadList(const std::vector<ShareNode>& records) {
    if (listView == nullptr) return records.size();
    // Old rows go only when the first page is loaded; a later page is added below them.
    if (listView->GetCount() > 0 && page.offset == 0) listView->RemoveAll();
    const bool renameAllowed = hasCurrent() && (currentNode().permissions & FP_editFile) != 0;
    listView->setItemDragEnabled(renameAllowed);
    // Rows get the shown node's context, which later operations on them use to reach the owner's
    // space.
    UserContext* context = hasCurrent() ? currentNode().userContext : userContext;
    const int64_t parent = hasCurrent() ? currentNode().id : 0;
    for (const ShareNode& record : records) {
        auto* row = buildSkinRow<Share2MeListContainerElement>(L"share2MeListItem.xml", paintManager);
        // The remaining records need the same skin, so the loop ends at the first row that cannot
        // be built.
        if (row == nullptr) break;
        setShareNode(row, record, context, parent);
        fillListItem(row, renameAllowed);
        // The list takes the row only if Add succeeds. Otherwise it is still this method's to
        // delete, and the loop goes on with the next record.
        if (!listView->Add(row)) {
            CLogAssist::WriteLog("Vessa::Share2MeMgrImpl::loadList", __LINE__, kModule, loglevel::kError,
                                 resultcode::kFailed, "add node failed.");
            delete row;
        }
    }
    // Counts the records received, not the rows added.
    return records.size();
}

size_t Share2MeMgrImpl::loadLargeIcon(const std::vector<ShareNode>& records) {
    if (tileView == nullptr) return records.size();
    // Follows the same rule as loadList: offset 0 replaces the tiles, a later page adds to them.
    if (tileView->GetCount() > 0 && page.offset == 0) tileView->RemoveAll();
    const bool renameAllowed = hasCurrent() && (currentNode().permissions & FP_editFile) != 0;
    tileView->setItemDragEnabled(renameAllowed);
    UserContext* context = hasCurrent() ? currentNode().userContext : userContext;
    const int64_t parent = hasCurrent() ? currentNode().id : 0;
    for (const ShareNode& record : records) {
        auto* tile =
            buildSkinRow<Share2MeTileLayoutListContainerElement>(L"share2MeIconItem.xml", paintManager);
        if (tile == nullptr) break;
        setShareNode(tile, record, context, parent);
        fillTileItem(tile, renameAllowed);
        if (!tileView->Add(tile)) {
            CLogAssist::WriteLog("Vessa::Share2MeMgrImpl::loadLargeIcon", __LINE__, kModule, loglevel::kError,
                                 resultcode::kFailed, "add node failed.");
            delete tile;
        }
    }
    return records.size();
}

void Share2MeMgrImpl::updatePathBar(const ShareDirNode& node) {
    auto* bar = findAs<CGroupButtonUI>(paintManager, L"share2Me_groupBtn");
    if (bar == nullptr) return;
    // The bar takes the shown folder first, then its parents up to the root.
    std::vector<GroupButtonItem> items;
    // With Drafts shown and pathItems holding root and Plans, the bar gets Drafts, Plans, root.
    items.push_back(GroupButtonItem{node.id, node.name});
    for (auto it = node.pathItems.rbegin(); it != node.pathItems.rend(); ++it) items.push_back(*it);
    bar->setGroupItems(L"share2Me", items);
}

// ---- sorting ----

void Share2MeMgrImpl::sortByName(DuiLib::TNotifyUI&) { setSort("name", ""); }
// The empty direction lets setSort work it out from the column's icon.
void Share2MeMgrImpl::sortByOwner(DuiLib::TNotifyUI&) { setSort("owner_name", ""); }
void Share2MeMgrImpl::sortBySize(DuiLib::TNotifyUI&) { setSort("size", ""); }
void Share2MeMgrImpl::sortByTime(DuiLib::TNotifyUI&) { setSort("stime", ""); }

void Share2MeMgrImpl::setSort(const std::string& field, const std::string& requested) {
    auto* nameIcon = findAs<DuiLib::CButtonUI>(paintManager, L"share2Me_listHeaderItemNameSortIcon");
    auto* ownerIcon = findAs<DuiLib::CButtonUI>(paintManager, L"share2Me_listHeaderItemOwnerSortIcon");
    auto* sizeIcon = findAs<DuiLib::CButtonUI>(paintManager, L"share2Me_listHeaderItemSizeSortIcon");
    auto* timeIcon = findAs<DuiLib::CButtonUI>(paintManager, L"share2Me_listHeaderItemTimeSortIcon");
    // Sorting needs all four icons. If one is missing, neither the order nor the listing changes.
    if (nameIcon == nullptr || ownerIcon == nullptr || sizeIcon == nullptr || timeIcon == nullptr) return;
    DuiLib::CButtonUI* icon = field == "name"         ? nameIcon
                              : field == "owner_name" ? ownerIcon
                              : field == "size"       ? sizeIcon
                                                      : timeIcon;
    std::string direction = requested;
    if (direction.empty()) {
        const std::wstring image = icon->GetNormalImage() != nullptr ? icon->GetNormalImage() : L"";
        // A click turns the order only on the column already sorted upwards. The first click on
        // size finds its icon hidden and gives "asc", the second sees the up arrow and gives
        // "desc", and the third sees the down arrow and gives "asc" again.
        direction = icon->IsVisible() && sameTextIgnoringCase(image, kArrowUp) ? "desc" : "asc";
    }
    if (direction == "desc") {
        icon->SetNormalImage(kArrowDown);
        icon->SetHotImage(kArrowDownHot);
    } else {
        icon->SetNormalImage(kArrowUp);
        icon->SetHotImage(kArrowUpHot);
    }
    // Only the sorted column keeps its icon, and the next click reads this visibility to find the
    // direction.
    nameIcon->SetVisible(field == "name");
    ownerIcon->SetVisible(field == "owner_name");
    sizeIcon->SetVisible(field == "size");
    timeIcon->SetVisible(field == "stime");
    // The old order is removed first, so the request carries one sort field.
    page.order.clear();
    page.order.push_back(OrderParam(field, direction));
    if (!hasCurrent()) return;
    // A copy, because loadData takes a reference and may change the history vector that holds the
    // entry.
    const ShareDirNode node = history[current];
    loadData(node, false, false);
}

// ---- paging ----

void Share2MeMgrImpl::nextPage(DuiLib::TNotifyUI& msg) {
    // Search results are not extended by scrolling.
    if (!hasCurrent() || !currentNode().keyWord.empty()) return;
    // With offset 100, limit 100 and 200 records the end is reached; with 250 the next page starts
    // at 200.
    if (page.offset + static_cast<int64_t>(page.limit) >= listedTotal) return;
    // The next page is fetched only near the end of the scroll range: for a range of 1000, from
    // position 900 on.
    if (static_cast<int64_t>(msg.lParam) < static_cast<int64_t>(msg.wParam) - 100) return;
    page.offset += pageLimit;
    // Has to be set before fetchPage, which would otherwise put the offset back to 0 and replace
    // the rows.
    appendPage = true;
    const ShareDirNode node = currentNode();
    fetchPage(node, false);
}

// ---- search ----

void Share2MeMgrImpl::search(DuiLib::TNotifyUI&) {
    if (!hasCurrent()) return;
    auto* box = findAs<CSearchTxtUI>(paintManager, L"share2Me_searchtxt");
    if (box == nullptr) return;
    ShareDirNode node = currentNode();
    // Blanks alone become an empty keyword, which also lets nextPage load further pages again.
    node.keyWord = trimString(std::wstring(box->GetText().GetData()));
    loadData(node, false, false);
}

void Share2MeMgrImpl::clearSearch(DuiLib::TNotifyUI& msg) {
    auto* box = findAs<CSearchTxtUI>(paintManager, L"share2Me_searchtxt");
    if (box != nullptr) box->setSearchText(L"");
    if (msg.pSender != nullptr) msg.pSender->SetVisible(false);
    if (hasCurrent()) {
        ShareDirNode node = currentNode();
        node.keyWord.clear();
        loadData(node, false, false);
    }
    // Comes last because loading moves the focus to the view, and the user should be able to type
    // the next search at once.
    if (box != nullptr) box->SetFocus();
}

void Share2MeMgrImpl::searchTextChanged(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr || clearSearchButton == nullptr) return;
    clearSearchButton->SetVisible(!msg.pSender->GetText().IsEmpty());
}

// ---- views ----

void Share2MeMgrImpl::showListView(DuiLib::TNotifyUI&) {
    if (!hasCurrent()) return;
    selectTab(0);
    // The view is part of the node and is changed on a copy, so the earlier history entry keeps
    // the view it was shown in.
    ShareDirNode node = currentNode();
    node.isListView = true;
    loadData(node, false, false);
}

void Share2MeMgrImpl::showTileView(DuiLib::TNotifyUI&) {
    if (!hasCurrent()) return;
    selectTab(1);
    ShareDirNode node = currentNode();
    node.isListView = false;
    loadData(node, false, false);
}

// ---- selection ----

void Share2MeMgrImpl::collectSelection() {
    // Cleared before any return, so a missing node or view leaves an empty selection and not an
    // old one.
    selection.clear();
    groupInSelection = false;
    if (!hasCurrent()) return;
    std::vector<int> selected;
    DuiLib::CContainerUI* view = nullptr;
    if (currentNode().isListView) {
        if (listView == nullptr) return;
        selected = listView->GetSelects();
        view = listView;
    } else {
        if (tileView == nullptr) return;
        selected = tileView->GetSelects();
        view = tileView;
    }
    // Items that are not share rows are skipped. Entries are keyed by id, so a repeated id keeps
    // its first row, and one group share is enough to set groupInSelection.
    for (int index : selected) {
        auto* row = dynamic_cast<CShare2MeElementUI*>(view->GetItemAt(index));
        if (row == nullptr) continue;
        selection.emplace(row->getFileNode().fileInfo.id, row->getFileNode());
        if (row->shareData.sharerType == "group") groupInSelection = true;
    }
}

void Share2MeMgrImpl::selectAllRows(DuiLib::TNotifyUI& msg) {
    if (!hasCurrent()) return;
    if (currentNode().isListView) {
        if (listView == nullptr) return;
        listView->selectAllItem(true);
    } else {
        if (tileView == nullptr) return;
        tileView->selectAllItem(true);
    }
    // selectAll reads wParam as on or off, so it is set to 1 to make it fill the selection after
    // the rows have been marked.
    msg.wParam = 1;
    selectAll(msg);
}

void Share2MeMgrImpl::selectAll(DuiLib::TNotifyUI& msg) {
    selection.clear();
    // A wParam of 0 means that everything was unmarked, and the cleared selection is the result.
    if (msg.wParam == 0 || !hasCurrent()) return;
    const ShareDirNode& node = currentNode();
    ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
    if (proxy == nullptr) return;
    // Works on a copy, so the request keeps the sort order while the paging state used by nextPage
    // stays as it is.
    PageParam everything = page;
    everything.offset = 0;
    everything.limit = 0;
    std::vector<ShareNode> records;
    // The count goes into a local variable and leaves listedTotal untouched.
    int64_t count = 0;
    proxy->listReceiveShare(node.userContext, referenceOf(node), records, everything, count, false);
    for (const ShareNode& record : records) {
        UIFileNode item;
        item.fileInfo.id = record.nodeId;
        item.fileInfo.name = utf8ToWString(record.name);
        item.fileInfo.type = record.type;
        item.fileInfo.size = record.size;
        // The items are built from records and not from rows, so the parent and context that rows
        // are given in loadList are filled in here.
        item.fileInfo.parent = node.id;
        item.userContext = node.userContext;
        selection.emplace(record.nodeId, item);
    }
}

}  // namespace Vessa
