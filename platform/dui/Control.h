#pragma once
// CControlUI: the base of every control of the tree. A control has a place (its item rectangle,
// set by its parent's layout), a fixed, minimum and maximum size, padding, colours, images, text,
// state and the events and notifications of the input it gets from its window's paint manager.
#include "platform/Export.h"
#include "platform/dui/DragDrop.h"
#include "platform/dui/DuiString.h"
#include "platform/dui/Gdi.h"
#include "platform/dui/UIDefine.h"

namespace DuiLib {

class CPaintManagerUI;
class CControlUI;
class CMenuWnd;
class CNotifyIconUI;

typedef CControlUI* (*FINDCONTROLPROC)(CControlUI*, LPVOID);

class ZPLAT_API CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    // ---- identity ----
    virtual CDuiString GetName() const;
    virtual void SetName(LPCTSTR pstrName);
    // "ControlUI"; every class gives its own.
    virtual LPCTSTR GetClass() const;
    // This control as the named interface ("Control" here), or null.
    virtual LPVOID GetInterface(LPCTSTR pstrName);
    virtual UINT GetControlFlags() const;

    // Runs the control's action (a button's click); false when it is disabled or hidden.
    virtual bool Activate();
    virtual CPaintManagerUI* GetManager() const;
    // Joins (or, with null, leaves) a manager; with bInit a control joining one is initialised (Init).
    virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
    virtual CControlUI* GetParent() const;

    // ---- text ----
    virtual CDuiString GetText() const;
    virtual void SetText(LPCTSTR pstrText);

    // ---- colours, images, border ----
    DWORD GetBkColor() const;
    void SetBkColor(DWORD dwBackColor);
    DWORD GetBkColor2() const;
    void SetBkColor2(DWORD dwBackColor);
    DWORD GetBorderColor() const;
    void SetBorderColor(DWORD dwBorderColor);
    DWORD GetFocusBorderColor() const;
    void SetFocusBorderColor(DWORD dwBorderColor);
    LPCTSTR GetBkImage();
    void SetBkImage(LPCTSTR pStrImage);
    int GetBorderSize() const;
    void SetBorderSize(int nSize);
    // Draws an image string inside the control (see ImageString.h); false when nothing was drawn.
    bool DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);
    // The colour as the window's colour adjustment would show it (none here: the colour itself).
    DWORD GetAdjustColor(DWORD dwColor);

    // ---- text metrics, in the window's fonts ----
    virtual int GetFont() const;
    virtual void SetFont(int index);
    // The width of the text in the font of that id (the default font when the id is unknown).
    int GetTextWidth(LPCTSTR text, int font);
    // The text cut with "..." to fit width in that font, or the text when it fits.
    CDuiString GetEndellipsisText(LPCTSTR text, int width, int font);

    // ---- place ----
    virtual const RECT& GetPos() const;
    // Sets the item rectangle; containers place their children inside it.
    virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    virtual int GetX() const;
    virtual int GetY() const;
    virtual RECT GetPadding() const;
    virtual void SetPadding(RECT rcPadding);
    // The float position's top-left corner (relative to the parent).
    virtual SIZE GetFixedXY() const;
    virtual void SetFixedXY(SIZE szXY);
    virtual int GetFixedWidth() const;
    virtual void SetFixedWidth(int cx);
    virtual int GetFixedHeight() const;
    virtual void SetFixedHeight(int cy);
    virtual int GetMinWidth() const;
    virtual void SetMinWidth(int cx);
    virtual int GetMaxWidth() const;
    virtual void SetMaxWidth(int cx);
    virtual int GetMinHeight() const;
    virtual void SetMinHeight(int cy);
    virtual int GetMaxHeight() const;
    virtual void SetMaxHeight(int cy);
    virtual bool IsFloat() const;
    virtual void SetFloat(bool bFloat = true);
    // The size the control asks of its parent's layout: its fixed size (0: as the layout gives).
    virtual SIZE EstimateSize(SIZE szAvailable);

    // ---- tooltip, user data ----
    virtual CDuiString GetToolTip() const;
    virtual void SetToolTip(LPCTSTR pstrText);
    virtual const CDuiString& GetUserData();
    virtual void SetUserData(LPCTSTR pstrText);
    virtual UINT_PTR GetTag() const;
    virtual void SetTag(UINT_PTR pTag);

    // ---- context menu and drops ----
    virtual bool IsContextMenuUsed() const;
    virtual void SetContextMenuUsed(bool bMenuUsed);
    virtual CDuiString GetContextMenuXmlFile() const;
    virtual void SetContextMenuXmlFile(LPCTSTR pstrFile);
    // The menu built from the menu file while it is open (null otherwise).
    CMenuWnd* GetContextMenu() const { return m_pContextMenu; }
    // The tray icon attached to this control (a window's root carries the window's icon); the
    // control owns it and deletes it with itself. Attaching another deletes the one before.
    void SetNotifyIcon(CNotifyIconUI* pIcon);
    CNotifyIconUI* GetNotifyIcon() const { return m_pNotifyIcon; }

    virtual bool IsDropEnabled() const;
    virtual void SetDropEnabled(bool bDrop);
    // Files dragged over the control (see DragDrop.h): points in the window's client coordinates,
    // *pdwEffect in what the source allows, out what the control takes. A control that does not
    // accept drops takes nothing; the others take what is offered unless they override these.
    virtual HRESULT OnDragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect);
    virtual HRESULT OnDragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect);
    virtual HRESULT OnDragLeave();
    virtual HRESULT OnDrop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect);

    // ---- state ----
    virtual bool IsVisible() const;
    virtual void SetVisible(bool bVisible = true);
    // Visibility given by the parent (a hidden parent hides its children without changing theirs).
    virtual void SetInternVisible(bool bVisible = true);
    virtual bool IsEnabled() const;
    virtual void SetEnabled(bool bEnable = true);
    virtual bool IsMouseEnabled() const;
    virtual void SetMouseEnabled(bool bEnable = true);
    virtual bool IsKeyboardEnabled() const;
    virtual void SetKeyboardEnabled(bool bEnable = true);
    virtual bool IsFocused() const;
    virtual void SetFocus();

    // ---- tree ----
    // The first control of the subtree (this one included) that proc accepts, with the UIFIND_*
    // flags: visible only, enabled only, hit-test (mouse-enabled), top-most first.
    virtual CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags);

    // ---- updates ----
    void Invalidate();
    bool IsUpdateNeeded() const;
    // The layout of this control (and, through NeedParentUpdate, of its parent) is due again.
    void NeedUpdate();
    void NeedParentUpdate();

    // ---- life and events ----
    virtual void Init();
    virtual void DoInit();
    // Delivers an event (DoEvent).
    virtual void Event(TEventUI& event);
    // The control's own handling; what it does not use goes to the parent for the scroll wheel
    // and context menus.
    virtual void DoEvent(TEventUI& event);

    // ---- attributes ----
    virtual void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
    // Applies name="value" pairs in their order; returns this control.
    CControlUI* ApplyAttributeList(LPCTSTR pstrList);

    // ---- painting ----
    virtual void DoPaint(HDC hDC, const RECT& rcPaint);
    virtual void PaintBkColor(HDC hDC);
    virtual void PaintBkImage(HDC hDC);
    virtual void PaintStatusImage(HDC hDC);
    virtual void PaintText(HDC hDC);
    virtual void PaintBorder(HDC hDC);
    virtual void DoPostPaint(HDC hDC, const RECT& rcPaint);

