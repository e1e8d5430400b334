#pragma once
// Windows: classes, creation and destruction, and the state a window keeps (styles, position,
// text, visibility, user data). There is no screen: a window is an entry of the process-wide
// window table with its procedure; drawing belongs to the UI library above.
//
// Calls that change a window from a thread other than its owner run on the owner thread (as a
// send), so the procedure only ever runs there.
#include "platform/Export.h"
#include "platform/messages/WindowTypes.h"

// ---- classes (per process, names without regard to case) ----
// The atom of the new class; 0 with 1410 when the name is taken, 87 for a missing name or procedure.
ZPLAT_API ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
ZPLAT_API ATOM RegisterClassW(const WNDCLASSW* windowClass);
// FALSE with 1411 for no such class, 1412 while windows of it exist.
ZPLAT_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// The class as registered (lpszClassName points into the class); FALSE with 1411.
ZPLAT_API BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* windowClass);

// ---- life ----
// Creates a window of the calling thread. The procedure gets WM_NCCREATE and WM_CREATE (lParam a
// CREATESTRUCTW whose lpCreateParams is param), then WM_SHOWWINDOW when WS_VISIBLE is given, WM_SIZE
// and WM_MOVE. A WM_NCCREATE answered FALSE or a WM_CREATE answered -1 fails the creation (null).
// parent: the parent of a WS_CHILD window, else the owner. Null with 1407 for an unknown class,
// 1400 for a parent that is no window, 1406 for a child without parent.
ZPLAT_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                               int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                               LPVOID param);
// By the owner thread only (else FALSE with 5). Destroys the windows it owns, then sends WM_DESTROY,
// destroys its children, sends WM_NCDESTROY and removes it: its timers stop, posted messages
// still queued for it are dropped, later posts and sends fail with 1400.
ZPLAT_API BOOL DestroyWindow(HWND window);
// TRUE while the window exists, also one of another process of the user.
ZPLAT_API BOOL IsWindow(HWND window);
// The desktop: a window of its own handle that no process owns, as large as the screen
// (1024 x 768 here); it takes no messages.
ZPLAT_API HWND GetDesktopWindow();
// The first top-level window of this process (in the order of creation) whose class (letter case
// aside) and title (exactly) are the ones given; a null one matches any. Windows of other
// processes are not searched.
ZPLAT_API HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);

namespace zplat {
// Windows of this process alive now (destroyed ones no longer count), for tests of leaks.
ZPLAT_API size_t liveWindowCount();
// The power status changed (a test rewrote the host script): the power watch of a process that
// has windows looks at once instead of at its next round, and once this returns it has posted
// WM_POWERBROADCAST (PBT_APMPOWERSTATUSCHANGE) to the top-level windows if the power source or
// the battery's state differs from what it saw last. Nothing happens without windows.
ZPLAT_API void signalPowerChange();
}  // namespace zplat

// The default answers: WM_CLOSE destroys the window, WM_SYSCOMMAND closes, minimizes, maximizes
// and restores, WM_SYSKEYDOWN of F4 with Alt held (bit 29) sends WM_SYSCOMMAND SC_CLOSE, WM_SETTEXT and
// WM_GETTEXT keep the window text, WM_RBUTTONUP sends WM_CONTEXTMENU (the point in screen coordinates),
// WM_NCCREATE is TRUE, WM_NCHITTEST HTCLIENT, everything else 0.
ZPLAT_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
ZPLAT_API LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- values ----
// GWLP_WNDPROC, GWLP_USERDATA, GWLP_ID, GWLP_HINSTANCE, GWLP_HWNDPARENT, GWL_STYLE, GWL_EXSTYLE;
// 0 with 1413 for another index, 1400 for no window. Set returns the old value.
ZPLAT_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
ZPLAT_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
ZPLAT_API LONG GetWindowLongW(HWND window, int index);
ZPLAT_API LONG SetWindowLongW(HWND window, int index, LONG value);
// The owner thread's id, and the process id through processId.
ZPLAT_API DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
ZPLAT_API int GetClassNameW(HWND window, LPWSTR name, int size);
// The parent of a child window, else its owner; null when none.
ZPLAT_API HWND GetParent(HWND window);
// GW_OWNER; GW_CHILD (the first child); GW_HWNDFIRST, GW_HWNDLAST, GW_HWNDNEXT and GW_HWNDPREV
// among the windows of the same parent (top-level windows of this process for a top-level one).
// Siblings are in the order they were made. Null when there is none; 87 for another command.
ZPLAT_API HWND GetWindow(HWND window, UINT command);

