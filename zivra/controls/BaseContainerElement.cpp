/*
 * Turns the mouse and key events of one list row into selection, dragging, band selection and
 * renaming in place. DoEvent hands events to handlers that share the row's press point and armed
 * flag and, through RowOwner, the owner's mouse mode: 0 idle, 1 band, 2 drag. A press arms the
 * row, a move past the threshold sets the mode, and the release passes the event to the owner and
 * returns the mode to 0. A release also starts a timer whose delayed click selects the row or
 * opens its rename edit. SetPos fits the children to the owner's columns.
 */
#include "zivra/controls/BaseContainerElement.h"

#include <cstdlib>

#include "zivra/controls/DragDialog.h"
#include "zivra/controls/TileListRowOwner.h"
#include "zivra/ui_kit/CRenameRichEditUI.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

using namespace DuiLib;

namespace {

// GetKeyState sets the high bit of its SHORT for a key that is down, which makes the value
// negative.
bool held(int key) { return GetKeyState(key) < 0; }

// Right and bottom edges are outside, as usual for a RECT: from 0 to 10, a point at 9 is in and
// one at 10 is not, so neighbours never both match.
bool inside(const RECT& r, POINT pt) { return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom; }

// A row's owner as the row uses it: the library's list (kind 1) or a tile list (kind 2). A row
// without an owner, or with one of another kind, sees mode 0 and keeps no points there.
class RowOwner {
public:
    // Keeps plain pointers and owns nothing; the handlers make one on the stack per event. A
    // failed cast leaves its pointer null, and the methods then fall back to their neutral values.
    explicit RowOwner(IListOwnerUI* owner) : owner_(owner) {
        if (owner_ == nullptr) return;
        const int kind = owner_->GetMode();
        if (kind == 1) list_ = dynamic_cast<CListUI*>(owner_);
        if (kind == 2) tiles_ = dynamic_cast<TileListRowOwner*>(owner_);
        container_ = dynamic_cast<CContainerUI*>(owner_);
    }

    IListOwnerUI* get() const { return owner_; }
    bool isTileList() const { return tiles_ != nullptr; }

    // A nonzero mode implies that an owner exists, and handlers use get() without a null test on
    // that ground.
    int mode() const { return list_ ? list_->GetMouseMoveType() : tiles_ ? tiles_->GetMouseMoveType() : 0; }
    void setMode(int mode) {
        if (list_) list_->SetMouseMoveType(mode);
        if (tiles_) tiles_->SetMouseMoveType(mode);
    }
    // The press point, with the scroll position of the press (so a band drawn from the row keeps
    // its start while the owner scrolls).
    void setPressPoint(POINT pt) {
        if (list_) {
            list_->SetButtonDownPoint(pt);
            list_->SetScrollDownPoint(list_->GetScrollPos());
        }
        if (tiles_) tiles_->SetButtonDownPoint(pt);
    }
    // Without a usable owner this is -1,-1, the same mark mouseMove takes for no position.
    POINT pressPoint() const {
        return list_ ? list_->GetButtonDownPoint() : tiles_ ? tiles_->GetButtonDownPoint() : POINT{-1, -1};
    }
    void setReleasePoint(POINT pt) {
        if (list_) list_->SetButtonUpPoint(pt);
        if (tiles_) tiles_->SetButtonUpPoint(pt);
    }
    // How far the content scrolled down since the press.
    int scrolledSincePress() const {
        if (container_ == nullptr) return 0;
        const SIZE down = list_ ? list_->GetScrollDownPoint() : tiles_ ? tiles_->GetScrollDownPoint() : SIZE{};
        // Positive when scrolled down: pressed at scroll position 100 and now at 160 gives 60.
        return container_->GetScrollPos().cy - down.cy;
    }
    void setEntered(int index) {
        if (list_) list_->setCurEnter(index);
        if (tiles_) tiles_->setEnteredIndex(index);
    }
    // 0 without an owner, which also rules out renaming, since both ways into the edit ask for a
    // count of exactly 1.
    size_t selectionCount() const {
        return list_ ? list_->GetSelects().size() : tiles_ ? tiles_->GetSelects().size() : 0;
    }
    bool bandAllowed() const { return list_ ? list_->IsEncloseSelect() : tiles_ ? tiles_->IsEncloseSelect() : false; }
    void showBand(POINT anchor, POINT current) {
        if (list_) list_->ShowSelectWnd(true, anchor.x, anchor.y, current.x, current.y);
        if (tiles_) tiles_->showSelectWnd(true, anchor.x, anchor.y, current.x, current.y);
    }
    void selectBand(POINT from, POINT to) {
        if (list_) list_->SelectRange(from, to);
        if (tiles_) tiles_->selectByBand(from, to);
    }

private:
    IListOwnerUI* owner_;
    CListUI* list_ = nullptr;
    TileListRowOwner* tiles_ = nullptr;
    CContainerUI* container_ = nullptr;
};

// The tile list a row sits in, when its parent is one.
TileListRowOwner* parentTileList(CControlUI& row) {
    // GetInterface returns an untyped pointer, so the class that answers to this name must hand
    // out its TileListRowOwner part; the static_cast can't adjust a pointer to some other base.
    CControlUI* parent = row.GetParent();
    return parent ? static_cast<TileListRowOwner*>(parent->GetInterface(_T("CTileLayoutListUI"))) : nullptr;
}

}  // namespace

