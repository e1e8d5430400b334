// The shared-with-me page's spine: the instance, the handler map, the path bar's keys, the
// navigation history and the slots the main window and the left navigation call.
#include "zivra/pages/sharedwithme/Share2MeMgr.h"

#include <new>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/FilePathNode.h"
#include "common/resources/Path.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/ClickMenu.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/PageText.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/pages/sharedwithme/Share2MeMgrImpl.h"
#include "zivra/pages/sharedwithme/Share2MeRows.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/SelectDialog.h"

namespace Vessa {

namespace {

const char kModule[] = "Share2Me";

// Set by getInstance and cleared by the destructor, so it points to the one live page or is null.
Share2MeMgr* pageInstance = nullptr;

std::wstring commonText(const wchar_t* key) { return processLanguage().getCommonText(key); }

// A missing manager, a missing control and a control of another type all give null, so callers
// need a single test.
template <class T>
T* findAs(DuiLib::CPaintManagerUI* manager, const wchar_t* name) {
    return manager != nullptr ? dynamic_cast<T*>(manager->FindControl(name)) : nullptr;
}

}  // namespace

// The last field depends on the id: a node with id 0 logs its search word, any other its owner. A
// root in list view ends in "isListView:1, keyWord:" and then the word.
std::string logText(const ShareDirNode& node) {
    std::string text = "id:" + std::to_string(node.id) + ", name:" + wstringToAnsi(node.name) +
                       ", isListView:" + (node.isListView ? "1" : "0");
    if (node.id != 0)
        text += ", ownerName:" + wstringToAnsi(node.ownerName);
    else
        text += ", keyWord:" + wstringToAnsi(node.keyWord);
    return text;
}

// ---- the instance ----

Share2MeMgr* Share2MeMgr::getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager) {
    // The shell and the left navigation ask for the page each time they need it: one page is made
    // and kept until the main window deletes it.
    if (pageInstance == nullptr)
        pageInstance = new (std::nothrow) Share2MeMgrImpl(userContext, paintManager, false);
    // Null when the allocation failed. While a page exists the arguments are ignored, so a later
    // call with another context or manager still gets the first page.
    return pageInstance;
}

