/*
 * Extends the library's list with page notifications and with selecting or clearing all rows in
 * one step. Events pass the checks of the base template first, then this control's own cases, and
 * what is not consumed there still reaches the library's list. The selection lives in two places,
 * the set of row indexes and the current row, and the methods that replace it bring both into line
 * before they notify.
 */
#include "zivra/controls/CCustomListUI.h"

#include <cwchar>
#include <set>

namespace Vessa {

using namespace DuiLib;

namespace {

bool ctrlHeld() { return GetKeyState(VK_CONTROL) < 0; }

}  // namespace

CCustomListUI::CCustomListUI() = default;

CCustomListUI::~CCustomListUI() = default;

// The result is an untyped pointer, so the cast to the requested interface must happen here; the
// bases can lie at different addresses within the object.
LPVOID CCustomListUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("CCustomListUI")) == 0) return static_cast<CCustomListUI*>(this);
    if (pstrName && std::wcscmp(pstrName, _T("IListOwner")) == 0) return static_cast<IListOwnerUI*>(this);
    return ListControlBase<CListUI>::GetInterface(pstrName);
}

// ---- events ----

void CCustomListUI::DoEvent(TEventUI& event) {
    if (passOnWhileMouseOff<CListUI>(event) || glideEvent(event)) return;
    switch (event.Type) {
        case UIEVENT_KEYDOWN:
            if (event.chKey == VK_DELETE) {
                sendNotify(_T("itemdelete"));
                return;
            }
            if (event.chKey == 'A' && ctrlHeld())
                sendNotify(_T("listselectall"));
            else if (event.chKey == VK_BACK)
                sendNotify(_T("back"));
            break;
        case UIEVENT_BUTTONDOWN:
            // A press on the empty room.
            SelectItem(-1, false);
            break;
        case UIEVENT_MOUSEMOVE:
            if (GetMouseMoveType() == 2 && !dragRows(event, GetSelects(), [this](int i) { return GetItemRect(i); }))
                return;
            break;
        case UIEVENT_BUTTONUP:
            // Ctrl is read at the release, so pressing it or letting go of it during the drag
            // still decides between copy and move.
            if (GetMouseMoveType() == 2 && endRowDrag()) {
                if (ctrlHeld())
                    sendNotify(_T("itemDragCopy"));
                else if (GetCurSel() != -1)
                    sendNotify(_T("itemDragMove"));
            }
            break;
        default:
            break;
    }
    CListUI::DoEvent(event);
}

// ---- rows ----

CCheckBoxUI* CCustomListUI::selectAllBox() {
    CControlUI* box = FindSubControl(_T("selectall"));
    return box ? static_cast<CCheckBoxUI*>(box->GetInterface(_T("CheckBox"))) : nullptr;
}

void CCustomListUI::RemoveAll() {
    // Current row and set are emptied before the rows go, so neither keeps an index of a row that
    // no longer exists.
    SetCurSelIndex(-1);
    SelectionSet().clear();
    CListUI::RemoveAll();
    sendNotify(_T("selectItemChanged"));
    if (CCheckBoxUI* box = selectAllBox()) box->SetCheck(false);
}

int CCustomListUI::GetCurSel() const { return CListUI::GetCurSel(); }

void CCustomListUI::selectAllItem(bool select) {
    std::set<int>& selection = SelectionSet();
    selection.clear();
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<IListItemUI*>(GetItemAt(i)->GetInterface(_T("ListItem")));
        if (row == nullptr) return;
        row->Select(select, false);
        // The set is what was asked, whatever the row made of it (a disabled row stays as it was,
        // a row toggles while Ctrl is held).
        if (select)
            selection.insert(selection.end(), i);
        else
            selection.erase(i);
    }
    // With one row the set is {0} and row 0 becomes current; with three it is {0, 1, 2} and there
    // is no current row.
    SetCurSelIndex(selection.size() == 1 ? *selection.begin() : -1);
    sendNotify(_T("selectItemChanged"));
    if (CCheckBoxUI* box = selectAllBox())
        box->SetCheck(GetCount() > 0 && static_cast<int>(selection.size()) == GetCount());
}

}  // namespace Vessa
