/*
 * Drives a page of share records: control notifications come in by name through a handler table,
 * and nearly all of them end in loadByKeyword, which settles history, page size and offset before
 * a list or tile load. The load has a worker thread fill a local list, waits for it, turns the
 * records into rows and then lets updateToolbar set buttons and count text from the ticked rows.
 * Keyword history, paging, sort order and total count are shared state that the load reads, so
 * handlers change them before they call it. openPage has to run before the other loads, because it
 * seeds the history and the first page request.
 */
#include "zivra/pages/myshares/ShareListSpine.h"

#include <chrono>
#include <cwctype>
#include <utility>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/NotifyNumbers.h"
#include "common/session/UserContext.h"
#include "metastore/ProxyMgr.h"
#include "platform/dui/Menu.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/PageText.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/pages/myfiles/MyFileMgr.h"
#include "zivra/ui_kit/DelayLoadingFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/SelectDialog.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

const wchar_t kTileRowSkin[] = L"myshareIconItem.xml";
// The normal and hot variants use the same image file and the same target rectangle; only the
// source rectangle differs, starting at row 0 or at row 16. A replaced image has to keep both
// strips.
const wchar_t kArrowUp[] = L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,0,6,6' dest='0,6,6,12'";
const wchar_t kArrowUpHot[] = L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,16,6,22' dest='0,6,6,12'";
const wchar_t kArrowDown[] = L"file='..\\Image\\ic_tab_head_arrowdown.png' source='0,0,6,6' dest='0,6,6,12'";
const wchar_t kArrowDownHot[] =
    L"file='..\\Image\\ic_tab_head_arrowdown.png' source='0,16,6,22' dest='0,6,6,12'";
const wchar_t kTypeSortImage[] = L"..\\img\\list_icon_ase.png";
const char kBatch[] = "batch";
// Milliseconds the UI thread waits quietly before the busy window appears; it stays in force when
// the user context has no configuration to read.
const int kDefaultDelayLoading = 1000;

