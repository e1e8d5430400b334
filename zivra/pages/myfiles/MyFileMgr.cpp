/*
 * Runs the page that lists a user's folders and search results as rows or tiles, with a history to
 * step through. Controls report through executeFunc, which finds a handler by string key. A
 * navigation ends in loadData, which updates the history, lets a worker thread fetch a page of
 * records into results, waits for it and builds the rows; sorting, further pages and refreshes go
 * through refreshNode in the calling thread. Both paths share pageParam, results and total, so
 * they must not overlap. initPage has to run first, since it finds the views and creates the root
 * entry.
 */
#include "zivra/pages/myfiles/MyFileMgr.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwctype>
#include <new>
#include <thread>

#include "cloudwire/client/TraceObject.h"
#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/FilePathNode.h"
#include "common/resources/Path.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CGroupButtonUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/MyFilesRows.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageText.h"
#include "zivra/pages/myfiles/MyFileMgrImpl.h"
#include "zivra/pages/myfiles/MyFilePageSupport.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/ui_kit/DelayLoadingFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/SelectDialog.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

const char kModule[] = "MyFile";

// The source rectangle cuts a 6 by 6 piece out of the picture; the hot piece lies 16 pixels lower.
// setSort compares an icon's normal image with kArrowUp to learn the current direction, so this
// text doubles as state and has to match what is set there.
const wchar_t kArrowUp[] = L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,0,6,6'";
const wchar_t kArrowUpHot[] = L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,16,6,22'";
const wchar_t kArrowDown[] = L"file='..\\Image\\ic_tab_head_arrowdown.png' source='0,0,6,6'";
const wchar_t kArrowDownHot[] = L"file='..\\Image\\ic_tab_head_arrowdown.png' source='0,16,6,22'";
const wchar_t kNameIcon[] = L"myFile_listHeaderItemNameSortIcon";
const wchar_t kSizeIcon[] = L"myFile_listHeaderItemSizeSortIcon";
const wchar_t kTimeIcon[] = L"myFile_listHeaderItemCtimeSortIcon";
const wchar_t kListView[] = L"myFile_listView";
const wchar_t kTileView[] = L"myFile_tileLayout_listView";
const wchar_t kSearchView[] = L"myFile_SearchlistView";
const wchar_t kCount[] = L"myFile_count";
const wchar_t kTotal[] = L"myFile_Total";
const wchar_t kNoFiles[] = L"myFile_noFiles";
const wchar_t kGroupButton[] = L"myFile_groupBtn";

// The single page instance: getInstance fills it and the destructor empties it, so a new page can
// be built after the old one is gone.
MyFileMgr* pageInstance = nullptr;

// Read from the user's settings at each load rather than once, so a changed limit counts from the
// next navigation; 100 applies when nothing is set.
int pageLimit() { return getUserConfigValue<int>(L"SETTINGS", L"PageLimit", 100); }

std::wstring commonText(const wchar_t* key) { return processLanguage().getCommonText(key); }

template <class T>
T* findAs(DuiLib::CPaintManagerUI* manager, const wchar_t* name) {
    // A missing manager, an unknown name and a control of another type all give null, so callers
    // need just one test.
    return manager != nullptr ? dynamic_cast<T*>(manager->FindControl(name)) : nullptr;
}

}  // namespace

// ---- the instance ----

MyFileMgr* MyFileMgr::getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager,
                                  bool shareAllowed) {
    // The arguments count only for the call that builds the page; later calls return the existing
    // one and ignore them. When memory runs out the result is null, and the next call tries again.
    if (pageInstance == nullptr)
        pageInstance = new (std::nothrow) MyFileMgrImpl(userContext, paintManager, shareAllowed);
    return pageInstance;
}

// Leaves the views null and the history empty. The methods test for both, so a notification that
// arrives before initPage does no harm to either.
MyFileMgrImpl::MyFileMgrImpl(UserContext* context, DuiLib::CPaintManagerUI* manager, bool allowShare)
    : userContext(context),
      paintManager(manager),
      listView(nullptr),
      tileView(nullptr),
      searchView(nullptr),
      nameSortIcon(nullptr),
      sizeSortIcon(nullptr),
      timeSortIcon(nullptr),
      navIndex(0),
      total(0),
      totalShown(0),
      noticeMgr(nullptr),
      keepOffset(false),
      renameCommitted(false),
      pageSize(100),
      tileActive(false),
      clearSearchButton(nullptr),
      ownerId(context != nullptr ? context->id.id : -1),
      selectWindow(nullptr),
      sortOrder("name", "ASC"),
      unzipTarget(-1),
      loading(false),
      delayLoading(1000),
      busy(false),
      shareAllowed(allowShare),
      mainWindow(nullptr),
      trashPage(nullptr) {
    // The 1000 milliseconds set above stay in force when there is no context or no configuration
    // to read.
    if (userContext != nullptr) {
        if (ConfigureMgr* configure = userContext->getConfigureMgr()) {
            if (Configure* values = configure->getConfigure()) delayLoading = values->DelayLoading;
        }
    }
    if (auto* searchBox = findAs<CSearchTxtUI>(paintManager, L"myFile_searchtxt")) {
        searchBox->placeholder = commonText(L"myShare_searchDefault_text");
        // The text is replaced only while the box shows its placeholder, so words already typed
        // are kept.
        if (searchBox->showingPlaceholder) {
            searchBox->SetText(searchBox->placeholder.c_str());
            searchBox->SetTextColor(0xff999999);
        }
    }
    clearSearchButton = find(L"myFile_clearsearchbtn");
    noticeMgr =
        new NoticeMgr(paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr, userContext);

    // The keys of the page's spine; the file operations, transfers, menus and drag and drop add
    // theirs to the same map.
    handlers = {
        {L"back_click", &MyFileMgrImpl::goBack},
        {L"listItem_back", &MyFileMgrImpl::goBack},
        {L"largeIconItem_back", &MyFileMgrImpl::goBack},
        {L"SearchlistView_back", &MyFileMgrImpl::goBack},
        {L"noFiles_back", &MyFileMgrImpl::goBack},
        {L"listView_back", &MyFileMgrImpl::goBack},
        {L"tileLayout_listView_back", &MyFileMgrImpl::goBack},
        {L"next_click", &MyFileMgrImpl::goForward},
        {L"update_click", &MyFileMgrImpl::reloadClicked},
        {L"recycle_click", &MyFileMgrImpl::trashClicked},
        {L"search_click", &MyFileMgrImpl::search},
        {L"searchtxt_return", &MyFileMgrImpl::search},
        {L"clearsearchbtn_click", &MyFileMgrImpl::clearSearch},
        {L"searchtxt_textchanged", &MyFileMgrImpl::searchTextChanged},
        {L"list_selectchanged", &MyFileMgrImpl::showListView},
        {L"largeIcon_selectchanged", &MyFileMgrImpl::showTileView},
        {L"listHeaderItemNameSortIcon_click", &MyFileMgrImpl::sortByName},
        {L"listheaderitem_name_headerclick", &MyFileMgrImpl::sortByName},
        {L"listHeaderItemName_click", &MyFileMgrImpl::sortByName},
        {L"listHeaderItemSizeSortIcon_click", &MyFileMgrImpl::sortBySize},
        {L"listheaderitem_size_headerclick", &MyFileMgrImpl::sortBySize},
        {L"listHeaderItemSize_click", &MyFileMgrImpl::sortBySize},
        {L"listHeaderItemCtimeSortIcon_click", &MyFileMgrImpl::sortByTime},
        {L"listheaderitem_ctime_headerclick", &MyFileMgrImpl::sortByTime},
        {L"listHeaderItemCtime_click", &MyFileMgrImpl::sortByTime},
        {L"listView_nextPage", &MyFileMgrImpl::nextPage},
        {L"tileLayout_listView_nextPage", &MyFileMgrImpl::nextPage},
        {L"listView_selectItemChanged", &MyFileMgrImpl::updateToolbar},
        {L"SearchlistView_selectItemChanged", &MyFileMgrImpl::updateToolbar},
        {L"listView_selectchanged", &MyFileMgrImpl::updateToolbar},
        {L"SearchlistView_selectchanged", &MyFileMgrImpl::updateToolbar},
        {L"tileLayout_listView_selectItemChanged", &MyFileMgrImpl::updateToolbar},
        {L"tileLayout_listView_selectchanged", &MyFileMgrImpl::updateToolbar},
        {L"listItem_itemselectall", &MyFileMgrImpl::selectAllRows},
        {L"largeIconItem_itemselectall", &MyFileMgrImpl::selectAllRows},
        {L"listView_listselectall", &MyFileMgrImpl::selectAllRows},
        {L"tileLayout_listView_listselectall", &MyFileMgrImpl::selectAllRows},
        {L"listView_itemselectall", &MyFileMgrImpl::selectAll},
        {L"tileLayout_listView_itemselectall", &MyFileMgrImpl::selectAll},
        {L"listItem_mouseenter", &MyFileMgrImpl::itemMouseEnter},
        {L"listItem_mouseleave", &MyFileMgrImpl::itemMouseLeave},
        {L"path_click", &MyFileMgrImpl::pathClick},
        {L"listItem_itemdbclick", &MyFileMgrImpl::openItem},
        {L"largeIconItem_itemdbclick", &MyFileMgrImpl::openItem},
    };
    // These calls must follow the assignment above: it replaces the whole map, and entries added
    // before it would be lost.
    addOperationHandlers();
    addTransferHandlers();
    addMenuHandlers();

    if (userContext != nullptr) {
        if (UserInfoMgr* users = userContext->getUserInfoMgr())
            users->getCurUserInfo(users->getUserId(), curUserInfo);
    }
}

