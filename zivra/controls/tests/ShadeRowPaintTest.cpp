// The shaded rows' painting, probed in the pixels of the window's drawing: the alternating colours
// from the first row, the list's hot, selected and disabled colours over them, the progress shade
// (solid, or a gradient of 100 steps from its first colour to its second) and the bottom line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/text/Text.h"
#include "zivra/controls/tests/RowTestSupport.h"

namespace {

using namespace DuiLib;
using Vessa::CShadeListContainerElement;

constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr uint32_t kSingular = 0xE0E0E0u;
constexpr uint32_t kDual = 0xF0F0F0u;

// The list colours off: only the rows' own colours paint.
const wchar_t kNoListColours[] =
    L"bkcolor=\"#FFFFFFFF\" itemhotbkcolor=\"#00000000\" itemselectedbkcolor=\"#00000000\" "
    L"itemdisabledbkcolor=\"#00000000\"";
const wchar_t kAlternating[] = L"singularrowcolor=\"#FFE0E0E0\" dualrowcolor=\" \t#FFF0F0F0\"";

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(v));
    return text;
}

class ShadeRowPaintTest : public rowtest::RowPageTest {
protected:
    void open(const std::wstring& listAttributes, const std::wstring& rowAttributes, int rows = 4) {
        closePage();
        ASSERT_NO_FATAL_FAILURE(openRows(rowtest::listPage(rows, listAttributes, L"ShadeRow", rowAttributes)));
    }
    CShadeListContainerElement* row(int i) { return static_cast<CShadeListContainerElement*>(RowPageTest::row(i)); }
    // The colour (no alpha) at x of the row's width (0 to 1), 3 px below its top: clear of the
    // row's label text and of its bottom line.
    uint32_t at(int i, double x, int dy = 3) {
        const RECT r = row(i)->GetPos();
        const int px = r.left + static_cast<int>(x * (r.right - r.left));
        return pixel(px < r.right ? px : r.right - 1, r.top + dy) & 0xFFFFFFu;
    }
    // The centre of a row's right part, where no text is.
    POINT rightOf(int i) {
        const RECT r = row(i)->GetPos();
        return POINT{r.right - 20, (r.top + r.bottom) / 2};
    }
    void hoverOver(int i) {
        PostMessageW(frame->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(rightOf(i).x, rightOf(i).y));
        pump();
    }
};