// Looks up the controls, builds the handler map and reads the user's record, but puts nothing in
// the history: that is left to initPage or the openShare calls. The unnamed bool is ignored. A
// control missing from the layout leaves its pointer null.
Share2MeMgrImpl::Share2MeMgrImpl(UserContext* context, DuiLib::CPaintManagerUI* manager, bool)
    : userContext(context),
      paintManager(manager),
      notices(nullptr),
      listedTotal(0),
      total(0),
      current(0),
      pageLimit(100),
      appendPage(false),
      commitDuringReload(false),
      back(nullptr),
      next(nullptr),
      searchLayout(nullptr),
      upload(nullptr),
      create(nullptr),
      share(nullptr),
      more(nullptr),
      download(nullptr),
      save(nullptr),
      exit(nullptr),
      version(nullptr),
      count(nullptr),
      listView(nullptr),
      tileView(nullptr),
      clearSearchButton(nullptr),
      selectWindow(nullptr),
      busy(false),
      groupInSelection(false) {
    // The page's boxes belong to the main window; they name no user context.
    notices = new NoticeMgr(paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr, nullptr);
    enteredFolder.reset();

    if (auto* searchBox = findAs<CSearchTxtUI>(paintManager, L"share2Me_searchtxt")) {
        searchBox->placeholder = commonText(L"share2Me_searchDefault_text");
        // The text is replaced just while the box shows its placeholder, so words already typed
        // stay as they are.
        if (searchBox->showingPlaceholder) {
            searchBox->SetText(searchBox->placeholder.c_str());
            searchBox->SetTextColor(0xFF999999);
        }
    }
    back = find(L"share2Me_back");
    next = find(L"share2Me_next");
    searchLayout = find(L"share2Me_searchLayout");
    upload = find(L"share2Me_upload");
    create = find(L"share2Me_create");
    share = find(L"share2Me_share");
    more = find(L"share2Me_more");
    download = find(L"share2Me_download");
    save = find(L"share2Me_save");
    exit = find(L"share2Me_exit");
    version = find(L"share2Me_version");
    count = find(L"share2Me_count");
    listView = findAs<CCustomListUI>(paintManager, L"share2Me_List");
    tileView = findAs<CTileLayoutListUI>(paintManager, L"share2Me_Tile");
    clearSearchButton = find(L"share2Me_clearsearchbtn");

    // The keys are matched whole, as control name, underscore and event. Both views have their own
    // keys for the same action and share one method, so a key added for the list usually needs its
    // tile twin. Keys with a folder id in them cannot be listed here; executeFunc takes them apart
    // itself.
    handlers = {
        {L"back_click", &Share2MeMgrImpl::goBack},
        {L"listItem_back", &Share2MeMgrImpl::goBack},
        {L"iconItem_back", &Share2MeMgrImpl::goBack},
        {L"List_back", &Share2MeMgrImpl::goBack},
        {L"Tile_back", &Share2MeMgrImpl::goBack},
        {L"noFiles_back", &Share2MeMgrImpl::goBack},
        {L"next_click", &Share2MeMgrImpl::goForward},
        {L"flush_click", &Share2MeMgrImpl::refreshClicked},
        {L"upload_click", &Share2MeMgrImpl::uploadClick},
        {L"create_click", &Share2MeMgrImpl::createClick},
        {L"share_click", &Share2MeMgrImpl::shareClick},
        {L"download_click", &Share2MeMgrImpl::downloadClick},
        {L"version_click", &Share2MeMgrImpl::versionClick},
        {L"save_click", &Share2MeMgrImpl::saveClick},
        {L"exit_click", &Share2MeMgrImpl::exitClick},
        {L"searchbtn_click", &Share2MeMgrImpl::search},
        {L"searchtxt_return", &Share2MeMgrImpl::search},
        {L"more_click", &Share2MeMgrImpl::showMoreMenu},
        {L"List_selectItemChanged", &Share2MeMgrImpl::updateToolbar},
        {L"Tile_selectItemChanged", &Share2MeMgrImpl::updateToolbar},
        {L"List_selectchanged", &Share2MeMgrImpl::updateToolbar},
        {L"Tile_selectchanged", &Share2MeMgrImpl::updateToolbar},
        {L"filename_killfocus", &Share2MeMgrImpl::commitRename},
        {L"name_killfocus", &Share2MeMgrImpl::commitRename},
        {L"listItem_itemdbclick", &Share2MeMgrImpl::openItem},
        {L"iconItem_itemdbclick", &Share2MeMgrImpl::openItem},
        {L"listOpt_selectchanged", &Share2MeMgrImpl::showListView},
        {L"tabloidOpt_selectchanged", &Share2MeMgrImpl::showTileView},
        {L"listheaderitem_name_headerclick", &Share2MeMgrImpl::sortByName},
        {L"listHeaderItemNameSortIcon_click", &Share2MeMgrImpl::sortByName},
        {L"listHeaderItemName_click", &Share2MeMgrImpl::sortByName},
        {L"listheaderitem_owner_headerclick", &Share2MeMgrImpl::sortByOwner},
        {L"listHeaderItemOwnerSortIcon_click", &Share2MeMgrImpl::sortByOwner},
        {L"listHeaderItemOwner_click", &Share2MeMgrImpl::sortByOwner},
        {L"listheaderitem_size_headerclick", &Share2MeMgrImpl::sortBySize},
        {L"listHeaderItemSizeSortIcon_click", &Share2MeMgrImpl::sortBySize},
        {L"listHeaderItemSize_click", &Share2MeMgrImpl::sortBySize},
        {L"listheaderitem_time_headerclick", &Share2MeMgrImpl::sortByTime},
        {L"listHeaderItemTimeSortIcon_click", &Share2MeMgrImpl::sortByTime},
        {L"listHeaderItemTime_click", &Share2MeMgrImpl::sortByTime},
        {L"List_itemDragMove", &Share2MeMgrImpl::dragMove},
        {L"Tile_itemDragMove", &Share2MeMgrImpl::dragMove},
        {L"List_itemDragFile", &Share2MeMgrImpl::dropFiles},
        {L"Tile_itemDragFile", &Share2MeMgrImpl::dropFiles},
        {L"noFiles_itemDragFile", &Share2MeMgrImpl::dropFiles},
        {L"List_listselectall", &Share2MeMgrImpl::selectAllRows},
        {L"Tile_listselectall", &Share2MeMgrImpl::selectAllRows},
        {L"List_itemselectall", &Share2MeMgrImpl::selectAll},
        {L"List_nextPage", &Share2MeMgrImpl::nextPage},
        {L"Tile_nextPage", &Share2MeMgrImpl::nextPage},
        {L"List_menuadded", &Share2MeMgrImpl::listMenuAdded},
        {L"Tile_menuadded", &Share2MeMgrImpl::listMenuAdded},
        {L"List_menuitemclick", &Share2MeMgrImpl::listMenuItemClick},
        {L"Tile_menuitemclick", &Share2MeMgrImpl::listMenuItemClick},
        {L"more_menuadded", &Share2MeMgrImpl::moreMenuAdded},
        {L"more_menuitemclick", &Share2MeMgrImpl::moreMenuItemClick},
        {L"clearsearchbtn_click", &Share2MeMgrImpl::clearSearch},
        {L"searchtxt_textchanged", &Share2MeMgrImpl::searchTextChanged},
        {L"listItem_itemdelete", &Share2MeMgrImpl::deleteKey},
        {L"iconItem_itemdelete", &Share2MeMgrImpl::deleteKey},
        {L"List_itemdelete", &Share2MeMgrImpl::deleteKey},
    };

    if (userContext != nullptr) {
        if (UserInfoMgr* users = userContext->getUserInfoMgr())
            users->getCurUserInfo(users->getUserId(), userInfo);
    }
}

