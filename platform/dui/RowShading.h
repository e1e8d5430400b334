#pragma once
// The background of a list row that shades itself: rows alternate between two colours (the first,
// third, fifth ... row and the second, fourth ...), the list's hot, selected and disabled colours
// win over them, a progress bar covers the left part of the row (a horizontal gradient of 100
// steps when it has a second colour) and the list's line colour draws the bottom line. The
// program's and the add-ins' shaded rows paint with it.
#include <cstdint>

#include "platform/Export.h"
#include "platform/dui/List.h"

namespace dui {

struct ZPLAT_API RowShading {
    DWORD shadeColor = 0;        // "shadecolor": the bar
    DWORD shadeColor2 = 0;       // "shadecolor2": the bar's gradient end
    DWORD singularRowColor = 0;  // "singularrowcolor": rows 0, 2, 4 ...
    DWORD dualRowColor = 0;      // "dualrowcolor": rows 1, 3, 5 ...

    // Takes one of the four colour attributes: leading blanks and control characters skipped, then
    // one "#", then hexadecimal ARGB. False for any other attribute (left to the row's base).
    bool setAttribute(LPCTSTR name, LPCTSTR value);
};

// The row's state as its background shows it.
struct RowLook {
    int index = 0;
    bool hot = false;
    bool selected = false;
    bool enabled = true;
};

// Paints the background of row in the list info's colours (nothing without info) with a bar of
// percent of the row's width (1 to 100; any other value paints none).
ZPLAT_API void paintShadedRow(HDC hDC, DuiLib::CControlUI& row, const DuiLib::TListInfoUI* info,
                              const RowShading& shading, const RowLook& look, uint8_t percent);
// A row's DoPaint: when the paint rectangle meets the row, its background in its owner's colours
// (hot as the row says), then the row as a container. False when nothing of the row was painted.
ZPLAT_API bool paintShadedListRow(HDC hDC, const RECT& rcPaint, DuiLib::CListContainerElementUI& row,
                                  const RowShading& shading, bool hot, uint8_t percent);

}  // namespace dui
