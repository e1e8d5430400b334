#pragma once
// Vessa::TeamSpaceMgrImpl: the one team-space page of the main window. It shows the user's team
// spaces (tiles or rows), a team space's folders (rows or tiles) and searches inside a team space,
// keeps the history of what it showed with back and forward, and fills the breadcrumb.
//
// Everything runs on the UI thread but the load workers: a first load of a list, folder or search
// runs its one query on a worker thread that touches only its own result record; the UI thread
// waits for it a little (DelayLoading, in 10 ms steps of the wait clock), shows the delay window
// while it still runs, and reads the result only once the worker has ended. The left navigation's
// refresh worker asks isShowingFolder beside the UI thread: the shown entry is read under the
// page's lock.
#include <atomic>
#include <boost/thread/thread.hpp>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/TeamspaceNode.h"
#include "zivra/pages/teamspaces/TeamSpaceMgr.h"
#include "zivra/ui_kit/UIRecords.h"

namespace Vessa {

class CCustomListUI;
class CTileLayoutListUI;
class CTeamspaceFileElementUI;
class NoticeMgr;
class SelectDialog;

// One entry of the page's history.
struct MyTeamSpaceFilesDirNode {
    static constexpr int64_t kSpacesAsTiles = -2;
    static constexpr int64_t kSpacesAsRows = -1;
    static constexpr int64_t kRootFolder = 0;

    uint8_t viewMode = 1;  // 1 rows, 0 tiles
    int64_t id = kSpacesAsRows;
    std::wstring name;
    std::wstring keyword;  // non-empty for a search
    TeamspaceMembership membership;
    UserContext* context = nullptr;  // not owned
    int permissions = 0;

    bool isSpaceList() const { return id == kSpacesAsTiles || id == kSpacesAsRows; }
    bool isSearch() const { return !keyword.empty(); }
    // View mode, keyword, context and id; the rest describes the entry.
    bool operator==(const MyTeamSpaceFilesDirNode& other) const {
        return viewMode == other.viewMode && keyword == other.keyword && context == other.context &&
               id == other.id;
    }
    bool operator!=(const MyTeamSpaceFilesDirNode& other) const { return !(*this == other); }
};

// What one load worker fills; the UI thread reads it after the worker has ended.
struct TeamSpaceLoadResult {
    std::list<TeamspaceMembership> memberships;
    std::list<FILE_DIR_INFO> items;
    std::map<int64_t, std::wstring> paths;
    int64_t total = 0;
    int result = 0;
};

class TeamSpaceMgrImpl : public TeamSpaceMgr {
public:
    TeamSpaceMgrImpl(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
    ~TeamSpaceMgrImpl() override;

    // ---- what the shell calls ----
    void initPage() override;
    void focusView() override { focusList(); }
    void reloadCurrentView() override { refresh(); }
    bool isShowingFolder(int64_t ownerId, int64_t folderId) override { return isShowing(ownerId, folderId); }
    void reloadFolderIfShown(int64_t ownerId, int64_t folderId, bool flag) override {
        refreshIfShowing(ownerId, folderId, flag ? 1 : 0);
    }
    bool updateThumbnail(const std::string& key) override { return onThumbnailReady(key); }
    bool resetIfShowingFolder(int64_t ownerId, int64_t folderId) override {
        return leaveIfShowing(ownerId, folderId);
    }
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) override;
    void refreshIfShowing(int64_t ownerId, int64_t folderId, int flag) override;
    // Notifications 225 and 419: the team space shown in the list, opened with a non-zero mode.
    void showTeamSpaceList(int64_t id, int mode) override { locateTeamSpace(id, mode != 0); }
    // The shell's busy pair is the trash-shown flag of this page (cleared on 225, 418 and 419,
    // asked on the left navigation's "selectchanged", which then reopens the team space's trash).
    void setBusy(bool shown) override { setTrashShown(shown); }
    bool isBusy() override { return isTrashShown(); }
    void dispatchNotify(DuiLib::TNotifyUI& msg) override { reopenTrash(msg); }
    void openTeamSpaceFolder(UserContext* teamSpace, int64_t folderId, const std::wstring& name) override;
    void showTeamSpaceRoot() override;
    void refreshList() override { refresh(); }

