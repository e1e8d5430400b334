/*
 * Gives buttons a press that acts before the release, icons that depend on the state, and a text
 * part paired with an arrow. Both press handlers first mark the button as pushed and captured, so
 * the release that follows finds that state and ends it. The paired button is a layout that builds
 * its two parts once, routes texts and attributes to them, and lets the arrow forward its press as
 * a context menu event to the text part.
 */
#include "zivra/controls/ButtonControls.h"

#include <cwchar>
#include <cwctype>
#include <string>

#include "platform/clock/Clock.h"
#include "zivra/controls/TextFit.h"

using namespace DuiLib;

namespace {

// A null name matches nothing. Two names match only when both end together, so "icon" does not
// match "iconimage".
bool sameName(LPCTSTR a, const wchar_t* b) {
    if (a == nullptr) return false;
    for (; *a && *b; ++a, ++b)
        if (std::towlower(*a) != std::towlower(*b)) return false;
    return *a == *b;
}

// A press held on the button, as the library's button takes it.
void holdPress(CControlUI& button, UINT& state) {
    state |= UISTATE_PUSHED | UISTATE_CAPTURED;
    button.Invalidate();
}

// Draws the image; one that does not draw is forgotten so it is not tried on every paint.
void drawOrForget(CControlUI& control, HDC hDC, CDuiString& image) {
    if (image.IsEmpty()) return;
    if (!control.DrawImage(hDC, image)) image.Empty();
}

}  // namespace

namespace Vessa {

void CMouseButtonUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled() && pointInside(GetPos(), event.ptMouse)) {
        holdPress(*this, ButtonState());
        if (IsVisible() && IsEnabled()) {
            Notify(_T("buttondown"));
            return;
        }
    } else if (event.Type == UIEVENT_BUTTONUP && (ButtonState() & UISTATE_CAPTURED)) {
        if (pointInside(GetPos(), event.ptMouse)) Activate();
        // The captured bit goes before the library's handler sees the release; with it still set,
        // that handler would activate the button a second time.
        ButtonState() &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
    }
    CButtonUI::DoEvent(event);
}

}  // namespace Vessa

void CScaleIconButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (sameName(pstrName, L"iconimage")) {
        iconImage_ = pstrValue;
    } else if (sameName(pstrName, L"iconhotimage")) {
        iconHotImage_ = pstrValue;
    } else if (sameName(pstrName, L"disablediconimage")) {
        disabledIconImage_ = pstrValue;
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
        return;
    }
    Invalidate();
}

SIZE CScaleIconButtonUI::EstimateSize(SIZE szAvailable) {
    if (GetManager() == nullptr) return CButtonUI::EstimateSize(szAvailable);
    return measureToText(*this, szAvailable);
}

void CScaleIconButtonUI::PaintStatusImage(HDC hDC) {
    CButtonUI::PaintStatusImage(hDC);
    // The icon goes over the status image drawn above. A hot button without a hot icon falls back
    // to the normal one, but a disabled button without a disabled icon shows none.
    if (!IsEnabled())
        drawOrForget(*this, hDC, disabledIconImage_);
    else if ((ButtonState() & UISTATE_HOT) && !iconHotImage_.IsEmpty())
        drawOrForget(*this, hDC, iconHotImage_);
    else
        drawOrForget(*this, hDC, iconImage_);
}

void CImgButtonUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_CONTEXTMENU) return;
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled() && Vessa::pointInside(GetPos(), event.ptMouse)) {
        holdPress(*this, ButtonState());
        if (partner_ != nullptr) {
            // Opens the text part's menu as if the text part had been clicked.
            const RECT& rc = GetPos();
            TEventUI menu = event;
            menu.Type = UIEVENT_CONTEXTMENU;
            menu.pSender = partner_;
            // Moves the point left by the arrow's width: with the arrow at 80 to 100, a press at
            // 90 becomes 70, over the neighbouring text part.
            menu.ptMouse.x += rc.left - rc.right;
            menu.dwTimestamp = GetTickCount();
            partner_->SetContextMenuUsed(true);
            partner_->Event(menu);
        }
        return;
    }
    CButtonUI::DoEvent(event);
}

// The text part is added first and so lies left of the arrow.
CScaleImgButtonUI::CScaleImgButtonUI() : textPart_(new CScaleButtonUI), imagePart_(new CImgButtonUI) {
    Add(textPart_);
    Add(imagePart_);
    textPart_->setLinkedControl(this);
    SetFixedWidth(100);
    imagePart_->setPartner(textPart_);
}

void CScaleImgButtonUI::SetText(LPCTSTR pstrText) { textPart_->SetText(pstrText); }

void CScaleImgButtonUI::SetToolTip(LPCTSTR pstrText) {
    textPart_->SetToolTip(pstrText);
    imagePart_->SetToolTip(pstrText);
}

void CScaleImgButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    const std::wstring name = pstrName;
    if (name == L"name") {
        imagePart_->SetName(pstrValue);
        textPart_->SetName(pstrValue);
        SetName(pstrValue);
    } else if (name == L"btnnormalimage") {
        imagePart_->SetNormalImage(pstrValue);
    } else if (name == L"btnhotimage") {
        imagePart_->SetHotImage(pstrValue);
    } else if (name == L"addwidth") {
        // Text without leading digits counts as 0. The text part gets the number as an attribute
        // and the arrow as its fixed width, so both work from one value.
        addWidth_ = static_cast<int>(std::wcstol(pstrValue, nullptr, 10));
        textPart_->SetAttribute(L"addwidth", std::to_wstring(addWidth_).c_str());
        imagePart_->SetFixedWidth(addWidth_);
    } else {
        textPart_->SetAttribute(pstrName, pstrValue);
    }
}
