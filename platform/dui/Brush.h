#pragma once
// Solid brushes: what a control's colour message hands the system to fill its background with.
#include "platform/Export.h"
#include "platform/dui/Gdi.h"

// A solid brush of the colour (0x00BBGGRR); DeleteObject frees it.
ZPLAT_API HBRUSH CreateSolidBrush(COLORREF color);
ZPLAT_API BOOL DeleteObject(HBRUSH brush);

namespace dui {
// The colour of a live brush; FALSE for another handle.
ZPLAT_API BOOL brushColor(HBRUSH brush, COLORREF* color);
}  // namespace dui