// Frees the notices and closes the band window if its handle still names a window. The controls
// are just forgotten, not deleted, because they were looked up in the paint manager and not made
// here.
Share2MeMgrImpl::~Share2MeMgrImpl() {
    delete notices;
    notices = nullptr;
    // The band window deletes itself with its window.
    if (selectWindow != nullptr && selectWindow->GetHWND() != nullptr && IsWindow(selectWindow->GetHWND()))
        selectWindow->Close(0);
    selectWindow = nullptr;
    back = next = searchLayout = upload = create = share = more = download = save = exit = version = count =
        nullptr;
    listView = nullptr;
    tileView = nullptr;
    clearSearchButton = nullptr;
    history.clear();
    selection.clear();
    handlers.clear();
    // Without this the next getInstance would return a pointer to a deleted page. The test keeps
    // the destruction of some other object from clearing the live instance.
    if (pageInstance == this) pageInstance = nullptr;
}

DuiLib::CControlUI* Share2MeMgrImpl::find(const wchar_t* name) const {
    return paintManager != nullptr ? paintManager->FindControl(name) : nullptr;
}

HWND Share2MeMgrImpl::mainWindow() const {
    return paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr;
}

// Gives -1 when there is no context or no user service, and the rights queries then pass that
// value on.
int64_t Share2MeMgrImpl::ownCloudUserId() const {
    UserInfoMgr* users = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    return users != nullptr ? users->getCloudUserId() : -1;
}