    // ---- the page's own operations ----
    void openFolderSelectItem(UserContext* teamSpace, int64_t folderId, int64_t itemId);
    void locateTeamSpace(int64_t teamSpaceId, bool open);
    void refresh();
    bool isShowing(int64_t ownerId, int64_t folderId);
    void refreshIfShowingAny(int64_t ownerId, int64_t folderId, int flag);
    bool onThumbnailReady(const std::string& key);
    void focusList();
    void update();
    bool leaveIfShowing(int64_t ownerId, int64_t folderId);
    void setTrashShown(bool shown) { trashShown = shown; }
    bool isTrashShown() const { return trashShown; }
    void reopenTrash(DuiLib::TNotifyUI& msg);
    void openTeamSpaceTrash();

    // ---- history and breadcrumb ----
    void navigate(const MyTeamSpaceFilesDirNode& entry, bool noRecord, bool breadcrumbFlag = false);
    void setGroupPath(const MyTeamSpaceFilesDirNode& entry, bool flag);
    void openPathItem(int64_t id);
    void goBack(DuiLib::TNotifyUI& msg);
    void goForward(DuiLib::TNotifyUI& msg);
    void stepHistory(int delta);
    void onUpdateClick(DuiLib::TNotifyUI&) { update(); }
    void onRecycleClick(DuiLib::TNotifyUI&) { openTeamSpaceTrash(); }
    // The list entry (tiles) of the signed-in user.
    MyTeamSpaceFilesDirNode spaceListEntry() const;
    // The user's permissions on a folder of the context; false when the server did not answer.
    bool readPermissions(UserContext* context, int64_t folderId, int& permissions);
    const MyTeamSpaceFilesDirNode& currentEntry() const { return history[current]; }
    std::vector<MyTeamSpaceFilesDirNode> historyCopy() const;
    size_t currentIndex() const { return current; }

    // ---- the team-space list ----
    void loadTeamSpace();
    void loadTeamSpaceTopList();
    std::shared_ptr<TeamSpaceLoadResult> loadTeamSpaces(DuiLib::CControlUI* over);
    void updateTeamSpaceToolbar();
    void showTopLevelBar(bool spaceLevel);
    void onTeamSpaceSelectChanged(DuiLib::TNotifyUI& msg);
    void openTeamSpace(DuiLib::TNotifyUI& msg);
    void showTeamSpacesAsRows(DuiLib::TNotifyUI& msg);
    void showTeamSpacesAsTiles(DuiLib::TNotifyUI& msg);
    void onPinHover(DuiLib::TNotifyUI& msg);
    void togglePin(DuiLib::TNotifyUI& msg);
    void runTeamSpaceCommand(DuiLib::TNotifyUI& msg);
    // The create, details and delete dialogs of the sender's command; false for any other sender.
    bool openTeamSpaceDialog(const std::wstring& sender);
    void openTeamSpaceWebPage(DuiLib::TNotifyUI& msg);
    // The team-space web page of the configured storage address; empty when there is none.
    std::wstring teamSpaceWebPage() const;
    void reloadSpaceList();

    // ---- folders, paging, sorting, search ----
    void loadFolder(const MyTeamSpaceFilesDirNode& entry);
    void reloadFolder(const MyTeamSpaceFilesDirNode& entry, int refreshFlag);
    bool preparePage(const MyTeamSpaceFilesDirNode& entry, bool firstLoad);
    void showFolderResult(const MyTeamSpaceFilesDirNode& entry, TeamSpaceLoadResult& result);
    void loadFileList(UserContext* context, const std::list<FILE_DIR_INFO>& items);
    void loadFileTile(UserContext* context, const std::list<FILE_DIR_INFO>& items);
    void loadSearchResult(UserContext* context, const std::list<FILE_DIR_INFO>& items,
                          const std::map<int64_t, std::wstring>& paths);
    void showFilesOrEmpty(bool hasItems);
    void sortBy(const std::string& field);
    void sortByName(DuiLib::TNotifyUI&) { sortBy("name"); }
    void sortBySize(DuiLib::TNotifyUI&) { sortBy("size"); }
    void sortByType(DuiLib::TNotifyUI&) { sortBy("typeStr"); }
    void sortByTime(DuiLib::TNotifyUI&) { sortBy("mtime"); }
    void loadNextPage(DuiLib::TNotifyUI& msg);
    void search(DuiLib::TNotifyUI& msg);
    void clearSearch(DuiLib::TNotifyUI& msg);
    void onSearchTextChanged(DuiLib::TNotifyUI& msg);
    void openItemPath(DuiLib::TNotifyUI& msg);
    void showFilesAsList(DuiLib::TNotifyUI& msg);
    void showFilesAsTiles(DuiLib::TNotifyUI& msg);
    void showFilesAs(uint8_t viewMode);
    // The count text of a search: the total, then the limit message when the total exceeds it.
    std::wstring searchCountText() const;
    // The folder tool bar by the history, the folder's and the selection's rights and the role.
    void updateFileToolbar();
    void readSecurityLevels();
    // The SecretOnOff setting as the rows of one page take it (1 shown, 0 not).
    int securityLabelsShown() const;
    // The thumbnail list of the settings ("ThumbNameExt") as the rows of one page take it.
    std::wstring thumbnailTypesSetting() const;

