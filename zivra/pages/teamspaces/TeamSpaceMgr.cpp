// The team-space page: construction, the handler map, the history with back and forward, the
// breadcrumb, and what the main window's notifications do.
#include <algorithm>
#include <new>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CGroupButtonUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/PageText.h"
#include "zivra/pages/teamspaces/TeamSpaceMgrImpl.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/SelectDialog.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

const char kModule[] = "TeamSpaceMgr";

TeamSpaceMgr* pageInstance = nullptr;

using Entry = MyTeamSpaceFilesDirNode;

// Gives -1 for an entry without a context, so that the notification checks can compare owners
// without a null check of their own.
int64_t ownerOf(const Entry& entry) { return entry.context != nullptr ? entry.context->id.id : -1; }

}  // namespace

// Makes the page on the first call and returns that same page afterwards, whatever arguments later
// calls pass. The result is null if the allocation failed. The destructor clears the pointer, so a
// later call makes a new page.
TeamSpaceMgr* TeamSpaceMgr::getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager) {
    if (pageInstance == nullptr)
        pageInstance = new (std::nothrow) TeamSpaceMgrImpl(userContext, paintManager);
    return pageInstance;
}

// ---- construction ----

TeamSpaceMgrImpl::TeamSpaceMgrImpl(UserContext* context, DuiLib::CPaintManagerUI* manager)
    : userContext(context), paintManager(manager) {
    order = OrderParam("name", "ASC");
    // The number of rows per page comes from the user's settings, with 100 when there is no entry.
    pageSize = getUserConfigValue<int>(L"SETTINGS", L"PageLimit", 100);
    // The cast gives null both for a missing control and for one of another class, which is why
    // the views are checked for null wherever they are used.
    spaceRows = dynamic_cast<CCustomListUI*>(find(L"teamSpace_tileLayout_toplistView"));
    spaceTiles = dynamic_cast<CTileLayoutListUI*>(find(L"teamSpace_tileLayout_listView"));
    fileTiles = dynamic_cast<CTileLayoutListUI*>(find(L"teamSpace_tile_FilelistView"));
    fileRows = dynamic_cast<CCustomListUI*>(find(L"teamSpace_FilelistView"));
    searchRows = dynamic_cast<CCustomListUI*>(find(L"teamSpace_SearchlistView"));
    selectionWatch.page = this;
    // The paint manager now holds a pointer to a member of this page, so the destructor has to
    // take it out again.
    if (paintManager != nullptr) paintManager->AddNotifier(&selectionWatch);
    spaceBar = find(L"teamSpace_btngroup_level1");
    folderBar = find(L"teamSpace_btngroup_level2");
    viewSwitch = find(L"teamSpace_switch");
    spaceTilesLayout = find(L"teamSpace_Layout_listView");
    spaceRowsLayout = find(L"teamSpace_Layout_toplistView");
    if (spaceTiles != nullptr) {
        DuiLib::TListInfoUI* info = spaceTiles->GetListInfo();
        info->dwSelectedBkColor = 0xFFC1E0FF;
        info->dwHotBkColor = 0xFFE3F1FF;
        info->dwLineColor = 0xFFE5E5E5;
    }
    // The hint is written into the box as ordinary grey text. It is set only while the box says it
    // shows a placeholder, so words already typed are not overwritten.
    if (auto* box = dynamic_cast<CSearchTxtUI*>(find(L"teamSpace_fileSearchtxt"))) {
        box->placeholder = processLanguage().getCommonText(L"myShare_searchDefault_text");
        if (box->showingPlaceholder) {
            box->SetText(box->placeholder.c_str());
            box->SetTextColor(0xFF999999);
        }
    }
    clearSearchButton = find(L"teamSpace_clearsearchbtn");
    notices = new NoticeMgr(paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr, nullptr);
    ConfigureMgr* configure = userContext != nullptr ? userContext->getConfigureMgr() : nullptr;
    // Without a configuration the member keeps its initial value; runLoad treats a negative delay
    // as zero.
    if (configure != nullptr && configure->getConfigure() != nullptr)
        delay = configure->getConfigure()->DelayLoading;

    // The first handler entered for a key stays; the member window and changing the owner come
    // with their own handlers and stand empty until then.
    const std::vector<std::pair<const wchar_t*, Handler>> table = {
        {L"back_click", &TeamSpaceMgrImpl::goBack},
        {L"listItem_back", &TeamSpaceMgrImpl::goBack},
        {L"File_largeIconItem_back", &TeamSpaceMgrImpl::goBack},
        {L"FilelistView_back", &TeamSpaceMgrImpl::goBack},
        {L"tile_FilelistView_back", &TeamSpaceMgrImpl::goBack},
        {L"noFiles_back", &TeamSpaceMgrImpl::goBack},
        {L"SearchlistView_back", &TeamSpaceMgrImpl::goBack},
        {L"next_click", &TeamSpaceMgrImpl::goForward},
        {L"update_click", &TeamSpaceMgrImpl::onUpdateClick},
        {L"recycle_click", &TeamSpaceMgrImpl::onRecycleClick},
        {L"create_click", &TeamSpaceMgrImpl::runTeamSpaceCommand},
        {L"member_mgr_click", &TeamSpaceMgrImpl::runTeamSpaceCommand},
        {L"view_member_click", &TeamSpaceMgrImpl::runTeamSpaceCommand},
        {L"detail_click", &TeamSpaceMgrImpl::runTeamSpaceCommand},
        {L"delete_click", &TeamSpaceMgrImpl::runTeamSpaceCommand},
        {L"exit_click", &TeamSpaceMgrImpl::runTeamSpaceCommand},
        {L"change_owner_click", &TeamSpaceMgrImpl::runTeamSpaceCommand},
        {L"look_click", &TeamSpaceMgrImpl::openTeamSpaceWebPage},
        {L"tileLayout_listView_selectchanged", &TeamSpaceMgrImpl::onTeamSpaceSelectChanged},
        {L"tileLayout_toplistView_selectchanged", &TeamSpaceMgrImpl::onTeamSpaceSelectChanged},
        {L"largeIconItem_itemdbclick", &TeamSpaceMgrImpl::openTeamSpace},
        {L"topItem_itemdbclick", &TeamSpaceMgrImpl::openTeamSpace},
        {L"name_click", &TeamSpaceMgrImpl::openTeamSpace},
        {L"topname_click", &TeamSpaceMgrImpl::openTeamSpace},
        {L"topfilelist_selectchanged", &TeamSpaceMgrImpl::showTeamSpacesAsRows},
        {L"toplargeIcon_selectchanged", &TeamSpaceMgrImpl::showTeamSpacesAsTiles},
        {L"largeIconItem_mouseenter", &TeamSpaceMgrImpl::onPinHover},
        {L"largeIconItem_mouseleave", &TeamSpaceMgrImpl::onPinHover},
        {L"topItem_mouseenter", &TeamSpaceMgrImpl::onPinHover},
        {L"topItem_mouseleave", &TeamSpaceMgrImpl::onPinHover},
        {L"top_click", &TeamSpaceMgrImpl::togglePin},
        {L"topicon_click", &TeamSpaceMgrImpl::togglePin},
        {L"filelist_selectchanged", &TeamSpaceMgrImpl::showFilesAsList},
        {L"largeIcon_selectchanged", &TeamSpaceMgrImpl::showFilesAsTiles},
        {L"listHeaderItemNameSortIcon_click", &TeamSpaceMgrImpl::sortByName},
        {L"listHeaderItemName_click", &TeamSpaceMgrImpl::sortByName},
        {L"listheaderitem_name_headerclick", &TeamSpaceMgrImpl::sortByName},
        {L"listHeaderItemSizeSortIcon_click", &TeamSpaceMgrImpl::sortBySize},
        {L"listHeaderItemSize_click", &TeamSpaceMgrImpl::sortBySize},
        {L"listheaderitem_size_headerclick", &TeamSpaceMgrImpl::sortBySize},
        {L"listheaderitem_type_headerclick", &TeamSpaceMgrImpl::sortByType},
        {L"listHeaderItemCtimeSortIcon_click", &TeamSpaceMgrImpl::sortByTime},
        {L"listHeaderItemCtime_click", &TeamSpaceMgrImpl::sortByTime},
        {L"listheaderitem_mtime_headerclick", &TeamSpaceMgrImpl::sortByTime},
        {L"FilelistView_nextPage", &TeamSpaceMgrImpl::loadNextPage},
        {L"tile_FilelistView_nextPage", &TeamSpaceMgrImpl::loadNextPage},
        {L"fileSearch_click", &TeamSpaceMgrImpl::search},
        {L"fileSearchtxt_return", &TeamSpaceMgrImpl::search},
        {L"clearsearchbtn_click", &TeamSpaceMgrImpl::clearSearch},
        {L"fileSearchtxt_textchanged", &TeamSpaceMgrImpl::onSearchTextChanged},
        {L"List_path_click", &TeamSpaceMgrImpl::openItemPath},
        {L"listItem_itemdbclick", &TeamSpaceMgrImpl::openItem},
        {L"File_largeIconItem_itemdbclick", &TeamSpaceMgrImpl::openItem},
        {L"listItem_itemclick", &TeamSpaceMgrImpl::onItemClick},
        {L"File_largeIconItem_itemclick", &TeamSpaceMgrImpl::onItemClick},
        {L"FilelistView_selectItemChanged", &TeamSpaceMgrImpl::onSelectionChanged},
        {L"SearchlistView_selectItemChanged", &TeamSpaceMgrImpl::onSelectionChanged},
        {L"tile_FilelistView_selectItemChanged", &TeamSpaceMgrImpl::onSelectionChanged},
        {L"FilelistView_selectchanged", &TeamSpaceMgrImpl::onSelectionChanged},
        {L"SearchlistView_selectchanged", &TeamSpaceMgrImpl::onSelectionChanged},
        {L"tile_FilelistView_selectchanged", &TeamSpaceMgrImpl::onSelectionChanged},
        {L"listItem_itemselectall", &TeamSpaceMgrImpl::selectAll},
        {L"File_largeIconItem_itemselectall", &TeamSpaceMgrImpl::selectAll},
        {L"FilelistView_listselectall", &TeamSpaceMgrImpl::selectAll},
        {L"tile_FilelistView_listselectall", &TeamSpaceMgrImpl::selectAll},
        {L"FilelistView_itemselectall", &TeamSpaceMgrImpl::selectWholeFolder},
        {L"tile_FilelistView_itemselectall", &TeamSpaceMgrImpl::selectWholeFolder},
        {L"more_click", &TeamSpaceMgrImpl::openMoreMenu},
        {L"FilelistView_menuadded", &TeamSpaceMgrImpl::prepareMenu},
        {L"tile_FilelistView_menuadded", &TeamSpaceMgrImpl::prepareMenu},
        {L"SearchlistView_menuadded", &TeamSpaceMgrImpl::prepareMenu},
        {L"more_menuadded", &TeamSpaceMgrImpl::prepareMenu},
        {L"FilelistView_menuitemclick", &TeamSpaceMgrImpl::onMenuItem},
        {L"tile_FilelistView_menuitemclick", &TeamSpaceMgrImpl::onMenuItem},
        {L"SearchlistView_menuitemclick", &TeamSpaceMgrImpl::onMenuItem},
        {L"more_menuitemclick", &TeamSpaceMgrImpl::onMenuItem},
        {L"uploadFile_click", &TeamSpaceMgrImpl::uploadFiles},
        {L"FilelistView_itemDragFile", &TeamSpaceMgrImpl::uploadDroppedFiles},
        {L"tile_FilelistView_itemDragFile", &TeamSpaceMgrImpl::uploadDroppedFiles},
        {L"noFiles_itemDragFile", &TeamSpaceMgrImpl::uploadDroppedFiles},
        {L"downFile_click", &TeamSpaceMgrImpl::downloadSelection},
        {L"createDir_click", &TeamSpaceMgrImpl::createDirClick},
        {L"List_listName_killfocus", &TeamSpaceMgrImpl::commitName},
        {L"File_name_killfocus", &TeamSpaceMgrImpl::commitName},
        {L"listItem_itemdelete", &TeamSpaceMgrImpl::deleteSelection},
        {L"File_largeIconItem_itemdelete", &TeamSpaceMgrImpl::deleteSelection},
        {L"FilelistView_itemdelete", &TeamSpaceMgrImpl::deleteSelection},
        {L"tile_FilelistView_itemdelete", &TeamSpaceMgrImpl::deleteSelection},
        {L"FilelistView_itemDragMove", &TeamSpaceMgrImpl::moveDraggedItems},
        {L"tile_FilelistView_itemDragMove", &TeamSpaceMgrImpl::moveDraggedItems},
        {L"shareLink_click", &TeamSpaceMgrImpl::createShareLink},
        {L"List_isShareLink_click", &TeamSpaceMgrImpl::createShareLink},
        {L"listItem_mouseenter", &TeamSpaceMgrImpl::onRowHover},
        {L"listItem_mouseleave", &TeamSpaceMgrImpl::onRowHover},
        {L"List_version_click", &TeamSpaceMgrImpl::showRowVersions},
        {L"versionview_click", &TeamSpaceMgrImpl::showVersions},
        {L"recover_click", &TeamSpaceMgrImpl::recoverInfectedFile},
        {L"realdelete_click", &TeamSpaceMgrImpl::deleteInfectedFiles},
    };
    // insert leaves an existing key alone, so a key listed twice keeps its first handler and the
    // order of the table matters.
    for (const auto& line : table) handlers.insert(std::make_pair(std::wstring(line.first), line.second));

    if (UserInfoMgr* info = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr)
        info->getCurUserInfo(info->getUserId(), currentUser);
}

