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
#include "platform/Export.h"
#include "platform/dui/Control.h"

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

private:
    void destroyChild(CControlUI* child);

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

class ZPLAT_API CTileLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    SIZE GetItemSize() const;
    void SetItemSize(SIZE szItem);
    int GetColumns() const;
    void SetColumns(int nCols);
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

private:
    SIZE m_szItem{};
    int m_nColumns = 1;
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
