/*
 * Holds a plain string with a selection and an optional length limit, and turns events, messages
 * and attributes into edits of it. DoEvent hands characters and key presses to TxSendMessage,
 * which passes user input on to UserReplaceSel, userInsert or key and notifies when one of them
 * reports a change. SetText, SetSel and ReplaceSel work on the same string without notifying.
 * TxSendMessage refuses messages until DoInit has run, so keys arriving earlier have no effect.
 * Selection offsets count wchar_t units of the stored string.
 */
#include "platform/dui/RichEdit.h"

#include <algorithm>
#include <cwchar>

#include "platform/clipboard/Clipboard.h"
#include "platform/dui/AttributeValues.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/RenderEngine.h"
#include "platform/messages/Messages.h"

namespace DuiLib {

CRichEditUI::CRichEditUI() { SetKeyboardEnabled(true); }

LPCTSTR CRichEditUI::GetClass() const { return _T("RichEditUI"); }
LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("RichEdit")) == 0) return static_cast<CRichEditUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}
UINT CRichEditUI::GetControlFlags() const { return IsEnabled() ? 1u : 0u; }

CDuiString CRichEditUI::GetText() const { return m_text.c_str(); }

// A null pointer counts as empty text. The caret goes after the text that is left once the limit
// has cut it.
void CRichEditUI::SetText(LPCTSTR pstrText) {
    m_text = pstrText ? pstrText : L"";
    if (m_iLimit > 0 && static_cast<int>(m_text.size()) > m_iLimit) m_text.resize(m_iLimit);
    m_selStart = m_selEnd = static_cast<long>(m_text.size());
    Invalidate();
}

int CRichEditUI::GetTextLength() const { return static_cast<int>(m_text.size()); }

// Zero and negative values are both stored as 0, which the other methods read as no limit. Cutting
// the text can leave the selection past its end, so it is clamped at once.
void CRichEditUI::SetLimitText(int iChars) {
    m_iLimit = iChars > 0 ? iChars : 0;
    if (m_iLimit > 0 && static_cast<int>(m_text.size()) > m_iLimit) {
        m_text.resize(m_iLimit);
        clampSelection();
    }
}

// Has to follow a change that shortens the text without setting the selection itself: substr and
// replace throw when their start lies beyond the end of the string.
void CRichEditUI::clampSelection() {
    const long n = static_cast<long>(m_text.size());
    m_selStart = std::max(0L, std::min(m_selStart, n));
    m_selEnd = std::max(0L, std::min(m_selEnd, n));
}

// On a text of 5 characters, (0, -1) selects 0 to 5, (4, 2) is swapped to 2 to 4, and (9, 9) puts
// the caret at 5.
void CRichEditUI::SetSel(long nStartChar, long nEndChar) {
    const long n = static_cast<long>(m_text.size());
    if (nStartChar < 0) {
        // No selection: the caret at the end of what was selected.
        m_selStart = m_selEnd = std::max(m_selStart, m_selEnd);
    } else {
        if (nEndChar < 0 || nEndChar > n) nEndChar = n;
        m_selStart = std::min(nStartChar, n);
        m_selEnd = nEndChar;
        if (m_selEnd < m_selStart) std::swap(m_selStart, m_selEnd);
    }
    clampSelection();
    Invalidate();
}

void CRichEditUI::GetSel(long& nStartChar, long& nEndChar) const {
    nStartChar = m_selStart;
    nEndChar = m_selEnd;
}

CDuiString CRichEditUI::GetSelText() const { return m_text.substr(m_selStart, m_selEnd - m_selStart).c_str(); }