// The order counts: first no more notifications, then the end of the worker, and only then are the
// notices and the band window let go.
TeamSpaceMgrImpl::~TeamSpaceMgrImpl() {
    if (paintManager != nullptr) paintManager->RemoveNotifier(&selectionWatch);
    // A worker never outlives the page: it writes into the page's loading flag.
    if (worker.joinable()) worker.join();
    delete notices;
    notices = nullptr;
    // The band window deletes itself with its window.
    if (selectWindow != nullptr && selectWindow->GetHWND() != nullptr && IsWindow(selectWindow->GetHWND()))
        selectWindow->Close(0);
    selectWindow = nullptr;
    // Only the registered page clears the pointer, and getInstance can then build a new one.
    if (pageInstance == this) pageInstance = nullptr;
}

// ---- small helpers ----

DuiLib::CControlUI* TeamSpaceMgrImpl::find(const wchar_t* name) const {
    return paintManager != nullptr ? paintManager->FindControl(name) : nullptr;
}

// Hiding is always passed on, showing only if the control is not visible yet.
void TeamSpaceMgrImpl::setVisible(const wchar_t* name, bool visible) const {
    // A container passes SetVisible to every control below it: what shows already is left alone.
    DuiLib::CControlUI* control = find(name);
    if (control == nullptr || (visible && control->IsVisible())) return;
    control->SetVisible(visible);
}

