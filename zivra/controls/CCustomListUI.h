#pragma once
// The list control of the program's list pages (skin class "CustomList"): the library's list with
// its selection set, rubber band and mouse-move mode, and
//   - keys as notifications: Delete "itemdelete" (the list itself never sees it), Ctrl+A
//     "listselectall" and Backspace "back" (both also handled by the list as usual);
//   - the wheel's inertial glide (ListWheelGlide, through ListControlBase);
//   - dragging the selected rows with a drag window (ListRowDrag; only while the list takes drops
//     and the page allows it), the release reported as "itemDragCopy" (Ctrl held) or, when the
//     list has a current row, "itemDragMove";
//   - files dragged in from outside, reported as "itemDragFile" (getDropFiles gives the paths);
//   - selecting or clearing every row at once, keeping the page's "selectall" check box in step.
// Every notification has the list as sender and both parameters 0. A press on the list's empty
// room clears the selection.
#include <string>
#include <vector>

#include "platform/dui/Dui.h"
#include "zivra/controls/ListControlBase.h"

namespace Vessa {

class CCustomListUI : public ListControlBase<DuiLib::CListUI> {
public:
    CCustomListUI();
    ~CCustomListUI() override;

    // "CCustomListUI" is the list itself, "IListOwner" its owner interface.
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void DoEvent(DuiLib::TEventUI& event) override;

    // ---- rows ----
    // No current row, an empty selection, no rows; then "selectItemChanged", and "selectall"
    // unticked.
    void RemoveAll() override;
    int GetCurSel() const override;
    // Every row selected (true) or none: the selection holds every row or none, the current row
    // is the only selected one (else none), then "selectItemChanged", and the "selectall" check
    // box (when the list holds one) is ticked exactly when the list has rows and all are selected.
    // A control that is no row ends it at once, without a notification.
    void selectAllItem(bool select);

private:
    DuiLib::CCheckBoxUI* selectAllBox();
};

}  // namespace Vessa
