#include "zivra/controls/CShadeListContainerElement.h"

namespace Vessa {

using namespace DuiLib;

CShadeListContainerElement::CShadeListContainerElement() { setRenameDisabled(false); }

CShadeListContainerElement::~CShadeListContainerElement() = default;

void CShadeListContainerElement::setShadePercent(uint8_t percent) {
    shadePercent_ = percent;
    Invalidate();
}

void CShadeListContainerElement::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (!shading_.setAttribute(pstrName, pstrValue))
        CListContainerElementUI::SetAttribute(pstrName, pstrValue);
}

void CShadeListContainerElement::DoPaint(HDC hDC, const RECT& rcPaint) {
    dui::paintShadedListRow(hDC, rcPaint, *this, shading_, Hot(), shadePercent_);
}

void CShadeListContainerElement::PaintBkColor(HDC hDC) { CControlUI::PaintBkColor(hDC); }

}  // namespace Vessa
