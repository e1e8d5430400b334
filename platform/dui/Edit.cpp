/*
 * Implements a single-line edit window class in plain code, together with the control that opens
 * such a window while it is being edited. Text, selection and settings live in a map keyed by
 * window handle, filled at WM_NCCREATE and erased at WM_NCDESTROY, and editProc works on them.
 * User edits pass through replaceSelection and changed; the resulting WM_COMMAND returns to
 * CEditWnd as OCM_COMMAND and ends in CEditUI::OnNativeTextChanged. CEditUI keeps its own text and
 * settings, which openNative hands to a new window and closeNative updates with the final text
 * before destroying it. Drawing is done by CEditUI::PaintText, as editProc has no painting case.
 */
#include "platform/dui/Edit.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

#include "platform/dui/AttributeValues.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/RenderEngine.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/win/LastError.h"

namespace {

// ---- the native "Edit" window ----

struct EditState {
    std::wstring text;
    size_t limit = 30000;  // the system's default for a single-line box
    // The selection is the range between selStart and selEnd, in either order, so readers take the
    // min and max of the two. Equal values mean a bare caret, and selEnd is the end the arrow keys
    // move from.
    size_t selStart = 0;
    size_t selEnd = 0;
    wchar_t passwordChar = 0;
    bool modified = false;
    int leftMargin = 0;
    int rightMargin = 0;
    HFONT font = nullptr;
};

// Guards the map itself, not the EditState values in it, which editProc reads and writes without
// the lock.
std::mutex statesLock;
std::map<HWND, EditState>& states() {
    // Allocated once and not freed, so windows destroyed during process exit still find a valid
    // map.
    static auto* all = new std::map<HWND, EditState>();
    return *all;
}

// The pointer stays usable after the lock is released because std::map nodes don't move when other
// windows are added or removed. It dies when WM_NCDESTROY erases the entry, so don't keep it
// across a call that may destroy the window.
EditState* stateOf(HWND hWnd) {
    std::lock_guard<std::mutex> guard(statesLock);
    auto it = states().find(hWnd);
    return it == states().end() ? nullptr : &it->second;
}

DWORD styleOf(HWND hWnd) { return static_cast<DWORD>(GetWindowLongW(hWnd, GWL_STYLE)); }

// A change the user made: the box counts as modified; the parent hears EN_UPDATE, then EN_CHANGE.
void changed(HWND hWnd) {
    // Takes the handle and looks the state up again instead of receiving a pointer. Callers return
    // right after this function without touching their own pointer, since a parent's handler may
    // have destroyed the window.
    if (EditState* s = stateOf(hWnd)) s->modified = true;
    HWND parent = GetParent(hWnd);
    if (parent == nullptr) return;
    const WORD id = static_cast<WORD>(GetWindowLongPtrW(hWnd, GWLP_ID));
    for (WORD code : {static_cast<WORD>(EN_UPDATE), static_cast<WORD>(EN_CHANGE)}) {
        // Checked before both sends: the parent's EN_UPDATE handler may destroy the box, and
        // EN_CHANGE must not then carry a dead handle.
        if (!IsWindow(hWnd)) return;
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hWnd));
    }
}

// Replaces the selection with the text as far as the limit lets it; true when something changed.
bool replaceSelection(EditState& s, const std::wstring& with, bool typed) {
    // With limit 5, text "abcd" and selection 1 to 3, two characters are kept. Pasting "wxyz"
    // would make 6, so it is cut to "wxy", giving "awxyd" with the caret at 4. The same four
    // characters with typed set would be refused and the text left alone.
    const size_t start = std::min(s.selStart, s.selEnd), end = std::max(s.selStart, s.selEnd);
    const size_t kept = s.text.size() - (end - start);
    std::wstring insert = with;
    if (typed && kept + insert.size() > s.limit) {
        // Typing past the limit is refused whole; pasted text is cut to what fits.
        return false;
    }
    // The inner test keeps the unsigned subtraction from wrapping when the kept text is already
    // longer than the limit, which can happen because WM_SETTEXT and WM_CREATE don't apply the
    // limit.
    if (kept + insert.size() > s.limit) insert.resize(s.limit > kept ? s.limit - kept : 0);
    // With nothing to insert and nothing selected the text stays as it was, so returning false
    // spares the parent a change notice.
    if (insert.empty() && start == end) return false;
    s.text.replace(start, end - start, insert);
    s.selStart = s.selEnd = start + insert.size();
    return true;
}

