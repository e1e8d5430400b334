/*
 * Reads the colours of self-shading list rows from attributes and paints such rows in layers:
 * background, progress bar, bottom line, then the row's own content. paintShadedListRow collects
 * the row's state and its owner's list colours and leaves the layers below the content to
 * paintShadedRow. A colour of 0 means that layer is not drawn.
 */
#include "platform/dui/RowShading.h"

#include <cwchar>
#include <cwctype>

#include "platform/dui/Canvas.h"
#include "platform/dui/RenderEngine.h"

namespace dui {

using namespace DuiLib;

bool RowShading::setAttribute(LPCTSTR name, LPCTSTR value) {
    // Pairs each attribute name with a pointer to the member it sets, so one loop serves all four.
    const struct {
        const wchar_t* name;
        DWORD RowShading::*colour;
    } colours[] = {
        {L"shadecolor", &RowShading::shadeColor},
        {L"shadecolor2", &RowShading::shadeColor2},
        {L"singularrowcolor", &RowShading::singularRowColor},
        {L"dualrowcolor", &RowShading::dualRowColor},
    };
    if (name == nullptr || value == nullptr) return false;
    for (const auto& c : colours)
        if (std::wcscmp(name, c.name) == 0) {
            while (*value != 0 && (*value <= L' ' || std::iswspace(*value) || std::iswcntrl(*value))) ++value;
            if (*value == L'#') ++value;
            // " #80FF0000" is stored as 0x80FF0000. A value without hexadecimal digits gives 0,
            // which switches the colour off, and still counts as taken.
            this->*c.colour = static_cast<DWORD>(std::wcstoul(value, nullptr, 16));
            return true;
        }
    return false;
}

void paintShadedRow(HDC hDC, CControlUI& row, const TListInfoUI* info, const RowShading& shading,
                    const RowLook& look, uint8_t percent) {
    if (info == nullptr) return;
    const RECT& rc = row.GetPos();
    // Later tests override earlier ones: row 3, both hot and selected, starts with the dual colour
    // and ends with the selected one. Hot and selected colours of 0 are passed over, but a
    // disabled colour of 0 leaves the row without a background.
    DWORD colour = look.index % 2 == 0 ? shading.singularRowColor : shading.dualRowColor;
    if (look.hot && info->dwHotBkColor != 0) colour = info->dwHotBkColor;
    if (look.selected && info->dwSelectedBkColor != 0) colour = info->dwSelectedBkColor;
    if (!look.enabled) colour = info->dwDisabledBkColor;
    if (colour != 0) CRenderEngine::DrawColor(hDC, rc, row.GetAdjustColor(colour));
    if (percent >= 1 && percent <= 100 && shading.shadeColor != 0) {
        // Whole-number arithmetic rounds the bar down: 33 percent of a 250 wide row is 82.
        const RECT bar{rc.left, rc.top, rc.left + percent * (rc.right - rc.left) / 100, rc.bottom};
        if (shading.shadeColor2 != 0)
            CRenderEngine::DrawGradient(hDC, bar, shading.shadeColor, shading.shadeColor2, false, 100);
        else
            CRenderEngine::DrawColor(hDC, bar, row.GetAdjustColor(shading.shadeColor));
    }
    // Drawn after the bar so that the bar does not cover it.
    if (info->dwLineColor != 0)
        CRenderEngine::DrawLine(hDC, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom - 1}, 1,
                                row.GetAdjustColor(info->dwLineColor));
}

bool paintShadedListRow(HDC hDC, const RECT& rcPaint, CListContainerElementUI& row, const RowShading& shading,
                        bool hot, uint8_t percent) {
    RECT part;
    if (!intersect(rcPaint, row.GetPos(), &part)) return false;
    IListOwnerUI* owner = row.GetOwner();
    paintShadedRow(hDC, row, owner != nullptr ? owner->GetListInfo() : nullptr, shading,
                   RowLook{row.GetIndex(), hot, row.IsSelected(), row.IsEnabled()}, percent);
    // The qualified call skips virtual dispatch; a row whose own DoPaint calls this function would
    // otherwise recurse without end.
    row.CContainerUI::DoPaint(hDC, rcPaint);
    return true;
}

}  // namespace dui
