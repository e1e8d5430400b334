// The GDI+ facade: images from files, bitmaps, scaled and rotated images, pies filled with a
// texture as the round progress picture paints them, and graphics on a device context.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dui/GdiPlus.h"
#include "platform/dui/Raster.h"
#include "platform/dui/tests/DrawingSupport.h"
#include "platform/dui/tests/DuiTestSupport.h"

namespace {

using duitest::hex;
using duitest::near;
using namespace Gdiplus;

// Starts GDI+ before each test and shuts it down afterwards. Images, brushes and graphics are
// locals of the test bodies, so they are gone before TearDown runs. The skin folder is a member
// and outlives both.
class GdiPlusTest : public ::testing::Test {
protected:
    void SetUp() override {
        dui::setTraceSink([](const std::wstring&) {});
        dui::clearPictureCache();
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
    }
    void TearDown() override {
        GdiplusShutdown(token);
        dui::setTraceSink(nullptr);
    }
    void writePng(const std::string& name, const dui::Picture& p) {
        const std::vector<uint8_t> png = duitest::pngOf(p);
        // Built from a range, so the zero bytes inside the PNG do not cut the string short.
        folder.write(name, std::string(png.begin(), png.end()));
    }
    static uint32_t pixel(const Bitmap& b, int x, int y) {
        Color c;
        // EXPECT and not ASSERT, because a function that returns a value cannot use gtest's fatal
        // checks.
        EXPECT_EQ(b.GetPixel(x, y, &c), Ok);
        return c.GetValue();
    }