BaseContainerElement::BaseContainerElement() {
    // A pressed row takes the keys (F2, Delete, Return) as the list's rows do.
    SetKeyboardEnabled(true);
}

BaseContainerElement::~BaseContainerElement() = default;

// ---- events ----

void BaseContainerElement::DoEvent(TEventUI& event) {
    // A row closed to the mouse lets its owner have the mouse events, so the list still reacts
    // over it. Timer and key events go on to the switch.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (GetOwner())
            GetOwner()->DoEvent(event);
        else
            CContainerUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
        case UIEVENT_DBLCLICK:
            // The first release of the double click has already started the timer; left running,
            // it would deliver a single click as well.
            if (GetManager()) GetManager()->KillTimer(this, kDelayedClickTimer);
            // Set for a disabled row too, because the second release arrives either way and has to
            // clear it.
            releaseEndsDoubleClick_ = true;
            if (IsEnabled()) {
                Select(true, true);
                Notify(_T("itemdbclick"));
                Invalidate();
            }
            return;
        case UIEVENT_TIMER:
            if (event.wParam == kDelayedClickTimer) {
                // The timer repeats until killed, and one release means one delayed click.
                if (GetManager()) GetManager()->KillTimer(this, kDelayedClickTimer);
                delayedClick(event);
            }
            return;
        case UIEVENT_BUTTONUP:
            // The release of a double click's second press would start the delayed click again
            // and so open the rename edit 150 ms after every double click.
            if (releaseEndsDoubleClick_)
                releaseEndsDoubleClick_ = false;
            else if (GetManager())
                GetManager()->SetTimer(this, kDelayedClickTimer, kDelayedClickMs);
            buttonUp(event);
            return;
        // A and Backspace go on to the library's row after their notification, while the remaining
        // keys end in keyDown.
        case UIEVENT_KEYDOWN:
            if (!IsEnabled()) break;
            if (event.chKey == 'A') {
                if (held(VK_CONTROL)) Notify(_T("itemselectall"));
                break;
            }
            if (event.chKey == VK_BACK) {
                Notify(_T("back"));
                break;
            }
            keyDown(event);
            return;
        case UIEVENT_MOUSEENTER:
            mouseEnter(event);
            // The library's row would announce the entry a second time; it only marks itself hot,
            // which the rule above did.
            CHorizontalLayoutUI::DoEvent(event);
            return;
        case UIEVENT_BUTTONDOWN:
            buttonDown(event);
            return;
        case UIEVENT_RBUTTONDOWN:
            rightButtonDown(event);
            return;
        // The row does nothing of its own on this release; selecting was done on the press.
        case UIEVENT_RBUTTONUP:
            if (GetOwner()) GetOwner()->DoEvent(event);
            return;
        case UIEVENT_MOUSEMOVE:
            mouseMove(event);
            return;
        case UIEVENT_MOUSELEAVE:
            mouseLeave(event);
            return;
        case kRenameTabEvent:
            // Tab in the rename edit: the row takes the focus back from it.
            SetFocus();
            break;
        default:
            break;
    }
    CListContainerElementUI::DoEvent(event);
}

// Records where the press began, in the row and in its owner, for the move and the delayed click
// to work from. The selection isn't changed here: that waits for the delayed click, so a selected
// group can still be dragged.
void BaseContainerElement::buttonDown(TEventUI& event) {
    if (!IsEnabled()) return;
    // With Ctrl or Shift held the press serves the selection, so neither a drag nor a band can
    // grow out of it.
    pressArmed_ = !held(VK_CONTROL) && !held(VK_SHIFT);
    pressPoint_ = event.ptMouse;
    RowOwner owner(GetOwner());
    owner.setPressPoint(pressPoint_);
    const int mode = owner.mode();
    if (mode == 0 || mode == 2) {
        Notify(_T("itemclick"));
        Invalidate();
    }
}

