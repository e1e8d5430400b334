#pragma once
// Vessa::Share2MeMgrImpl: the one shared-with-me page. Its root lists the shares other users and
// groups gave the signed-in user (one row per share entry); below it the user browses the owners'
// folders, each listed in its owner's context (type 4), and works there as the rights of the shown
// folder allow. Listings come synchronously from the data facade on the UI thread.
//
// Everything runs on the UI thread except isShowingFolder, which the left navigation's refresh
// worker calls too: it reads a copy of the shown node kept under shownLock.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/ShareNode.h"
#include "zivra/controls/CGroupButtonUI.h"
#include "zivra/controls/ICommonFileDialogNotify.h"
#include "zivra/controls/PageNotices.h"
#include "zivra/pages/sharedwithme/Share2MeMgr.h"
#include "zivra/ui_kit/UIRecords.h"

namespace Vessa {

class CCustomListUI;
class CommonFileDialog;
class CShare2MeElementUI;
class CTileLayoutListUI;
class NoticeMgr;
class SelectDialog;

// One entry of the page's navigation history.
struct ShareDirNode {
    bool isListView = true;
    // Used at the root only.
    std::wstring keyWord;
    // The folders from the root down to the parent of the shown folder; the root (id 0) first.
    std::vector<GroupButtonItem> pathItems;
    // 0 is the root of the received shares.
    int64_t id = -1;
    // At the root the signed-in user's own id.
    int64_t ownerId = -1;
    std::wstring ownerName;
    // The share time of the entry the folder was entered through.
    int64_t shareTime = 0;
    std::wstring name;
    // File_Permissions of the signed-in user on the shown folder; 0 at the root.
    int permissions = 0;
    // Where the folder is listed (not owned).
    UserContext* userContext = nullptr;

    // The view mode, the keyword and the folder with its owner; the rest is what was learnt of it.
    bool operator==(const ShareDirNode& other) const {
        return isListView == other.isListView && keyWord == other.keyWord && id == other.id &&
               ownerId == other.ownerId;
    }
    bool operator!=(const ShareDirNode& other) const { return !(*this == other); }
};

// The text the page logs for a node.
std::string logText(const ShareDirNode& node);

class Share2MeMgrImpl : public Share2MeMgr {
public:
    Share2MeMgrImpl(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager, bool ignored);
    ~Share2MeMgrImpl() override;
    Share2MeMgrImpl(const Share2MeMgrImpl&) = delete;
    Share2MeMgrImpl& operator=(const Share2MeMgrImpl&) = delete;

    // ---- the interface ----
    void initPage() override;
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) override;
    // The page's own reload (left navigation): the shown folder again without asking the server.
    void reloadCurrentFolder() override;
    void refreshIfShowing(int64_t ownerId, int64_t folderId, int refresh) override;
    bool isShowingFolder(int64_t ownerId, int64_t folderId) override;
    void openShareFolder(int64_t folderId, int64_t ownerId, const std::wstring& name) override;
    void openShareRoot(int64_t ownerId, int64_t itemId) override;
    bool updateThumbnail(const std::string& key) override;
    void focusView() override;
    // F5 and the refresh button: the shown folder refreshed from the server, scrolled to the top.
    void refreshList() override;
    // Back to the root when the page shows that folder and is not busy.
    bool resetIfShowingFolder(int64_t ownerId, int64_t folderId) override;

    typedef void (Share2MeMgrImpl::*Handler)(DuiLib::TNotifyUI& msg);

    // ---- navigation (Share2MeMgr.cpp) ----
    ShareDirNode rootNode() const;
    void goBack(DuiLib::TNotifyUI& msg);
    void goForward(DuiLib::TNotifyUI& msg);
    void refreshClicked(DuiLib::TNotifyUI& msg);
    // A folder row is entered; a file row opens (Share2MeFileOps.cpp).
    void openItem(DuiLib::TNotifyUI& msg);
    void openFolder(CShare2MeElementUI* row);
    void showMoreMenu(DuiLib::TNotifyUI& msg);
    // A path-bar target by its id: the root, a node of the history, or one built from the current
    // node's path items.
    ShareDirNode pathTarget(int64_t id) const;
    // The folder of that id among the shown node's path items as its button opens it: the path
    // above it, the shown folder's rights, owner and context. False where the path does not hold it.
    bool folderOnShownPath(int64_t id, ShareDirNode& target) const;

    // ---- loading, rows, sorting, paging, search, selection (Share2MeListing.cpp) ----
    void loadData(const ShareDirNode& node, bool keepHistory, bool refresh);
    void fetchPage(const ShareDirNode& node, bool refresh);
    size_t loadList(const std::vector<ShareNode>& records);
    size_t loadLargeIcon(const std::vector<ShareNode>& records);
    void updatePathBar(const ShareDirNode& node);
    void sortByName(DuiLib::TNotifyUI& msg);
    void sortByOwner(DuiLib::TNotifyUI& msg);
    void sortBySize(DuiLib::TNotifyUI& msg);
    void sortByTime(DuiLib::TNotifyUI& msg);
    void setSort(const std::string& field, const std::string& direction);
    void nextPage(DuiLib::TNotifyUI& msg);
    void search(DuiLib::TNotifyUI& msg);
    void clearSearch(DuiLib::TNotifyUI& msg);
    void searchTextChanged(DuiLib::TNotifyUI& msg);
    void showListView(DuiLib::TNotifyUI& msg);
    void showTileView(DuiLib::TNotifyUI& msg);
    void selectAllRows(DuiLib::TNotifyUI& msg);
    void selectAll(DuiLib::TNotifyUI& msg);
    void collectSelection();