// Narrows a half-open range [first, last) from both ends and leaves inner spaces alone. For "  a b
// " (length 6) first stops at 2 and last at 5, so substr(2, 3) gives "a b". Text of nothing but
// spaces ends with first == last and gives an empty string.
std::wstring trimmed(const std::wstring& text) {
    size_t first = 0, last = text.size();
    while (first < last && std::iswspace(text[first])) ++first;
    while (last > first && std::iswspace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Read again for each load instead of being kept, so a changed setting counts from the next load
// on.
int pageLimit() { return getUserConfigValue<int>(L"SETTINGS", L"PageLimit", 100); }

// Gives null for a null context, so callers must test the result before they use it.
ProxyMgr* proxyOf(UserContext* context) {
    return context != nullptr ? ProxyMgr::getInstance(context) : nullptr;
}

}  // namespace

// ---- construction ----

ShareListSpine::ShareListSpine(UserContext* context, DuiLib::CPaintManagerUI* manager,
                               ShareListNames pageNames)
    : names(std::move(pageNames)),
      userContext(context),
      paintManager(manager),
      thumbnailView(nullptr),
      historyIndex(0),
      totalCount(-1),
      appending(false),
      pageSize(100),
      notices(nullptr),
      tab(nullptr),
      listView(nullptr),
      tileView(nullptr),
      sharedListMode(true),
      linkListMode(true),
      listOption(nullptr),
      tileOption(nullptr),
      clearButton(nullptr),
      selectWindow(nullptr),
      busy(false),
      delayLoading(kDefaultDelayLoading),
      cacheRefreshed(false) {
    // Every control below is looked up by name and may be missing from a skin; the pointer then
    // stays null, and the methods that use it test for that. Loading is left to openPage because
    // the listing functions are pure virtual and cannot be reached while the base class is being
    // constructed.
    if (auto* box = dynamic_cast<CSearchTxtUI*>(find(L"searchtxt"))) {
        box->placeholder = processLanguage().getCommonText(L"myShare_searchDefault_text");
        // The placeholder is real text in the box, so it is replaced only while it is showing;
        // otherwise text the user typed would be overwritten.
        if (box->showingPlaceholder) {
            box->SetText(box->placeholder.c_str());
            box->SetTextColor(0xff999999);
        }
    }
    tab = dynamic_cast<DuiLib::CTabLayoutUI*>(find(names.tab));
    listView = dynamic_cast<CCustomListUI*>(find(names.list));
    tileView = dynamic_cast<CTileLayoutListUI*>(find(names.tile));
    // The rows a thumbnail is offered to: the skin's "List" when it has one, else the list view.
    thumbnailView = dynamic_cast<DuiLib::CContainerUI*>(find(L"List"));
    if (thumbnailView == nullptr) thumbnailView = listView;
    listOption = dynamic_cast<DuiLib::COptionUI*>(find(L"listOpt"));
    tileOption = dynamic_cast<DuiLib::COptionUI*>(find(L"tabloidOpt"));
    clearButton = find(L"clearsearchbtn");
    // Both the manager and its configuration may be null, in which case the default delay set in
    // the initializer list remains.
    ConfigureMgr* settings = userContext != nullptr ? userContext->getConfigureMgr() : nullptr;
    if (settings != nullptr && settings->getConfigure() != nullptr)
        delayLoading = settings->getConfigure()->DelayLoading;
    notices = new NoticeMgr(paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr, nullptr);

    // Each key is a control's name without the page prefix, an underscore and the event, as in
    // "searchbtn" plus "click". Several keys may lead to one handler. openSelected and
    // removeSelected are virtual, so their member pointers still call the derived page's version.
    const std::pair<std::vector<const wchar_t*>, Handler> table[] = {
        {{L"setShare_click"}, &ShareListSpine::openSelected},
        {{L"canclShare_click", L"ListShare_itemdelete", L"ListLink_itemdelete", L"TileShare_itemdelete",
          L"TileLink_itemdelete", L"listItem_itemdelete"},
         &ShareListSpine::removeSelected},
        {{L"flush_click"}, &ShareListSpine::refreshClicked},
        {{L"back_click", L"ListShare_back", L"ListLink_back"}, &ShareListSpine::goBack},
        {{L"next_click"}, &ShareListSpine::goForward},
        {{L"searchbtn_click", L"searchtxt_return"}, &ShareListSpine::search},
        {{L"ListShare_selectItemChanged", L"TileShare_selectItemChanged", L"ListLink_selectItemChanged",
          L"TileLink_selectItemChanged", L"ListShare_selectchanged", L"TileShare_selectchanged",
          L"ListLink_selectchanged", L"TileLink_selectchanged"},
         &ShareListSpine::updateToolbar},
        {{L"listheaderitem_name_headerclick", L"listHeaderItemNameSortIcon_click",
          L"listHeaderItemName_click"},
         &ShareListSpine::sortByName},
        {{L"listheaderitem_path_headerclick", L"listHeaderItemPathSortIcon_click",
          L"listHeaderItemPath_click"},
         &ShareListSpine::sortByPath},
        {{L"listheaderitem_size_headerclick", L"listHeaderItemSizeSortIcon_click",
          L"listHeaderItemSize_click"},
         &ShareListSpine::sortBySize},
        {{L"listheaderitem_link_headerclick", L"listHeaderItemLinkSortIcon_click",
          L"listHeaderItemLink_click"},
         &ShareListSpine::sortByLinkCount},
        {{L"ListShare_listselectall", L"TileShare_listselectall", L"ListLink_listselectall",
          L"TileLink_listselectall"},
         &ShareListSpine::selectAll},
        {{L"List_itemselectall"}, &ShareListSpine::clearSelection},
        {{L"ListShare_nextPage", L"ListLink_nextPage", L"TileShare_nextPage", L"TileLink_nextPage"},
         &ShareListSpine::loadNextPage},
        {{L"SharedOpt_selectchanged"}, &ShareListSpine::showSharedTab},
        {{L"LinkedOpt_selectchanged"}, &ShareListSpine::showLinkedTab},
        {{L"listOpt_selectchanged"}, &ShareListSpine::showListView},
        {{L"tabloidOpt_selectchanged"}, &ShareListSpine::showTileView},
        {{L"ListShare_menuadded", L"ListLink_menuadded", L"TileShare_menuadded", L"TileLink_menuadded"},
         &ShareListSpine::onMenuAdded},
        {{L"ListShare_menuitemclick", L"ListLink_menuitemclick", L"TileShare_menuitemclick",
          L"TileLink_menuitemclick"},
         &ShareListSpine::onMenuItemClick},
        {{L"clearsearchbtn_click"}, &ShareListSpine::clearSearch},
        {{L"searchtxt_textchanged"}, &ShareListSpine::onSearchTextChanged},
    };
    // Flattens the table into the map that runHandler searches. A key listed twice would end up
    // with the later row's handler.
    for (const auto& row : table) {
        for (const wchar_t* key : row.first) handlers[key] = row.second;
    }
}

ShareListSpine::~ShareListSpine() {
    // Comes first because the worker writes to this object's members; nothing may be released
    // while it could still run.
    joinWorker();
    // The window may already have been destroyed along with its parent, so the handle is checked
    // before the close is sent.
    if (selectWindow != nullptr && selectWindow->GetHWND() != nullptr && IsWindow(selectWindow->GetHWND()))
        selectWindow->Close(0);
    selectWindow = nullptr;
    delete notices;
    notices = nullptr;
    currentKeyword.clear();
    sharedTabText.clear();
    linkedTabText.clear();
    keywordHistory.clear();
    sortState.clear();
    selection.clear();
    handlers.clear();
}

// A key without an entry is ignored. Using find instead of the index operator matters: the latter
// would insert a null member pointer, and calling it would be undefined.
void ShareListSpine::runHandler(const std::wstring& key, DuiLib::TNotifyUI& msg) {
    auto found = handlers.find(key);
    if (found != handlers.end()) (this->*found->second)(msg);
}

// Callers pass the name without the page prefix. The result is null without a paint manager or
// when the skin has no such control.
DuiLib::CControlUI* ShareListSpine::find(const std::wstring& suffix) const {
    return paintManager != nullptr ? paintManager->FindControl((names.prefix + suffix).c_str()) : nullptr;
}

// ---- opening ----

void ShareListSpine::openPage() {
    sharedListMode = true;
    linkListMode = true;
    if (listOption != nullptr) listOption->Selected(true, false);
    // One empty keyword makes index 0 valid from the start. With a single entry the toolbar code
    // disables both back and next.
    keywordHistory.assign(1, std::wstring());
    historyIndex = 0;
    // -1 means that no total is known yet: updateToolbar hides the count for it and loadNextPage
    // finds nothing more to load.
    totalCount = -1;
    appending = false;
    pageSize = pageLimit();
    page.offset = 0;
    // The first request asks for a double page. With a limit of 100 it covers records 0 to 199;
    // later list loads ask for 100, and loadNextPage adds the limit actually used, so the next one
    // starts at 200.
    page.limit = 2 * pageSize;
    addSortState();
    loadList(!listedCacheExists());
    attachSelectWindow();
}

// openPage may run more than once, so an existing window is kept and not created again. At least
// one of the two views has to exist for it to be of use.
void ShareListSpine::attachSelectWindow() {
    if (selectWindow != nullptr || (listView == nullptr && tileView == nullptr) || paintManager == nullptr)
        return;
    selectWindow = new SelectDialog();
    if (!selectWindow->popupHidden(paintManager->GetPaintWindow())) return;
    selectWindow->attachTo(listView);
    selectWindow->attachTo(tileView);
}

void ShareListSpine::addSortState() {
    // A field keeps its first entry, so directions live as long as the page. A field not clicked
    // yet holds "desc": its first click sorts ascending, as on the other pages.
    for (const std::string& field : names.sortFields) {
        bool known = false;
        for (const OrderParam& entry : sortState) known = known || entry.field == field;
        if (!known) sortState.emplace_back(field, "desc");
    }
    DuiLib::CControlUI* nameIcon = find(L"listHeaderItemNameSortIcon");
    auto* typeIcon = dynamic_cast<DuiLib::CButtonUI*>(find(L"listHeaderItemTypeSortIcon"));
    // Both icons are needed before either is changed, so a skin that lacks one keeps its header as
    // it was.
    if (nameIcon == nullptr || typeIcon == nullptr) return;
    nameIcon->SetVisible(false);
    typeIcon->SetNormalImage(kTypeSortImage);
    typeIcon->SetVisible(true);
}

void ShareListSpine::reloadShown() { loadByKeyword(shownKeyword(), false); }

void ShareListSpine::refreshPage() {
    // Passing true leaves the history untouched and at the same time requests the refresh. The
    // scroll follows the load, so it applies to the newly built rows.
    loadByKeyword(shownKeyword(), true);
    DuiLib::CContainerUI* view = nullptr;
    if (tab != nullptr && tab->GetCurSel() == 0) {
        view = listView;
    } else {
        view = tileView;
    }
    if (view != nullptr) view->SetScrollPos(SIZE{0, 0});
}

void ShareListSpine::refreshClicked(DuiLib::TNotifyUI&) { refreshPage(); }

std::wstring ShareListSpine::shownKeyword() const {
    // The bounds check covers the empty history before openPage as well as an index that is out of
    // step with the vector.
    if (historyIndex < 0 || historyIndex >= static_cast<int>(keywordHistory.size())) return std::wstring();
    return keywordHistory[historyIndex];
}

// ---- loading ----

void ShareListSpine::loadByKeyword(const std::wstring& keyword, bool noHistory) {
    if (tab == nullptr) return;
    // Only a keyword that differs from the shown one makes an entry, so sorting, paging and view
    // switches add none. A new keyword drops everything ahead of the index first: with "", "a",
    // "b" and index 1, loading "c" erases "b" and leaves "", "a", "c" with index 2.
    if (!noHistory && keyword != shownKeyword()) {
        if (historyIndex + 1 < static_cast<int>(keywordHistory.size()))
            keywordHistory.erase(keywordHistory.begin() + historyIndex + 1, keywordHistory.end());
        keywordHistory.push_back(keyword);
        historyIndex = static_cast<int>(keywordHistory.size()) - 1;
    }
    // Without a list switch in the skin the page counts as being in list mode.
    const bool listMode = listOption == nullptr || listOption->IsSelected();
    // Tiles ask for twice as many records per request: a limit of 100 gives 100 list rows or 200
    // tiles.
    pageSize = pageLimit() * (listMode ? 1 : 2);
    page.limit = pageSize;
    // The flag serves one load only. loadNextPage has already moved the offset and sets the flag
    // to protect it; every other caller starts again at record 0. Clearing it before the load also
    // matters because updateToolbar returns early while it is set.
    if (appending) {
        appending = false;
    } else {
        page.offset = 0;
    }
    // Must be set before the load starts, since the worker reads the keyword from this member and
    // not from an argument.
    currentKeyword = keyword;
    if (listMode) {
        loadList(noHistory);
    } else {
        loadTile(noHistory);
    }
    // loadInto picks the tab page itself, but it returns early when its view is missing; this
    // still shows the empty page when there is nothing to count.
    if (totalCount <= 0) tab->SelectItem(2);
}

void ShareListSpine::loadList(bool refresh) { loadInto(false, refresh); }

void ShareListSpine::loadTile(bool refresh) { loadInto(true, refresh); }

void ShareListSpine::loadInto(bool tiles, bool refresh) {
    // The cast gives both branches of the conditional a common pointer type; the two view classes
    // are unrelated as far as this expression is concerned.
    DuiLib::CContainerUI* view = tiles ? static_cast<DuiLib::CContainerUI*>(tileView) : listView;
    if (view == nullptr) return;
    // Only a load from record 0 replaces the rows. With a higher offset the old rows stay and the
    // new ones are added behind them.
    if (view->GetCount() > 0 && page.offset == 0) {
        view->SetScrollPos(SIZE{0, 0});
        view->RemoveAll();
    }
    // A fresh list shows the empty page while it loads; a page appended to the rows keeps them in
    // view (hiding thousands of rows and showing them again would lay them all out anew).
    if (!tiles && tab != nullptr && page.offset == 0) tab->SelectItem(2);

    std::list<MyShareNode> result;
    // The worker writes straight into this local list. That works because runWorker joins the
    // thread before it returns, so the list outlives every write.
    runWorker(result, refresh, screenPlaceOf(view));

    const wchar_t* skin = tiles ? kTileRowSkin : names.listRowSkin.c_str();
    const std::string function = names.className + (tiles ? "::loadShareTile" : "::loadShareList");
    for (const MyShareNode& node : result) {
        auto* row = buildSkinRow<CMyShareElementUI>(skin, paintManager);
        if (row == nullptr) continue;
        // A filtered record still counts in the total and in the offset, so the view may hold
        // fewer rows than totalCount says. Paging therefore relies on the requested range and not
        // on the number of rows.
        if (!keepsRow(node)) {
            delete row;
            continue;
        }
        row->setShareNode(node);
        if (tiles) {
            row->fillTileItem();
        } else {
            fillRow(row);
        }
        // The view owns the row once Add succeeds; after a failure it still belongs to this loop
        // and has to be deleted here.
        if (!view->Add(row)) {
            CLogAssist::WriteLog(function.c_str(), __LINE__, names.module.c_str(), loglevel::kError,
                                 resultcode::kFailed, "add node failed.");
            delete row;
        }
    }
    view->SetFocus();
    // updateToolbar has the handler signature but does not read its message, so an empty one is
    // enough.
    DuiLib::TNotifyUI none;
    updateToolbar(none);
    if (tab != nullptr) tab->SelectItem(totalCount > 0 ? (tiles ? 1 : 0) : 2);
}

void ShareListSpine::runWorker(std::list<MyShareNode>& result, bool refresh, const RECT& busyRect) {
    // The previous worker set busy before it ended: joining it never waits long.
    joinWorker();
    // Set before the thread starts. If it were set afterwards, a fast worker could clear it first
    // and the UI thread would wait for an end that had already passed.
    busy = true;
    loadThread.reset(new boost::thread([this, &result, refresh] { fetchNodes(&result, refresh); }));
    {
        // Waits in steps of 10 ms as long as DelayLoading allows; the worker's end wakes it at once.
        std::unique_lock<std::mutex> hold(loadLock);
        // With a delay of 1000 this makes at most 100 waits of 10 ms. A delay of 0 skips the loop,
        // and the busy window opens at once unless the worker has already finished.
        for (int waited = 0; busy && waited < delayLoading; waited += 10)
            loadDone.wait_for(hold, std::chrono::milliseconds(10), [this] { return !busy; });
    }
    // Reached with busy still set only when the delay ran out; a quick load never shows the
    // window. The frame gets the raw thread pointer, while loadThread keeps ownership.
    if (busy) {
        std::unique_ptr<DelayLoadingFrame> frame = DelayLoadingFrame::create(
            processLanguage().getSkinFolder(),
            paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr, busyRect, loadThread.get());
    }
    // The rows are built from the result only after the worker has ended.
    joinWorker();
}

void ShareListSpine::joinWorker() {
    // The joinable test makes repeated calls harmless: after the first join the next load and the
    // destructor pass straight through, as they do when no thread was ever started.
    if (loadThread != nullptr && loadThread->joinable()) loadThread->join();
}

void ShareListSpine::fetchNodes(std::list<MyShareNode>* result, bool refresh) {
    // A refresh reaches the facade at most once in the page's life; later loads read the cache,
    // which the facade refreshes in the background with the first page of a listing.
    const bool passRefresh = refresh && !cacheRefreshed;
    // Works on a copy that starts from the old total, so a listing that leaves it unset keeps the
    // previous count. The UI thread reads totalCount for the rows only after the join.
    int64_t total = totalCount;
    listNodes(wstringToUtf8(currentKeyword), *result, page, total, passRefresh);
    totalCount = total;
    if (passRefresh) cacheRefreshed = true;
    // busy is atomic, yet it is cleared under the lock the waiter holds while testing it.
    // Otherwise the notification could fall between the waiter's test and its sleep and be missed.
    // This stays the last step, after the results are complete.
    std::lock_guard<std::mutex> hold(loadLock);
    busy = false;
    loadDone.notify_all();
}

void ShareListSpine::loadNextPage(DuiLib::TNotifyUI& msg) {
    // Stops when the last request already reached the total. With offset 0 and limit 200, a total
    // of 200 ends here and a total of 201 loads on. An unknown total of -1 ends here too.
    if (page.offset + static_cast<int64_t>(page.limit) >= totalCount) return;
    // Loads once lParam is within 100 of wParam: for a wParam of 1000, 899 is ignored and 900 goes
    // on. The signed casts matter for small values, as 50 - 100 has to give -50 and not wrap to a
    // huge unsigned number.
    if (static_cast<int64_t>(msg.lParam) < static_cast<int64_t>(msg.wParam) - 100) return;
    // The next page starts right after the rows the last request asked for.
    page.offset += page.limit;
    appending = true;
    loadByKeyword(currentKeyword, false);
}

// ---- search and history ----

void ShareListSpine::search(DuiLib::TNotifyUI&) {
    std::wstring text;
    // Without a search box the text stays empty, which loads the list with no keyword.
    if (auto* box = dynamic_cast<CSearchTxtUI*>(find(L"searchtxt"))) text = box->GetText().GetData();
    loadByKeyword(trimmed(text), false);
}

void ShareListSpine::clearSearch(DuiLib::TNotifyUI&) {
    auto* box = dynamic_cast<CSearchTxtUI*>(find(L"searchtxt"));
    if (box != nullptr) box->setSearchText(L"");
    if (clearButton != nullptr) clearButton->SetVisible(false);
    loadByKeyword(L"", false);
    // Has to follow the load, because loadInto moves the focus to the view.
    if (box != nullptr) box->SetFocus();
}

void ShareListSpine::onSearchTextChanged(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr || clearButton == nullptr) return;
    // Typing only shows or hides the clear button; the search itself waits for the button or the
    // return key.
    clearButton->SetVisible(!msg.pSender->GetText().IsEmpty());
}

