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
    RECT part;
    if (!dui::intersect(rcPaint, GetPos(), &part)) return;
    IListOwnerUI* owner = GetOwner();
    dui::paintShadedRow(hDC, *this, owner ? owner->GetListInfo() : nullptr, shading_,
                        dui::RowLook{GetIndex(), Hot(), IsSelected(), IsEnabled()}, shadePercent_);
    CContainerUI::DoPaint(hDC, rcPaint);
}

void CShadeListContainerElement::PaintBkColor(HDC hDC) { CControlUI::PaintBkColor(hDC); }

}  // namespace Vessa