    typedef void (TeamSpaceMgrImpl::*Handler)(DuiLib::TNotifyUI& msg);

    // ---- selection, tool bars and the context menu (TeamSpaceSelection.cpp) ----
    // The items selected in the shown view, by id (items without an id stay out).
    void collectSelection();
    void onItemClick(DuiLib::TNotifyUI& msg);
    void selectAll(DuiLib::TNotifyUI& msg);
    // With a non-zero wParam every cached child of the folder is selected, loaded or not.
    void selectWholeFolder(DuiLib::TNotifyUI& msg);
    void onSelectionChanged(DuiLib::TNotifyUI&) { updateFileToolbar(); }
    void updateInfectedButtons();
    // The "more" button opens its menu as a right click on it would.
    void openMoreMenu(DuiLib::TNotifyUI& msg);
    void prepareMenu(DuiLib::TNotifyUI& msg);
    void onMenuItem(DuiLib::TNotifyUI& msg);
    // The mask the selection may work with: the folder's without a selection, the item's for
    // one, the bits every selected item has for several.
    int workingMask() const;
    // The membership of the team space shown.
    const TeamspaceMembership& shownMembership() const;
    // The view the current entry shows (tiles, search rows or file rows); null on the list level.
    DuiLib::CContainerUI* shownFileView() const;
    // The element the current view has as its current one (the one last clicked), else null.
    CTeamspaceFileElementUI* currentElement() const;

    // ---- uploads, downloads, opening (TeamSpaceTransfers.cpp) ----
    void uploadFiles(DuiLib::TNotifyUI& msg);
    void uploadDroppedFiles(DuiLib::TNotifyUI& msg);
    void downloadSelection(DuiLib::TNotifyUI& msg);
    void openItem(DuiLib::TNotifyUI& msg);
    int checkDownloadCount();
    // The clash question and the lock check of an upload into the folder; false to give it up.
    bool uploadMayGoOn(const std::list<std::wstring>& paths, const UIFileNode& target, bool lockCheck);
    // The download of the nodes to DownloadPath, or through the download dialog when it is empty.
    void downloadNodes(std::map<int64_t, UIFileNode>& nodes);
    void openFileNode(const UIFileNode& node);

    // ---- folder edits (TeamSpaceEdits.cpp) ----
    void createDirClick(DuiLib::TNotifyUI& msg);
    void commitName(DuiLib::TNotifyUI& msg);
    void deleteSelection(DuiLib::TNotifyUI& msg);
    void moveDraggedItems(DuiLib::TNotifyUI& msg);
    void renameFromMenu();
    void deleteFromMenu();
    void copyOrMoveFromMenu();
    void saveToMyFilesFromMenu();
    int submitRestTask(UserContext* context, const std::list<int64_t>& ids, int64_t destOwnerId,
                       int64_t destFolderId, const std::string& type, bool autoRename);
    bool hasSameNameInFolder(const std::map<int64_t, UIFileNode>& items, int64_t folderId,
                             UserContext* context);
    // The selected folders that forbid the operation, written to NoPermNumber; the count.
    int countNoPermission(const std::string& operation);
    // The lock-state notice before an edit of a locked file; false when the user gives the edit up.
    bool lockedFileMayGoOn();
    std::list<int64_t> selectedIds() const;