void CRichEditUI::ReplaceSel(LPCTSTR lpszNewText, bool) {
    std::wstring add = lpszNewText ? lpszNewText : L"";
    const long removed = m_selEnd - m_selStart;
    if (m_iLimit > 0) {
        // Room is what the limit leaves once the selected text is gone. With limit 5, text "abcd"
        // and 1 to 2 selected, room is 5 - (4 - 1) = 2, so "xyz" is cut to "xy" and the text
        // becomes "axycd" with the caret at 3.
        const long room = m_iLimit - (static_cast<long>(m_text.size()) - removed);
        if (room < static_cast<long>(add.size())) add.resize(std::max(0L, room));
    }
    m_text.replace(m_selStart, removed, add);
    m_selStart = m_selEnd = m_selStart + static_cast<long>(add.size());
    Invalidate();
}

// The read-only and enabled checks live here and not in ReplaceSel, so a program can still change
// a read-only control through ReplaceSel or EM_REPLACESEL. The result comes from comparing the
// text before and after: replacing "a" with "a" reports no change.
bool CRichEditUI::userInsert(const std::wstring& text) {
    if (m_bReadOnly || !IsEnabled()) return false;
    // A full text refuses an insertion at the caret, but with a selection the edit goes on, since
    // the removed characters make room.
    if (m_iLimit > 0 && m_selStart == m_selEnd && static_cast<int>(m_text.size()) >= m_iLimit) return false;
    const std::wstring before = m_text;
    ReplaceSel(text.c_str());
    return m_text != before;
}

// Handles caret movement and deletion. Returns true only when the text changed, which is the
// caller's cue to notify; moving the caret returns false.
bool CRichEditUI::key(UINT vk) {
    const long n = static_cast<long>(m_text.size());
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // With Shift held, m_selStart stays as the anchor and only m_selEnd moves, so m_selEnd can
    // come to lie before m_selStart. Without Shift both go to the new place.
    auto moveTo = [&](long at) {
        at = std::max(0L, std::min(at, n));
        if (shift)
            m_selEnd = at;
        else
            m_selStart = m_selEnd = at;
        Invalidate();
    };
    switch (vk) {
        case VK_LEFT:
            // Without Shift, an arrow key on a selection collapses it to the edge on that side
            // instead of stepping: with 2 to 5 selected, Left gives 2 and Right gives 5.
            moveTo(m_selStart == m_selEnd || shift ? m_selEnd - 1 : std::min(m_selStart, m_selEnd));
            return false;
        case VK_RIGHT:
            moveTo(m_selStart == m_selEnd || shift ? m_selEnd + 1 : std::max(m_selStart, m_selEnd));
            return false;
        case VK_HOME:
            moveTo(0);
            return false;
        case VK_END:
            moveTo(n);
            return false;
        case VK_BACK:
        case VK_DELETE: {
            if (m_bReadOnly || !IsEnabled()) return false;
            // The ends are sorted first because a selection extended to the left has its end
            // before its start.
            long from = std::min(m_selStart, m_selEnd), to = std::max(m_selStart, m_selEnd);
            // With no selection the range grows by one character, backwards for Backspace and
            // forwards for Delete. At the start or end of the text it stays empty and nothing is
            // changed.
            if (from == to) {
                if (vk == VK_BACK && from > 0) --from;
                if (vk == VK_DELETE && to < n) ++to;
            }
            if (from == to) return false;
            m_text.erase(from, to - from);
            m_selStart = m_selEnd = from;
            Invalidate();
            return true;
        }
        default:
            return false;
    }
}

void CRichEditUI::DoInit() {
    CControlUI::DoInit();
    m_bTextHost = true;
}

void CRichEditUI::UserReplaceSel(const std::wstring& text) {
    if (userInsert(text)) Notify(DUI_MSGTYPE_TEXTCHANGED);
}