// Works in two stages: the first switch creates, fills and erases the window's state, and the
// second handles messages that need it. Messages that arrive before WM_NCCREATE or after
// WM_NCDESTROY find no state and go to DefWindowProcW.
LRESULT editProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: {
            std::lock_guard<std::mutex> guard(statesLock);
            states()[hWnd] = EditState{};
            return TRUE;
        }
        case WM_CREATE: {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            EditState* s = stateOf(hWnd);
            if (s && create && create->lpszName) {
                s->text = create->lpszName;
                s->selStart = s->selEnd = 0;
            }
            // A box created with ES_PASSWORD starts with an asterisk as its character;
            // EM_SETPASSWORDCHAR can replace it later.
            if (s && (create->style & ES_PASSWORD)) s->passwordChar = L'*';
            return 0;
        }
        case WM_NCDESTROY: {
            std::lock_guard<std::mutex> guard(statesLock);
            states().erase(hWnd);
            return 0;
        }
        default:
            break;
    }
    EditState* s = stateOf(hWnd);
    if (s == nullptr) return DefWindowProcW(hWnd, message, wParam, lParam);
    const bool readOnly = (styleOf(hWnd) & ES_READONLY) != 0;
    switch (message) {
        case WM_SETTEXT: {
            s->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
            // The old offsets could lie beyond the new text, so the caret goes back to the start.
            // No notice is sent from here, which lets a program set the text without looking like
            // a user.
            s->selStart = s->selEnd = 0;
            return TRUE;
        }
        case WM_GETTEXT: {
            if (wParam == 0 || lParam == 0) return 0;
            // wParam counts the terminator too. For "hello" and a wParam of 4, "hel" plus the
            // terminator is written and 3 is returned.
            const size_t n = std::min<size_t>(s->text.size(), static_cast<size_t>(wParam) - 1);
            std::wmemcpy(reinterpret_cast<LPWSTR>(lParam), s->text.data(), n);
            reinterpret_cast<LPWSTR>(lParam)[n] = L'\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(s->text.size());
        // Stores the limit for later insertions; text already in the box is not shortened.
        case EM_LIMITTEXT:
            // 0 means as much as the box can hold.
            s->limit = wParam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wParam);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(s->limit);
        case EM_SETSEL: {
            // Narrowing to int first turns a -1 that was passed through the wider unsigned WPARAM
            // back into -1.
            const long start = static_cast<long>(static_cast<int>(wParam));
            const long end = static_cast<long>(static_cast<int>(lParam));
            const size_t size = s->text.size();
            if (start < 0) {
                s->selStart = s->selEnd =
                    std::max(s->selStart, s->selEnd);  // deselect, caret at the end of it
                return 0;
            }
            // Both ends are clamped to the text. For "hello", (0, -1) selects 0 to 5 and (2, 99)
            // selects 2 to 5.
            s->selStart = std::min<size_t>(static_cast<size_t>(start), size);
            s->selEnd = end < 0 ? size : std::min<size_t>(static_cast<size_t>(end), size);
            return 0;
        }
        case EM_GETSEL: {
            // The two output pointers receive the full offsets, while the packed return value has
            // 16 bits for each and is capped at 0xFFFF.
            const DWORD start = static_cast<DWORD>(std::min(s->selStart, s->selEnd));
            const DWORD end = static_cast<DWORD>(std::max(s->selStart, s->selEnd));
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
            return MAKELONG(std::min<DWORD>(start, 0xFFFF), std::min<DWORD>(end, 0xFFFF));
        }
        case EM_REPLACESEL: {
            const std::wstring with = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
            // Passing false for typed makes an oversized replacement get cut to fit instead of
            // refused.
            if (replaceSelection(*s, with, false)) changed(hWnd);
            return 0;
        }
        case EM_SETREADONLY: {
            const DWORD style = styleOf(hWnd);
            SetWindowLongW(hWnd, GWL_STYLE,
                           static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
            return TRUE;
        }
        case EM_SETMODIFY:
            s->modified = wParam != 0;
            return 0;
        case EM_GETMODIFY:
            return s->modified ? TRUE : FALSE;
        case EM_SETMARGINS:
            if (wParam & EC_LEFTMARGIN) s->leftMargin = static_cast<short>(LOWORD(lParam));
            if (wParam & EC_RIGHTMARGIN) s->rightMargin = static_cast<short>(HIWORD(lParam));
            return 0;
        case EM_GETMARGINS:
            return MAKELONG(static_cast<WORD>(s->leftMargin), static_cast<WORD>(s->rightMargin));
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wParam);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s->font);
        case EM_SETPASSWORDCHAR:
            s->passwordChar = static_cast<wchar_t>(wParam);
            return 0;
        case EM_GETPASSWORDCHAR:
            return static_cast<LRESULT>(s->passwordChar);
        case WM_CHAR: {
            const wchar_t c = static_cast<wchar_t>(wParam);
            if (readOnly) return 0;
            if (c == L'\b') {
                // Without a selection, backspace first selects the character before the caret, so
                // one removal path serves both cases. At offset 0 there is nothing to remove.
                if (s->selStart == s->selEnd) {
                    if (s->selStart == 0) return 0;
                    s->selStart -= 1;
                }
                if (replaceSelection(*s, L"", true)) changed(hWnd);
                return 0;
            }
            if (c == 1) {  // Ctrl+A
                s->selStart = 0;
                s->selEnd = s->text.size();
                return 0;
            }
            if (c < 0x20) return 0;  // Enter, Tab, Escape and other controls type nothing here
            // The digit filter applies to typed characters; EM_REPLACESEL and WM_SETTEXT don't go
            // through it.
            if ((styleOf(hWnd) & ES_NUMBER) && (c < L'0' || c > L'9')) return 0;
            if (replaceSelection(*s, std::wstring(1, c), true)) changed(hWnd);
            return 0;
        }
        case WM_KEYDOWN: {
            // The arrow keys collapse the selection and step from selEnd. With 2 to 5 selected,
            // Left puts the caret at 4 and Right at 6, or at the end of a shorter text.
            const size_t caret = s->selEnd;
            switch (wParam) {
                case VK_DELETE:
                    if (readOnly) return 0;
                    // Mirrors backspace: a bare caret is widened over the next character, and at
                    // the end of the text nothing happens.
                    if (s->selStart == s->selEnd) {
                        if (s->selEnd >= s->text.size()) return 0;
                        s->selEnd += 1;
                    }
                    if (replaceSelection(*s, L"", true)) changed(hWnd);
                    return 0;
                case VK_LEFT:
                    s->selStart = s->selEnd = caret > 0 ? caret - 1 : 0;
                    return 0;
                case VK_RIGHT:
                    s->selStart = s->selEnd = std::min(caret + 1, s->text.size());
                    return 0;
                case VK_HOME:
                    s->selStart = s->selEnd = 0;
                    return 0;
                case VK_END:
                    s->selStart = s->selEnd = s->text.size();
                    return 0;
                default:
                    return 0;
            }
        }
        default:
            return DefWindowProcW(hWnd, message, wParam, lParam);
    }
}

}  // namespace

