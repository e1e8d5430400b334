// Which bytes the thumbnail cache takes for a picture, the size it reads from each format's
// header, and the placement in the box that follows from it.
#include <gtest/gtest.h>

#include "metastore/ThumbImage.h"
#include "metastore/tests/ThumbTestSupport.h"

using namespace thumbtest;

namespace {

// Builds small pictures in memory, whole, cut short or unusual, and checks the two stages by which
// the thumbnail cache judges them: the leading bytes decide the format, then the header of that
// format gives the size. A known format may still have no readable size, and the second table
// shows that the placement then falls back to the whole box.
TEST(ThumbImageTest, SignaturesAndSizes) {
    struct Row {
        const char* name;
        std::string bytes;
        ThumbImage::Format format;
        bool sized;
        int width, height;
    };
    // A PNG header holds the width in bytes 16 to 19 and the height in 20 to 23, so this cut
    // leaves the width and loses the height.
    std::string shortPng = png(10, 10).substr(0, 20);
    std::string jpegWithoutFrame =
        std::string("\xFF\xD8\xFF\xE0", 4) + bigEndian16(4) + "ab" + "\xFF\xDA" + bigEndian16(2) + "\xFF\xD9";
    // Extra FF bytes may stand before a marker and must be skipped to reach C2. The frame stores
    // height before width, so 33 and 44 read as 44 by 33.
    std::string jpegFill = std::string("\xFF\xD8\xFF\xFF\xFF\xC2", 6) + bigEndian16(17) + "\x08" +
                           bigEndian16(33) + bigEndian16(44) + std::string(10, '\0');
    // The old header is 12 bytes long and has 16-bit sides. With the 14-byte file header it makes
    // the 26 given as both file size and data offset.
    std::string oldBmp = "BM" + littleEndian32(26) + littleEndian32(0) + littleEndian32(26) +
                         littleEndian32(12) + littleEndian16(20) + littleEndian16(30) + littleEndian16(1) +
                         littleEndian16(24);
    const Row rows[] = {
        {"png", png(72, 48), ThumbImage::Png, true, 72, 48},
        {"png cut short", shortPng, ThumbImage::Png, false, 0, 0},
        {"jpeg baseline", jpeg(640, 480), ThumbImage::Jpeg, true, 640, 480},
        {"jpeg progressive", jpeg(30, 20, 0xC2), ThumbImage::Jpeg, true, 30, 20},
        {"jpeg size at fixed offsets would be wrong", jpeg(50, 70), ThumbImage::Jpeg, true, 50, 70},
        {"jpeg with fill bytes", jpegFill, ThumbImage::Jpeg, true, 44, 33},
        {"jpeg scan before any frame", jpegWithoutFrame, ThumbImage::Jpeg, false, 0, 0},
        {"jpeg cut inside the frame", jpeg(10, 10).substr(0, 95), ThumbImage::Jpeg, false, 0, 0},
        {"gif", gif(16, 9), ThumbImage::Gif, true, 16, 9},
        {"gif87a", "GIF87a" + littleEndian16(5) + littleEndian16(6), ThumbImage::Gif, true, 5, 6},
        {"bmp", bmp(32, 24), ThumbImage::Bmp, true, 32, 24},
        {"bmp top-down", bmp(32, -24), ThumbImage::Bmp, true, 32, 24},
        {"bmp core header", oldBmp, ThumbImage::Bmp, true, 20, 30},
        {"text", "<html>not found</html>", ThumbImage::None, false, 0, 0},
        {"empty", "", ThumbImage::None, false, 0, 0},
        {"png signature broken", "\x89PNG\r\n\x1A", ThumbImage::None, false, 0, 0},
        {"gif of another version", "GIF90a1234", ThumbImage::None, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ThumbImage::formatOf(row.bytes), row.format);
        // The sides are compared only when a size was found; after a failure their values are left
        // open.
        int width = -1, height = -1;
        EXPECT_EQ(ThumbImage::readSize(row.bytes, width, height), row.sized);
        if (row.sized) {
            EXPECT_EQ(width, row.width);
            EXPECT_EQ(height, row.height);
        }
    }
}

TEST(ThumbImageTest, PlacementInTheBox) {
    struct Row {
        const char* name;
        std::string bytes;
        int box;
        const char* dest;
    };
    // Each side is first clamped to between 1 and the box, independently, so 640 by 480 becomes a
    // full square. Half of it, rounded up, is then laid out on both sides of the centre: 31 by 7
    // in a box of 32 gives 16 ± 16 and 16 ± 4, so left 0, top 12, right 32, bottom 20.
    const Row rows[] = {
        {"wide large picture", png(72, 48), 72, "'0,12,72,60'"},
        {"tall small picture", gif(16, 32), 32, "'8,0,24,32'"},
        {"square fills the box", jpeg(32, 32), 32, "'0,0,32,32'"},
        {"odd sizes round", bmp(31, 7), 32, "'0,12,32,20'"},
        {"larger than the box is clamped", jpeg(640, 480), 72, "'0,0,72,72'"},
        {"one side larger", png(100, 36), 72, "'0,18,72,54'"},
        {"zero is clamped to one", gif(0, 10), 32, "'15,11,17,21'"},
        {"unknown size takes the box", png(10, 10).substr(0, 20), 72, "'0,0,72,72'"},
        {"no image takes the box", "text", 32, "'0,0,32,32'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ThumbImage::placement(row.bytes, row.box), row.dest);
    }
}

}  // namespace
