#pragma once
// Containers: CContainerUI holds child controls (and deletes them), with an inset and the padding
// between children; the layouts place them:
//   CVerticalLayoutUI / CHorizontalLayoutUI stack the visible children that do not float in the
//     inset, "childpadding" apart, each inside its padding. Fixed sizes stay; the rest of the room
//     is shared equally among the others within their minimum and maximum (the last of them takes
//     what division leaves over). Across, children fill the inset unless their size is fixed.
//   A floating child ("float") sits at its "pos" from the parent's top-left corner and takes no room.
//   CTabLayoutUI shows only the selected child, which fills the inset.
//   CTileLayoutUI places children in cells of "itemsize", or of the inset width divided by
//     "columns", row by row.
//   CChildLayoutUI builds its one child from another skin file ("xmlfile").
// Scrolling ("vscrollbar", "hscrollbar"): a stacking or tile layout whose content is longer than
// its view along the enabled direction shows a scroll bar at its edge (which takes its room) and
// lays its children out shifted by the scroll position, within 0 and the range (content less
// view). A line is 8 px, a page the view, a wheel step 3 lines; a wheel that cannot scroll here
// climbs to the parent.
#include <memory>
#include <vector>

#include "platform/Export.h"
#include "platform/dui/Control.h"
#include "platform/dui/ScrollBar.h"

namespace DuiLib {

class ZPLAT_API IContainerUI {
public:
    virtual ~IContainerUI() = default;
    virtual CControlUI* GetItemAt(int iIndex) const = 0;
    virtual int GetItemIndex(CControlUI* pControl) const = 0;
    virtual bool SetItemIndex(CControlUI* pControl, int iIndex) = 0;
    virtual int GetCount() const = 0;
    virtual bool Add(CControlUI* pControl) = 0;
    virtual bool AddAt(CControlUI* pControl, int iIndex) = 0;
    virtual bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) = 0;
    virtual bool RemoveAt(int iIndex, bool bDoNotDestroy = false) = 0;
    virtual void RemoveAll() = 0;
};

class ZPLAT_API CContainerUI : public CControlUI, public IContainerUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // ---- children ----
    CControlUI* GetItemAt(int iIndex) const override;
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    int GetCount() const override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    // Removes a child and deletes it (unless bDoNotDestroy or the container does not auto-destroy);
    // during a dispatch the deletion waits for its end.
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    // The child of that name in the subtree, or null.
    CControlUI* FindSubControl(LPCTSTR pstrSubControlName);
    // The nearest child from iIndex on (backwards with !bForward) that is visible, enabled and
    // selectable (offers "ListItem"); -1 when none.
    virtual int FindSelectable(int iIndex, bool bForward = true) const;

    // ---- layout values ----
    virtual RECT GetInset() const;
    virtual void SetInset(RECT rcInset);
    virtual int GetChildPadding() const;
    virtual void SetChildPadding(int iPadding);
    virtual bool IsAutoDestroy() const;
    virtual void SetAutoDestroy(bool bAuto);
    virtual bool IsMouseChildEnabled() const;
    virtual void SetMouseChildEnabled(bool bEnable = true);

    // ---- scrolling ----
    virtual SIZE GetScrollPos() const;
    virtual SIZE GetScrollRange() const;
    virtual void SetScrollPos(SIZE szPos);
    virtual void LineUp();
    virtual void LineDown();
    virtual void PageUp();
    virtual void PageDown();
    virtual void HomeUp();
    virtual void EndDown();
    virtual void LineLeft();
    virtual void LineRight();
    virtual void PageLeft();
    virtual void PageRight();
    virtual void HomeLeft();
    virtual void EndRight();
    virtual void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
    // The bars of the enabled directions (null for a direction without scrolling).
    virtual CScrollBarUI* GetVerticalScrollBar() const;
    virtual CScrollBarUI* GetHorizontalScrollBar() const;
    int GetScrollStepSize() const;
    void SetScrollStepSize(int nSize);

    // ---- control ----
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoEvent(TEventUI& event) override;

