/*
 * Handles the input, selection and painting of one list row. DoEvent sends each event to a
 * handler, which either acts on the row, notifies listeners or works through the owning list. A
 * press is remembered in plainPress_ and pressPoint_, and later moves turn it into a drag of the
 * selection or a rubber band. The resulting mode (0 none, 1 rubber band, 2 drag) is kept in the
 * list, so all its rows see it, until a release sets it back to 0.
 */
#include "docplug/CShadeListContainerElement.h"

#include <cstdlib>

#include "platform/dui/Option.h"
#include "platform/dui/PaintManager.h"
#include "platform/messages/Messages.h"

using namespace DuiLib;

namespace {

// GetKeyState sets the top bit of its 16-bit result while the key is down, which makes the value
// negative.
bool held(int key) { return GetKeyState(key) < 0; }

// The right and bottom edges lie outside: with left 0 and right 10, x = 9 is in and x = 10 is not.
bool contains(const RECT& r, POINT pt) {
    return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

bool isMouseEvent(const TEventUI& event) {
    return event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND;
}

}  // namespace

CShadeListContainerElement::CShadeListContainerElement() = default;

CShadeListContainerElement::~CShadeListContainerElement() = default;

// Null without an owner or with an owner that is not a list. Handlers test this before using list
// operations, so the row also works elsewhere.
CListUI* CShadeListContainerElement::list() {
    IListOwnerUI* owner = GetOwner();
    return owner != nullptr && owner->GetMode() == 1 ? dynamic_cast<CListUI*>(owner) : nullptr;
}

int CShadeListContainerElement::dragMode() {
    CListUI* l = list();
    return l != nullptr ? l->GetMouseMoveType() : 0;
}

void CShadeListContainerElement::setProgress(uint8_t value) {
    progress_ = value;
    Invalidate();
}

// ---- painting ----

void CShadeListContainerElement::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // The shading gets the first look; names it does not take go on to the base class.
    if (!shading_.setAttribute(pstrName, pstrValue))
        CListContainerElementUI::SetAttribute(pstrName, pstrValue);
}

void CShadeListContainerElement::DoPaint(HDC hDC, const RECT& rcPaint) {
    dui::paintShadedListRow(hDC, rcPaint, *this, shading_, Hot(), progress_);
}

void CShadeListContainerElement::PaintBkColor(HDC hDC) { CControlUI::PaintBkColor(hDC); }

// ---- events ----

void CShadeListContainerElement::DoEvent(TEventUI& event) {
    // A row closed to the mouse passes mouse events on untouched, so none of the handlers below
    // runs for them.
    if (!IsMouseEnabled() && isMouseEvent(event)) {
        if (GetOwner() != nullptr)
            GetOwner()->DoEvent(event);
        else
            CContainerUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
        case UIEVENT_BUTTONUP:
            onButtonUp(event);
            return;
        case UIEVENT_DBLCLICK:
            onDoubleClick(event);
            return;
        case UIEVENT_BUTTONDOWN:
            onButtonDown(event);
            return;
        case UIEVENT_RBUTTONDOWN:
            onRightButtonDown(event);
            return;
        case UIEVENT_MOUSEMOVE:
            onMouseMove(event);
            return;
        case UIEVENT_MOUSELEAVE:
            onMouseLeave(event);
            return;
        case UIEVENT_RBUTTONUP:
            if (GetOwner() != nullptr) GetOwner()->DoEvent(event);
            return;
        case UIEVENT_KEYDOWN:
            // Leaving the switch with break, as here, still gives the event to the base class at
            // the end; the cases that return keep it from there.
            if (!IsEnabled()) break;
            if (event.chKey == 'A' && held(VK_CONTROL)) {
                Notify(_T("itemselectall"));
                break;
            }
            if (event.chKey == VK_BACK) {
                Notify(_T("back"));
                break;
            }
            onKeyDown(event);
            return;
        case UIEVENT_MOUSEENTER:
            onMouseEnter(event);
            // The library's element would announce the entry once more; the row has marked
            // itself hot already.
            CHorizontalLayoutUI::DoEvent(event);
            return;
        default:
            break;
    }
    CListContainerElementUI::DoEvent(event);
}

void CShadeListContainerElement::onKeyDown(TEventUI& event) {
    switch (event.chKey) {
        case VK_RETURN:
            Activate();
            Invalidate();
            // Return gives the focus and mouse input to the row itself before listeners hear of
            // it.
            SetMouseChildEnabled(false);
            SetFocus();
            Notify(_T("return"));
            break;
        case VK_SPACE:
            Invalidate();
            break;
        case VK_DELETE:
            Notify(_T("itemdelete"));
            break;
        case VK_F2: {
            CListUI* l = list();
            // Renaming needs exactly one selected row; with two or more selected, F2 does nothing.
            if (l == nullptr || l->GetSelects().size() != 1) break;
            if (CControlUI* edit = FindRenameEdit()) OpenRenameEdit(edit);
            break;
        }
        default:
            break;
    }
}

