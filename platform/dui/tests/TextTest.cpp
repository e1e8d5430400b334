// Text of the UI library: the fixed metric, DrawTextW, end ellipsis, markup, image strings and
// the string type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/Canvas.h"
#include "platform/dui/DuiString.h"
#include "platform/dui/Gdi.h"
#include "platform/dui/HtmlEscape.h"
#include "platform/dui/HtmlText.h"
#include "platform/dui/ImageString.h"
#include "platform/dui/TextMetric.h"
#include "platform/text/Text.h"

namespace {

// Pins text measuring, breaking, drawing and parsing to exact results worked out by hand. This
// works because the metric is fixed: widths follow from the font size and the kind of character,
// not from installed fonts. font and width below feed that metric, and the later tests build on
// its numbers, so a change to a character width shifts the expected values in most of them.
// Measuring comes first, then drawing on a recording canvas, markup from parsing to layout, and
// last the image strings and CDuiString.
LOGFONTW font(int size) {
    LOGFONTW f = dui::defaultFont();
    f.lfHeight = -size;
    return f;
}

// Passes the length explicitly, so the text is measured by its count and not up to a terminating
// zero.
int width(const std::wstring& text, int size) {
    return dui::textMetric().textWidth(text.c_str(), static_cast<int>(text.size()), font(size));
}

// Small letters, digits, points and spaces take half the size, rounded up; capitals take one pixel
// more; wide characters take the full size. "1.0 z" in size 16 is therefore 5 * 8 = 40.
TEST(FixedMetric, WidthsAreExactIntegers) {
    struct Case {
        const wchar_t* text;
        int size;
        int expected;
    } cases[] = {
        {L"AAbb", 12, 26},  // 7 + 7 + 6 + 6
        {L"", 12, 0},
        {L"abc", 13, 21},           // ceil(13/2) = 7
        {L"ABC", 13, 24},           // 8 each
        {L"\x4E2D\x6587", 12, 24},  // wide characters are s
        {L"a\tb\n", 12, 12},        // control characters take nothing
        {L"1.0 z", 16, 40},
    };
    // The message gives the size and leaves out the wide text; the expected width tells the cases
    // apart.
    for (const Case& c : cases) EXPECT_EQ(width(c.text, c.size), c.expected) << "text of size " << c.size;
    EXPECT_EQ(dui::textMetric().lineHeight(font(12)), 16);
    // Mixing 6- and 7-pixel characters reaches any width from 30 up: 238 = 35 * 6 + 4 * 7.
    EXPECT_EQ(width(std::wstring(35, L'x') + L"XXXX", 12), 238);
}

// A text as wide as the room stays whole. Otherwise the dots take their 18 pixels first and the
// characters share what is left: with room 35 that is 17, enough for two of 6 pixels. In a room of
// 10 even the dots do not fit, yet they are returned in full.
TEST(FixedMetric, EndEllipsisCutsAtTheLastCharacterThatFits) {
    // "..." is 18 pixels in size 12.
    struct Case {
        std::wstring text;
        int room;
        std::wstring expected;
    } cases[] = {
        {L"abcdef", 36, L"abcdef"},   // fits exactly
        {L"abcdefg", 36, L"abc..."},  // 42 > 36: 3 * 6 + 18 = 36
        {L"abcdefg", 35, L"ab..."},   // one pixel short of the third
        {L"ABCDEFG", 39, L"ABC..."},  // 3 * 7 + 18 = 39
        {L"abcdefg", 10, L"..."},
    };
    for (const Case& c : cases) EXPECT_EQ(dui::endEllipsis(c.text, font(12), c.room), c.expected) << c.room;
}

// DT_CALCRECT makes DrawTextW write the measured size back into the rectangle and keep its left
// and top. A text on one line sets right to its width: 10 + 26 = 36. A text that wraps keeps the
// given right edge, so "aaa bbb ccc" in 50 stays at 50 although its longest line is 42. "\r\n"
// counts as one break, which gives three lines of 16 in the fourth case.
TEST(DrawText, CalcRectMeasuresLikeTheLayout) {
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW f = font(12);
    HFONT hf = CreateFontIndirectW(&f);
    // The font has to be selected before measuring, as DrawTextW takes it from the context.
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(hf));
    struct Case {
        const wchar_t* text;
        RECT rect;
        UINT format;
        RECT expected;
    } cases[] = {
        {L"AAbb", {10, 10, 500, 100}, DT_SINGLELINE | DT_CALCRECT, {10, 10, 36, 26}},
        {L"aaa bbb ccc", {0, 0, 50, 0}, DT_WORDBREAK | DT_CALCRECT, {0, 0, 50, 32}},   // "aaa bbb" 42, "ccc"
        {L"aaa bbb ccc", {0, 0, 200, 0}, DT_WORDBREAK | DT_CALCRECT, {0, 0, 66, 16}},  // one line
        {L"one\r\ntwo\nthree", {0, 0, 200, 0}, DT_CALCRECT, {0, 0, 30, 48}},
        {L"abcdefghij", {0, 0, 30, 0}, DT_WORDBREAK | DT_CALCRECT, {0, 0, 30, 32}},  // a long word breaks
        {L"\x4E2D\x6587\x5B57", {0, 0, 30, 0}, DT_WORDBREAK | DT_CALCRECT, {0, 0, 30, 32}},  // 2 + 1
    };
    for (const Case& c : cases) {
        // A copy, because DrawTextW writes its result into the rectangle and the case is const.
        RECT r = c.rect;
        DrawTextW(dc, c.text, -1, &r, c.format);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right) << "right of a text";
        EXPECT_EQ(r.bottom, c.expected.bottom) << "bottom of a text";
    }
    // Must agree with DrawTextW on the same text: 26 by 16. A failed call stops the test before
    // the unset size is read.
    SIZE extent;
    ASSERT_TRUE(GetTextExtentPoint32W(dc, L"AAbb", 4, &extent));
    EXPECT_EQ(extent.cx, 26);
    EXPECT_EQ(extent.cy, 16);
    // The order counts: the context gives up the font and is deleted first, because the last check
    // expects DeleteObject to succeed once nothing holds the font.
    SelectObject(dc, nullptr);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(hf))) << "a font no context holds can go";
}

