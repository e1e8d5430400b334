#pragma once
// How wide characters are and how high lines are, for the fonts of the UI library.
//
// The fixed metric (tests, and every backend without real fonts) makes widths exact integers:
// for a font of pixel size s a character is ceil(s/2) wide, an upper-case letter A-Z one more,
// a character from U+1100 on (the wide scripts) s, a control character 0; bold and italic change
// nothing and there is no kerning; a line is s + 4 high. So "AAbb" in size 12 is 7+7+6+6 = 26.
// The pango metric measures each character in the font through pango (fontconfig picks the face,
// falling back to what is installed) and draws real glyphs. ZIVRA_DUI_METRIC picks "fixed" or
// "pango"; without it the x11 backend uses pango and every other backend the fixed metric.
#include <memory>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/dui/Gdi.h"

namespace dui {

class ZPLAT_API TextMetric {
public:
    virtual ~TextMetric() = default;
    virtual int charWidth(wchar_t c, const LOGFONTW& font) const = 0;
    virtual int lineHeight(const LOGFONTW& font) const = 0;
    // The sum of the character widths.
    int textWidth(const wchar_t* text, int count, const LOGFONTW& font) const;
    // True when pictures show the font's glyphs; false: each character is a solid bar in its cell.
    virtual bool drawsGlyphs() const { return false; }
};

class ZPLAT_API FixedMetric : public TextMetric {
public:
    int charWidth(wchar_t c, const LOGFONTW& font) const override;
    int lineHeight(const LOGFONTW& font) const override;
};

class ZPLAT_API PangoMetric : public TextMetric {
public:
    int charWidth(wchar_t c, const LOGFONTW& font) const override;
    int lineHeight(const LOGFONTW& font) const override;
    bool drawsGlyphs() const override { return true; }
};

// One line of a text laid out for DrawTextW: characters [start, start + length) and their width.
struct TextLine {
    int start;
    int length;
    int width;
};
// Breaks the first count characters (all for -1) into lines as DrawTextW does: at "\n" (a "\r"
// before it is dropped) unless DT_SINGLELINE, and with DT_WORDBREAK also where the next word would
// pass width: after blanks, between wide characters, or inside a word wider than width. Blanks at
// a break are not counted. At least one line.
ZPLAT_API std::vector<TextLine> breakLines(const wchar_t* text, int count, const LOGFONTW& font, int width,
                                           UINT format);
// The longest prefix of the text that fits width with "..." after it, plus "...", or the whole
// text when it fits.
ZPLAT_API std::wstring endEllipsis(const std::wstring& text, const LOGFONTW& font, int width);

// The pixel size of a font: |lfHeight|, 12 when it is 0.
ZPLAT_API int fontPixelSize(const LOGFONTW& font);
// The metric of the process.
ZPLAT_API const TextMetric& textMetric();
// Replaces it (a drawing backend with real fonts); null goes back to the fixed metric.
ZPLAT_API void setTextMetric(std::shared_ptr<const TextMetric> metric);

}  // namespace dui