void CShadeListContainerElement::onDoubleClick(TEventUI&) {
    if (!IsEnabled()) return;
    // Selected before the notification, so listeners find the row already selected.
    Select(true, true);
    Notify(_T("itemdbclick"));
    Invalidate();
}

// Only records the press and announces the click; the row is selected in onButtonUp. That way a
// press on one of several selected rows can still become a drag of them all.
void CShadeListContainerElement::onButtonDown(TEventUI& event) {
    if (!IsEnabled()) return;
    // A press with Ctrl or Shift is for changing the selection, so it never starts a drag or a
    // rubber band.
    plainPress_ = !held(VK_CONTROL) && !held(VK_SHIFT);
    pressPoint_ = event.ptMouse;
    CListUI* l = list();
    if (l != nullptr) {
        l->SetButtonDownPoint(pressPoint_);
        // The scroll position is kept with the point, so that onMouseMove can correct the start of
        // the band after scrolling.
        l->SetScrollDownPoint(l->GetScrollPos());
    }
    const int mode = dragMode();
    if (mode == 0 || mode == 2) {
        Notify(_T("itemclick"));
        Invalidate();
    }
}

// Decides what a held press becomes. On a selected row it drags the selection; on an unselected
// one it starts the rubber band, if the list allows that.
void CShadeListContainerElement::onMouseMove(TEventUI& event) {
    const POINT pt = event.ptMouse;
    if (!plainPress_ || pt.x == -1 || pt.y == -1) return;
    // From a press at (100, 100), a move to (110, 90) is still a click, while (111, 100) goes on.
    if (std::abs(pt.x - pressPoint_.x) <= kDragThreshold && std::abs(pt.y - pressPoint_.y) <= kDragThreshold)
        return;
    CListUI* l = list();
    if (l == nullptr) return;
    // The mode test matters because starting a band selects this row: without it, the next move
    // would turn the band into a drag.
    if (IsSelected() && l->GetMouseMoveType() != 1) {
        // wParam 3: the list starts dragging its selection.
        l->SetMouseMoveType(2);
        passToList(event, 3);
        return;
    }
    if (!l->IsEncloseSelect()) return;
    // The first move past the threshold only selects the row and enters band mode; the band is
    // drawn from the next move on.
    if (l->GetMouseMoveType() != 1) {
        Select(true, true);
        l->SetMouseMoveType(1);
        return;
    }
    const POINT anchor = l->GetButtonDownPoint();
    l->ShowSelectWnd(true, anchor.x, anchor.y, pt.x, pt.y);
    POINT from = pressPoint_;
    // Moves the start along with the scrolled content. Pressed at y = 200 with the list scrolled
    // to 50 and now at 80, the start becomes 200 + 50 - 80 = 170.
    from.y += l->GetScrollDownPoint().cy - l->GetScrollPos().cy;
    l->SelectRange(from, pt);
}

void CShadeListContainerElement::onButtonUp(TEventUI& event) {
    // Cleared before the enabled test, so a row disabled during the press does not stay armed.
    plainPress_ = false;
    if (!IsEnabled()) return;
    CListUI* l = list();
    const int mode = dragMode();
    // Modes 1 and 2 come only from a list, so l is not null in these two branches. The mode is
    // reset after the list has handled the release, so it is still set while the list does so.
    if (mode == 2) {
        pressPoint_ = POINT{-1, -1};
        l->SetButtonUpPoint(event.ptMouse);
        passToList(event, 0);
        l->SetMouseMoveType(0);
        return;
    }
    if (mode == 1) {
        passToList(event, 0);
        l->SetMouseMoveType(0);
        return;
    }
    if (mode != 0) return;
    // Tested before Select below, which would make it true on the first click. So the first click
    // selects the row and only a click on the sole selected row can open the rename edit.
    if (IsSelected() && l != nullptr && l->GetCurSel() == GetIndex() && l->GetSelects().size() == 1)
        renameOnClick(event.ptMouse);
    Select(true, true);
    CControlUI* button = firstButton();
    // The row receives the release itself, so a button in first place has to be given it by hand
    // when the point lies on it.
    if (button != nullptr && contains(button->GetPos(), event.ptMouse)) button->DoEvent(event);
}

