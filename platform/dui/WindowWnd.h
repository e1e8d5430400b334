#pragma once
// CWindowWnd: a platform window (platform/messages) of the creating thread whose messages go to
// the virtual HandleMessage of a C++ object; OnFinalMessage is the last call the object gets for
// its window (after WM_NCDESTROY), where modeless windows delete themselves.
// CNotifyPump: runs a notification through the notification map of the class and its bases
// (UIDefine.h): the first entry of equal type whose control name is empty or the sender's wins.
#include <functional>
#include <string>

#include "platform/Export.h"
#include "platform/dui/UIDefine.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"

#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7
#endif

namespace DuiLib {
class CWindowWnd;
}

namespace dui {
// Called by ShowModal once its window is shown, before the loop takes a message: tests script
// modal windows through it (the class name is the window's GetWindowClassName). Empty to stop.
ZPLAT_API void setModalHook(
    std::function<void(DuiLib::CWindowWnd& window, const std::wstring& className)> hook);
}  // namespace dui

namespace DuiLib {

class ZPLAT_API CNotifyPump {
public:
    virtual ~CNotifyPump() = default;
    // True when a map entry took the notification.
    bool NotifyPump(TNotifyUI& msg);

protected:
    static const DUI_MSGMAP messageMap;
    static const DUI_MSGMAP* _GetBaseMessageMap();
    virtual const DUI_MSGMAP* GetMessageMap() const;

private:
    static const DUI_MSGMAP_ENTRY _messageEntries[];
};

class ZPLAT_API CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();

    HWND GetHWND() const;
    operator HWND() const;

    bool RegisterWindowClass();
    bool RegisterSuperclass();

    // Registers the class (or the superclass) and creates the window on the calling thread; null
    // when the class cannot be registered or the window refuses its creation.
    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                HMENU hMenu = nullptr);
    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU hMenu = nullptr);
    // Routes an existing window's messages through this object.
    HWND Subclass(HWND hWnd);
    void Unsubclass();

    void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    // Shows the window, disables its owner and runs the thread's messages until the window is
    // destroyed; the owner is enabled again. Returns the code of the Close that ended it (0 when
    // none). A WM_QUIT ends the loop too and is posted again for the loops outside it.
    UINT ShowModal();
    // Posts WM_CLOSE with the code.
    void Close(UINT nRet = IDOK);
    // Centres the window on its owner, or on the screen (1920 x 1080 here) without one.
    void CenterWindow();
    void SetIcon(UINT nRes);

    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    void ResizeClient(int cx = -1, int cy = -1);

protected:
    virtual LPCTSTR GetWindowClassName() const = 0;
    virtual LPCTSTR GetSuperClassName() const;
    virtual UINT GetClassStyle() const;

    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND hWnd);

    static LRESULT __WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    static LRESULT __ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // The window procedure messages go on to (DefWindowProcW, or the superclass's).
    WNDPROC OldWndProc() const { return m_OldWndProc; }

private:
    HWND m_hWnd = nullptr;
    WNDPROC m_OldWndProc;
    bool m_bSubclassed = false;
    UINT* m_pModalResult = nullptr;  // the code of the running ShowModal, written on WM_CLOSE
};

}  // namespace DuiLib