// Ends a band or a drag. An idle owner isn't told, since the delayed click covers a plain release.
void BaseContainerElement::buttonUp(TEventUI& event) {
    pressArmed_ = false;
    RowOwner owner(GetOwner());
    const int mode = owner.mode();
    if (!IsEnabled() || mode == 0) return;
    // Clearing the press point matters to the delayed click that still follows: at -1,-1 it misses
    // the rename edit and the first child's button.
    if (mode == 2) {
        // A drag ends.
        pressPoint_ = POINT{-1, -1};
        owner.setReleasePoint(event.ptMouse);
    }
    if (mode != 1 && mode != 2) return;
    // The owner gets the release while the mode still says what is ending; resetting the mode
    // first would hide that from it.
    owner.get()->DoEvent(event);
    owner.setMode(0);
}

// Runs once the double click time has passed without a second click. The rename test precedes
// Select on purpose: a click on an unselected row just selects it, and a later click on the row
// that is current and alone in the selection opens the edit.
void BaseContainerElement::delayedClick(TEventUI& event) {
    pressArmed_ = false;
    RowOwner owner(GetOwner());
    if (!renameDisabled_ && IsSelected() && owner.get() && owner.get()->GetCurSel() == GetIndex() &&
        owner.selectionCount() == 1)
        startEditAt(pressPoint_.x, pressPoint_.y);
    Select(true, true);
    CControlUI* first = GetItemAt(0);
    if (first && first->GetInterface(_T("Button")) && inside(first->GetPos(), pressPoint_)) first->DoEvent(event);
}

// Opens the rename edit if the point lies on it and this row is the current one. Outside the edit
// nothing opens, so a click on the rest of the row stays a selection.
int BaseContainerElement::startEditAt(int x, int y) {
    if (held(VK_SHIFT)) return 1;
    if (held(VK_CONTROL)) return 0;
    if (GetOwner() == nullptr || GetOwner()->GetCurSel() != GetIndex()) return 0;
    CControlUI* edit = firstRenameEdit();
    if (edit == nullptr) return 0;
    // Names this row as the place Tab leads to; DoEvent answers kRenameTabEvent by taking the
    // focus.
    if (auto* rename = dynamic_cast<CRenameRichEditUI*>(edit)) rename->setTabTarget(this);
    if (inside(edit->GetPos(), POINT{x, y}) && !edit->IsFocused()) openRenameEdit(edit);
    return edit->IsFocused() ? 1 : 0;
}

void BaseContainerElement::rightButtonDown(TEventUI& event) {
    if (!IsEnabled()) return;
    // A row already selected is left alone, so a right click on one of several selected rows keeps
    // them all for the menu.
    if (!IsSelected()) Select(true, true);
    if (GetOwner()) GetOwner()->DoEvent(event);
    Invalidate();
}

// Decides between drag and band once the pointer has left the threshold: a selected row is
// dragged, an unselected one starts a band if the owner allows it. Moves with an unarmed press or
// without a position are ignored.
void BaseContainerElement::mouseMove(TEventUI& event) {
    const POINT pt = event.ptMouse;
    if (!pressArmed_ || pt.x == -1 || pt.y == -1) return;
    // Both distances must be within the threshold for the move to be ignored; exceeding it in one
    // direction is enough.
    if (std::abs(pt.x - pressPoint_.x) <= kDragThreshold && std::abs(pt.y - pressPoint_.y) <= kDragThreshold) return;
    RowOwner owner(GetOwner());
    // The band selects its starting row, so from its second move on IsSelected is true; the test
    // for mode 1 keeps the band from turning into a drag.
    if (IsSelected() && owner.mode() != 1) {
        // A drag of the selection starts (wParam 3 tells the owner to make its drag window).
        owner.setMode(2);
        if (owner.get()) {
            event.wParam = 3;
            owner.get()->DoEvent(event);
            event.wParam = 0;
        }
        return;
    }
    if (!owner.bandAllowed()) return;
    // The first move past the threshold just selects the row and enters band mode; drawing starts
    // with the next move.
    if (owner.mode() != 1) {
        Select(true, true);
        owner.setMode(1);
        return;
    }
    owner.showBand(owner.pressPoint(), pt);
    POINT from = pressPoint_;
    // The start point moves with the content: pressed at y 200 and scrolled down by 60 since, the
    // band begins at 140, where the pressed content is now.
    from.y -= owner.scrolledSincePress();
    owner.selectBand(from, pt);
}