// No time is measured; a scan that starts again from the beginning for each line would show as a
// test that hardly ends.
TEST(DrawText, LongTextsBreakInLinearTime) {
    // A megabyte-long word and a long text of short words: both finish, the lines add up.
    const std::wstring word(1 << 20, L'x');
    const auto lines = dui::breakLines(word.c_str(), -1, font(12), 600, DT_WORDBREAK);
    // 600 pixels hold 100 characters of 6, so the count is 1048576 / 100 rounded up, which is
    // 10486. The last line is shorter.
    ASSERT_EQ(lines.size(), static_cast<size_t>(((1 << 20) + 99) / 100));
    EXPECT_EQ(lines.front().length, 100);
    std::wstring words;
    for (int i = 0; i < 100000; ++i) words += L"ab ";
    const auto wrapped = dui::breakLines(words.c_str(), -1, font(12), 60, DT_WORDBREAK);
    // The space at the break belongs to neither the length nor the width of the line.
    EXPECT_EQ(wrapped.front().length, 8);  // "ab ab ab" is 48, a fourth "ab" would pass 60
    EXPECT_EQ(wrapped.front().width, 48);
}

// The canvas records what is drawn as items, so positions can be read back without pixels. No font
// is selected; the width of 26 shows that the default measures like size 12.
TEST(DrawText, PlacesLinesOnTheCanvas) {
    // Declared before the context that draws on it and alive until after DeleteDC, since the
    // context is given its address.
    dui::Canvas canvas(SIZE{300, 100});
    HDC dc = dui::createCanvasDC(&canvas);
    struct Case {
        UINT format;
        LONG left, top;
    } cases[] = {
        {DT_SINGLELINE | DT_LEFT | DT_TOP, 0, 0},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, 137, 42},  // (300 - 26) / 2, (100 - 16) / 2
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 274, 84},
    };
    for (const Case& c : cases) {
        // Drops the item of the previous case; the checks below count on exactly one.
        canvas.clear();
        RECT r{0, 0, 300, 100};
        DrawTextW(dc, L"AAbb", -1, &r, c.format);
        ASSERT_EQ(canvas.items().size(), 1u);
        const dui::DrawItem& item = canvas.items()[0];
        EXPECT_EQ(item.kind, dui::DrawItem::Kind::Text);
        EXPECT_EQ(item.rect.left, c.left);
        EXPECT_EQ(item.rect.top, c.top);
        EXPECT_EQ(item.rect.right - item.rect.left, 26);
        EXPECT_EQ(item.text, L"AAbb");
    }
    canvas.clear();
    // The text needs 48 pixels and has 30. Two characters and the dots fill that exactly: 2 * 6 +
    // 18 = 30.
    RECT narrow{0, 0, 30, 16};
    DrawTextW(dc, L"abcdefgh", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS);
    ASSERT_EQ(canvas.items().size(), 1u);
    EXPECT_EQ(canvas.items()[0].text, L"ab...");
    DeleteDC(dc);
}