MyFileMgrImpl::~MyFileMgrImpl() {
    // A load never outlives its page: the worker writes the page's lists.
    if (loaderThread.joinable()) loaderThread.join();
    // The page created noticeMgr in its constructor and owns it, unlike the context and the paint
    // manager, which it only borrows.
    delete noticeMgr;
    noticeMgr = nullptr;
    // The band window deletes itself with its window.
    if (selectWindow != nullptr && selectWindow->GetHWND() != nullptr && IsWindow(selectWindow->GetHWND()))
        selectWindow->Close(0);
    selectWindow = nullptr;
    navStack.clear();
    selection.clear();
    handlers.clear();
    // Cleared only when it points at this object, so destroying some other instance would not make
    // getInstance forget the current page.
    if (pageInstance == this) pageInstance = nullptr;
}

DuiLib::CControlUI* MyFileMgrImpl::find(const wchar_t* name) const {
    return paintManager != nullptr ? paintManager->FindControl(name) : nullptr;
}

void MyFileMgrImpl::setMainWindow(HWND window) { mainWindow = window; }

// ---- opening the page ----

void MyFileMgrImpl::initPage() {
    // Throws the history away and starts again with the root as its single entry. It may run more
    // than once: leaveIfShowing uses it to return to the root. The chosen sort order is not
    // touched and carries over.
    navStack.clear();
    MyFilesDirNode root;
    // View mode 1 stands for the list and 0 for the tiles, as showListView and showTileView set
    // them. Folder id 0 is the root.
    root.viewMode = 1;
    root.ownerId = userContext != nullptr ? userContext->id.id : -1;
    root.folder.fileInfo.id = 0;
    root.folder.fileInfo.name = commonText(L"myFile_base_name");
    root.folder.userContext = userContext;
    navStack.push_back(root);
    navIndex = 0;
    total = 0;
    keepOffset = false;
    renameCommitted = false;
    ownerId = root.ownerId;
    pageSize = pageLimit();

    // The controls are looked up before loadData runs, because the row builders return at once
    // while their view pointer is null, and the first page would then stay blank.
    nameSortIcon = findAs<DuiLib::CButtonUI>(paintManager, kNameIcon);
    sizeSortIcon = findAs<DuiLib::CButtonUI>(paintManager, kSizeIcon);
    timeSortIcon = findAs<DuiLib::CButtonUI>(paintManager, kTimeIcon);
    listView = findAs<CCustomListUI>(paintManager, kListView);
    tileView = findAs<CTileLayoutListUI>(paintManager, kTileView);
    searchView = findAs<CCustomListUI>(paintManager, kSearchView);

    // The root is the node at navIndex already: it loads without a second history entry.
    loadData(root, true);
    selectTab(0);
    selectOption(L"myFile_list");
    updateTotal();

    // Created once and kept for later calls of initPage. The three views share this one window,
    // which stays hidden at first.
    if (selectWindow == nullptr && paintManager != nullptr && listView != nullptr) {
        selectWindow = new SelectDialog();
        selectWindow->popup(paintManager->GetPaintWindow(), 0, 0);
        if (selectWindow->GetHWND() != nullptr) {
            ShowWindow(selectWindow->GetHWND(), SW_HIDE);
            listView->SetSelectWnd(selectWindow, selectWindow->GetHWND(), &selectWindow->getPaintManager());
            if (tileView != nullptr)
                tileView->SetSelectWnd(selectWindow, selectWindow->GetHWND(),
                                       &selectWindow->getPaintManager());
            if (searchView != nullptr)
                searchView->SetSelectWnd(selectWindow, selectWindow->GetHWND(),
                                         &selectWindow->getPaintManager());
        }
    }
}

// Looks the key up among the handlers first, then goes on to the keys of the path bar, which carry
// a folder id or a menu action and so can't be listed in the map.
void MyFileMgrImpl::executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) {
    auto found = handlers.find(key);
    if (found != handlers.end()) (this->*found->second)(msg);

    const std::wstring type = msg.sType.GetData();
    if (startsWithText(key, L"groupMenu_")) {
        if (type != L"click" && type != L"menuadded" && type != L"menuitemclick") return;
        auto* group = findAs<CGroupButtonUI>(paintManager, kGroupButton);
        if (group == nullptr) return;
        if (type == L"menuitemclick") {
            // lParam holds the position of the chosen entry in the menu. An entry with a negative
            // id leads nowhere and is ignored; id 0 is allowed, being the root.
            const GroupButtonItem item = group->getItem(static_cast<int>(msg.lParam));
            if (item.id >= 0) openPathFolder(item.id);
            return;
        }
        group->showGroupMenu(L"myFile", msg);
        return;
    }
    const bool main = startsWithText(key, L"groupMain_");
    if (!main && !startsWithText(key, L"groupSub_")) return;
    // The key is cut at its underscores: groupMain_42_click gives groupMain, 42 and click, so
    // folder 42 is opened. Fewer than three parts, or a third part other than click, ends the call
    // here.
    const std::vector<std::wstring> parts = splitAtUnderscores(key);
    if (parts.size() < 3 || parts[2] != L"click") return;
    if (!main && parts.size() != 3) return;
    CLogAssist::WriteLog("Vessa::MyFileMgrImpl::executeFunc", __LINE__, kModule, loglevel::kEvent,
                         resultcode::kOk, "executeFunc %s", wstringToUtf8(key).c_str());
    if (main) openPathFolder(wstringToInt64(parts[1]));
}

// Opens a folder of which only the id is known. The new entry has no keyword, so using the path
// bar during a search leaves the search, while the view mode stays as it is.
void MyFileMgrImpl::openPathFolder(int64_t folderId) {
    if (navStack.empty()) return;
    MyFilesDirNode node;
    node.viewMode = currentNode().viewMode;
    node.ownerId = userContext != nullptr ? userContext->id.id : -1;
    node.folder.fileInfo.id = folderId;
    node.folder.userContext = userContext;
    // Takes the folder's stored record from the nearest earlier history entry, to keep its name
    // and extra type. With ids 0, 5 and 9 in the history and navIndex at 2, a click on 5 passes
    // over 9 and copies the entry at index 1. When nothing matches, the name stays empty and
    // updatePathBar asks for it.
    for (int i = static_cast<int>(navIndex); i >= 0; --i) {
        if (navStack[static_cast<size_t>(i)].folder.fileInfo.id != folderId) continue;
        node.folder = navStack[static_cast<size_t>(i)].folder;
        break;
    }
    loadData(node);
}

