// Picture files: the PNG, JPEG and BMP decoders, what they refuse, and the cache of files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/Picture.h"
#include "platform/dui/tests/DrawingSupport.h"
#include "platform/dui/tests/DuiTestSupport.h"

namespace {

using duitest::hex;
using duitest::near;

// Builds small pictures in memory, encodes them as PNG, JPEG or BMP through the duitest helpers,
// and compares what dui::decodePicture makes of the bytes with the pixels that went in. Damaged
// files are made by overwriting header fields of good ones or cutting them short, and must come
// back empty. The last test goes through files on disk, so it also depends on the picture cache
// and the trace sink, which outlive a single test.
std::string asText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(PictureTest, PngKeepsColourAndAlpha) {
    dui::Picture p = duitest::solidPicture(5, 3, 0xFF102030);
    p.pixels[1] = 0x80400000;  // half-transparent red, premultiplied
    p.pixels[2] = 0;
    const std::vector<uint8_t> png = duitest::pngOf(p);
    ASSERT_EQ(dui::sniffPicture(png.data(), png.size()), dui::PictureFormat::Png);
    auto back = dui::decodePicture(png.data(), png.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 5);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(back->at(0, 0), 0xFF102030u);
    // PNG stores straight colours, so the premultiplied red is divided by alpha and multiplied
    // again: 0x40 * 255 / 0x80 is 127.5, and rounding it either way may cost one step. Alpha
    // itself is stored as it is and is compared exactly below.
    EXPECT_TRUE(near(back->at(1, 0), 0x80400000u, 1)) << hex(back->at(1, 0));
    EXPECT_EQ(back->straightAt(1, 0) >> 24, 0x80u);
    EXPECT_EQ(back->at(2, 0), 0u);
}

TEST(PictureTest, JpegDecodesToOpaqueColours) {
    dui::Picture p = duitest::solidPicture(32, 16, 0xFFFF0000);
    // The colour edge at x = 16 falls on a JPEG block boundary, and the probes at x = 4 and x = 27
    // stay well away from it. The format is lossy, hence the wide tolerance of 24.
    duitest::fillPart(p, 16, 0, 32, 16, 0xFF0000FF);
    const std::vector<uint8_t> jpeg = duitest::jpegOf(p);
    auto back = dui::decodePicture(jpeg.data(), jpeg.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 32);
    EXPECT_EQ(back->height, 16);
    EXPECT_TRUE(near(back->at(4, 8), 0xFFFF0000u, 24)) << hex(back->at(4, 8));
    EXPECT_TRUE(near(back->at(27, 8), 0xFF0000FFu, 24)) << hex(back->at(27, 8));
}

TEST(PictureTest, BitmapsOfEveryPlainDepth) {
    // 3 x 2 so that 24-bit rows need padding; two colours in a checker.
    const uint32_t a = 0xFF000000, w = 0xFFFFFFFF, r = 0xFFC01020;
    const std::vector<uint32_t> colours = {a, w, r, w, r, a};
    // The same picture as colours, written as places in the palette: 0 is a, 1 is w, 2 is r. The
    // paletted cases can therefore be checked against colours too.
    const std::vector<uint32_t> indexes = {0, 1, 2, 1, 2, 0};
    const std::vector<uint32_t> palette = {a, w, r};
    struct Case {
        const char* name;
        int bits;
        bool topDown;
        bool paletted;
    } cases[] = {
        {"24 bottom-up", 24, false, false}, {"24 top-down", 24, true, false}, {"32", 32, false, false},
        {"8 palette", 8, false, true},      {"4 palette", 4, true, true},
    };
    for (const Case& c : cases) {
        // Rows are padded to 4 bytes: 9 bytes become 12 at 24 bits, 3 become 4 at 8 bits, and 2
        // become 4 at 4 bits.
        const std::vector<uint8_t> bmp =
            duitest::bmpOf(3, 2, c.bits, c.topDown, c.paletted ? indexes : colours,
                           c.paletted ? palette : std::vector<uint32_t>{});
        auto p = dui::decodePicture(bmp.data(), bmp.size());
        ASSERT_TRUE(p) << c.name;
        ASSERT_EQ(p->width, 3) << c.name;
        ASSERT_EQ(p->height, 2) << c.name;
        // i runs along the rows from the top, whichever way the file stores them: i = 4 is column
        // 1 of row 1, which is r.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(p->at(i % 3, i / 3), colours[i]) << c.name << " pixel " << i;
    }
    // 1 bit: a black-and-white row of 10.
    std::vector<uint32_t> bits(10);
    // Pixels 0, 3, 6 and 9 are set. Ten pixels need two bytes, so the second byte is used in part.
    for (int i = 0; i < 10; ++i) bits[i] = i % 3 == 0 ? 1 : 0;
    const std::vector<uint8_t> mono = duitest::bmpOf(10, 1, 1, false, bits, {a, w});
    auto p = dui::decodePicture(mono.data(), mono.size());
    ASSERT_TRUE(p);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p->at(i, 0), i % 3 == 0 ? w : a) << i;
}

TEST(PictureTest, QrBitmapAsTheLoginWritesIt) {
    // 8 x 8 blocks per module, 24 bits, negative height, no padding needed (24 * w bytes a row).
    const int modules = 3, side = 8 * modules;
    std::vector<uint32_t> px(static_cast<size_t>(side) * side, 0xFFFFFFFF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) px[static_cast<size_t>(y) * side + x] = 0xFF000000;  // module (0,0) dark
    const std::vector<uint8_t> bmp = duitest::bmpOf(side, side, 24, true, px);
    // 54 is the 14-byte file header plus the 40-byte info header. With 24 * 24 * 3 = 1728 bytes of
    // pixels the file has 1782, which leaves no room for padding or a palette.
    ASSERT_EQ(bmp.size(), 54u + static_cast<size_t>(side) * side * 3);
    auto p = dui::decodePicture(bmp.data(), bmp.size());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(0, 0), 0xFF000000u);
    EXPECT_EQ(p->at(7, 7), 0xFF000000u);
    EXPECT_EQ(p->at(8, 0), 0xFFFFFFFFu);
    // Were the rows read bottom-up, the dark module would land in this corner.
    EXPECT_EQ(p->at(0, side - 1), 0xFFFFFFFFu);
}