// The context decides whose file system is asked, while the rights asked for are those of the
// page's own user. A false return leaves the caller's value as it was.
bool Share2MeMgrImpl::cachedRights(UserContext* context, int64_t nodeId, File_Permissions& rights) const {
    SyncFileSystemMgr* files = context != nullptr ? context->getSyncFileSystemMgr() : nullptr;
    PathMgr* paths = context != nullptr ? context->getPathMgr() : nullptr;
    if (files == nullptr || paths == nullptr) return false;
    Path path = paths->makePath();
    path.id = nodeId;
    // The answer goes to a local first, so a failed call cannot leave a half-set value in the
    // caller's variable.
    File_Permissions granted = static_cast<File_Permissions>(0);
    if (files->getFilePermissions(path, ownCloudUserId(), granted) != resultcode::kOk) return false;
    rights = granted;
    return true;
}

void Share2MeMgrImpl::showStrip(int type, const std::wstring& text) {
    if (paintManager == nullptr) return;
    SimpleNoticeFrame strip(paintManager);
    strip.show(text, type);
}

void Share2MeMgrImpl::selectTab(int index) {
    auto* tabs = findAs<DuiLib::CTabLayoutUI>(paintManager, L"share2Me_listTab");
    if (tabs != nullptr && tabs->GetCurSel() != index) tabs->SelectItem(index);
}

// ---- opening the page ----

ShareDirNode Share2MeMgrImpl::rootNode() const {
    // Id 0 marks the top of the page, and executeFunc and pathTarget rely on it. The node carries
    // the user's own id and context and no path items, since nothing lies above it. It is built
    // anew on each call, so the name comes from the current language texts.
    ShareDirNode root;
    root.isListView = true;
    root.name = commonText(L"share2Me_base_name");
    root.id = 0;
    root.ownerId = userContext != nullptr ? userContext->id.id : -1;
    root.userContext = userContext;
    return root;
}

// Puts the page back to its starting state: a history of one root entry, no entered folder and the
// default sort. The history is filled before setSort, so a current entry exists from then on.
void Share2MeMgrImpl::initPage() {
    history.clear();
    history.push_back(rootNode());
    current = 0;
    enteredFolder.reset();
    setSort("stime", "desc");
    if (total > 0) selectTab(0);

    // This method runs again through resetIfShowingFolder, so the band window is made the first
    // time and kept for later calls.
    if (selectWindow == nullptr && paintManager != nullptr) {
        selectWindow = new SelectDialog();
        if (!selectWindow->popupHidden(paintManager->GetPaintWindow())) return;
        selectWindow->attachTo(listView);
        selectWindow->attachTo(tileView);
    }
}

// ---- keys ----

void Share2MeMgrImpl::executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) {
    // A key is tried in three ways: as a whole in the map, then as a path bar menu key beginning
    // with groupMenu_, then as a path bar button key beginning with groupMain_. Anything else is
    // dropped without a log line.
    auto found = handlers.find(key);
    if (found != handlers.end()) {
        CLogAssist::WriteLog("Vessa::Share2MeMgrImpl::executeFunc", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kOk, "executeFunc %s", wstringToAnsi(key).c_str());
        (this->*found->second)(msg);
        return;
    }
    const std::wstring type = msg.sType.GetData();
    if (startsWithText(key, L"groupMenu_")) {
        if (type != L"click" && type != L"menuadded" && type != L"menuitemclick") return;
        auto* bar = findAs<CGroupButtonUI>(paintManager, L"share2Me_groupBtn");
        // Both the target and its view form come from the current node, so an empty history ends
        // the call here.
        if (bar == nullptr || !hasCurrent()) return;
        if (type == L"menuitemclick") {
            const GroupButtonItem item = bar->getItem(static_cast<int>(msg.lParam));
            // A negative id stands for no folder. Zero passes, because it is the root.
            if (item.id < 0) return;
            ShareDirNode target = pathTarget(item.id);
            // A target found in the history remembers the view it was last shown in; the view in
            // use now takes its place, so a jump along the path does not switch between list and
            // tiles.
            target.isListView = currentNode().isListView;
            loadData(target, false, false);
            return;
        }
        bar->showGroupMenu(L"share2Me", msg);
        return;
    }
    if (!startsWithText(key, L"groupMain_")) return;
    // The folder id sits between the underscores: groupMain_42_click gives the parts groupMain, 42
    // and click, and so id 42. Other events on the button fail the test on the third part.
    const std::vector<std::wstring> parts = splitAtUnderscores(key);
    if (parts.size() < 3 || parts[2] != L"click" || !hasCurrent()) return;
    CLogAssist::WriteLog("Vessa::Share2MeMgrImpl::executeFunc", __LINE__, kModule, loglevel::kEvent,
                         resultcode::kOk, "executeFunc %s", wstringToAnsi(key).c_str());
    const int64_t id = wstringToInt64(parts[1]);
    ShareDirNode target;
    if (id == 0) {
        target = rootNode();
    } else if (!folderOnShownPath(id, target)) {
        // The shown folder itself is the bar's last button.
        const ShareDirNode& shown = currentNode();
        target = shown;
        // If the shown node is a search result, clearing the word makes the click list the folder
        // itself and not repeat the search.
        target.keyWord.clear();
        target.ownerId = shown.userContext != nullptr ? shown.userContext->id.id : shown.ownerId;
    }
    target.isListView = currentNode().isListView;
    loadData(target, false, false);
}