void ShareListSpine::goBack(DuiLib::TNotifyUI&) {
    if (historyIndex <= 0) return;
    // The index moves first, so shownKeyword already gives the earlier entry. The load then passes
    // true, which keeps the entries ahead in place for goForward.
    --historyIndex;
    loadByKeyword(shownKeyword(), true);
}

void ShareListSpine::goForward(DuiLib::TNotifyUI&) {
    if (historyIndex + 1 >= static_cast<int>(keywordHistory.size())) return;
    ++historyIndex;
    loadByKeyword(shownKeyword(), true);
}

// ---- toolbar and count ----

void ShareListSpine::updateToolbar(DuiLib::TNotifyUI&) {
    if (appending) return;
    if (hasHistoryButtons()) {
        if (DuiLib::CControlUI* back = find(L"back")) back->SetEnabled(historyIndex != 0);
        if (DuiLib::CControlUI* next = find(L"next"))
            next->SetEnabled(historyIndex + 1 != static_cast<int>(keywordHistory.size()));
    }
    // The stored selection may be out of date, so it is rebuilt from the ticked rows before its
    // size decides anything.
    collectSelection();
    const size_t n = selection.size();
    DuiLib::CControlUI* openButton = find(L"setShare");
    DuiLib::CControlUI* removeButton = find(L"canclShare");
    DuiLib::CControlUI* count = find(L"sharecount");
    // Opening works on exactly one record, removing on one or more. With nothing ticked both
    // buttons go and the count takes their place, provided a total is known.
    if (openButton != nullptr) openButton->SetVisible(n == 1);
    if (removeButton != nullptr) removeButton->SetVisible(n > 0);
    const bool showCount = n == 0 && totalCount >= 0;
    if (count != nullptr && showCount) {
        const LanguageHelper& language = processLanguage();
        const bool keyword = !shownKeyword().empty();
        const std::wstring start = language.getCommonText(keyword ? L"share2Me_showbtn_start_keyword"
                                                                  : L"myShare_showbtn_start_text");
        const std::wstring end =
            language.getCommonText(keyword ? L"share2Me_showbtn_end_keyword" : names.countEndKey);
        const std::wstring text = L"{c #666666}{f 10}" + start + L"{/f}{/c}" + L" {c #000000}{f 12}" +
                                  std::to_wstring(totalCount) + L"{/f}{/c} " + L"{c #666666}{f 10}" + end +
                                  L"{/f}{/c}";
        count->SetText(text.c_str());
    }
    if (count != nullptr) count->SetVisible(showCount);
    // Runs last so that it overrides the visibility set above. The count returns with the text it
    // last had, since the text is rewritten only when nothing is selected.
    if (batchBlocksOperations() && selectionHasBatch()) {
        if (openButton != nullptr) openButton->SetVisible(false);
        if (removeButton != nullptr) removeButton->SetVisible(false);
        if (count != nullptr) count->SetVisible(true);
    }
}