protected:
    // The state derived classes work with.
    RECT& ItemRect() { return m_rcItem; }
    const RECT& ItemRect() const { return m_rcItem; }
    bool InternVisible() const { return m_bInternVisible; }
    void SetParentControl(CControlUI* parent) { m_pParent = parent; }
    // True once the control (and so everything below it) joined that manager and was initialised.
    bool IsInitialisedFor(CPaintManagerUI* manager) const { return manager && m_pInitManager == manager; }
    // Sends a notification of this control through its manager (nothing without one).
    void Notify(LPCTSTR type, WPARAM wParam = 0, LPARAM lParam = 0);
    // Runs the context menu: "menuadded" (with a menu file), "menu", the menu, "menuitemclick".
    void runContextMenu(TEventUI& event);

private:
    CMenuWnd* m_pContextMenu = nullptr;
    CPaintManagerUI* m_pManager = nullptr;
    CPaintManagerUI* m_pInitManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CDuiString m_sName;
    CDuiString m_sText;
    CDuiString m_sToolTip;
    CDuiString m_sUserData;
    CDuiString m_sBkImage;
    CDuiString m_sContextMenuFile;
    UINT_PTR m_pTag = 0;
    bool m_bUpdateNeeded = true;
    bool m_bVisible = true;
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bKeyboardEnabled = false;
    bool m_bFocused = false;
    bool m_bFloat = false;
    bool m_bMenuUsed = false;
    bool m_bDropEnabled = false;
    CNotifyIconUI* m_pNotifyIcon = nullptr;
    RECT m_rcItem{};
    RECT m_rcPadding{};
    SIZE m_cXY{};
    SIZE m_cxyFixed{};
    SIZE m_cxyMin{};
    SIZE m_cxyMax{9999, 9999};
    DWORD m_dwBackColor = 0;
    DWORD m_dwBackColor2 = 0;
    DWORD m_dwBorderColor = 0;
    DWORD m_dwFocusBorderColor = 0;
    int m_nBorderSize = 0;
    int m_iFont = -1;
};

}  // namespace DuiLib
