#pragma once
// Vessa::CFavorFrame: the favourites window, modeless over the main window. The top level holds
// the favourites containers; expanding one lists its favourites from the server again each time.
// A favourite's row offers, while the pointer is over it, to show its item in My Files and to
// remove it. The window deletes itself when it is destroyed.
#include "cloudwire/model/FavorNode.h"
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class FavorTreeNode;
class NoticeMgr;

class CFavorFrame : public DuiLib::WindowImplBase {
public:
    // Creates the window at once (InitWindow runs here); the caller centres and shows it.
    CFavorFrame(HWND owner, UserContext* userContext);
    ~CFavorFrame() override;

    LPCTSTR GetWindowClassName() const override { return L"DUI_CFAVORFRAME_CLS_NAME"; }
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override { return L"favorFrame.xml"; }
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    // ---- rows ----
    // Adds a row for the favourite under the parent row (the tree's top level without one).
    FavorTreeNode* addNode(const FavorNodeInfo& favourite, FavorTreeNode* parent);
    // Collapses an expanded row, or expands it (a container lists its favourites anew).
    void toggle(FavorTreeNode* node);
    // Posts the notification that shows the favourite's item in its folder of My Files.
    void openParentFolder(FavorTreeNode* node);
    // Removes the favourite on the server, then its row.
    void removeFavourite(FavorTreeNode* node);

    HWND ownerWindow;
    UserContext* userContext;
    DuiLib::CTreeViewUI* favorTree;

private:
    NoticeMgr* notices_ = nullptr;
};

// The row a row button belongs to (null when none).
FavorTreeNode* favorRowOf(DuiLib::CControlUI* control);

}  // namespace Vessa