// ---- loading ----

void MyFileMgrImpl::publishShownNode() {
    // Copies the few facts isShowingFolder needs under shownLock, so that it can answer without
    // reading navStack, which has no lock of its own here. Whatever moves navIndex has to reach
    // this call for the answer to stay current.
    std::lock_guard<std::mutex> hold(shownLock);
    if (navIndex >= navStack.size()) {
        shown = ShownNode();
        return;
    }
    const MyFilesDirNode& node = navStack[navIndex];
    shown.valid = true;
    shown.search = isSearchNode(node);
    shown.ownerId = node.ownerId;
    shown.folderId = node.folder.fileInfo.id;
}

// The way into a folder or search, for new places and history steps alike. With noHistory the
// caller promises that the node is already the one at navIndex; goBack, goForward and initPage
// rely on this. The call returns after the rows have been built.
void MyFileMgrImpl::loadData(const MyFilesDirNode& node, bool noHistory) {
    // snprintf cuts the text to fit, so a very long folder name shortens the trace label and does
    // not overrun it.
    char label[512];
    std::snprintf(label, sizeof(label), "MyFileMgrImpl::loadData MyFilesDirNode id:%lld, name:%s",
                  static_cast<long long>(node.folder.fileInfo.id),
                  wstringToAnsi(node.folder.fileInfo.name).c_str());
    TraceObject trace(kModule, label);

    // A node equal to the current one is loaded again without a second entry, which keeps repeated
    // clicks from filling the history.
    if (!noHistory && (navStack.empty() || node != currentNode())) {
        // Going somewhere new drops the entries ahead. With root, A and B in the history and
        // navIndex at 0, opening C erases from index 1 onward and leaves root and C, with navIndex
        // at 1.
        if (!navStack.empty())
            navStack.erase(navStack.begin() + static_cast<long>(navIndex) + 1, navStack.end());
        navStack.push_back(node);
        navIndex = static_cast<unsigned>(navStack.size() - 1);
    }
    // Published before the load starts, so isShowingFolder already answers for the new folder
    // while its records are still on their way.
    publishShownNode();

    pageParam.offset = 0;
    selection.clear();
    pageSize = pageLimit();
    // Tiles get twice the page: a limit of 100 becomes 200. The doubled value has to stay in
    // pageSize too, because nextPage moves the offset by pageSize and a step unlike the limit
    // would skip or repeat records.
    if (showsTiles(node) && !isSearchNode(node)) pageSize *= 2;
    pageParam.limit = pageSize;

    startLoad(node);
    // Set before updateToolbar, which hides upload and create according to this folder's extra
    // type; in the other order the buttons would follow the folder just left.
    currentFolder = node.folder.fileInfo;
    DuiLib::TNotifyUI none;
    updateToolbar(none);
    updatePathBar(node);

    if (!showsTiles(node)) {
        selectOption(L"myFile_list");
        selectTab(isSearchNode(node) ? 2 : 0);
    } else {
        selectOption(L"myFile_largeIcon");
        selectTab(1);
    }
    // The box follows the history entry: stepping back to a search brings its words back, and a
    // folder without a keyword empties it.
    if (auto* searchBox = findAs<CSearchTxtUI>(paintManager, L"myFile_searchtxt"))
        searchBox->setSearchText(node.keyword);
    updateTotal();
}

// Sets the offset, the order and the labels for one load. False means that a label is missing from
// the skin; the callers then give up before they touch the results.
bool MyFileMgrImpl::prepareLoad(const MyFilesDirNode& node) {
    // keepOffset lasts for one load: nextPage sets it and it is used up here. Without it a load
    // starts from the first record.
    if (keepOffset)
        keepOffset = false;
    else
        pageParam.offset = 0;
    pageParam.order.clear();
    DuiLib::CControlUI* count = find(kCount);
    DuiLib::CControlUI* totalLabel = find(kTotal);
    DuiLib::CControlUI* noFiles = find(kNoFiles);
    if (count == nullptr || totalLabel == nullptr || noFiles == nullptr) return false;
    if (isSearchNode(node)) {
        // Search results have a fixed order, by type and then newest change first, whatever column
        // the user sorts by. The views and both labels stay hidden until showResults brings back
        // those that apply.
        pageParam.order.emplace_back("type", "asc");
        pageParam.order.emplace_back("modifiedAt", "desc");
        noFiles->SetVisible(false);
        if (listView != nullptr) listView->SetVisible(false);
        if (tileView != nullptr) tileView->SetVisible(false);
        if (searchView != nullptr) searchView->SetVisible(false);
        count->SetVisible(false);
        totalLabel->SetVisible(false);
    } else {
        pageParam.order.push_back(sortOrder);
    }
    return true;
}