bool ShareListSpine::selectionHasBatch() const {
    for (const auto& entry : selection)
        if (entry.second.extraType == kBatch) return true;
    return false;
}

// ---- sorting ----

void ShareListSpine::sortByName(DuiLib::TNotifyUI&) { sortBy("name"); }
void ShareListSpine::sortByPath(DuiLib::TNotifyUI&) { sortBy("path"); }
void ShareListSpine::sortBySize(DuiLib::TNotifyUI&) { sortBy("size"); }
void ShareListSpine::sortByLinkCount(DuiLib::TNotifyUI&) { sortBy("linkCount"); }

void ShareListSpine::sortBy(const std::string& field) {
    if (tab == nullptr || paintManager == nullptr) return;
    auto icon = [this](const wchar_t* suffix) {
        return dynamic_cast<DuiLib::CButtonUI*>(
            paintManager->FindSubControlByName(tab, (names.prefix + suffix).c_str()));
    };
    const std::pair<std::string, DuiLib::CButtonUI*> icons[] = {
        {"name", icon(L"listHeaderItemNameSortIcon")},
        {"path", icon(L"listHeaderItemPathSortIcon")},
        {"size", icon(L"listHeaderItemSizeSortIcon")},
        {"linkCount", icon(L"listHeaderItemLinkSortIcon")},
    };
    // The name, path and size icons are required. The link count icon may be missing, so it is
    // tested again wherever it is used.
    if (icons[0].second == nullptr || icons[1].second == nullptr || icons[2].second == nullptr) return;
    DuiLib::CButtonUI* picked = nullptr;
    for (const auto& entry : icons)
        if (entry.first == field) picked = entry.second;

    // A field stored as "desc" flips to "asc" on its first click and shows the up arrow; the
    // second click flips it back and shows the down arrow. Every field remembers its own
    // direction, but page.order holds only the field clicked last, so sorting never combines
    // columns.
    std::string direction = "asc";
    for (OrderParam& entry : sortState) {
        if (entry.field != field) continue;
        entry.direction = entry.direction == "asc" ? "desc" : "asc";
        direction = entry.direction;
        page.order.assign(1, entry);
        break;
    }
    if (picked != nullptr) {
        const bool down = direction == "desc";
        picked->SetNormalImage(down ? kArrowDown : kArrowUp);
        picked->SetHotImage(down ? kArrowDownHot : kArrowUpHot);
    }
    // Shows the icon of the sorted column alone, so an arrow left from an earlier column
    // disappears.
    for (const auto& entry : icons)
        if (entry.second != nullptr) entry.second->SetVisible(entry.first == field);
    // The keyword equals the shown one, so no history entry is made; the offset returns to 0
    // because rows in the old order cannot be continued in the new one.
    loadByKeyword(shownKeyword(), false);
}

