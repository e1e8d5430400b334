/*
 * Provides the bitmap, icon and device-context calls of GDI on plain arrays of 32-bit ARGB pixels.
 * Drawing on a memory context changes the pixels of its selected bitmap, drawing on a context with
 * a canvas adds items to that canvas, and a context with neither accepts the call and keeps
 * nothing. LoadImageW takes bytes from a file or a resource, decodes them to an Image with
 * straight alpha, scales it and makes a bitmap or icon. Bitmaps are registered on creation and
 * counted while selected, which blocks their deletion; icons have a set of their own behind a
 * lock.
 */
#include "platform/dui/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/dui/GdiObjects.h"
#include "platform/dui/Raster.h"
#include "platform/dui/TextMetric.h"
#include "platform/fs/DriveMap.h"
#include "platform/loader/Resources.h"
#include "platform/messages/Window.h"
#include "platform/win/LastError.h"

// An icon owns both bitmaps: iconOf makes them together and DestroyIcon deletes them with it.
// GetIconInfo therefore hands out copies.
struct HICON__ {
    HBITMAP color = nullptr;  // 32 bits with alpha
    HBITMAP mask = nullptr;   // 1 bit, set where the icon is transparent
};

namespace {

using dui::gdi::alive;

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr DWORD kInvalidData = 13;  // ERROR_INVALID_DATA

// A COLORREF has red in its lowest byte, where ARGB has blue, so the outer channels change places:
// RGB(0x1E, 0x6F, 0xD9) is 0x00D96F1E and becomes 0xFF1E6FD9.
uint32_t argbOf(COLORREF c) { return kOpaque | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
COLORREF colorrefOf(uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// A monochrome bitmap keeps black or white only.
uint32_t storedPixel(const HBITMAP__& b, uint32_t argb) {
    if (b.bitsPixel != 1) return argb;
    // The weights add up to 1000, so white gives 255. Pure green gives 149 and is stored as white,
    // pure red gives 76 and is stored as black.
    const int luminance = (299 * ((argb >> 16) & 0xFF) + 587 * ((argb >> 8) & 0xFF) + 114 * (argb & 0xFF)) / 1000;
    return luminance >= 128 ? 0xFFFFFFFFu : kOpaque;
}

// Every bitmap takes 32 bits a pixel in memory; bitsPixel is the depth it reports, and 1 also
// makes storedPixel reduce colours. The result starts opaque black and belongs to the caller. Null
// with the last error set when a side is not positive or exceeds kMaxPictureSide.
HBITMAP makeBitmap(int width, int height, int bitsPixel) {
    if (width <= 0 || height <= 0 || width > dui::kMaxPictureSide || height > dui::kMaxPictureSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* b = new HBITMAP__();
    b->width = width;
    b->height = height;
    b->bitsPixel = bitsPixel;
    b->pixels.assign(static_cast<size_t>(width) * height, kOpaque);
    // From here on alive accepts the handle; deleteBitmap takes it out again through the same base
    // pointer.
    dui::gdi::enter(static_cast<HGDIOBJ__*>(b));
    return b;
}

HDC liveDC(HDC dc) { return alive(dc) ? dc : nullptr; }

// The bitmap a context draws into (null for a window's or the screen's context).
HBITMAP pixelsOf(HDC dc) {
    if (!liveDC(dc) || !dc->memory || dc->bitmap == nullptr || !alive(dc->bitmap)) return nullptr;
    return dc->bitmap;
}

void fillPixels(HBITMAP b, const RECT& area, uint32_t argb) {
    // The area is cut to the bitmap first, so the loops need no bounds test, and an area outside
    // it or turned inside out fills nothing.
    const int left = std::max<int>(0, area.left), top = std::max<int>(0, area.top);
    const int right = std::min<int>(b->width, area.right), bottom = std::min<int>(b->height, area.bottom);
    const uint32_t value = storedPixel(*b, argb);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) b->pixels[static_cast<size_t>(y) * b->width + x] = value;
}

// Makes an independent copy and multiplies the colours by their alpha, the form a Picture holds:
// 0x80FF0000 becomes 0x80800000. Without alpha a is 255 and the colours pass unchanged.
std::shared_ptr<dui::Picture> pictureOf(const HBITMAP__& b, bool withAlpha) {
    auto p = std::make_shared<dui::Picture>();
    p->width = b.width;
    p->height = b.height;
    p->pixels.resize(b.pixels.size());
    for (size_t i = 0; i < b.pixels.size(); ++i) {
        const uint32_t c = b.pixels[i];
        const uint32_t a = withAlpha ? c >> 24 : 0xFF;
        const uint32_t r = ((c >> 16) & 0xFF) * a / 255, g = ((c >> 8) & 0xFF) * a / 255, bl = (c & 0xFF) * a / 255;
        p->pixels[i] = (a << 24) | (r << 16) | (g << 8) | bl;
    }
    return p;
}

// Copies a part of one bitmap onto another or onto a window's canvas, stretched with the nearest
// pixel; skip: the source colour left out (or none).
BOOL copyPixels(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                bool keyed, uint32_t key) {
    HBITMAP from = pixelsOf(source);
    // The source must be a memory context with a live bitmap. A target size of 0 is accepted and
    // copies nothing, but a source size of 0 or less is refused, as are negative target sizes, so
    // there is no mirroring.
    if (!liveDC(target) || from == nullptr || width < 0 || height < 0 || sw <= 0 || sh <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto sample = [&](int dx, int dy, uint32_t* out) {
        // Maps a target pixel to the source by integer division: 2 source columns over 4 target
        // columns give 0, 0, 1, 1. The product is taken in 64 bits, and max keeps the divisor from
        // being 0.
        const int px = sx + static_cast<int>(static_cast<long long>(dx) * sw / std::max(width, 1));
        const int py = sy + static_cast<int>(static_cast<long long>(dy) * sh / std::max(height, 1));
        // False means "leave the target pixel alone", both for places outside the source and for
        // the colour left out.
        if (px < 0 || py < 0 || px >= from->width || py >= from->height) return false;
        const uint32_t c = from->pixels[static_cast<size_t>(py) * from->width + px];
        // Alpha is masked off on both sides, so only the colour decides.
        if (keyed && (c & 0xFFFFFFu) == (key & 0xFFFFFFu)) return false;
        *out = from->hasAlpha ? c : (c | kOpaque);
        return true;
    };
    if (HBITMAP to = pixelsOf(target)) {
        for (int dy = 0; dy < height; ++dy) {
            for (int dx = 0; dx < width; ++dx) {
                const int tx = x + dx, ty = y + dy;
                uint32_t c;
                // The target bounds are tested before sampling, and c is read only after sample
                // has set it.
                if (tx < 0 || ty < 0 || tx >= to->width || ty >= to->height || !sample(dx, dy, &c)) continue;
                to->pixels[static_cast<size_t>(ty) * to->width + tx] = storedPixel(*to, c | kOpaque);
            }
        }
        return TRUE;
    }
    if (target->canvas == nullptr) return TRUE;  // the screen keeps nothing
    // A window's canvas: the part as a picture of its own, transparent where the colour was left out.
    HBITMAP__ part;
    // At least one pixel each way, so the picture is never empty even when the target size is 0.
    // This bitmap is a local carrier for pictureOf and is not registered as a handle.
    part.width = std::max(width, 1);
    part.height = std::max(height, 1);
    part.hasAlpha = true;
    part.pixels.assign(static_cast<size_t>(part.width) * part.height, 0);
    for (int dy = 0; dy < height; ++dy)
        for (int dx = 0; dx < width; ++dx) {
            uint32_t c;
            if (sample(dx, dy, &c)) part.pixels[static_cast<size_t>(dy) * part.width + dx] = c | kOpaque;
        }
    dui::DrawItem item;
    item.kind = dui::DrawItem::Kind::Bitmap;
    item.rect = RECT{x, y, x + width, y + height};
    // The item gets its own copy of the pixels, so the source may be redrawn or deleted before the
    // canvas is painted.
    item.picture = pictureOf(part, true);
    item.source = RECT{0, 0, part.width, part.height};
    item.areaX = x;
    item.areaY = y;
    item.areaWidth = width;
    item.areaHeight = height;
    target->canvas->add(item);
    return TRUE;
}

// ---- images ----

uint32_t read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
// Assembled byte by byte, low byte first, so the data need not be aligned.
uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A decoded image: straight ARGB from the top, whether its alpha counts, and for icons the mask.
struct Image {
    int width = 0;
    int height = 0;
    // The depth of the source data, which LoadImageW reports for a bitmap although the pixels here
    // always take 32 bits.
    int bitsPixel = 32;
    bool hasAlpha = false;
    std::vector<uint32_t> pixels;
};

// A DIB (header, palette, rows). An icon's DIB has twice its height: the colour rows, then the
// 1-bit mask rows, which give the alpha where the colours have none.
bool decodeDib(const uint8_t* data, size_t size, bool icon, Image& out) {
    if (size < 40) return false;
    const uint32_t headerSize = read32(data);
    if (headerSize < 40 || headerSize > size) return false;
    const int32_t width = static_cast<int32_t>(read32(data + 4));
    int32_t height = static_cast<int32_t>(read32(data + 8));
    const uint16_t bits = read16(data + 14);
    const uint32_t compression = read32(data + 16);
    uint32_t colors = read32(data + 32);
    // A negative height marks rows stored from the top down; otherwise the first row is the bottom
    // one.
    const bool topDown = height < 0;
    if (topDown) height = -height;
    // An icon that stores a height of 64 has 32 colour rows and 32 mask rows.
    if (icon) height /= 2;
    if (width <= 0 || height <= 0 || width > dui::kMaxPictureSide || height > dui::kMaxPictureSide) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    if (compression != 0 && !(compression == 3 && bits == 32)) return false;
    // With compression 3 a 40-byte header is followed by three 32-bit channel masks, which are
    // stepped over; longer headers hold them inside.
    size_t offset = headerSize + (compression == 3 && headerSize == 40 ? 12 : 0);
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        // 0 stands for the full palette of the depth, 16 entries at 4 bits; a count too large for
        // the depth is cut to the same number.
        if (colors == 0 || colors > (1u << bits)) colors = 1u << bits;
        if (offset + colors * 4 > size) return false;
        for (uint32_t i = 0; i < colors; ++i) {
            const uint8_t* e = data + offset + i * 4;
            palette.push_back(kOpaque | (e[2] << 16) | (e[1] << 8) | e[0]);
        }
        offset += colors * 4;
    }
    // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and a stride of 16.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // Checked once for all colour rows, so the loops below can read them without further tests.
    if (offset + stride * height > size) return false;
    out.width = width;
    out.height = height;
    out.bitsPixel = bits;
    out.pixels.assign(static_cast<size_t>(width) * height, kOpaque);
    bool anyAlpha = false;
    for (int row = 0; row < height; ++row) {
        const uint8_t* line = data + offset + stride * row;
        const int y = topDown ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            uint32_t c = kOpaque;
            switch (bits) {
                case 32:
                    c = read32(line + x * 4);
                    anyAlpha = anyAlpha || (c >> 24) != 0;
                    break;
                case 24:
                    c = kOpaque | (line[x * 3 + 2] << 16) | (line[x * 3 + 1] << 8) | line[x * 3];
                    break;
                default: {
                    const int perByte = 8 / bits;
                    // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 5 is
                    // in byte 2 with shift 0, the low half.
                    const int shift = (perByte - 1 - x % perByte) * bits;
                    const uint32_t index = (line[x / perByte] >> shift) & ((1u << bits) - 1);
                    // The palette may be shorter than the depth allows, so an index beyond it
                    // gives black instead of reading past its end.
                    c = index < palette.size() ? palette[index] : kOpaque;
                }
            }
            out.pixels[static_cast<size_t>(y) * width + x] = c;
        }
    }
    // Many 32-bit images leave the fourth byte at 0. If no pixel has alpha the image is taken as
    // opaque; otherwise it would vanish altogether.
    if (bits == 32 && !anyAlpha) {
        for (uint32_t& c : out.pixels) c |= kOpaque;
    }
    out.hasAlpha = bits == 32 && anyAlpha;
    if (icon && !out.hasAlpha) {
        // The mask has its own stride, 1 bit a pixel padded to 4 bytes: a width of 48 takes 8
        // bytes a row.
        const size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
        const size_t maskOffset = offset + stride * height;
        // An icon whose mask rows are absent or cut short is still accepted and stays fully
        // opaque.
        if (maskOffset + maskStride * height <= size) {
            for (int row = 0; row < height; ++row) {
                const uint8_t* line = data + maskOffset + maskStride * row;
                const int y = topDown ? row : height - 1 - row;
                for (int x = 0; x < width; ++x) {
                    // A set bit makes the pixel transparent by clearing its alpha; the colour
                    // below stays.
                    if (line[x / 8] & (0x80 >> (x % 8))) out.pixels[static_cast<size_t>(y) * width + x] &= 0x00FFFFFFu;
                }
            }
        }
        out.hasAlpha = true;
    }
    return true;
}

bool decodeIconImage(const uint8_t* data, size_t size, Image& out) {
    // An icon entry can hold a whole PNG instead of a DIB; the first bytes of the PNG signature
    // tell them apart.
    if (size >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') {
        std::shared_ptr<const dui::Picture> p = dui::decodePng(data, size);
        if (!p) return false;
        out.width = p->width;
        out.height = p->height;
        out.hasAlpha = true;
        out.pixels.resize(p->pixels.size());
        // Read through straightAt because Image holds straight alpha, while the pixels of a
        // Picture are multiplied by theirs.
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width; ++x) out.pixels[static_cast<size_t>(y) * p->width + x] = p->straightAt(x, y);
        return true;
    }
    return decodeDib(data, size, true, out);
}

// Resizes with the nearest pixel. A side given as 0 keeps its own length and is not adjusted in
// proportion: a 16x16 image asked for as 32x0 becomes 32x16.
Image scaled(const Image& image, int width, int height) {
    if ((width == 0 && height == 0) || (width == image.width && height == image.height)) return image;
    Image s = image;
    s.width = width > 0 ? width : image.width;
    s.height = height > 0 ? height : image.height;
    s.pixels.resize(static_cast<size_t>(s.width) * s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.pixels[static_cast<size_t>(y) * s.width + x] =
                image.pixels[static_cast<size_t>(y * image.height / s.height) * image.width + x * image.width / s.width];
    return s;
}

HBITMAP bitmapOf(const Image& image, int reportedBits) {
    // The size limits apply here, after scaling, so a decoded image can still end as null when the
    // size asked for is too large.
    HBITMAP b = makeBitmap(image.width, image.height, reportedBits);
    if (b == nullptr) return nullptr;
    b->pixels = image.pixels;
    b->hasAlpha = image.hasAlpha;
    return b;
}

// Guards the set of live icons; reading, adding and removing all happen under it.
std::mutex iconLock;
std::unordered_set<const void*>& liveIcons() {
    // Allocated once and never destroyed, so it can still be used while other static objects are
    // being torn down.
    static auto* live = new std::unordered_set<const void*>();
    return *live;
}

// Builds the mask from the alpha, so a partly transparent pixel counts as opaque there: only alpha
// 0 sets the mask white. If the mask cannot be made, the colour bitmap is deleted before null is
// returned.
HICON iconOf(const Image& image) {
    HBITMAP color = bitmapOf(image, 32);
    HBITMAP mask = color ? makeBitmap(image.width, image.height, 1) : nullptr;
    if (mask == nullptr) {
        if (color) DeleteObject(color);
        return nullptr;
    }
    for (size_t i = 0; i < image.pixels.size(); ++i)
        mask->pixels[i] = (image.pixels[i] >> 24) == 0 ? 0xFFFFFFFFu : kOpaque;
    auto* icon = new HICON__{color, mask};
    std::lock_guard<std::mutex> guard(iconLock);
    liveIcons().insert(icon);
    return icon;
}

// Looks up the address alone, so a handle already destroyed is recognised without reading its
// memory.
bool liveIcon(HICON icon) {
    std::lock_guard<std::mutex> guard(iconLock);
    return icon != nullptr && liveIcons().count(icon) != 0;
}

// An icon group: its entries, each size and the resource number (group) or file offset (file).
struct IconEntry {
    int width;
    int height;
    uint32_t size;
    uint32_t where;
};

std::vector<IconEntry> iconEntries(const uint8_t* data, size_t size, bool file) {
    std::vector<IconEntry> entries;
    // The directory starts with a 0, the type 1 for icons and the number of entries. Anything
    // else, or a table cut short, gives an empty list.
    if (size < 6 || read16(data) != 0 || read16(data + 2) != 1) return entries;
    // The two layouts differ in their last field: a 4-byte offset in a file, a 2-byte resource
    // number in a resource group.
    const size_t count = read16(data + 4), step = file ? 16 : 14;
    if (size < 6 + count * step) return entries;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 6 + i * step;
        // A side is stored in one byte, where 0 stands for 256.
        entries.push_back(IconEntry{e[0] == 0 ? 256 : e[0], e[1] == 0 ? 256 : e[1], read32(e + 8),
                                    file ? read32(e + 12) : read16(e + 12)});
    }
    return entries;
}

// The image of the asked size, else the nearest larger one, else the largest.
const IconEntry* chooseIcon(const std::vector<IconEntry>& entries, int width, int height) {
    // With entries of 16, 32 and 48, asking for 24 gives 32 and asking for 64 gives 48. The result
    // points into the vector, which must outlive it.
    if (entries.empty()) return nullptr;
    // No size asked for: the first entry as stored.
    if (width == 0 && height == 0) return &entries[0];
    const IconEntry* larger = nullptr;
    const IconEntry* largest = nullptr;
    for (const IconEntry& e : entries) {
        if (e.width == width && e.height == height) return &e;
        // Near misses are ranked by width alone; the height counts only for the exact match above.
        if (e.width >= width && (larger == nullptr || e.width < larger->width)) larger = &e;
        if (largest == nullptr || e.width > largest->width) largest = &e;
    }
    return larger != nullptr ? larger : largest;
}

// Appends to bytes, so the caller passes an empty vector. False when the name has no Linux path or
// the file does not open.
bool readWholeFile(LPCWSTR name, std::vector<uint8_t>& bytes) {
    const std::string path = zplat::windowsToLinuxPath(name);
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

// Hands out a pointer to the resource itself, not a copy, so nothing here frees it.
bool resourceBytes(HINSTANCE module, LPCWSTR name, LPCWSTR type, const uint8_t** data, size_t* size) {
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return false;
    *data = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    *size = SizeofResource(module, found);
    return *data != nullptr;
}

}  // namespace

namespace dui {
namespace gdi {

HBITMAP asBitmap(HGDIOBJ object) {
    // Must come before the cast: dynamic_cast reads the object, which a stale handle no longer
    // has. A live object of another kind gives null.
    if (!alive(object)) return nullptr;
    return dynamic_cast<HBITMAP__*>(object);
}

HBITMAP stockBitmap() {
    // A static initialiser runs once even when threads meet here. The stock flag makes
    // deleteBitmap report success without freeing it and lets several contexts select it at the
    // same time.
    static HBITMAP stock = [] {
        auto* b = new HBITMAP__();
        b->width = 1;
        b->height = 1;
        b->bitsPixel = 1;
        b->stock = true;
        b->pixels.assign(1, kOpaque);
        enter(static_cast<HGDIOBJ__*>(b));
        return b;
    }();
    return stock;
}

int describeBitmap(HBITMAP bitmap, int size, void* buffer) {
    // Without a buffer the call only tells how many bytes are needed.
    if (buffer == nullptr) return static_cast<int>(sizeof(BITMAP));
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP b{};
    b.bmWidth = bitmap->width;
    b.bmHeight = bitmap->height;
    // Rows are reported as padded to 2 bytes: 17 pixels of 1 bit give 4 bytes.
    b.bmWidthBytes = ((bitmap->width * bitmap->bitsPixel + 15) / 16) * 2;
    b.bmPlanes = 1;
    b.bmBitsPixel = static_cast<WORD>(bitmap->bitsPixel);
    std::memcpy(buffer, &b, sizeof b);
    return static_cast<int>(sizeof(BITMAP));
}

BOOL deleteBitmap(HBITMAP bitmap) {
    if (bitmap->stock) return TRUE;
    // A selected bitmap is refused, since its context still points at it; it must be selected out
    // first.
    if (bitmap->selections > 0) return FALSE;
    // Unregistered before the memory goes, so the registry holds no dangling pointer.
    leave(static_cast<HGDIOBJ__*>(bitmap));
    delete bitmap;
    return TRUE;
}

// Moves the selection count from the old bitmap to the new one and returns the old one, so that
// the caller can select it back later. Null when the context is not a live memory context or
// another context holds the bitmap.
HGDIOBJ selectBitmap(HDC dc, HBITMAP bitmap) {
    if (!alive(dc) || !dc->memory) return nullptr;
    // Selecting the current bitmap again must not raise its count, or it could never be deleted.
    if (dc->bitmap == bitmap) return bitmap;
    if (bitmap->selections > 0 && !bitmap->stock) return nullptr;  // one context at a time
    HBITMAP previous = dc->bitmap;
    if (previous != nullptr && alive(previous)) --previous->selections;
    dc->bitmap = bitmap;
    ++bitmap->selections;
    return previous;
}

}  // namespace gdi

// Returns a copy, so later drawing on the bitmap does not show in the picture.
std::shared_ptr<const Picture> bitmapPicture(HBITMAP bitmap) {
    HBITMAP b = gdi::asBitmap(bitmap);
    return b ? pictureOf(*b, b->hasAlpha) : nullptr;
}

size_t gdiObjectCount() {
    const HBITMAP stock = gdi::stockBitmap();  // made before counting, so it is always among them
    return gdi::liveCount() - (gdi::alive(stock) ? 1 : 0);
}

size_t iconCount() {
    std::lock_guard<std::mutex> guard(iconLock);
    return liveIcons().size();
}

}  // namespace dui

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    int bits = 32;
    // The depth follows the selected bitmap: a context that holds the 1x1 stock bitmap gives a
    // monochrome result, one with a colour bitmap gives 32 bits.
    if (liveDC(dc) && dc->memory && dc->bitmap != nullptr && alive(dc->bitmap)) bits = dc->bitmap->bitsPixel == 1 ? 1 : 32;
    HBITMAP b = makeBitmap(width, height, bits);
    if (b != nullptr) std::fill(b->pixels.begin(), b->pixels.end(), kOpaque);
    return b;
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitCount, const void* bits) {
    if (bitCount != 1 && bitCount != 24 && bitCount != 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HBITMAP b = makeBitmap(width, height, bitCount == 1 ? 1 : static_cast<int>(bitCount));
    // Without initial bits the bitmap stays opaque black.
    if (b == nullptr || bits == nullptr) return b;
    const auto* data = static_cast<const uint8_t*>(bits);
    // Monochrome rows are padded to 2 bytes here, not to 4 as in a DIB: a width of 17 takes 4
    // bytes.
    const size_t stride = bitCount == 1 ? ((static_cast<size_t>(width) + 15) / 16) * 2 : static_cast<size_t>(width) * (bitCount / 8);
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = data + stride * y;
        for (int x = 0; x < width; ++x) {
            uint32_t c;
            if (bitCount == 1) c = (line[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFFFu : kOpaque;
            else if (bitCount == 24) c = kOpaque | (line[x * 3 + 2] << 16) | (line[x * 3 + 1] << 8) | line[x * 3];
            else c = read32(line + x * 4) | kOpaque;
            b->pixels[static_cast<size_t>(y) * width + x] = c;
        }
    }
    return b;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    // CLR_INVALID is no real colour, so a dead context can be told from one whose old colour was
    // black.
    if (!liveDC(dc)) return CLR_INVALID;
    const COLORREF old = dc->backColor;
    dc->backColor = color;
    return old;
}

COLORREF GetBkColor(HDC dc) { return liveDC(dc) ? dc->backColor : CLR_INVALID; }

int SetBkMode(HDC dc, int mode) {
    // 0 is neither of the two modes, so it marks failure.
    if (!liveDC(dc) || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    const int old = dc->backMode;
    dc->backMode = mode;
    return old;
}

COLORREF GetTextColor(HDC dc) { return liveDC(dc) ? dc->textColor : CLR_INVALID; }

// Draws text with the context's font and colours, its box starting at x, y and measured by
// textMetric. The background rectangle, when asked for, goes down before the text. With a count of
// 0 the call serves as a plain rectangle fill.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int*) {
    if (!liveDC(dc) || (text == nullptr && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const LOGFONTW font = dui::selectedFont(dc);
    const int width = count > 0 ? dui::textMetric().textWidth(text, static_cast<int>(count), font) : 0;
    const int height = dui::textMetric().lineHeight(font);
    dui::DrawItem textItem;
    textItem.kind = dui::DrawItem::Kind::Text;
    textItem.rect = RECT{x, y, x + width, y + height};
    if (count > 0) textItem.text.assign(text, count);
    textItem.font = font;
    textItem.format = DT_SINGLELINE | DT_NOPREFIX;
    textItem.color = argbOf(dc->textColor);
    const bool clipped = rect != nullptr && (options & ETO_CLIPPED);
    if (HBITMAP b = pixelsOf(dc)) {
        if (rect != nullptr && (options & ETO_OPAQUE)) fillPixels(b, *rect, argbOf(dc->backColor));
        if (count == 0) return TRUE;
        // The text is drawn on a picture made from the bitmap and every pixel is then written back
        // through storedPixel, so on a monochrome bitmap the smooth edges end as black or white.
        std::shared_ptr<dui::Picture> picture = pictureOf(*b, false);
        textItem.clip = clipped ? *rect : RECT{0, 0, b->width, b->height};
        dui::drawItems(*picture, {textItem});
        for (size_t i = 0; i < b->pixels.size(); ++i) b->pixels[i] = storedPixel(*b, picture->pixels[i] | kOpaque);
        return TRUE;
    }
    if (dc->canvas == nullptr) return TRUE;  // the screen keeps nothing
    if (rect != nullptr && (options & ETO_OPAQUE)) {
        dui::DrawItem fill;
        fill.kind = dui::DrawItem::Kind::Fill;
        fill.rect = *rect;
        fill.color = argbOf(dc->backColor);
        dc->canvas->add(fill);
    }
    if (count == 0) return TRUE;
    // The clip surrounds this one item; each push needs its pop, or later items would be cut as
    // well.
    if (clipped) dc->canvas->pushClip(*rect);
    dc->canvas->add(textItem);
    if (clipped) dc->canvas->popClip();
    return TRUE;
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD operation) {
    // Plain copying is the one operation supported; others are refused instead of being drawn
    // wrongly.
    if (operation != SRCCOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return copyPixels(target, x, y, width, height, source, sourceX, sourceY, width, height, false, 0);
}

BOOL TransparentBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, UINT transparent) {
    // The key is converted to ARGB because copyPixels compares it with stored pixels, whose red
    // and blue lie the other way round from a COLORREF.
    return copyPixels(target, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, true,
                      argbOf(transparent));
}

COLORREF GetPixel(HDC dc, int x, int y) {
    HBITMAP b = pixelsOf(dc);
    if (b == nullptr || x < 0 || y < 0 || x >= b->width || y >= b->height) return CLR_INVALID;
    return colorrefOf(b->pixels[static_cast<size_t>(y) * b->width + x]);
}

// Returns the colour that was really stored, which may differ from the one asked for: red on a
// monochrome bitmap comes back as black.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    HBITMAP b = pixelsOf(dc);
    if (b == nullptr || x < 0 || y < 0 || x >= b->width || y >= b->height) return CLR_INVALID;
    uint32_t& p = b->pixels[static_cast<size_t>(y) * b->width + x];
    p = storedPixel(*b, argbOf(color));
    return colorrefOf(p);
}

// A fixed set of colours, independent of the desktop's theme. An index not listed gives 0, which
// is also black.
DWORD GetSysColor(int index) {
    switch (index) {
        case COLOR_WINDOW:
        case COLOR_HIGHLIGHTTEXT:
            return RGB(255, 255, 255);
        case COLOR_MENU:
        case COLOR_BTNFACE:
        case COLOR_SCROLLBAR:
            return RGB(240, 240, 240);
        case COLOR_WINDOWTEXT:
        case COLOR_MENUTEXT:
        case COLOR_BTNTEXT:
        case COLOR_WINDOWFRAME:
            return RGB(0, 0, 0);
        case COLOR_HIGHLIGHT:
            return RGB(0x1E, 0x6F, 0xD9);  // the one accent of the look
        case COLOR_BTNSHADOW:
        case COLOR_GRAYTEXT:
            return RGB(160, 160, 160);
        case COLOR_BACKGROUND:
            return RGB(255, 255, 255);
        default:
            return 0;
    }
}

HDC GetDC(HWND window) {
    // Only the screen can be asked for, as null or as the desktop window. Each call makes a new
    // context, which the caller gives back with ReleaseDC.
    if (window != nullptr && window != GetDesktopWindow()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto* dc = new HDC__();
    dui::gdi::enter(dc);
    return dc;
}

int ReleaseDC(HWND, HDC dc) {
    // Memory contexts and those with a canvas are not released here; they are refused with 0 and
    // left intact.
    if (!liveDC(dc) || dc->memory || dc->canvas != nullptr) return 0;
    dui::gdi::leave(dc);
    // Gives up the context's hold on its font, whose count would otherwise stay raised after the
    // context is gone.
    if (dc->font && alive(dc->font)) --dc->font->selections;
    delete dc;
    return 1;
}

// Loads a bitmap or icon from a file or a module's resources. A width or height of 0 keeps the
// image's own side, except for icons with LR_DEFAULTSIZE, where it means 32. The result belongs to
// the caller: bitmaps go to DeleteObject, icons to DestroyIcon.
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int width, int height, UINT flags) {
    if (name == nullptr || (type != IMAGE_BITMAP && type != IMAGE_ICON)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if ((flags & LR_DEFAULTSIZE) && type == IMAGE_ICON) {
        if (width == 0) width = 32;
        if (height == 0) height = 32;
    }
    std::vector<uint8_t> file;
    const bool fromFile = (flags & LR_LOADFROMFILE) != 0;
    if (fromFile && (IS_INTRESOURCE(name) || !readWholeFile(name, file))) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    Image image;
    if (type == IMAGE_BITMAP) {
        const uint8_t* data = file.data();
        size_t size = file.size();
        if (fromFile) {
            // A bitmap file has a 14-byte header starting with "BM" before the DIB; a bitmap
            // resource starts with the DIB itself.
            if (size < 14 || data[0] != 'B' || data[1] != 'M') {
                SetLastError(kInvalidData);
                return nullptr;
            }
            data += 14;
            size -= 14;
        } else if (!resourceBytes(module, name, RT_BITMAP, &data, &size)) {
            return nullptr;
        }
        if (!decodeDib(data, size, false, image)) {
            SetLastError(kInvalidData);
            return nullptr;
        }
        const int reported = image.bitsPixel;
        image = scaled(image, width, height);
        return bitmapOf(image, reported);
    }
    const uint8_t* group = file.data();
    size_t groupSize = file.size();
    if (!fromFile && !resourceBytes(module, name, RT_GROUP_ICON, &group, &groupSize)) return nullptr;
    const std::vector<IconEntry> entries = iconEntries(group, groupSize, fromFile);
    const IconEntry* chosen = chooseIcon(entries, width, height);
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (chosen != nullptr && fromFile) {
        // The offset is compared first, so the subtraction cannot wrap around, and no sum of two
        // numbers taken from the file can overflow.
        if (chosen->where <= file.size() && chosen->size <= file.size() - chosen->where) {
            data = file.data() + chosen->where;
            size = chosen->size;
        }
    } else if (chosen != nullptr && !resourceBytes(module, MAKEINTRESOURCEW(chosen->where), RT_ICON, &data, &size)) {
        return nullptr;
    }
    // data is still null when the group had no usable entry or the entry pointed outside the file.
    if (data == nullptr || !decodeIconImage(data, size, image)) {
        SetLastError(kInvalidData);
        return nullptr;
    }
    return iconOf(scaled(image, width, height));
}

// The caller gets copies of both bitmaps and must delete them; the icon keeps its own. The hotspot
// is given as the middle of the image.
BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    if (!liveIcon(icon) || info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto copy = [](HBITMAP from) {
        HBITMAP b = makeBitmap(from->width, from->height, from->bitsPixel);
        if (b != nullptr) {
            b->pixels = from->pixels;
            b->hasAlpha = from->hasAlpha;
        }
        return b;
    };
    info->fIcon = TRUE;
    info->xHotspot = static_cast<DWORD>(icon->color->width / 2);
    info->yHotspot = static_cast<DWORD>(icon->color->height / 2);
    info->hbmColor = copy(icon->color);
    info->hbmMask = copy(icon->mask);
    return info->hbmColor != nullptr && info->hbmMask != nullptr;
}

BOOL DestroyIcon(HICON icon) {
    {
        std::lock_guard<std::mutex> guard(iconLock);
        // Taking the handle out of the set under the lock decides who frees it: a second call with
        // the same handle finds nothing and fails instead of freeing twice.
        if (icon == nullptr || liveIcons().erase(icon) == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    DeleteObject(icon->color);
    DeleteObject(icon->mask);
    delete icon;
    return TRUE;
}
