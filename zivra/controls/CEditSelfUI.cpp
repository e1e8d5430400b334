/*
 * Implements a text field that paints itself and puts a native edit box over its text area only
 * while it has the focus. Gaining the focus opens the box with the control's text, font and
 * limits; each change in the box is copied back to the control and reported. Losing the focus
 * makes the box close itself by a posted message, and its final message clears the control's
 * pointer and deletes the window object. Control and box point at each other, so the order of
 * clearing and destroying matters at both ends.
 */
#include "zivra/controls/CEditSelfUI.h"
#include "platform/dui/Brush.h"

#include <cwchar>
#include <string>

#include "platform/dui/AttributeValues.h"
#include "platform/dui/Bitmap.h"
#include "platform/dui/RenderEngine.h"
#include "platform/messages/Cursor.h"
#include "zivra/controls/TextFit.h"

using namespace DuiLib;

namespace Vessa {

namespace {

// Marks "no native background chosen". A "nativebkcolor" of FFFFFFFF has this same value and so
// counts as none, while FFFFFF is stored as 0x00FFFFFF and is used.
constexpr DWORD kNoColor = 0xFFFFFFFF;
constexpr DWORD kDefaultTextColor = 0xFF000000;
constexpr DWORD kDefaultDisabledTextColor = 0xFFA7A6AA;
constexpr int kHeightExtra = 6;

// Both bounds are exclusive: they only mark the ends of the mouse range and are no events
// themselves.
bool isMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

// The text the box holds now.
std::wstring windowText(HWND h) {
    // The buffer has one place more for the terminator, which the call writes and the final resize
    // cuts off: three characters need four places and give a string of length 3.
    const int length = GetWindowTextLengthW(h);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(h, &text[0], length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// 0xAARRGGBB as a Windows colour value (0x00BBGGRR).
COLORREF windowsColor(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

}  // namespace

// ---- the native box ----

LPCTSTR CEditSelfWnd::GetWindowClassName() const { return _T("EditWnd"); }

// The edit class is registered before its name is handed out, because the box's own window class
// is derived from it.
LPCTSTR CEditSelfWnd::GetSuperClassName() const {
    dui::registerEditClass();
    return WC_EDIT;
}

// Takes the padding off the control's rectangle and centres one line of text in what is left. With
// top 0, bottom 30, paddings of 3 and a font height of 16, the room is 3 to 27 and the box gets 7
// to 23. Without a font, or with one as tall as the room or taller, the padded rectangle stays as
// it is.
RECT CEditSelfWnd::calcPos() const {
    const RECT& item = owner_->GetPos();
    const RECT pad = owner_->GetTextPadding();
    RECT rc{item.left + pad.left, item.top + pad.top, item.right - pad.right, item.bottom - pad.bottom};
    CPaintManagerUI* manager = owner_->GetManager();
    TFontInfo* font = manager ? manager->GetFontInfo(owner_->GetFont()) : nullptr;
    if (font == nullptr && manager) font = manager->GetDefaultFontInfo();
    const LONG height = font ? font->tm.tmHeight : 0;
    if (height > 0 && height < rc.bottom - rc.top) {
        rc.top += ((rc.bottom - rc.top) - height) / 2;
        rc.bottom = rc.top + height;
    }
    return rc;
}

// Creates the box and copies the control's settings into it. The control must have a manager with
// a paint window, which openWindow checks beforehand. False means that no window was made.
bool CEditSelfWnd::Init() {
    CPaintManagerUI* manager = owner_->GetManager();
    DWORD style = WS_CHILD | ES_AUTOHSCROLL;
    if (owner_->passwordMode_) style |= ES_PASSWORD;
    if (!Create(manager->GetPaintWindow(), nullptr, style, 0, calcPos())) return false;
    HWND h = GetHWND();

    // The control's own font is used only when the manager knows it, else the default one, the
    // same choice calcPos makes for the height.
    HFONT font = nullptr;
    if (owner_->GetFont() >= 0 && manager->GetFontInfo(owner_->GetFont()) != nullptr)
        font = manager->GetFont(owner_->GetFont());
    if (font == nullptr && manager->GetDefaultFontInfo() != nullptr) font = manager->GetDefaultFontInfo()->hFont;
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageW(h, EM_LIMITTEXT, owner_->maxChar_, 0);
    if (owner_->passwordMode_) SendMessageW(h, EM_SETPASSWORDCHAR, owner_->passwordChar_, 0);
    // Setting the text raises a change message. initialized_ is still false here, so HandleMessage
    // does not report the initial text as an edit.
    SetWindowTextW(h, owner_->GetText());
    SendMessageW(h, EM_SETMODIFY, FALSE, 0);
    SendMessageW(h, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
    EnableWindow(h, owner_->IsEnabled() ? TRUE : FALSE);
    SendMessageW(h, EM_SETREADONLY, owner_->readOnly_ ? TRUE : FALSE, 0);
    SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) |
                                                   owner_->windowStyles_));
    ::ShowWindow(h, SW_SHOWNOACTIVATE);
    initialized_ = true;
    return true;
}

LRESULT CEditSelfWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_KILLFOCUS: {
            // The edit class handles the loss of focus first. The close is posted, not sent, so
            // the window and this object outlive the message being handled.
            const LRESULT result = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
            PostMessage(WM_CLOSE);
            return result;
        }
        case WM_KEYDOWN:
            // Return is reported to the page and kept from the edit class.
            if (wParam == VK_RETURN && owner_ && owner_->GetManager()) {
                owner_->GetManager()->SendNotify(owner_, DUI_MSGTYPE_RETURN);
                return 0;
            }
            break;
        case OCM_COMMAND:
            // The parent window reflects the box's notifications back to it as these messages, so
            // the box can act on its own changes.
            if (HIWORD(wParam) == EN_CHANGE && initialized_) {
                OnEditChanged();
            } else if (HIWORD(wParam) == EN_UPDATE && owner_) {
                // The box's text is drawn by its owner here: the owner repaints.
                owner_->Invalidate();
            }
            return 0;
        case OCM_CTLCOLOREDIT:
        case OCM_CTLCOLORSTATIC: {
            if (owner_ == nullptr || owner_->nativeBkColor_ == kNoColor) return 0;
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            // The text colour swaps its byte order on the way: 0xFF102030 becomes 0x00302010, and
            // the alpha byte is lost.
            SetTextColor(dc, windowsColor(owner_->GetTextColor()));
            // The brush is made once per box and must live as long as Windows may paint with it;
            // OnFinalMessage deletes it. A colour set while the box is open therefore shows only
            // once a brush already made is gone, with the next box.
            if (bkBrush_ == nullptr) bkBrush_ = CreateSolidBrush(windowsColor(owner_->nativeBkColor_));
            return reinterpret_cast<LRESULT>(bkBrush_);
        }
        default:
            break;
    }
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CEditSelfWnd::OnEditChanged() {
    if (owner_ == nullptr) return;
    // Calls the label's SetText directly. The control's own version would write the text back into
    // the box and raise the same change again.
    owner_->CLabelUI::SetText(windowText(GetHWND()).c_str());
    if (CPaintManagerUI* manager = owner_->GetManager()) manager->SendNotify(owner_, DUI_MSGTYPE_TEXTCHANGED);
}

void CEditSelfWnd::OnFinalMessage(HWND) {
    if (owner_) owner_->Invalidate();
    if (bkBrush_) DeleteObject(bkBrush_);
    bkBrush_ = nullptr;
    // The pointer is cleared only when it still names this box; the control's destructor has
    // already emptied it. Nothing may touch the object after the delete that follows.
    if (owner_ && owner_->editWindow_ == this) owner_->editWindow_ = nullptr;
    delete this;
}

// ---- the control ----

CEditSelfUI::CEditSelfUI() {
    SetTextPadding(RECT{4, 3, 4, 3});
    SetBkColor(0xFFFFFFFF);
    // A press focuses it (the library's labels take no focus).
    SetKeyboardEnabled(true);
}

CEditSelfUI::~CEditSelfUI() {
    if (editWindow_ == nullptr) return;
    CEditSelfWnd* window = editWindow_;
    // Emptied before the window goes, so messages sent during the destruction no longer find a box
    // through the control. DestroyWindow finishes before it returns, so the box never outlives the
    // owner it points at.
    editWindow_ = nullptr;
    HWND h = window->GetHWND();
    if (h && IsWindow(h)) DestroyWindow(h);  // its last message deletes the window object
}

LPCTSTR CEditSelfUI::GetClass() const { return _T("EditUI"); }

LPVOID CEditSelfUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("Edit")) == 0) return this;
    return CLabelUI::GetInterface(pstrName);
}