// ---- views and tabs ----

void ShareListSpine::showListView(DuiLib::TNotifyUI&) {
    // The switches are one group: the one that loses its tick reports a change too.
    if (tab == nullptr || (listOption != nullptr && !listOption->IsSelected())) return;
    tab->SelectItem(0);
    linkListMode = true;
    loadByKeyword(currentKeyword, false);
}

void ShareListSpine::showTileView(DuiLib::TNotifyUI&) {
    if (tab == nullptr || (tileOption != nullptr && !tileOption->IsSelected())) return;
    tab->SelectItem(1);
    linkListMode = false;
    loadByKeyword(currentKeyword, false);
}

void ShareListSpine::showSharedTab(DuiLib::TNotifyUI&) {
    auto* box = dynamic_cast<CSearchTxtUI*>(find(L"searchtxt"));
    if (box != nullptr) {
        // The box still holds the text of the tab being left. It is saved before setSearchText
        // replaces it, so each tab gets its own text back on return.
        linkedTabText = box->GetText().GetData();
        box->setSearchText(sharedTabText);
    }
    if (clearButton != nullptr) clearButton->SetVisible(!sharedTabText.empty());
    if (listOption != nullptr && tileOption != nullptr)
        (sharedListMode ? listOption : tileOption)->Selected(true, false);
    // Hidden until the load is done, so that buttons and count of the other tab do not linger;
    // updateToolbar then shows again what applies.
    for (const wchar_t* name : {L"sharecount", L"setShare", L"canclShare"})
        if (DuiLib::CControlUI* control = find(name)) control->SetVisible(false);
    loadByKeyword(sharedTabKeyword(), false);
}

