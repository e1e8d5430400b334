#pragma once
// Lists: CListUI holds an optional CListHeaderUI (of CListHeaderItemUI columns) and a body of
// elements (CListLabelElementUI, CListContainerElementUI or anything offering "ListItem").
// The list keeps a selection set:
//   - a plain button press on an element selects it alone;
//   - with Ctrl it is added to (or taken out of) the set;
//   - with Shift the run from the anchor (the last plain or Ctrl press) to it is selected;
//   - Ctrl+A selects every element;
//   - SelectRange(POINT, POINT) selects the elements the band between the two points touches;
//     "encloseselect" allows the program's rows to draw such a band from a row (IsEncloseSelect).
// "itemselect" (wParam the new current index, lParam the old) goes out whenever the current
// element changes; SelectItem(-1) clears the set without a notification. An element sends
// "itemclick" on the button press (before the selection changes), "itemdbclick" on a double
// click, "mouseenter"/"mouseleave" as the mouse comes and goes.
// CComboUI keeps elements the same way and shows the current one's text; SelectItem past the
// end takes the last element.
#include <set>
#include <vector>

#include "platform/Export.h"
#include "platform/dui/Button.h"
#include "platform/dui/Container.h"
#include "platform/dui/Label.h"

namespace DuiLib {

class CWindowWnd;

// Colours and text settings the elements of a list draw with.
struct TListInfoUI {
    int nColumns = 0;
    RECT rcColumn[32]{};
    int nFont = -1;
    UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT rcTextPadding{};
    DWORD dwTextColor = 0xFF000000;
    DWORD dwBkColor = 0;
    DWORD dwSelectedTextColor = 0xFF000000;
    DWORD dwSelectedBkColor = 0xFFCCE4F7;
    DWORD dwHotTextColor = 0xFF000000;
    DWORD dwHotBkColor = 0xFFE5F1FB;
    DWORD dwDisabledTextColor = 0xFFA0A0A0;
    DWORD dwDisabledBkColor = 0;
    DWORD dwLineColor = 0;
    bool bShowHtml = false;
};

class ZPLAT_API IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual TListInfoUI* GetListInfo() = 0;
    virtual int GetCurSel() const = 0;
    virtual bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) = 0;
    // Selects the run from the owner's anchor to iIndex (owners without runs select iIndex alone).
    virtual bool SelectRange(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) {
        return SelectItem(iIndex, bTakeFocus, bTriggerEvent);
    }
    // A button press on element iIndex with the mouse message's key state (MK_CONTROL, MK_SHIFT);
    // an owner without a selection set of its own selects the element alone.
    virtual void ItemPressed(int iIndex, WORD wKeyState) {
        (void)wKeyState;
        SelectItem(iIndex, true);
    }
    virtual void DoEvent(TEventUI& event) = 0;
    // The kind of owner, for elements that act by it: 0 a combo or menu, 1 a list, 2 a tile list
    // (the program's own owners answer for themselves).
    virtual int GetMode() const { return 0; }
    // An element's selected flag changed (by the element or the owner); owners that keep a
    // selection set follow it here.
    virtual void ItemSelectionChanged(int iIndex, bool bSelected) {
        (void)iIndex;
        (void)bSelected;
    }
};

class ZPLAT_API IListItemUI {
public:
    virtual ~IListItemUI() = default;
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int iIndex) = 0;
    virtual IListOwnerUI* GetOwner() = 0;
    virtual void SetOwner(CControlUI* pOwner) = 0;
    virtual bool IsSelected() const = 0;
    // Marks the element; with bTriggerEvent the owner is told (it sends "itemselect").
    virtual bool Select(bool bSelect = true, bool bTriggerEvent = true) = 0;
    virtual bool IsExpanded() const = 0;
    virtual bool Expand(bool bExpand = true) = 0;
};

// The state and event handling every element shares.
class ZPLAT_API CListItemState : public IListItemUI {
public:
    int GetIndex() const override { return m_iIndex; }
    void SetIndex(int iIndex) override { m_iIndex = iIndex; }
    IListOwnerUI* GetOwner() override { return m_pOwner; }
    void SetOwner(CControlUI* pOwner) override;
    bool IsSelected() const override { return m_bSelected; }
    bool IsExpanded() const override { return m_bExpanded; }
    bool Expand(bool bExpand = true) override;

protected:
    // Handles the events of an element; true when it was one of an element's own.
    bool HandleItemEvent(CControlUI& self, TEventUI& event);
    void PaintItemBk(CControlUI& self, HDC hDC);
    DWORD ItemTextColor(CControlUI& self);
    bool SetSelectedFlag(CControlUI& self, bool bSelect, bool bTriggerEvent);
    // The hot bit of the element's button state (UISTATE_HOT), which its background shows.
    bool Hot() const { return m_bHot; }
    void SetHot(bool bHot) { m_bHot = bHot; }

private:
    int m_iIndex = -1;
    IListOwnerUI* m_pOwner = nullptr;
    bool m_bSelected = false;
    bool m_bExpanded = false;
    bool m_bHot = false;
};

