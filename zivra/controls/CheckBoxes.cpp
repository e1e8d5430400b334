/*
 * Both boxes handle the button release themselves instead of passing it to CButtonUI, because the
 * list has to be told after the toggle. releasePress does the toggle for both; the row box then
 * selects through its row's owner, the header box through the list it found.
 */
#include "zivra/controls/CheckBoxes.h"

#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/TextFit.h"

using namespace DuiLib;

namespace Vessa {

namespace {

// The release of a held press: toggles when it ends inside, then drops the press.
void releasePress(CButtonUI& box, UINT& state, const TEventUI& event) {
    // A release outside the box drops the press without toggling.
    if (pointInside(box.GetPos(), event.ptMouse)) box.Activate();
    state &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
    box.Invalidate();
}

// The row sees its hover state this way (wParam 2), never twice for one event.
constexpr WPARAM kForwardedHover = 2;

}  // namespace

// Outside a list row rowIndex_ stays -1, so the search runs again on the next event that needs it.
void CItemCheckBoxUI::findRow() {
    CControlUI* parent = GetParent();
    if (parent == nullptr || parent->GetInterface(_T("ListContainerElement")) == nullptr) return;
    auto* item = static_cast<IListItemUI*>(parent->GetInterface(_T("ListItem")));
    if (item == nullptr) return;
    rowElement_ = parent;
    rowIndex_ = item->GetIndex();
    rowOwner_ = item->GetOwner();
}

void CItemCheckBoxUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONUP:
            if (rowIndex_ == -1) findRow();
            if (ButtonState() & UISTATE_CAPTURED) releasePress(*this, ButtonState(), event);
            if (rowOwner_ != nullptr) rowOwner_->SelectItem(rowIndex_, true);
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            if (rowIndex_ == -1) findRow();
            if (IsEnabled()) {
                if (event.Type == UIEVENT_MOUSEENTER)
                    ButtonState() |= UISTATE_HOT;
                else
                    ButtonState() &= ~UISTATE_HOT;
                Invalidate();
            }
            // Only an event with wParam 0 is passed on. The mark is set back afterwards because
            // the event belongs to the caller.
            if (event.wParam == 0 && rowElement_ != nullptr) {
                event.wParam = kForwardedHover;
                rowElement_->DoEvent(event);
                event.wParam = 0;
            }
            return;
        default:
            CButtonUI::DoEvent(event);
            return;
    }
}

CSelectallCheckBoxUI::CSelectallCheckBoxUI() { SetName(_T("selectall")); }

void CSelectallCheckBoxUI::DoEvent(TEventUI& event) {
    if (event.Type != UIEVENT_BUTTONUP) {
        CButtonUI::DoEvent(event);
        return;
    }
    if (ButtonState() & UISTATE_CAPTURED) releasePress(*this, ButtonState(), event);
    if (!listLocated_) {
        // Set before the search, so a failed one isn't repeated.
        listLocated_ = true;
        CControlUI* up = GetParent();
        // GetParent above is the first level and the loop adds two more, stopping early at the
        // root.
        for (int step = 1; up != nullptr && step < 3; ++step) up = up->GetParent();
        if (up != nullptr) ownerList_ = static_cast<CCustomListUI*>(up->GetInterface(_T("CCustomListUI")));
    }
    if (ownerList_ == nullptr) return;
    // Read after releasePress, so it is the new state.
    const bool checked = GetCheck();
    ownerList_->selectAllItem(checked);
    if (CPaintManagerUI* manager = ownerList_->GetManager())
        manager->SendNotify(ownerList_, _T("itemselectall"), checked ? 1 : 0, 0);
}

}  // namespace Vessa
