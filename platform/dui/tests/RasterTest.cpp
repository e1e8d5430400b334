// Pictures of display lists: colours, gradient ends, frames, clips, nine-slice corners, text
// bars under the fixed metric, images that are missing, and windows of the image backend.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dui/Raster.h"
#include "platform/dui/Surface.h"
#include "platform/dui/tests/DrawingSupport.h"
#include "platform/dui/tests/DuiTestSupport.h"

namespace {

using namespace DuiLib;
using duitest::hex;
using duitest::near;

// Draws through CRenderEngine and GDI calls on a DC that records into a 100 x 60 canvas, then
// turns the recorded list into a picture and probes its pixels. Most tests follow that path: draw
// on dc, call render once, compare colours. The text metric, trace sink, picture cache and backend
// kind are shared by the whole process, so SetUp sets the first three afresh, and a test that
// changes the metric or the backend puts it back. The last test paints a real window instead and
// reads its surface.
class RasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::useTemporaryRuntimeFolder();
        dui::setTextMetric(std::make_shared<dui::FixedMetric>());
        dui::setTraceSink([this](const std::wstring& line) { traced.push_back(line); });
        // A file that already failed in an earlier test would not be traced again, and the trace
        // counts below would be short.
        dui::clearPictureCache();
        canvas.resize(SIZE{100, 60});
        dc = dui::createCanvasDC(&canvas);
    }
    // The sink captures this fixture, so it must not outlive it.
    void TearDown() override {
        DeleteDC(dc);
        dui::setTraceSink(nullptr);
    }
    dui::Picture render() { return dui::renderCanvas(canvas); }

    std::vector<std::wstring> traced;
    dui::Canvas canvas;
    HDC dc = nullptr;
};

TEST_F(RasterTest, ColourProbes) {
    // Right and bottom are outside the fill: it covers columns 10 to 29 and rows 10 to 19.
    CRenderEngine::DrawColor(dc, RECT{10, 10, 30, 20}, 0xFF2080C0);
    // Over the fill, red becomes 128 + 32 * 127 / 255, about 0x90. Where nothing lies beneath, the
    // premultiplied colour 0x80808080 stays as it is.
    CRenderEngine::DrawColor(dc, RECT{20, 15, 40, 25}, 0x80FFFFFF);  // half white over it
    // The frame is drawn inwards, on columns 50, 51, 68 and 69 and rows 10, 11, 28 and 29, so (52,
    // 12) is the first pixel left empty.
    CRenderEngine::DrawRect(dc, RECT{50, 10, 70, 30}, 2, 0xFFFF0000);
    // Unlike a fill, the line includes its end point: column 99 is painted.
    CRenderEngine::DrawLine(dc, RECT{0, 50, 99, 50}, 1, 0xFF00FF00);
    const dui::Picture p = render();
    struct Probe {
        int x, y;
        uint32_t argb;
        const char* what;
    } probes[] = {
        {10, 10, 0xFF2080C0, "fill, first pixel"},
        {29, 14, 0xFF2080C0, "fill, last column"},
        {10, 19, 0xFF2080C0, "fill, last row"},
        {30, 10, 0x00000000, "right of the fill"},
        {25, 17, 0xFF8FBFDF, "half white over the fill"},
        {35, 22, 0x80808080, "half white alone (premultiplied)"},
        {50, 10, 0xFFFF0000, "frame corner"},
        {51, 28, 0xFFFF0000, "frame, second pixel of its width"},
        {52, 12, 0x00000000, "inside the frame"},
        {69, 29, 0xFFFF0000, "frame, last corner"},
        {0, 50, 0xFF00FF00, "line start"},
        {99, 50, 0xFF00FF00, "line end"},
        {50, 51, 0x00000000, "below the line"},
    };
    for (const Probe& probe : probes)
        EXPECT_TRUE(near(p.at(probe.x, probe.y), probe.argb, 2))
            << probe.what << ": " << hex(p.at(probe.x, probe.y));
}