UINT CEditSelfUI::GetControlFlags() const { return IsEnabled() ? 3u : 0u; }

void CEditSelfUI::SetText(LPCTSTR pstrText) {
    CLabelUI::SetText(pstrText);
    // With the box open this also raises its change message, so the page gets a text change
    // notification for text set by code; with the box closed it gets none from here.
    if (HWND h = nativeWindow()) SetWindowTextW(h, pstrText ? pstrText : L"");
    Invalidate();
}

void CEditSelfUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CLabelUI::SetPos(rc, bNeedInvalidate);
    if (editWindow_ == nullptr) return;
    const RECT r = editWindow_->calcPos();
    // The flags keep a mere layout change from reordering windows or activating the box.
    SetWindowPos(editWindow_->GetHWND(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CEditSelfUI::dropFocusWhileHidden() {
    // Dropping the focus is what closes the box: the control gets its kill focus event and passes
    // it on. Without this the native window would stay on screen over a hidden control.
    if (!IsVisible() && editWindow_ != nullptr && GetManager()) GetManager()->SetFocus(nullptr);
}

void CEditSelfUI::SetVisible(bool bVisible) {
    CLabelUI::SetVisible(bVisible);
    dropFocusWhileHidden();
}

void CEditSelfUI::SetInternVisible(bool bVisible) {
    CLabelUI::SetInternVisible(bVisible);
    dropFocusWhileHidden();
}

void CEditSelfUI::SetEnabled(bool bEnable) {
    CLabelUI::SetEnabled(bEnable);
    // The leave event is ignored while the control is disabled, so a hot state left here would
    // still be set after enabling it again.
    if (!IsEnabled()) buttonState_ = 0;
}

void CEditSelfUI::openWindow() {
    if (editWindow_ != nullptr || GetManager() == nullptr || GetManager()->GetPaintWindow() == nullptr) return;
    auto* window = new CEditSelfWnd(this);
    // Stored before Init, so that a window which dies during creation finds itself here and clears
    // the pointer. The failure branch uses that to tell whether the object is already deleted.
    editWindow_ = window;
    if (!window->Init()) {
        // A window that was never made got no last message, which would have cleared editWindow_.
        if (editWindow_ == window) delete window;
        editWindow_ = nullptr;
    }
}

void CEditSelfUI::selectAll() {
    HWND h = nativeWindow();
    if (h == nullptr) return;
    const int length = GetWindowTextLengthW(h);
    SendMessageW(h, EM_SETSEL, 0, length == 0 ? 1 : length);
}

void CEditSelfUI::DoEvent(TEventUI& event) {
    // With the mouse switched off, mouse events go to the parent; focus and keyboard events are
    // still handled below.
    if (!IsMouseEnabled() && isMouseEvent(event.Type)) {
        if (GetParent() != nullptr)
            GetParent()->DoEvent(event);
        else
            CLabelUI::DoEvent(event);
        return;
    }
    const bool enabled = IsEnabled();
    switch (event.Type) {
        case UIEVENT_SETCURSOR:
            if (!enabled) break;
            ::SetCursor(::LoadCursorW(nullptr, IDC_IBEAM));
            return;
        case UIEVENT_WINDOWSIZE:
            if (editWindow_ != nullptr && GetManager()) GetManager()->SetFocusNeeded(this);
            break;
        case UIEVENT_SCROLLWHEEL:
            // While the box is open the wheel is swallowed and does not reach the label's
            // handling.
            if (editWindow_ != nullptr) return;
            break;
        case UIEVENT_SETFOCUS:
            if (!enabled) break;
            // The label's handler runs first and records the focus; the box is opened only if none
            // is there yet.
            CLabelUI::DoEvent(event);
            if (editWindow_ == nullptr) {
                openWindow();
                Invalidate();
            }
            return;
        case UIEVENT_KILLFOCUS:
            if (!enabled) break;
            CLabelUI::DoEvent(event);
            // The box held the keyboard while the control had the focus; the focus going
            // elsewhere takes the keyboard from it, which closes it.
            if (HWND h = nativeWindow()) SendMessageW(h, WM_KILLFOCUS, 0, 0);
            Invalidate();
            return;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_RBUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (!enabled) break;
            if (GetManager()) GetManager()->ReleaseCapture();
            // A focused control can be without a box, since the box closes whenever it loses the
            // keyboard. It is opened again here, and its text is selected if the press was inside;
            // a box that is already open has its text selected at once.
            if (IsFocused() && editWindow_ == nullptr) {
                openWindow();
                if (pointInside(GetPos(), event.ptMouse)) selectAll();
            } else if (editWindow_ != nullptr) {
                selectAll();
            }
            return;
        case UIEVENT_MOUSEMOVE:
        case UIEVENT_BUTTONUP:
        case UIEVENT_CONTEXTMENU:
            return;
        case UIEVENT_MOUSEENTER:
            if (!enabled) break;
            buttonState_ |= UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            if (!enabled) break;
            buttonState_ &= ~UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_KEYDOWN:
        case UIEVENT_CHAR:
            // The keys the window hands the focused control belong to the box that holds the
            // keyboard.
            if (HWND h = nativeWindow()) {
                // A character travels in chKey, a key code in wParam. A Return forwarded this way
                // ends in the box's own key handling and is reported from there.
                SendMessageW(h, event.Type == UIEVENT_CHAR ? WM_CHAR : WM_KEYDOWN,
                             event.Type == UIEVENT_CHAR ? static_cast<WPARAM>(event.chKey) : event.wParam,
                             event.lParam);
                return;
            }
            break;
        case UIEVENT_KEYUP:
            if (nativeWindow()) return;
            break;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

void CEditSelfUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    const std::wstring name = pstrName;
    // Only the exact text "true" switches an option on; "True" and "1" switch it off.
    const bool on = std::wcscmp(pstrValue, L"true") == 0;
    if (name == L"readonly") {
        const bool changed = readOnly_ != on;
        readOnly_ = on;
        if (HWND h = nativeWindow()) SendMessageW(h, EM_SETREADONLY, on ? TRUE : FALSE, 0);
        if (changed) Invalidate();
    } else if (name == L"numberonly") {
        // Kept for the next box: Init adds these style bits at creation, and a box already open is
        // not changed.
        if (on)
            windowStyles_ |= ES_NUMBER;
        else
            windowStyles_ &= ~ES_NUMBER;
    } else if (name == L"password") {
        const bool changed = passwordMode_ != on;
        // The painted text changes at once, but an open box keeps its mode, as the password style
        // is chosen in Init.
        passwordMode_ = on;
        if (changed) Invalidate();
    } else if (name == L"maxchar") {
        // Text without digits gives 0, which the native box takes as its largest limit, not as "no
        // text". The limit holds for typing, not for text set by code.
        maxChar_ = static_cast<UINT>(std::wcstoul(pstrValue, nullptr, 10));
        if (HWND h = nativeWindow()) SendMessageW(h, EM_LIMITTEXT, maxChar_, 0);
    } else if (name == L"normalimage" || name == L"hotimage" || name == L"focusedimage" || name == L"disabledimage") {
        (name == L"normalimage"    ? normalImage_
         : name == L"hotimage"     ? hotImage_
         : name == L"focusedimage" ? focusedImage_
                                   : disabledImage_) = pstrValue;
        Invalidate();
    } else if (name == L"nativebkcolor") {
        const wchar_t* digits = pstrValue[0] == L'#' ? pstrValue + 1 : pstrValue;
        nativeBkColor_ = static_cast<DWORD>(std::wcstoul(digits, nullptr, 16));
    } else {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

SIZE CEditSelfUI::EstimateSize(SIZE szAvailable) {
    // A fixed height is left to the label. Otherwise the height follows the font: 16 pixels of
    // text give 22.
    if (GetFixedHeight() != 0 || GetManager() == nullptr) return CLabelUI::EstimateSize(szAvailable);
    TFontInfo* font = GetManager()->GetFontInfo(GetFont());
    if (font == nullptr) font = GetManager()->GetDefaultFontInfo();
    return SIZE{GetFixedWidth(), (font ? font->tm.tmHeight : 0) + kHeightExtra};
}

void CEditSelfUI::PaintStatusImage(HDC hDC) {
    // Focus and disabled bits are worked out afresh at every paint, while the hot bit is kept by
    // the enter and leave events.
    if (IsFocused())
        buttonState_ |= UISTATE_FOCUSED;
    else
        buttonState_ &= ~UISTATE_FOCUSED;
    if (!IsEnabled())
        buttonState_ |= UISTATE_DISABLED;
    else
        buttonState_ &= ~UISTATE_DISABLED;
    // The state's image when it is set and draws (one that does not is dropped), else the normal one.
    auto drawn = [&](CDuiString& image) {
        if (image.IsEmpty()) return false;
        if (DrawImage(hDC, image)) return true;
        image.Empty();
        return false;
    };
    // Disabled comes before focused, and focused before hot. A focused control under the mouse
    // that has no focused image gets the normal image, not the hot one.
    if (buttonState_ & UISTATE_DISABLED) {
        if (drawn(disabledImage_)) return;
    } else if (buttonState_ & UISTATE_FOCUSED) {
        if (drawn(focusedImage_)) return;
    } else if (buttonState_ & UISTATE_HOT) {
        if (drawn(hotImage_)) return;
    }
    drawn(normalImage_);
}

void CEditSelfUI::PaintText(HDC hDC) {
    // A colour of 0 counts as not set and is replaced by the default.
    const DWORD textColor = GetTextColor() ? GetTextColor() : kDefaultTextColor;
    const DWORD disabledColor = GetDisabledTextColor() ? GetDisabledTextColor() : kDefaultDisabledTextColor;
    std::wstring text = GetText().str();
    if (text.empty()) return;
    // Each character is replaced by the password character, so the length stays visible but the
    // text does not.
    if (passwordMode_) text.assign(text.size(), passwordChar_);
    const RECT& item = GetPos();
    const RECT pad = GetTextPadding();
    RECT rc{item.left + pad.left, item.top + pad.top, item.right - pad.right, item.bottom - pad.bottom};
    CRenderEngine::DrawText(hDC, GetManager(), rc, text.c_str(), GetAdjustColor(IsEnabled() ? textColor : disabledColor),
                            GetFont(), GetTextStyle() | DT_SINGLELINE);
}

}  // namespace Vessa
