#pragma once
// Vessa::MyFileMgrImpl: the one My Files page. It keeps a history of the folders and searches
// shown (MyFilesDirNode), loads each on a worker thread that only fills the result list and the
// totals (the UI thread waits up to DelayLoading ms, then shows the busy window until the worker
// has ended) and builds the rows of the list, tile or search view on the UI thread. Further
// pages of a folder are appended as the view is scrolled to its end. The toolbar follows the
// selection of the shown view.
//
// Everything runs on the UI thread except the loader, and isShowingFolder, which the left
// navigation's refresh worker calls too: it reads a copy of the shown node kept under shownLock.
#include <atomic>
#include <boost/thread/thread.hpp>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/PageParam.h"
#include "zivra/controls/ListRowRecords.h"
#include "zivra/pages/myfiles/MyFileMgr.h"
#include "zivra/controls/ICommonFileDialogNotify.h"
#include "zivra/ui_kit/UIRecords.h"

class CGroupButtonUI;

namespace Vessa {

class CCustomListUI;
class CMyFileElementUI;
class CSearchTxtUI;
class CTileLayoutListUI;
class NoticeMgr;
class SelectDialog;
class TrashFrame;

// The history's entries are MyFilesDirNode records (ListRowRecords.h): a search shows when the
// keyword is not empty, tiles when the view mode is 0.
inline bool isSearchNode(const MyFilesDirNode& node) { return !node.keyword.empty(); }
inline bool showsTiles(const MyFilesDirNode& node) { return node.viewMode == 0; }

class MyFileMgrImpl : public MyFileMgr {
public:
    MyFileMgrImpl(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager, bool shareAllowed);
    ~MyFileMgrImpl() override;
    MyFileMgrImpl(const MyFileMgrImpl&) = delete;
    MyFileMgrImpl& operator=(const MyFileMgrImpl&) = delete;

    // ---- the interface ----
    void initPage() override;
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) override;
    void refresh() override;
    void refreshIfShowing(int64_t ownerId, int64_t folderId, bool refresh) override;
    bool isShowingFolder(int64_t ownerId, int64_t folderId) override;
    void refreshIfOpen(int64_t ownerId, int64_t folderId, bool refresh) override;
    void openFolderAndSelect(int64_t folderId, const std::wstring& name) override;
    void openFolderAndSelectItem(int64_t folderId, int64_t itemId,
                                 const std::wstring& folderExtraType) override;
    bool onThumbnailReady(const std::string& key) override;
    void reloadPage() override;
    void focusView() override;
    bool leaveIfShowing(int64_t ownerId, int64_t folderId) override;
    void setMainWindow(HWND window) override;
    // Shows the recycle bin of My Files.
    virtual void openTrash();

    typedef void (MyFileMgrImpl::*Handler)(DuiLib::TNotifyUI& msg);

    // ---- navigation and loading ----
    void loadData(const MyFilesDirNode& node, bool noHistory = false);
    void startLoad(const MyFilesDirNode& node);
    void refreshNode(const MyFilesDirNode& node, bool refreshFlag);
    void updatePathBar(const MyFilesDirNode& node);
    void updateTotal();
    void showNoFiles(bool hasItems);
    void loadMyFileList(const std::list<FILE_DIR_INFO>& records);
    void loadSearchResult(const std::list<FILE_DIR_INFO>& records,
                          const std::map<int64_t, std::wstring>& paths);
    void loadFileListLargeIcon(const std::list<FILE_DIR_INFO>& records);
    void setSort(const wchar_t* iconName, const std::string& field);
    void openPathFolder(int64_t folderId);

    // ---- handlers ----
    void goBack(DuiLib::TNotifyUI& msg);
    void goForward(DuiLib::TNotifyUI& msg);
    void reloadClicked(DuiLib::TNotifyUI& msg);
    void trashClicked(DuiLib::TNotifyUI& msg);
    void search(DuiLib::TNotifyUI& msg);
    void clearSearch(DuiLib::TNotifyUI& msg);
    void searchTextChanged(DuiLib::TNotifyUI& msg);
    void showListView(DuiLib::TNotifyUI& msg);
    void showTileView(DuiLib::TNotifyUI& msg);
    void sortByName(DuiLib::TNotifyUI& msg);
    void sortBySize(DuiLib::TNotifyUI& msg);
    void sortByTime(DuiLib::TNotifyUI& msg);
    void nextPage(DuiLib::TNotifyUI& msg);
    // The double-click of a row: a folder is entered, a file offers the choice of opening or
    // saving it; an infected file does nothing.
    void openItem(DuiLib::TNotifyUI& msg);