// Tries the root, then the history from its oldest entry, then the shown node's path, and last
// falls back to the shown node, which just loads the same folder again. currentNode is used
// without a test, so the caller must have checked hasCurrent.
ShareDirNode Share2MeMgrImpl::pathTarget(int64_t id) const {
    if (id == 0) return rootNode();
    for (const ShareDirNode& node : history) {
        if (node.id == id) return node;
    }
    // A folder the history does not hold (the history was cut since): it is built from the shown
    // node's path as a click on its button would be, so that it has its owner and its context.
    ShareDirNode target;
    return folderOnShownPath(id, target) ? target : currentNode();
}

// Walks the shown node's parents from the outermost and collects those passed on the way as the
// target's own path. With parents 0, 5, 8 and id 8, the target gets the path 0, 5. If the id is
// not there, the result is false and target is left untouched. Both callers deal with id 0 before
// they get here.
bool Share2MeMgrImpl::folderOnShownPath(int64_t id, ShareDirNode& target) const {
    const ShareDirNode& shown = currentNode();
    ShareDirNode found;
    for (const GroupButtonItem& item : shown.pathItems) {
        if (item.id == id) {
            found.id = id;
            found.name = item.name;
            // The parent is given the rights of the shown folder; no query for its own rights is
            // made here.
            found.permissions = shown.permissions;
            break;
        }
        found.pathItems.push_back(item);
    }
    if (found.id != id) return false;
    found.ownerId = shown.userContext != nullptr ? shown.userContext->id.id : shown.ownerId;
    found.ownerName = shown.ownerName;
    found.shareTime = shown.shareTime;
    found.userContext = shown.userContext;
    target = found;
    return true;
}

void Share2MeMgrImpl::showMoreMenu(DuiLib::TNotifyUI& msg) { openClickMenu(msg); }

// ---- history ----

void Share2MeMgrImpl::goBack(DuiLib::TNotifyUI&) {
    // The first entry has nothing before it. Entries after the current one are kept, so goForward
    // can return to them.
    if (current == 0 || !hasCurrent()) return;
    --current;
    // A copy, because a reference into the history would dangle if the load changed the vector.
    const ShareDirNode node = history[current];
    // The position has already been moved, so the second argument is true here and in goForward;
    // path bar clicks and openFolder, which leave the position alone, pass false.
    loadData(node, true, false);
}

void Share2MeMgrImpl::goForward(DuiLib::TNotifyUI&) {
    // Adding to the left side keeps an empty history right: 1 >= 0 stops the call, where size() -
    // 1 would wrap round to a huge number.
    if (current + 1 >= history.size()) return;
    ++current;
    const ShareDirNode node = history[current];
    loadData(node, true, false);
}