// With line breaks allowed, "a\r\nb" becomes "a\rb"; without them the loop stops at the first
// break and gives "a". Tabs are dropped with the other control characters. A clipboard that starts
// with a break gives an empty string when breaks are not allowed.
std::wstring CRichEditUI::PasteText() const {
    const std::wstring clip = zplat::clipboardText();
    const bool lines = m_bWantReturn || m_bWantCtrlReturn;
    std::wstring text;
    for (size_t i = 0; i < clip.size(); ++i) {
        const wchar_t c = clip[i];
        if (c == L'\r' || c == L'\n') {
            if (!lines) break;
            if (c == L'\r' && i + 1 < clip.size() && clip[i + 1] == L'\n') ++i;
            text += L'\r';
        } else if (c >= 32 && c != 127) {
            text += c;
        }
    }
    return text;
}

// Returns S_OK for a message it handles, S_FALSE for an unknown one or before initialisation, and
// E_INVALIDARG when a range message has no structure. In that last case *plresult is left as it
// was.
HRESULT CRichEditUI::TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) {
    LRESULT result = 0;
    HRESULT hr = S_OK;
    if (!m_bTextHost) {
        if (plresult) *plresult = 0;
        return S_FALSE;
    }
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (msg) {
        case WM_CHAR: {
            const wchar_t c = static_cast<wchar_t>(wparam);
            // Enter and the other control characters are keys, not text.
            if (c >= 32 && c != 127) UserReplaceSel(std::wstring(1, c));
            break;
        }
        case WM_CUT:
        case WM_COPY:
            if (m_selStart != m_selEnd) {
                zplat::setClipboardText(GetSelText().str());
                // Cutting from a read-only or disabled control still copies; only the removal is
                // skipped.
                if (msg == WM_CUT && !m_bReadOnly && IsEnabled()) UserReplaceSel(L"");
            }
            break;
        case WM_PASTE:
            if (!m_bReadOnly && IsEnabled()) {
                const std::wstring text = PasteText();
                // An empty paste has to stop here, since replacing the selection with nothing
                // would delete it.
                if (!text.empty()) UserReplaceSel(text);
            }
            break;
        case WM_KEYDOWN:
            // The clipboard keys go through the messages they stand for, so a derived edit that
            // judges pasted text sees the paste.
            if ((ctrl && (wparam == 'V' || wparam == 'C' || wparam == 'X')) || (shift && wparam == VK_INSERT)) {
                const UINT clip = wparam == 'C' ? WM_COPY : wparam == 'X' ? WM_CUT : WM_PASTE;
                return TxSendMessage(clip, 0, 0, plresult);
            }
            // The line break is inserted here as a single "\r". The character message for Enter is
            // filtered out under WM_CHAR, so one key press does not insert two breaks.
            if (wparam == VK_RETURN) {
                if (ctrl ? m_bWantCtrlReturn : m_bWantReturn) {
                    if (userInsert(L"\r")) Notify(DUI_MSGTYPE_TEXTCHANGED);
                } else {
                    Notify(DUI_MSGTYPE_RETURN);
                }
            } else if (key(static_cast<UINT>(wparam))) {
                Notify(DUI_MSGTYPE_TEXTCHANGED);
            }
            break;
        case EM_SETSEL: SetSel(static_cast<long>(wparam), static_cast<long>(lparam)); break;
        case EM_EXSETSEL:
            if (lparam == 0) return E_INVALIDARG;
            SetSel(reinterpret_cast<CHARRANGE*>(lparam)->cpMin, reinterpret_cast<CHARRANGE*>(lparam)->cpMax);
            // The end as SetSel clamped it, not as it was asked for: cpMax of -1 on a text of 5
            // characters gives 5.
            result = m_selEnd;
            break;
        case EM_GETSEL:
            if (wparam) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(m_selStart);
            if (lparam) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(m_selEnd);
            // MAKELONG keeps 16 bits of each offset, so offsets above 65535 are complete only
            // through the two pointers.
            result = MAKELONG(m_selStart, m_selEnd);
            break;
        case EM_EXGETSEL:
            if (lparam == 0) return E_INVALIDARG;
            reinterpret_cast<CHARRANGE*>(lparam)->cpMin = m_selStart;
            reinterpret_cast<CHARRANGE*>(lparam)->cpMax = m_selEnd;
            break;
        // The two limit messages carry the count in different parameters, this one in wparam and
        // the extended one in lparam.
        case EM_LIMITTEXT: SetLimitText(static_cast<int>(wparam)); break;
        case EM_EXLIMITTEXT: SetLimitText(static_cast<int>(lparam)); break;
        case EM_REPLACESEL: ReplaceSel(reinterpret_cast<LPCTSTR>(lparam), wparam != 0); break;
        case WM_SETTEXT:
            SetText(reinterpret_cast<LPCTSTR>(lparam));
            result = TRUE;
            break;
        case WM_GETTEXTLENGTH: result = GetTextLength(); break;
        default: hr = S_FALSE; break;
    }
    if (plresult) *plresult = result;
    return hr;
}