void MyFileMgrImpl::startLoad(const MyFilesDirNode& node) {
    if (!prepareLoad(node)) return;

    // An earlier worker must have ended before the lists are cleared, since it writes to the same
    // results and resultPaths.
    if (loaderThread.joinable()) loaderThread.join();
    results.clear();
    resultPaths.clear();
    // Raised before the worker starts. Raised afterwards, it could overwrite the false of a worker
    // that had already finished, and the wait below would run to its full length for nothing.
    loading = true;
    try {
        loaderThread = boost::thread(&MyFileMgrImpl::loadThread, this, node, false);
    } catch (const std::exception&) {
        // No thread to be had: the load runs here.
        loadThread(node, false);
    }

    // The caller's thread looks every 10 milliseconds and stops waiting as soon as the worker is
    // done. A load that ends within delayLoading, 1000 milliseconds unless configured, thus shows
    // no loading window at all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayLoading);
    while (loading && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    if (loading && loaderThread.joinable()) {
        // While the loading window is up the worker may still be writing results. busy makes
        // refresh, refreshIfShowing, refreshIfOpen, leaveIfShowing and onThumbnailReady return
        // without doing anything, so none of them starts a second load in between.
        busy = true;
        const RECT area = screenPlaceOf(listView);
        const HWND parent = ownerWindow();
        DelayLoadingFrame::create(processLanguage().getSkinFolder(), parent, area, &loaderThread);
        busy = false;
    }
    // Joined even when loading is already false: the lists are read only after the thread has
    // ended. joinable covers the load that ran without a thread and a thread joined earlier.
    if (loaderThread.joinable()) loaderThread.join();

    showResults(node);
}

// The node is taken by value, so the worker keeps its own copy. loading is cleared last, after the
// records and totals have been written, because startLoad takes it as the sign that they are
// complete.
void MyFileMgrImpl::loadThread(MyFilesDirNode node, bool refreshFlag) {
    fetch(node, refreshFlag);
    loading = false;
}

// Fills results, resultPaths and the totals without touching a control, which lets it run on the
// worker as well as in refreshNode. The result starts as failed, so a missing context or manager
// ends like a failed listing.
void MyFileMgrImpl::fetch(const MyFilesDirNode& node, bool refreshFlag) {
    int result = resultcode::kFailed;
    int64_t count = 0;
    if (userContext != nullptr) {
        if (isSearchNode(node)) {
            if (ShareResMgr* shares = userContext->getShareResMgr())
                result = shares->search(wstringToUtf8(node.keyword), results, pageParam, count,
                                        node.viewMode == 1, resultPaths);
        } else if (PathMgr* paths = userContext->getPathMgr()) {
            Path folder = paths->makePath();
            folder.id = node.folder.fileInfo.id;
            if (ProxyMgr* proxy = ProxyMgr::getInstance(userContext))
                result = proxy->listPage(userContext, folder, results, pageParam, count, refreshFlag);
        }
    }
    if (result != resultcode::kOk) {
        // A failed listing shows nothing; the data layer has logged why.
        results.clear();
        resultPaths.clear();
        count = 0;
    }
    // total counts what was asked for, search or folder, and steers paging. totalShown follows
    // folders only, so the folder count in the label survives a search; a count below zero is
    // shown as 0.
    total = count;
    if (!isSearchNode(node)) totalShown = count > 0 ? static_cast<int>(count) : 0;
}

// Lists the current node again in the calling thread, with no history entry, no loading window and
// no change to the path bar. The limit stays the one loadData chose.
void MyFileMgrImpl::refreshNode(const MyFilesDirNode& node, bool refreshFlag) {
    // A reload of the list shown (a change the cache learnt of, a refresh) makes its rows again:
    // the items the user had selected there stay selected.
    std::vector<int64_t> selected;
    // The ids are remembered, not the row positions, because a new order or a changed folder moves
    // the rows. Tiles and search results are not covered.
    if (listView != nullptr && !showsTiles(node) && !isSearchNode(node)) {
        for (int index : listView->GetSelects()) {
            if (auto* row = dynamic_cast<CMyFileElementUI*>(listView->GetItemAt(index)))
                selected.push_back(row->getFileNode().fileInfo.id);
        }
    }
    // Unless nextPage has set keepOffset, this goes back to the first page, and rows from further
    // pages are gone until the user scrolls to them again.
    if (!prepareLoad(node)) return;
    results.clear();
    resultPaths.clear();
    fetch(node, refreshFlag);
    showResults(node);
    bool first = true;
    for (int i = 0; !selected.empty() && listView != nullptr && i < listView->GetCount(); ++i) {
        auto* row = dynamic_cast<CMyFileElementUI*>(listView->GetItemAt(i));
        if (row == nullptr ||
            std::find(selected.begin(), selected.end(), row->getFileNode().fileInfo.id) == selected.end())
            continue;
        // The first match starts the selection and the others are added to it. If none of the
        // remembered items is left, first stays true and no notification is sent.
        if (first) {
            listView->SelectItem(i);
        } else {
            listView->SelectMultiItem(i);
        }
        first = false;
    }
    // The tool bar and the page's selection follow, as after the user's own selection.
    if (!first && paintManager != nullptr) paintManager->SendNotify(listView, L"selectItemChanged");
}

namespace {

// Showing a view walks all of its rows: a view shown already (each further page) is left alone.
void showView(DuiLib::CControlUI* view) {
    if (!view->IsVisible()) view->SetVisible(true);
}

}  // namespace

void MyFileMgrImpl::showResults(const MyFilesDirNode& node) {
    // An appended page that brought nothing leaves the rows already shown.
    bool hasItems = !results.empty();
    // An offset above 0 means that rows from earlier pages are on screen. If the page at offset
    // 200 comes back empty while 200 rows are shown, the view counts as filled and the notice for
    // an empty folder stays away.
    if (!hasItems && pageParam.offset > 0) {
        DuiLib::CContainerUI* view = shownView();
        hasItems = view != nullptr && view->GetCount() > 0;
    }
    showNoFiles(hasItems);
    if (showsTiles(node)) {
        selectTab(1);
        if (tileView != nullptr) {
            loadFileListLargeIcon(results);
            showView(tileView);
            tileView->SetFocus();
        }
    } else if (isSearchNode(node)) {
        selectTab(2);
        if (searchView != nullptr) {
            loadSearchResult(results, resultPaths);
            if (DuiLib::CControlUI* count = find(kCount)) count->SetVisible(true);
            showView(searchView);
            searchView->SetFocus();
        }
    } else {
        selectTab(0);
        if (listView != nullptr) {
            loadMyFileList(results);
            if (DuiLib::CControlUI* totalLabel = find(kTotal)) totalLabel->SetVisible(!tileActive);
            showView(listView);
            listView->SetFocus();
        }
    }
    updateTotal();
}

void MyFileMgrImpl::selectTab(int page) {
    // Selecting shows the page anew, which walks all of its rows: only a change is made.
    auto* tabs = findAs<DuiLib::CTabLayoutUI>(paintManager, L"myFile_listTab");
    if (tabs != nullptr && tabs->GetCurSel() != page) tabs->SelectItem(page);
}

void MyFileMgrImpl::selectOption(const wchar_t* name) {
    auto* option = findAs<DuiLib::COptionUI>(paintManager, name);
    // Selecting quietly: the view-switch handlers answer the user's choice, not this one.
    if (option != nullptr && !option->IsSelected()) option->Selected(true, false);
}

// ---- filling the views ----

void MyFileMgrImpl::loadMyFileList(const std::list<FILE_DIR_INFO>& records) {
    // At offset 0 the records replace the rows; at a higher offset they are added below them. The
    // other two views are filled by the same rule.
    if (listView == nullptr) return;
    if (listView->GetCount() > 0 && pageParam.offset == 0) listView->RemoveAll();
    UserSettingsFill settings;
    for (const FILE_DIR_INFO& record : records) {
        auto* row = buildSkinRow<MyFilesListContainerElement>(L"myFileListItem.xml", paintManager);
        // A row that can't be built ends the filling, and the rows added so far remain.
        if (row == nullptr) break;
        row->setFileNode(record, userContext);
        row->fillListItem(shareAllowed);
        if (!listView->Add(row)) {
            CLogAssist::WriteLog("Vessa::MyFileMgrImpl::loadMyFileList", __LINE__, kModule, loglevel::kError,
                                 resultcode::kFailed, "add node failed.");
            // A row the list refused has no owner, so it is deleted here; an accepted one belongs
            // to the list.
            delete row;
        }
    }
}

void MyFileMgrImpl::loadSearchResult(const std::list<FILE_DIR_INFO>& records,
                                     const std::map<int64_t, std::wstring>& paths) {
    if (searchView == nullptr) return;
    if (searchView->GetCount() > 0 && pageParam.offset == 0) searchView->RemoveAll();
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    UserSettingsFill settings;
    for (const FILE_DIR_INFO& record : records) {
        auto* row = buildSkinRow<MyFilesListContainerElement>(L"myFileSearchListItem.xml", paintManager);
        if (row == nullptr) break;
        std::wstring path;
        // The path that came with the search is used first. Only a record without one costs a
        // separate query, and if there is no manager to ask, the path is left empty.
        auto known = paths.find(record.id);
        if (known != paths.end())
            path = known->second;
        else if (shares != nullptr)
            shares->getFilePath(record.id, path);
        row->setFileNode(record, userContext);
        row->fillSearchItem(path, shareAllowed);
        if (!searchView->Add(row)) {
            CLogAssist::WriteLog("Vessa::MyFileMgrImpl::loadSearchResult", __LINE__, kModule,
                                 loglevel::kError, resultcode::kFailed, "add node failed.");
            delete row;
        }
    }
}

void MyFileMgrImpl::loadFileListLargeIcon(const std::list<FILE_DIR_INFO>& records) {
    if (tileView == nullptr) return;
    if (tileView->GetCount() > 0 && pageParam.offset == 0) tileView->RemoveAll();
    UserSettingsFill settings;
    for (const FILE_DIR_INFO& record : records) {
        auto* tile = buildSkinRow<MyFilesTileLayoutListContainerElement>(L"myFileTileLayoutListItem.xml",
                                                                         paintManager);
        if (tile == nullptr) break;
        tile->setFileNode(record, userContext);
        tile->setShowLink(shareAllowed);
        tile->fillNameArea();
        if (!tileView->Add(tile)) {
            CLogAssist::WriteLog("Vessa::MyFileMgrImpl::loadFileListLargeIcon", __LINE__, kModule,
                                 loglevel::kError, resultcode::kFailed, "add node failed.");
            // As with the list rows, the page keeps ownership of a tile until the view has
            // accepted it.
            delete tile;
        }
    }
}

// Rebuilds the chain of folders from the root to the node. It is also where a folder opened by id
// alone gets its name.
void MyFileMgrImpl::updatePathBar(const MyFilesDirNode& node) {
    auto* group = findAs<CGroupButtonUI>(paintManager, kGroupButton);
    if (group == nullptr) return;
    // Root first, the shown folder last.
    std::vector<GroupButtonItem> items;
    if (isSearchNode(node)) {
        // A search belongs to no single folder, so its path is just the root.
        items.push_back(GroupButtonItem{0, L""});
    } else {
        const int64_t folderId = node.folder.fileInfo.id;
        std::wstring name = node.folder.fileInfo.name;
        if (folderId != 0 && userContext != nullptr) {
            std::list<FilePathNode> ancestors;
            if (ShareResMgr* shares = userContext->getShareResMgr())
                shares->getFilePathNodes(folderId, ancestors);
            // The server names the folder itself first, then its parents up to the top folder: the
            // parents go in root first, the folder itself once, below.
            for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
                if (it->id != folderId && it->id != 0) items.push_back(GroupButtonItem{it->id, it->name});
            }
            // Happens for folders opened by id, as by openFolderAndSelect. The name is then asked
            // for once and, if the query fails, stays empty.
            if (name.empty()) {
                SyncFileSystemMgr* files = userContext->getSyncFileSystemMgr();
                PathMgr* paths = userContext->getPathMgr();
                if (files != nullptr && paths != nullptr) {
                    Path path = paths->makePath();
                    path.id = folderId;
                    FILE_DIR_INFO record;
                    if (files->getProperty(path, record, SyncFileSystemMgr::REMOTE_FOLDER) ==
                        resultcode::kOk) {
                        name = record.name;
                        // The name is also put into the history entry, so going back to the folder
                        // finds it there. The test on the id makes sure that the entry still
                        // stands for the same folder.
                        if (navIndex < navStack.size() && navStack[navIndex].folder.fileInfo.id == folderId)
                            navStack[navIndex].folder.fileInfo.name = name;
                    }
                }
            }
        }
        // Puts the root in front when the ancestors did not bring it. For folder 9 inside folder 5
        // the query gives 9 and 5, the loop above keeps 5, and the list becomes 0, 5, 9; the bar
        // receives it reversed as 9, 5, 0.
        if (items.empty() || items.front().id != 0) items.insert(items.begin(), GroupButtonItem{0, L""});
        if (folderId != 0) items.push_back(GroupButtonItem{folderId, name});
    }
    // There is at least one item by now: the search branch adds the root itself, and the folder
    // branch inserts it when the list is empty. So front is valid and is the root entry.
    items.front().name = commonText(L"myFile_base_name");
    // The path bar takes the shown folder first, then its parents up to the root.
    std::vector<GroupButtonItem> shownFirst(items.rbegin(), items.rend());
    group->setGroupItems(L"myFile", shownFirst);
}