void TeamSpaceMgrImpl::selectTab(const wchar_t* name, int page) const {
    if (auto* tab = dynamic_cast<DuiLib::CTabLayoutUI*>(find(name))) tab->SelectItem(page);
}

void TeamSpaceMgrImpl::selectOption(const wchar_t* name) const {
    if (auto* option = dynamic_cast<DuiLib::COptionUI*>(find(name))) option->Selected(true);
}

// The entry for the tile form of the space list, with the user's own context instead of a team
// space's. It starts the history in initPage and is what locateTeamSpace compares the current
// entry with.
Entry TeamSpaceMgrImpl::spaceListEntry() const {
    Entry entry;
    entry.viewMode = 1;
    entry.id = Entry::kSpacesAsTiles;
    entry.name = processLanguage().getCommonText(L"teamSpace_base_name");
    entry.context = userContext;
    return entry;
}

// Reads the user's permissions on a folder into the last argument. On false that argument is
// unchanged, so callers put their present value in and keep it when the server cannot be asked.
bool TeamSpaceMgrImpl::readPermissions(UserContext* context, int64_t folderId, int& permissions) {
    if (context == nullptr || context->getPathMgr() == nullptr || context->getSyncFileSystemMgr() == nullptr)
        return false;
    Path path = context->getPathMgr()->makePath();
    path.id = folderId;
    const int64_t me = userContext != nullptr && userContext->getUserInfoMgr() != nullptr
                           ? userContext->getUserInfoMgr()->getUserId()
                           : 0;
    File_Permissions mask = static_cast<File_Permissions>(permissions);
    if (context->getSyncFileSystemMgr()->getFilePermissions(path, me, mask) != 0) return false;
    permissions = static_cast<int>(mask);
    return true;
}

