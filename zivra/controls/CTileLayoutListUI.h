#pragma once
// The tile view of the program's file lists (skin class "TileLayoutList"): the library's tile
// layout made a list of its own (owner kind 2 of the rows, BaseContainerElement.h).
//   - A current tile and a selection set. SelectItem's second argument means keep: true adds the
//     index to the set; false (without Ctrl) deselects every other tile of the set and leaves the
//     index alone in it. A tile sets its own selected flag, so a Ctrl+click that deselects a tile
//     leaves its index in the set. SelectRange selects the run between the current tile (which
//     stays the anchor) and the index, or, while a band is drawn, the tiles the band hits.
//   - With "encloseselect" "true" a press on the empty room starts a rubber band, drawn by the
//     page's band window (SetSelectWnd); the band hits a tile when the interiors meet without
//     sharing an edge line (every comparison is strict). A band drawn past the top or bottom
//     scrolls a line per move while the list can scroll.
//   - Keys: Backspace "back", Delete "itemdelete", Ctrl+A "listselectall"; Return activates the
//     current tile; Page Up/Down scroll a page; Home, End and the arrows move the current tile
//     (adding it to the set, the tiles' own flags unchanged).
//   - The rows' colours are fixed (GetListInfo): hot 0xFFE3F1FF, selected 0xFFC1E0FF, no line.
//   - The wheel's glide, the drag of the selection and files dropped from outside as the list
//     control has them (ListWheelGlide, ListRowDrag); a drag released over an entered tile is
//     "itemDragMove", with Ctrl "itemDragCopy".
// Tiles are numbered by their place, also after insertions and removals; the current tile and the
// selection set follow them.
#include <string>
#include <vector>

#include "platform/dui/Dui.h"
#include "zivra/controls/ListControlBase.h"
#include "zivra/controls/TileListRowOwner.h"

namespace Vessa {

class CTileLayoutListUI : public ListControlBase<DuiLib::CTileLayoutUI>,
                          public DuiLib::IListOwnerUI,
                          public TileListRowOwner {
public:
    CTileLayoutListUI();
    ~CTileLayoutListUI() override;

    // "TileLayoutList" is the list itself, "IListOwner" its owner interface, "CTileLayoutListUI"
    // what its rows ask of it (TileListRowOwner).
    LPVOID GetInterface(LPCTSTR pstrName) override;
    // "encloseselect": rubber bands allowed exactly for "true".
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoEvent(DuiLib::TEventUI& event) override;

    // ---- tiles ----
    bool Add(DuiLib::CControlUI* pControl) override;
    bool AddAt(DuiLib::CControlUI* pControl, int iIndex) override;
    bool Remove(DuiLib::CControlUI* pControl, bool bDoNotDestroy = false) override;
    // Removing the current tile selects (keep false) the nearest selectable tile from its place
    // backwards.
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    // No current tile, an empty set, no tiles, then "selectItemChanged".
    void RemoveAll() override;

    // ---- selection (IListOwnerUI) ----
    DuiLib::TListInfoUI* GetListInfo() override { return &listInfo_; }
    int GetCurSel() const override { return current_; }
    // bKeep (the library's "take focus" place): see above. "selectchanged" with the index and
    // the current tile; false without a notification for a negative index while Ctrl is held.
    bool SelectItem(int iIndex, bool bKeep = false, bool bTriggerEvent = true) override;
    // "itemselect" and "selectchanged" with the index and the current tile; false when the tile is
    // missing, hidden, disabled or no row, or refuses to be selected (then no current tile).
    bool SelectRange(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
    int GetMode() const override { return 2; }
    // A tile's selected flag changed: its place's entry follows it.
    void ItemSelectionChanged(int iIndex, bool bSelected) override;
    // As the list control's, without a check box.
    void selectAllItem(bool select);

    // ---- what the rows ask (TileListRowOwner) ----
    int GetMouseMoveType() const override { return mouseMoveType_; }
    void SetMouseMoveType(int type) override { mouseMoveType_ = type; }
    POINT GetButtonDownPoint() const override { return buttonDown_; }
    void SetButtonDownPoint(POINT pt) override;
    POINT GetButtonUpPoint() const { return buttonUp_; }
    void SetButtonUpPoint(POINT pt) override { buttonUp_ = pt; }
    SIZE GetScrollDownPoint() const override { return scrollDown_; }
    void setEnteredIndex(int index) override { entered_ = index; }
    int getEnteredIndex() const { return entered_; }
    std::vector<int> GetSelects() const override;
    bool IsEncloseSelect() const override { return encloseSelect_; }
    void showSelectWnd(bool show, int anchorX, int anchorY, int currentX, int currentY) override;
    void selectByBand(POINT from, POINT to) override;
    DragDialog* getDragDialog() const override { return dragWindow(); }

    // ---- the page's settings ----
    // The band window: its object, its handle and its paint manager.
    void SetSelectWnd(DuiLib::CWindowWnd* window, HWND handle, DuiLib::CPaintManagerUI* manager);

    // The band hit test (band and tile as left, top, right, bottom).
    static bool bandHitsTile(const RECT& band, const RECT& tile);

private:
    void keyDown(DuiLib::TEventUI& event);
    // The band from the press (moved with the content scrolled since) to pt, shown and selected.
    void updateBand(POINT pt);
    void scrollIntoView(int index);
    DuiLib::IListItemUI* tileAt(int index) const;
    // What the selection passes read of a tile, kept densely by place so that a pass over many
    // tiles walks one array instead of every tile's own memory: the control, its row interface
    // (looked up once) and, for rows that tell their owner each change of their flag, that flag.
    // An entry counts only while it names the control at its place; else it is read again.
    struct TileSlot {
        DuiLib::CControlUI* control = nullptr;
        DuiLib::IListItemUI* tile = nullptr;
        bool tells = false;  // the row reports its flag's changes (ItemSelectionChanged)
        bool selected = false;
    };
    TileSlot& slotAt(int index);
    bool bandMeets(const RECT& band, int index, const TileSlot& slot) const;
    bool slotSelected(const TileSlot& slot) const { return slot.tells ? slot.selected : slot.tile->IsSelected(); }
    bool inSelection(int index) const;
    void addToSelection(int index);
    int selectionAt(int k) const { return *static_cast<const int*>(selection_.GetAt(k)); }
    // Indexes of the set from `from` on moved by delta; `gone` (when not -1) leaves the set.
    void shiftSelection(int from, int delta, int gone);
    void renumberFrom(int index);

    int current_ = -1;
    DuiLib::TListInfoUI listInfo_;
    DuiLib::CStdValArray selection_{sizeof(int)};
    int entered_ = -1;
    int mouseMoveType_ = 0;
    DuiLib::CWindowWnd* selectWnd_ = nullptr;
    HWND selectWndHandle_ = nullptr;
    DuiLib::CPaintManagerUI* selectManager_ = nullptr;
    bool encloseSelect_ = false;
    POINT buttonDown_{-1, -1};
    POINT buttonUp_{-1, -1};
    SIZE scrollDown_{-1, -1};
    std::vector<TileSlot> slots_;
};

}  // namespace Vessa
