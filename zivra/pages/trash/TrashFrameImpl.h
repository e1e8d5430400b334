#pragma once
// Vessa::TrashFrameImpl: the one recycle-bin page. It lists the trash of one owner synchronously
// (at most the first 1000 items in the chosen order), writes each row's path when the core has
// found it, and deletes and restores items through the context's trash manager; emptying and
// restoring everything end by the core's notifications, which the main window hands back here.
// Everything runs on the UI thread.
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "cloudwire/model/ListParam.h"
#include "cloudwire/model/TrashNode.h"
#include "zivra/controls/ICommonFileDialogNotify.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/ui_kit/UIRecords.h"

namespace Vessa {

class CCustomListUI;
class NoticeMgr;
class SelectDialog;

class TrashFrameImpl : public TrashFrame {
public:
    TrashFrameImpl(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
    ~TrashFrameImpl() override;

    // ---- the interface ----
    void initPage(const TrashParam& param) override;
    void showHeader(const std::string& type, const std::string& teamspaceName) override;
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) override;
    void onTrashItemNotify(int64_t itemId, const std::wstring& path) override;
    void refresh() override;
    void onTrashTextNotify(const std::string& nodeIds) override;
    void onTrashAllDone() override;

    // ---- listing, rows and buttons ----
    void loadTrashList(ListParam param);
    void showFilesArea(bool hasFiles);
    void showTotal(int64_t total);
    void collectSelection();
    void updateButtons(DuiLib::TNotifyUI& msg);
    void onMenuAdded(DuiLib::TNotifyUI& msg);
    void onMenuItemClick(DuiLib::TNotifyUI& msg);
    void selectAll(DuiLib::TNotifyUI& msg);
    void sortByName(DuiLib::TNotifyUI& msg);
    void sortByTime(DuiLib::TNotifyUI& msg);
    void sortBy(const wchar_t* iconName, const std::string& field);
    void openTypeRoot(DuiLib::TNotifyUI& msg);
    void openTeamspace(DuiLib::TNotifyUI& msg);
    void refreshClicked(DuiLib::TNotifyUI& msg);
    int measureTextWidth(const std::wstring& text);

    // ---- deleting and restoring ----
    void deleteAll(DuiLib::TNotifyUI& msg);
    void deleteSelected(DuiLib::TNotifyUI& msg);
    void restoreAll(DuiLib::TNotifyUI& msg);
    void restoreSelected(DuiLib::TNotifyUI& msg);
    void restoreToFolder(const std::string& nodeIds);
    static void restoreFolderPickerCallback(const CommonFileDialogItemList& items, int result);
    // The items picked in the last folder picker of this page that ended with a choice.
    static CommonFileDialogItemList& chosenFolders();

    typedef void (TrashFrameImpl::*Handler)(DuiLib::TNotifyUI& msg);

    // ---- state ----
    UserContext* userContext;
    std::map<std::wstring, Handler> handlers;
    DuiLib::CPaintManagerUI* paintManager;
    CCustomListUI* listView;
    NoticeMgr* notices;
    SelectDialog* selectWindow;
    std::list<FileNodeInfo> fileEntries;
    std::list<FolderNodeInfo> folderEntries;
    std::map<int64_t, UIFileNode> selection;
    ListParam listParam;
    int64_t ownerId;
    std::string teamspaceName;
    bool operationsAllowed;
    UserContext* ownerContext;

private:
    // A modal question of the page's notice boxes; true when the user accepted it.
    bool confirm(int noticeType, const std::wstring& textKey);
    // The main window's notice strip with the key's text.
    void showStrip(int type, const std::wstring& key);
    // The ids of the selection that are not negative, in id order.
    std::vector<int64_t> selectedIds() const;
    bool personalSpaceOn() const;
    bool ownTrash() const;
};

}  // namespace Vessa
