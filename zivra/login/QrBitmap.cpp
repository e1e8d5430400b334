/*
 * Turns a text into a QR code with libqrencode, paints it into a complete BMP image in memory and
 * saves that as a file. The headers are filled in by byte offset, the picture starts all white,
 * and each dark module is blackened as a block. The file is touched only at the very end, so a
 * failed encoding or allocation leaves nothing on disk.
 */
#include "zivra/login/QrBitmap.h"

#include <qrencode.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "common/foundation/Utility.h"
#include "platform/fs/FileSystem.h"

namespace Vessa {

namespace {

// 8 pixels of 3 bytes make 24 bytes per module, which keeps each row a multiple of 4 as BMP
// demands. Another size may need padding.
constexpr int kModulePixels = 8;
constexpr uint32_t kHeadersSize = 54;

// BMP fields are little-endian, so the low byte goes first.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

bool writeWhole(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    // Private from its first moment: the code signs in whoever scans it.
    if (!zplat::createOwnerOnlyFile(path)) return false;
    // TRUNCATE_EXISTING opens only a file that is already there, so the one just created keeps its
    // restricted access.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL done = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return done && written == bytes.size();
}

}  // namespace

bool writeQrBitmap(const std::string& text, const std::string& path) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_H, QR_MODE_8, 1), QRcode_free);
    if (code == nullptr || code->width <= 0) return false;
    const uint32_t modules = static_cast<uint32_t>(code->width);
    // The smallest code has 21 modules: 168 pixels a side, 504 bytes a row, 84,672 bytes of
    // pixels.
    const uint32_t side = modules * kModulePixels;
    const uint32_t rowBytes = side * 3;  // a multiple of 4: no padding
    const uint32_t dataSize = rowBytes * side;

    std::vector<uint8_t> bytes;
    try {
        bytes.assign(kHeadersSize + dataSize, 0xFF);
    } catch (const std::bad_alloc&) {
        // No memory for the image: the window offers a new code instead.
        return false;
    }
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 2, dataSize + kHeadersSize);
    put16(bytes, 6, 0);
    put16(bytes, 8, 0);
    put32(bytes, 10, kHeadersSize);
    put32(bytes, 14, 40);
    put32(bytes, 18, side);
    put32(bytes, 22, static_cast<uint32_t>(-static_cast<int32_t>(side)));  // rows top to bottom
    put16(bytes, 26, 1);
    put16(bytes, 28, 24);
    for (size_t at = 30; at < kHeadersSize; ++at) bytes[at] = 0;

    for (uint32_t y = 0; y < modules; ++y) {
        for (uint32_t x = 0; x < modules; ++x) {
            // Only the lowest bit tells dark from light; libqrencode keeps other information in
            // the higher ones.
            if ((code->data[y * modules + x] & 1) == 0) continue;
            for (uint32_t row = y * kModulePixels; row < (y + 1) * kModulePixels; ++row) {
                uint8_t* start = bytes.data() + kHeadersSize + row * rowBytes + x * kModulePixels * 3;
                std::fill(start, start + kModulePixels * 3, 0);
            }
        }
    }
    return writeWhole(ansiToWString(path), bytes);
}

}  // namespace Vessa
