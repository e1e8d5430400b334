#pragma once
// CPaintManagerUI: the controls of one window. It owns the tree's root, the window's fonts and
// default attributes, routes the window's input to controls (the mouse to the innermost visible
// mouse-enabled control, held by it while a button is down; keys to the focus), sends control
// notifications to the notifiers in order, runs control timers on the window's WM_TIMER and
// draws the tree onto the window's canvas. It is used only on its window's thread.
//
// A control removed while input or a notification is being dispatched is detached at once and
// deleted when the outermost dispatch of its thread ends, so the code that is running can still
// look at it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/dui/Canvas.h"
#include "platform/dui/Control.h"
#include "platform/dui/DuiString.h"
#include "platform/dui/Surface.h"
#include "platform/dui/UIDefine.h"

namespace DuiLib {
class CPaintManagerUI;
}

namespace dui {
// Sees every notification of every window before its notifiers do (test recorders); empty to stop.
ZPLAT_API void setNotifyObserver(std::function<void(const DuiLib::TNotifyUI&)> observer);
// The paint managers with a window of the calling thread, oldest first.
ZPLAT_API std::vector<DuiLib::CPaintManagerUI*> managersOfThisThread();

// Popups of the calling thread that go away when the user turns elsewhere (menus, a combo's drop
// list). A button pressed in any other window of the thread asks each popup opened after that
// window (every popup when it is none) through outside(target, point in the target's client
// area); the press is swallowed when one of them answers true. The application losing activation
// (WM_ACTIVATEAPP false) calls dismiss() of every popup.
ZPLAT_API void addPopup(HWND popup, std::function<bool(HWND target, POINT pt)> outside,
                        std::function<void()> dismiss);
ZPLAT_API void removePopup(HWND popup);
// The popups of the calling thread, oldest first.
ZPLAT_API std::vector<HWND> openPopups();
ZPLAT_API void dismissPopups();
}  // namespace dui

namespace DuiLib {

struct TFontInfo {
    HFONT hFont;
    CDuiString sFontName;
    int iSize;
    bool bBold;
    bool bUnderline;
    bool bItalic;
    TEXTMETRICW tm;
};

struct TImageInfo {
    CDuiString sResolvedPath;  // the Windows-form path the string names
    bool bExists;              // false: nothing is drawn for it
    LONG nX;                   // the picture's size once a drawing backend has read it, else 0
    LONG nY;
};

class ZPLAT_API CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // ---- the process ----
    static void SetInstance(HINSTANCE hInst);
    static HINSTANCE GetInstance();
    // The program's folder in Windows form, ending with a backslash.
    static CDuiString GetInstancePath();
    // The folder skins are found under (relative names of skins and images start there).
    static void SetResourcePath(LPCTSTR pStrPath);
    static const CDuiString& GetResourcePath();
    // Runs the thread's messages until WM_QUIT: the target window's message filters, then
    // TranslateMessage and DispatchMessageW; windows whose controls changed are drawn whenever the
    // queue is empty.
    static void MessageLoop();
    // The message filters of the window the message is for (or of its parents); true when one
    // handled it, so it is not dispatched.
    static bool TranslateMessage(const LPMSG pMsg);
    // Draws every window of the calling thread that waits for it.
    static void PaintPendingWindows();
    // Frees what the library keeps for the process (fonts of no window, the image cache).
    static void Term();

