/*
 * Keeps tray icons and tooltips as records in process-wide tables that other code can query.
 * CNotifyIconUI adds, updates and removes its icon record; injectTrayClick posts a click to the
 * icon's window, where the control's message filter turns it into a notification and perhaps a
 * menu. Tooltip windows use a registered class whose procedure stores the tools and the tracked
 * state that tooltipShown reads. Each table has its own mutex.
 */
#include "platform/dui/Shell.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>

#include "platform/dui/PaintManager.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"

namespace {

// Guards trayTable and nextTrayId. It is not recursive, so trayIcons, injectTrayClick and
// RemoveIcon must not be called while it is held.
std::mutex trayLock;
std::vector<dui::TrayIconRecord>& trayTable() {
    // Allocated once and not deleted, so the table is still there for objects destroyed late at
    // program exit.
    static auto* table = new std::vector<dui::TrayIconRecord>();
    return *table;
}
UINT nextTrayId = 1;

// Call with trayLock held and drop the pointer before releasing it: adding or erasing a record can
// move the others in the vector.
dui::TrayIconRecord* findTray(HWND window, UINT id) {
    for (auto& r : trayTable())
        if (r.window == window && r.id == id) return &r;
    return nullptr;
}

// ---- the tooltip window ----

struct Tool {
    // The owner and the id together identify a tool within one tooltip window.
    HWND owner;
    UINT_PTR id;
    UINT flags;
    RECT rect;
    std::wstring text;
};

// The active tool is remembered by its key and not by its text, so a text updated while the tip is
// active is what tooltipShown returns.
struct TooltipState {
    std::vector<Tool> tools;
    bool active = false;
    UINT_PTR activeId = 0;
    HWND activeOwner = nullptr;
    POINT where{};
};

std::mutex tipLock;
std::map<HWND, TooltipState>& tipTable() {
    static auto* table = new std::map<HWND, TooltipState>();
    return *table;
}

std::wstring textOf(const TOOLINFOW* info) {
    // LPSTR_TEXTCALLBACK and resource ids are not offered: only real strings are kept.
    if (info->lpszText == nullptr || reinterpret_cast<UINT_PTR>(info->lpszText) < 0x10000) return L"";
    return info->lpszText;
}

LRESULT tooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only meaningful for the tool messages and TTM_TRACKACTIVATE. Other messages carry something
    // else in lParam, so it must not be dereferenced for them.
    const auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
    switch (msg) {
        case TTM_ADDTOOLW:
        case TTM_SETTOOLINFOW:
        case TTM_UPDATETIPTEXTW:
        case TTM_DELTOOLW: {
            if (info == nullptr) return FALSE;
            std::lock_guard<std::mutex> guard(tipLock);
            TooltipState& state = tipTable()[hwnd];
            auto it = std::find_if(state.tools.begin(), state.tools.end(),
                                   [&](const Tool& t) { return t.owner == info->hwnd && t.id == info->uId; });
            if (msg == TTM_DELTOOLW) {
                if (it != state.tools.end()) state.tools.erase(it);
                return 0;
            }
            // Only TTM_ADDTOOLW creates a tool; the other messages ignore an unknown one. Adding a
            // tool that exists updates it, so no key appears twice.
            if (it == state.tools.end()) {
                if (msg != TTM_ADDTOOLW) return 0;
                state.tools.push_back(Tool{info->hwnd, info->uId, info->uFlags, info->rect, textOf(info)});
                return TRUE;
            }
            // A text update leaves the flags and the rectangle alone.
            if (msg != TTM_UPDATETIPTEXTW) {
                it->flags = info->uFlags;
                it->rect = info->rect;
            }
            it->text = textOf(info);
            return TRUE;
        }
        case TTM_TRACKACTIVATE: {
            std::lock_guard<std::mutex> guard(tipLock);
            TooltipState& state = tipTable()[hwnd];
            // Activation needs a tool as well as a nonzero wParam. When a tool is given it is
            // recorded even while deactivating.
            state.active = wParam != 0 && info != nullptr;
            if (info) {
                state.activeOwner = info->hwnd;
                state.activeId = info->uId;
            }
            return 0;
        }
        case TTM_TRACKPOSITION: {
            std::lock_guard<std::mutex> guard(tipLock);
            // The casts to short keep the sign of screen coordinates left of or above the primary
            // monitor: a low word of 0xFFF6 is -10, not 65526.
            tipTable()[hwnd].where = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            return 0;
        }
        case TTM_SETMAXTIPWIDTH:
            return 0;
        case WM_DESTROY: {
            std::lock_guard<std::mutex> guard(tipLock);
            // Drops the state with the window, as the system may give the same handle value to a
            // later one.
            tipTable().erase(hwnd);
            break;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

namespace dui {

// Returns a copy, so the caller can read it without the lock.
std::vector<TrayIconRecord> trayIcons() {
    std::lock_guard<std::mutex> guard(trayLock);
    return trayTable();
}

// A null window picks the icon added last and ignores id; otherwise both must match. The message
// is posted after the lock is released and handled later by the window's thread, so true means
// queued, not handled.
bool injectTrayClick(TrayClick kind, HWND window, UINT id) {
    HWND target = nullptr;
    UINT targetId = 0;
    {
        std::lock_guard<std::mutex> guard(trayLock);
        for (auto it = trayTable().rbegin(); it != trayTable().rend(); ++it) {
            if (window != nullptr && (it->window != window || it->id != id)) continue;
            target = it->window;
            targetId = it->id;
            break;
        }
    }
    if (target == nullptr) return false;
    return PostMessageW(target, DUI_WM_TRAYICON, targetId, static_cast<LPARAM>(kind)) != FALSE;
}

// May be called repeatedly and from several threads; the class is registered on the first call.
void registerTooltipClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = tooltipProc;
        wc.lpszClassName = TOOLTIPS_CLASSW;
        RegisterClassExW(&wc);
    });
}

// An active tip whose tool has been deleted counts as not shown. Both output pointers are optional
// and are written only when the result is true.
bool tooltipShown(HWND tooltip, std::wstring* text, POINT* where) {
    std::lock_guard<std::mutex> guard(tipLock);
    auto it = tipTable().find(tooltip);
    if (it == tipTable().end() || !it->second.active) return false;
    const TooltipState& state = it->second;
    for (const Tool& t : state.tools) {
        if (t.owner != state.activeOwner || t.id != state.activeId) continue;
        if (text) *text = t.text;
        if (where) *where = state.where;
        return true;
    }
    return false;
}

}  // namespace dui