protected:
    RECT& Inset() { return m_rcInset; }
    CStdPtrArray& Items() { return m_items; }
    const CStdPtrArray& Items() const { return m_items; }
    // The room inside the item rectangle less the inset.
    RECT InsetRect() const;
    // Places a floating child at its position from the container's top-left corner.
    void SetFloatPos(int iIndex);
    // The inset less the room the visible scroll bars take.
    RECT ScrollViewRect() const;
    // Layouts call this after placing the children at the scroll position: the content's size
    // (0 for a direction without scrolling). Shows or hides the bars (and lays out again when
    // that changed the room), keeps the position within the range and places the bars.
    void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);
    // Re-lays the container at its place (after a scroll).
    void Relayout();
    // The hit test of a container that places only the children in view (inView, in order; every
    // floating child besides when anyFloat): the bars first, then those children.
    CControlUI* FindInView(const std::vector<CControlUI*>& inView, bool anyFloat, FINDCONTROLPROC Proc,
                           LPVOID pData, UINT uFlags);

private:
    void destroyChild(CControlUI* child);
    void scrollBy(int dx, int dy);
    std::unique_ptr<CScrollBarUI> m_pVerticalScrollBar;
    std::unique_ptr<CScrollBarUI> m_pHorizontalScrollBar;
    SIZE m_szScrollPos{};
    SIZE m_szScrollRange{};
    int m_nScrollStepSize = 8;
    bool m_bLayingOut = false;

    CStdPtrArray m_items;
    RECT m_rcInset{};
    int m_iChildPadding = 0;
    bool m_bAutoDestroy = true;
    bool m_bMouseChildEnabled = true;
};

class ZPLAT_API CVerticalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

class ZPLAT_API CHorizontalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

class ZPLAT_API CTabLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    int GetCurSel() const;
    // Shows child iIndex (false outside the children); the focus leaves the hidden ones.
    virtual bool SelectItem(int iIndex);
    virtual bool SelectItem(CControlUI* pControl);
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    // "selectedid" given before the children exist takes effect once they do.
    void DoInit() override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

private:
    int m_iCurSel = -1;
    int m_iPendingSel = -1;
};

// With a vertical scroll bar a tile layout works out every tile's cell on each full layout but
// places only the tiles in view (on a scroll only those), so a view of many tiles costs what its
// view holds. Tiles out of view keep the place they last had (those that leave the view are moved
// to their own places outside it, so no old rectangle stays inside); only the tiles in view are
// hit and painted, and GetItemRect tells where any tile is.
class ZPLAT_API CTileLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    SIZE GetItemSize() const;
    void SetItemSize(SIZE szItem);
    int GetColumns() const;
    void SetColumns(int nCols);
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetScrollPos(SIZE szPos) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    // Where child iIndex is at the present scroll position (also when out of view); an empty
    // rectangle for an index that is not a child.
    RECT GetItemRect(int iIndex) const;
    // What GetItemRect tells, worked out from the last full layout alone, without reading the
    // child, so a pass over many tiles need not touch each one. False when the child takes no
    // cell there (hidden, floating) or the layout is not current (a child added, shown, hidden or
    // padded since): ask GetItemRect then.
    bool GetLaidOutItemRect(int iIndex, RECT* pRect) const;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;

private:
    void layoutAll(RECT rc, bool bNeedInvalidate);
    void layoutCells();
    void placeTilesInView();
    void forgetPlaced(CControlUI* pControl);

    SIZE m_szItem{};
    int m_nColumns = 1;
    // The cells of the last full layout with a scroll bar (the tiles' places in the content).
    bool m_bVirtual = false;
    bool m_bScrollOnly = false;
    bool m_bHasFloat = false;
    RECT m_rcLaidOut{};
    int m_nCellColumns = 1;
    int m_nCellWidth = 0;
    int m_nContentHeight = 0;
    std::vector<int> m_cellOf;       // per child: its cell, -1 when it takes none (hidden, floating)
    std::vector<int> m_cellChildren; // per cell: its child
    std::vector<RECT> m_cellPadding; // per cell: its child's padding at that layout
    std::vector<int> m_rowTops;      // per row of cells: its top in the content
    std::vector<int> m_rowHeights;   // per row of cells
    std::vector<CControlUI*> m_placed;  // the tiles in view, in order
    std::vector<int> m_placedAt;        // their indexes when they were placed
};

class ZPLAT_API CChildLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void Init() override;
    void SetChildLayoutXML(CDuiString pXML);
    CDuiString GetChildLayoutXML();
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

private:
    CDuiString m_pstrXMLFile;
};

}  // namespace DuiLib