    // ---- selection and toolbar ----
    void collectSelection();
    void pruneSelection();
    void updateToolbar(DuiLib::TNotifyUI& msg);
    void selectAllRows(DuiLib::TNotifyUI& msg);
    void selectAll(DuiLib::TNotifyUI& msg);
    void itemMouseEnter(DuiLib::TNotifyUI& msg);
    void itemMouseLeave(DuiLib::TNotifyUI& msg);
    void pathClick(DuiLib::TNotifyUI& msg);

    // ---- file operations (MyFileOperations.cpp) ----
    void addOperationHandlers();
    void createClick(DuiLib::TNotifyUI& msg);
    void commitRename(DuiLib::TNotifyUI& msg);
    // Return in a name edit ends it; the commit follows from the edit losing the focus.
    void endRename(DuiLib::TNotifyUI& msg);
    void deleteKey(DuiLib::TNotifyUI& msg);
    void deleteItems();
    void recoverVirusClick(DuiLib::TNotifyUI& msg);
    void deleteVirusClick(DuiLib::TNotifyUI& msg);
    void shareClick(DuiLib::TNotifyUI& msg);
    void isShareClick(DuiLib::TNotifyUI& msg);
    void shareLinkClick(DuiLib::TNotifyUI& msg);
    void isShareLinkClick(DuiLib::TNotifyUI& msg);
    void batchShareLinkClick(DuiLib::TNotifyUI& msg);
    void isSyncClick(DuiLib::TNotifyUI& msg);
    // The menus' set (true) or cancel (false) of sync on every selected item.
    void setSyncItems(bool sync);
    void versionViewClick(DuiLib::TNotifyUI& msg);
    void versionClick(DuiLib::TNotifyUI& msg);
    void renameItem();
    // fromListMenu: the list menu writes NoPermNumber first, the more menu does not.
    void copyMoveClick(bool fromListMenu);
    void saveToTeamspaceClick(bool fromListMenu);
    // Starts the server task over the items; items of several folders (a search) go out as one
    // task per folder, one after the other. 0, or the failure shown on the strip.
    int startRestTask(int64_t srcOwnerId, const std::list<UIFileNode>& items, int64_t destOwnerId,
                      int64_t destFolderId, const std::string& type, bool autoRename);
    // Whether a selected item's name (any case) is taken in the target folder; every such item's
    // id leaves transferIds.
    bool hasSameNameInFolder(const std::map<int64_t, UIFileNode>& items, int64_t folderId, UserContext* context);
    // The picker's chosen items, kept until the next picker ends with OK.
    static CommonFileDialogItemList& pickedItems();
    static void storePickerResult(const CommonFileDialogItemList& items);

    // ---- transfers, opening, online editing and unzip (MyFileTransfers.cpp) ----
    void addTransferHandlers();
    // The page's main window, else the window of its paint manager: owner of its dialogs.
    HWND ownerWindow() const;
    void uploadClick(DuiLib::TNotifyUI& msg);
    // The question when a name is taken in the folder, then the upload; the starter's result, -1
    // when the user declined.
    int uploadInto(const std::list<std::wstring>& paths, const UIFileNode& target);
    void downloadClick(DuiLib::TNotifyUI& msg);
    // 0 when the selection may be downloaded; -1 (after the notice) when the server's download
    // number is below the number of selected items, and without a context or selection.
    int checkDownloadTimes();
    // The double-click choice for a file: open it through a cache folder, or save it.
    void openFile(const UIFileNode& item);
    void isOpenClick(DuiLib::TNotifyUI& msg);
    void onlineOpen();
    void onlineEdit();
    void unzipClick();
    void unzipToFolder(bool needsPassword) override;
    void unzipWithPassword(const std::wstring& password);
    // The password dialog for the archive; false when it was cancelled.
    bool askUnzipPassword(const UIFileNode& archive, std::wstring& password);
    // "zip", "rar" and "7z", exactly (case counts).
    static bool isArchive(const std::wstring& extension);
    bool canUnzip();
    // Where the shown view lies in the main window (the busy area of the preview window).
    RECT listArea();