void ShareListSpine::showLinkedTab(DuiLib::TNotifyUI&) {
    auto* box = dynamic_cast<CSearchTxtUI*>(find(L"searchtxt"));
    if (box != nullptr) {
        sharedTabText = box->GetText().GetData();
        box->setSearchText(linkedTabText);
    }
    if (clearButton != nullptr) clearButton->SetVisible(!linkedTabText.empty());
    if (listOption != nullptr && tileOption != nullptr)
        (linkListMode ? listOption : tileOption)->Selected(true, false);
    for (const wchar_t* name : {L"sharecount", L"setShare", L"canclShare"})
        if (DuiLib::CControlUI* control = find(name)) control->SetVisible(false);
    ProxyMgr* proxy = proxyOf(userContext);
    // Asks for a refresh when the link cache does not exist or cannot be checked for lack of a
    // proxy. The same flag keeps the keyword out of the history for that load.
    loadByKeyword(linkedTabKeyword(), proxy == nullptr || !proxy->isMyShareLinkCacheExist());
}

// ---- thumbnails ----

bool ShareListSpine::containsItem(const std::string& thumbnailKey) {
    if (thumbnailView == nullptr) return false;
    for (int i = 0; i < thumbnailView->GetCount(); ++i) {
        auto* row = dynamic_cast<CMyShareElementUI*>(thumbnailView->GetItemAt(i));
        // Rows that no longer wait for a thumbnail are passed over, and the search ends at the
        // first match.
        if (row != nullptr && row->thumbnailPending && row->isSameNode(thumbnailKey)) return true;
    }
    return false;
}