namespace DuiLib {

CNotifyIconUI::CNotifyIconUI() {
    std::lock_guard<std::mutex> guard(trayLock);
    // The counter is shared by all icons, which lets RemoveIcon find its record by id alone.
    m_uId = nextTrayId++;
}

CNotifyIconUI::~CNotifyIconUI() {
    RemoveIcon();
    if (m_pFiltered) m_pFiltered->RemoveMessageFilter(this);
}

LPCTSTR CNotifyIconUI::GetClass() const { return _T("NotifyIconUI"); }
LPVOID CNotifyIconUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("NotifyIcon")) == 0) return static_cast<CNotifyIconUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

void CNotifyIconUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // Leaving a manager, also for none, removes the icon and the filter from it, so that manager
    // holds no pointer to this control afterwards.
    if (m_pFiltered && m_pFiltered != pManager) {
        RemoveIcon();
        m_pFiltered->RemoveMessageFilter(this);
        m_pFiltered = nullptr;
    }
    CControlUI::SetManager(pManager, pParent, bInit);
    // Without bInit the filter is not added, and the control then gets no tray messages from this
    // manager. The comparison keeps a repeated call from adding it twice.
    if (pManager && m_pFiltered != pManager && bInit) {
        pManager->AddMessageFilter(this);
        m_pFiltered = pManager;
    }
    // The icon takes no room in the window.
    SetVisible(false);
}