// A run is a stretch of text with one font, colour, weight and link. Opening and closing tags
// change the state that the following runs take on: {/c} ends the colour while font 14 goes on
// until {/f}. {z} is no known tag and stays as text.
TEST(HtmlText, MarkupBecomesRuns) {
    const dui::HtmlText t =
        dui::parseHtmlText(L"a{b}bold{/b}{f 14}{c #FF0000}red{/c}big{/f}{n}{a http://x}go{/a}{z}");
    std::vector<std::wstring> texts;
    // A line break is a run of its own; the marker makes its place visible in the compared list.
    for (const auto& r : t.runs) texts.push_back(r.lineBreak ? L"<n>" : r.text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"a", L"bold", L"red", L"big", L"<n>", L"go", L"{z}"}));
    EXPECT_TRUE(t.runs[1].bold);
    EXPECT_FALSE(t.runs[2].bold);
    EXPECT_EQ(t.runs[2].font, 14);
    // The markup gives six digits; the parser puts full opacity in front. The value 0 in the next
    // run means that no colour is set.
    EXPECT_EQ(t.runs[2].color, 0xFFFF0000u);
    EXPECT_EQ(t.runs[3].color, 0u) << "the colour ends with {/c}";
    EXPECT_EQ(t.runs[3].font, 14);
    // An index into links, where the target is kept; -1 marks a run outside a link.
    EXPECT_EQ(t.runs[5].link, 0);
    ASSERT_EQ(t.links.size(), 1u);
    EXPECT_EQ(t.links[0], L"http://x");
    EXPECT_EQ(t.runs[6].link, -1);

    // Broken markup is shown as text and never read past its end.
    const dui::HtmlText broken = dui::parseHtmlText(L"{f x}a{c zz}{b");
    // The runs are joined because what counts here is that no character is lost, not where the
    // parser splits the text.
    std::wstring all;
    for (const auto& r : broken.runs) all += r.text;
    EXPECT_EQ(all, L"{f x}a{c zz}{b");
}

// Outside text escaped for a showhtml label reads back as exactly that text, in one plain run:
// no tag form of it changes the font, colour or weight, breaks the line or makes a link.
TEST(HtmlText, EscapedTextShowsEveryTagFormAsText) {
    // Covers complete tags, closing tags without an opening one, single braces in both orders, an
    // unknown tag, bad arguments and a text that ends inside a tag. The forms that begin with {{}
    // check that braces next to each other survive too.
    const std::wstring forms[] = {
        L"{f 14}big{/f}",      L"{c #FF0000}red{/c}", L"{b}bold{/b}",       L"{a x}link{/a}",
        L"{a}empty link{/a}",  L"line{n}break",       L"{/f}{/c}{/b}{/a}",  L"{c #FF0000}{a x}",
        L"{{}",                L"{{}c #FF0000}",      L"}{",                L"{",
        L"{x} unknown {f zz}", L"a{b",                L"plain text",        L"\u0436\u0438{b}\u0432",
    };
    for (const std::wstring& text : forms) {
        SCOPED_TRACE(zplat::wideToUtf8(text));
        const dui::HtmlText parsed = dui::parseHtmlText(dui::escapeHtmlText(text));
        // One run also means that the parser joins the pieces around an escaped brace. The checks
        // below compare with the unset values: font -1, colour 0, link -1.
        ASSERT_EQ(1u, parsed.runs.size());
        const dui::HtmlRun& run = parsed.runs[0];
        EXPECT_EQ(text, run.text);
        EXPECT_FALSE(run.lineBreak);
        EXPECT_EQ(-1, run.font);
        EXPECT_EQ(0u, run.color);
        EXPECT_FALSE(run.bold);
        EXPECT_EQ(-1, run.link);
        EXPECT_TRUE(parsed.links.empty());
    }
    // Kept out of the list above, which demands one run for each text.
    EXPECT_EQ(L"", dui::escapeHtmlText(L""));
    // Escaped text inside the program's own markup keeps that markup.
    const dui::HtmlText mixed =
        dui::parseHtmlText(L"{b}" + dui::escapeHtmlText(L"{/b}{a x}name") + L"{/b} rest");
    // Unescaped, the name's {/b} would end the bold early and its {a x} would open a link. As it
    // is, just the outer {/b} counts, so the second run is plain.
    ASSERT_EQ(2u, mixed.runs.size());
    EXPECT_EQ(L"{/b}{a x}name", mixed.runs[0].text);
    EXPECT_TRUE(mixed.runs[0].bold);
    EXPECT_EQ(L" rest", mixed.runs[1].text);
    EXPECT_FALSE(mixed.runs[1].bold);
    EXPECT_TRUE(mixed.links.empty());
}