// Low byte first, as BMP headers store numbers: 0x7FFFFFFF becomes FF FF FF 7F. The four bytes
// from at must lie inside b.
void patch32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// High byte first, as PNG stores numbers: 100000 becomes 00 01 86 A0. The same bound on at
// applies.
void patch32be(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

TEST(PictureTest, CorruptFilesGiveNothing) {
    const dui::Picture small = duitest::solidPicture(4, 4, 0xFF336699);
    const std::vector<uint8_t> png = duitest::pngOf(small);
    const std::vector<uint8_t> jpeg = duitest::jpegOf(small);
    const std::vector<uint8_t> bmp = duitest::bmpOf(4, 4, 24, false, small.pixels);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    // An empty vector may hand over a null pointer with size 0, and the decoder has to take that.
    cases.push_back({"empty", {}});
    cases.push_back({"text", {'h', 'e', 'l', 'l', 'o'}});
    cases.push_back({"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}});
    auto hugePng = png;
    // Width and height stand at 16 and 20: 8 bytes of signature, then 4 of chunk length and 4 of
    // chunk type.
    patch32be(hugePng, 16, 100000);
    patch32be(hugePng, 20, 100000);
    cases.push_back({"png of 10^10 pixels", hugePng});
    auto badHeader = png;
    // The length of the first chunk. Added to an offset of 16 in 32 bits it would wrap round to 0.
    patch32be(badHeader, 8, 0xFFFFFFF0u);
    cases.push_back({"png whose header chunk claims 4 GiB", badHeader});
    cases.push_back({"png without its end", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)});
    cases.push_back(
        {"jpeg without its end", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 3)});
    // The segment claims 16 bytes, its two length bytes included, but just 5 of the other 14 are
    // there.
    cases.push_back({"jpeg header only", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}});
    auto wideBmp = bmp;
    patch32(wideBmp, 18, 0x7FFFFFFF);
    cases.push_back({"bmp too wide", wideBmp});
    auto minBmp = bmp;
    // Negative heights mean top-down rows, and this is the one value whose sign cannot be turned
    // in 32 bits.
    patch32(minBmp, 22, 0x80000000u);
    cases.push_back({"bmp height of INT_MIN", minBmp});
    auto farBmp = bmp;
    patch32(farBmp, 10, 0xFFFFFFF0u);
    cases.push_back({"bmp data beyond the file", farBmp});
    auto rle = bmp;
    patch32(rle, 30, 1);
    cases.push_back({"bmp compressed", rle});
    auto header = bmp;
    patch32(header, 14, 0x7FFFFFFF);
    cases.push_back({"bmp header longer than the file", header});
    // The 4 x 4 picture has 48 bytes of pixels; 43 are left, so the last stored row is short.
    cases.push_back({"bmp cut", std::vector<uint8_t>(bmp.begin(), bmp.end() - 5)});
    for (const auto& c : cases) EXPECT_FALSE(dui::decodePicture(c.second.data(), c.second.size())) << c.first;

    // Every prefix of each good file decodes or is refused, never crashes.
    for (const std::vector<uint8_t>* file : {&png, &jpeg, &bmp})
        for (size_t n = 0; n < file->size(); ++n) (void)dui::decodePicture(file->data(), n);
}

TEST(PictureTest, FilesAreCachedUntilRewrittenAndFailuresTracedOnce) {
    duitest::SkinFolder folder;
    std::vector<std::wstring> traced;
    dui::setTraceSink([&](const std::wstring& line) { traced.push_back(line); });
    // Failures remembered from earlier tests would keep their traces from appearing here.
    dui::clearPictureCache();

    EXPECT_FALSE(dui::loadPicture(L"C:\\app\\none.png"));
    EXPECT_FALSE(dui::loadPicture(L"C:\\app\\none.png"));
    folder.write("bad.png", "not a picture");
    EXPECT_FALSE(dui::loadPicture(L"C:\\app\\bad.png"));
    EXPECT_FALSE(dui::loadPicture(L"C:\\app\\BAD.png"));  // the same file, another case
    // Four failed loads give two lines, one for each file.
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_NE(traced[0].find(L"none.png"), std::wstring::npos);
    EXPECT_NE(traced[1].find(L"bad.png"), std::wstring::npos);

    folder.write("qr.bmp",
                 asText(duitest::bmpOf(2, 2, 24, true, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000})));
    auto first = dui::loadPicture(L"C:\\app\\qr.bmp");
    ASSERT_TRUE(first);
    EXPECT_EQ(dui::loadPicture(L"C:\\app\\qr.bmp"), first) << "read once";
    // The new file also differs in length: 54 + 2 * 8 = 70 bytes before, 54 + 3 * 12 = 90 now.
    folder.write("qr.bmp", asText(duitest::bmpOf(3, 3, 24, true, std::vector<uint32_t>(9, 0xFFFFFFFF))));
    auto second = dui::loadPicture(L"C:\\app\\qr.bmp");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->width, 3) << "a rewritten file is read again";
    // The sink holds a reference to the local traced, so it has to go before the test returns.
    dui::setTraceSink(nullptr);
}

}  // namespace
