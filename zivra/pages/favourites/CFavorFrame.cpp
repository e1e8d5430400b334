/*
 * Fills the favourites window with rows and carries out what the user does on them. InitWindow
 * lists the top level, and toggle lists a container's children when its row is expanded; both
 * build their rows through addNode. Each row keeps its FavorNodeInfo, and the later actions work
 * from that data. Notify is the entry point for user input: it finds the row around the clicked
 * button and passes it to toggle, openParentFolder or removeFavourite.
 */
#include "zivra/pages/favourites/CFavorFrame.h"

#include <list>

#include "common/foundation/Utility.h"
#include "common/resources/FavorResMgr.h"
#include "common/resources/Path.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/TreeNodes.h"
#include "zivra/shell/FavoritesWindow.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

namespace {

const char kContainer[] = "containor";  // so the server spells it
const wchar_t kLeafExpandImage[] = L"file='..\\Image\\ic_top_small.png' source='0,30,20,50'";

bool isContainer(const FavorNodeInfo& favourite) { return favourite.type == kContainer; }

// The container names the server gives, shown in the user's language.
std::wstring containerText(const std::string& name) {
    // A name other than the four below leaves the key empty, and the lookup is then made with that
    // empty key.
    const wchar_t* key = L"";
    if (name == "MyFiles") key = L"myFavorite_file_myFile";
    if (name == "TeamSapce") key = L"myFavorite_file_teamSpace";
    if (name == "Share") key = L"myFavorite_file_share2Me";
    if (name == "ShareLink") key = L"myFavorite_file_shareLink";
    return processLanguage().getCommonText(key);
}

void showRowButtons(FavorTreeNode* node, bool shown) {
    for (const wchar_t* name : {L"favorFrame_treeItem_openParentFolder", L"favorFrame_treeItem_delete"}) {
        // A button missing from the row's layout is skipped.
        if (DuiLib::CControlUI* button = node->FindSubControl(name)) button->SetVisible(shown);
    }
}

}  // namespace

FavorTreeNode* favorRowOf(DuiLib::CControlUI* control) {
    // The search starts at the control itself, so passing a row returns that row. A null control,
    // or one outside any row, gives null.
    for (DuiLib::CControlUI* at = control; at != nullptr; at = at->GetParent()) {
        if (auto* node = dynamic_cast<FavorTreeNode*>(at)) return node;
    }
    return nullptr;
}

CFavorFrame::CFavorFrame(HWND owner, UserContext* context)
    : ownerWindow(owner), userContext(context), favorTree(nullptr) {
    // Create runs InitWindow before it returns, so the members InitWindow uses must be initialized
    // above. Setting favorTree to null after this call would discard the tree it found.
    Create(ownerWindow, L"DUI_FAVORFRAME", 0x96C80000, WS_EX_TOOLWINDOW, 0, 0, 0, 0);
}

CFavorFrame::~CFavorFrame() {
    // Still null if InitWindow never ran, in which case the delete does nothing.
    delete notices_;
    notices_ = nullptr;
}

DuiLib::CDuiString CFavorFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }

DuiLib::CControlUI* CFavorFrame::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

LRESULT CFavorFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CFavorFrame::OnFinalMessage(HWND hWnd) {
    DUI__Trace(L"[%d] - OnFinalMessage", static_cast<int>(reinterpret_cast<intptr_t>(this)));
    WindowImplBase::OnFinalMessage(hWnd);
    // Has to stay the last statement, after the base class has finished with the object. It also
    // means the window must be created with new and never on the stack.
    delete this;
}

void CFavorFrame::InitWindow() {
    // Made before the early returns below, so notices can be shown even when the tree is missing
    // or the list fails.
    notices_ = new NoticeMgr(GetHWND(), userContext);
    favorTree = static_cast<DuiLib::CTreeViewUI*>(m_PaintManager.FindControl(L"favorFrameTreeView"));
    if (favorTree == nullptr || userContext == nullptr) return;
    FavorResMgr* favourites = userContext->getFavorResMgr();
    std::list<FavorNodeInfo> top;
    int64_t total = 0;
    // Parent id 0 asks for the top level. If the list fails, the window stays open with an empty
    // tree.
    if (favourites == nullptr || favourites->listFavorFile(0, top, total) != 0) return;
    for (const FavorNodeInfo& favourite : top) addNode(favourite, nullptr);
}