// An element made of the control Base: selected through the shared state, its events handled as
// an element's first (the rest go to Base), its background in the list's colours.
template <class Base>
class CListItemControlUI : public Base, public CListItemState {
public:
    UINT GetControlFlags() const override { return 1u; }
    bool Select(bool bSelect = true, bool bTriggerEvent = true) override {
        return SetSelectedFlag(*this, bSelect, bTriggerEvent);
    }
    void DoEvent(TEventUI& event) override {
        if (!HandleItemEvent(*this, event)) Base::DoEvent(event);
    }
    void PaintBkColor(HDC hDC) override { PaintItemBk(*this, hDC); }
};

class ZPLAT_API CListElementUI : public CListItemControlUI<CControlUI> {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
};

class ZPLAT_API CListLabelElementUI : public CListElementUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void PaintText(HDC hDC) override;
};

class ZPLAT_API CListContainerElementUI : public CListItemControlUI<CHorizontalLayoutUI> {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
};

// A column title: "click" when activated, and "headerclick" to the window as well.
class ZPLAT_API CListHeaderItemUI : public CButtonUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    bool Activate() override;
};

class ZPLAT_API CListHeaderUI : public CHorizontalLayoutUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    SIZE EstimateSize(SIZE szAvailable) override;
};

class ZPLAT_API CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
    CListUI();
    ~CListUI() override;
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    CListHeaderUI* GetHeader() const { return m_pHeader; }
    // The elements live in the list itself (the header is kept beside them).
    CContainerUI* GetList() { return this; }
    TListInfoUI* GetListInfo() override { return &m_ListInfo; }

    // ---- elements; a ListHeader added goes above them and is not one of them ----
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;

    // ---- selection ----
    int GetCurSel() const override;
    // Selects iIndex alone; -1 clears the set silently; false for an index outside the elements
    // or one that cannot be selected. While Ctrl is held (GetKeyState) the set stays: iIndex
    // becomes the current element and the anchor, an element not yet selected is added, and one
    // that has just taken itself out (an element that toggles on Ctrl itself) stays out, the
    // current element then moving to the last selected one without a notification.
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
    // Adds iIndex to the set (it becomes the current element).
    bool SelectMultiItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true);
    bool UnSelectItem(int iIndex);
    // Selects the run from the anchor to iIndex (the anchor stays).
    bool SelectRange(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
    int GetMode() const override { return 1; }
    // Selects the elements the band between the two points (window coordinates) touches; the set
    // is replaced. Returns how many were selected.
    int SelectRange(POINT ptFrom, POINT ptTo);
    void SelectAllItems();
    void UnSelectAllItems();
    // The selected indices in ascending order.
    std::vector<int> GetSelects() const;
    int GetSelectCount() const;
    bool IsMultiSelect() const { return m_bMultiSel; }
    void SetMultiSelect(bool bMultiSel);
    // Rubber bands from the rows allowed ("encloseselect"); the program's rows ask it.
    bool IsEncloseSelect() const { return m_bEncloseSelect; }
    void SetEncloseSelect(bool bEnclose) { m_bEncloseSelect = bEnclose; }
    void ItemPressed(int iIndex, WORD wKeyState) override;
    // Scrolls so element iIndex is in view.
    void EnsureVisible(int iIndex);

    // ---- band selection by dragging over the body ----
    // 0: no band; 1: a drag that starts on empty room draws a band; 2: a drag anywhere does.
    void SetMouseMoveMode(int nMode) { m_nMouseMoveMode = nMode; }
    int GetMouseMoveMode() const { return m_nMouseMoveMode; }
    // The same, under the names the program's rows use (0 none, 1 band, 2 dragging rows).
    void SetMouseMoveType(int nType) { m_nMouseMoveMode = nType; }
    int GetMouseMoveType() const { return m_nMouseMoveMode; }
    void SetButtonDownPoint(POINT pt) { m_ptButtonDown = pt; }
    POINT GetButtonDownPoint() const { return m_ptButtonDown; }
    void SetButtonUpPoint(POINT pt) { m_ptButtonUp = pt; }
    POINT GetButtonUpPoint() const { return m_ptButtonUp; }
    // The scroll position when the button went down (the band keeps its start while scrolling).
    void SetScrollDownPoint(SIZE sz) { m_szScrollDown = sz; }
    SIZE GetScrollDownPoint() const { return m_szScrollDown; }
    // A window that shows the band while it is drawn (shown and hidden with the band).
    void SetSelectWnd(HWND hWnd) { m_hSelectWnd = hWnd; }
    // The page's band window: its object, its handle and its paint manager.
    void SetSelectWnd(CWindowWnd* pWnd, HWND hWnd, CPaintManagerUI* pManager);
    HWND GetSelectWnd() const { return m_hSelectWnd; }
    void ShowSelectWnd(bool bShow);
    // Records the current point as the button-up point; then (with a band window) hides it, or
    // moves it over the rectangle between the anchor, moved by the content scrolled since the
    // press, and the current point, both held inside the list's room, makes it 50 of 255 opaque
    // and shows it; a current point below the list (above it) scrolls a line down (up).
    void ShowSelectWnd(bool bShow, int anchorX, int anchorY, int currentX, int currentY);
    bool IsSelectWndShown() const { return m_bSelectWndShown; }
    // The element the mouse is over (-1: none), as the elements report it.
    void setCurEnter(int iIndex) { m_iCurEnter = iIndex; }
    int GetCurEnter() const { return m_iCurEnter; }

    // Element heights are read on each full layout; only the elements in view are placed (on a
    // scroll only those), so a long list costs what its view holds. The header is placed first and
    // its visible items give the list info's columns (nColumns, rcColumn), which the elements
    // placed after it can follow. Elements out of view keep
    // the place they last had (the view's elements are hit and painted, never the others);
    // GetItemRect tells where any element is. A list with an element of no fixed height is laid
    // out whole, as a vertical layout is.
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetScrollPos(SIZE szPos) override;
    // Where element iIndex is at the present scroll position (also when out of view).
    RECT GetItemRect(int iIndex) const;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    void ItemSelectionChanged(int iIndex, bool bSelected) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    IListItemUI* itemAt(int iIndex) const;
    void reindexFrom(int iIndex);
    // The selection set and the current element, for lists that keep them by rules of their own.
    std::set<int>& SelectionSet() { return m_selected; }
    void SetCurSelIndex(int iIndex) { m_iCurSel = iIndex; }
    void setCurrent(int iIndex, bool bTakeFocus, bool bTriggerEvent, int old);

private:
    struct RowPlace {
        int top = 0;     // from the top of the content, padding included above it
        int height = 0;  // 0: not shown
        int width = 0;   // its fixed width (0: it fills the row)
    };
    void layoutRows(RECT rc, bool bNeedInvalidate);
    void placeRowsInView();
    // The room the elements are laid out in, the header taken off.
    RECT rowRoom() const;
    // The first element whose bottom lies below contentY.
    int firstRowBelow(int contentY) const;
    void forgetPlaced(CControlUI* pControl);
    std::vector<RowPlace> m_rows;
    std::vector<CControlUI*> m_placed;  // the elements in view, in order
    RECT m_rcLaidOut{};
    int m_nContentHeight = 0;
    int m_nHeaderHeight = 0;
    bool m_bVirtual = false;
    bool m_bHasFloat = false;
    bool m_bScrollOnly = false;
    bool m_bHeaderInset = false;
    std::set<int> m_selected;  // the selection set, kept as the elements' flags change

    CListHeaderUI* m_pHeader = nullptr;
    TListInfoUI m_ListInfo;
    int m_iCurSel = -1;
    int m_iAnchor = -1;
    int m_iCurEnter = -1;
    bool m_bMultiSel = true;
    bool m_bEncloseSelect = false;
    int m_nMouseMoveMode = 0;
    bool m_bBanding = false;
    POINT m_ptButtonDown{};
    POINT m_ptButtonUp{};
    SIZE m_szScrollDown{};
    HWND m_hSelectWnd = nullptr;
    CWindowWnd* m_pSelectWndObject = nullptr;
    CPaintManagerUI* m_pSelectManager = nullptr;
    bool m_bSelectWndShown = false;
};

