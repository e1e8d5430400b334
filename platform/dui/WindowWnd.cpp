/*
 * Ties platform windows to C++ objects and runs modal loops over them. Create passes the object as
 * the creation parameter, the static procedures keep it in the window's GWLP_USERDATA from
 * WM_NCCREATE on, and later messages go to the virtual HandleMessage, whose default hands them to
 * m_OldWndProc. At WM_NCDESTROY the link is cut and OnFinalMessage comes last, since it may delete
 * the object. ShowModal lends the object a pointer to a local result, which __WndProc fills at
 * WM_CLOSE. Notifications take a separate path: NotifyPump walks a chain of static maps. The modal
 * hook is shared by the whole process behind one lock.
 */
#include "platform/dui/WindowWnd.h"

#include "platform/dui/Desktop.h"

#include <algorithm>
#include <cwchar>
#include <mutex>

#include "platform/dui/PaintManager.h"
#include "platform/win/LastError.h"

namespace {
std::mutex modalHookLock;
std::function<void(DuiLib::CWindowWnd&, const std::wstring&)>& modalHook() {
    // The function object is never deleted, so the reference stays good while other statics are
    // destroyed at exit. Callers hold modalHookLock.
    static auto* hook = new std::function<void(DuiLib::CWindowWnd&, const std::wstring&)>();
    return *hook;
}
}  // namespace

namespace dui {
void setModalHook(std::function<void(DuiLib::CWindowWnd& window, const std::wstring& className)> hook) {
    std::lock_guard<std::mutex> guard(modalHookLock);
    modalHook() = std::move(hook);
}
}  // namespace dui

namespace DuiLib {

namespace {
}  // namespace

// ---- CNotifyPump ----

const DUI_MSGMAP_ENTRY CNotifyPump::_messageEntries[] = {
    {_T(""), _T(""), DuiSig_end, nullptr},
};

const DUI_MSGMAP CNotifyPump::messageMap = {&CNotifyPump::_GetBaseMessageMap,
                                            &CNotifyPump::_messageEntries[0]};

const DUI_MSGMAP* CNotifyPump::_GetBaseMessageMap() { return nullptr; }

const DUI_MSGMAP* CNotifyPump::GetMessageMap() const { return &CNotifyPump::messageMap; }

// Starts at the map the virtual GetMessageMap returns and goes on through its bases, so a derived
// class's entry wins over a base's. Within one map the order decides: an entry without a control
// name takes the message before a named one placed after it. A match whose signature is not
// DuiSig_vn, or that has no function, does not end the search.
bool CNotifyPump::NotifyPump(TNotifyUI& msg) {
    // Without a sender the name is empty, and only entries that ask for no control name can match.
    const CDuiString sender = msg.pSender ? msg.pSender->GetName() : CDuiString();
    for (const DUI_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const DUI_MSGMAP_ENTRY* entry = map->lpEntries; entry && entry->nSig != DuiSig_end; ++entry) {
            if (entry->sMsgType == nullptr || msg.sType != entry->sMsgType) continue;
            if (entry->sCtrlName != nullptr && entry->sCtrlName[0] != L'\0' && sender != entry->sCtrlName)
                continue;
            if (entry->nSig == DuiSig_vn && entry->pfn) {
                entry->pfn(this, msg);
                return true;
            }
        }
    }
    return false;
}

// ---- CWindowWnd ----

CWindowWnd::CWindowWnd() : m_OldWndProc(DefWindowProcW) {}

CWindowWnd::~CWindowWnd() = default;

HWND CWindowWnd::GetHWND() const { return m_hWnd; }
CWindowWnd::operator HWND() const { return m_hWnd; }

LPCTSTR CWindowWnd::GetSuperClassName() const { return nullptr; }
UINT CWindowWnd::GetClassStyle() const { return 0; }

bool CWindowWnd::RegisterWindowClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = GetClassStyle();
    wc.lpfnWndProc = CWindowWnd::__WndProc;
    wc.hInstance = CPaintManagerUI::GetInstance();
    wc.lpszClassName = GetWindowClassName();
    const ATOM atom = RegisterClassExW(&wc);
    // A class registered by an earlier window of the same name counts as success, so a second
    // window can be created.
    return atom != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CWindowWnd::RegisterSuperclass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(nullptr, GetSuperClassName(), &wc)) return false;
    // Each object needs the superclass's procedure for its own forwarding, so this is set even
    // when the class turns out to be registered already.
    m_OldWndProc = wc.lpfnWndProc;
    wc.lpfnWndProc = CWindowWnd::__ControlProc;
    wc.hInstance = CPaintManagerUI::GetInstance();
    wc.lpszClassName = GetWindowClassName();
    wc.lpszMenuName = nullptr;
    const ATOM atom = RegisterClassExW(&wc);
    return atom != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                        HMENU hMenu) {
    // Edges become origin and size: {10, 20, 110, 70} gives 100 x 50 at (10, 20).
    return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left,
                  rc.bottom - rc.top, hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y,
                        int cx, int cy, HMENU hMenu) {
    if (GetSuperClassName() != nullptr && !RegisterSuperclass()) return nullptr;
    if (GetSuperClassName() == nullptr && !RegisterWindowClass()) return nullptr;
    // m_hWnd is set at WM_NCCREATE and cleared at WM_NCDESTROY; a window that fails its creation
    // may already have deleted this object, so nothing of it is touched afterwards.
    return CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy, hwndParent,
                           hMenu, CPaintManagerUI::GetInstance(), this);
}

