// Bitmaps and memory contexts with pixels to read: a menu bitmap made white-transparent over the
// button face, the depth a compatible bitmap takes, selection rules, images loaded from a module's
// resources and from files, and pictures wrapping bitmaps and icons for automation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/dui/Bitmap.h"
#include "platform/dui/OlePicture.h"
#include "platform/fs/DriveMap.h"
#include "platform/loader/Loader.h"
#include "platform/messages/Window.h"
#include "platform/win/LastError.h"
#include "tools/testkit/TempDir.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kIconBlue = RGB(0x1E, 0x6F, 0xD9);

// Every test runs against its own copy of the module, and the object and icon counts taken in
// SetUp are compared in TearDown. A test therefore has to delete each bitmap, context and icon it
// makes, or it fails even when its own checks pass.
class BitmapTest : public testing::Test {
protected:
    BitmapTest() : install_("ZIVRA_INSTALL_DIR", dir_.sub("install")) {}
    void SetUp() override {
        std::filesystem::create_directories(dir_.sub("install"));
        // Sets the mode outright, because what create_directories gives depends on the umask of
        // the run.
        chmod(dir_.sub("install").c_str(), 0755);
        std::error_code error;
        // The overload with an error code does not throw, so a failed copy ends in the assertion
        // below with the system's message.
        std::filesystem::copy_file(std::string(ZIVRA_TESTLIBS_DIR) + "/resourceful/Resourceful.dll",
                                   dir_.sub("install") + "/Resourceful.dll", error);
        ASSERT_FALSE(error) << error.message();
        chmod((dir_.sub("install") + "/Resourceful.dll").c_str(), 0755);
        // Its resources: bitmap 7 (2 x 2: red, green over blue, white) and icon 9 (16 and 32 pixels,
        // a blue disc on transparent corners).
        module_ = LoadLibraryW(L"Resourceful.dll");
        ASSERT_NE(module_, nullptr);
        // Counted after the module is loaded, so that anything loading it creates belongs to the
        // baseline and is not reported as a leak.
        objects_ = dui::gdiObjectCount();
        icons_ = dui::iconCount();
    }
    void TearDown() override {
        // TearDown also runs after a fatal assertion, which skips the clean-up at the end of a
        // test. A count that differs here can thus be the result of an earlier failure; look at
        // the first one reported.
        EXPECT_EQ(dui::gdiObjectCount(), objects_) << "every bitmap and context deleted";
        EXPECT_EQ(dui::iconCount(), icons_) << "every icon destroyed";
        EXPECT_EQ(dui::olePictureCount(), 0u);
        FreeLibrary(module_);
    }
    // Reads one pixel through a short-lived context. The bitmap must not be selected anywhere
    // else, because a second selection is refused and the pixel would then come from the context's
    // stock bitmap. The old bitmap goes back before the context is deleted, so the caller can
    // delete its bitmap afterwards.
    static COLORREF pixelOf(HBITMAP bitmap, int x, int y) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        const COLORREF colour = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
        return colour;
    }

    // Has to stay before install_: members are built in the order of declaration, and the
    // constructor takes the variable's value from dir_. On the way out the variable is restored
    // before the folder goes.
    testkit::TempDir dir_;
    testkit::ScopedEnv install_;
    HMODULE module_ = nullptr;
    size_t objects_ = 0;
    size_t icons_ = 0;
};