void Share2MeMgrImpl::refreshClicked(DuiLib::TNotifyUI&) { refreshList(); }

void Share2MeMgrImpl::openItem(DuiLib::TNotifyUI& msg) {
    auto* row = dynamic_cast<CShare2MeElementUI*>(msg.pSender);
    if (row == nullptr || !hasCurrent()) return;
    // Just the plain file type opens as a file; every other type is taken for a folder.
    if (row->getFileNode().fileInfo.type == FILE_TYPE_FILE)
        openFile(row);
    else
        openFolder(row);
}

// Builds a complete node from the clicked row and the shown folder before it loads, since the load
// may replace the rows and history entries that the two references point into.
void Share2MeMgrImpl::openFolder(CShare2MeElementUI* row) {
    const ShareDirNode& shown = currentNode();
    const UIFileNode& item = row->getFileNode();
    ShareDirNode node;
    node.id = item.fileInfo.id;
    node.ownerId = row->shareData.ownerId;
    node.ownerName = row->shareData.ownerName;
    node.shareTime = row->shareData.shareTime;
    node.isListView = shown.isListView;
    node.name = item.fileInfo.name;
    node.pathItems = shown.pathItems;
    // The path holds the parents and not the folder itself: opening 8 from folder 5, whose path is
    // 0, gives 0, 5. folderOnShownPath depends on this order.
    node.pathItems.push_back(GroupButtonItem{shown.id, shown.name});
    node.userContext = item.userContext;
    // The folder opens whatever the answer: without rights its toolbar offers nothing.
    File_Permissions rights = static_cast<File_Permissions>(0);
    if (cachedRights(node.userContext, node.id, rights)) node.permissions = rights;
    // A copy of the row's record, taken before the load can remove the row. initPage clears it
    // again.
    enteredFolder = item.fileInfo;
    loadData(node, false, false);
}

// ---- slots ----

void Share2MeMgrImpl::publishShownNode() {
    // Copies the two ids that name the shown folder, so that isShowingFolder can answer from under
    // the lock without reading the history. The lock does not cover the history itself, so this
    // belongs on the thread that changes it. A change of folder is seen by isShowingFolder only
    // after this has run.
    std::lock_guard<std::mutex> hold(shownLock);
    if (!hasCurrent()) {
        shown = ShownNode();
        return;
    }
    shown.valid = true;
    shown.ownerId = currentNode().ownerId;
    shown.folderId = currentNode().id;
}

// Fetches the page again directly, without going through loadData, and then brings the toolbar in
// line. Dropped while the page is busy or has no entry.
void Share2MeMgrImpl::reloadCurrentFolder() {
    if (busy || !hasCurrent()) return;
    const ShareDirNode node = currentNode();
    fetchPage(node, false);
    // updateToolbar has the signature of a handler, so it is handed an empty message when no event
    // caused the call.
    DuiLib::TNotifyUI none{};
    updateToolbar(none);
}

void Share2MeMgrImpl::refreshIfShowing(int64_t ownerId, int64_t folderId, int refresh) {
    if (busy || !hasCurrent()) return;
    const ShareDirNode node = currentNode();
    // Owner and folder must both match; a call about any other folder has no effect.
    if (node.ownerId != ownerId || node.id != folderId) return;
    loadData(node, true, refresh != 0);
}

// Reads just the published copy, never the history, and so needs no more than shownLock.
bool Share2MeMgrImpl::isShowingFolder(int64_t ownerId, int64_t folderId) {
    std::lock_guard<std::mutex> hold(shownLock);
    return shown.valid && shown.ownerId == ownerId && shown.folderId == folderId;
}

// Works on the list view alone; the tile view is neither selected nor scrolled.
void Share2MeMgrImpl::selectAndScrollTo(CShare2MeElementUI* row) {
    if (listView == nullptr || row == nullptr) return;
    const int index = listView->GetItemIndex(row);
    listView->SelectItem(index);
    // The rows were just added: the list is laid out first, so that it can scroll to the row.
    listView->SetPos(listView->GetPos(), false);
    SIZE position = listView->GetScrollPos();
    // Assumes that all rows are as high as this one: row index 12 at a height of 40 gives an
    // offset of 480, which puts the row at the top of the view.
    position.cy = index * row->GetFixedHeight();
    listView->SetScrollPos(position);
}