    // ---- the window ----
    void Init(HWND hWnd, LPCTSTR pstrName = nullptr);
    HWND GetPaintWindow() const;
    LPCTSTR GetName() const;
    // The context drawing onto the window's canvas (and measuring in its fonts).
    HDC GetPaintDC() const;
    dui::Canvas& GetCanvas();
    // Where the canvas is shown after each paint (image or x11 backend); null when headless.
    dui::WindowSurface* GetSurface() const;
    POINT GetMousePos() const;
    SIZE GetClientSize() const;
    SIZE GetInitSize();
    // The window's size from its skin ("size"); while the skin is built into a window that exists
    // (no root attached yet) the window takes that size at once.
    void SetInitSize(int cx, int cy);
    RECT& GetSizeBox();
    void SetSizeBox(RECT& rcSizeBox);
    RECT& GetCaptionRect();
    void SetCaptionRect(RECT& rcCaption);
    SIZE GetRoundCorner() const;
    void SetRoundCorner(int cx, int cy);
    SIZE GetMinInfo() const;
    void SetMinInfo(int cx, int cy);
    SIZE GetMaxInfo() const;
    void SetMaxInfo(int cx, int cy);
    int GetTransparent() const;
    void SetTransparent(int nOpacity);
    // The window's shadow ("showshadow", or the program's switch); recorded, not drawn.
    bool IsShowShadow() const;
    void SetShowShadow(bool bShow);
    // A window whose room outside its controls lets what lies below show through (a band drawn
    // over a list); recorded, not drawn.
    bool IsBackgroundTransparent() const;
    void SetBackgroundTransparent(bool bTransparent);
    // The folder of this window's skin below the resource path ("skin\ch\"); images and child
    // layouts with relative names are found there.
    void SetSkinFolder(LPCTSTR pstrFolder);
    const CDuiString& GetSkinFolder() const;
    // The full Windows-form path of a skin-relative or absolute file name.
    CDuiString GetSkinFilePath(LPCTSTR pstrFile) const;

    // ---- the tree ----
    bool AttachDialog(CControlUI* pControl);
    bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
    // Forgets every reference to the control and its subtree (focus, hover, timers, names).
    void ReapObjects(CControlUI* pControl);
    // A control of this manager is being deleted (called by its destructor).
    void ControlDeleted(CControlUI* pControl);
    CControlUI* GetRoot() const;
    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindControl(LPCTSTR pstrName) const;
    CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;
    CControlUI* FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex = 0);
    CStdPtrArray* FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass);
    // Keeps a removed control until the outermost dispatch ends.
    void AddDelayedCleanup(CControlUI* pControl);
    bool IsDispatching() const;
    bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
    CStdPtrArray* GetOptionGroup(LPCTSTR pStrGroupName);
    void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
    void RemoveAllOptionGroups();

    // ---- fonts and default attributes ----
    // Adds font id (replacing one of the same id); with bDefault it becomes the default font.
    HFONT AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic,
                  bool bDefault = false);
    HFONT GetFont(int id);
    // The font of the id; the default font when the window has none of that id.
    TFontInfo* GetFontInfo(int id);
    bool IsFontDefined(int id) const;
    TFontInfo* GetFontInfo(HFONT hFont);
    TFontInfo* GetDefaultFontInfo();
    void SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    // The description of the font of an id (the default one for an unknown id or -1).
    LOGFONTW GetFontDescription(int id);
    void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList);
    LPCTSTR GetDefaultAttributeList(LPCTSTR pStrControlName) const;
    bool RemoveDefaultAttributeList(LPCTSTR pStrControlName);

    // ---- images ----
    // The cached look-up of an image file named in a skin; never null.
    const TImageInfo* GetImageEx(LPCTSTR bitmap);
    void RemoveImage(LPCTSTR bitmap);
    void RemoveAllImages();

    // ---- focus and capture ----
    CControlUI* GetFocus() const;
    // Moves the focus: UIEVENT_KILLFOCUS and "killfocus" to the old control, UIEVENT_SETFOCUS and
    // "setfocus" to the new one.
    void SetFocus(CControlUI* pControl, bool bFocusWnd = true);
    void SetFocusNeeded(CControlUI* pControl);
    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured();
    CControlUI* GetHoverControl() const;
    // The tooltip shown after the mouse rested on a control, empty when none is shown. It is
    // shown in the manager's tooltip window ("tooltips_class32", made on the first tooltip and
    // destroyed with the window), so whoever hides that window (TTM_TRACKACTIVATE false) hides it.
    CDuiString GetToolTipShown() const;
    // That tooltip window, null before the first tooltip.
    HWND GetTooltipWindow() const;

    // ---- timers of controls (WM_TIMER of the window, UIEVENT_TIMER to the control) ----
    bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
    bool KillTimer(CControlUI* pControl, UINT nTimerID);
    void KillTimer(CControlUI* pControl);
    void RemoveAllTimers();

    // ---- notifications ----
    bool AddNotifier(INotifyUI* pControl);
    bool RemoveNotifier(INotifyUI* pControl);
    // To each notifier in the order they were added, at once (also with bAsync). Notifications
    // of disabled controls are dropped.
    void SendNotify(TNotifyUI& Msg, bool bAsync = false);
    void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0,
                    bool bAsync = false);

    // ---- message filters ----
    // Pre-message filters run in TranslateMessage (before dispatch), message filters at the start
    // of MessageHandler.
    bool AddPreMessageFilter(IMessageFilterUI* pFilter);
    bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
    bool AddMessageFilter(IMessageFilterUI* pFilter);
    bool RemoveMessageFilter(IMessageFilterUI* pFilter);
    bool AddPostPaint(CControlUI* pControl);
    bool RemovePostPaint(CControlUI* pControl);

    // ---- painting ----
    void Invalidate();
    void Invalidate(RECT& rcItem);
    void NeedUpdate();
    bool IsUpdateNeeded() const;
    bool IsPaintNeeded() const;
    // Lays the tree out when needed and draws it onto the canvas.
    void Paint();

    // ---- the window as a drop target (what a drag loop calls; points in screen coordinates) ----
    // The control under the point that accepts drops (or its nearest parent that does) is told;
    // moving onto another control leaves the first and enters the second.
    HRESULT DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect);
    HRESULT DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect);
    HRESULT DragLeave();
    HRESULT Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect);
    // The control that accepts a drop at a client point (null: none).
    CControlUI* FindDropTarget(POINT pt);

    // ---- messages ----
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