// The copy is made under the lock, so the caller can walk through it while the page moves on.
std::vector<Entry> TeamSpaceMgrImpl::historyCopy() const {
    std::lock_guard<std::mutex> hold(historyLock);
    return history;
}

// List and index change under one lock, so a reader that takes the lock never sees the new index
// with the old list. The mutex is not recursive: do not call this or its neighbours while holding
// historyLock.
void TeamSpaceMgrImpl::setHistory(std::vector<Entry> entries, size_t index) {
    std::lock_guard<std::mutex> hold(historyLock);
    history = std::move(entries);
    current = index;
}

// The index is not checked here. stepHistory relies on goBack and goForward having tested the ends
// beforehand.
void TeamSpaceMgrImpl::setCurrentIndex(size_t index) {
    std::lock_guard<std::mutex> hold(historyLock);
    current = index;
}

void TeamSpaceMgrImpl::setCurrentName(const std::wstring& name) {
    std::lock_guard<std::mutex> hold(historyLock);
    if (current < history.size()) history[current].name = name;
}

// ---- routing ----

void TeamSpaceMgrImpl::executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) {
    auto found = handlers.find(key);
    // A key may be entered with an empty handler, and calling through a null member pointer would
    // be undefined.
    if (found != handlers.end() && found->second != nullptr) (this->*found->second)(msg);

    const std::wstring type = msg.sType.GetData();
    if (key.rfind(L"groupMenu_", 0) == 0) {
        if (type != L"click" && type != L"menuadded" && type != L"menuitemclick") return;
        auto* crumbs = dynamic_cast<CGroupButtonUI*>(find(L"teamSpace_groupBtn"));
        if (crumbs == nullptr) return;
        if (type == L"menuitemclick") {
            const GroupButtonItem item = crumbs->getItem(static_cast<int>(msg.lParam));
            // An item with id -1 and no name stands for no item at that position, and nothing is
            // opened.
            if (item.id != -1 || !item.name.empty()) openPathItem(item.id);
        } else {
            crumbs->showGroupMenu(L"teamSpace", msg);
        }
        return;
    }
    if (key.rfind(L"groupMain_", 0) == 0) {
        // The id sits between the underscores: "groupMain_42_click" splits into "groupMain", "42"
        // and "click", and folder 42 is opened. Keys with fewer parts or another ending are
        // dropped.
        const std::vector<std::wstring> parts = splitAtUnderscores(key);
        if (parts.size() < 3 || parts[2] != L"click") return;
        CLogAssist::WriteLog("Vessa::TeamSpaceMgrImpl::executeFunc", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kOk, "executeFunc %s", wstringToUtf8(key).c_str());
        openPathItem(wstringToInt64(parts[1]));
    }
}