class CComboWnd;

// A combo: its elements show only in its drop-down list, a popup window below it ("DuiComboWnd")
// that a press on the combo opens and a second press closes. A row pressed there (or Enter on the
// current row) closes the list and selects that element ("itemselect" when it changes); Escape, a
// press anywhere else, the combo losing the focus or the application its activation close it
// without a change. While it is open the combo's Up and Down keys move its current row.
class ZPLAT_API CComboUI : public CContainerUI, public IListOwnerUI {
public:
    CComboUI();
    ~CComboUI() override;
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;
    TListInfoUI* GetListInfo() override { return &m_ListInfo; }

    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;

    int GetCurSel() const override;
    // Past the end selects the last element; -1 clears silently.
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
    void ItemPressed(int iIndex, WORD wKeyState) override;
    // The text of the current element (empty with none).
    CDuiString GetText() const override;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

    // ---- the drop-down list ----
    bool ShowDropDown();
    void CloseDropDown();
    bool IsDropDownShown() const { return m_pDrop != nullptr; }
    // The list window's paint manager while it is open, else null.
    CPaintManagerUI* GetDropManager() const;
    // The list window's size ("dropboxsize"); a height of 0 fits up to 10 rows.
    void SetDropBoxSize(SIZE sz) { m_szDropBox = sz; }
    SIZE GetDropBoxSize() const { return m_szDropBox; }
    // The drop list chose element iIndex (-1: closed without a choice).
    void DropChosen(int iIndex);

private:
    void reindex();
    TListInfoUI m_ListInfo;
    CComboWnd* m_pDrop = nullptr;
    SIZE m_szDropBox{};
    int m_iCurSel = -1;
    RECT m_rcTextPadding{};
    DWORD m_dwTextColor = 0xFF000000;
};

}  // namespace DuiLib