void MyFileMgrImpl::updateTotal() {
    DuiLib::CControlUI* label = find(kTotal);
    if (label == nullptr) return;
    const std::wstring text = commonText(L"myFile_base_total_start") + L" " + std::to_wstring(totalShown) +
                              L" " + commonText(L"myFile_base_total_end");
    label->SetText(text.c_str());
    label->SetFont(10);
}

void MyFileMgrImpl::showNoFiles(bool hasItems) {
    DuiLib::CControlUI* files = find(L"myFile_files");
    DuiLib::CControlUI* noFiles = find(kNoFiles);
    // The files area holds every row: it is only shown or hidden when that changes.
    if (files != nullptr && files->IsVisible() != hasItems) files->SetVisible(hasItems);
    if (noFiles != nullptr && noFiles->IsVisible() == hasItems) noFiles->SetVisible(!hasItems);
}

// ---- paging, sorting, search, views ----

void MyFileMgrImpl::nextPage(DuiLib::TNotifyUI& msg) {
    if (navStack.empty() || isSearchNode(currentNode())) return;
    // Stops when the records already asked for cover the total. With 250 records and a limit of
    // 100, offsets 0 and 100 lead to another page, while at offset 200 the sum of 300 ends the
    // paging.
    if (pageParam.offset + static_cast<int64_t>(pageParam.limit) >= total) return;
    // The next page is fetched only once lParam has come within 100 of wParam: with wParam at
    // 1000, a value of 850 is too early and 900 is enough.
    if (static_cast<int64_t>(msg.lParam) < static_cast<int64_t>(msg.wParam) - 100) return;
    pageParam.offset += pageSize;
    // Without this, prepareLoad would set the offset back to 0, and the first page would replace
    // the rows where the next one should be added.
    keepOffset = true;
    const MyFilesDirNode node = currentNode();
    refreshNode(node, false);
}

void MyFileMgrImpl::sortByName(DuiLib::TNotifyUI&) { setSort(kNameIcon, "name"); }
void MyFileMgrImpl::sortBySize(DuiLib::TNotifyUI&) { setSort(kSizeIcon, "size"); }
void MyFileMgrImpl::sortByTime(DuiLib::TNotifyUI&) { setSort(kTimeIcon, "mtime"); }

// Switches the sort by the icon of the clicked column and lists the current node again from the
// first page. If an icon is missing, the order stays as it was.
void MyFileMgrImpl::setSort(const wchar_t* iconName, const std::string& field) {
    nameSortIcon = findAs<DuiLib::CButtonUI>(paintManager, kNameIcon);
    sizeSortIcon = findAs<DuiLib::CButtonUI>(paintManager, kSizeIcon);
    timeSortIcon = findAs<DuiLib::CButtonUI>(paintManager, kTimeIcon);
    auto* icon = findAs<DuiLib::CButtonUI>(paintManager, iconName);
    if (nameSortIcon == nullptr || sizeSortIcon == nullptr || timeSortIcon == nullptr || icon == nullptr)
        return;
    // GetNormalImage may return null, and a wstring can't be built from a null pointer, hence the
    // empty text.
    const std::wstring image = icon->GetNormalImage() != nullptr ? icon->GetNormalImage() : L"";
    std::string direction;
    // The icon itself remembers the direction. A hidden icon means that another column was in use,
    // so sorting starts upward; a second click finds the up arrow and turns to desc, and a third
    // finds the down arrow and turns back to asc.
    if (!icon->IsVisible() || !sameTextIgnoringCase(image, kArrowUp)) {
        direction = "asc";
        icon->SetNormalImage(kArrowUp);
        icon->SetHotImage(kArrowUpHot);
        icon->SetPushedImage(kArrowUpHot);
    } else {
        direction = "desc";
        icon->SetNormalImage(kArrowDown);
        icon->SetHotImage(kArrowDownHot);
        icon->SetPushedImage(kArrowDownHot);
    }
    sortOrder = OrderParam(field, direction);
    // Only the sorted column shows its arrow. Hiding the others also makes their next click start
    // with asc.
    nameSortIcon->SetVisible(field == "name");
    sizeSortIcon->SetVisible(field == "size");
    timeSortIcon->SetVisible(field == "mtime");
    pageParam.order.clear();
    pageParam.order.push_back(sortOrder);
    if (navStack.empty()) return;
    // A search shown now keeps its own fixed order, as prepareLoad decides; the new sort order
    // then takes effect with the next folder listing.
    const MyFilesDirNode node = currentNode();
    refreshNode(node, false);
}

void MyFileMgrImpl::search(DuiLib::TNotifyUI&) {
    if (navStack.empty()) return;
    auto* searchBox = findAs<CSearchTxtUI>(paintManager, L"myFile_searchtxt");
    if (searchBox == nullptr) return;
    // The search entry is a copy of the current one with a new keyword, so it keeps the folder,
    // owner and view mode. refreshIfOpen depends on that folder id to find searches begun in a
    // folder.
    MyFilesDirNode node = currentNode();
    node.keyword = trimString(std::wstring(searchBox->GetText().GetData()));
    loadData(node);
}