// Builds a row from the layout, fills it and attaches it. Returns null when the layout gives no
// FavorTreeNode or the row can't be attached; otherwise the row belongs to the tree and the caller
// must not delete it.
FavorTreeNode* CFavorFrame::addNode(const FavorNodeInfo& favourite, FavorTreeNode* parent) {
    DuiLib::CDialogBuilder builder;
    auto* node = dynamic_cast<FavorTreeNode*>(
        builder.Create(L"favorTreeItem.xml", L"", DialogBuilderCallbackImpl::getInstance(), &m_PaintManager));
    if (node == nullptr) return nullptr;
    // Stored with the row because expanding, opening and removing later take their ids and types
    // from here.
    node->nodeInfo = favourite;
    if (!isContainer(favourite)) {
        if (DuiLib::CControlUI* expand = node->FindSubControl(L"favorFrame_treeItem_expand")) {
            // The same picture for both states, so a favourite's expand button looks alike whether
            // selected or not.
            expand->SetAttribute(L"normalimage", kLeafExpandImage);
            expand->SetAttribute(L"selectedimage", kLeafExpandImage);
        }
    }
    if (DuiLib::CControlUI* name = node->FindSubControl(L"favorFrame_treeItem_name")) {
        // Container names are fixed server words and get translated; a favourite's own name is
        // user data and is only converted from UTF-8.
        const std::wstring text = isContainer(favourite) ? containerText(favourite.name) : utf8ToWString(favourite.name);
        if (auto* label = dynamic_cast<DuiLib::CLabelUI*>(name)) label->SetTextColor(0xFF333333);
        name->SetText(text.c_str());
        name->SetToolTip(text.c_str());
        // The surrounding control gets the tooltip too, so it also appears beside the text.
        if (DuiLib::CControlUI* holder = name->GetParent()) holder->SetToolTip(text.c_str());
    }
    if (DuiLib::CControlUI* icon = node->FindSubControl(L"favorFrame_treeItem_icon")) {
        const bool folder = isContainer(favourite) || favourite.node.type == "folder";
        icon->SetBkImage(folder ? L"..\\image\\icon\\icon_folder.png" : L"..\\image\\icon\\icon_defualt.png");
    }
    const bool added = parent != nullptr ? parent->AddChildNode(node) : favorTree != nullptr && favorTree->Add(node);
    if (!added) {
        // The tree did not take the row, so it is still owned here.
        delete node;
        return nullptr;
    }
    return node;
}

void CFavorFrame::toggle(FavorTreeNode* node) {
    if (node == nullptr) return;
    // childrenLoaded serves as the expanded flag. Collapsing removes the child rows, which is why
    // the next expansion has to list them again.
    if (node->childrenLoaded) {
        node->childrenLoaded = false;
        while (node->GetCountChild() > 0) node->RemoveAt(node->GetChildNode(0));
        return;
    }
    // Set before the list is requested, so a failed request leaves the row expanded without
    // children: the next click collapses it and the one after asks again. For a favourite that is
    // no container, only this flag changes.
    node->childrenLoaded = true;
    if (!isContainer(node->nodeInfo) || userContext == nullptr) return;
    FavorResMgr* favourites = userContext->getFavorResMgr();
    std::list<FavorNodeInfo> children;
    int64_t total = 0;
    if (favourites == nullptr || favourites->listFavorFile(node->nodeInfo.id, children, total) != 0) return;
    for (const FavorNodeInfo& favourite : children) addNode(favourite, node);
}