    // ---- file commands (TeamSpaceFileCommands.cpp) ----
    void createShareLink(DuiLib::TNotifyUI& msg);
    void onRowHover(DuiLib::TNotifyUI& msg);
    void showRowVersions(DuiLib::TNotifyUI& msg);
    void showVersions(DuiLib::TNotifyUI& msg);
    void deleteInfectedFiles(DuiLib::TNotifyUI& msg);
    void recoverInfectedFile(DuiLib::TNotifyUI& msg);
    void showVersionsFromMenu();
    void lockFromMenu();
    void unlockFromMenu();
    void askUnlockFromMenu();
    void securityLevelFromMenu();
    void editInBrowserFromMenu();
    void editInWindowFromMenu();
    void batchShareLinks();
    int getSecretLevels(std::vector<SecurityItem>& levels);
    void resolveSecretLevels(int64_t fileLevelId);
    // Whether a file of that level is above the user's own level in the team space shown; a level
    // that cannot be learnt counts as above.
    bool isfileSecretorTeamSecret(int64_t fileLevelId);

    // A click on a row changes the selection of its list after the row's "itemclick", and the
    // list then says so only by "itemselect", which the main window hands no page: this listener
    // of the main window's notifications updates the tool bar when a list of files says it.
    struct SelectionWatch : DuiLib::INotifyUI {
        TeamSpaceMgrImpl* page = nullptr;
        void Notify(DuiLib::TNotifyUI& msg) override;
    };

    // ---- state ----
    UserContext* userContext;
    std::map<std::wstring, Handler> handlers;
    DuiLib::CPaintManagerUI* paintManager;
    CCustomListUI* fileRows = nullptr;
    CCustomListUI* searchRows = nullptr;
    SelectionWatch selectionWatch;
    CTileLayoutListUI* spaceTiles = nullptr;
    CCustomListUI* spaceRows = nullptr;
    CTileLayoutListUI* fileTiles = nullptr;
    TeamspaceMembership selectedMembership;
    DuiLib::CControlUI* spaceBar = nullptr;
    DuiLib::CControlUI* folderBar = nullptr;
    DuiLib::CControlUI* viewSwitch = nullptr;
    DuiLib::CControlUI* spaceTilesLayout = nullptr;
    DuiLib::CControlUI* spaceRowsLayout = nullptr;
    DuiLib::CControlUI* clearSearchButton = nullptr;
    SelectDialog* selectWindow = nullptr;
    std::vector<MyTeamSpaceFilesDirNode> history;
    size_t current = 0;
    NoticeMgr* notices = nullptr;
    std::map<int64_t, UIFileNode> selection;
    int64_t total = 0;
    PageParam pageRequest;
    bool nextPage = false;
    int pageSize = 100;
    std::vector<SecurityItem> securityLevels;
    StorageUserInfo currentUser;
    OrderParam order;
    std::atomic<bool> loading{false};
    bool securityLevelsOn = false;
    int delay = 0;
    boost::thread worker;
    bool busy = false;
    bool trashShown = false;
    bool keepMembership = false;
    bool nameCommitted = false;
    // The tiles' index of the tile under the mouse (-1 none).
    int hoveredTile = -1;
    // The lock state of the item the menu was last prepared for (1 or 2 as the server said).
    int64_t lockState = 0;
    // The members of the team space as the last security comparison read them.
    std::list<TeamspaceMembership> members;
    int64_t memberSecretLevelId = 0;
    // Whether the member's level was found among the members the last comparison read.
    bool memberLevelKnown = false;
    std::string userLevelText;
    std::string fileLevelText;

private:
    // Runs the job on a worker as the page loads: the wait, the delay window over the control,
    // then the join. The result is the job's, read after the worker ended.
    std::shared_ptr<TeamSpaceLoadResult> runLoad(std::function<void(TeamSpaceLoadResult&)> job,
                                                 DuiLib::CControlUI* over);
    void setHistory(std::vector<MyTeamSpaceFilesDirNode> entries, size_t index);
    void setCurrentIndex(size_t index);
    void setCurrentName(const std::wstring& name);
    DuiLib::CControlUI* find(const wchar_t* name) const;
    void setVisible(const wchar_t* name, bool visible) const;
    void selectTab(const wchar_t* name, int page) const;
    void selectOption(const wchar_t* name) const;
    // The element under the mouse of the tiles (tile) or rows; null without one.
    DuiLib::CControlUI* hoveredSpace(bool tile) const;
    void fillSpaceElement(DuiLib::CControlUI* element, const TeamspaceMembership& membership, bool tile);
    MyTeamSpaceFilesDirNode rootEntryOf(const TeamspaceMembership& membership, UserContext* context);
    void showSpaceFolderLevel();

    // Guards the history and its index against the left navigation's worker; only the UI thread
    // changes them.
    mutable std::mutex historyLock;
};

}  // namespace Vessa