void Share2MeMgrImpl::openShareRoot(int64_t ownerId, int64_t itemId) {
    const ShareDirNode root = rootNode();
    if (history.empty()) {
        history.push_back(root);
        current = 0;
    } else if (!hasCurrent() || history[current] != root) {
        history.erase(history.begin() + static_cast<long>(current) + 1, history.end());
        history.push_back(root);
        current = history.size() - 1;
    }
    publishShownNode();
    // Any paging done before is dropped, so that the fetch starts at the first page.
    appendPage = false;
    page.offset = 0;
    fetchPage(root, true);
    if (total > 0) selectTab(0);
    // Just the rows now in the list are searched. An item that is not among them leaves the root
    // open with nothing newly selected.
    for (CShare2MeElementUI* row : rowsOf(listView)) {
        if (row->getFileNode().fileInfo.id == itemId && row->shareData.ownerId == ownerId) {
            selectAndScrollTo(row);
            break;
        }
    }
}

// Everything about the folder is looked up before the history is touched, so each early return
// leaves the page on the folder it showed. Id 0 needs none of these lookups and becomes the root
// node.
void Share2MeMgrImpl::openShareFolder(int64_t folderId, int64_t ownerId, const std::wstring& name) {
    if (name.empty()) return;
    ShareDirNode node;
    node.isListView = true;
    node.id = folderId;
    node.ownerId = ownerId;
    if (folderId == 0) {
        node = rootNode();
    } else {
        UserContextMgr* registry = UserContextMgr::getInstance();
        // The folder belongs to another user, so its services come from a context for that owner,
        // made from the page's own context.
        node.userContext = registry != nullptr && userContext != nullptr
                               ? registry->createUserContext(userContext, ownerId, UserContext_ShareUser, L"")
                               : nullptr;
        if (node.userContext == nullptr) return;
        node.ownerName = node.userContext->id.name;
        SyncFileSystemMgr* files = node.userContext->getSyncFileSystemMgr();
        PathMgr* paths = node.userContext->getPathMgr();
        ShareResMgr* shares = node.userContext->getShareResMgr();
        ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
        if (files == nullptr || paths == nullptr || shares == nullptr || proxy == nullptr) return;
        Path path = paths->makePath();
        path.id = folderId;
        File_Permissions rights = static_cast<File_Permissions>(0);
        // Stricter than openFolder: without an answer about the rights the folder is not opened at
        // all.
        if (files->getFilePermissions(path, ownCloudUserId(), rights) != resultcode::kOk) return;
        node.permissions = rights;
        FILE_DIR_INFO record;
        // A failure here is not fatal; the folder is then opened without a name from its record.
        if (files->getProperty(path, record, SyncFileSystemMgr::REMOTE_FOLDER) == resultcode::kOk)
            node.name = record.name;
        std::list<FilePathNode> nodes;
        if (shares->getFilePathNodes(folderId, nodes) != resultcode::kOk) return;
        // The server names the folder first, then its parents: the visible part, outermost first.
        std::list<std::pair<int64_t, std::wstring>> visible;
        // For folder 8 the answer 8, 5, 3 is read backwards and gives 3, 5. The folder and id 0
        // are left out here because both are added separately below.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            if (it->id != folderId && it->id != 0) visible.emplace_back(it->id, it->name);
        }
        // The folder itself goes in too, so that a shared folder opened as itself is seen as a root.
        visible.emplace_back(folderId, node.name);
        if (proxy->getSharePathRoot(node.userContext, visible) != resultcode::kOk || visible.empty()) return;
        // The folder was added last for the query alone and is taken off again, since a node's
        // path holds just its parents. If 5, 8 are left, the path becomes the page's base entry
        // followed by 5.
        visible.pop_back();
        // Id 0 makes this button lead to rootNode when it is clicked.
        node.pathItems.push_back(GroupButtonItem{0, commonText(L"share2Me_base_name")});
        for (const auto& item : visible) node.pathItems.push_back(GroupButtonItem{item.first, item.second});
    }
    if (history.empty()) {
        history.push_back(node);
        current = 0;
    } else if (!hasCurrent() || history[current] != node) {
        history.erase(history.begin() + static_cast<long>(current) + 1, history.end());
        history.push_back(node);
        current = history.size() - 1;
    } else {
        // The entry compares equal but is still overwritten, so the name, rights and path just
        // looked up take effect.
        history[current] = node;
    }
    setSort("stime", "desc");
    if (total > 0) selectTab(0);
    // The sender names the folder and the item in it to show.
    for (CShare2MeElementUI* row : rowsOf(listView)) {
        // The item is matched by its name alone, and the search stops at the first row that has
        // it.
        if (row->getFileNode().fileInfo.name == name) {
            selectAndScrollTo(row);
            break;
        }
    }
}