void CFavorFrame::openParentFolder(FavorTreeNode* node) {
    if (node == nullptr || userContext == nullptr) return;
    Path item = userContext->getPathMgr()->makePath();
    // These are the id and owner of the item the favourite points to. nodeInfo.id is the
    // favourite's own id, used for listing and removing.
    item.id = node->nodeInfo.node.id;
    item.ownerId = node->nodeInfo.node.ownedBy;
    FILE_DIR_INFO record;
    SyncFileSystemMgr* files = userContext->getSyncFileSystemMgr();
    // A missing file system manager counts as a failed lookup, so it leads to the same notice.
    const int result = files != nullptr ? files->getProperty(item, record, node->nodeInfo.node.type == "file" ? 1 : 3)
                                        : -1;
    // Without the item's record the My Files page would be sent to a folder that is not there.
    if (result != 0) {
        if (notices_ != nullptr)
            notices_->showNotice(0, 4, 0, false, false, false, L"msg_message_title", L"msg_favorite_openfolder_failed");
        return;
    }
    if (NotifyMgr* notify = userContext->getNotifyMgr())
        notify->notify(NotifyMsg(NOTIFY_MSG_SHOW_IN_MYFILES, std::to_wstring(record.parent), std::to_wstring(record.id)));
}

void CFavorFrame::removeFavourite(FavorTreeNode* node) {
    if (node == nullptr || userContext == nullptr) return;
    FavorResMgr* favourites = userContext->getFavorResMgr();
    // The row is removed only after the server call has succeeded; on failure it stays in the
    // list.
    if (favourites == nullptr || favourites->deleteFavorFile(node->nodeInfo.id) != 0) return;
    // A row below a container is removed through its parent row; a top-level row has no
    // FavorTreeNode as parent and is removed from the tree itself.
    if (FavorTreeNode* parent = dynamic_cast<FavorTreeNode*>(node->GetParentNode())) {
        parent->RemoveAt(node);
    } else if (favorTree != nullptr) {
        favorTree->Remove(node);
    }
}

void CFavorFrame::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const std::wstring name = msg.pSender->GetName().GetData();
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"favorFrame_close_btn") {
            Close(0);
        } else if (name == L"favorFrame_treeItem_expand") {
            toggle(favorRowOf(msg.pSender));
        } else if (name == L"favorFrame_treeItem_openParentFolder") {
            openParentFolder(favorRowOf(msg.pSender));
        } else if (name == L"favorFrame_treeItem_delete") {
            removeFavourite(favorRowOf(msg.pSender));
        }
        // Clicks end here, whether handled or not; what follows deals only with other messages
        // sent by the rows themselves.
        return;
    }
    if (name != L"favorFrame_treeItem_listItem") return;
    auto* node = dynamic_cast<FavorTreeNode*>(msg.pSender);
    if (node == nullptr) return;
    if (msg.sType == DUI_MSGTYPE_ITEMDBCLICK) {
        // A double click is turned into a click on the row's expand button, which comes back
        // through Notify and reaches toggle the same way as a real click.
        if (DuiLib::CControlUI* expand = node->FindSubControl(L"favorFrame_treeItem_expand"))
            m_PaintManager.SendNotify(expand, DUI_MSGTYPE_CLICK);
    } else if (msg.sType == DUI_MSGTYPE_MOUSEENTER && !isContainer(node->nodeInfo)) {
        // The condition leaves containers out, so their open and delete buttons are not shown by
        // hovering.
        showRowButtons(node, true);
    } else if (msg.sType == DUI_MSGTYPE_MOUSELEAVE && !isContainer(node->nodeInfo)) {
        showRowButtons(node, false);
    }
}

// The main window's "btn_fav": a new window over the parent, centred and shown modeless (it deletes
// itself when it closes, and when it could not be made).
void openFavoritesWindow(HWND parent, UserContext* userContext) {
    if (userContext == nullptr) return;
    // The rows are already loaded when the constructor returns, so the window is filled before it
    // is shown.
    auto* favourites = new CFavorFrame(parent, userContext);
    if (favourites->GetHWND() == nullptr) return;
    favourites->CenterWindow();
    favourites->ShowWindow(true, true);
}

}  // namespace Vessa
