/*
 * Decodes PNG, JPEG and BMP bytes into 32-bit premultiplied pixels with alpha in the top byte, and
 * encodes such pixels as PNG. The leading bytes choose the decoder, and the decoders check the
 * stated dimensions before they allocate pixels; input they reject gives a null pointer.
 * loadPicture maps a Windows path to a file and keeps the result, failures included, until the
 * file's time or size changes. One lock covers that cache and the record of failures already
 * traced.
 */
#include "platform/dui/Picture.h"

#include <cairo.h>
#include <jpeglib.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "platform/dui/Trace.h"
#include "platform/fs/DriveMap.h"
#include "platform/text/Text.h"

namespace dui {

namespace {

// The arguments are 64-bit so that an unsigned 32-bit side from a header stays positive, and a
// negative one is refused. The sides are tested before they are multiplied.
bool sizeAllowed(long long width, long long height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

// All pixels start as 0, fully transparent. The caller must have passed the dimensions through
// sizeAllowed.
std::shared_ptr<Picture> blank(int width, int height) {
    auto picture = std::make_shared<Picture>();
    picture->width = width;
    picture->height = height;
    picture->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return picture;
}

// Assembled byte by byte, so neither alignment nor the machine's byte order matters: 10 02 00 00
// gives 0x210, 528. The caller checks that the bytes exist.
uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// PNG stores its numbers with the high byte first: 00 00 01 00 is 256.
uint32_t readBe32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// ---- PNG through cairo ----

struct ByteReader {
    const uint8_t* data;
    size_t size;
    // Stays at or below size, so size - at cannot wrap.
    size_t at;
};

// Gives the whole length or an error; a truncated file thus ends as an error status on the
// surface.
cairo_status_t readBytes(void* closure, unsigned char* out, unsigned int length) {
    auto* reader = static_cast<ByteReader*>(closure);
    if (reader->size - reader->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// The closure is the vector encodePng collects its output in.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// ---- JPEG through libjpeg: its errors jump back here instead of ending the process ----

struct JpegError {
    // Must stay the first member: jpegFailed casts the manager's address back to the whole
    // JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// libjpeg requires that error_exit does not return, so this jumps to the setjmp in decodeJpeg,
// which then sees 1.
void jpegFailed(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(error->back, 1);
}
// Drops warnings and trace output; after a warning the decoder simply carries on.
void jpegQuiet(j_common_ptr, int) {}

}  // namespace

// Undoes the premultiplication with rounding: alpha 128 and stored 64 give (64 * 255 + 64) / 128 =
// 128. Alpha 0 returns early because it would divide by zero, and the limit of 255 catches a
// colour larger than its alpha.
uint32_t Picture::straightAt(int x, int y) const {
    const uint32_t p = at(x, y);
    const uint32_t a = p >> 24;
    if (a == 0) return 0;
    if (a == 255) return p;
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

PictureFormat sniffPicture(const uint8_t* data, size_t size) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data == nullptr) return PictureFormat::Unknown;
    // The length is tested before the bytes are compared, so short input falls through to Unknown.
    if (size >= 8 && std::memcmp(data, png, 8) == 0) return PictureFormat::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PictureFormat::Jpeg;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return PictureFormat::Bmp;
    return PictureFormat::Unknown;
}

std::shared_ptr<const Picture> decodePicture(const uint8_t* data, size_t size) {
    switch (sniffPicture(data, size)) {
        case PictureFormat::Png:
            return decodePng(data, size);
        case PictureFormat::Jpeg:
            return decodeJpeg(data, size);
        case PictureFormat::Bmp:
            return decodeBmp(data, size);
        default:
            return nullptr;
    }
}

std::shared_ptr<const Picture> decodePng(const uint8_t* data, size_t size) {
    // The header's size is checked before the decoder allocates anything for it.
    if (sniffPicture(data, size) != PictureFormat::Png || size < 33) return nullptr;
    // The first chunk follows the 8 signature bytes: length at 8, type at 12, width at 16, height
    // at 20. With its checksum it ends at byte 33, hence the minimum size above.
    if (std::memcmp(data + 12, "IHDR", 4) != 0) return nullptr;
    if (!sizeAllowed(readBe32(data + 16), readBe32(data + 20))) return nullptr;
    ByteReader reader{data, size, 0};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readBytes, &reader);
    std::shared_ptr<Picture> picture;
    // Cairo reports failure through the status of the surface, not a null pointer, so the surface
    // is destroyed on both paths.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        const int width = cairo_image_surface_get_width(surface);
        const int height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const cairo_format_t format = cairo_image_surface_get_format(surface);
        const unsigned char* bytes = cairo_image_surface_get_data(surface);
        if (bytes && sizeAllowed(width, height)) {
            picture = blank(width, height);
            for (int y = 0; y < height; ++y) {
                // Rows are stepped by stride in bytes, since cairo may pad them.
                const unsigned char* row = bytes + static_cast<size_t>(y) * stride;
                for (int x = 0; x < width; ++x) {
                    uint32_t p = 0;
                    // ARGB32 is already premultiplied in native byte order and is copied as it is.
                    // RGB24 leaves its top byte undefined, so it is set to opaque. A8 has coverage
                    // alone and becomes black with that alpha.
                    switch (format) {
                        case CAIRO_FORMAT_ARGB32:
                            std::memcpy(&p, row + 4 * x, 4);
                            break;
                        case CAIRO_FORMAT_RGB24:
                            std::memcpy(&p, row + 4 * x, 4);
                            p |= 0xFF000000u;
                            break;
                        case CAIRO_FORMAT_A8:
                            p = static_cast<uint32_t>(row[x]) << 24;
                            break;
                        default:
                            break;
                    }
                    picture->pixels[static_cast<size_t>(y) * width + x] = p;
                }
            }
        }
    }
    cairo_surface_destroy(surface);
    return picture;
}

std::shared_ptr<const Picture> decodeJpeg(const uint8_t* data, size_t size) {
    if (sniffPicture(data, size) != PictureFormat::Jpeg) return nullptr;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    error.manager.emit_message = jpegQuiet;
    // Only plain data lives across the jump: the picture and the row buffer are raw owners that
    // are released on both paths.
    Picture* volatile decoded = nullptr;
    // Both pointers are assigned after setjmp. Without volatile their values would be
    // indeterminate after the jump, and the deletes below could act on stale ones.
    unsigned char* volatile row = nullptr;
    // Reached a second time when any later libjpeg call fails. info starts zeroed, so destroying
    // it works even if its creation failed.
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&info);
        delete decoded;
        delete[] row;
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Only the header has been read here; jpeg_start_decompress allocates the working buffers.
    if (!sizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // libjpeg turns YCCK into CMYK but neither into RGB, so those files are converted by hand
    // below. The rest come out as B, G, R, A bytes. Both layouts have four components, which the
    // row buffer relies on.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    if (!sizeAllowed(width, height) || info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    decoded = new Picture();
    decoded->width = width;
    decoded->height = height;
    decoded->pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    row = new unsigned char[static_cast<size_t>(width) * 4];
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row};
        // Taken before the read, which advances output_scanline.
        const int y = static_cast<int>(info.output_scanline);
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        uint32_t* out = decoded->pixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = row + 4 * x;
            if (cmyk) {
                // Adobe's files store the inks inverted, which is what the decoder hands out.
                const uint32_t k = p[3];
                // Inverted inks act as brightness, scaled by k: bytes 255, 128, 0 with k 128 give
                // red 128, green 64, blue 0.
                out[x] = 0xFF000000u | ((p[0] * k / 255) << 16) | ((p[1] * k / 255) << 8) | (p[2] * k / 255);
            } else {
                out[x] = 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) |
                         (static_cast<uint32_t>(p[1]) << 8) | p[0];
            }
        }
    }
    // Finishing can still fail and jump back, where decoded and row are deleted. They must
    // therefore not be released or handed over before this call.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    delete[] row;
    std::shared_ptr<const Picture> result(decoded);
    return result;
}