bool CNotifyIconUI::SetNotifyIcon(LPCTSTR pstrIconFile, LPCTSTR pstrTip) {
    if (GetManager() == nullptr) return false;
    m_sIcon = pstrIconFile ? pstrIconFile : L"";
    // A null tip keeps the one set before, and the control's tooltip fills in when there is none.
    if (pstrTip)
        m_sTip = pstrTip;
    else if (m_sTip.IsEmpty())
        m_sTip = GetToolTip();
    std::lock_guard<std::mutex> guard(trayLock);
    HWND window = GetManager()->GetPaintWindow();
    // A second call changes the existing record in place, so its balloons and its count of
    // reinitialisations are kept.
    if (dui::TrayIconRecord* r = findTray(window, m_uId)) {
        r->iconFile = m_sIcon.str();
        r->tip = m_sTip.str();
    } else {
        trayTable().push_back(dui::TrayIconRecord{window, m_uId, m_sIcon.str(), m_sTip.str(), {}, 0, {}});
    }
    m_bShown = true;
    return true;
}

bool CNotifyIconUI::ShowBalloon(LPCTSTR pstrTitle, LPCTSTR pstrText, UINT) {
    return ShowBalloon(0u, pstrTitle, pstrText);
}

bool CNotifyIconUI::ShowBalloon(UINT uType, LPCTSTR pstrTitle, LPCTSTR pstrText) {
    if (!m_bShown || GetManager() == nullptr) return false;
    std::lock_guard<std::mutex> guard(trayLock);
    dui::TrayIconRecord* r = findTray(GetManager()->GetPaintWindow(), m_uId);
    if (r == nullptr) return false;
    r->balloons.emplace_back(pstrTitle ? pstrTitle : L"", pstrText ? pstrText : L"");
    // One type is pushed for each balloon, so the same index in both lists belongs together. Types
    // above 3 are stored as 0.
    r->balloonTypes.push_back(uType <= 3 ? uType : 0);
    return true;
}

// Only counts the request in the record; the icon and the tip stay as they are. Fails when the
// icon is not shown.
bool CNotifyIconUI::ReInit() {
    if (!m_bShown || GetManager() == nullptr) return false;
    std::lock_guard<std::mutex> guard(trayLock);
    dui::TrayIconRecord* r = findTray(GetManager()->GetPaintWindow(), m_uId);
    if (r == nullptr) return false;
    ++r->reInits;
    return true;
}

// A repeated call does nothing. Neither the manager nor the window is needed, so the destructor
// and SetManager can call it at any point.
void CNotifyIconUI::RemoveIcon() {
    if (!m_bShown) return;
    m_bShown = false;
    std::lock_guard<std::mutex> guard(trayLock);
    auto& table = trayTable();
    table.erase(std::remove_if(table.begin(), table.end(), [&](const dui::TrayIconRecord& r) { return r.id == m_uId; }),
                table.end());
}

LRESULT CNotifyIconUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (uMsg == WM_DESTROY) RemoveIcon();  // the shell drops the icons of a window that goes
    // The click of another icon in the same window returns with bHandled untouched, which leaves
    // it to that icon's filter.
    if (uMsg != DUI_WM_TRAYICON || wParam != m_uId) return 0;
    bHandled = true;
    // The message is already marked as handled, so a click that was posted before the icon was
    // removed is swallowed without a notification.
    if (!m_bShown || lParam < 0 || lParam > 3) return 0;
    Notify(DUI_MSGTYPE_NOTIFYICONEVENT, 0, lParam);
    // The menu follows the notification, so a listener hears of the right click before the menu
    // runs.
    if (lParam == static_cast<LPARAM>(dui::TrayClick::RightClick) && IsContextMenuUsed()) {
        TEventUI event{};
        event.Type = UIEVENT_CONTEXTMENU;
        event.pSender = this;
        runContextMenu(event);
    }
    return 0;
}

// The two checkbox titles are only stored and do not reach the base class; the rest goes on to it,
// including "menufile", which it must see before the menu is turned on.
void CNotifyIconUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && pstrValue && std::wcscmp(pstrName, L"checkboxtitleresource") == 0) {
        m_sCheckboxTitleResource = pstrValue;
        return;
    }
    if (pstrName && pstrValue && std::wcscmp(pstrName, L"checkboxtitlesystem") == 0) {
        m_sCheckboxTitleSystem = pstrValue;
        return;
    }
    CControlUI::SetAttribute(pstrName, pstrValue);
    // A tray icon's menu is its right click: a menu file alone turns it on.
    if (pstrName && pstrValue && std::wcscmp(pstrName, L"menufile") == 0) SetContextMenuUsed(true);
}

}  // namespace DuiLib