// What a shell extension does to show a bitmap with a white background on a menu: a bitmap as
// deep as the screen, filled with the button face by opaque text, the source copied over it
// with white left out.
TEST_F(BitmapTest, AWhiteKeyedCopyOverTheButtonFaceKeepsEveryOtherColour) {
    HBITMAP source = static_cast<HBITMAP>(LoadImageW(module_, MAKEINTRESOURCEW(7), IMAGE_BITMAP, 0, 0,
                                                     LR_CREATEDIBSECTION));
    ASSERT_NE(source, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(source, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmHeight, 2);

    HWND desktop = GetDesktopWindow();
    HDC screen = GetDC(desktop);
    ASSERT_NE(screen, nullptr);
    HDC target = CreateCompatibleDC(screen);
    HDC from = CreateCompatibleDC(screen);
    // Made from the screen's context and not from the new memory context, which still holds its
    // one-bit stock bitmap and would give a bitmap of that depth, losing the colours.
    HBITMAP result = CreateCompatibleBitmap(screen, info.bmWidth, info.bmHeight);
    ASSERT_NE(result, nullptr);
    HGDIOBJ oldTarget = SelectObject(target, result);
    HGDIOBJ oldFrom = SelectObject(from, source);
    ASSERT_NE(oldTarget, nullptr);
    ASSERT_NE(oldFrom, nullptr);
    SetBkColor(target, GetSysColor(COLOR_BTNFACE));
    const RECT all{0, 0, info.bmWidth, info.bmHeight};
    // With no text and a length of 0 the call only fills the rectangle with the background colour.
    ASSERT_TRUE(ExtTextOutW(target, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr));
    // Source and target are the same size, so each source pixel meets one target pixel. Red, green
    // and blue are copied; the white one at (1,1) is the key, so the button face beneath it stays.
    ASSERT_TRUE(TransparentBlt(target, 0, 0, 2, 2, from, 0, 0, 2, 2, kWhite));
    // Both bitmaps leave their contexts first: the source could not be deleted while selected, and
    // pixelOf below has to select the result into a context of its own.
    SelectObject(target, oldTarget);
    SelectObject(from, oldFrom);
    DeleteObject(source);
    DeleteDC(target);
    DeleteDC(from);
    ReleaseDC(desktop, screen);

    // The bitmap's own layout, except for the last entry, which is the button face and not the
    // source's white.
    const struct {
        int x, y;
        COLORREF expected;
    } pixels[] = {{0, 0, kRed}, {1, 0, kGreen}, {0, 1, kBlue}, {1, 1, RGB(240, 240, 240)}};
    for (const auto& p : pixels) {
        EXPECT_EQ(pixelOf(result, p.x, p.y), p.expected) << p.x << "," << p.y;
    }
    ASSERT_EQ(GetObjectW(result, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_TRUE(DeleteObject(result));
}

// Stretching 2 x 2 to 4 x 4 turns each source pixel into a block of 2 x 2. Green at source (1,0),
// for example, covers x 2 to 3 and y 0 to 1, which is why the table checks (2,0) and (3,1).
TEST_F(BitmapTest, ACopyIsStretchedToTheTargetAndOnlyTheKeyColourIsLeftOut) {
    HBITMAP source = static_cast<HBITMAP>(LoadImageW(module_, MAKEINTRESOURCEW(7), IMAGE_BITMAP, 0, 0, 0));
    HBITMAP target = CreateCompatibleBitmap(nullptr, 4, 4);
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = SelectObject(from, source);
    HGDIOBJ oldTo = SelectObject(to, target);
    // The red quarter is left out, so this white fill is what (0,0) and (1,1) must still show
    // after the copy.
    SetBkColor(to, kWhite);
    const RECT all{0, 0, 4, 4};
    ExtTextOutW(to, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    // Red is the key this time: the white quarter is copied, the red one not.
    ASSERT_TRUE(TransparentBlt(to, 0, 0, 4, 4, from, 0, 0, 2, 2, kRed));
    const struct {
        int x, y;
        COLORREF expected;
    } pixels[] = {{0, 0, kWhite}, {1, 1, kWhite}, {2, 0, kGreen}, {3, 1, kGreen},
                  {0, 2, kBlue},  {1, 3, kBlue},  {2, 2, kWhite}, {3, 3, kWhite}};
    for (const auto& p : pixels) EXPECT_EQ(GetPixel(to, p.x, p.y), p.expected) << p.x << "," << p.y;
    EXPECT_EQ(GetPixel(to, 4, 0), CLR_INVALID) << "outside the bitmap";
    ASSERT_TRUE(BitBlt(to, 0, 0, 1, 1, from, 1, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(to, 0, 0), kWhite);
    EXPECT_FALSE(BitBlt(to, 0, 0, 1, 1, from, 0, 0, 0x00EE0086u)) << "only plain copies";
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(source);
    DeleteObject(target);
}

TEST_F(BitmapTest, ACompatibleBitmapTakesTheDepthOfItsContext) {
    HDC screen = GetDC(nullptr);
    HDC fresh = CreateCompatibleDC(screen);
    HDC deep = CreateCompatibleDC(screen);
    HBITMAP colour = CreateCompatibleBitmap(screen, 3, 3);
    // From here on this context holds a 32-bit bitmap, while the other one keeps the one-bit
    // bitmap it was created with. That is the only difference between the last two cases.
    HGDIOBJ old = SelectObject(deep, colour);
    const struct {
        const char* what;
        HDC dc;
        WORD bits;
    } cases[] = {{"the screen's context", screen, 32},
                 {"a null context stands for the screen", nullptr, 32},
                 {"a new memory context holds a one-bit bitmap", fresh, 1},
                 {"a memory context holding a colour bitmap", deep, 32}};
    for (const auto& c : cases) {
        HBITMAP made = CreateCompatibleBitmap(c.dc, 2, 2);
        ASSERT_NE(made, nullptr) << c.what;
        BITMAP info{};
        GetObjectW(made, sizeof info, &info);
        EXPECT_EQ(info.bmBitsPixel, c.bits) << c.what;
        DeleteObject(made);
    }
    // A one-bit bitmap keeps black or white.
    HBITMAP mono = CreateCompatibleBitmap(fresh, 2, 1);
    HGDIOBJ stock = SelectObject(fresh, mono);
    // Neither grey can be stored in one bit: 200 reads back as white and 40 as black. The level at
    // which one turns into the other is not fixed by this test.
    SetPixel(fresh, 0, 0, RGB(200, 200, 200));
    SetPixel(fresh, 1, 0, RGB(40, 40, 40));
    EXPECT_EQ(GetPixel(fresh, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(fresh, 1, 0), RGB(0, 0, 0));
    SelectObject(fresh, stock);
    DeleteObject(mono);
    SelectObject(deep, old);
    DeleteObject(colour);
    DeleteDC(fresh);
    DeleteDC(deep);
    ReleaseDC(nullptr, screen);
    // A null window gives the screen's context, as at the top of this test, but a handle that
    // belongs to no window is refused.
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x4242)), nullptr) << "no such window";
}

// SelectObject hands back the object it replaces, and the test follows that value: the stock
// bitmap comes out when the bitmap goes in, and the bitmap comes out when the stock one returns.
// Only after that does deleting the bitmap succeed.
TEST_F(BitmapTest, ABitmapLivesInOneContextAtATimeAndIsNotDeletedWhileSelected) {
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HGDIOBJ stock = SelectObject(first, bitmap);
    ASSERT_NE(stock, nullptr) << "the stock bitmap comes back";
    EXPECT_EQ(SelectObject(second, bitmap), nullptr) << "already selected elsewhere";
    EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
    EXPECT_EQ(SelectObject(first, stock), bitmapObject(bitmap));
    EXPECT_TRUE(DeleteObject(stock)) << "deleting the stock bitmap does nothing";
    EXPECT_EQ(SelectObject(first, bitmap), stock) << "and it is still there";
    EXPECT_EQ(SelectObject(first, stock), bitmapObject(bitmap));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap)) << "deleted once";
    DeleteDC(first);
    DeleteDC(second);
}

TEST_F(BitmapTest, OpaqueTextFillsItsRectangleAndTextIsCutToItWhenClipped) {
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 40, 20);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetBkColor(dc, kBlue);
    SetTextColor(dc, kWhite);
    // Only 4 pixels wide but as high as the bitmap, so that four wide letters starting at x 0 must
    // run past its right edge.
    const RECT part{0, 0, 4, 20};
    ASSERT_TRUE(ExtTextOutW(dc, 0, 0, ETO_OPAQUE | ETO_CLIPPED, &part, L"WWWW", 4, nullptr));
    EXPECT_EQ(GetPixel(dc, 3, 19), kBlue) << "filled to the rectangle's edge";
    EXPECT_EQ(GetPixel(dc, 20, 5), RGB(0, 0, 0)) << "text past the rectangle is cut";
    // Where the letter's strokes fall depends on the font, so the whole rectangle is searched for
    // one pixel in the pure text colour instead of testing a fixed place.
    bool anyText = false;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 4; ++x) anyText = anyText || GetPixel(dc, x, y) == kWhite;
    }
    EXPECT_TRUE(anyText) << "the text inside it is drawn";
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST_F(BitmapTest, ImagesLoadFromResourcesAndFilesAtTheAskedSize) {
    const std::wstring bmpPath = zplat::linuxToWindowsPath(dir_.sub("quad.bmp"));
    const std::wstring textPath = zplat::linuxToWindowsPath(dir_.sub("note.bmp"));
    {
        // The same pictures as files: the bitmap's resource is its file without the file header.
        HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(7), RT_BITMAP);
        const auto* dib = static_cast<const char*>(LockResource(LoadResource(module_, found)));
        // A bitmap file header has 14 bytes: the two letters and 12 more. Those 12 stay zero here,
        // including the file size and the offset of the pixels, so the loader has to manage
        // without them.
        std::string file = "BM" + std::string(12, '\0') + std::string(dib, SizeofResource(module_, found));
        testkit::writeFile(dir_.sub("quad.bmp"), file);
        testkit::writeFile(dir_.sub("note.bmp"), "not a picture");
    }
    // All pictures are square, so wantWidth is checked against the height too. The error is
    // compared only in the cases that expect no image.
    struct Case {
        const char* what;
        LPCWSTR name;
        UINT type;
        int width, height;
        UINT flags;
        int wantWidth;     // 0: no image
        DWORD error;       // when there is none
        COLORREF centre;   // colour of the middle pixel
    } cases[] = {
        {"a bitmap at its own size", MAKEINTRESOURCEW(7), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION, 2, 0, kWhite},
        {"a bitmap scaled", MAKEINTRESOURCEW(7), IMAGE_BITMAP, 8, 8, 0, 8, 0, kWhite},
        {"a bitmap file", bmpPath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, 2, 0, kWhite},
        {"the small icon", MAKEINTRESOURCEW(9), IMAGE_ICON, 16, 16, 0, 16, 0, kIconBlue},
        {"the large icon", MAKEINTRESOURCEW(9), IMAGE_ICON, 32, 32, 0, 32, 0, kIconBlue},
        {"the next larger image scaled down", MAKEINTRESOURCEW(9), IMAGE_ICON, 24, 24, 0, 24, 0, kIconBlue},
        {"no size: the first image's", MAKEINTRESOURCEW(9), IMAGE_ICON, 0, 0, 0, 16, 0, kIconBlue},
        {"the default size", MAKEINTRESOURCEW(9), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE, 32, 0, kIconBlue},
        {"a missing resource", MAKEINTRESOURCEW(8), IMAGE_BITMAP, 0, 0, 0, 0, ERROR_RESOURCE_NAME_NOT_FOUND, 0},
        {"an icon asked as a bitmap", MAKEINTRESOURCEW(9), IMAGE_BITMAP, 0, 0, 0, 0, ERROR_RESOURCE_NAME_NOT_FOUND,
         0},
        {"a missing file", L"C:\\no\\such.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, 0, ERROR_FILE_NOT_FOUND, 0},
        {"a file that is no picture", textPath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, 0, 13, 0},
    };
    for (const Case& c : cases) {
        // Clears what an earlier case left behind, so that the error read below comes from this
        // call.
        SetLastError(0);
        HANDLE image = LoadImageW(module_, c.name, c.type, c.width, c.height, c.flags);
        if (c.wantWidth == 0) {
            EXPECT_EQ(image, nullptr) << c.what;
            EXPECT_EQ(GetLastError(), c.error) << c.what;
            continue;
        }
        ASSERT_NE(image, nullptr) << c.what;
        HBITMAP colour = static_cast<HBITMAP>(image);
        ICONINFO icon{};
        if (c.type == IMAGE_ICON) {
            // GetIconInfo makes new colour and mask bitmaps that belong to the caller. They are
            // deleted below in addition to the icon, or the object count in TearDown would be off.
            ASSERT_TRUE(GetIconInfo(static_cast<HICON>(image), &icon)) << c.what;
            EXPECT_TRUE(icon.fIcon) << c.what;
            colour = icon.hbmColor;
        }
        BITMAP info{};
        GetObjectW(colour, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, c.wantWidth) << c.what;
        EXPECT_EQ(info.bmHeight, c.wantWidth) << c.what;
        // An icon is read at its middle, inside the disc: 16 gives 8, 24 gives 12. A bitmap is
        // read at its last pixel, which lies in the white quarter: 2 gives (1,1), 8 gives (7,7).
        const int middle = c.type == IMAGE_ICON ? c.wantWidth / 2 : c.wantWidth - 1;
        EXPECT_EQ(pixelOf(colour, middle, middle), c.centre) << c.what;
        if (c.type == IMAGE_ICON) {
            const auto pixels = dui::bitmapPicture(icon.hbmColor);
            ASSERT_NE(pixels, nullptr);
            // The top byte is the alpha. A COLORREF has none, so GetPixel could not show the
            // transparency and the picture's own pixels are read instead.
            EXPECT_EQ(pixels->at(0, 0) >> 24, 0u) << c.what << ": the corner is transparent";
            EXPECT_EQ(pixelOf(icon.hbmMask, 0, 0), kWhite) << c.what << ": the mask shows the corner";
            EXPECT_EQ(pixelOf(icon.hbmMask, middle, middle), RGB(0, 0, 0)) << c.what;
            DeleteObject(icon.hbmColor);
            DeleteObject(icon.hbmMask);
            EXPECT_TRUE(DestroyIcon(static_cast<HICON>(image))) << c.what;
        } else {
            EXPECT_TRUE(DeleteObject(colour)) << c.what;
        }
    }
}