// Opens the place behind a breadcrumb. The breadcrumb gives only an id, so a folder takes its
// membership, context and view mode from the current entry, as it lies in the same space.
void TeamSpaceMgrImpl::openPathItem(int64_t id) {
    if (history.empty()) return;
    const Entry& now = currentEntry();
    Entry entry;
    entry.viewMode = now.viewMode;
    entry.id = id;
    if (id == Entry::kSpacesAsTiles) {
        entry.context = userContext;
    } else {
        entry.membership = now.membership;
        entry.context = now.context;
        readPermissions(entry.context, id, entry.permissions);
    }
    // Looks for the name from the current entry back to the first, so the latest one wins. With
    // current at 2 it tries 2, 1 and 0; the test before the decrement keeps the unsigned index
    // from running below zero. If no entry matches, the name stays empty and setGroupPath asks for
    // it.
    for (size_t i = current + 1; i-- > 0;) {
        if (history[i].id == id) {
            entry.name = history[i].name;
            break;
        }
    }
    navigate(entry, false);
}

// ---- history ----

void TeamSpaceMgrImpl::navigate(const Entry& entry, bool noRecord, bool breadcrumbFlag) {
    if (!noRecord && (history.empty() || entry != currentEntry())) {
        std::vector<Entry> entries = history;
        // Going somewhere new drops what lay ahead. With four entries and current at 1, two are
        // kept, the new one goes to index 2, and the former entries 2 and 3 are gone.
        if (!entries.empty()) entries.resize(current + 1);
        entries.push_back(entry);
        setHistory(std::move(entries), history.empty() ? 0 : current + 1);
    }
    if (entry.id == Entry::kSpacesAsTiles || entry.id == Entry::kSpacesAsRows) {
        const bool tiles = entry.id == Entry::kSpacesAsTiles;
        if (tiles) {
            loadTeamSpace();
        } else {
            loadTeamSpaceTopList();
        }
        // The space list has neither a trash nor a folder update, so their buttons go away here.
        selectTab(L"teamSpace_listTab", 0);
        selectOption(tiles ? L"teamSpace_toplargeIcon" : L"teamSpace_topfilelist");
        setVisible(L"teamSpace_recycle", false);
        setVisible(L"teamSpace_devide1", false);
        setVisible(L"teamSpace_update", false);
    } else {
        // The selection belongs to the folder being left and must not reach the commands of the
        // next one.
        selection.clear();
        loadFolder(entry);
        // The trash is offered to team roles 0 and 1, and to others only with the authorize
        // permission on this folder.
        const bool mayOpenTrash = entry.membership.teamRole == 0 || entry.membership.teamRole == 1 ||
                                  (entry.permissions & FP_authorize) != 0;
        setVisible(L"teamSpace_recycle", mayOpenTrash);
        setVisible(L"teamSpace_devide1", mayOpenTrash);
        setVisible(L"teamSpace_Layout_toplistView", false);
    }
    setGroupPath(entry, breadcrumbFlag);
    updateFileToolbar();
    // The tab follows the loaded entry: 0 for the spaces, 1 for files as a list, which includes
    // view mode 1, and 2 for files as tiles.
    if (entry.isSpaceList()) {
        selectTab(L"teamSpace_listTab", 0);
        showTopLevelBar(true);
    } else if (entry.viewMode == 1) {
        selectOption(L"teamSpace_filelist");
        selectTab(L"teamSpace_listTab", 1);
        showTopLevelBar(false);
    } else {
        selectOption(L"teamSpace_largeIcon");
        selectTab(L"teamSpace_listTab", 2);
    }
    // Puts back the keyword the entry was made with, so a step through the history also brings
    // back the text of its search.
    if (auto* box = dynamic_cast<CSearchTxtUI*>(find(L"teamSpace_fileSearchtxt")))
        box->setSearchText(entry.keyword);
}