private:
    struct TimerInfo {
        CControlUI* control;
        UINT id;
        UINT_PTR windowId;
        UINT elapse;
    };
    class DispatchScope;
    friend class DispatchScope;

    void sendEvent(CControlUI* control, int type, WPARAM wParam = 0, LPARAM lParam = 0, TCHAR key = 0);
    void setHover(CControlUI* control);
    void showToolTip(CControlUI* control);
    void hideToolTip();
    void forgetControl(CControlUI* control);
    void registerName(CControlUI* control);
    friend class CControlUI;
    bool handleTimer(UINT_PTR id);
    static void collectDelayed();

    HWND m_hWndPaint = nullptr;
    CDuiString m_sName;
    dui::Canvas m_canvas;
    std::unique_ptr<dui::WindowSurface> m_surface;
    HDC m_hDcPaint = nullptr;
    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pFocus = nullptr;
    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pEventClick = nullptr;
    CControlUI* m_pToolTipControl = nullptr;
    HWND m_hwndTooltip = nullptr;
    CControlUI* m_pDragTarget = nullptr;
    IDataObject* m_pDragData = nullptr;
    POINT m_ptLastMousePos{-1, -1};
    SIZE m_szInitWindowSize{};
    SIZE m_szMinWindow{};
    SIZE m_szMaxWindow{};
    SIZE m_szRoundCorner{};
    RECT m_rcSizeBox{};
    RECT m_rcCaption{};
    int m_nOpacity = 255;
    bool m_bShowShadow = false;
    bool m_bBackgroundTransparent = false;
    bool m_bUpdateNeeded = false;
    bool m_bPaintNeeded = false;
    bool m_bMouseCapture = false;
    CDuiString m_sSkinFolder;
    std::vector<INotifyUI*> m_aNotifiers;
    std::vector<IMessageFilterUI*> m_aPreMessageFilters;
    std::vector<IMessageFilterUI*> m_aMessageFilters;
    std::vector<CControlUI*> m_aPostPaintControls;
    std::vector<TimerInfo> m_aTimers;
    UINT_PTR m_nextTimerId;
    std::multimap<std::wstring, CControlUI*> m_mNameHash;
    // Each named control's own entry of m_mNameHash, so that forgetting one of many rows of the same
    // skin (thousands of controls of one name) takes no walk through the others.
    std::map<CControlUI*, std::multimap<std::wstring, CControlUI*>::iterator> m_mRegisteredNames;
    std::map<std::wstring, std::unique_ptr<CStdPtrArray>> m_mOptionGroup;
    std::map<int, TFontInfo> m_aCustomFonts;
    TFontInfo m_DefaultFontInfo{};
    std::map<std::wstring, CDuiString> m_DefaultAttrHash;
    std::map<std::wstring, TImageInfo> m_mImageHash;
    std::unique_ptr<CStdPtrArray> m_foundByClass;
};

}  // namespace DuiLib