// Through WM_SETTEXT / WM_GETTEXT, so a procedure may answer for itself. A window of another
// process of the user gives the text it keeps, without a message to its procedure.
ZPLAT_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
ZPLAT_API int GetWindowTextW(HWND window, LPWSTR text, int size);
ZPLAT_API int GetWindowTextLengthW(HWND window);

// Calls callback with each top-level window (no parent) of this process and of the user's other
// processes that have windows, until it answers FALSE: this process's first, then the others by
// process id, each in the order its windows were made.
typedef BOOL (*WNDENUMPROC)(HWND window, LPARAM lParam);
ZPLAT_API BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam);

// ---- visibility and state ----
// Returns whether the window was visible before. Sends WM_SHOWWINDOW when the visibility changes
// and WM_SIZE (SIZE_MINIMIZED, SIZE_MAXIMIZED, SIZE_RESTORED) when the state does.
ZPLAT_API BOOL ShowWindow(HWND window, int command);
ZPLAT_API BOOL IsWindowVisible(HWND window);
ZPLAT_API BOOL IsIconic(HWND window);
ZPLAT_API BOOL IsZoomed(HWND window);
// Returns whether the window was disabled before; sends WM_ENABLE on a change.
ZPLAT_API BOOL EnableWindow(HWND window, BOOL enable);
ZPLAT_API BOOL IsWindowEnabled(HWND window);

// The foreground window: there is no activation among the X server's windows here, so it is the
// window of this process that was last brought forward (null when none, or once it is destroyed).
// SetForegroundWindow of a window of another process gives FALSE with 5, of no window 1400.
ZPLAT_API BOOL SetForegroundWindow(HWND window);
ZPLAT_API HWND GetForegroundWindow();

// ---- position (a child's is relative to its parent; the client area is the whole window) ----
// Send WM_MOVE and WM_SIZE for what changed.
ZPLAT_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
ZPLAT_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// In screen coordinates (a child's adds its parents' positions).
ZPLAT_API BOOL GetWindowRect(HWND window, LPRECT rect);
ZPLAT_API BOOL GetClientRect(HWND window, LPRECT rect);
// The window's rectangles (the client area is the whole window, so both are the window's rectangle
// in screen coordinates), styles, class atom and no borders; there is no activation here, so the
// status is 0. FALSE with 87 for a null record.
ZPLAT_API BOOL GetWindowInfo(HWND window, PWINDOWINFO info);
// A point of the window's client area in screen coordinates, and back.
ZPLAT_API BOOL ClientToScreen(HWND window, LPPOINT point);
ZPLAT_API BOOL ScreenToClient(HWND window, LPPOINT point);

// The forms without the W that callers spell out.
inline HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                           int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExW(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance,
                           param);
}
inline ATOM RegisterClassEx(const WNDCLASSEXW* windowClass) { return RegisterClassExW(windowClass); }
inline ATOM RegisterClass(const WNDCLASSW* windowClass) { return RegisterClassW(windowClass); }
inline BOOL GetClassInfoEx(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* windowClass) {
    return GetClassInfoExW(instance, className, windowClass);
}
inline LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}
inline LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(procedure, window, message, wParam, lParam);
}
inline LONG_PTR GetWindowLongPtr(HWND window, int index) { return GetWindowLongPtrW(window, index); }
inline LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
    return SetWindowLongPtrW(window, index, value);
}
inline BOOL SetWindowText(HWND window, LPCWSTR text) { return SetWindowTextW(window, text); }
inline int GetWindowText(HWND window, LPWSTR text, int size) { return GetWindowTextW(window, text, size); }

// ---- dialog children and the keyboard focus ----
// The child of the window whose id (GWLP_ID, the menu of CreateWindowExW) is the one given;
// null with 1421 when there is none.
ZPLAT_API HWND GetDlgItem(HWND dialog, int id);
ZPLAT_API int GetDlgCtrlID(HWND window);
// The focus window of the calling thread: SetFocus sends WM_KILLFOCUS to the old one and
// WM_SETFOCUS to the new one (a window of another thread is refused with 5) and answers the old.
ZPLAT_API HWND SetFocus(HWND window);
ZPLAT_API HWND GetFocus();