TEST_F(RasterTest, GradientEndsHaveTheirColours) {
    // The flag after the colours picks the direction: true runs from top to bottom, false from
    // left to right.
    CRenderEngine::DrawGradient(dc, RECT{0, 0, 50, 40}, 0xFFFF0000, 0xFF0000FF, true, 16);
    CRenderEngine::DrawGradient(dc, RECT{50, 0, 100, 40}, 0xFFFFFFFF, 0xFF000000, false, 16);
    const dui::Picture p = render();
    EXPECT_TRUE(near(p.at(10, 0), 0xFFFF0000, 8)) << hex(p.at(10, 0));
    EXPECT_TRUE(near(p.at(10, 39), 0xFF0000FF, 8)) << hex(p.at(10, 39));
    // Row 20 of 40 is halfway, where red and blue are both near 0x80.
    EXPECT_TRUE(near(p.at(10, 20), 0xFF800080, 12)) << hex(p.at(10, 20));
    // Compared exactly, unlike the ends: the colour may differ from the ideal one, but not along
    // the row.
    EXPECT_EQ(p.at(10, 0), p.at(40, 0)) << "vertical: a row is one colour";
    EXPECT_TRUE(near(p.at(50, 5), 0xFFFFFFFF, 8)) << hex(p.at(50, 5));
    EXPECT_TRUE(near(p.at(99, 5), 0xFF000000, 8)) << hex(p.at(99, 5));
    EXPECT_EQ(p.at(70, 0), p.at(70, 39)) << "horizontal: a column is one colour";
}

TEST_F(RasterTest, ClipsHoldAndNest) {
    {
        CRenderClip outer(dc, RECT{10, 10, 60, 50});
        // The two clips intersect, leaving columns 30 to 59 and rows 10 to 29. They end in reverse
        // order at the closing brace, the inner one first.
        CRenderClip inner(dc, RECT{30, 0, 100, 30});
        CRenderEngine::DrawColor(dc, RECT{0, 0, 100, 60}, 0xFF000080);
    }
    // This corner lies outside both clips, so it would stay empty if one of them were still in
    // force.
    CRenderEngine::DrawColor(dc, RECT{0, 55, 5, 60}, 0xFF008000);
    const dui::Picture p = render();
    EXPECT_EQ(p.at(30, 10), 0xFF000080u);
    EXPECT_EQ(p.at(59, 29), 0xFF000080u);
    EXPECT_EQ(p.at(29, 10), 0u);
    EXPECT_EQ(p.at(60, 20), 0u);
    EXPECT_EQ(p.at(40, 30), 0u);
    EXPECT_EQ(p.at(0, 55), 0xFF008000u) << "the clips ended";
}

TEST_F(RasterTest, NineSliceKeepsCornersAndStretchesTheRest) {
    // 30 x 30: corners of 10 in four colours, edges grey, the middle white.
    dui::Picture image = duitest::solidPicture(30, 30, 0xFFFFFFFF);
    // The four grey bands run through the corners as well, so the coloured corners have to be
    // painted after them.
    duitest::fillPart(image, 0, 0, 30, 10, 0xFF808080);
    duitest::fillPart(image, 0, 20, 30, 30, 0xFF808080);
    duitest::fillPart(image, 0, 0, 10, 30, 0xFF808080);
    duitest::fillPart(image, 20, 0, 30, 30, 0xFF808080);
    duitest::fillPart(image, 0, 0, 10, 10, 0xFFFF0000);
    duitest::fillPart(image, 20, 0, 30, 10, 0xFF00FF00);
    duitest::fillPart(image, 0, 20, 10, 30, 0xFF0000FF);
    duitest::fillPart(image, 20, 20, 30, 30, 0xFFFFFF00);
    duitest::SkinFolder folder;
    const std::vector<uint8_t> png = duitest::pngOf(image);
    folder.write("skin/Image/box.png", std::string(png.begin(), png.end()));
    CPaintManagerUI manager;
    manager.SetSkinFolder(L"skin\\");
    // The target is the whole canvas. The corners keep their 10 pixels, while the middle grows
    // from 10 x 10 to 80 x 40.
    ASSERT_TRUE(CRenderEngine::DrawImageString(dc, &manager, RECT{0, 0, 100, 60}, RECT{0, 0, 100, 60},
                                               L"file='Image\\box.png' corner='10,10,10,10'", nullptr));
    const TImageInfo* info = manager.GetImageEx(L"Image\\box.png");
    EXPECT_EQ(info->nX, 30);
    EXPECT_EQ(info->nY, 30);
    const dui::Picture p = render();
    struct Probe {
        int x, y;
        uint32_t argb;
    } probes[] = {
        {0, 0, 0xFFFF0000},   {9, 9, 0xFFFF0000},   {90, 0, 0xFF00FF00},  {99, 9, 0xFF00FF00},
        {0, 50, 0xFF0000FF},  {9, 59, 0xFF0000FF},  {90, 50, 0xFFFFFF00}, {99, 59, 0xFFFFFF00},
        {10, 0, 0xFF808080},  {89, 9, 0xFF808080},  {0, 10, 0xFF808080},  {99, 49, 0xFF808080},
        {10, 10, 0xFFFFFFFF}, {89, 49, 0xFFFFFFFF}, {50, 30, 0xFFFFFFFF},
    };
    // An exact match is possible because each of the nine parts has one colour. Sampling across
    // the border of a part would mix two colours and show up at probes such as (9, 9) and (10,
    // 10).
    for (const Probe& probe : probes)
        EXPECT_EQ(p.at(probe.x, probe.y), probe.argb)
            << probe.x << "," << probe.y << ": " << hex(p.at(probe.x, probe.y));
}

