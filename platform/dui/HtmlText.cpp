/*
 * Turns showhtml markup into styled, positioned pieces of text in two steps. parseHtmlText cuts
 * the string into runs of one style each, and layoutHtmlText measures those runs, breaks them into
 * lines and aligns the lines in a rectangle. A run carries its font as a bare id; layout turns the
 * id into a LOGFONTW through the caller's fontOf and adds bold weight there. escapeHtmlText is the
 * counterpart for foreign text: the parser reads its result back as the plain characters that went
 * in.
 */
#include "platform/dui/HtmlText.h"

#include "platform/dui/HtmlEscape.h"

#include <algorithm>

#include "platform/dui/AttributeValues.h"
#include "platform/dui/TextMetric.h"

namespace dui {

namespace {

// The style in force at a point of the markup. The defaults match those of HtmlRun: -1 for the
// default font and for no link, 0 for the default colour.
struct Style {
    int font = -1;
    DWORD color = 0;
    bool bold = false;
    int link = -1;
};

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

HtmlText parseHtmlText(const std::wstring& markup) {
    HtmlText out;
    // One stack for each property, so tags may overlap instead of nesting strictly: in "{b}{c
    // #FF0000}x{/b}y{/c}" the y loses bold but keeps its colour. An entry is the whole style
    // before the opening tag, of which a single field is read back.
    std::vector<Style> fonts, colors, bolds, links;
    Style current;
    std::wstring pending;
    // Ends the current run. It has to run before current changes, or text collected under the old
    // style would come out in the new one. With nothing pending it adds no run, so "{b}{/b}"
    // yields none.
    auto flush = [&] {
        if (pending.empty()) return;
        HtmlRun run;
        run.text = pending;
        run.font = current.font;
        run.color = current.color;
        run.bold = current.bold;
        run.link = current.link;
        out.runs.push_back(run);
        pending.clear();
    };
    size_t i = 0;
    while (i < markup.size()) {
        const wchar_t c = markup[i];
        if (c != L'{') {
            pending += c;
            ++i;
            continue;
        }
        // The search starts behind the brace and looks only for "}", so in "{{}" the second "{"
        // becomes the tag's content and does not open a tag of its own.
        const size_t close = markup.find(L'}', i + 1);
        if (close == std::wstring::npos) {
            pending += markup.substr(i);
            break;
        }
        const std::wstring tag = markup.substr(i + 1, close - i - 1);
        bool known = true;
        if (tag == L"{") {
            pending += L'{';  // an escaped brace (escapeHtmlText)
        } else if (tag == L"n") {
            flush();
            HtmlRun br;
            br.lineBreak = true;
            out.runs.push_back(br);
        } else if (tag == L"b") {
            flush();
            bolds.push_back(current);
            current.bold = true;
        } else if (tag.size() > 2 && tag[0] == L'f' && tag[1] == L' ') {
            int font;
            // A number that parseInt refuses leaves the style and the stack untouched, and the
            // whole tag is shown as text further down.
            if (parseInt(tag.c_str() + 2, &font)) {
                flush();
                fonts.push_back(current);
                current.font = font;
            } else {
                known = false;
            }
        } else if (tag.size() > 2 && tag[0] == L'c' && tag[1] == L' ') {
            DWORD color;
            if (parseColor(tag.c_str() + 2, &color)) {
                flush();
                colors.push_back(current);
                current.color = color;
            } else {
                known = false;
            }
        } else if (tag == L"a" || (tag.size() > 1 && tag[0] == L'a' && tag[1] == L' ')) {
            flush();
            links.push_back(current);
            // The index is taken before the target is pushed, so the first link gets 0. An empty
            // target takes an entry as well, which keeps runs and links in step.
            current.link = static_cast<int>(out.links.size());
            std::wstring target = tag.size() > 2 ? tag.substr(2) : std::wstring();
            out.links.push_back(target);
        } else if (tag == L"/f" || tag == L"/c" || tag == L"/b" || tag == L"/a") {
            std::vector<Style>& stack = tag == L"/f"   ? fonts
                                        : tag == L"/c" ? colors
                                        : tag == L"/b" ? bolds
                                                       : links;
            flush();
            // A closing tag with no matching opening tag is swallowed: it is not shown and changes
            // no style.
            if (!stack.empty()) {
                // Only the closed property goes back; the others stay as they are now.
                const Style before = stack.back();
                stack.pop_back();
                if (tag == L"/f") current.font = before.font;
                if (tag == L"/c") current.color = before.color;
                if (tag == L"/b") current.bold = before.bold;
                if (tag == L"/a") current.link = before.link;
            }
        } else {
            known = false;
        }
        if (!known) {
            // The tag goes back in with both braces and joins the pending text, so "{x}" shows as
            // three characters in the run around it.
            pending += markup.substr(i, close - i + 1);
        }
        i = close + 1;
    }
    flush();
    return out;
}

// Only the opening brace needs replacing, because a lone "}" is plain text to the parser. "a{b}"
// becomes "a{{}b}", which parses back to "a{b}". The reserved size is a lower bound; each brace
// adds two characters.
std::wstring escapeHtmlText(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'{') {
            out += L"{{}";
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// The pieces of a line too wide for width (left edges from 0) cut as endEllipsis cuts plain
// text: "..." after the last character that fits with it, in the font of the piece it ends;
// later pieces go.
void cutWithEllipsis(std::vector<HtmlPiece>& pieces, int width) {
    const TextMetric& metric = textMetric();
    for (size_t p = 0; p < pieces.size(); ++p) {
        HtmlPiece& piece = pieces[p];
        // Measured anew for each piece, since the dots take the font of the piece they end.
        const int dots = metric.textWidth(L"...", 3, piece.font);
        int used = piece.rect.left;
        for (size_t keep = 0; keep < piece.text.size(); ++keep) {
            const int w = metric.charWidth(piece.text[keep], piece.font);
            // With width 50, dots 9 wide and characters 10 wide, four characters fit (40 + 9 = 49)
            // and the fifth does not (59), so the piece ends at 49. If not even the first
            // character of a piece fits, the dots alone become its text.
            if (used + w + dots <= width) {
                used += w;
                continue;
            }
            piece.text = piece.text.substr(0, keep) + L"...";
            piece.rect.right = used + dots;
            pieces.resize(p + 1);
            return;
        }
    }
}

}  // namespace

// Works in three passes: runs are placed on lines that start at 0, then each line is trimmed, cut
// and measured, and last the lines are moved to their place in rect. Until that last pass a
// piece's rect holds valid left and right edges only, relative to its line.
std::vector<HtmlPiece> layoutHtmlText(const HtmlText& text, const RECT& rect, UINT format, DWORD defaultColor,
                                      const std::function<LOGFONTW(int font)>& fontOf, SIZE* extent) {
    const TextMetric& metric = textMetric();
    const bool single = (format & DT_SINGLELINE) != 0;
    const bool wrap = !single && (format & DT_WORDBREAK) != 0;
    const int width = rect.right - rect.left;

    struct Line {
        std::vector<HtmlPiece> pieces;
        int width = 0;
        int height = 0;
    };
    // There is one line from the start, so lines.back() is valid throughout and an empty text
    // still reports the height of one line.
    std::vector<Line> lines(1);
    const LOGFONTW baseFont = fontOf(-1);
    lines.back().height = metric.lineHeight(baseFont);

    auto place = [&](const std::wstring& s, const LOGFONTW& font, DWORD color, int link) {
        Line& line = lines.back();
        const int w = metric.textWidth(s.c_str(), static_cast<int>(s.size()), font);
        HtmlPiece piece{s, RECT{line.width, 0, line.width + w, 0}, font, color, link};
        line.pieces.push_back(piece);
        line.width += w;
        line.height = std::max(line.height, metric.lineHeight(font));
    };
    auto newLine = [&](const LOGFONTW& font) {
        // The height is set at once, so a line that gets no piece, as between "{n}{n}", still
        // takes room.
        lines.emplace_back();
        lines.back().height = metric.lineHeight(font);
    };

    for (const HtmlRun& run : text.runs) {
        if (run.lineBreak) {
            // With DT_SINGLELINE the break is dropped and the next run continues on the same line.
            if (!single) newLine(baseFont);
            continue;
        }
        LOGFONTW font = fontOf(run.font);
        if (run.bold) font.lfWeight = FW_BOLD;
        const DWORD color = run.color ? run.color : defaultColor;
        if (!wrap) {
            place(run.text, font, color, run.link);
            continue;
        }
        // Words (with their trailing blanks) and wide characters are placed whole when they fit.
        size_t i = 0;
        while (i < run.text.size()) {
            size_t end = i;
            // Characters from 0x1100 up are tokens of their own, so text without blanks can break
            // between them. Below that, a token is a word plus the blanks after it.
            if (run.text[i] >= 0x1100) {
                end = i + 1;
            } else {
                while (end < run.text.size() && !isBlank(run.text[end]) && run.text[end] < 0x1100) ++end;
                while (end < run.text.size() && isBlank(run.text[end])) ++end;
                if (end == i) end = i + 1;
            }
            std::wstring token = run.text.substr(i, end - i);
            std::wstring visible = token;
            while (!visible.empty() && isBlank(visible.back())) visible.pop_back();
            const int w = metric.textWidth(visible.c_str(), static_cast<int>(visible.size()), font);
            // The test leaves out the trailing blanks. With width 100, 70 used, a word of 30 and a
            // blank of 5, the word stays (70 + 30 is not above 100); the line grows to 105 and is
            // trimmed later if it ends there.
            if (lines.back().width + w > width && lines.back().width > 0) newLine(font);
            if (w > width && lines.back().width == 0) {
                // A word wider than the whole line goes character by character.
                for (wchar_t c : token) {
                    const int cw = metric.charWidth(c, font);
                    // The check for a non-empty line puts at least one character on each line,
                    // even one wider than the line.
                    if (lines.back().width + cw > width && lines.back().width > 0) newLine(font);
                    place(std::wstring(1, c), font, color, run.link);
                }
            } else {
                place(token, font, color, run.link);
            }
            i = end;
        }
    }

    int total = 0;
    int widest = 0;
    for (Line& line : lines) {
        // Blanks at the end of a line take no room.
        if (!line.pieces.empty()) {
            HtmlPiece& last = line.pieces.back();
            while (!last.text.empty() && isBlank(last.text.back())) {
                const int cw = metric.charWidth(last.text.back(), last.font);
                last.text.pop_back();
                last.rect.right -= cw;
                line.width -= cw;
            }
        }
        // DT_END_ELLIPSIS on a line that does not wrap: cut at the last character that fits
        // with "..." in the font of the piece it ends in; later pieces go.
        if ((format & DT_END_ELLIPSIS) && !wrap && line.width > width) cutWithEllipsis(line.pieces, width);
        // Trimming and cutting moved the end of the line, and alignment below needs the width that
        // is really shown.
        if (!line.pieces.empty()) line.width = line.pieces.back().rect.right;
        total += line.height;
        widest = std::max(widest, line.width);
    }
    // Set before the lines are moved, so it is a size without position. A caller that does not
    // need it passes null.
    if (extent) *extent = SIZE{widest, total};

    int top = rect.top;
    // Vertical alignment applies to a single line only, as with DrawTextW. A rect 40 high and a
    // line of 16 give a top offset of 12.
    if (single && (format & DT_VCENTER)) top = rect.top + (rect.bottom - rect.top - total) / 2;
    if (single && (format & DT_BOTTOM)) top = rect.bottom - total;
    std::vector<HtmlPiece> placed;
    for (Line& line : lines) {
        int left = rect.left;
        if (format & DT_CENTER) left = rect.left + (width - line.width) / 2;
        if (format & DT_RIGHT) left = rect.right - line.width;
        for (HtmlPiece& piece : line.pieces) {
            // Trimming may have emptied the last piece of a line.
            if (piece.text.empty()) continue;
            piece.rect.left += left;
            piece.rect.right += left;
            // Pieces of one line share its baseline: each sits at the bottom of the line.
            piece.rect.bottom = top + line.height;
            piece.rect.top = piece.rect.bottom - metric.lineHeight(piece.font);
            placed.push_back(piece);
        }
        top += line.height;
    }
    return placed;
}

}  // namespace dui