// Builds the breadcrumb from the space list through the space down to the folder. The path is put
// together root first and turned round at the end, because the control takes it with the deepest
// item in front.
void TeamSpaceMgrImpl::setGroupPath(const Entry& entry, bool flag) {
    auto* crumbs = dynamic_cast<CGroupButtonUI*>(find(L"teamSpace_groupBtn"));
    if (crumbs == nullptr) return;
    std::vector<GroupButtonItem> path;  // root first, reversed at the end
    const std::wstring spaceName = entry.context != nullptr ? entry.context->id.name : std::wstring();
    if (!entry.isSpaceList()) {
        // Search results and the top folder need no path from the server: the space's name is
        // enough.
        if ((!history.empty() && currentEntry().isSearch()) || entry.id == Entry::kRootFolder) {
            path.push_back(GroupButtonItem{0, spaceName});
        } else if (entry.id > 0) {
            std::list<FilePathNode> nodes;
            if (ShareResMgr* shares = entry.context != nullptr ? entry.context->getShareResMgr() : nullptr)
                shares->getFilePathNodes(entry.id, nodes);
            // Root first, without the folder itself, whichever way round the server listed them.
            if (!nodes.empty() && (nodes.front().id == entry.id || nodes.back().id == 0)) nodes.reverse();
            for (const FilePathNode& node : nodes)
                if (node.id != entry.id) path.push_back(GroupButtonItem{node.id, node.name});
            // If the server gave no path, or one that does not begin at the root, the space is put
            // in front so that the breadcrumb still leads back to it.
            if (path.empty() || path.front().id != 0)
                path.insert(path.begin(), GroupButtonItem{0, spaceName});
            // The root node takes the space's name, whatever name the server gave it.
            path.front().name = spaceName;
            std::wstring name = entry.name;
            // An entry opened by id alone has no name yet. It is asked for here and stored in the
            // current history entry, so that the next visit can use it.
            if (name.empty() && entry.context != nullptr &&
                entry.context->getSyncFileSystemMgr() != nullptr && entry.context->getPathMgr() != nullptr) {
                Path folder = entry.context->getPathMgr()->makePath();
                folder.id = entry.id;
                FILE_DIR_INFO info;
                if (entry.context->getSyncFileSystemMgr()->getProperty(folder, info, 3) == 0)
                    name = info.name;
                if (!history.empty() && currentEntry() == entry) setCurrentName(name);
            }
            path.push_back(GroupButtonItem{entry.id, name});
        }
    }
    int64_t listId = Entry::kSpacesAsTiles;
    // The first item leads back to the form of the list the user came from: rows if the caller
    // says so, or if the entry just before this top folder was the row list.
    if (flag || (entry.id == Entry::kRootFolder && current > 0 && current < history.size() &&
                 history[current - 1].id == Entry::kSpacesAsRows))
        listId = Entry::kSpacesAsRows;
    // On the list itself only the page's own name remains.
    if (entry.isSpaceList()) path.clear();
    path.insert(path.begin(),
                GroupButtonItem{listId, processLanguage().getCommonText(L"teamSpace_base_name")});
    std::reverse(path.begin(), path.end());
    crumbs->setGroupItems(L"teamSpace", path);
}

// At index 0 there is nothing to go back to; this also covers an empty history.
void TeamSpaceMgrImpl::goBack(DuiLib::TNotifyUI&) {
    if (current == 0) return;
    stepHistory(-1);
}

void TeamSpaceMgrImpl::goForward(DuiLib::TNotifyUI&) {
    if (current + 1 >= history.size()) return;
    stepHistory(1);
}

// Moves one step and loads the entry there without recording it. A folder may have been deleted
// since it was last shown, so it is looked up first; if it is gone, the user is told and the index
// goes back to where it was.
void TeamSpaceMgrImpl::stepHistory(int delta) {
    const size_t before = current;
    // The sum is made with signed numbers, as the index is unsigned: from 2 a step of -1 gives 1.
    setCurrentIndex(static_cast<size_t>(static_cast<int64_t>(current) + delta));
    const Entry entry = currentEntry();
    // The space lists and the top folder of a space are loaded without asking whether they exist.
    if (entry.id <= Entry::kRootFolder) {
        navigate(entry, true);
    } else {
        // Starts as a failure, so an entry whose context or managers are missing counts as gone.
        int exists = -1;
        if (entry.context != nullptr && entry.context->getSyncFileSystemMgr() != nullptr &&
            entry.context->getPathMgr() != nullptr) {
            Path folder = entry.context->getPathMgr()->makePath();
            folder.id = entry.id;
            exists = entry.context->getSyncFileSystemMgr()->isExist(folder, 3);
        }
        if (exists != 0) {
            notices->showNotice(0, 1, kShowModal, false, false, false, L"msg_warning_title", L"NoSuchDest");
            setCurrentIndex(before);
        } else {
            navigate(entry, true);
        }
    }
    // Permissions may have changed since the entry was recorded. They are read again for whichever
    // entry is current now, the old one included, and the tool bar is set from them.
    int permissions = currentEntry().permissions;
    if (readPermissions(currentEntry().context, currentEntry().id, permissions)) {
        std::lock_guard<std::mutex> hold(historyLock);
        history[current].permissions = permissions;
    }
    updateFileToolbar();
}

// ---- what the shell calls ----

void TeamSpaceMgrImpl::initPage() {
    setHistory({spaceListEntry()}, 0);
    navigate(currentEntry(), true);
    updateTeamSpaceToolbar();
    if (UserInfoMgr* info = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr)
        securityLevelsOn = info->getVipSecretLevel();
    selectTab(L"teamSpace_listFileTab", 0);
    selectOption(L"teamSpace_filelist");
    selectOption(L"teamSpace_toplargeIcon");
    // The page can be started again, by leaveIfShowing for one, but the band window is made only
    // once and then shared by the views below.
    if (selectWindow == nullptr && fileRows != nullptr && paintManager != nullptr) {
        selectWindow = new SelectDialog();
        selectWindow->popup(paintManager->GetPaintWindow(), 0, 0);
        // It is created with the page and hidden at once. The lists get its handle and paint
        // manager, so both must exist before it is handed over.
        if (HWND band = selectWindow->GetHWND()) {
            ShowWindow(band, SW_HIDE);
            DuiLib::CPaintManagerUI* bandManager = &selectWindow->getPaintManager();
            fileRows->SetSelectWnd(selectWindow, band, bandManager);
            if (searchRows != nullptr) searchRows->SetSelectWnd(selectWindow, band, bandManager);
            if (fileTiles != nullptr) fileTiles->SetSelectWnd(selectWindow, band, bandManager);
            if (spaceTiles != nullptr) spaceTiles->SetSelectWnd(selectWindow, band, bandManager);
        }
    }
}

