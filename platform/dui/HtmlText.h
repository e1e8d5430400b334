#pragma once
// The markup of texts shown with showhtml:
//   {f n} ... {/f}     font n of the window
//   {c #RRGGBB} ... {/c}  colour
//   {b} ... {/b}       bold
//   {a x} ... {/a}     a link (x, which may be empty, is what the link stands for)
//   {n}                a new line
// Tags nest; a tag that is not one of these (or not closed by "}") is shown as text.
#include <functional>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/dui/Gdi.h"

namespace dui {

struct HtmlRun {
    std::wstring text;
    bool lineBreak = false;  // {n}: no text
    int font = -1;           // -1: the default font
    DWORD color = 0;         // 0: the default colour
    bool bold = false;
    int link = -1;  // index into HtmlText::links
};

struct HtmlText {
    std::vector<HtmlRun> runs;
    std::vector<std::wstring> links;  // the x of each {a x}, in order
};

ZPLAT_API HtmlText parseHtmlText(const std::wstring& markup);

// A piece of laid-out markup: one run's text on one line.
struct HtmlPiece {
    std::wstring text;
    RECT rect;
    LOGFONTW font;
    DWORD color;
    int link;
};

// Lays the markup out in rect as DrawTextW lays out plain text (DT_SINGLELINE, DT_WORDBREAK,
// DT_CENTER, DT_RIGHT, DT_VCENTER, DT_BOTTOM, and DT_END_ELLIPSIS on lines that do not wrap);
// fontOf gives the font of an id (-1 the default).
// *extent is the size of the whole text.
ZPLAT_API std::vector<HtmlPiece> layoutHtmlText(const HtmlText& text, const RECT& rect, UINT format,
                                                DWORD defaultColor,
                                                const std::function<LOGFONTW(int font)>& fontOf,
                                                SIZE* extent);

}  // namespace dui
