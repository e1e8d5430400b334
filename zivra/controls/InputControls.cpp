/*
 * Paints and drives four skin controls. The left option stores its own colours, icons and font as
 * attributes and picks among them by state in its paint overrides. The search box holds the
 * placeholder and the user's text in the same edit text, so showingPlaceholder must be kept in
 * step with it as focus comes and goes. The link text filters mouse events before the library sees
 * them, and the user photo is drawn with an overlay on top.
 */
#include "zivra/controls/InputControls.h"

#include <cwchar>
#include <cwctype>

#include "platform/dui/GdiPlus.h"
#include "platform/dui/RenderEngine.h"
#include "platform/messages/Cursor.h"

using namespace DuiLib;

namespace {

constexpr DWORD kBlack = 0xFF000000;
constexpr DWORD kGrey = 0xFF999999;

// Compares without regard to case. The loop ends at the first difference or at the end of either
// name, and the last test holds only if both ended: "bkimage" against "bkimages" compares the
// terminator with "s" and fails. Only a may be null.
bool sameName(LPCTSTR a, const wchar_t* b) {
    if (a == nullptr) return false;
    for (; *a && *b; ++a, ++b)
        if (std::towlower(*a) != std::towlower(*b)) return false;
    return *a == *b;
}

// Reads "#FF3366CC" or "FF3366CC" as 0xFF3366CC. Text without hex digits gives 0, which the paint
// methods take as no colour. The value must not be null.
DWORD hexColor(LPCTSTR value) {
    if (*value == L'#') ++value;
    return static_cast<DWORD>(std::wcstoul(value, nullptr, 16));
}

}  // namespace

// ---- the left option ----

void CLeftOptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // A std::wstring cannot be built from a null pointer, so this test has to come first.
    if (pstrName == nullptr || pstrValue == nullptr) return;
    const std::wstring name = pstrName;
    // Finds the field that the attribute sets, or null. The names are matched in their exact case,
    // and those found here never reach COptionUI, so the paint methods below must use these
    // fields.
    DWORD* colour = name == L"hottextcolor"         ? &hotTextColor_
                    : name == L"bkcolor"            ? &bkColor_
                    : name == L"hotbkcolor"         ? &hotBkColor_
                    : name == L"selectedbkcolor"    ? &selectedBkColor_
                    : name == L"normalblockcolor"   ? &normalBlockColor_
                    : name == L"hotblockcolor"      ? &hotBlockColor_
                    : name == L"selectedblockcolor" ? &selectedBlockColor_
                                                    : nullptr;
    CDuiString* image = name == L"normaliconimage"     ? &normalIconImage_
                        : name == L"hoticonimage"      ? &hotIconImage_
                        : name == L"selectediconimage" ? &selectedIconImage_
                                                       : nullptr;
    if (colour != nullptr) {
        *colour = hexColor(pstrValue);
    } else if (image != nullptr) {
        *image = pstrValue;
    } else if (name == L"blockwidth") {
        // Reads leading digits only: "4px" gives 4, and text without a number gives 0, which draws
        // no block.
        blockWidth_ = static_cast<int>(std::wcstol(pstrValue, nullptr, 10));
    } else if (name == L"selectedfont") {
        selectedFont_ = static_cast<int>(std::wcstol(pstrValue, nullptr, 10));
    } else {
        COptionUI::SetAttribute(pstrName, pstrValue);
        return;
    }
    Invalidate();
}

void CLeftOptionUI::PaintBkColor(HDC hDC) {
    // The option shows no pressed look.
    ButtonState() &= ~UISTATE_PUSHED;
    const bool selected = IsSelected();
    const bool hot = (ButtonState() & UISTATE_HOT) != 0;
    // Selection wins over the mouse, so a selected option looks the same with the pointer on it. A
    // state whose colour is 0 draws nothing; it does not fall back to the normal colour.
    const DWORD background = selected ? selectedBkColor_ : hot ? hotBkColor_ : bkColor_;
    const DWORD block = selected ? selectedBlockColor_ : hot ? hotBlockColor_ : normalBlockColor_;
    const RECT& rc = GetPos();
    if (background != 0) CRenderEngine::DrawColor(hDC, rc, GetAdjustColor(background));
    // The block is a strip along the right edge, drawn after the background so that it stays
    // visible: for an option from 0 to 200 and a width of 4 it covers 196 to 200.
    if (blockWidth_ > 0 && block != 0)
        CRenderEngine::DrawColor(hDC, RECT{rc.right - blockWidth_, rc.top, rc.right, rc.bottom}, GetAdjustColor(block));
}