// Rows alternate from the first, and the list's colours win where the list has them: a hovered
// row keeps its colour unless the list has a hot colour.
TEST_F(ShadeRowPaintTest, AlternatingRowsAndTheListsColours) {
    struct Case {
        const char* what;
        std::wstring listAttributes;
        int hovered, selected, disabled;  // -1: none
        uint32_t expected[4];
    } cases[] = {
        {"no list colours", kNoListColours, -1, -1, -1, {kSingular, kDual, kSingular, kDual}},
        {"hovered, no hot colour", kNoListColours, 1, -1, -1, {kSingular, kDual, kSingular, kDual}},
        {"selected, no selected colour", kNoListColours, -1, 2, -1, {kSingular, kDual, kSingular, kDual}},
        {"disabled, no disabled colour: nothing painted", kNoListColours, -1, -1, 3,
         {kSingular, kDual, kSingular, kWhite}},
        {"the library's hot and selected colours", L"bkcolor=\"#FFFFFFFF\"", 1, 2, -1,
         {kSingular, 0xE5F1FBu, 0xCCE4F7u, kDual}},
        {"the list's own colours", L"bkcolor=\"#FFFFFFFF\" itemhotbkcolor=\"#FF102030\" "
                                   L"itemselectedbkcolor=\"#FF405060\" itemdisabledbkcolor=\"#FF708090\"",
         0, 2, 3, {0x102030u, kDual, 0x405060u, 0x708090u}},
        {"a selected row hovered: the selected colour", L"bkcolor=\"#FFFFFFFF\" itemhotbkcolor=\"#FF102030\" "
                                                        L"itemselectedbkcolor=\"#FF405060\"",
         2, 2, -1, {kSingular, kDual, 0x405060u, kDual}},
        {"a disabled row selected: the disabled colour", L"bkcolor=\"#FFFFFFFF\" itemdisabledbkcolor=\"#FF708090\"",
         -1, 3, 3, {kSingular, kDual, kSingular, 0x708090u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(open(c.listAttributes, kAlternating));
        if (c.selected >= 0) row(c.selected)->Select(true, false);
        if (c.disabled >= 0) row(c.disabled)->SetEnabled(false);
        if (c.hovered >= 0) hoverOver(c.hovered);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(hex(at(i, 0.9)), hex(c.expected[i])) << "row " << i;
    }
}

// The shade covers percent x width / 100 of the row from the left; 0 and anything above 100
// paint none, and neither does a shade without its colour.
TEST_F(ShadeRowPaintTest, TheShadesWidth) {
    constexpr uint32_t kShade = 0x00A000u;
    struct Case {
        int percent;
        const wchar_t* shadeColour;
        int shadedWidth;  // of the row's width in pixels, computed below from the percent
    } cases[] = {
        {0, L"#FF00A000", 0}, {1, L"#FF00A000", 1}, {50, L"#FF00A000", 50}, {100, L"#FF00A000", 100},
        {101, L"#FF00A000", 0}, {255, L"#FF00A000", 0}, {50, L"#00000000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("percent " + std::to_string(c.percent));
        ASSERT_NO_FATAL_FAILURE(open(kNoListColours, std::wstring(kAlternating) + L" shadecolor=\"" + c.shadeColour + L"\""));
        row(1)->setShadePercent(static_cast<uint8_t>(c.percent));
        EXPECT_EQ(row(1)->getShadePercent(), c.percent);
        const RECT r = row(1)->GetPos();
        const int width = r.right - r.left;
        const int shaded = c.shadedWidth * width / 100;
        const int y = r.top + 3;
        if (shaded > 0) {
            EXPECT_EQ(hex(pixel(r.left, y) & 0xFFFFFFu), hex(kShade));
            EXPECT_EQ(hex(pixel(r.left + shaded - 1, y) & 0xFFFFFFu), hex(kShade)) << "the shade's last column";
        }
        if (shaded < width) {
            EXPECT_EQ(hex(pixel(r.left + shaded, y) & 0xFFFFFFu), hex(kDual)) << "the first column past the shade";
            EXPECT_EQ(hex(pixel(r.right - 1, y) & 0xFFFFFFu), hex(kDual));
        }
        EXPECT_EQ(hex(at(0, 0.1)), hex(kSingular)) << "the other rows keep no shade";
    }
}

// With a second colour the shade is a horizontal gradient of 100 steps, its colours unadjusted:
// the first colour at the left end, the second at the shade's right end.
TEST_F(ShadeRowPaintTest, TheGradientsEnds) {
    struct Case {
        int percent;
    } cases[] = {{100}, {50}};
    for (const Case& c : cases) {
        SCOPED_TRACE("percent " + std::to_string(c.percent));
        ASSERT_NO_FATAL_FAILURE(
            open(kNoListColours, std::wstring(kAlternating) + L" shadecolor=\"FFFF0000\" shadecolor2=\"#FF0000FF\""));
        row(2)->setShadePercent(static_cast<uint8_t>(c.percent));
        const RECT r = row(2)->GetPos();
        const int shaded = c.percent * (r.right - r.left) / 100;
        const dui::Picture picture = snapshot();
        auto colourAt = [&](int x) { return picture.straightAt(x, r.top + 3) & 0xFFFFFFu; };
        const uint32_t left = colourAt(r.left);
        const uint32_t right = colourAt(r.left + shaded - 1);
        EXPECT_GE(left >> 16, 0xF0u) << hex(left);
        EXPECT_LE(left & 0xFFu, 0x0Fu) << hex(left);
        EXPECT_GE(right & 0xFFu, 0xF0u) << hex(right);
        EXPECT_LE(right >> 16, 0x0Fu) << hex(right);
        const uint32_t middle = colourAt(r.left + shaded / 2);
        EXPECT_NEAR(static_cast<int>(middle >> 16), 0x80, 0x10) << hex(middle);
        EXPECT_NEAR(static_cast<int>(middle & 0xFF), 0x80, 0x10) << hex(middle);
        if (shaded < r.right - r.left) {
            EXPECT_EQ(hex(colourAt(r.left + shaded)), hex(kSingular));
        }
        // The drawing step itself: the shade's rectangle, both colours, 100 steps.
        int gradients = 0;
        for (const dui::DrawItem& item : frame->manager().GetCanvas().items()) {
            if (item.kind != dui::DrawItem::Kind::Gradient) continue;
            ++gradients;
            EXPECT_EQ(item.rect.left, r.left);
            EXPECT_EQ(item.rect.right, r.left + shaded);
            EXPECT_EQ(item.rect.top, r.top);
            EXPECT_EQ(item.rect.bottom, r.bottom);
            EXPECT_EQ(item.color, 0xFFFF0000u);
            EXPECT_EQ(item.color2, 0xFF0000FFu);
            EXPECT_FALSE(item.vertical);
            EXPECT_EQ(item.steps, 100);
        }
        EXPECT_EQ(gradients, 1);
    }
}

// The list's line colour draws a one-pixel line along each row's bottom; without it none.
TEST_F(ShadeRowPaintTest, TheBottomLine) {
    struct Case {
        const char* what;
        std::wstring listAttributes;
        bool line;
    } cases[] = {
        {"with a line colour", std::wstring(kNoListColours) + L" itemlinecolor=\"#FF123456\"", true},
        {"without", kNoListColours, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(open(c.listAttributes, kAlternating));
        for (int i = 0; i < 2; ++i) {
            const RECT r = row(i)->GetPos();
            const uint32_t own = i % 2 == 0 ? kSingular : kDual;
            EXPECT_EQ(hex(pixel(r.right - 5, r.bottom - 1) & 0xFFFFFFu), hex(c.line ? 0x123456u : own)) << i;
            EXPECT_EQ(hex(pixel(r.right - 5, r.bottom - 2) & 0xFFFFFFu), hex(own)) << "one pixel only";
        }
    }
}

// Colour values are read as the skin gives them: blanks and control characters first, one
// optional "#", then hexadecimal digits up to the first other character.
TEST_F(ShadeRowPaintTest, ColourValues) {
    struct Case {
        const wchar_t* value;
        uint32_t colour;
    } cases[] = {
        {L"#FF336699", 0x336699u}, {L"FF336699", 0x336699u}, {L"  \t#FF336699", 0x336699u},
        {L"#FF336699zz", 0x336699u}, {L"#ff336699", 0x336699u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.value));
        ASSERT_NO_FATAL_FAILURE(open(kNoListColours, std::wstring(L"singularrowcolor=\"") + c.value + L"\""));
        EXPECT_EQ(hex(at(0, 0.9)), hex(c.colour));
        EXPECT_EQ(hex(at(1, 0.9)), hex(kWhite)) << "no dual colour: the list shows";
    }
}

}  // namespace
