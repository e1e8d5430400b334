#pragma once
// Decoded pictures: the image files skins and controls draw (PNG, JPEG, plain BMP), kept as
// premultiplied 32-bit ARGB in the layout cairo draws from, and the PNG writer of snapshots.
//
// A file that is missing or cannot be decoded gives null and is traced once per path, so a skin
// naming a broken picture draws nothing instead of failing (or filling the trace on every paint).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Export.h"

namespace dui {

struct ZPLAT_API Picture {
    int width = 0;
    int height = 0;
    // Row after row, each pixel 0xAARRGGBB with the colour premultiplied by alpha.
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // The pixel with its colour divided back out of the alpha (what a file would store).
    uint32_t straightAt(int x, int y) const;
};

enum class PictureFormat { Unknown, Png, Jpeg, Bmp };

// Pictures larger than this (either side, or in pixels) are refused as corrupt rather than
// allocated: no skin or thumbnail comes near it.
constexpr int kMaxPictureSide = 16384;
constexpr long long kMaxPicturePixels = 64LL * 1024 * 1024;

// The format by the first bytes, whatever the file is named.
ZPLAT_API PictureFormat sniffPicture(const uint8_t* data, size_t size);
// Decodes a whole file's bytes; null for anything it cannot read (never throws or aborts).
ZPLAT_API std::shared_ptr<const Picture> decodePicture(const uint8_t* data, size_t size);
ZPLAT_API std::shared_ptr<const Picture> decodePng(const uint8_t* data, size_t size);
ZPLAT_API std::shared_ptr<const Picture> decodeJpeg(const uint8_t* data, size_t size);
ZPLAT_API std::shared_ptr<const Picture> decodeBmp(const uint8_t* data, size_t size);

// A picture file by its Windows-form path (through the drive map), cached by path and file time
// and size, so a file rewritten in place (the QR picture) is read again. Null when missing or
// undecodable (traced once per path and version of the file).
ZPLAT_API std::shared_ptr<const Picture> loadPicture(const std::wstring& windowsPath);
// Forgets every cached picture.
ZPLAT_API void clearPictureCache();

// The picture as a PNG file's bytes, and written to a Linux path (false on failure).
ZPLAT_API std::vector<uint8_t> encodePng(const Picture& picture);
ZPLAT_API bool writePngFile(const Picture& picture, const std::string& linuxPath);

}  // namespace dui