void CLeftOptionUI::PaintBkImage(HDC hDC) {
    // A reference, because the field itself is emptied below when its image cannot be drawn; later
    // paints then skip it until the attribute is set again.
    CDuiString& image = IsSelected() ? selectedIconImage_
                        : (ButtonState() & UISTATE_HOT) ? hotIconImage_
                                                        : normalIconImage_;
    if (!image.IsEmpty() && !DrawImage(hDC, image)) image.Empty();
}

// Empty on purpose, together with PaintBorder: the look comes from the colours, block and icon
// above, and the library's status images and border are not drawn.
void CLeftOptionUI::PaintStatusImage(HDC) {}
void CLeftOptionUI::PaintBorder(HDC) {}

void CLeftOptionUI::PaintText(HDC hDC) {
    const bool selected = IsSelected();
    const bool hot = (ButtonState() & UISTATE_HOT) != 0;
    // The normal state needs none of the special colours or fonts, so the button's own text
    // painting does the work.
    if (!selected && !hot) {
        CButtonUI::PaintText(hDC);
        return;
    }
    DWORD colour = GetTextColor();
    int font = GetFont();
    // A selected option switches font and, if one is set, colour; a hot one changes its colour
    // alone. Without a special colour the normal text colour stays.
    if (selected) {
        if (GetSelectedTextColor() != 0) colour = GetSelectedTextColor();
        font = selectedFont_;
    } else if (hotTextColor_ != 0) {
        colour = hotTextColor_;
    }
    const CDuiString text = GetText();
    if (text.IsEmpty()) return;
    const RECT& item = GetPos();
    const RECT pad = GetTextPadding();
    // The padding shrinks the rectangle on each side: an option from 10 to 110 with padding 8 left
    // and 4 right leaves 18 to 106 for the text.
    RECT rc{item.left + pad.left, item.top + pad.top, item.right - pad.right, item.bottom - pad.bottom};
    if (IsShowHtml()) {
        int links = 0;
        CRenderEngine::DrawHtmlText(hDC, GetManager(), rc, text, GetAdjustColor(colour), nullptr, nullptr, links,
                                    GetTextStyle());
    } else {
        CRenderEngine::DrawText(hDC, GetManager(), rc, text, GetAdjustColor(colour), font, GetTextStyle());
    }
}