std::shared_ptr<const Picture> decodeBmp(const uint8_t* data, size_t size) {
    // Uncompressed Windows bitmaps with a 40-byte (or longer) info header: 1, 4, 8 bits with a
    // palette, 24 bits, 32 bits (plain or with the standard masks).
    if (sniffPicture(data, size) != PictureFormat::Bmp || size < 54) return nullptr;
    // The file header takes 14 bytes and the info header starts with its own length at 14. The
    // fields read here end at byte 50, within the 54 checked above.
    const uint32_t offset = readLe32(data + 10);
    const uint32_t header = readLe32(data + 14);
    if (header < 40 || header > size - 14) return nullptr;
    const int32_t width = static_cast<int32_t>(readLe32(data + 18));
    const int32_t rawHeight = static_cast<int32_t>(readLe32(data + 22));
    const uint16_t planes = readLe16(data + 26);
    const uint16_t bits = readLe16(data + 28);
    const uint32_t compression = readLe32(data + 30);
    uint32_t colours = readLe32(data + 46);
    if (planes != 1 || rawHeight == INT32_MIN) return nullptr;
    // A negative height means the top row is stored first: -100 is 100 rows from the top down.
    const bool topDown = rawHeight < 0;
    const long long height = topDown ? -static_cast<long long>(rawHeight) : rawHeight;
    if (!sizeAllowed(width, height)) return nullptr;
    if (!(compression == 0 || (compression == 3 && bits == 32))) return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        // Zero stands for a full palette, 256 entries at 8 bits; a larger count is cut to what the
        // bits can index.
        if (colours == 0 || colours > most) colours = most;
        const size_t at = 14 + static_cast<size_t>(header);
        if (at + 4ull * colours > size) return nullptr;
        for (uint32_t i = 0; i < colours; ++i) {
            const uint8_t* c = data + at + 4 * i;
            // Entries are stored blue, green, red; the fourth byte is ignored and the colour made
            // opaque.
            palette.push_back(0xFF000000u | (static_cast<uint32_t>(c[2]) << 16) |
                              (static_cast<uint32_t>(c[1]) << 8) | c[0]);
        }
    }
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, so 4 words or 16 bytes.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // The offset is tested first so that size - offset cannot wrap. After this, every row lies
    // inside the data and the loops need no bounds checks.
    if (offset > size || stride * static_cast<size_t>(height) > size - offset) return nullptr;
    auto picture = blank(width, static_cast<int>(height));
    for (long long y = 0; y < height; ++y) {
        // Bottom-up files are flipped: with 3 rows, y 0 reads stored row 2.
        const uint8_t* row = data + offset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
        uint32_t* out = picture->pixels.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = 0;
            if (bits == 24) {
                const uint8_t* c = row + 3 * x;
                p = 0xFF000000u | (static_cast<uint32_t>(c[2]) << 16) | (static_cast<uint32_t>(c[1]) << 8) |
                    c[0];
            } else if (bits == 32) {
                // Plain 32-bit bitmaps leave the fourth byte unused: they are opaque.
                const uint8_t* c = row + 4 * x;
                p = 0xFF000000u | (static_cast<uint32_t>(c[2]) << 16) | (static_cast<uint32_t>(c[1]) << 8) |
                    c[0];
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x 2 starts at bit 8 and
                // is shifted by 4, the high half of byte 1; x 3 is shifted by 0, the low half.
                const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // A palette may be shorter than the bits allow; an index past its end draws opaque
                // black.
                p = index < palette.size() ? palette[index] : 0xFF000000u;
            }
            out[x] = p;
        }
    }
    return picture;
}