void MyFileMgrImpl::clearSearch(DuiLib::TNotifyUI&) {
    auto* searchBox = findAs<CSearchTxtUI>(paintManager, L"myFile_searchtxt");
    if (searchBox != nullptr) searchBox->setSearchText(L"");
    if (clearSearchButton != nullptr) clearSearchButton->SetVisible(false);
    if (navStack.empty()) return;
    while (navIndex > 0 && isSearchNode(navStack[navIndex])) --navIndex;
    // By now the index has moved back to the nearest entry that is no search: with root and two
    // searches and navIndex at 2, it ends at 0. The node equals the current entry, so the history
    // is not cut and the searches can still be reached with forward.
    const MyFilesDirNode node = currentNode();
    loadData(node);
    // Loading gave the focus to the view, so it is handed back to the box for the next search.
    if (searchBox != nullptr) searchBox->SetFocus();
}

void MyFileMgrImpl::searchTextChanged(DuiLib::TNotifyUI& msg) {
    if (clearSearchButton == nullptr || msg.pSender == nullptr) return;
    clearSearchButton->SetVisible(!msg.pSender->GetText().IsEmpty());
}

void MyFileMgrImpl::showListView(DuiLib::TNotifyUI&) {
    if (listView == nullptr || tileView == nullptr || navStack.empty()) return;
    selectTab(0);
    // Set before loadData, because showResults and updateToolbar decide by tileActive whether the
    // total label may be seen.
    tileActive = false;
    // The view being left gives up its rows; returning to it lists the folder again, so nothing is
    // lost.
    tileView->RemoveAll();
    MyFilesDirNode node = currentNode();
    node.viewMode = 1;
    loadData(node);
}

void MyFileMgrImpl::showTileView(DuiLib::TNotifyUI&) {
    if (listView == nullptr || tileView == nullptr || navStack.empty()) return;
    selectTab(1);
    if (DuiLib::CControlUI* totalLabel = find(kTotal)) totalLabel->SetVisible(false);
    tileActive = true;
    // The list's rows go the same way as the tiles do in showListView, so just one of the two
    // holds rows after a switch.
    listView->RemoveAll();
    MyFilesDirNode node = currentNode();
    node.viewMode = 0;
    loadData(node);
}

// ---- history ----

bool MyFileMgrImpl::folderExists(const MyFilesDirNode& node) {
    // The root and searches pass without a query, as there is no separate folder to look for. For
    // the rest only a clear success counts: a query that fails for another reason is treated like
    // a missing folder.
    if (node.folder.fileInfo.id == 0 || isSearchNode(node)) return true;
    if (userContext == nullptr) return false;
    SyncFileSystemMgr* files = userContext->getSyncFileSystemMgr();
    PathMgr* paths = userContext->getPathMgr();
    if (files == nullptr || paths == nullptr) return false;
    Path path = paths->makePath();
    path.id = node.folder.fileInfo.id;
    return files->isExist(path, SyncFileSystemMgr::REMOTE_FOLDER) == resultcode::kOk;
}

void MyFileMgrImpl::goBack(DuiLib::TNotifyUI&) {
    if (navIndex < 1 || navIndex >= navStack.size()) return;
    // The index moves first and is put back if the folder no longer exists, so the user stays
    // where they are and sees a notice. The history entry itself remains.
    --navIndex;
    if (!folderExists(navStack[navIndex])) {
        ++navIndex;
        if (noticeMgr != nullptr) noticeMgr->showNotice(0, 1, 1, false, false, false, L"", L"NoSuchDest");
        return;
    }
    const MyFilesDirNode node = navStack[navIndex];
    // The entry is already at navIndex, so no history is written and the entries ahead stay
    // available to goForward.
    loadData(node, true);
}

void MyFileMgrImpl::goForward(DuiLib::TNotifyUI&) {
    if (navIndex + 1 >= navStack.size()) return;
    // The mirror of goBack: one step ahead, checked, and undone with the same notice when the
    // folder is gone.
    ++navIndex;
    if (!folderExists(navStack[navIndex])) {
        --navIndex;
        if (noticeMgr != nullptr) noticeMgr->showNotice(0, 1, 1, false, false, false, L"", L"NoSuchDest");
        return;
    }
    const MyFilesDirNode node = navStack[navIndex];
    loadData(node, true);
}

void MyFileMgrImpl::reloadClicked(DuiLib::TNotifyUI&) { reloadPage(); }

void MyFileMgrImpl::trashClicked(DuiLib::TNotifyUI&) { openTrash(); }

void MyFileMgrImpl::openItem(DuiLib::TNotifyUI&) {
    // The selection is read anew from the view, since the stored one may be older than the double
    // click. Opening needs exactly one item.
    collectSelection();
    if (selection.size() != 1) return;
    // A copy rather than a reference, because loadData clears the selection before it is done with
    // the node.
    const UIFileNode item = selection.begin()->second;
    if (myfiles::isInfectedFile(item.fileInfo)) return;
    // What is not a plain file is entered as a folder, in the view mode already in use.
    if (item.fileInfo.type == FILE_TYPE_FILE) {
        openFile(item);
        return;
    }
    MyFilesDirNode node;
    node.ownerId = userContext != nullptr ? userContext->id.id : -1;
    node.viewMode = navStack.empty() ? 1 : currentNode().viewMode;
    node.folder = item;
    loadData(node);
    updateTotal();
}

// ---- notification slots ----

void MyFileMgrImpl::refresh() {
    // During a load with its loading window the worker owns the results, and refreshing would
    // clear them under it. The request is dropped and not kept for later.
    if (busy || navStack.empty()) return;
    const MyFilesDirNode node = currentNode();
    refreshNode(node, false);
}

void MyFileMgrImpl::refreshIfShowing(int64_t owner, int64_t folderId, bool refreshFlag) {
    if (busy || navStack.empty()) return;
    const MyFilesDirNode node = currentNode();
    // A search is left alone even if it was started in this very folder; refreshIfOpen is the
    // variant that includes it.
    if (isSearchNode(node) || node.ownerId != owner || node.folder.fileInfo.id != folderId) return;
    refreshNode(node, refreshFlag);
}

bool MyFileMgrImpl::isShowingFolder(int64_t owner, int64_t folderId) {
    // Reads only the copy made by publishShownNode, under the same lock, and never navStack.
    std::lock_guard<std::mutex> hold(shownLock);
    return shown.valid && !shown.search && shown.ownerId == owner && shown.folderId == folderId;
}

// Differs from refreshIfShowing in one point: a search entry keeps the id of the folder it was
// started in and so is refreshed too.
void MyFileMgrImpl::refreshIfOpen(int64_t owner, int64_t folderId, bool refreshFlag) {
    if (busy || navStack.empty()) return;
    const MyFilesDirNode node = currentNode();
    if (node.ownerId != owner || node.folder.fileInfo.id != folderId) return;
    refreshNode(node, refreshFlag);
}

// Finds a row by id or, with itemId at -1, by parent and name. It looks only at rows the list
// holds: after a fresh load that is the first page, and an item beyond it is not selected.
void MyFileMgrImpl::selectListRow(int64_t folderId, int64_t itemId, const std::wstring& name) {
    if (listView == nullptr) return;
    for (int i = 0; i < listView->GetCount(); ++i) {
        auto* row = dynamic_cast<CMyFileElementUI*>(listView->GetItemAt(i));
        if (row == nullptr) continue;
        const FILE_DIR_INFO& info = row->getFileNode().fileInfo;
        const bool match = itemId != -1 ? info.id == itemId : (info.parent == folderId && info.name == name);
        if (!match) continue;
        listView->SelectItem(i);
        // The rows were just added: the list is laid out first, so that it can scroll to the row.
        listView->SetPos(listView->GetPos(), false);
        SIZE position = listView->GetScrollPos();
        // Scrolls the row to the top on the assumption that rows are equally high: row 12 at a
        // height of 40 gives 480.
        position.cy = i * row->GetFixedHeight();
        listView->SetScrollPos(position);
        return;
    }
}

