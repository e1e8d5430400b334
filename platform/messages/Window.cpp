/*
 * Implements the window calls of the Win32 API on top of WindowTable: classes, creation and
 * destruction, text, state, position, focus and enumeration. A handle is resolved to a window of
 * this process or to the process that owns it. Local changes of visibility, place and enabled
 * state run on the window's owner thread through runOnOwner, while the calls that can travel go to
 * the peer through RemoteWindows. Window fields are shared between threads under the table's lock,
 * and messages go to window procedures only after that lock is released, because a procedure may
 * call back into functions here that take it.
 */
#include "platform/messages/Window.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/messages/PowerBroadcast.h"
#include "platform/messages/RemoteWindows.h"
#include "platform/messages/WindowTable.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

using zplat::messages::callProcedure;
using zplat::messages::currentQueue;
using zplat::messages::RemoteWindows;
using zplat::messages::runOnOwner;
using zplat::messages::Window;
using zplat::messages::WindowClass;
using zplat::messages::WindowTable;
using zplat::messages::WindowTarget;
namespace wire = zplat::messages::wire;

namespace {

// A window of this process, or else the last error tells why not (5 for one of another process,
// whose state only the calls that travel can reach).
std::shared_ptr<Window> windowOfThisProcess(HWND handle) {
    // The target has one of three outcomes: a local window, the pid of another process, or
    // neither. Callers that need the Window object itself come through here and fail with error 5
    // for a remote window and 1400 for an unknown handle.
    const WindowTarget target = WindowTable::instance().resolve(handle);
    if (target.local) return target.local;
    SetLastError(target.remotePid != 0 ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

// The state bits of a window here or in another process; false with the last error set.
bool windowState(HWND handle, int64_t* bits, DWORD* threadId, DWORD* processId) {
    const WindowTarget target = WindowTable::instance().resolve(handle);
    if (target.local) {
        // The style is copied under the lock and decoded outside it. The enabled bit is the
        // inverse of WS_DISABLED, so a style with only WS_VISIBLE set gives kVisible and kEnabled
        // together.
        DWORD style;
        {
            std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
            style = target.local->style;
        }
        *bits = 0;
        if (style & WS_VISIBLE) *bits |= wire::kVisible;
        if (style & WS_MINIMIZE) *bits |= wire::kIconic;
        if (style & WS_MAXIMIZE) *bits |= wire::kZoomed;
        if (!(style & WS_DISABLED)) *bits |= wire::kEnabled;
        if (threadId) *threadId = target.local->threadId;
        if (processId) *processId = static_cast<DWORD>(getpid());
        return true;
    }
    if (target.remotePid != 0) {
        // The peer knows the window by its number, not by the full handle. The query fills bits
        // and threadId; the process id is already known from the handle and is written only after
        // success.
        const DWORD error = RemoteWindows::instance().query(
            static_cast<pid_t>(target.remotePid), zplat::messages::windowNumber(handle), bits, threadId);
        if (error == 0) {
            if (processId) *processId = target.remotePid;
            return true;
        }
        // A peer that does not answer in time is reported as having no such window, so callers see
        // the same error as for a window that is gone.
        SetLastError(error == ERROR_TIMEOUT ? DWORD(ERROR_INVALID_WINDOW_HANDLE) : error);
        return false;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

LONG width(const RECT& r) { return r.right - r.left; }
LONG height(const RECT& r) { return r.bottom - r.top; }

// ShowWindow on the owner thread.
BOOL showOnOwner(const std::shared_ptr<Window>& window, int command) {
    // The old state is kept beside the new one because the messages below depend on the difference
    // and the return value on the old visibility.
    bool wasVisible, wasMinimized, wasMaximized, visible, minimized, maximized;
    RECT rect;
    {
        std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
        const DWORD style = window->style;
        wasVisible = (style & WS_VISIBLE) != 0;
        wasMinimized = (style & WS_MINIMIZE) != 0;
        wasMaximized = (style & WS_MAXIMIZE) != 0;
        visible = wasVisible;
        minimized = wasMinimized;
        maximized = wasMaximized;
        switch (command) {
            // Hiding touches visibility alone. A maximized window that is hidden and then shown
            // with SW_SHOW is still maximized and gets no WM_SIZE.
            case SW_HIDE:
                visible = false;
                break;
            case SW_SHOWNORMAL:
            case SW_SHOWNOACTIVATE:
            case SW_SHOWDEFAULT:
                visible = true;
                minimized = maximized = false;
                break;
            case SW_RESTORE:
                visible = true;
                // A minimized window goes back to what it was before, a maximized one to normal.
                maximized = wasMinimized ? window->wasMaximized : false;
                minimized = false;
                break;
            case SW_SHOW:
            case SW_SHOWNA:
                visible = true;
                break;
            case SW_MINIMIZE:
            case SW_SHOWMINIMIZED:
            case SW_SHOWMINNOACTIVE:
                visible = true;
                // Minimizing clears the maximized bit, so the earlier state is remembered here for
                // SW_RESTORE. It is saved only on the way in: a second minimize would otherwise
                // store false and a window that had been maximized would come back at normal size.
                if (!wasMinimized) window->wasMaximized = wasMaximized;
                minimized = true;
                maximized = false;
                break;
            case SW_MAXIMIZE:
                visible = true;
                minimized = false;
                maximized = true;
                break;
            // An unknown command returns before the style is written, so the window stays as it
            // was and no message is sent.
            default:
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
        }
        // Only the three state bits are rebuilt; every other style bit passes through unchanged.
        DWORD next = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        if (visible) next |= WS_VISIBLE;
        if (minimized) next |= WS_MINIMIZE;
        if (maximized) next |= WS_MAXIMIZE;
        window->style = next;
        rect = window->rect;
    }
    // Messages go out only for real changes, WM_SHOWWINDOW before WM_SIZE. The lock is already
    // released here: std::mutex is not recursive, so a procedure that asked for its own style or
    // text in reply would otherwise block forever.
    if (visible != wasVisible) callProcedure(window, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    if (minimized != wasMinimized || maximized != wasMaximized) {
        // Minimized wins over maximized when choosing the kind. The stored rectangle is not
        // altered by these state changes, so the size sent is the window's ordinary size for all
        // three kinds.
        const WPARAM kind = minimized ? SIZE_MINIMIZED : (maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
        callProcedure(window, WM_SIZE, kind, MAKELPARAM(width(rect), height(rect)));
    }
    // The result tells whether the window was visible before, not whether the call worked.
    return wasVisible ? TRUE : FALSE;
}

// SetWindowPos on the owner thread.
BOOL placeOnOwner(const std::shared_ptr<Window>& window, HWND insertAfter, int x, int y, int cx, int cy,
                  UINT flags) {
    // Moving is applied first and keeps the old size; sizing then counts from the new corner. A
    // window at (10,20)-(110,70) moved to 30,40 becomes (30,40)-(130,90), and with cx 50 and cy -5
    // it becomes (30,40)-(80,40), since negative sizes count as 0.
    RECT before, after;
    DWORD style;
    {
        std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
        before = window->rect;
        after = before;
        if (!(flags & SWP_NOMOVE)) {
            after.left = x;
            after.top = y;
            after.right = x + width(before);
            after.bottom = y + height(before);
        }
        if (!(flags & SWP_NOSIZE)) {
            after.right = after.left + std::max(cx, 0);
            after.bottom = after.top + std::max(cy, 0);
        }
        // Only the two topmost markers have an effect, on the extended style bit. Any other
        // insertAfter value changes nothing in the window.
        if (!(flags & SWP_NOZORDER)) {
            if (insertAfter == HWND_TOPMOST) window->exStyle |= WS_EX_TOPMOST;
            if (insertAfter == HWND_NOTOPMOST) window->exStyle &= ~WS_EX_TOPMOST;
        }
        window->rect = after;
        style = window->style;
    }
    if (after.left != before.left || after.top != before.top)
        callProcedure(window, WM_MOVE, 0, MAKELPARAM(after.left, after.top));
    // The size is compared, not the edges, so a pure move sends WM_MOVE without WM_SIZE, and
    // setting the same place again sends neither.
    if (width(after) != width(before) || height(after) != height(before)) {
        const WPARAM kind =
            (style & WS_MINIMIZE) ? SIZE_MINIMIZED : ((style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED);
        callProcedure(window, WM_SIZE, kind, MAKELPARAM(width(after), height(after)));
    }
    // Showing and hiding come after the move and size messages, and outside the lock, which
    // showOnOwner takes for itself. SW_SHOWNA is used so that a minimized or maximized window
    // keeps that state.
    if (flags & SWP_SHOWWINDOW) showOnOwner(window, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) showOnOwner(window, SW_HIDE);
    return TRUE;
}

// Declared ahead because destroyTree and destroyDependent call each other while going down the
// tree.
void destroyTree(const std::shared_ptr<Window>& window);

// Destroys a window that belongs to the window being destroyed, on its own thread.
void destroyDependent(const std::shared_ptr<Window>& window) {
    // Owned windows and children may have been created by other threads. Their destroy messages
    // must reach the procedure on the thread that owns them, so a foreign window is handed to that
    // thread; the lambda holds its own shared_ptr to keep the window alive until then.
    if (window->threadId == GetCurrentThreadId()) {
        destroyTree(window);
        return;
    }
    DWORD error = 0;
    runOnOwner(
        window,
        [window]() -> LRESULT {
            destroyTree(window);
            return 0;
        },
        &error);
}

void destroyTree(const std::shared_ptr<Window>& window) {
    WindowTable& table = WindowTable::instance();
    {
        // The flag is tested and set under one lock, so only one caller gets past this point. A
        // procedure that calls DestroyWindow again while handling WM_DESTROY finds destroying set
        // and returns without a second round of messages.
        std::lock_guard<std::mutex> guard(table.lock());
        if (window->destroying || !window->alive) return;
        window->destroying = true;
        window->style &= ~WS_VISIBLE;
    }
    // The order matters to procedures: owned windows go first, then this window hears WM_DESTROY
    // while its children still exist, then the children go, and WM_NCDESTROY is the last message.
    // The window leaves its queue and the table only after that, so its table entry lasts through
    // the messages.
    for (const std::shared_ptr<Window>& owned : table.ownedBy(window->handle)) destroyDependent(owned);
    callProcedure(window, WM_DESTROY, 0, 0);
    for (const std::shared_ptr<Window>& child : table.childrenOf(window->handle)) destroyDependent(child);
    callProcedure(window, WM_NCDESTROY, 0, 0);
    window->queue->forgetWindow(window->handle);
    table.remove(*window);
}

// Size counts the terminator, so at most size - 1 characters are copied and the result is always
// terminated. "hello" with size 4 gives "hel" and returns 3. A null buffer or a size of 0 or less
// returns 0 and writes nothing.
int copyText(const std::wstring& text, LPWSTR buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    const int n = std::min(static_cast<int>(text.size()), size - 1);
    std::wmemcpy(buffer, text.data(), static_cast<size_t>(n));
    buffer[n] = L'\0';
    return n;
}

}  // namespace

// ---- classes ----

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
    // The size must match exactly, which keeps a structure that was never filled in from being
    // registered.
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ATOM atom = 0;
    const DWORD error = WindowTable::instance().registerClass(*windowClass, &atom);
    if (error != 0) {
        SetLastError(error);
        return 0;
    }
    return atom;
}

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    if (windowClass == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The older structure lacks cbSize and the small icon. The first is set so that the check in
    // RegisterClassExW passes, the second stays null from the empty initializer.
    WNDCLASSEXW ex{};
    ex.cbSize = sizeof ex;
    ex.style = windowClass->style;
    ex.lpfnWndProc = windowClass->lpfnWndProc;
    ex.cbClsExtra = windowClass->cbClsExtra;
    ex.cbWndExtra = windowClass->cbWndExtra;
    ex.hInstance = windowClass->hInstance;
    ex.hIcon = windowClass->hIcon;
    ex.hCursor = windowClass->hCursor;
    ex.hbrBackground = windowClass->hbrBackground;
    ex.lpszMenuName = windowClass->lpszMenuName;
    ex.lpszClassName = windowClass->lpszClassName;
    return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    const DWORD error = WindowTable::instance().unregisterClass(className);
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* windowClass) {
    // The instance argument is ignored; classes are found by name alone. An unknown class is
    // reported before a null output pointer is.
    const std::shared_ptr<WindowClass> c = WindowTable::instance().findClass(className);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (windowClass == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *windowClass = c->info;
    return TRUE;
}

// ---- life ----

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    WindowTable& table = WindowTable::instance();
    const std::shared_ptr<WindowClass> windowClass = table.findClass(className);
    if (!windowClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    std::shared_ptr<Window> parentWindow;
    // A parent must be found in this process's table, even when it will only serve as the owner. A
    // child without a parent is refused, while any other window may stand alone.
    if (parent != nullptr) {
        parentWindow = table.find(parent);
        if (!parentWindow) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    } else if (style & WS_CHILD) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    // Only x and width are examined for the default marker; when one is set, its partner y or
    // height is replaced too, whatever the caller passed there. Default place and size are both 0.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;

    // All fields are filled before table.add, because from then on other threads can find the
    // window. The creating thread becomes the owner for good: its id and queue decide where later
    // calls run.
    auto window = std::make_shared<Window>();
    window->threadId = GetCurrentThreadId();
    window->queue = currentQueue();
    window->windowClass = windowClass;
    window->procedure = windowClass->info.lpfnWndProc;
    window->style = style & ~WS_VISIBLE;  // shown after creation, with its WM_SHOWWINDOW
    window->exStyle = exStyle;
    window->instance = instance;
    // The menu argument has two meanings. For a child it carries the control id that GetDlgItem
    // searches for; for other windows it is only passed on in the CREATESTRUCTW. Likewise the
    // parent argument becomes the parent of a child but the owner of anything else.
    if (style & WS_CHILD) {
        window->parent = parentWindow->handle;
        window->id = reinterpret_cast<LONG_PTR>(menu);
    } else if (parentWindow) {
        window->owner = parentWindow->handle;
    }
    window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    if (windowName) window->text = windowName;
    table.add(window);
    // Other processes can reach the window from now on; without the socket it still works here.
    RemoteWindows::instance().listen();
    if (!(style & WS_CHILD)) zplat::messages::startPowerWatch();

    CREATESTRUCTW create{};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parentWindow ? parentWindow->handle : nullptr;
    create.cy = height;
    create.cx = width;
    create.y = y;
    create.x = x;
    // The procedure sees the style as requested, WS_VISIBLE included, although the window's own
    // style does not have that bit yet.
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;

    // A procedure that returns 0 here refuses the window. As WM_CREATE was never sent, it gets
    // WM_NCDESTROY alone, not WM_DESTROY. Setting destroying first makes a DestroyWindow call from
    // inside that handler return without doing the work twice. DefWindowProcW returns TRUE, so
    // procedures that pass the message on are accepted.
    if (!callProcedure(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        {
            std::lock_guard<std::mutex> guard(table.lock());
            window->destroying = true;
        }
        callProcedure(window, WM_NCDESTROY, 0, 0);
        window->queue->forgetWindow(window->handle);
        table.remove(*window);
        return nullptr;
    }
    // Here only -1 means failure, and the window has been through WM_CREATE, so it takes the full
    // destruction with WM_DESTROY and any children it made.
    if (callProcedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        destroyTree(window);
        return nullptr;
    }
    if (!table.find(window->handle)) return nullptr;  // it destroyed itself while being created
    // The place as it is now: WM_CREATE may have moved or sized the window already.
    RECT placed;
    {
        std::lock_guard<std::mutex> guard(table.lock());
        placed = window->rect;
    }
    // Size and place are announced once without comparing them to anything, so a procedure can lay
    // out its children from these messages even if nothing has moved. The show follows last, when
    // the layout is known.
    callProcedure(window, WM_SIZE, SIZE_RESTORED,
                  MAKELPARAM(placed.right - placed.left, placed.bottom - placed.top));
    callProcedure(window, WM_MOVE, 0, MAKELPARAM(placed.left, placed.top));
    if (style & WS_VISIBLE) showOnOwner(window, SW_SHOW);
    return window->handle;
}

BOOL DestroyWindow(HWND handle) {
    const std::shared_ptr<Window> window = windowOfThisProcess(handle);
    if (!window) return FALSE;
    // Only the owner thread may destroy a window directly. Windows of other threads are reached
    // solely as dependents of a destroyed window, through destroyDependent.
    if (window->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    destroyTree(window);
    return TRUE;
}

namespace {
// The size reported for the desktop window by GetWindowRect and GetClientRect; it is fixed and
// does not follow any real display.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
}  // namespace

// A constant handle that stands for the desktop. IsWindow, GetWindowRect and GetClientRect compare
// against it before looking anything up.
HWND GetDesktopWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010)); }

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    WindowTable& table = WindowTable::instance();
    const std::vector<std::shared_ptr<Window>> candidates = table.childrenOf(nullptr);
    // Candidates are the windows of this process without a parent, and the first match wins. A
    // null class or title matches everything; the class compares without regard to case, the title
    // exactly. The title is the stored text, so no procedure is called while the lock is held.
    for (const std::shared_ptr<Window>& w : candidates) {
        std::lock_guard<std::mutex> guard(table.lock());
        if (!w->alive || w->destroying) continue;
        if (className != nullptr &&
            (w->windowClass == nullptr || StrCmpIW(w->windowClass->name.c_str(), className) != 0))
            continue;
        if (windowName != nullptr && w->text != windowName) continue;
        return w->handle;
    }
    // Not finding a window is not an error, so the last error is cleared to let callers tell it
    // from a failure.
    SetLastError(ERROR_SUCCESS);
    return nullptr;
}

namespace zplat {
size_t liveWindowCount() { return WindowTable::instance().count(); }
}  // namespace zplat

// For a window of another process this asks that process and may wait for its answer, so it is not
// always a quick check. GetFocus, SetFocus and GetForegroundWindow rely on it to drop stale
// handles.
BOOL IsWindow(HWND handle) {
    if (handle == nullptr) return FALSE;
    if (handle == GetDesktopWindow()) return TRUE;
    int64_t bits = 0;
    return windowState(handle, &bits, nullptr, nullptr) ? TRUE : FALSE;
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(handle);
            return 0;
        // Closing runs as a chain of sent messages: WM_SYSKEYDOWN, WM_SYSCOMMAND with SC_CLOSE,
        // WM_CLOSE, then DestroyWindow. Each step passes through the window's procedure again, so
        // a program can stop it at any point, for instance by handling WM_CLOSE to ask about
        // unsaved work.
        case WM_SYSKEYDOWN:
            // Alt+F4 (the context bit 29 says Alt is held) asks to close, as the system menu does.
            if (wParam == VK_F4 && (lParam & (LPARAM(1) << 29)) != 0)
                SendMessageW(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SYSCOMMAND:
            // Windows keeps the low four bits of the command for itself, so they are masked off
            // before comparing: 0xF063 becomes 0xF060, which is SC_CLOSE.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    SendMessageW(handle, WM_CLOSE, 0, 0);
                    break;
                case SC_MINIMIZE:
                    ShowWindow(handle, SW_MINIMIZE);
                    break;
                case SC_MAXIMIZE:
                    ShowWindow(handle, SW_MAXIMIZE);
                    break;
                case SC_RESTORE:
                    ShowWindow(handle, SW_RESTORE);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_SETTEXT: {
            const std::shared_ptr<Window> window = WindowTable::instance().find(handle);
            if (!window) return FALSE;
            std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
            // A null pointer sets an empty text. The string is copied into the window, so the
            // caller may free its own afterwards.
            window->text = lParam ? std::wstring(reinterpret_cast<LPCWSTR>(lParam)) : std::wstring();
            return TRUE;
        }
        case WM_GETTEXT: {
            const std::shared_ptr<Window> window = WindowTable::instance().find(handle);
            if (!window) return 0;
            std::wstring text;
            {
                // The text is copied under the lock and written to the caller's buffer after it.
                // wParam is the buffer size in characters, terminator included, whereas
                // WM_GETTEXTLENGTH reports the length without it.
                std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
                text = window->text;
            }
            return copyText(text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
        }
        case WM_GETTEXTLENGTH: {
            const std::shared_ptr<Window> window = WindowTable::instance().find(handle);
            if (!window) return 0;
            std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
            return static_cast<LRESULT>(window->text.size());
        }
        // Every point counts as client area, which fits GetClientRect, where the client area is as
        // large as the whole window.
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_RBUTTONUP: {
            // The context menu request follows the right button, in screen coordinates.
            RECT r{};
            GetWindowRect(handle, &r);
            // The casts to short keep the sign, because the pointer can be left of or above the
            // window. A low word of 0xFFFB is -5, which with r.left at 100 gives screen x 95;
            // without the cast it would be 65631.
            const int x = static_cast<short>(LOWORD(lParam)) + r.left;
            const int y = static_cast<short>(HIWORD(lParam)) + r.top;
            SendMessageW(handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(handle), MAKELPARAM(x, y));
            return 0;
        }
        default:
            return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // The procedure runs directly on the calling thread, without queue or owner check. It serves
    // procedures that replaced another one and pass messages on to it.
    if (procedure == nullptr) return 0;
    return procedure(handle, message, wParam, lParam);
}

// ---- values ----

LONG_PTR GetWindowLongPtrW(HWND handle, int index) {
    const std::shared_ptr<Window> window = windowOfThisProcess(handle);
    if (!window) return 0;
    std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(window->procedure);
        case GWLP_USERDATA:
            return window->userData;
        case GWLP_ID:
            return window->id;
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(window->instance);
        case GWLP_HWNDPARENT:
            // The parent comes first and the owner is the fallback, whatever the style says.
            // GetParent is stricter and gives the owner only for WS_POPUP windows.
            return reinterpret_cast<LONG_PTR>(window->parent ? window->parent : window->owner);
        case GWL_STYLE:
            return static_cast<LONG_PTR>(window->style);
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(window->exStyle);
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND handle, int index, LONG_PTR value) {
    const std::shared_ptr<Window> window = windowOfThisProcess(handle);
    if (!window) return 0;
    std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_WNDPROC:
            // A null procedure is refused, since later messages would have nothing to call.
            // Otherwise the old one is returned so that the new one can forward to it with
            // CallWindowProcW.
            if (value == 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            old = reinterpret_cast<LONG_PTR>(window->procedure);
            window->procedure = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_USERDATA:
            old = window->userData;
            window->userData = value;
            return old;
        case GWLP_ID:
            old = window->id;
            window->id = value;
            return old;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(window->instance);
            window->instance = reinterpret_cast<HINSTANCE>(value);
            return old;
        case GWL_STYLE:
            old = static_cast<LONG_PTR>(window->style);
            // The style is only stored. Changing WS_VISIBLE or WS_DISABLED this way sends no
            // message, unlike ShowWindow and EnableWindow.
            window->style = static_cast<DWORD>(value);
            return old;
        case GWL_EXSTYLE:
            old = static_cast<LONG_PTR>(window->exStyle);
            window->exStyle = static_cast<DWORD>(value);
            return old;
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
}

LONG GetWindowLongW(HWND handle, int index) { return static_cast<LONG>(GetWindowLongPtrW(handle, index)); }

LONG SetWindowLongW(HWND handle, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(handle, index, value));
}

DWORD GetWindowThreadProcessId(HWND handle, LPDWORD processId) {
    int64_t bits = 0;
    DWORD threadId = 0;
    DWORD pid = 0;
    // On failure the caller's processId is left untouched and 0 is returned, which is no valid
    // thread id.
    if (!windowState(handle, &bits, &threadId, &pid)) return 0;
    if (processId) *processId = pid;
    return threadId;
}

int GetClassNameW(HWND handle, LPWSTR name, int size) {
    const std::shared_ptr<Window> window = windowOfThisProcess(handle);
    if (!window) return 0;
    if (name == nullptr || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return copyText(window->windowClass->name, name, size);
}

HWND GetParent(HWND handle) {
    const std::shared_ptr<Window> window = windowOfThisProcess(handle);
    if (!window) return nullptr;
    std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
    if (window->parent) return window->parent;
    return (window->style & WS_POPUP) ? window->owner : nullptr;
}

HWND GetWindow(HWND handle, UINT command) {
    const std::shared_ptr<Window> window = windowOfThisProcess(handle);
    if (!window) return nullptr;
    if (command == GW_OWNER) {
        std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
        return window->owner;
    }
    // GW_CHILD is the highest command handled, so this rejects everything beyond it; GW_OWNER has
    // already returned above.
    if (command > GW_CHILD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND parent = nullptr;
    {
        std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
        parent = window->parent;
    }
    // For GW_CHILD the list holds the window's own children, otherwise its siblings with itself
    // among them. A window without a parent gets the parentless windows of this process. With
    // siblings A, B, C, next of B is C, previous of B is A, and previous of A is null.
    const std::vector<std::shared_ptr<Window>> siblings =
        WindowTable::instance().childrenOf(command == GW_CHILD ? handle : parent);
    if (siblings.empty()) return nullptr;
    if (command == GW_CHILD || command == GW_HWNDFIRST) return siblings.front()->handle;
    if (command == GW_HWNDLAST) return siblings.back()->handle;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i]->handle != handle) continue;
        if (command == GW_HWNDNEXT) return i + 1 < siblings.size() ? siblings[i + 1]->handle : nullptr;
        return i > 0 ? siblings[i - 1]->handle : nullptr;
    }
    return nullptr;
}

BOOL SetWindowTextW(HWND handle, LPCWSTR text) {
    // Only windows of this process can be renamed. The change goes through WM_SETTEXT, so the
    // procedure may see or refuse it before DefWindowProcW stores the text.
    if (!windowOfThisProcess(handle)) return FALSE;
    return SendMessageW(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

namespace {
// The text a window of another process keeps, read without calling its procedure (as Windows
// reads another process's window text); false with the last error when there is no such window.
bool remoteWindowText(HWND handle, std::wstring& text) {
    const WindowTarget target = WindowTable::instance().resolve(handle);
    if (target.remotePid == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    const DWORD error = RemoteWindows::instance().text(static_cast<pid_t>(target.remotePid),
                                                       zplat::messages::windowNumber(handle), &text);
    // Set on success too, where it is 0, so a caller that gets a length of 0 can tell an empty
    // text from a failure.
    SetLastError(error);
    return error == 0;
}
}  // namespace

int GetWindowTextW(HWND handle, LPWSTR text, int size) {
    if (text == nullptr || size <= 0) return 0;
    // Terminated before anything can fail, so the caller holds an empty string rather than
    // leftovers when the window is gone.
    text[0] = L'\0';
    if (!WindowTable::instance().find(handle)) {
        std::wstring remote;
        if (!remoteWindowText(handle, remote)) return 0;
        return copyText(remote, text, size);
    }
    return static_cast<int>(
        SendMessageW(handle, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND handle) {
    if (!WindowTable::instance().find(handle)) {
        std::wstring remote;
        // The peer call has no separate length query, so the whole text is fetched just to be
        // measured.
        return remoteWindowText(handle, remote) ? static_cast<int>(remote.size()) : 0;
    }
    return static_cast<int>(SendMessageW(handle, WM_GETTEXTLENGTH, 0, 0));
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam) {
    if (callback == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WindowTable& table = WindowTable::instance();
    // All handles are gathered before the first callback, so a callback may create or destroy
    // windows without disturbing the walk. A handle may therefore name a window that has gone by
    // the time it is passed on.
    std::vector<HWND> handles;
    for (const std::shared_ptr<Window>& window : table.topLevelWindows()) handles.push_back(window->handle);
    const pid_t self = getpid();
    for (pid_t owner : table.numbers().owners()) {
        // This process's windows are already in the list; asking for them again would report them
        // twice.
        if (owner == self) continue;
        std::vector<uint32_t> numbers;
        // A process that ended or does not answer has no windows to tell of.
        if (RemoteWindows::instance().topLevelWindows(owner, &numbers) != 0) continue;
        for (uint32_t number : numbers)
            handles.push_back(zplat::messages::makeWindowHandle(static_cast<DWORD>(owner), number));
    }
    for (HWND handle : handles) {
        if (!callback(handle, lParam)) break;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// ---- visibility and state ----

BOOL ShowWindow(HWND handle, int command) {
    const WindowTarget target = WindowTable::instance().resolve(handle);
    if (target.local) {
        const std::shared_ptr<Window> window = target.local;
        DWORD error = 0;
        // The caller may be on any thread; runOnOwner brings the change to the owner, and the
        // lambda's shared_ptr keeps the window alive meanwhile. FALSE can mean either that the
        // window was hidden or that the call failed.
        const LRESULT result = runOnOwner(
            window, [window, command]() -> LRESULT { return showOnOwner(window, command); }, &error);
        if (error != 0) {
            SetLastError(error);
            return FALSE;
        }
        return result ? TRUE : FALSE;
    }
    if (target.remotePid != 0) {
        LRESULT wasVisible = 0;
        const DWORD error =
            RemoteWindows::instance().show(static_cast<pid_t>(target.remotePid),
                                           zplat::messages::windowNumber(handle), command, &wasVisible);
        if (error != 0) {
            SetLastError(error);
            return FALSE;
        }
        return wasVisible ? TRUE : FALSE;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

BOOL IsWindowVisible(HWND handle) {
    const std::shared_ptr<Window> local = WindowTable::instance().find(handle);
    if (local) {
        // Visible only when the window and all its parents are.
        WindowTable& table = WindowTable::instance();
        // The walk goes up one parent at a time and stops at the first hidden one, so a visible
        // button in a hidden dialog gives FALSE. The lock is released before each table.find. A
        // parent no longer in the table ends the walk as if it were the top.
        std::shared_ptr<Window> w = local;
        while (w) {
            HWND parent;
            {
                std::lock_guard<std::mutex> guard(table.lock());
                if (!(w->style & WS_VISIBLE)) return FALSE;
                parent = w->parent;
            }
            w = parent ? table.find(parent) : nullptr;
        }
        return TRUE;
    }
    int64_t bits = 0;
    return windowState(handle, &bits, nullptr, nullptr) && (bits & wire::kVisible) ? TRUE : FALSE;
}

BOOL IsIconic(HWND handle) {
    int64_t bits = 0;
    // A window that cannot be queried counts as not minimized; the reason is in the last error.
    // IsZoomed and IsWindowEnabled answer in the same way.
    return windowState(handle, &bits, nullptr, nullptr) && (bits & wire::kIconic) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND handle) {
    int64_t bits = 0;
    return windowState(handle, &bits, nullptr, nullptr) && (bits & wire::kZoomed) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND handle, BOOL enable) {
    const std::shared_ptr<Window> window = windowOfThisProcess(handle);
    if (!window) return FALSE;
    DWORD error = 0;
    const LRESULT wasDisabled = runOnOwner(
        window,
        [window, enable]() -> LRESULT {
            bool was;
            {
                std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
                was = (window->style & WS_DISABLED) != 0;
                if (enable)
                    window->style &= ~WS_DISABLED;
                else
                    window->style |= WS_DISABLED;
            }
            // Here was means disabled before and !enable means disabled now, so WM_ENABLE is sent
            // only on a change. Disabling an enabled window compares false with true and sends it;
            // disabling it twice does not. The negation also makes any nonzero BOOL count as true.
            if (was != !enable) callProcedure(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
            return was ? TRUE : FALSE;
        },
        &error);
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND handle) {
    int64_t bits = 0;
    return windowState(handle, &bits, nullptr, nullptr) && (bits & wire::kEnabled) ? TRUE : FALSE;
}

// ---- position ----

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL) {
    // The repaint argument is ignored. SWP_NOZORDER makes the null insertAfter meaningless, so the
    // topmost bit stays as it is.
    return SetWindowPos(handle, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    const std::shared_ptr<Window> window = windowOfThisProcess(handle);
    if (!window) return FALSE;
    DWORD error = 0;
    // The lambda copies every argument by value, as it may run on another thread. The messages
    // from placeOnOwner are sent there too.
    const LRESULT result = runOnOwner(
        window, [=]() -> LRESULT { return placeOnOwner(window, insertAfter, x, y, width, height, flags); },
        &error);
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    return result ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND handle, LPRECT rect) {
    if (handle == GetDesktopWindow() && rect != nullptr) {
        *rect = RECT{0, 0, kScreenWidth, kScreenHeight};
        return TRUE;
    }
    const std::shared_ptr<Window> window = windowOfThisProcess(handle);
    if (!window) return FALSE;
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WindowTable& table = WindowTable::instance();
    RECT r;
    HWND parent;
    {
        std::lock_guard<std::mutex> guard(table.lock());
        r = window->rect;
        parent = window->parent;
    }
    // A child's rectangle is stored relative to its parent, so each ancestor's corner is added on
    // the way up. A child at (10,5)-(60,25) in a parent at 100,200 gives (110,205)-(160,225).
    // Windows without a parent are already in screen coordinates.
    while (parent) {
        const std::shared_ptr<Window> p = table.find(parent);
        if (!p) break;
        std::lock_guard<std::mutex> guard(table.lock());
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
        parent = p->parent;
    }
    *rect = r;
    return TRUE;
}

BOOL ClientToScreen(HWND handle, LPPOINT point) {
    RECT r{};
    // The null test comes first, so GetWindowRect does not run for it and the error is set here;
    // for a bad handle GetWindowRect has set its own. The window's corner serves as the client
    // origin, since no border is kept apart.
    if (point == nullptr || !GetWindowRect(handle, &r)) {
        if (point == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    point->x += r.left;
    point->y += r.top;
    return TRUE;
}

BOOL ScreenToClient(HWND handle, LPPOINT point) {
    RECT r{};
    if (point == nullptr || !GetWindowRect(handle, &r)) {
        if (point == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    point->x -= r.left;
    point->y -= r.top;
    return TRUE;
}

BOOL GetClientRect(HWND handle, LPRECT rect) {
    if (handle == GetDesktopWindow() && rect != nullptr) {
        *rect = RECT{0, 0, kScreenWidth, kScreenHeight};
        return TRUE;
    }
    const std::shared_ptr<Window> window = windowOfThisProcess(handle);
    if (!window) return FALSE;
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
    *rect = RECT{0, 0, width(window->rect), height(window->rect)};
    return TRUE;
}

BOOL GetWindowInfo(HWND handle, PWINDOWINFO info) {
    const std::shared_ptr<Window> window = windowOfThisProcess(handle);
    if (!window) return FALSE;
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT screen{};
    // Called before taking the lock, because GetWindowRect takes it as well. The result is built
    // in a local and copied out at the end, so a failure leaves the caller's structure untouched.
    if (!GetWindowRect(handle, &screen)) return FALSE;
    WINDOWINFO result{};
    result.cbSize = sizeof(WINDOWINFO);
    result.rcWindow = screen;
    result.rcClient = screen;
    {
        std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
        result.dwStyle = window->style;
        result.dwExStyle = window->exStyle;
        result.atomWindowType = window->windowClass ? window->windowClass->atom : 0;
    }
    result.wCreatorVersion = 0x0400;
    *info = result;
    return TRUE;
}

// ---- dialog children and the keyboard focus ----

HWND GetDlgItem(HWND dialog, int id) {
    if (!windowOfThisProcess(dialog)) return nullptr;
    // Only direct children are searched, not grandchildren. When several share an id, the first in
    // the table's order is returned.
    for (const std::shared_ptr<Window>& child : WindowTable::instance().childrenOf(dialog)) {
        std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
        if (child->id == id) return child->handle;
    }
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

int GetDlgCtrlID(HWND window) { return static_cast<int>(GetWindowLongPtrW(window, GWLP_ID)); }

namespace {
// Each thread has its own focus. A handle is kept rather than a pointer, so it can outlast its
// window, and readers check it with IsWindow first.
thread_local HWND focusWindow = nullptr;
}  // namespace

HWND SetFocus(HWND window) {
    if (window != nullptr) {
        const std::shared_ptr<Window> target = windowOfThisProcess(window);
        if (!target) return nullptr;
        if (target->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    HWND old = focusWindow;
    // A destroyed window is treated as no focus at all, so it gets no WM_KILLFOCUS and is not
    // returned as the previous holder.
    if (old != nullptr && !IsWindow(old)) old = nullptr;
    if (old == window) return old;
    // Stored before the messages, so a handler that calls GetFocus already sees the new window.
    // The old window hears of the loss first, then the new one of the gain, each told the other's
    // handle. A null window simply takes the focus away.
    focusWindow = window;
    if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    if (focusWindow != nullptr && !IsWindow(focusWindow)) focusWindow = nullptr;
    return focusWindow;
}

namespace {
// Shared by all threads of the process, hence atomic. SetForegroundWindow only records the handle
// here and sends no messages.
std::atomic<HWND> foregroundWindow{nullptr};
}  // namespace

BOOL SetForegroundWindow(HWND handle) {
    if (!windowOfThisProcess(handle)) return FALSE;
    foregroundWindow.store(handle);
    return TRUE;
}

HWND GetForegroundWindow() {
    // Loaded once, so the handle that is checked is the one returned even if another thread sets a
    // new one in between.
    HWND window = foregroundWindow.load();
    return window != nullptr && IsWindow(window) ? window : nullptr;
}
