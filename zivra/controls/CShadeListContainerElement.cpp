/*
 * Paints a list row's background by hand and then lets the container paint on top of it.
 * SetAttribute fills the four colours, setShadePercent the progress, and DoPaint combines them
 * with the colours of the list that owns the row. Zero stands for no colour in all of them, so a
 * row with none of its own shows just the list's state colours and line.
 */
#include "zivra/controls/CShadeListContainerElement.h"

#include <cwchar>
#include <cwctype>

namespace Vessa {

using namespace DuiLib;

namespace {

// Leading blanks and control characters, one optional "#", then hexadecimal digits.
DWORD readColour(LPCTSTR value) {
    while (*value != 0 && (std::iswspace(*value) || std::iswcntrl(*value))) ++value;
    if (*value == L'#') ++value;
    // Text without hexadecimal digits gives 0, which the painting takes as no colour; "#FF3366CC"
    // gives 0xFF3366CC.
    return static_cast<DWORD>(std::wcstoul(value, nullptr, 16));
}

}  // namespace

CShadeListContainerElement::CShadeListContainerElement() { setRenameDisabled(false); }

CShadeListContainerElement::~CShadeListContainerElement() = default;

void CShadeListContainerElement::setShadePercent(uint8_t percent) {
    shadePercent_ = percent;
    Invalidate();
}

void CShadeListContainerElement::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    const struct {
        const wchar_t* name;
        DWORD CShadeListContainerElement::*colour;
    } colours[] = {
        {L"shadecolor", &CShadeListContainerElement::shadeColor_},
        {L"shadecolor2", &CShadeListContainerElement::shadeColor2_},
        {L"singularrowcolor", &CShadeListContainerElement::singularRowColor_},
        {L"dualrowcolor", &CShadeListContainerElement::dualRowColor_},
    };
    if (pstrName != nullptr && pstrValue != nullptr)
        for (const auto& c : colours)
            if (std::wcscmp(pstrName, c.name) == 0) {
                this->*c.colour = readColour(pstrValue);
                return;
            }
    CListContainerElementUI::SetAttribute(pstrName, pstrValue);
}

void CShadeListContainerElement::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT part;
    if (!dui::intersect(rcPaint, GetPos(), &part)) return;
    // Goes before the container's paint, or the background would cover the children. The call
    // below names CContainerUI directly, so the list row's own DoPaint is passed over.
    paintBackground(hDC);
    CContainerUI::DoPaint(hDC, rcPaint);
}

void CShadeListContainerElement::PaintBkColor(HDC hDC) { CControlUI::PaintBkColor(hDC); }

void CShadeListContainerElement::paintBackground(HDC hDC) {
    IListOwnerUI* owner = GetOwner();
    const TListInfoUI* info = owner ? owner->GetListInfo() : nullptr;
    if (info == nullptr) return;
    const RECT& row = GetPos();
    // Later lines win. A hot or selected colour of 0 leaves the earlier choice standing, but the
    // disabled colour replaces it even when it is 0, and then no row colour is drawn.
    DWORD colour = GetIndex() % 2 == 0 ? singularRowColor_ : dualRowColor_;
    if (Hot() && info->dwHotBkColor != 0) colour = info->dwHotBkColor;
    if (IsSelected() && info->dwSelectedBkColor != 0) colour = info->dwSelectedBkColor;
    if (!IsEnabled()) colour = info->dwDisabledBkColor;
    if (colour != 0) CRenderEngine::DrawColor(hDC, row, GetAdjustColor(colour));
    if (shadePercent_ >= 1 && shadePercent_ <= 100 && shadeColor_ != 0) {
        // Whole-number division rounds down: 33 percent of a 250 px row is 8250 / 100 = 82 px.
        const int width = shadePercent_ * (row.right - row.left) / 100;
        const RECT shade{row.left, row.top, row.left + width, row.bottom};
        if (shadeColor2_ != 0)
            CRenderEngine::DrawGradient(hDC, shade, shadeColor_, shadeColor2_, false, 100);
        else
            CRenderEngine::DrawColor(hDC, shade, GetAdjustColor(shadeColor_));
    }
    if (info->dwLineColor != 0)
        CRenderEngine::DrawLine(hDC, RECT{row.left, row.bottom - 1, row.right, row.bottom - 1}, 1,
                                GetAdjustColor(info->dwLineColor));
}

}  // namespace Vessa