TEST_F(BitmapTest, APictureShowsItsBitmapOrIconAndDeletesWhatItOwns) {
    HICON icon = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(9), IMAGE_ICON, 32, 32, 0));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    // Taken with the mask and the icon gone and the colour bitmap still there. One less than this
    // after a picture's release means that the picture deleted the bitmap.
    const size_t withColour = dui::gdiObjectCount();

    struct Case {
        const char* what;
        UINT type;
        bool own;
        REFIID iid;
    } cases[] = {{"an owned bitmap as the dispatch face", PICTYPE_BITMAP, true, IID_IPictureDisp},
                 {"a borrowed bitmap as IPicture", PICTYPE_BITMAP, false, IID_IPicture}};
    for (const Case& c : cases) {
        PICTDESC description{};
        description.cbSizeofstruct = sizeof description;
        description.picType = c.type;
        description.bmp.hbitmap = info.hbmColor;
        // Both interfaces derive from IUnknown, so one pointer type serves whichever the case asks
        // for.
        IUnknown* picture = nullptr;
        ASSERT_EQ(OleCreatePictureIndirect(&description, c.iid, c.own, reinterpret_cast<void**>(&picture)), S_OK)
            << c.what;
        IPictureDisp* disp = nullptr;
        ASSERT_EQ(picture->QueryInterface(IID_IPictureDisp, reinterpret_cast<void**>(&disp)), S_OK);
        // Width and height are in hundredths of a millimetre: 32 pixels at 96 per inch are 32 *
        // 2540 / 96 = 846.67, rounded to 847.
        const struct {
            DISPID id;
            LONGLONG value;
        } properties[] = {{DISPID_PICT_HANDLE, static_cast<LONGLONG>(reinterpret_cast<uintptr_t>(info.hbmColor))},
                          {DISPID_PICT_TYPE, PICTYPE_BITMAP},
                          {DISPID_PICT_WIDTH, 847},
                          {DISPID_PICT_HEIGHT, 847}};
        for (const auto& p : properties) {
            zplat::Variant value;
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            ASSERT_EQ(disp->Invoke(p.id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, value.out(), nullptr, nullptr),
                      S_OK)
                << c.what << " " << p.id;
            zplat::Variant wide;
            // Brings the handle, the type and the sizes to one 64-bit integer type, so a single
            // comparison does for all of them whatever type the property came in.
            ASSERT_EQ(VariantChangeType(wide.get(), value.get(), 0, VT_I8), S_OK);
            EXPECT_EQ(wide->llVal, p.value) << c.what << " " << p.id;
        }
        const auto pixels = dui::picturePixels(disp);
        ASSERT_NE(pixels, nullptr) << c.what;
        EXPECT_EQ(pixels->width, 32);
        // Alpha is masked off. The picture has red in the high byte, the reverse of a COLORREF, so
        // the value is written out here instead of using kIconBlue.
        EXPECT_EQ(pixels->straightAt(16, 16) & 0xFFFFFFu, 0x1E6FD9u) << c.what;
        // QueryInterface added a reference, so this one goes first; the second release must then
        // reach 0, the moment at which an owned bitmap is deleted.
        disp->Release();
        EXPECT_EQ(picture->Release(), 0u) << c.what;
        EXPECT_EQ(dui::gdiObjectCount(), c.own ? withColour - 1 : withColour) << c.what;
        // The owning picture has deleted the bitmap, so the handle in info is dead and has to be
        // replaced before the next round. After the borrowing case the bitmap is still alive and
        // is deleted below the loop.
        if (c.own) {
            // The next case borrows a new copy.
            ASSERT_TRUE((icon = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(9), IMAGE_ICON, 32, 32, 0))));
            ASSERT_TRUE(GetIconInfo(icon, &info));
            DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
    }
    EXPECT_TRUE(DeleteObject(info.hbmColor)) << "a borrowed bitmap outlives the picture";

    PICTDESC bad{};
    bad.cbSizeofstruct = sizeof bad;
    bad.picType = PICTYPE_BITMAP;
    bad.bmp.hbitmap = reinterpret_cast<HBITMAP>(0x4242);
    // Starts as something other than null, so that the null check below proves the failed call
    // cleared it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(OleCreatePictureIndirect(&bad, IID_IPictureDisp, TRUE, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
    bad.bmp.hbitmap = CreateBitmap(1, 1, 1, 32, nullptr);
    // Ownership is offered here, but a class factory is no interface of a picture. The refused
    // call must leave the bitmap to the caller, which the successful delete below shows.
    EXPECT_EQ(OleCreatePictureIndirect(&bad, IID_IClassFactory, TRUE, &none), E_NOINTERFACE);
    EXPECT_TRUE(DeleteObject(bad.bmp.hbitmap)) << "nothing taken over on a refusal";
}

}  // namespace