TEST_F(RasterTest, FixedMetricTextIsABarPerCharacter) {
    // The cells start at 10, 17, 23 and 29, each one past the width of the character before it.
    // The bars cover rows 12 to 23.
    RECT r{10, 10, 90, 30};
    CRenderEngine::DrawText(dc, nullptr, r, L"Ab c", 0xFF000000, -1, DT_SINGLELINE);
    const dui::Picture p = render();
    // Font 12: A 7 px wide (6 drawn, a gap of 1), b 6, blank 6, c 6; bars 12 high from 2 below the top.
    struct Probe {
        int x, y;
        bool ink;
    } probes[] = {
        {10, 12, true},  {15, 23, true}, {16, 12, false}, {17, 12, true},  {21, 12, true},  {22, 12, false},
        {25, 15, false}, {29, 15, true}, {33, 15, true},  {34, 15, false}, {12, 11, false}, {12, 24, false},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(p.at(probe.x, probe.y) == 0xFF000000u, probe.ink)
            << probe.x << "," << probe.y << ": " << hex(p.at(probe.x, probe.y));
}

TEST_F(RasterTest, PangoMetricMeasuresAndDrawsGlyphs) {
    dui::setTextMetric(std::make_shared<dui::PangoMetric>());
    const dui::TextMetric& metric = dui::textMetric();
    ASSERT_TRUE(metric.drawsGlyphs());
    LOGFONTW font = dui::defaultFont();
    // A negative height asks for the size of the characters rather than of the line cell, so the
    // line may be higher than 16 but not lower.
    font.lfHeight = -16;
    // Real fonts: narrow and wide letters differ, a wide script is wider than a narrow letter,
    // control characters take nothing, and a prefix is never wider than the whole.
    EXPECT_GT(metric.charWidth(L'W', font), metric.charWidth(L'i', font));
    EXPECT_GT(metric.charWidth(0x4E2D, font), metric.charWidth(L'i', font));
    EXPECT_EQ(metric.charWidth(L'\n', font), 0);
    EXPECT_LE(metric.textWidth(L"Zivra", 3, font), metric.textWidth(L"Zivra", 5, font));
    EXPECT_GE(metric.lineHeight(font), 16);
    SIZE extent{};
    {
        // Measuring through the DC uses the font selected into it, so the scope has to be open
        // during the call.
        dui::FontScope scope(dc, font);
        ASSERT_TRUE(GetTextExtentPoint32W(dc, L"Backup", 6, &extent));
    }
    EXPECT_EQ(extent.cx, metric.textWidth(L"Backup", 6, font)) << "GDI measures with the metric";
    // Glyphs are drawn inside the line's cell and nowhere else.
    RECT r{10, 10, 90, 40};
    {
        dui::FontScope scope(dc, font);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextW(dc, L"Backup", -1, &r, DT_SINGLELINE | DT_VCENTER);
    }
    const dui::Picture p = render();
    int inside = 0, outside = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Edges of glyphs are smoothed. Pixels of less than half cover are left out, so a
            // faint fringe counts neither as inside nor as outside.
            if ((p.at(x, y) >> 24) < 0x80) continue;
            // Two columns of slack on the right allow for a last letter that leans out of its
            // measured width.
            const bool in = x >= 10 && x < 10 + extent.cx + 2 && y >= 10 && y < 40;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 20) << "ink of six letters";
    EXPECT_EQ(outside, 0);
    // The reference metric belongs to the Pango metric replaced here and must not be used after
    // this line.
    dui::setTextMetric(std::make_shared<dui::FixedMetric>());
}