// ---- selection and menus ----

void ShareListSpine::collectSelection() {
    if (tab == nullptr) return;
    const bool list = tab->GetCurSel() == 0;
    std::vector<int> picked;
    if (list && listView != nullptr) {
        picked = listView->GetSelects();
    } else if (!list && tileView != nullptr) {
        picked = tileView->GetSelects();
    } else {
        return;
    }
    DuiLib::CContainerUI* view = list ? static_cast<DuiLib::CContainerUI*>(listView) : tileView;
    // Cleared only after the checks above, so a missing tab layout or view leaves the previous
    // selection as it was.
    selection.clear();
    for (int index : picked) {
        auto* row = dynamic_cast<CMyShareElementUI*>(view->GetItemAt(index));
        // Stores copies of the records under their node id, so the selection stays valid after the
        // rows are removed by a reload. Of two rows with the same id only the first is kept.
        if (row != nullptr) selection.emplace(row->shareNode.nodeId, row->shareNode);
    }
}

void ShareListSpine::selectAll(DuiLib::TNotifyUI& msg) {
    if (tab != nullptr && tab->GetCurSel() == 0) {
        if (listView != nullptr) listView->selectAllItem(true);
    } else if (tileView != nullptr) {
        tileView->selectAllItem(true);
    }
    msg.wParam = 1;
    clearSelection(msg);
}

