/*
 * Turns known pixel values into the bytes of picture files, so that a drawing test can tell which
 * colours should come back. A dui::Picture is filled by solidPicture, changed by fillPart and
 * encoded by pngOf or jpegOf, while bmpOf takes bare values and writes its headers through put16
 * and put32. Pixels are 32-bit ARGB, stored row by row from the top. The helpers share no state
 * and return their results by value. Colours that went through scaling or lossy coding are
 * compared with near, and hex prints them when a check fails.
 */
#pragma once
// What the drawing tests share: picture files made in the test (PNG through our encoder, BMP by
// hand, JPEG through libjpeg), colour comparison with a tolerance, and a trace recorder.
#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dui/Picture.h"
#include "platform/dui/Trace.h"

namespace duitest {

inline dui::Picture solidPicture(int w, int h, uint32_t argb) {
    dui::Picture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(static_cast<size_t>(w) * h, argb);
    return p;
}

// The right and bottom edges are exclusive, so an empty range changes nothing. There is no
// clipping: the caller keeps the part inside the picture.
inline void fillPart(dui::Picture& p, int x0, int y0, int x1, int y1, uint32_t argb) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) p.pixels[static_cast<size_t>(y) * p.width + x] = argb;
}

inline std::vector<uint8_t> pngOf(const dui::Picture& p) { return dui::encodePng(p); }

// Low byte first, as bitmap files store numbers: 0x1234 becomes 34 12.
inline void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A bitmap file: 24 or 32 bits from the picture, or 1/4/8 bits with the given palette and
// indexes; rows top-down when topDown.
inline std::vector<uint8_t> bmpOf(int w, int h, int bits, bool topDown,
                                  const std::vector<uint32_t>& argbOrIndex,
                                  const std::vector<uint32_t>& palette = {}) {
    // Rows are padded to a multiple of four bytes. Three pixels of 24 bits need 9 bytes: (72 + 31)
    // / 32 is 3, times 4 gives 12.
    const size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    const uint32_t paletteBytes = static_cast<uint32_t>(palette.size() * 4);
    // The pixels start after the 14-byte file header, the 40-byte info header and the palette.
    const uint32_t offset = 54 + paletteBytes;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + static_cast<uint32_t>(stride * h));
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, static_cast<uint32_t>(w));
    // A negative height marks rows stored from the top, so it has to agree with the row order of
    // the loop below.
    put32(b, static_cast<uint32_t>(topDown ? -h : h));
    put16(b, 1);
    put16(b, static_cast<uint16_t>(bits));
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, static_cast<uint32_t>(palette.size()));
    put32(b, 0);
    // Palette entries are stored blue, green, red and a reserved byte, which the mask sets to
    // zero.
    for (uint32_t c : palette) put32(b, c & 0xFFFFFF);
    for (int row = 0; row < h; ++row) {
        const int y = topDown ? row : h - 1 - row;
        // Zero at the start matters twice: for the padding, and because packed indexes are merged
        // in with OR.
        std::vector<uint8_t> line(stride, 0);
        for (int x = 0; x < w; ++x) {
            const uint32_t v = argbOrIndex[static_cast<size_t>(y) * w + x];
            if (bits == 24) {
                line[3 * x] = static_cast<uint8_t>(v);
                line[3 * x + 1] = static_cast<uint8_t>(v >> 8);
                line[3 * x + 2] = static_cast<uint8_t>(v >> 16);
            } else if (bits == 32) {
                line[4 * x] = static_cast<uint8_t>(v);
                line[4 * x + 1] = static_cast<uint8_t>(v >> 8);
                line[4 * x + 2] = static_cast<uint8_t>(v >> 16);
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                // The leftmost pixel takes the highest bits. With 4 bits and x = 3, bit is 12, so
                // the index goes into byte 1 with a shift of 8 - 4 - 4 = 0. An index wider than
                // its bits would spill into its neighbour.
                line[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
            }
        }
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

// A baseline JPEG of the picture's colours (alpha dropped) at quality 95.
inline std::vector<uint8_t> jpegOf(const dui::Picture& p) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // Needed before jpeg_create_compress, which already reports errors through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates the memory itself and leaves it to the caller
    // to free.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(p.width);
    info.image_height = static_cast<JDIMENSION>(p.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality then
    // overrides a part of them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(p.width) * 3);
    // jpeg_write_scanlines moves next_scanline on, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.at(x, static_cast<int>(info.next_scanline));
            row[3 * x] = static_cast<unsigned char>(c >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(c >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(c);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The pointer and size are final only after jpeg_finish_compress, and destroying the
    // compressor does not free the buffer.
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// Each channel within tolerance.
inline bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        // Converted to int so that the difference can be negative; alpha is compared like the
        // colours.
        const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(x - y) > tolerance) return false;
    }
    return true;
}

inline std::string hex(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08X", v);
    return buffer;
}

}  // namespace duitest
