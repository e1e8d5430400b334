#pragma once
// Real text through pango for the pango metric: measuring and drawing share one font map, so a
// width measured is the width drawn. Internal to the library.
#include <cairo.h>

#include <string>

#include "platform/dui/Gdi.h"

namespace dui {

int pangoCharWidth(wchar_t c, const LOGFONTW& font);
int pangoLineHeight(const LOGFONTW& font);
// Draws one line with its top-left at (x, y) in the colour (straight ARGB, alpha ignored as GDI
// text does).
void pangoDrawLine(cairo_t* cr, const std::wstring& text, const LOGFONTW& font, double x, double y,
                   DWORD color);

}  // namespace dui