    ULONG_PTR token = 0;
    duitest::SkinFolder folder;
};

TEST_F(GdiPlusTest, ImagesFromFilesAndTheirStatus) {
    writePng("a.png", duitest::solidPicture(12, 7, 0xFF010203));
    // Begins like a JPEG but has no image behind it. The letter after \xFF must not be a hex
    // digit, or it would become part of the escape.
    folder.write("bad.jpg", "\xFF\xD8\xFFnot really");
    // The rows separate a file that is absent from one that is there but cannot be decoded. The
    // row with A.PNG finds a.png, so letter case does not matter in the path.
    struct Case {
        const wchar_t* file;
        Status status;
        UINT width, height;
    } cases[] = {
        {L"C:\\app\\a.png", Ok, 12, 7},
        {L"C:\\app\\A.PNG", Ok, 12, 7},
        {L"C:\\app\\missing.png", FileNotFound, 0, 0},
        {L"C:\\app\\bad.jpg", UnknownImageFormat, 0, 0},
        {L"", InvalidParameter, 0, 0},
    };
    for (const Case& c : cases) {
        Image image(c.file);
        EXPECT_EQ(image.GetLastStatus(), c.status) << zplat::wideToUtf8(c.file);
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
        Bitmap target(4, 4);
        Graphics g(&target);
        EXPECT_EQ(g.DrawImage(&image, 0, 0) == Ok, c.status == Ok) << "an empty image is refused";
    }
    Bitmap nothing(0, 5);
    EXPECT_EQ(nothing.GetLastStatus(), InvalidParameter);
}

TEST_F(GdiPlusTest, ScaledImageAndClear) {
    // 2 x 2 of four colours, scaled to 40 x 40 at (10, 10).
    dui::Picture four = duitest::solidPicture(2, 2, 0);
    // Red and green form the upper row, blue and white the lower one.
    four.pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    writePng("four.png", four);
    Image image(L"C:\\app\\four.png");
    Bitmap target(60, 60);
    Graphics g(&target);
    ASSERT_EQ(g.Clear(Color(255, 242, 242, 242)), Ok);
    ASSERT_EQ(g.DrawImage(&image, 10, 10, 40, 40), Ok);
    EXPECT_EQ(pixel(target, 0, 0), 0xFFF2F2F2u);
    EXPECT_EQ(pixel(target, 55, 55), 0xFFF2F2F2u);
    // Each source pixel covers 20 target pixels, with the seams at 30. The samples at 12 and 47
    // lie near the corners of the 10 to 49 range, far from where neighbouring colours may blend.
    EXPECT_TRUE(near(pixel(target, 12, 12), 0xFFFF0000, 4)) << hex(pixel(target, 12, 12));
    EXPECT_TRUE(near(pixel(target, 47, 12), 0xFF00FF00, 4)) << hex(pixel(target, 47, 12));
    EXPECT_TRUE(near(pixel(target, 12, 47), 0xFF0000FF, 4)) << hex(pixel(target, 12, 47));
    EXPECT_TRUE(near(pixel(target, 47, 47), 0xFFFFFFFF, 4)) << hex(pixel(target, 47, 47));
    EXPECT_EQ(pixel(target, 9, 30), 0xFFF2F2F2u) << "nothing outside the rectangle";
}

TEST_F(GdiPlusTest, RotatedAboutItsCentre) {
    // 20 x 20: the top half red, the bottom half blue; turned by 90 degrees clockwise about the
    // centre of where it is drawn, the red half comes to the right.
    dui::Picture half = duitest::solidPicture(20, 20, 0xFF0000FF);
    duitest::fillPart(half, 0, 0, 20, 10, 0xFFFF0000);
    writePng("half.png", half);
    Image image(L"C:\\app\\half.png");
    Bitmap target(40, 40);
    Graphics g(&target);
    // Each call is put in front of the transform so far, so points pass through them from last to
    // first: moved by -20, turned, moved back. The point (20, 13) in the red half becomes (0, -7),
    // then (7, 0), and lands on (27, 20), which is checked below.
    g.TranslateTransform(20, 20);
    g.RotateTransform(90);
    g.TranslateTransform(-20, -20);
    ASSERT_EQ(g.DrawImage(&image, 10, 10, 20, 20), Ok);
    EXPECT_TRUE(near(pixel(target, 27, 20), 0xFFFF0000, 16)) << hex(pixel(target, 27, 20));
    EXPECT_TRUE(near(pixel(target, 13, 20), 0xFF0000FF, 16)) << hex(pixel(target, 13, 20));
    // The bitmap was never cleared, so what the picture does not reach stays fully transparent.
    EXPECT_EQ(pixel(target, 5, 5), 0u);
    g.ResetTransform();
    ASSERT_EQ(g.DrawImage(&image, 0, 0, 10, 10), Ok);
    EXPECT_TRUE(near(pixel(target, 5, 2), 0xFFFF0000, 16)) << "after the reset it is upright";
}

TEST_F(GdiPlusTest, TexturedPieFromTheTop) {
    // As the round progress picture: a texture of the foreground image aligned with where it
    // would sit centred fills a pie from -90 degrees with the progress as its sweep.
    writePng("fore.png", duitest::solidPicture(40, 40, 0xFF00A000));
    Image fore(L"C:\\app\\fore.png");
    // Angles run clockwise from the right, so -90 is the top and each further 90 degrees of sweep
    // adds one quarter, in the order of the four flags. A sweep of 0 must paint nothing.
    struct Case {
        float sweep;
        bool topRight, bottomRight, bottomLeft, topLeft;
    } cases[] = {
        {90, true, false, false, false}, {180, true, true, false, false}, {270, true, true, true, false},
        {360, true, true, true, true},   {0, false, false, false, false},
    };
    for (const Case& c : cases) {
        Bitmap target(60, 60);
        Graphics g(&target);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        g.Clear(Color(0xFFF2F2F2));
        TextureBrush brush(&fore);
        // A texture starts at the origin and repeats. Moved by 10, one 40 x 40 tile lies exactly
        // over the square that holds the pie.
        brush.TranslateTransform(10, 10);
        ASSERT_EQ(g.FillPie(&brush, 10, 10, 40, 40, -90.0f, c.sweep), Ok);
        // The exact comparison works because the samples avoid the smoothed edges: each is 10 off
        // the centre (30, 30) both ways, about 14 away with a radius of 20, in the middle of its
        // quarter.
        auto green = [&](int x, int y) { return pixel(target, x, y) == 0xFF00A000u; };
        EXPECT_EQ(green(40, 20), c.topRight) << c.sweep;
        EXPECT_EQ(green(40, 40), c.bottomRight) << c.sweep;
        EXPECT_EQ(green(20, 40), c.bottomLeft) << c.sweep;
        EXPECT_EQ(green(20, 20), c.topLeft) << c.sweep;
        EXPECT_EQ(pixel(target, 5, 5), 0xFFF2F2F2u) << "outside the circle";
    }
}

TEST_F(GdiPlusTest, GraphicsOnADeviceContextAddsToItsCanvas) {
    writePng("photo.png", duitest::solidPicture(10, 10, 0xFF804020));
    // Declared before the device context that draws on it, and still alive when that is deleted.
    dui::Canvas canvas(SIZE{50, 50});
    HDC dc = dui::createCanvasDC(&canvas);
    {
        Image photo(L"C:\\app\\photo.png");
        Graphics g(dc);
        ASSERT_EQ(g.GetLastStatus(), Ok);
        SolidBrush brush(Color(255, 0, 0, 255));
        ASSERT_EQ(g.FillRectangle(&brush, 0, 0, 50, 10), Ok);
        ASSERT_EQ(g.DrawImage(&photo, 20, 20, 20, 20), Ok);
    }  // the image goes; what was recorded keeps its pixels
    // The fill and the image are one item each. They are only recorded here; pixels come from
    // renderCanvas.
    ASSERT_EQ(canvas.items().size(), 2u);
    const dui::Picture p = dui::renderCanvas(canvas);
    EXPECT_EQ(p.at(25, 5), 0xFF0000FFu);
    EXPECT_TRUE(near(p.at(30, 30), 0xFF804020, 2)) << hex(p.at(30, 30));
    // Left of the image and below the filled strip, so nothing was drawn there.
    EXPECT_EQ(p.at(10, 30), 0u);
    DeleteDC(dc);
    // The cast picks the constructor for a device context; a bare nullptr would fit the one for
    // images as well.
    Graphics invalid(static_cast<HDC>(nullptr));
    EXPECT_EQ(invalid.GetLastStatus(), InvalidParameter);
}

TEST_F(GdiPlusTest, DrawingIntoAnImageNeverChangesWhatWasRecorded) {
    Bitmap bitmap(10, 10);
    Graphics onBitmap(&bitmap);
    onBitmap.Clear(Color(0xFFFF0000));
    dui::Canvas canvas(SIZE{10, 10});
    HDC dc = dui::createCanvasDC(&canvas);
    // The temporary Graphics ends with this statement, so the canvas alone holds the recording
    // when the bitmap is cleared to green.
    Graphics(dc).DrawImage(&bitmap, 0, 0);
    onBitmap.Clear(Color(0xFF00FF00));
    // Rendering happens after the second Clear, so red here means the recorded item does not see
    // later changes to the bitmap's pixels.
    EXPECT_EQ(dui::renderCanvas(canvas).at(5, 5), 0xFFFF0000u);
    EXPECT_EQ(pixel(bitmap, 5, 5), 0xFF00FF00u);
    DeleteDC(dc);
}

}  // namespace
