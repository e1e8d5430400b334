/*
 * Handles the events of the folder-tree nodes before the library's tree node sees them. Mouse
 * events of a mouse-disabled node, double clicks and focus changes end in handleSharedEvent; the
 * rest goes on to CTreeNodeUI. The cloud-folder node adds its rename press, the Return key and
 * single selection in between.
 */
#include "zivra/controls/TreeNodes.h"

#include <cstring>

using namespace DuiLib;

namespace Vessa {

namespace {

// GetKeyState sets the high bit of its short result while a key is down, which makes the value
// negative.
bool held(int key) { return GetKeyState(key) < 0; }

bool isMouseEvent(const TEventUI& event) {
    return event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND;
}

bool contains(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// The tree reads Ctrl and Shift both from the thread's key state and from the event's own key
// flags; a single-select node takes them out of both.
void releaseSelectionKeys(TEventUI& event) {
    BYTE keys[256];
    if (GetKeyboardState(keys)) {
        keys[VK_SHIFT] = 0;
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
    }
    // Other flags survive: 0x0D (left button, Shift and Ctrl) becomes 0x01.
    event.wKeyState = static_cast<WORD>(event.wKeyState & ~(MK_SHIFT | MK_CONTROL));
}

}  // namespace

// ---- the shared behaviour ----

FolderTreeNodeBase::FolderTreeNodeBase() : CTreeNodeUI(nullptr) {}
FolderTreeNodeBase::~FolderTreeNodeBase() = default;

void FolderTreeNodeBase::RemoveAll() {
    while (CTreeNodeUI* child = GetChildNode(0)) RemoveAt(child);
}

void FolderTreeNodeBase::setFocusedFlag(bool focused) {
    TEventUI change;
    std::memset(&change, 0, sizeof change);
    change.Type = focused ? UIEVENT_SETFOCUS : UIEVENT_KILLFOCUS;
    change.pSender = this;
    // Calls the control's handler directly, past CTreeNodeUI, so that class does not react to the
    // change.
    CControlUI::DoEvent(change);
}

bool FolderTreeNodeBase::handleSharedEvent(TEventUI& event) {
    // Tested before the switch, so a double click on a mouse-disabled node goes to its owner and
    // sends no notification from here.
    if (!IsMouseEnabled() && isMouseEvent(event)) {
        if (GetOwner() != nullptr)
            GetOwner()->DoEvent(event);
        else
            CContainerUI::DoEvent(event);
        return true;
    }
    switch (event.Type) {
        case UIEVENT_DBLCLICK:
            if (IsEnabled()) {
                // The notification goes out before the selection, so its receiver can still find
                // the node unselected. On a disabled node the double click is swallowed.
                Notify(DUI_MSGTYPE_ITEMDBCLICK);
                if (!IsSelected()) CTreeNodeUI::Select(true);
                Invalidate();
            }
            return true;
        case UIEVENT_SETFOCUS:
        case UIEVENT_KILLFOCUS:
            setFocusedFlag(event.Type == UIEVENT_SETFOCUS);
            return true;
        default:
            return false;
    }
}

void FolderTreeNodeBase::DoEvent(TEventUI& event) {
    if (!handleSharedEvent(event)) CTreeNodeUI::DoEvent(event);
}

// ---- the full-backup chooser's node ----

BackupTreeNode::BackupTreeNode() = default;
BackupTreeNode::~BackupTreeNode() = default;
LPCTSTR BackupTreeNode::GetClass() const { return _T("TreeNodeUI"); }

// ---- the favourites window's node ----

FavorTreeNode::FavorTreeNode() = default;
FavorTreeNode::~FavorTreeNode() = default;
LPCTSTR FavorTreeNode::GetClass() const { return _T("TreeNodeUI"); }

// ---- the cloud-folder node ----

UploadFrameTreeNode::UploadFrameTreeNode() = default;
UploadFrameTreeNode::~UploadFrameTreeNode() = default;

bool UploadFrameTreeNode::pressWithRename(TEventUI& event) {
    // The first press just selects: the node takes the focus and the tree handles the press. The
    // rename edit comes into play with a press on a node already selected.
    if (!IsSelected()) {
        SetFocus();
        return false;
    }
    // A selected node held with Ctrl or Shift is left as it is: the press changes nothing.
    if (held(VK_CONTROL) || held(VK_SHIFT)) return true;
    CControlUI* edit = FindRenameEdit();
    if (edit == nullptr) return true;
    // A press outside the edit shuts it off from the mouse and clears the node's focused flag. One
    // inside enables it and gives it the focus. Both go on to the tree.
    if (!contains(edit->GetPos(), event.ptMouse)) {
        edit->SetMouseEnabled(false);
        setFocusedFlag(false);
    } else if (!edit->IsFocused()) {
        edit->SetMouseEnabled(true);
        edit->SetFocus();
    }
    return false;
}

void UploadFrameTreeNode::DoEvent(TEventUI& event) {
    if (handleSharedEvent(event)) return;
    // Must come before releaseSelectionKeys: pressWithRename asks for the held Ctrl and Shift
    // keys, which would read as released afterwards.
    if (event.Type == UIEVENT_BUTTONDOWN && renameOnClick && pressWithRename(event)) return;
    if (event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN && IsEnabled()) {
        Activate();
        Invalidate();
        // Keeps the mouse from the node's child controls, the rename edit among them, before the
        // node takes the focus back and "return" is sent.
        SetMouseChildEnabled(false);
        SetFocus();
        Notify(DUI_MSGTYPE_RETURN);
        return;
    }
    if (!multiSelect) releaseSelectionKeys(event);
    CTreeNodeUI::DoEvent(event);
}

}  // namespace Vessa