void CShadeListContainerElement::renameOnClick(POINT point) {
    if (held(VK_CONTROL) || held(VK_SHIFT)) return;
    CListUI* l = list();
    if (l == nullptr || l->GetCurSel() != GetIndex()) return;
    CControlUI* edit = FindRenameEdit();
    // An edit that already has the focus is being typed in and is not opened again.
    if (edit != nullptr && contains(edit->GetPos(), point) && !edit->IsFocused()) OpenRenameEdit(edit);
}

void CShadeListContainerElement::onMouseEnter(TEventUI& event) {
    if (IsEnabled()) {
        SetHot(true);
        Notify(_T("mouseenter"));
    }
    if (event.wParam == 0) PassHoverToFirstButton(event);
    CListUI* l = list();
    if (l == nullptr) return;
    // Recorded for disabled rows too, as only the hot state above depends on being enabled.
    l->setCurEnter(GetIndex());
    // From here on only a running rubber band matters: entering a row extends the selection to it,
    // or selects it alone when the list has no current row or this is the current one.
    if (l->GetMouseMoveType() != 1) return;
    const int current = l->GetCurSel();
    if (current == GetIndex() || current == -1) {
        Select(true, true);
    } else {
        GetOwner()->SelectRange(GetIndex(), false);
        ShowSelectionInFirstOption();
    }
    Invalidate();
}

void CShadeListContainerElement::onMouseLeave(TEventUI& event) {
    SetHot(false);
    Notify(_T("mouseleave"));
    Invalidate();
    if (event.wParam == 0) PassHoverToFirstButton(event);
}

void CShadeListContainerElement::onRightButtonDown(TEventUI& event) {
    if (!IsEnabled()) return;
    // A row that is already selected is not selected again, so this step does not reduce a
    // multiple selection.
    if (!IsSelected()) Select(true, true);
    if (list() != nullptr) GetOwner()->DoEvent(event);
    Invalidate();
}

// Lends wParam to the list for one call and then sets it to 0, since the event belongs to the
// caller. Call it only when list() is not null, because the owner is used unchecked.
void CShadeListContainerElement::passToList(TEventUI& event, WPARAM wParam) {
    event.wParam = wParam;
    GetOwner()->DoEvent(event);
    event.wParam = 0;
}

CControlUI* CShadeListContainerElement::firstButton() {
    // Only the first child counts; a button further along is not found.
    CControlUI* first = GetItemAt(0);
    return first != nullptr && first->GetInterface(_T("Button")) != nullptr ? first : nullptr;
}

// ---- selection ----

bool CShadeListContainerElement::Select(bool bSelect, bool bTriggerEvent) {
    return SelectByHeldKeys(bSelect, bTriggerEvent);
}

// ---- place ----

void CShadeListContainerElement::SetPos(RECT rc, bool bNeedInvalidate) {
    // The base class places the children first; the loop below compares those positions with the
    // header's columns.
    CListContainerElementUI::SetPos(rc, bNeedInvalidate);
    IListOwnerUI* owner = GetOwner();
    const TListInfoUI* info = owner != nullptr ? owner->GetListInfo() : nullptr;
    if (info == nullptr) return;
    // The first column whose right edge is not its child's.
    int moved = 0;
    int dLeft = 0;
    int dRight = 0;
    for (; moved < info->nColumns; ++moved) {
        CControlUI* child = GetItemAt(moved);
        if (child == nullptr) break;
        const RECT& column = info->rcColumn[moved];
        if (column.right != child->GetPos().right) {
            dLeft = column.left - child->GetPos().left;
            dRight = column.right - child->GetPos().right;
            break;
        }
    }
    // True when a column grew at its right edge only. With column 1 at 100 to 250 and its child at
    // 100 to 200, dLeft is 0 and dRight is 50, so the row becomes 50 wider. A shifted left edge
    // does not count.
    const bool widened = dRight != 0 && dLeft == 0;
    RECT own = rc;
    if (widened) own.right += dRight;
    CControlUI::SetPos(own, bNeedInvalidate);
    const RECT inset = GetInset();
    const RECT inner{rc.left + inset.left, rc.top + inset.top, rc.right + dRight - inset.right,
                     rc.bottom - inset.bottom};
    for (int j = 0; j < GetCount(); ++j) {
        CControlUI* child = GetItemAt(j);
        if (!child->IsVisible()) continue;
        // Floating children from the changed column on are set to their header columns at full row
        // height. Those before it already match and stay.
        if (!child->IsFloat())
            child->SetPos(inner, bNeedInvalidate);
        else if (!widened)
            SetFloatPos(j);
        else if (j >= moved && j < info->nColumns)
            child->SetPos(RECT{info->rcColumn[j].left, rc.top, info->rcColumn[j].right, rc.bottom},
                          bNeedInvalidate);
    }
}