// Opens a folder at the request of other parts of the program and selects the first row with the
// given name. An empty name just opens the folder.
void TeamSpaceMgrImpl::openTeamSpaceFolder(UserContext* teamSpace, int64_t folderId,
                                           const std::wstring& name) {
    Entry entry;
    entry.viewMode = 1;
    entry.id = folderId;
    entry.context = teamSpace;
    readPermissions(teamSpace, folderId, entry.permissions);
    navigate(entry, false);
    if (name.empty() || fileRows == nullptr) return;
    for (int i = 0; i < fileRows->GetCount(); ++i) {
        auto* row = dynamic_cast<CTeamspaceFileElementUI*>(fileRows->GetItemAt(i));
        if (row == nullptr || row->getFileNode().fileInfo.name != name) continue;
        fileRows->SelectMultiItem(i, false, false);
        // The rows were just made: the window lays them out before the list can scroll to one.
        if (paintManager != nullptr && paintManager->GetPaintWindow() != nullptr)
            ::SendMessageW(paintManager->GetPaintWindow(), WM_PAINT, 0, 0);
        fileRows->EnsureVisible(i);
        break;
    }
}

// Like openTeamSpaceFolder, but finds the row by its id; -1 selects nothing.
void TeamSpaceMgrImpl::openFolderSelectItem(UserContext* teamSpace, int64_t folderId, int64_t itemId) {
    Entry entry;
    entry.viewMode = 1;
    entry.id = folderId;
    entry.context = teamSpace;
    // The flag lets the next call keep the current membership, which navigate needs for the trash
    // button. It is cleared right after, so it holds for one call only.
    if (keepMembership && !history.empty()) entry.membership = currentEntry().membership;
    keepMembership = false;
    readPermissions(teamSpace, folderId, entry.permissions);
    navigate(entry, false);
    if (itemId == -1 || fileRows == nullptr) return;
    for (int i = 0; i < fileRows->GetCount(); ++i) {
        auto* row = dynamic_cast<CTeamspaceFileElementUI*>(fileRows->GetItemAt(i));
        if (row != nullptr && row->getFileNode().fileInfo.id == itemId)
            fileRows->SelectMultiItem(i, false, false);
    }
}

void TeamSpaceMgrImpl::locateTeamSpace(int64_t teamSpaceId, bool open) {
    const Entry list = spaceListEntry();
    if (history.empty()) {
        setHistory({list}, 0);
    } else if (list != currentEntry()) {
        std::vector<Entry> entries = history;
        entries.push_back(list);
        setHistory(std::move(entries), current + 1);
    }
    navigate(currentEntry(), false);
    selectTab(L"teamSpace_listFileTab", 0);
    if (open) selectOption(L"teamSpace_filelist");
    if (spaceTiles == nullptr) return;
    for (int i = 0; i < spaceTiles->GetCount(); ++i) {
        auto* tile = dynamic_cast<TeamSpaceTileLayoutListContainerElement*>(spaceTiles->GetItemAt(i));
        // Only spaces that have a tile can be found. For an unknown id the loop runs out and no
        // space is selected or opened.
        if (tile == nullptr || tile->membership.teamspace.id != teamSpaceId) continue;
        // The tool bar and its commands read this copy, so it has to match the tile before the
        // tile is selected or opened.
        selectedMembership = tile->membership;
        if (!open) {
            spaceTiles->SelectItem(i, false, true);
            return;
        }
        // From here on it is the same path as openTeamSpace: an entry for the top folder, recorded
        // in the history, then the folder level's tab and tool bar.
        navigate(rootEntryOf(tile->membership, tile->context), false);
        showSpaceFolderLevel();
        return;
    }
}

// Reloads what is shown without touching history or breadcrumb. Search results are left standing,
// and nothing happens while a load has its busy window up.
void TeamSpaceMgrImpl::refresh() {
    if (busy || history.empty() || currentEntry().isSearch()) return;
    const Entry entry = currentEntry();
    if (entry.id == Entry::kSpacesAsTiles) {
        loadTeamSpace();
    } else if (entry.id == Entry::kSpacesAsRows) {
        loadTeamSpaceTopList();
    } else {
        reloadFolder(entry, 0);
    }
}

// Takes the lock itself and looks at the entry directly. Both owner and folder must match, since a
// folder id alone does not tell which space it belongs to: the top folder has the same id in each.
bool TeamSpaceMgrImpl::isShowing(int64_t ownerId, int64_t folderId) {
    std::lock_guard<std::mutex> hold(historyLock);
    if (current >= history.size()) return false;
    const Entry& entry = history[current];
    return entry.id != Entry::kSpacesAsTiles && !entry.isSearch() && ownerOf(entry) == ownerId &&
           entry.id == folderId;
}

void TeamSpaceMgrImpl::refreshIfShowing(int64_t ownerId, int64_t folderId, int flag) {
    if (busy || !isShowing(ownerId, folderId)) return;
    reloadFolder(currentEntry(), flag);
}