void MyFileMgrImpl::openFolderAndSelect(int64_t folderId, const std::wstring& name) {
    MyFilesDirNode node;
    node.ownerId = userContext != nullptr ? userContext->id.id : -1;
    node.folder.fileInfo.id = folderId;
    node.folder.userContext = userContext;
    // selectListRow searches the list view alone, so the folder is opened as a list even if tiles
    // were in use.
    node.viewMode = 1;
    loadData(node);
    // The rows exist at this point, because loadData returns only after showing them.
    if (!name.empty()) selectListRow(folderId, -1, name);
}

void MyFileMgrImpl::openFolderAndSelectItem(int64_t folderId, int64_t itemId,
                                            const std::wstring& folderExtraType) {
    MyFilesDirNode node;
    node.ownerId = userContext != nullptr ? userContext->id.id : -1;
    node.folder.fileInfo.id = folderId;
    // The extra type is handed over since the record has nothing but an id otherwise;
    // updateToolbar needs it to hide upload and create for a computer.
    node.folder.fileInfo.extraType = folderExtraType;
    node.folder.userContext = userContext;
    node.viewMode = 1;
    loadData(node);
    if (itemId != -1) selectListRow(folderId, itemId, L"");
}

// Follows the same choice as showResults, tiles before search before list. The result may be null
// when the skin lacks that view.
DuiLib::CContainerUI* MyFileMgrImpl::shownView() {
    if (navStack.empty()) return listView;
    const MyFilesDirNode& node = currentNode();
    if (showsTiles(node)) return tileView;
    return isSearchNode(node) ? static_cast<DuiLib::CContainerUI*>(searchView) : listView;
}

// The pointers belong to the view and are good only until it is filled again, so they should be
// used at once and not stored.
std::vector<CMyFileElementUI*> MyFileMgrImpl::shownRows() {
    std::vector<CMyFileElementUI*> rows;
    DuiLib::CContainerUI* view = shownView();
    for (int i = 0; view != nullptr && i < view->GetCount(); ++i) {
        if (auto* row = dynamic_cast<CMyFileElementUI*>(view->GetItemAt(i))) rows.push_back(row);
    }
    return rows;
}

bool MyFileMgrImpl::onThumbnailReady(const std::string& key) {
    if (busy) return false;
    const bool tiles = !navStack.empty() && showsTiles(currentNode());
    for (CMyFileElementUI* row : shownRows()) {
        if (!row->isThumbnailPending()) continue;
        // The key is offered to the waiting rows in turn, and the first that accepts it ends the
        // search. False tells the caller that no shown row took it.
        if (tiles ? row->setNameIcon(key) : row->setListIcon(key)) return true;
    }
    return false;
}

void MyFileMgrImpl::reloadPage() {
    if (navStack.empty()) return;
    // The flag is lowered so that it can only be raised by a rename finished during the load that
    // follows.
    renameCommitted = false;
    MyFilesDirNode node = currentNode();
    loadData(node, true);
    if (renameCommitted) {
        // A rename was committed while loading, so the listing may still hold the old name; the
        // current entry is read again and loaded a second time.
        node = currentNode();
        loadData(node, true);
    }
    DuiLib::CContainerUI* view = showsTiles(currentNode()) ? static_cast<DuiLib::CContainerUI*>(tileView)
                                                           : static_cast<DuiLib::CContainerUI*>(listView);
    // Returns to the top and keeps the sideways position.
    if (view != nullptr) view->SetScrollPos(SIZE{view->GetScrollPos().cx, 0});
}

void MyFileMgrImpl::focusView() {
    const bool tiles = !navStack.empty() && showsTiles(currentNode());
    if (tiles && tileView != nullptr)
        tileView->SetFocus();
    else if (!tiles && listView != nullptr)
        listView->SetFocus();
}

// Takes the page back to the root when it stands in the given folder, or in a search started
// there. True means that the page has moved.
bool MyFileMgrImpl::leaveIfShowing(int64_t owner, int64_t folderId) {
    if (busy || navStack.empty()) return false;
    const MyFilesDirNode& node = currentNode();
    if (node.ownerId != owner || node.folder.fileInfo.id != folderId) return false;
    // node refers into navStack, which initPage clears, so it must not be read after this call.
    initPage();
    return true;
}

void MyFileMgrImpl::openTrash() {
    // Asked for once and then kept. The trash page is given its owner and type before the
    // notification goes out, so it is ready for whoever reacts to it.
    if (trashPage == nullptr) trashPage = TrashFrame::getInstance(userContext, paintManager);
    if (trashPage != nullptr) {
        TrashParam param;
        param.ownerId = userContext != nullptr ? userContext->id.id : -1;
        param.type = "myfile";
        trashPage->initPage(param);
    }
    if (userContext == nullptr) return;
    if (NotifyMgr* notify = userContext->getNotifyMgr())
        notify->notify(NotifyMsg(416, L"", L"", L"", L"", L"", L"", L"", L""));
}

// ---- selection and toolbar ----

void MyFileMgrImpl::collectSelection() {
    // Rebuilds the selection from the rows the shown view reports as selected. Without a history
    // or a view it ends up empty, not stale.
    selection.clear();
    if (navStack.empty()) return;
    const MyFilesDirNode& node = currentNode();
    std::vector<int> selected;
    DuiLib::CContainerUI* view = nullptr;
    if (showsTiles(node)) {
        if (tileView == nullptr) return;
        selected = tileView->GetSelects();
        view = tileView;
    } else {
        CCustomListUI* list = isSearchNode(node) ? searchView : listView;
        if (list == nullptr) return;
        selected = list->GetSelects();
        view = list;
    }
    for (int index : selected) {
        auto* row = dynamic_cast<CMyFileElementUI*>(view->GetItemAt(index));
        // Id -1 marks a row without a usable record. As the map is keyed by id, a record that
        // appears twice counts once.
        if (row == nullptr || row->getFileNode().fileInfo.id == -1) continue;
        selection[row->getFileNode().fileInfo.id] = row->getFileNode();
    }
}

// Drops items whose row no longer calls itself selected, although the list still reports its
// position. It covers the list view only.
void MyFileMgrImpl::pruneSelection() {
    if (listView == nullptr) return;
    for (int index : listView->GetSelects()) {
        auto* row = dynamic_cast<CMyFileElementUI*>(listView->GetItemAt(index));
        if (row == nullptr) continue;
        auto* item = static_cast<DuiLib::IListItemUI*>(row->GetInterface(L"ListItem"));
        const int64_t id = row->getFileNode().fileInfo.id;
        if (item != nullptr && !item->IsSelected() && selection.count(id) != 0) selection.erase(id);
    }
}

bool MyFileMgrImpl::controlActive(const wchar_t* name) {
    DuiLib::CControlUI* control = find(name);
    return control != nullptr && control->IsVisible() && control->IsEnabled();
}

