#pragma once
// The native edit window and CEditUI.
//
// The window class "Edit" (WC_EDIT) is a single-line edit box of our own: its text, the limit
// (EM_LIMITTEXT; typing past it is refused), the selection (EM_SETSEL, EM_GETSEL, EM_REPLACESEL),
// read-only (EM_SETREADONLY or ES_READONLY), the password character (EM_SETPASSWORDCHAR) and
// digits only (ES_NUMBER), the modified flag (EM_SETMODIFY, EM_GETMODIFY; set by every change the
// user makes), the margins (EM_SETMARGINS with EC_LEFTMARGIN / EC_RIGHTMARGIN, EM_GETMARGINS) and
// the font (WM_SETFONT, WM_GETFONT). Typing (WM_CHAR, WM_KEYDOWN for Delete and the caret keys)
// edits it and tells the parent with WM_COMMAND, EN_UPDATE then EN_CHANGE; WM_SETTEXT does not.
//
// CEditUI opens such a window as a child of its manager's window while it has the focus (a
// button down on it focuses it); the keys that reach the control go to that window, the
// manager reflects the window's WM_COMMAND back to it as OCM_COMMAND, and each change the user
// makes sends "textchanged" (SetText never does). Enter sends "return". When the focus leaves
// the text is taken back and the window goes.
#include "platform/Export.h"
#include "platform/dui/Label.h"
#include "platform/dui/WindowWnd.h"

#define WC_EDIT L"Edit"
#define ES_AUTOHSCROLL 0x0080u
#define ES_PASSWORD 0x0020u
#define ES_READONLY 0x0800u
#define ES_NUMBER 0x2000u
#define EM_GETSEL 0x00B0u
#define EM_SETSEL 0x00B1u
#define EM_GETMODIFY 0x00B8u
#define EM_SETMODIFY 0x00B9u
#define EM_REPLACESEL 0x00C2u
#define EM_LIMITTEXT 0x00C5u
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETPASSWORDCHAR 0x00CCu
#define EM_SETREADONLY 0x00CFu
#define EM_SETMARGINS 0x00D3u
#define EM_GETMARGINS 0x00D4u
#define EC_LEFTMARGIN 0x0001u
#define EC_RIGHTMARGIN 0x0002u
#define EM_GETPASSWORDCHAR 0x00D2u
#define EM_GETLIMITTEXT 0x00D5u
#define EN_CHANGE 0x0300u
#define EN_UPDATE 0x0400u
#ifndef WM_GETFONT
#define WM_GETFONT 0x0031u
#endif
#define WM_CTLCOLOREDIT 0x0133u
#define WM_CTLCOLORSTATIC 0x0138u
#define OCM__BASE (WM_USER + 0x1c00u)
#define OCM_COMMAND (OCM__BASE + WM_COMMAND)
#define OCM_CTLCOLOREDIT (OCM__BASE + WM_CTLCOLOREDIT)
#define OCM_CTLCOLORSTATIC (OCM__BASE + WM_CTLCOLORSTATIC)

namespace dui {
// Registers the "Edit" class of the process once (also done by the first CEditUI and by any
// window that super-classes it).
ZPLAT_API void registerEditClass();
}  // namespace dui

namespace DuiLib {

class CEditUI;

// The native window of a CEditUI, super-classing "Edit".
class ZPLAT_API CEditWnd : public CWindowWnd {
public:
    explicit CEditWnd(CEditUI* owner) : m_pOwner(owner) {}
    void Init();
    LPCTSTR GetWindowClassName() const override;
    LPCTSTR GetSuperClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    CEditUI* m_pOwner;
    bool m_bInit = false;
};

class ZPLAT_API CEditUI : public CLabelUI {
public:
    CEditUI();
    ~CEditUI() override;
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    void SetEnabled(bool bEnable = true) override;
    void SetText(LPCTSTR pstrText) override;
    void SetMaxChar(UINT uMax);
    UINT GetMaxChar() const;
    void SetReadOnly(bool bReadOnly);
    bool IsReadOnly() const;
    void SetPasswordMode(bool bPasswordMode);
    bool IsPasswordMode() const;
    void SetPasswordChar(TCHAR cPasswordChar);
    TCHAR GetPasswordChar() const;
    void SetNumberOnly(bool bNumberOnly);
    bool IsNumberOnly() const;
    void SetNativeEditBkColor(DWORD dwBkColor);
    DWORD GetNativeEditBkColor() const;
    void SetSel(long nStartChar, long nEndChar);
    void SetSelAll();
    // The native window while the control is being edited, else null.
    HWND GetNativeWindow() const;
    // The style bits the native window is made with.
    DWORD GetNativeStyle() const;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetVisible(bool bVisible = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintText(HDC hDC) override;

    // From the native window: the user changed the text.
    void OnNativeTextChanged(HWND hWnd);
    // The native window is going.
    void OnNativeClosed(CEditWnd* pWindow);

private:
    void openNative();
    void closeNative();
    RECT nativeRect() const;

    CEditWnd* m_pWindow = nullptr;
    UINT m_uMaxChar = 255;
    bool m_bReadOnly = false;
    bool m_bPasswordMode = false;
    bool m_bNumberOnly = false;
    TCHAR m_cPasswordChar = L'*';
    DWORD m_dwEditBkColor = 0xFFFFFFFF;
    long m_nSelStart = 0;
    long m_nSelEnd = -1;
};

}  // namespace DuiLib