// ---- files ----

namespace {

struct CachedPicture {
    long long mtime;
    long long size;
    // Null for a file that could not be decoded, so an unchanged bad file is not read again.
    std::shared_ptr<const Picture> picture;
};

// Guards pictureCache and tracedFailures. The helpers below do not lock, so their callers must
// hold it.
std::mutex cacheLock;
std::map<std::string, CachedPicture>& pictureCache() {
    static auto* cache = new std::map<std::string, CachedPicture>();
    return *cache;
}
std::set<std::string>& tracedFailures() {
    static auto* traced = new std::set<std::string>();
    return *traced;
}

// Writes the line the first time its key is seen in the process; clearing the picture cache does
// not reset this.
void traceOnce(const std::string& key, const std::wstring& line) {
    if (!tracedFailures().insert(key).second) return;
    trace(line);
}

}  // namespace

std::shared_ptr<const Picture> loadPicture(const std::wstring& windowsPath) {
    std::string path;
    if (windowsPath.empty() || zplat::windowsToLinuxPath(windowsPath, path) != 0 || path.empty()) {
        std::lock_guard<std::mutex> guard(cacheLock);
        traceOnce("?" + zplat::wideToUtf8(windowsPath), L"picture " + windowsPath + L": no such file");
        return nullptr;
    }
    struct stat st {};
    // Held through reading and decoding, so two threads asking for the same file decode it once,
    // while other loads wait.
    std::lock_guard<std::mutex> guard(cacheLock);
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        traceOnce(path, L"picture " + windowsPath + L": no such file");
        return nullptr;
    }
    // Whole nanoseconds, so two writes within one second can still be told apart: 2 s and 5 ns
    // give 2000000005.
    const long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    auto it = pictureCache().find(path);
    if (it != pictureCache().end() && it->second.mtime == mtime && it->second.size == st.st_size)
        return it->second.picture;
    std::shared_ptr<const Picture> picture;
    // Files far beyond any picture's size are not read into memory.
    if (st.st_size <= 256LL * 1024 * 1024) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An empty file needs no test of its own: sniffPicture answers Unknown for it.
        picture = decodePicture(bytes.data(), bytes.size());
    }
    // The key includes time and size, so a file that was replaced and still fails is traced again.
    if (!picture)
        traceOnce(path + "#" + std::to_string(mtime) + "#" + std::to_string(st.st_size),
                  L"picture " + windowsPath + L": cannot be decoded");
    // Replaces an outdated entry. Holders of the earlier picture keep it through their shared_ptr.
    pictureCache()[path] = CachedPicture{mtime, static_cast<long long>(st.st_size), picture};
    return picture;
}

// Pictures still in use live on with their holders; the next load of a path reads its file again.
void clearPictureCache() {
    std::lock_guard<std::mutex> guard(cacheLock);
    pictureCache().clear();
}

// An empty result means failure. The surface borrows the picture's own pixels, which must hold
// width * height entries and stay alive until it is destroyed; writing only reads them, hence the
// const_cast.
std::vector<uint8_t> encodePng(const Picture& picture) {
    std::vector<uint8_t> out;
    if (picture.width <= 0 || picture.height <= 0) return out;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.pixels.data())), CAIRO_FORMAT_ARGB32,
        picture.width, picture.height, picture.width * 4);
    if (cairo_surface_write_to_png_stream(surface, appendBytes, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    cairo_surface_destroy(surface);
    return out;
}

bool writePngFile(const Picture& picture, const std::string& linuxPath) {
    // Encoded before the file is opened, so a failed encoding leaves an existing file as it was.
    const std::vector<uint8_t> bytes = encodePng(picture);
    if (bytes.empty()) return false;
    std::ofstream out(linuxPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also sets the stream's error state, so this one test covers opening and
    // writing.
    return static_cast<bool>(out);
}

}  // namespace dui