void ShareListSpine::clearSelection(DuiLib::TNotifyUI&) {
    // The ticked rows are the selection: every operation collects it again from them.
    selection.clear();
}

void ShareListSpine::onMenuAdded(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    collectSelection();
    // The message carries the menu's pointer in wParam, so this handler may only be bound to
    // events that send one.
    auto* menu = reinterpret_cast<DuiLib::CMenuWnd*>(msg.wParam);
    if (menu == nullptr) return;
    bool hideMenu = selection.empty();
    if (batchBlocksOperations() && selectionHasBatch()) hideMenu = true;
    // Item 1 opens a single record and makes no sense for two or more; removing, item 0, stays
    // available.
    if (selection.size() >= 2) menu->hiddenMenuItemById(1);
    // Destroyed before it runs: the menu never shows and chooses nothing.
    if (hideMenu && menu->GetHWND() != nullptr) DestroyWindow(menu->GetHWND());
}

void ShareListSpine::onMenuItemClick(DuiLib::TNotifyUI& msg) {
    if (msg.lParam == 0) removeSelected(msg);
    if (msg.lParam == 1) openSelected(msg);
}

// ---- helpers of the operations ----

bool ShareListSpine::personalSpaceOn() const {
    return getUserConfigValue<int>(L"SETTINGS", L"PersonalOnOff", 0) != 0;
}

bool ShareListSpine::confirmRemoval() {
    if (notices == nullptr) return false;
    // The answer is a static member shared by all notices. Resetting it keeps an earlier yes from
    // counting when this box is closed without an answer. Reading it right after showNotice relies
    // on that call returning only once the box is done.
    NoticeFrame::answer_ = false;
    notices->showNotice(2, 2, 1, false, false, false, L"msg_setting_sharetil",
                        L"msg_canclShareConfirm_Notice");
    return NoticeFrame::answer_;
}

CMyShareElementUI* ShareListSpine::rowOfSender(const DuiLib::TNotifyUI& msg) const {
    if (msg.pSender == nullptr) return nullptr;
    // The cast is unchecked: a sender's tag has to be 0 or the address of its row element. A tag
    // of 0 gives null, which callers test for.
    return reinterpret_cast<CMyShareElementUI*>(msg.pSender->GetTag());
}

void ShareListSpine::openPath(DuiLib::TNotifyUI& msg) {
    CMyShareElementUI* row = rowOfSender(msg);
    // Does nothing when the personal space is switched off in the settings, since the message sent
    // below leads into My Files.
    if (row == nullptr || !personalSpaceOn() || userContext == nullptr) return;
    NotifyMgr* notify = userContext->getNotifyMgr();
    if (notify == nullptr) return;
    // Passes the parent's id first and the record's own id second, both as decimal text.
    notify->notify(NotifyMsg(NOTIFY_MSG_SHOW_IN_MYFILES, std::to_wstring(row->shareNode.parent),
                             std::to_wstring(row->shareNode.nodeId)));
}

void ShareListSpine::reloadMyFiles() {
    if (MyFileMgr* files = MyFileMgr::getInstance(userContext, paintManager, true)) files->reloadPage();
}

void ShareListSpine::reportFailures(size_t failed, const std::wstring& key) {
    // Callers can pass their failure count without testing it, since 0 shows nothing.
    if (failed == 0 || paintManager == nullptr) return;
    SimpleNoticeFrame strip(paintManager);
    strip.showNotice(4, key, static_cast<int64_t>(failed));
}

}  // namespace Vessa