bool Share2MeMgrImpl::updateThumbnail(const std::string& key) {
    if (busy) return false;
    // The key is offered to the rows of the visible view that still wait for a picture, until one
    // takes it. False means that the page was busy or no waiting row wanted the key.
    for (CShare2MeElementUI* row : rowsOf(currentView())) {
        if (row->thumbnailPending && takeThumbnail(row, key)) return true;
    }
    return false;
}

void Share2MeMgrImpl::focusView() {
    if (DuiLib::CContainerUI* view = currentView()) view->SetFocus();
}

void Share2MeMgrImpl::refreshList() {
    if (!hasCurrent()) return;
    const ShareDirNode node = currentNode();
    // Cleared before the first load, so that the test after it sees just a commit made during that
    // load. The list is then loaded a second time, and no more than that even if the flag is set
    // again.
    commitDuringReload = false;
    loadData(node, true, true);
    if (commitDuringReload) loadData(node, true, true);
    // The view is chosen from the copied node, the same one that was loaded, and then scrolled to
    // its top.
    DuiLib::CContainerUI* view = node.isListView ? static_cast<DuiLib::CContainerUI*>(listView)
                                                 : static_cast<DuiLib::CContainerUI*>(tileView);
    if (view != nullptr) view->HomeUp();
}

// Leaves a folder that should no longer be shown by starting over at the root. True tells the
// caller that the page was reset; false means that another folder is shown, the page is busy or
// the history is empty.
bool Share2MeMgrImpl::resetIfShowingFolder(int64_t ownerId, int64_t folderId) {
    if (busy || !hasCurrent()) return false;
    if (currentNode().ownerId != ownerId || currentNode().id != folderId) return false;
    initPage();
    return true;
}

// ---- the views ----

DuiLib::CContainerUI* Share2MeMgrImpl::currentView() const {
    // With no current entry the list view counts as the current one, which agrees with rootNode.
    const bool list = !hasCurrent() || currentNode().isListView;
    return list ? static_cast<DuiLib::CContainerUI*>(listView) : static_cast<DuiLib::CContainerUI*>(tileView);
}

// Items of other types are skipped, so a position in the result need not be the row's index in the
// view; selectAndScrollTo asks the list for that index. A null view gives an empty result. The
// rows still belong to the view, so the pointers must not be kept past the next refill.
std::vector<CShare2MeElementUI*> Share2MeMgrImpl::rowsOf(DuiLib::CContainerUI* view) const {
    std::vector<CShare2MeElementUI*> rows;
    for (int i = 0; view != nullptr && i < view->GetCount(); ++i) {
        if (auto* row = dynamic_cast<CShare2MeElementUI*>(view->GetItemAt(i))) rows.push_back(row);
    }
    return rows;
}

}  // namespace Vessa