// Marks the row hot and tells the owner which row the pointer is over. What follows depends on the
// owner: a running band extends the selection to this row, and a drag over a tile list updates the
// drag window's text.
void BaseContainerElement::mouseEnter(TEventUI& event) {
    if (IsEnabled()) {
        SetHot(true);
        Notify(_T("mouseenter"));
    }
    // wParam 0 means the first child hasn't seen the event yet. A row without children stops here,
    // hot but not reported to its owner.
    if (event.wParam == 0 && !passHoverToFirstChild(event)) return;
    RowOwner owner(GetOwner());
    owner.setEntered(GetIndex());
    if (owner.mode() == 1) {
        // With no current row, or this one current, the band begins here and a plain Select will
        // do; otherwise the range from the owner's current row is taken.
        const int current = owner.get()->GetCurSel();
        if (current == GetIndex() || current == -1) {
            Select(true, true);
            Invalidate();
        } else if (IsEnabled()) {
            owner.get()->SelectRange(GetIndex(), false);
            showOptionState();
            Invalidate();
        }
        return;
    }
    TileListRowOwner* tiles = parentTileList(*this);
    // Rows of type 1 and rows that are selected themselves leave the hint as it is.
    if (tiles && tiles->getDragDialog() && fileNode_.fileInfo.type != 1 && !IsSelected())
        setDragHint(held(VK_CONTROL) ? L"comment_copyto" : L"comment_moveto", true);
}

// Undoes the hot mark and, in a tile list, withdraws the row as the entered one during a drag or
// brings a running band up to the point where the pointer left.
void BaseContainerElement::mouseLeave(TEventUI& event) {
    SetHot(false);
    Notify(_T("mouseleave"));
    Invalidate();
    if (event.wParam == 0 && !passHoverToFirstChild(event)) return;
    if (fileNode_.fileInfo.type == 1 || IsSelected() || GetOwner() == nullptr) return;
    TileListRowOwner* tiles = parentTileList(*this);
    if (tiles == nullptr) return;
    if (tiles->GetMouseMoveType() == 2) {
        tiles->setEnteredIndex(-1);
        if (tiles->getDragDialog()) setDragHint(held(VK_CONTROL) ? L"comment_copytocur" : L"comment_moveto", false);
    } else if (tiles->GetMouseMoveType() == 1) {
        tiles->selectByBand(RowOwner(GetOwner()).pressPoint(), event.ptMouse);
    }
}

void BaseContainerElement::keyDown(TEventUI& event) {
    switch (event.chKey) {
        case VK_RETURN:
            // Return ends an open rename edit.
            if (IsMouseChildEnabled()) {
                Activate();
                Invalidate();
                SetMouseChildEnabled(false);
                SetFocus();
                Notify(_T("return"));
            }
            break;
        case VK_SPACE:
            Invalidate();
            break;
        case VK_DELETE:
            Notify(_T("itemdelete"));
            break;
        case VK_F2:
            // The keyboard way in has no point to test, so unlike startEditAt it doesn't ask where
            // the mouse was pressed.
            if (!renameDisabled_ && RowOwner(GetOwner()).selectionCount() == 1)
                if (CControlUI* edit = firstRenameEdit()) openRenameEdit(edit);
            break;
        default:
            break;
    }
}

// Lets a button in the first place follow the hover of the whole row. The return value says
// whether there is a first child, not whether it was a button.
bool BaseContainerElement::passHoverToFirstChild(TEventUI& event) {
    CControlUI* first = GetItemAt(0);
    if (first == nullptr) return false;
    if (first->GetInterface(_T("Button"))) {
        // Set during the call so that, should the event come back to this row, it isn't passed
        // down again; the reset leaves the event as it arrived.
        event.wParam = 1;
        first->DoEvent(event);
        event.wParam = 0;
    }
    return true;
}

// Brings the check mark in line with the row's selection. Called after the selection has changed,
// as it reads IsSelected.
void BaseContainerElement::showOptionState() {
    CControlUI* first = GetItemAt(0);
    if (first == nullptr) return;
    if (auto* option = static_cast<COptionUI*>(first->GetInterface(_T("Option")))) option->Selected(IsSelected(), false);
}

// Does nothing unless the row sits in a tile list with a drag window, so callers needn't test for
// both. The key is looked up in the current language.
void BaseContainerElement::setDragHint(const wchar_t* key, bool withName) {
    TileListRowOwner* tiles = parentTileList(*this);
    if (tiles == nullptr || tiles->getDragDialog() == nullptr) return;
    std::wstring text = processLanguage().getCommonText(key);
    if (withName) text += fileNode_.fileInfo.name;
    tiles->getDragDialog()->setDragText(text);
}