namespace dui {

void registerEditClass() {
    // The function-local static runs the registration once, even when several threads call in
    // together. Error 1410 counts as success too.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = editProc;
        wc.lpszClassName = WC_EDIT;
        return RegisterClassExW(&wc) != 0 || GetLastError() == 1410;
    }();
    (void)registered;
}

}  // namespace dui

namespace DuiLib {

// ---- CEditWnd ----

LPCTSTR CEditWnd::GetWindowClassName() const { return _T("EditWnd"); }
LPCTSTR CEditWnd::GetSuperClassName() const {
    // Registers before handing out the name, so the class exists by the time the caller creates a
    // window from it.
    dui::registerEditClass();
    return WC_EDIT;
}

// Opens the gate for EN_CHANGE in HandleMessage. openNative calls it last, so changes during setup
// don't reach the owner as user edits.
void CEditWnd::Init() { m_bInit = true; }

LRESULT CEditWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == OCM_COMMAND) {
        // EN_UPDATE and other codes are swallowed here; the owner hears once per edit, through
        // EN_CHANGE.
        if (HIWORD(wParam) == EN_CHANGE && m_bInit && m_pOwner) m_pOwner->OnNativeTextChanged(GetHWND());
        return 0;
    }
    if (uMsg == OCM_CTLCOLOREDIT) return 0;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// The window object ends its own life here. The owner must drop its pointer first, and nothing may