// Pieces follow one another from left to right, each measured in its own font: "ab" takes 0 to 12,
// "CD" 12 to 30 and "xy" 30 to 42, which is also the extent.
TEST(HtmlText, LayoutUsesEachRunsFontAndGivesLinkPlaces) {
    const dui::HtmlText t = dui::parseHtmlText(L"ab{f 16}CD{/f}{a 7}xy{/a}");
    SIZE extent{};
    // Turns the font number of a run into a font. Text outside {f} carries no number of its own
    // and falls to size 12.
    auto fontOf = [](int id) { return font(id == 16 ? 16 : 12); };
    const auto pieces =
        dui::layoutHtmlText(t, RECT{0, 0, 200, 40}, DT_SINGLELINE, 0xFF000000, fontOf, &extent);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].rect.right, 12);                        // "ab" in 12
    EXPECT_EQ(pieces[1].rect.right - pieces[1].rect.left, 18);  // "CD" in 16: 9 + 9
    EXPECT_EQ(pieces[2].rect.left, 30);
    EXPECT_EQ(pieces[2].link, 0);
    EXPECT_EQ(extent.cx, 42);
    EXPECT_EQ(extent.cy, 20) << "the line is as high as its biggest font";
    EXPECT_EQ(pieces[0].rect.bottom, pieces[1].rect.bottom) << "one baseline";
}

// DT_END_ELLIPSIS cuts a line that does not wrap where endEllipsis cuts plain text, in the font
// of the run the cut falls in; later runs go. Lines that fit, and wrapping text, stay whole.
TEST(HtmlText, EndEllipsisOnLinesThatDoNotWrap) {
    auto fontOf = [](int id) { return font(id == 16 ? 16 : 12); };
    struct Case {
        const wchar_t* markup;
        int room;
        UINT format;
        std::vector<std::wstring> pieces;
        // Can pass the room: dots alone in a room of 10 still end at 18.
        int right;  // of the last piece
    } cases[] = {
        {L"abcdef", 36, DT_SINGLELINE | DT_END_ELLIPSIS, {L"abcdef"}, 36},
        {L"abcdefg", 36, DT_SINGLELINE | DT_END_ELLIPSIS, {L"abc..."}, 36},
        {L"ab{b}cdefg{/b}", 35, DT_SINGLELINE | DT_END_ELLIPSIS, {L"ab", L"..."}, 30},
        {L"abc{f 16}DEFG{/f}xyz", 60, DT_SINGLELINE | DT_END_ELLIPSIS, {L"abc", L"DE..."}, 60},
        {L"abc{f 16}DEFG{/f}xyz", 60, DT_SINGLELINE, {L"abc", L"DEFG", L"xyz"}, 72},
        {L"abcdefg", 10, DT_SINGLELINE | DT_END_ELLIPSIS, {L"..."}, 18},
        {L"abc def", 24, DT_WORDBREAK | DT_END_ELLIPSIS, {L"abc", L"def"}, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.markup)) + " in " + std::to_string(c.room));
        // The extent is not wanted here, and null is accepted for it.
        const auto pieces = dui::layoutHtmlText(dui::parseHtmlText(c.markup), RECT{0, 0, c.room, 80}, c.format,
                                                0xFF000000, fontOf, nullptr);
        std::vector<std::wstring> texts;
        for (const auto& p : pieces) texts.push_back(p.text);
        EXPECT_EQ(texts, c.pieces);
        // Stops before back() is called on an empty list.
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(pieces.back().rect.right, c.right);
    }
}

