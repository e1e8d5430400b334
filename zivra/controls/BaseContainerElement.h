#pragma once
// The rows (and tiles) of the program's file lists. The library's list row selects itself on a
// press; these rows add what the lists need, talking to their owner only through IListOwnerUI
// (kind 1 the library's CListUI, kind 2 a tile list, TileListRowOwner.h):
//   - a single click waits 150 ms (timer 20001) so that a double click can win; then the row
//     selects itself, honouring Ctrl (toggles) and Shift (extends from the owner's current row),
//     and a slow second click on the only selected row, or F2, opens its rename edit;
//   - a press without Ctrl and Shift that moves more than 10 px turns into a drag of the
//     selection (a selected row) or a rubber band (an unselected one, when the owner allows it);
//   - hovering is passed to the row's first child when it is a button, and over a folder tile
//     the drag window shows whether a drop would copy (Ctrl) or move;
//   - the row follows the owner's columns when a column's right edge moves.
// Keys are read with GetKeyState at each event.
#include "platform/dui/Dui.h"
#include "zivra/ui_kit/UIRecords.h"

namespace Vessa {

class BaseContainerElement : public DuiLib::CListContainerElementUI {
public:
    BaseContainerElement();
    ~BaseContainerElement() override;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(DuiLib::TEventUI& event) override;
    // With Ctrl held (and neither "A" nor Shift) the row toggles whatever bSelect says; with
    // bTriggerEvent the owner follows (Shift: the run to this row). False for a disabled row and
    // for a row without children.
    bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
    bool IsExpanded() const override { return false; }

    // The pages set it per row from the user's rights (true: no rename).
    void setRenameDisabled(bool disabled) { renameDisabled_ = disabled; }
    bool isRenameDisabled() const { return renameDisabled_; }
    UIFileNode& getFileNode() { return fileNode_; }
    const UIFileNode& getFileNode() const { return fileNode_; }

    // Begins renaming at a point of the row (a slow second click's, or the edit's own corner when
    // a page starts the rename). With Ctrl or Shift held nothing happens (the answer is 1 for
    // Shift, 0 for Ctrl). When the row is its list's current selection its rename edit gets the
    // row as its tab target and, when the point lies inside the edit and the edit has no focus,
    // takes the mouse and the focus. 1 when the edit has the focus then, else 0.
    int startEditAt(int x, int y);

    // The timer of the delayed single click.
    static constexpr UINT kDelayedClickTimer = 20001;
    static constexpr UINT kDelayedClickMs = 150;
    // A press turns into a drag or a band only beyond this many pixels.
    static constexpr int kDragThreshold = 10;

protected:
    bool isPressArmed() const { return pressArmed_; }
    POINT pressPoint() const { return pressPoint_; }

private:
    void buttonDown(DuiLib::TEventUI& event);
    void buttonUp(DuiLib::TEventUI& event);
    void delayedClick(DuiLib::TEventUI& event);
    void rightButtonDown(DuiLib::TEventUI& event);
    void mouseMove(DuiLib::TEventUI& event);
    void mouseEnter(DuiLib::TEventUI& event);
    void mouseLeave(DuiLib::TEventUI& event);
    void keyDown(DuiLib::TEventUI& event);
    // Hands an enter or leave to the first child when it is a button (wParam 1 while it is there,
    // so the child does not hand it back); false when the row has no child at all.
    bool passHoverToFirstChild(DuiLib::TEventUI& event);
    void showOptionState();
    void setDragHint(const wchar_t* key, bool withName);
    DuiLib::CControlUI* firstRenameEdit();
    void openRenameEdit(DuiLib::CControlUI* edit);

    UIFileNode fileNode_;
    bool pressArmed_ = false;
    POINT pressPoint_{-1, -1};
    bool renameDisabled_ = true;
    // Calls of the owner back into this row's Select while it tells the owner are its own echo.
    bool tellingOwner_ = false;
    // The release that ends a double click starts no delayed click.
    bool releaseEndsDoubleClick_ = false;
};

}  // namespace Vessa