// use the object after this returns.
void CEditWnd::OnFinalMessage(HWND) {
    if (m_pOwner) m_pOwner->OnNativeClosed(this);
    delete this;
}

// ---- CEditUI ----

CEditUI::CEditUI() {
    dui::registerEditClass();
    SetTextPadding(RECT{4, 3, 4, 3});
    SetKeyboardEnabled(true);
}

// The native window holds a raw pointer to this control, so it has to go before the control does.
CEditUI::~CEditUI() { closeNative(); }

LPCTSTR CEditUI::GetClass() const { return _T("EditUI"); }

LPVOID CEditUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("Edit")) == 0) return static_cast<CEditUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}

UINT CEditUI::GetControlFlags() const { return IsEnabled() ? 1u : 0u; }

HWND CEditUI::GetNativeWindow() const { return m_pWindow ? m_pWindow->GetHWND() : nullptr; }

DWORD CEditUI::GetNativeStyle() const {
    // WS_VISIBLE is left out because openNative shows the window after its settings are in place.
    DWORD style = WS_CHILD | ES_AUTOHSCROLL;
    if (m_bPasswordMode) style |= ES_PASSWORD;
    if (m_bReadOnly) style |= ES_READONLY;
    if (m_bNumberOnly) style |= ES_NUMBER;
    return style;
}