namespace Vessa {

// ---- the search box ----

const wchar_t* const kSearchFrameNormal = L"file='..\\Image\\ic_input.png' source='0,0,40,30' corner='5,5,5,5'";
// The same picture as the normal frame, cut 40 pixels lower; the corner sizes match so that the
// frame keeps its shape when the two are swapped.
const wchar_t* const kSearchFrameActive = L"file='..\\Image\\ic_input.png' source='0,40,40,70' corner='5,5,5,5'";

CSearchTxtUI::CSearchTxtUI() { showPlaceholder(); }

// Callers see an empty text while the placeholder is shown. Code in this class that needs the real
// content calls CEditUI::GetText instead.
CDuiString CSearchTxtUI::GetText() const {
    if (showingPlaceholder) return CDuiString();
    return CEditUI::GetText();
}

// Changes text and colour only; the flag is left to the callers.
void CSearchTxtUI::showPlaceholder() {
    CEditUI::SetText(placeholder.c_str());
    SetTextColor(kGrey);
}

void CSearchTxtUI::resetSearchText() { showPlaceholder(); }

void CSearchTxtUI::setSearchText(const std::wstring& text) {
    if (!text.empty()) {
        CEditUI::SetText(text.c_str());
        SetTextColor(kBlack);
        if (placeholderEnabled) showingPlaceholder = false;
    } else {
        showPlaceholder();
        if (placeholderEnabled) showingPlaceholder = true;
    }
    // Sent last, so that a receiver calling GetText already gets the new text and flag.
    if (GetManager() != nullptr) GetManager()->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

void CSearchTxtUI::setParentImage(const wchar_t* image) {
    CControlUI* parent = GetParent();
    // The frame belongs to the surrounding horizontal layout; under another kind of parent, or
    // while the box is disabled, the picture stays as it is.
    if (parent == nullptr || !IsEnabled() || parent->GetInterface(_T("HorizontalLayout")) == nullptr) return;
    parent->SetBkImage(image);
}

void CSearchTxtUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            // The placeholder is cleared before the base class gets the event at the end, so that
            // editing starts from an empty box and not from the hint.
            if (showingPlaceholder) {
                CEditUI::SetText(L"");
                SetTextColor(kBlack);
                if (placeholderEnabled) showingPlaceholder = false;
            }
            setParentImage(kSearchFrameActive);
            break;
        case UIEVENT_KILLFOCUS:
            // The box takes its text back from the native window as the focus goes; what it holds
            // then decides whether the placeholder returns.
            CEditUI::DoEvent(event);
            // The base class is asked directly, because this class's GetText answers empty
            // whenever the flag is set.
            if (CEditUI::GetText().IsEmpty()) {
                if (placeholderEnabled) showingPlaceholder = true;
                showPlaceholder();
            } else {
                SetTextColor(kBlack);
                if (placeholderEnabled) showingPlaceholder = false;
            }
            setParentImage(kSearchFrameNormal);
            // The base class has already handled this event above; breaking out would deliver it a
            // second time.
            return;
        case UIEVENT_MOUSEENTER:
            // While the box has the focus its frame stays active, so the mouse changes it only
            // without focus.
            if (!IsFocused()) setParentImage(kSearchFrameActive);
            break;
        case UIEVENT_MOUSELEAVE:
            if (!IsFocused()) setParentImage(kSearchFrameNormal);
            break;
        default:
            break;
    }
    CEditUI::DoEvent(event);
}

// ---- the text with links ----

LPCTSTR CTextExUI::GetClass() const { return _T("TextEx"); }

LPVOID CTextExUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("TextEx")) == 0) return this;
    return CTextUI::GetInterface(pstrName);
}

void CTextExUI::DoEvent(TEventUI& event) {
    // Ends the event here, so the library's text never answers a right click.
    if (event.Type == UIEVENT_CONTEXTMENU) return;
    const bool links = GetLinkCount() > 0 && IsEnabled();
    if (links && (event.Type == UIEVENT_MOUSEMOVE || event.Type == UIEVENT_SETCURSOR)) {
        // The hand wherever the mouse is over the text, and no link lights up on its own.
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return;
    }
    // -1 stands for no link under the mouse. Leaving resets it and repaints; if none was marked,
    // the event goes on to the base class.
    if (links && event.Type == UIEVENT_MOUSELEAVE && HoveredLink() != -1) {
        HoveredLink() = -1;
        Invalidate();
        return;
    }
    CTextUI::DoEvent(event);
}

// ---- the user photo ----

void CUserPhotoUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (sameName(pstrName, L"fixedimage")) {
        fixedImage_ = pstrValue ? pstrValue : L"";
    } else if (sameName(pstrName, L"bkimage")) {
        // The path is kept from the library, so the photo is drawn only by PaintBkImage here. A
        // null value clears it.
        photoPath_ = pstrValue ? pstrValue : L"";
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

void CUserPhotoUI::PaintBkImage(HDC hDC) {
    if (fixedImage_.empty() || photoPath_.empty()) return;
    Gdiplus::Graphics graphics(hDC);
    Gdiplus::Image photo(photoPath_.c_str());
    Gdiplus::Image overlay(fixedImage_.c_str());
    // Without a usable overlay nothing is drawn, not even the photo; if only the photo fails, the
    // overlay appears alone.
    if (overlay.GetLastStatus() != Gdiplus::Ok) return;
    const RECT& rc = GetPos();
    // Gdiplus::Rect takes width and height, not right and bottom: 10,10,50,50 becomes 40 by 40 at
    // 10,10. Both pictures are stretched to it.
    const Gdiplus::Rect dest(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    if (photo.GetLastStatus() == Gdiplus::Ok) graphics.DrawImage(&photo, dest);
    // Drawn after the photo so that it lies on top.
    graphics.DrawImage(&overlay, dest);
}

}  // namespace Vessa