    // ---- menus and drag and drop (MyFileMenus.cpp) ----
    void addMenuHandlers();
    void moreClick(DuiLib::TNotifyUI& msg);
    void listMenuAdded(DuiLib::TNotifyUI& msg);
    void moreMenuAdded(DuiLib::TNotifyUI& msg);
    void listMenuItemClick(DuiLib::TNotifyUI& msg);
    void moreMenuItemClick(DuiLib::TNotifyUI& msg);
    void dragMove(DuiLib::TNotifyUI& msg);
    void dropFiles(DuiLib::TNotifyUI& msg);
    // Items 11 and 12 of either menu for one selected file.
    void applyOnlineItems(DuiLib::CMenuWnd* menu, const UIFileNode& item);
    // The row under the mouse (mouse: in the window's client coordinates) in the view of that name
    // (the shown view's when empty), or null.
    CMyFileElementUI* enteredRow(const std::wstring& viewName, POINT mouse);

    // ---- state ----
    UserContext* userContext;
    std::map<std::wstring, Handler> handlers;
    DuiLib::CPaintManagerUI* paintManager;
    CCustomListUI* listView;
    CTileLayoutListUI* tileView;
    CCustomListUI* searchView;
    DuiLib::CButtonUI* nameSortIcon;
    DuiLib::CButtonUI* sizeSortIcon;
    DuiLib::CButtonUI* timeSortIcon;
    std::vector<MyFilesDirNode> navStack;
    unsigned navIndex;
    PageParam pageParam;
    int64_t total;
    int totalShown;
    NoticeMgr* noticeMgr;
    std::map<int64_t, UIFileNode> selection;
    std::list<int64_t> transferIds;
    bool keepOffset;
    bool renameCommitted;
    int pageSize;
    bool tileActive;
    DuiLib::CControlUI* clearSearchButton;
    int64_t ownerId;
    SelectDialog* selectWindow;
    StorageUserInfo curUserInfo;
    OrderParam sortOrder;
    FILE_DIR_INFO currentFolder;
    int64_t unzipTarget;
    std::atomic<bool> loading;
    int delayLoading;
    boost::thread loaderThread;
    bool busy;
    bool shareAllowed;
    HWND mainWindow;
    TrashFrame* trashPage;

    // What the worker fills; the UI thread reads it once the worker has ended.
    std::list<FILE_DIR_INFO> results;
    std::map<int64_t, std::wstring> resultPaths;

private:
    // The worker of startLoad: the listing or the search, then loading cleared. Touches no control.
    void loadThread(MyFilesDirNode node, bool refreshFlag);
    // The listing or search call itself (worker or UI thread).
    void fetch(const MyFilesDirNode& node, bool refreshFlag);
    // Steps 1 to 3 of a load: offset, order, the controls that must exist; false when one is missing.
    bool prepareLoad(const MyFilesDirNode& node);
    // The rows of the finished load into the node's view, the empty area and the total.
    void showResults(const MyFilesDirNode& node);
    void selectTab(int page);
    void selectOption(const wchar_t* name);
    // Copies the node at navIndex for the left navigation's worker.
    void publishShownNode();
    // Whether the folder at the history index still exists on the server (the root always does).
    bool folderExists(const MyFilesDirNode& node);
    // The rows of the node's view: search, tiles or list.
    std::vector<CMyFileElementUI*> shownRows();
    DuiLib::CContainerUI* shownView();
    void selectListRow(int64_t folderId, int64_t itemId, const std::wstring& name);
    bool controlActive(const wchar_t* name);
    DuiLib::CControlUI* find(const wchar_t* name) const;
    const MyFilesDirNode& currentNode() const { return navStack[navIndex]; }

    struct ShownNode {
        bool valid = false;
        bool search = false;
        int64_t ownerId = -1;
        int64_t folderId = -1;
    };
    mutable std::mutex shownLock;
    ShownNode shown;
};

}  // namespace Vessa