HWND CWindowWnd::Subclass(HWND hWnd) {
    if (!IsWindow(hWnd)) return nullptr;
    // The swap returns the procedure in use until now, which HandleMessage then forwards to. Until
    // the user data is set below, __ControlProc finds no object and falls back to DefWindowProcW.
    m_OldWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CWindowWnd::__ControlProc)));
    if (m_OldWndProc == nullptr) return nullptr;
    m_bSubclassed = true;
    m_hWnd = hWnd;
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return m_hWnd;
}

void CWindowWnd::Unsubclass() {
    if (!m_bSubclassed || !IsWindow(m_hWnd)) return;
    SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_OldWndProc));
    m_OldWndProc = DefWindowProcW;
    m_bSubclassed = false;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
    if (!IsWindow(m_hWnd)) return;
    ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
    // The handle is copied because the object may be deleted inside the loop; from then on the
    // loop works with locals.
    const HWND self = m_hWnd;
    if (!IsWindow(self)) return 0;
    UINT result = 0;
    m_pModalResult = &result;
    const HWND owner = GetWindow(self, GW_OWNER);
    ::ShowWindow(self, SW_SHOWNORMAL);
    if (owner) EnableWindow(owner, FALSE);
    {
        std::function<void(CWindowWnd&, const std::wstring&)> hook;
        {
            std::lock_guard<std::mutex> guard(modalHookLock);
            hook = modalHook();
        }
        // The hook runs on a copy, outside the lock, so it may call setModalHook or open another
        // modal window without a deadlock.
        if (hook) hook(*this, GetWindowClassName() ? GetWindowClassName() : L"");
    }
    MSG msg{};
    bool quit = false;
    while (IsWindow(self)) {
        // With nothing queued, pending paints are done before GetMessageW blocks.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) CPaintManagerUI::PaintPendingWindows();
        const BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        if (r == 0) {
            quit = true;
            break;
        }
        if (r == -1) break;
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (owner) EnableWindow(owner, TRUE);
    // The object may be gone with its window (a dialog that deletes itself at its end); only a
    // window that still exists is told that its loop is over.
    if (IsWindow(self) && GetWindowLongPtrW(self, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
        m_pModalResult = nullptr;
    if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
    return result;
}

void CWindowWnd::Close(UINT nRet) {
    if (!IsWindow(m_hWnd)) return;
    PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nRet), 0);
}

void CWindowWnd::CenterWindow() {
    if (!IsWindow(m_hWnd)) return;
    RECT window{};
    GetWindowRect(m_hWnd, &window);
    // The desktop's work area (the X screen, or the scripted desktop, without its task bar).
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT area = work;
    const HWND owner = GetWindow(m_hWnd, GW_OWNER);
    if (owner && IsWindow(owner)) GetWindowRect(owner, &area);
    const int w = window.right - window.left;
    const int h = window.bottom - window.top;
    // An owner from 100 to 900 and a window 300 wide give 100 + (800 - 300) / 2 = 350.
    int x = area.left + (area.right - area.left - w) / 2;
    int y = area.top + (area.bottom - area.top - h) / 2;
    // The window stays on the screen.
    x = std::max(work.left, std::min(x, work.right - w));
    // The lower bound is applied last, so a window larger than the work area keeps its top left
    // corner in view: height 1200 in 0 to 1080 gives min(y, -120), then 0.
    y = std::max(work.top, std::min(y, work.bottom - h));
    SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT) {}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    RECT rc{};
    if (!GetClientRect(m_hWnd, &rc)) return;
    if (cx != -1) rc.right = cx;
    if (cy != -1) rc.bottom = cy;
    SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER | SWP_NOMOVE);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
}

// Neither procedure touches the object after this call, so an override may delete it. By default
// the object outlives its window.
void CWindowWnd::OnFinalMessage(HWND) {}

LRESULT CWindowWnd::__WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* self = nullptr;
    if (uMsg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        self = static_cast<CWindowWnd*>(create->lpCreateParams);
        if (self) {
            self->m_hWnd = hWnd;
            SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    } else {
        self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
        if (uMsg == WM_NCDESTROY && self) {
            // The old procedure is called first, while m_OldWndProc still holds it: Unsubclass
            // resets that field to DefWindowProcW.
            const LRESULT result = CallWindowProcW(self->m_OldWndProc, hWnd, uMsg, wParam, lParam);
            SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
            if (self->m_bSubclassed) self->Unsubclass();
            self->m_hWnd = nullptr;
            self->m_pModalResult = nullptr;
            self->OnFinalMessage(hWnd);
            return result;
        }
    }
    if (self == nullptr) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    // The code is stored before HandleMessage, because handling WM_CLOSE may destroy the window
    // and the object with it.
    if (uMsg == WM_CLOSE && self->m_pModalResult) *self->m_pModalResult = static_cast<UINT>(wParam);
    return self->HandleMessage(uMsg, wParam, lParam);
}

// The procedure of superclassed and subclassed windows. A superclassed window gets its object at
// WM_NCCREATE; a subclassed one existed before, and Subclass has stored the object.
LRESULT CWindowWnd::__ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* self = nullptr;
    if (uMsg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        self = static_cast<CWindowWnd*>(create->lpCreateParams);
        if (self) {
            self->m_hWnd = hWnd;
            SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    } else {
        self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
        if (uMsg == WM_NCDESTROY && self) {
            const LRESULT result = CallWindowProcW(self->m_OldWndProc, hWnd, uMsg, wParam, lParam);
            if (self->m_bSubclassed) self->Unsubclass();
            SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
            self->m_hWnd = nullptr;
            self->m_pModalResult = nullptr;
            self->OnFinalMessage(hWnd);
            return result;
        }
    }
    if (self == nullptr) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    return self->HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib
