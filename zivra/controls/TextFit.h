#pragma once
// Fitting a name into a button or chip of bounded width, measured as the window draws it: with
// the window's font 12 selected into its paint device context.
#include <string>

#include "platform/dui/Dui.h"

namespace Vessa {

// The width in pixels of the text up to its first line feed, in font 12 of the manager.
int measureFontTwelve(DuiLib::CPaintManagerUI* manager, const std::wstring& text);

struct FittedText {
    std::wstring text;  // the whole text, or the cut part with "..." after it
    int width;          // the width it takes (see fitFontTwelve)
    bool cut;
};

// Measures the text character by character up to its end or first line feed. Characters up to
// `shown` pixels count as shown; those reaching shown+1 .. `limit` pixels count only when the text
// ends within `limit`. Past `limit` the text is cut after the last character within `shown` and
// "..." appended: width = that width + 12. Otherwise the whole text stays: its width + `wholeExtra`.
FittedText fitFontTwelve(DuiLib::CPaintManagerUI* manager, const std::wstring& text, int shown, int limit,
                         int wholeExtra);

// True when the point lies in the rectangle (right and bottom edges excluded).
inline bool pointInside(const RECT& rc, POINT pt) {
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

// The text with every "\r" replaced by a blank (tooltips show a name on one line).
std::wstring withoutReturns(std::wstring text);

}  // namespace Vessa