// The control's rectangle less its text padding, shared by the native window and PaintText so both
// put the text in the same place. With the default padding, (10, 10, 110, 34) becomes (14, 13,
// 106, 31).
RECT CEditUI::nativeRect() const {
    const RECT& rc = ItemRect();
    const RECT pad = GetTextPadding();
    return RECT{rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
}

void CEditUI::openNative() {
    // Does nothing when a window is already open, so focus and click events may both call it.
    if (m_pWindow || !GetManager() || !GetManager()->GetPaintWindow() || !IsEnabled()) return;
    auto* window = new CEditWnd(this);
    const RECT r = nativeRect();
    // Set before Create, so code that calls back into the control during creation already sees the
    // window object.
    m_pWindow = window;
    if (!window->Create(GetManager()->GetPaintWindow(), CLabelUI::GetText(), GetNativeStyle(), 0, r)) {
        m_pWindow = nullptr;
        delete window;
        return;
    }
    HWND h = window->GetHWND();
    // The stored settings follow creation because the new window starts with its class defaults.
    // The default selection of 0 to -1 opens the box with its whole text selected.
    SendMessageW(h, EM_LIMITTEXT, m_uMaxChar, 0);
    if (m_bPasswordMode) SendMessageW(h, EM_SETPASSWORDCHAR, m_cPasswordChar, 0);
    SendMessageW(h, EM_SETSEL, static_cast<WPARAM>(m_nSelStart), static_cast<LPARAM>(m_nSelEnd));
    ::ShowWindow(h, SW_SHOW);
    window->Init();
}

void CEditUI::closeNative() {
    if (!m_pWindow) return;
    CEditWnd* window = m_pWindow;
    HWND h = window->GetHWND();
    if (h && IsWindow(h)) {
        // The text must be read before DestroyWindow, which erases the window's state. The buffer
        // has one extra place for the terminator, trimmed off afterwards.
        const int length = GetWindowTextLengthW(h);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        GetWindowTextW(h, &text[0], length + 1);
        text.resize(static_cast<size_t>(length));
        // Calls the base version on purpose: the control's own SetText would write the text
        // straight back into the window being closed.
        CLabelUI::SetText(text.c_str());
        DestroyWindow(h);  // OnFinalMessage deletes the window object and clears m_pWindow
    }
    // The window object may be deleted by now, so its address is compared but not followed. This
    // also clears the pointer when there was no live window to destroy.
    if (m_pWindow == window) m_pWindow = nullptr;
}

void CEditUI::OnNativeTextChanged(HWND hWnd) {
    const int length = GetWindowTextLengthW(hWnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(hWnd, &text[0], length + 1);
    text.resize(static_cast<size_t>(length));
    CLabelUI::SetText(text.c_str());
    // Sent after the control's copy is updated, so a listener that asks for the text gets the new
    // one.
    Notify(DUI_MSGTYPE_TEXTCHANGED);
}

void CEditUI::OnNativeClosed(CEditWnd* pWindow) {
    // The comparison keeps a late message from an old window from clearing the pointer to a newer
    // one.
    if (m_pWindow == pWindow) m_pWindow = nullptr;
}

void CEditUI::SetEnabled(bool bEnable) {
    CLabelUI::SetEnabled(bEnable);
    // Enabling again does not reopen the window; the next focus or click does.
    if (!bEnable) closeNative();
}

void CEditUI::SetText(LPCTSTR pstrText) {
    CLabelUI::SetText(pstrText);
    if (HWND h = GetNativeWindow()) SetWindowTextW(h, pstrText ? pstrText : L"");
}

void CEditUI::SetMaxChar(UINT uMax) {
    m_uMaxChar = uMax;
    if (HWND h = GetNativeWindow()) SendMessageW(h, EM_LIMITTEXT, m_uMaxChar, 0);
}
UINT CEditUI::GetMaxChar() const { return m_uMaxChar; }

// Like the other setters, stores the value for the next openNative and also passes it to a window
// that is open now.
void CEditUI::SetReadOnly(bool bReadOnly) {
    m_bReadOnly = bReadOnly;
    if (HWND h = GetNativeWindow()) SendMessageW(h, EM_SETREADONLY, bReadOnly ? TRUE : FALSE, 0);
    Invalidate();
}
bool CEditUI::IsReadOnly() const { return m_bReadOnly; }

void CEditUI::SetPasswordMode(bool bPasswordMode) {
    m_bPasswordMode = bPasswordMode;
    if (HWND h = GetNativeWindow())
        SendMessageW(h, EM_SETPASSWORDCHAR, bPasswordMode ? m_cPasswordChar : 0, 0);
    Invalidate();
}
bool CEditUI::IsPasswordMode() const { return m_bPasswordMode; }

void CEditUI::SetPasswordChar(TCHAR cPasswordChar) {
    m_cPasswordChar = cPasswordChar;
    if (HWND h = GetNativeWindow())
        if (m_bPasswordMode) SendMessageW(h, EM_SETPASSWORDCHAR, m_cPasswordChar, 0);
    Invalidate();
}
TCHAR CEditUI::GetPasswordChar() const { return m_cPasswordChar; }

void CEditUI::SetNumberOnly(bool bNumberOnly) {
    m_bNumberOnly = bNumberOnly;
    if (HWND h = GetNativeWindow()) {
        const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
        // The style bit is rewritten directly; editProc reads the style on WM_CHAR, so the change
        // counts from the next character on.
        SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(bNumberOnly ? style | ES_NUMBER : style & ~ES_NUMBER));
    }
}
bool CEditUI::IsNumberOnly() const { return m_bNumberOnly; }

void CEditUI::SetNativeEditBkColor(DWORD dwBkColor) { m_dwEditBkColor = dwBkColor; }
DWORD CEditUI::GetNativeEditBkColor() const { return m_dwEditBkColor; }

// The stored range is used again whenever a window opens; a selection the user makes is not read
// back into it.
void CEditUI::SetSel(long nStartChar, long nEndChar) {
    m_nSelStart = nStartChar;
    m_nSelEnd = nEndChar;
    if (HWND h = GetNativeWindow())
        SendMessageW(h, EM_SETSEL, static_cast<WPARAM>(nStartChar), static_cast<LPARAM>(nEndChar));
}
void CEditUI::SetSelAll() { SetSel(0, -1); }

void CEditUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // The base goes first because nativeRect works from the control's updated rectangle.
    CLabelUI::SetPos(rc, bNeedInvalidate);
    if (HWND h = GetNativeWindow()) {
        const RECT r = nativeRect();
        MoveWindow(h, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
}

void CEditUI::SetVisible(bool bVisible) {
    CLabelUI::SetVisible(bVisible);
    // Asks IsVisible() instead of trusting the argument, so what counts is the state the control
    // ends up in.
    if (!IsVisible()) closeNative();
}

void CEditUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            CLabelUI::DoEvent(event);
            openNative();
            return;
        case UIEVENT_KILLFOCUS:
            // Closing first puts the final text into the control before the base class handles the
            // loss of focus.
            closeNative();
            CLabelUI::DoEvent(event);
            return;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            // The manager has focused the control already; a click on a focused one reopens a
            // window that was closed by other means.
            if (IsEnabled() && IsFocused()) openNative();
            return;
        case UIEVENT_KEYDOWN:
            if (event.chKey == VK_RETURN) {
                Notify(DUI_MSGTYPE_RETURN);
                return;
            }
            if (HWND h = GetNativeWindow()) SendMessageW(h, WM_KEYDOWN, event.wParam, event.lParam);
            return;
        case UIEVENT_CHAR:
            // Enter has been reported from the key-down case, so its character is dropped here.
            if (event.chKey == L'\r' || event.chKey == L'\n') return;
            if (HWND h = GetNativeWindow()) SendMessageW(h, WM_CHAR, event.chKey, event.lParam);
            return;
        case UIEVENT_KEYUP:
            return;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    const std::wstring name = pstrName;
    int n;
    DWORD color;
    if (name == L"maxchar") {
        // A negative or unreadable number leaves the old limit in place; 0 is accepted and means
        // practically unlimited.
        if (dui::parseInt(pstrValue, &n) && n >= 0) SetMaxChar(static_cast<UINT>(n));
    } else if (name == L"readonly") {
        SetReadOnly(dui::parseBool(pstrValue));
    } else if (name == L"password") {
        SetPasswordMode(dui::parseBool(pstrValue));
    } else if (name == L"passwordchar") {
        if (*pstrValue) SetPasswordChar(*pstrValue);
    } else if (name == L"numberonly") {
        SetNumberOnly(dui::parseBool(pstrValue));
    } else if (name == L"nativebkcolor") {
        if (dui::parseColor(pstrValue, &color)) SetNativeEditBkColor(color);
    } else {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

void CEditUI::PaintText(HDC hDC) {
    // What the box holds now, the password shown as its characters.
    std::wstring text = CLabelUI::GetText().str();  // the text held, whatever a derived box answers
    if (HWND h = GetNativeWindow()) {
        const int length = GetWindowTextLengthW(h);
        text.assign(static_cast<size_t>(length) + 1, L'\0');
        GetWindowTextW(h, &text[0], length + 1);
        text.resize(static_cast<size_t>(length));
    }
    // Masks the local copy, one password character per character of text, so "abc" is drawn as
    // "***" and the stored text is untouched.
    if (m_bPasswordMode) text.assign(text.size(), m_cPasswordChar);
    const RECT r = nativeRect();
    const DWORD color = IsEnabled() ? GetTextColor() : GetDisabledTextColor();
    RECT place = r;
    CRenderEngine::DrawText(hDC, GetManager(), place, text.c_str(), GetAdjustColor(color), GetFont(),
                            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

}  // namespace DuiLib