void MyFileMgrImpl::updateToolbar(DuiLib::TNotifyUI&) {
    // nextPage holds this flag until prepareLoad takes it; notifications in that moment leave the
    // buttons as they are.
    if (keepOffset) return;
    DuiLib::CControlUI* back = find(L"myFile_back");
    DuiLib::CControlUI* next = find(L"myFile_next");
    // Back and forward are set before the test for the other controls, so they work even if one of
    // those is missing.
    if (back != nullptr) back->SetEnabled(navIndex != 0);
    if (next != nullptr) next->SetEnabled(navIndex + 1 < navStack.size());

    DuiLib::CControlUI* upload = find(L"myFile_upload");
    DuiLib::CControlUI* create = find(L"myFile_create");
    DuiLib::CControlUI* share = find(L"myFile_share");
    DuiLib::CControlUI* download = find(L"myFile_download");
    DuiLib::CControlUI* more = find(L"myFile_more");
    DuiLib::CControlUI* remove = find(L"myFile_delete");
    DuiLib::CControlUI* recover = find(L"myFile_recover");
    DuiLib::CControlUI* versions = find(L"myFile_versionview");
    DuiLib::CControlUI* count = find(kCount);
    DuiLib::CControlUI* totalLabel = find(kTotal);
    DuiLib::CControlUI* noFiles = find(kNoFiles);
    // The buttons are changed together or not at all, which saves testing them one by one below.
    if (!back || !next || !upload || !create || !share || !download || !more || !remove || !recover ||
        !versions || !count || !totalLabel || !noFiles)
        return;

    // The notice for an empty folder being on screen is taken as the sign that there is nothing to
    // act on.
    const bool empty = controlActive(kNoFiles);
    if (empty) noFiles->SetFocus();
    collectSelection();

    if (selection.empty() || empty) {
        for (DuiLib::CControlUI* button : {share, download, more, recover, remove, versions})
            button->SetVisible(false);
    } else if (selection.size() == 1) {
        // An infected file offers recovery, deletion and its versions in place of sharing,
        // downloading and the further menu.
        if (myfiles::isInfectedFile(selection.begin()->second.fileInfo)) {
            for (DuiLib::CControlUI* button : {recover, remove, versions}) button->SetVisible(true);
            for (DuiLib::CControlUI* button : {share, download, more}) button->SetVisible(false);
        } else {
            share->SetVisible(true);
            download->SetEnabled(true);
            download->SetVisible(true);
            more->SetEnabled(true);
            more->SetVisible(true);
            for (DuiLib::CControlUI* button : {recover, remove, versions}) button->SetVisible(false);
        }
    }
    pruneSelection();
    if (selection.size() >= 2 && !empty) {
        // Several items: the buttons start from what several ordinary items offer, never from
        // what the previous selection left, and each item takes away what it cannot do.
        share->SetVisible(false);
        download->SetEnabled(true);
        download->SetVisible(true);
        more->SetEnabled(true);
        more->SetVisible(true);
        for (DuiLib::CControlUI* button : {recover, remove, versions}) button->SetVisible(false);
        for (const auto& entry : selection) {
            const FILE_DIR_INFO& info = entry.second.fileInfo;
            if (sameTextIgnoringCase(info.extraType, L"computer") ||
                sameTextIgnoringCase(info.extraType, L"disk"))
                more->SetVisible(false);
            // One infected file among several takes the buttons away for the whole selection.
            // Nothing in this loop shows a button again, so the order of the items makes no
            // difference.
            if (myfiles::isInfectedFile(info)) {
                for (DuiLib::CControlUI* button : {recover, remove, versions, share, download, more})
                    button->SetVisible(false);
            }
        }
    }

    // Starts from the ordinary folder, where both buttons are offered; the search and computer
    // cases below take them away again and therefore have to come later.
    upload->SetEnabled(true);
    upload->SetVisible(true);
    create->SetEnabled(true);
    create->SetVisible(true);
    count->SetVisible(false);

    if (!navStack.empty() && isSearchNode(currentNode())) {
        upload->SetVisible(false);
        create->SetVisible(false);
        if (selection.empty()) {
            for (DuiLib::CControlUI* button : {share, download, more}) button->SetVisible(false);
        }
        std::wstring text = commonText(L"share2Me_showbtn_start_keyword") + L" " + std::to_wstring(total) +
                            L" " + commonText(L"share2Me_showbtn_end_keyword");
        // Searches have no further pages, as nextPage returns for them. With 250 hits and a limit
        // of 100 only the first 100 are listed, and the text says so.
        if (total > pageParam.limit)
            text += processLanguage().getMsgDesc(L"msg_search_limit_info", static_cast<int>(pageParam.limit));
        count->SetText(text.c_str());
        if (auto* label = dynamic_cast<DuiLib::CLabelUI*>(count)) label->SetTextColor(0xff666666);
        count->SetFont(10);
        count->SetVisible(true);
        totalLabel->SetVisible(false);
    } else if (!tileActive) {
        totalLabel->SetVisible(true);
    }
    // Stands last because it overrides what was shown above.
    if (sameTextIgnoringCase(currentFolder.extraType, L"computer")) {
        upload->SetVisible(false);
        create->SetVisible(false);
    }
}

void MyFileMgrImpl::selectAllRows(DuiLib::TNotifyUI& msg) {
    if (navStack.empty()) return;
    const MyFilesDirNode& node = currentNode();
    if (showsTiles(node)) {
        if (tileView != nullptr) tileView->selectAllItem(true);
    } else {
        CCustomListUI* list = isSearchNode(node) ? searchView : listView;
        if (list != nullptr) list->selectAllItem(true);
    }
    // selectAll reads a wParam of 0 as a request to clear, so it is set to 1 before the call.
    // Search results are left out, since selectAll lists the children of a folder and those are
    // not the hits.
    msg.wParam = 1;
    if (!isSearchNode(currentNode())) selectAll(msg);
}

void MyFileMgrImpl::selectAll(DuiLib::TNotifyUI& msg) {
    // The folder's children are asked for without a page limit instead of being read from the
    // rows, so items not scrolled to yet are included. With wParam at 0 the selection is just
    // emptied.
    selection.clear();
    if (msg.wParam == 0 || navStack.empty() || userContext == nullptr) return;
    PathMgr* paths = userContext->getPathMgr();
    ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
    if (paths == nullptr || proxy == nullptr) return;
    Path folder = paths->makePath();
    folder.id = currentNode().folder.fileInfo.id;
    std::list<FILE_DIR_INFO> children;
    proxy->listFolder(userContext, folder, children);
    for (const FILE_DIR_INFO& child : children) {
        UIFileNode node;
        node.fileInfo = child;
        node.userContext = userContext;
        selection[child.id] = node;
    }
}

void MyFileMgrImpl::itemMouseEnter(DuiLib::TNotifyUI& msg) {
    if (listView == nullptr || msg.pSender == nullptr) return;
    auto* row = dynamic_cast<CMyFileElementUI*>(msg.pSender);
    if (row == nullptr) return;
    // The list keeps the position of the row under the pointer, -1 meaning none. The row swaps its
    // state icons for its operations here, and itemMouseLeave swaps them back.
    listView->setCurEnter(listView->GetItemIndex(row));
    if (msg.pSender->GetInterface(L"ListItem") != nullptr) row->showOperations();
}

void MyFileMgrImpl::itemMouseLeave(DuiLib::TNotifyUI& msg) {
    if (listView == nullptr) return;
    listView->setCurEnter(-1);
    // A null sender makes the row null too, and the test then stops before the sender is used.
    auto* row = dynamic_cast<CMyFileElementUI*>(msg.pSender);
    if (row != nullptr && msg.pSender->GetInterface(L"ListItem") != nullptr) row->showStateIcons();
}

void MyFileMgrImpl::pathClick(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    // The control's tag carries the address of its row. The cast can't check this, so whoever sets
    // the tag has to store exactly this pointer type; a tag of 0 is ignored.
    auto* row = reinterpret_cast<CMyFileElementUI*>(msg.pSender->GetTag());
    if (row == nullptr) return;
    const FILE_DIR_INFO info = row->getFileNode().fileInfo;
    // Opens the parent folder and selects the item in it. The parent of a disk is a computer, and
    // passing that on keeps upload and create hidden there.
    openFolderAndSelectItem(info.parent, info.id,
                            sameTextIgnoringCase(info.extraType, L"disk") ? L"computer" : L"");
    // The load moved the focus to the list, so it is given back to the search box.
    if (DuiLib::CControlUI* searchBox = find(L"myFile_searchtxt")) searchBox->SetFocus();
}

}  // namespace Vessa