TEST_F(RasterTest, MissingAndBrokenImagesDrawNothingAndAreTracedOnce) {
    duitest::SkinFolder folder;
    // The signature is a true PNG one, so the file is taken for a PNG and fails on what follows.
    folder.write("skin/Image/broken.png", "\x89PNG\r\n\x1a\nrubbish");
    CPaintManagerUI manager;
    manager.SetSkinFolder(L"skin\\");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(CRenderEngine::DrawImageString(dc, &manager, RECT{0, 0, 50, 50}, RECT{0, 0, 50, 50},
                                                    L"Image\\gone.png", nullptr));
        EXPECT_FALSE(CRenderEngine::DrawImageString(dc, &manager, RECT{0, 0, 50, 50}, RECT{0, 0, 50, 50},
                                                    L"Image\\broken.png", nullptr));
        // The manager forgets its images, so the next round has to ask for the files again. Still
        // just the first round may trace, which shows that the memory of failures is not the
        // manager's.
        manager.RemoveAllImages();
    }
    // A failed image leaves no item at all in the list, not even an empty one.
    EXPECT_TRUE(canvas.items().empty());
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_NE(traced[0].find(L"gone.png"), std::wstring::npos);
    EXPECT_NE(traced[1].find(L"broken.png"), std::wstring::npos);
}

// A window of the image backend, with colours, a gradient-free skin image, a button and text.
TEST_F(RasterTest, OneWindowPaintedTwiceGivesEqualPngs) {
    // Set before the window is created, so that its surface is one that holds a picture.
    dui::setBackendKind(dui::BackendKind::Image);
    duitest::SkinFolder folder;
    dui::Picture image = duitest::solidPicture(8, 8, 0xFF3366CC);
    duitest::fillPart(image, 0, 0, 4, 4, 0x80FF0000);
    const std::vector<uint8_t> png = duitest::pngOf(image);
    folder.write("skin/Image/icon.png", std::string(png.begin(), png.end()));
    duitest::TestFrame frame(
        L"<Window size=\"200,120\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
        L"<VerticalLayout bkcolor=\"#FFF2F2F2\" bordercolor=\"#FFCCCCCC\" bordersize=\"1\">"
        L"<Label name=\"l\" text=\"Hello 世界\" textcolor=\"#FF202020\" height=\"30\"/>"
        L"<Button name=\"b\" text=\"OK\" bkcolor=\"#FF1E6FD9\" textcolor=\"#FFFFFFFF\" height=\"40\" "
        L"bkimage=\"file='Image\\icon.png' dest='4,4,20,20'\"/>"
        L"</VerticalLayout></Window>");
    ASSERT_TRUE(frame.Create(nullptr, L"draw", WS_POPUP, 0));
    frame.ShowWindow(true);
    duitest::pump();
    dui::WindowSurface* surface = frame.manager().GetSurface();
    ASSERT_NE(surface, nullptr);
    ASSERT_GT(surface->presentCount(), 0);
    // Kept as encoded bytes, because the surface goes on to paint its next picture.
    const std::vector<uint8_t> first = dui::encodePng(surface->picture());
    ASSERT_FALSE(first.empty());
    const int presents = surface->presentCount();
    frame.manager().Invalidate();
    duitest::pump();
    // Without a second present the comparison below would set the same painting against itself and
    // prove nothing.
    ASSERT_GT(surface->presentCount(), presents);
    EXPECT_EQ(dui::encodePng(surface->picture()), first);
    const dui::Picture& p = surface->picture();
    ASSERT_EQ(p.width, 200);
    ASSERT_EQ(p.height, 120);
    EXPECT_EQ(p.at(0, 0), 0xFFCCCCCCu) << "border";
    EXPECT_EQ(p.at(100, 100), 0xFFF2F2F2u) << "background";
    EXPECT_EQ(p.at(150, 50), 0xFF1E6FD9u) << "button";
    // The point lies 10 or 11 pixels into the 16-pixel dest each way. That is source pixel 5 of 8,
    // past the quarter painted in the other colour.
    EXPECT_EQ(p.at(15, 45), 0xFF3366CCu) << "the image in its dest";
    frame.Close();
    duitest::pump();
    // The backend is a setting of the process; later tests expect the headless one.
    dui::setBackendKind(dui::BackendKind::Headless);
}

}  // namespace
