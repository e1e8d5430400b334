/*
 * Recognises a picture by its first bytes and reads its size from the header without decoding any
 * pixels. formatOf picks the format, readSize then reads the fields at that format's offsets, and
 * placement turns the size into a centred rectangle. The helpers that read bytes do no bounds
 * checks, so each caller tests the length of the string before it reads.
 */
#include "metastore/ThumbImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Goes through unsigned char so that a byte such as 0xFF reads as 255 and is not sign-extended.
uint32_t byteAt(const std::string& bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }

uint32_t bigEndian16(const std::string& bytes, size_t at) {
    return byteAt(bytes, at) << 8 | byteAt(bytes, at + 1);
}

// High byte first: 00 00 01 2C gives 300. The little-endian twin below gets the same 300 from 2C
// 01 00 00.
uint32_t bigEndian32(const std::string& bytes, size_t at) {
    return bigEndian16(bytes, at) << 16 | bigEndian16(bytes, at + 2);
}

uint32_t littleEndian16(const std::string& bytes, size_t at) {
    return byteAt(bytes, at) | byteAt(bytes, at + 1) << 8;
}

uint32_t littleEndian32(const std::string& bytes, size_t at) {
    return littleEndian16(bytes, at) | littleEndian16(bytes, at + 2) << 16;
}

bool startsWith(const std::string& bytes, const char* prefix, size_t length) {
    return bytes.size() >= length && bytes.compare(0, length, prefix, length) == 0;
}

// The markers that begin a frame and carry its size (SOF0..SOF15 without DHT, JPG and DAC).
bool isFrameMarker(uint32_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments from marker to marker until a frame header turns up. The sizes are written
// only when it returns true.
bool jpegSize(const std::string& bytes, int& width, int& height) {
    size_t at = 2;  // past the start-of-image marker
    while (at + 1 < bytes.size()) {
        if (byteAt(bytes, at) != 0xFF) return false;
        uint32_t marker = byteAt(bytes, at + 1);
        if (marker == 0xFF) {  // fill byte before a marker
            // One step only, so that the second 0xFF can itself be the start of the marker.
            ++at;
            continue;
        }
        at += 2;
        // Markers without a segment.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        // The image data or its end came before any frame: no size to read.
        if (marker == 0xD9 || marker == 0xDA) return false;
        if (at + 2 > bytes.size()) return false;
        const uint32_t length = bigEndian16(bytes, at);
        // The length counts its own two bytes, so anything below 2 is malformed and would leave
        // the walk inside the length field.
        if (length < 2) return false;
        if (isFrameMarker(marker)) {
            // length, precision, height, width
            if (length < 7 || at + 7 > bytes.size()) return false;
            // With the segment bytes 00 11 08 00 36 00 48 the height is 0x36 = 54 and the width
            // 0x48 = 72.
            height = static_cast<int>(bigEndian16(bytes, at + 3));
            width = static_cast<int>(bigEndian16(bytes, at + 5));
            return true;
        }
        at += length;
    }
    return false;
}

}  // namespace

ThumbImage::Format ThumbImage::formatOf(const std::string& bytes) {
    if (startsWith(bytes, "\xFF\xD8\xFF", 3)) return Jpeg;
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n", 8)) return Png;
    if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) return Gif;
    if (startsWith(bytes, "BM", 2)) return Bmp;
    return None;
}

bool ThumbImage::readSize(const std::string& bytes, int& width, int& height) {
    switch (formatOf(bytes)) {
        case Jpeg:
            return jpegSize(bytes, width, height);
        case Png:
            // The first chunk is the header: length, "IHDR", width, height (big-endian).
            if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return false;
            // Masking to 31 bits keeps the cast to int from turning negative.
            width = static_cast<int>(bigEndian32(bytes, 16) & 0x7FFFFFFF);
            height = static_cast<int>(bigEndian32(bytes, 20) & 0x7FFFFFFF);
            return true;
        case Gif:
            if (bytes.size() < 10) return false;
            width = static_cast<int>(littleEndian16(bytes, 6));
            height = static_cast<int>(littleEndian16(bytes, 8));
            return true;
        case Bmp: {
            if (bytes.size() < 18) return false;
            // The size of the info header, right after the 14-byte file header, tells which layout
            // follows.
            const uint32_t header = littleEndian32(bytes, 14);
            if (header == 12) {  // the old core header: 16-bit sizes
                if (bytes.size() < 22) return false;
                width = static_cast<int>(littleEndian16(bytes, 18));
                height = static_cast<int>(littleEndian16(bytes, 20));
                return true;
            }
            if (header < 40 || bytes.size() < 26) return false;
            // Signed: a negative height is a picture stored top-down.
            const int64_t w = static_cast<int32_t>(littleEndian32(bytes, 18));
            // Held in 64 bits because the magnitude of the smallest 32-bit value, 2147483648, does
            // not fit an int; it is capped at INT32_MAX below.
            const int64_t h = static_cast<int32_t>(littleEndian32(bytes, 22));
            width = static_cast<int>(std::min<int64_t>(std::llabs(w), INT32_MAX));
            height = static_cast<int>(std::min<int64_t>(std::llabs(h), INT32_MAX));
            return true;
        }
        case None:
            break;
    }
    return false;
}

std::string ThumbImage::placement(const std::string& bytes, int box) {
    int width = box, height = box;
    if (!readSize(bytes, width, height)) {
        width = box;
        height = box;
    }
    // Each side is clamped on its own: 144 by 36 in a box of 72 becomes 72 by 36.
    auto clamp = [box](int value) { return value < 1 ? 1 : (value > box ? box : value); };
    width = clamp(width);
    height = clamp(height);
    // A 72 by 54 picture in a box of 72 gives '0,9,72,63'. When the spare space is odd, left and
    // top round down and right and bottom round up, which still stays inside the box.
    return "'" + std::to_string((box - width) / 2) + "," + std::to_string((box - height) / 2) + "," +
           std::to_string((width + box + 1) / 2) + "," + std::to_string((height + box + 1) / 2) + "'";
}