// Differs from refreshIfShowing in that it also reloads when the current entry is a search in that
// folder.
void TeamSpaceMgrImpl::refreshIfShowingAny(int64_t ownerId, int64_t folderId, int flag) {
    if (busy || history.empty()) return;
    const Entry entry = currentEntry();
    if (entry.id == Entry::kSpacesAsTiles || ownerOf(entry) != ownerId || entry.id != folderId) return;
    reloadFolder(entry, flag);
}

// Returns to the space list when the given folder is the one on show, and tells the caller whether
// it did.
bool TeamSpaceMgrImpl::leaveIfShowing(int64_t ownerId, int64_t folderId) {
    if (busy || history.empty()) return false;
    const Entry& entry = currentEntry();
    if (entry.id == Entry::kSpacesAsTiles || ownerOf(entry) != ownerId || entry.id != folderId) return false;
    // This replaces the history, so the entry reference above must not be used after it.
    initPage();
    return true;
}

bool TeamSpaceMgrImpl::onThumbnailReady(const std::string& key) {
    if (busy || history.empty()) return false;
    const Entry& entry = currentEntry();
    if (entry.isSpaceList()) return false;
    bool taken = false;
    // Only the view on show is asked: tiles in mode 0, otherwise the result rows of a search or
    // the rows of the folder.
    if (entry.viewMode == 0) {
        for (int i = 0; fileTiles != nullptr && i < fileTiles->GetCount(); ++i)
            if (auto* tile = dynamic_cast<CTeamspaceFileElementUI*>(fileTiles->GetItemAt(i)))
                taken = tile->updateTileThumbnail(key) || taken;
    } else {
        CCustomListUI* rows = entry.isSearch() ? searchRows : fileRows;
        for (int i = 0; rows != nullptr && i < rows->GetCount(); ++i)
            if (auto* row = dynamic_cast<CTeamspaceFileElementUI*>(rows->GetItemAt(i)))
                taken = row->updateListThumbnail(key) || taken;
    }
    return taken;
}

void TeamSpaceMgrImpl::focusList() {
    if (history.empty()) return;
    const Entry& entry = currentEntry();
    if (entry.id == Entry::kSpacesAsTiles) return;
    if (entry.viewMode == 0) {
        if (fileTiles != nullptr) fileTiles->SetFocus();
    } else if (entry.isSearch()) {
        if (searchRows != nullptr) searchRows->SetFocus();
    } else if (fileRows != nullptr) {
        fileRows->SetFocus();
    }
}

// Reads the permissions again and reloads the current entry, then scrolls the view to the top.
// Only the vertical position is reset; the horizontal one is kept.
void TeamSpaceMgrImpl::update() {
    if (history.empty()) return;
    int permissions = currentEntry().permissions;
    if (readPermissions(currentEntry().context, currentEntry().id, permissions)) {
        std::lock_guard<std::mutex> hold(historyLock);
        history[current].permissions = permissions;
    }
    // Cleared first so that it reports only a name committed during this load. In that case the
    // list may have been fetched before the new name was in place, so it is loaded a second time.
    nameCommitted = false;
    navigate(currentEntry(), true);
    if (nameCommitted) navigate(currentEntry(), true);
    DuiLib::CContainerUI* view = currentEntry().viewMode == 0 ? static_cast<DuiLib::CContainerUI*>(fileTiles)
                                                              : static_cast<DuiLib::CContainerUI*>(fileRows);
    if (view != nullptr) view->SetScrollPos(SIZE{view->GetScrollPos().cx, 0});
}

void TeamSpaceMgrImpl::showTeamSpaceRoot() {
    navigate(spaceListEntry(), false);
    updateTeamSpaceToolbar();
}

void TeamSpaceMgrImpl::reopenTrash(DuiLib::TNotifyUI&) { openTeamSpaceTrash(); }

// Opens the trash of the space on show. Owner, context and space name come from the current entry,
// so an empty history opens nothing.
void TeamSpaceMgrImpl::openTeamSpaceTrash() {
    if (history.empty()) return;
    TrashFrame* trash = TrashFrame::getInstance(userContext, paintManager);
    if (trash == nullptr) return;
    trashShown = true;
    const Entry& entry = currentEntry();
    TrashParam param;
    param.ownerId = ownerOf(entry);
    param.type = "teamspace";
    // Both conditions must hold: the edit permission and at least one of the two bits in 0xC000.
    // With the edit permission alone the trash opens with its operations switched off.
    param.operationsAllowed = (entry.permissions & FP_editFile) != 0 && (entry.permissions & 0xC000) != 0;
    param.teamspaceName = entry.membership.teamspace.name;
    param.userContext = entry.context;
    trash->initPage(param);
    if (NotifyMgr* notify = userContext != nullptr ? userContext->getNotifyMgr() : nullptr)
        notify->notify(NotifyMsg(416, L"", L"", L"", L"", L"", L"", L"", L""));
}

}  // namespace Vessa