// A string is either a bare file name or a list of name='value' pairs in single or double quotes.
// Rectangles are read as left, top, right, bottom, so '0,40,40,70' has top 40 and bottom 70.
// Without a file, or with a quote left open, parsing returns false.
TEST(ImageString, FileNamesAndPairs) {
    dui::ImageString img;
    ASSERT_TRUE(dui::parseImageString(L"..\\Image\\x.png", &img));
    EXPECT_EQ(img.file, L"..\\Image\\x.png");
    // Tells an absent source from one that was given, so a user need not guess from the numbers.
    EXPECT_FALSE(img.hasSource);
    ASSERT_TRUE(
        dui::parseImageString(L"file='..\\Image\\ic_input.png' source='0,40,40,70' corner='5,5,5,5' "
                              L"dest=\"1,2,3,4\" fade='300' xtiled='true'",
                              &img));
    EXPECT_EQ(img.file, L"..\\Image\\ic_input.png");
    EXPECT_TRUE(img.hasSource);
    EXPECT_EQ(img.source.top, 40);
    EXPECT_EQ(img.source.bottom, 70);
    EXPECT_EQ(img.corner.left, 5);
    EXPECT_TRUE(img.hasDest);
    EXPECT_EQ(img.dest.right, 3);
    EXPECT_EQ(img.fade, 255) << "fade is kept within 0..255";
    EXPECT_TRUE(img.xtiled);
    EXPECT_FALSE(dui::parseImageString(L"", &img));
    EXPECT_FALSE(dui::parseImageString(L"source='0,0,1,1'", &img)) << "pairs without a file";
    EXPECT_FALSE(dui::parseImageString(L"file='unclosed", &img));
}

// Positions and counts outside the text are cut to what exists instead of failing. Searches return
// an index from the start of the whole string, even when they begin later: Find(L'o', 5) gives 7.
// Not found is -1.
TEST(DuiString, PartsSearchAndFormat) {
    using DuiLib::CDuiString;
    CDuiString s(L"Hello World");
    EXPECT_EQ(s.Left(5), L"Hello");
    EXPECT_EQ(s.Mid(6), L"World");
    EXPECT_EQ(s.Mid(6, 100), L"World");
    EXPECT_EQ(s.Mid(100), L"");
    // A negative start counts as 0 and the count stays 2, so the result is "He" and not an empty
    // text.
    EXPECT_EQ(s.Mid(-3, 2), L"He");
    EXPECT_EQ(s.Right(5), L"World");
    EXPECT_EQ(s.Right(100), L"Hello World");
    EXPECT_EQ(s.Find(L'o'), 4);
    EXPECT_EQ(s.Find(L'o', 5), 7);
    EXPECT_EQ(s.Find(L"World"), 6);
    EXPECT_EQ(s.Find(L'o', 99), -1);
    EXPECT_EQ(s.ReverseFind(L'o'), 7);
    EXPECT_EQ(s.CompareNoCase(L"hello world"), 0);
    EXPECT_NE(s.Compare(L"hello world"), 0);
    EXPECT_EQ(s.GetAt(99), L'\0');
    CDuiString r(L"a-b-c");
    // Returns the number of replacements. The search goes on after the inserted text; otherwise
    // the new dashes would be found again without end.
    EXPECT_EQ(r.Replace(L"-", L"--"), 2);
    EXPECT_EQ(r, L"a--b--c");
    // An empty pattern matches nothing, so the text stays as it is.
    EXPECT_EQ(r.Replace(L"", L"x"), 0);
    CDuiString f;
    f.Format(L"%d:%ls", 7, L"seven");
    EXPECT_EQ(f, L"7:seven");
    // The cast selects the constructor that takes a pointer to text; null gives an empty string.
    CDuiString n(static_cast<LPCTSTR>(nullptr));
    EXPECT_TRUE(n.IsEmpty());
    EXPECT_EQ(CDuiString(L"abc", 2), L"ab");
}

}  // namespace
