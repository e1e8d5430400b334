#pragma once
// Vessa::FullBackUpTreeDialog: the modal window in which the user defines the full backup: a tree
// of this computer's NTFS drives and their folders with a check box on each node and, for a first
// setup, a second page that chooses the cloud folder receiving the backup. Finish turns the boxes
// into selected and excluded paths for the engine.
#include <list>
#include <set>
#include <string>
#include <vector>

#include "platform/dui/Dui.h"
#include "zivra/controls/BackupTreeItemInfo.h"

class UserContext;

namespace Vessa {

class BackupTreeNode;

// What a node of the chooser stands for. The chooser keeps it in the node's BackupTreeItemInfo:
// the item's path is the local path, "state" the level (0 the computer, 1 a drive, 2 and more the
// folders below), "flag" whether the children were listed from disk, and "localPath" the path whose
// child the item is.
enum BackupItemKind : int {
    BACKUP_KIND_DESKTOP = 0,
    BACKUP_KIND_DOCUMENTS = 1,
    BACKUP_KIND_MUSIC = 2,
    BACKUP_KIND_VIDEOS = 3,
    BACKUP_KIND_PICTURES = 4,
    BACKUP_KIND_COMPUTER = 5,
    BACKUP_KIND_FOLDER = 6,
};

class FullBackUpTreeDialog : public DuiLib::WindowImplBase {
public:
    // The private message that carries a new node's deferred double click (wParam the node).
    static constexpr UINT kDeferredDbClick = WM_USER + 110;

    // mode 0: a first setup (local page, then the cloud page); 1: changing the existing task.
    FullBackUpTreeDialog(UserContext* userContext, HWND parent, int mode);
    ~FullBackUpTreeDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // ---- what the tree holds, for the window's own checks ----
    BackupTreeNode* rootNode() const { return root_; }
    const std::string& lastListingError() const { return lastListingError_; }

    // The children of an item (kind 5: the offered drives; kind 6: the subfolders); 0, or -2 when
    // the place cannot be read, -5 for an item that has none.
    int listChildren(const BackupTreeItemInfo& parent, std::list<BackupTreeItemInfo>& children);

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"FullBackUpTree.xml"; }
    DuiLib::CDuiString GetSkinFolder() override;
    LPCTSTR GetWindowClassName() const override { return L"StartFullBackUpDialog"; }

private:
    bool isSelectable(const std::wstring& path);
    int listMyComputer(std::list<BackupTreeItemInfo>& children);
    int listFolder(const std::wstring& path, std::list<BackupTreeItemInfo>& children);
    BackupTreeNode* addTreeNode(const BackupTreeItemInfo& info, BackupTreeNode* parent, bool hideCheck,
                                bool parentChecked, bool fromCache);
    void loadChildren(BackupTreeNode* node, bool parentChecked);
    void loadCachedChildren(BackupTreeNode* node, bool parentChecked);
    void setExpanded(BackupTreeNode* node, bool expanded);
    void prelist();

    void onItemDbClick(BackupTreeNode* node, WPARAM wParam);
    void onExpandClick(DuiLib::CControlUI* sender);
    void onCheckClick(DuiLib::CControlUI* sender);
    void setChildrenCheck(BackupTreeNode* node, bool checked);
    bool anyPathChecked(BackupTreeNode* clicked, bool clickedState);

    void showLocalPage();
    void showCloudPage();
    void onCreateSelect();
    void onExistSelect();
    void fillExistingFolders();
    void addExistingFolderItem(const std::wstring& text, bool isDefault);
    void onExistingFolderSelected(DuiLib::CControlUI* sender);
    void onFinishClick();

    UserContext* userContext_;
    HWND parent_;
    int mode_;
    int languageId_ = -1;
    std::set<std::wstring> selected_;
    std::set<std::wstring> excluded_;
    std::list<BackupTreeItemInfo> cache_;
    BackupTreeNode* root_ = nullptr;
    std::wstring defaultRootName_;
    std::set<std::wstring> existingNames_;
    int selectedRow_ = -1;
    std::string lastListingError_;
    bool controlsFound_ = false;

    DuiLib::CControlUI* closeButton_ = nullptr;
    DuiLib::CControlUI* cancelButton_ = nullptr;
    DuiLib::CControlUI* finishButton_ = nullptr;
    DuiLib::CTreeViewUI* tree_ = nullptr;
    DuiLib::CControlUI* intro_ = nullptr;
    DuiLib::CControlUI* firstPage_ = nullptr;
    DuiLib::CControlUI* secondPage_ = nullptr;
    DuiLib::CControlUI* selectArea_ = nullptr;
    DuiLib::COptionUI* createOption_ = nullptr;
    DuiLib::COptionUI* existOption_ = nullptr;
    DuiLib::CControlUI* remotePath_ = nullptr;
    DuiLib::CListUI* remotePathList_ = nullptr;
    DuiLib::CControlUI* previousButton_ = nullptr;
    DuiLib::CControlUI* nextButton_ = nullptr;
};

}  // namespace Vessa