    // ---- toolbar and share operations (Share2MeShares.cpp) ----
    void updateToolbar(DuiLib::TNotifyUI& msg);
    void shareClick(DuiLib::TNotifyUI& msg);
    void downloadClick(DuiLib::TNotifyUI& msg);
    void versionClick(DuiLib::TNotifyUI& msg);
    void saveClick(DuiLib::TNotifyUI& msg);
    void exitClick(DuiLib::TNotifyUI& msg);
    // The version list of one row's file.
    void showVersions(CShare2MeElementUI* row);
    // The selected items that lack one of the rights; the rights are asked of each item's space.
    std::vector<UIFileNode> itemsLacking(int32_t rights);
    int startRestTask(UserContext* source, const std::list<int64_t>& ids, int64_t destOwnerId,
                      int64_t destFolderId, const std::string& type, bool autoRename);
    bool hasSameNameInFolder(const std::map<int64_t, UIFileNode>& items, int64_t folderId,
                             UserContext* context);
    bool hasOrdinarySelection() const;
    static void storePickerResult(const CommonFileDialogItemList& items);
    static CommonFileDialogItemList& pickerResult();
    // The picker shown in the mode (2 copy or move, 3 save) with the busy flag up; the one folder
    // the user chose, or null when none was chosen.
    std::shared_ptr<st_CommonFileDialogItemData> pickOneFolder(CommonFileDialog& picker, int mode);

    // ---- file operations inside a share and the menus (Share2MeFileOps.cpp) ----
    void uploadClick(DuiLib::TNotifyUI& msg);
    void dropFiles(DuiLib::TNotifyUI& msg);
    void createClick(DuiLib::TNotifyUI& msg);
    void commitRename(DuiLib::TNotifyUI& msg);
    void openFile(CShare2MeElementUI* row);
    void copyMoveClick();
    void dragMove(DuiLib::TNotifyUI& msg);
    void deleteClick();
    void deleteKey(DuiLib::TNotifyUI& msg);
    void listMenuAdded(DuiLib::TNotifyUI& msg);
    void listMenuItemClick(DuiLib::TNotifyUI& msg);
    void moreMenuAdded(DuiLib::TNotifyUI& msg);
    void moreMenuItemClick(DuiLib::TNotifyUI& msg);
    void onlineEdit();
    // The first selected row a click on a menu item works on, with the item's id; null where the
    // click has nothing to work on.
    CShare2MeElementUI* menuClickTarget(const DuiLib::TNotifyUI& msg, int64_t& id);
    // Uploads the local paths into the folder after the name check; false when the user declined
    // or the upload did not start.
    bool uploadInto(const std::list<std::wstring>& paths, const UIFileNode& target);

    // ---- helpers ----
    const ShareDirNode& currentNode() const { return history[current]; }
    bool hasCurrent() const { return current < history.size(); }
    DuiLib::CContainerUI* currentView() const;
    std::vector<CShare2MeElementUI*> rowsOf(DuiLib::CContainerUI* view) const;
    CShare2MeElementUI* firstSelectedRow() const;
    DuiLib::CControlUI* find(const wchar_t* name) const;
    HWND mainWindow() const;
    int64_t ownCloudUserId() const;
    // The user's rights on the node as the context's cache holds them; false (rights untouched)
    // when the cache cannot say.
    bool cachedRights(UserContext* context, int64_t nodeId, File_Permissions& rights) const;
    void showStrip(int type, const std::wstring& text);
    void selectTab(int page);
    void selectAndScrollTo(CShare2MeElementUI* row);
    // Copies the shown node for the left navigation's worker.
    void publishShownNode();

    // ---- state ----
    UserContext* userContext;
    DuiLib::CPaintManagerUI* paintManager;
    NoticeMgr* notices;
    std::map<std::wstring, Handler> handlers;
    int64_t listedTotal;
    int64_t total;
    std::vector<ShareDirNode> history;
    PageParam page;
    size_t current;
    std::map<int64_t, UIFileNode> selection;
    int pageLimit;
    bool appendPage;
    bool commitDuringReload;
    DuiLib::CControlUI* back;
    DuiLib::CControlUI* next;
    DuiLib::CControlUI* searchLayout;
    DuiLib::CControlUI* upload;
    DuiLib::CControlUI* create;
    DuiLib::CControlUI* share;
    DuiLib::CControlUI* more;
    DuiLib::CControlUI* download;
    DuiLib::CControlUI* save;
    DuiLib::CControlUI* exit;
    DuiLib::CControlUI* version;
    DuiLib::CControlUI* count;
    CCustomListUI* listView;
    CTileLayoutListUI* tileView;
    DuiLib::CControlUI* clearSearchButton;
    SelectDialog* selectWindow;
    StorageUserInfo userInfo;
    FILE_DIR_INFO enteredFolder;
    bool busy;
    bool groupInSelection;

private:
    struct ShownNode {
        bool valid = false;
        int64_t ownerId = -1;
        int64_t folderId = -1;
    };
    mutable std::mutex shownLock;
    ShownNode shown;
};

}  // namespace Vessa