// Searches the row's subtree through its manager, so a row not yet attached to a window has no
// edit to offer.
CControlUI* BaseContainerElement::firstRenameEdit() {
    if (GetManager() == nullptr) return nullptr;
    return GetManager()->FindSubControlByClass(this, _T("RichEditUI"), 0);
}

// Both the edit and the row's children must accept the mouse before the edit can be clicked into;
// keyDown closes the children again on Return.
void BaseContainerElement::openRenameEdit(CControlUI* edit) {
    edit->SetMouseEnabled(true);
    SetMouseChildEnabled(true);
    edit->SetFocus();
}

// ---- selection ----

bool BaseContainerElement::Select(bool bSelect, bool bTriggerEvent) {
    if (!IsEnabled()) return false;
    // The owner, told below, may select this row once more; the row has decided already.
    if (tellingOwner_) return true;
    // Ctrl turns the request into a toggle whatever the caller asked for: Select(true) on a
    // selected row then clears it. Ctrl+A is left out, or selecting all would deselect the rows
    // already selected.
    if (held(VK_CONTROL) && !held('A') && !held(VK_SHIFT)) bSelect = !IsSelected();
    SetSelectedFlag(*this, bSelect, false);
    SetHot(bSelect);
    if (bTriggerEvent && GetOwner()) {
        // Raised before the owner is told and lowered after, so a call back into Select returns at
        // once instead of toggling the row again or recursing.
        tellingOwner_ = true;
        if (held(VK_SHIFT))
            GetOwner()->SelectRange(GetIndex(), false);
        else
            GetOwner()->SelectItem(GetIndex(), false);
        tellingOwner_ = false;
    }
    // The selection stands and the owner knows of it by now; false here reflects a row without
    // children to show it.
    if (GetItemAt(0) == nullptr) return false;
    showOptionState();
    Invalidate();
    return true;
}

// ---- place ----

void BaseContainerElement::SetPos(RECT rc, bool bNeedInvalidate) {
    // The library places the row first, since the comparison below reads the children's present
    // positions.
    CListContainerElementUI::SetPos(rc, bNeedInvalidate);
    IListOwnerUI* owner = GetOwner();
    const TListInfoUI* info = owner ? owner->GetListInfo() : nullptr;
    // Without an owner or columns the library's placement stands.
    if (info == nullptr || info->nColumns <= 0) return;
    // The first column whose right edge is not the right edge of the child in its place.
    int moved = 0;
    int dLeft = 0, dRight = 0;
    for (; moved < info->nColumns; ++moved) {
        CControlUI* child = GetItemAt(moved);
        // A row may have fewer children than the list has columns; the search ends with both
        // differences still 0.
        if (child == nullptr) break;
        if (info->rcColumn[moved].right != child->GetPos().right) {
            dLeft = info->rcColumn[moved].left - child->GetPos().left;
            dRight = info->rcColumn[moved].right - child->GetPos().right;
            break;
        }
    }
    // A column only widened or narrowed: the row's right edge moves with it.
    const bool onlyRightEdge = dRight != 0 && dLeft == 0;
    // Example: a child at 100 to 200 whose column is now 100 to 230 gives dLeft 0 and dRight 30,
    // and a row ending at 400 is extended to 430. If the left edge differs too, the column was
    // shifted and the row keeps its width.
    if (onlyRightEdge) {
        RECT row = GetPos();
        row.right += dRight;
        // The base class's SetPos moves the rectangle alone; the row's own would start this whole
        // placement again.
        CControlUI::SetPos(row, bNeedInvalidate);
    }
    const RECT row = GetPos();
    const RECT inset = GetInset();
    for (int j = 0; j < GetCount(); ++j) {
        CControlUI* child = GetItemAt(j);
        if (!child->IsVisible()) continue;
        if (!child->IsFloat()) {
            RECT r{row.left + inset.left, row.top + inset.top, row.right - inset.right + dRight, row.bottom - inset.bottom};
            child->SetPos(r, bNeedInvalidate);
        } else if (onlyRightEdge && j >= moved && j < info->nColumns) {
            // Floating children from the moved column on span their columns over the full height.
            child->SetPos(RECT{info->rcColumn[j].left, row.top, info->rcColumn[j].right, row.bottom}, bNeedInvalidate);
        } else {
            // Before the moved column, and beyond the last column, a child keeps its place.
            SetFloatPos(j);
        }
    }
}

}  // namespace Vessa