// Characters and keys stop here and do not reach the container. Focus changes go on to it after a
// repaint, which is needed because PaintBorder draws differently with the focus.
void CRichEditUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_CHAR:
            TxSendMessage(WM_CHAR, event.chKey, event.lParam, nullptr);
            return;
        case UIEVENT_KEYDOWN:
            TxSendMessage(WM_KEYDOWN, event.chKey, event.lParam, nullptr);
            return;
        case UIEVENT_KEYUP:
            return;
        case UIEVENT_SETFOCUS:
        case UIEVENT_KILLFOCUS:
            Invalidate();
            break;
        default:
            break;
    }
    CContainerUI::DoEvent(event);
}

void CRichEditUI::SetTextColor(DWORD dwTextColor) {
    if (m_dwTextColor == dwTextColor) return;
    m_dwTextColor = dwTextColor;
    Invalidate();
}

// A number, colour or rectangle that does not parse leaves the former setting in place. The order
// of "text" and "maxchar" does not matter, as both SetText and SetLimitText cut to the limit.
void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    const std::wstring name = pstrName;
    int n;
    DWORD color;
    RECT rc;
    if (name == L"maxchar" || name == L"limit") {
        if (dui::parseInt(pstrValue, &n)) SetLimitText(n);
    } else if (name == L"wantreturn") {
        SetWantReturn(dui::parseBool(pstrValue));
    } else if (name == L"wantctrlreturn") {
        SetWantCtrlReturn(dui::parseBool(pstrValue));
    } else if (name == L"readonly") {
        SetReadOnly(dui::parseBool(pstrValue));
    } else if (name == L"textcolor") {
        if (dui::parseColor(pstrValue, &color)) SetTextColor(color);
    } else if (name == L"textpadding") {
        if (dui::parseRect(pstrValue, &rc)) m_rcTextPadding = rc;
    } else if (name == L"text") {
        SetText(pstrValue);
    } else {
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

void CRichEditUI::PaintText(HDC hDC) {
    if (m_text.empty()) return;
    RECT rc = InsetRect();
    rc.left += m_rcTextPadding.left;
    rc.top += m_rcTextPadding.top;
    rc.right -= m_rcTextPadding.right;
    rc.bottom -= m_rcTextPadding.bottom;
    // The breaks are changed in a copy, so the stored text keeps its "\r".
    std::wstring shown = m_text;
    std::replace(shown.begin(), shown.end(), L'\r', L'\n');
    CRenderEngine::DrawText(hDC, GetManager(), rc, shown.c_str(), m_dwTextColor, GetFont(), DT_WORDBREAK);
}

void CRichEditUI::PaintBorder(HDC hDC) {
    if (IsFocused() && GetFocusBorderColor() != 0) {
        // At least 1 wide, so the focus frame shows even on a control whose border size is 0. A
        // focus colour of 0 turns it off and the ordinary border is drawn.
        CRenderEngine::DrawRect(hDC, GetPos(), std::max(1, GetBorderSize()), GetAdjustColor(GetFocusBorderColor()));
        return;
    }
    CControlUI::PaintBorder(hDC);
}

}  // namespace DuiLib
