/*
 * Creates, fills and frees the blocks behind request bodies and replies. Ownership follows the
 * release pointer: code that allocates a block sets it to std::free, and the destructor frees only
 * when it is set.
 */
#include "cloudwire/codec/DataBuffer.h"

#include <cstdlib>
#include <cstring>

#include "cloudwire/codec/CodecResults.h"

DATA_BUFFER_STRU::DATA_BUFFER_STRU() : data(nullptr), size(0), length(0), file(nullptr), release(nullptr) {}

DATA_BUFFER_STRU::~DATA_BUFFER_STRU() {
    if (release != nullptr && data != nullptr) {
        release(data);
        data = nullptr;
        size = 0;
        length = 0;
    }
}

Malloc_Buffer::Malloc_Buffer(int32_t bytes) {
    // Returning early keeps the base constructor's state: null data, size 0 and nothing to
    // release.
    if (bytes < 0) return;
    // calloc of 0 bytes may give a unique pointer; keep one byte so the closing zero always fits.
    void* block = std::calloc(bytes > 0 ? static_cast<size_t>(bytes) : 1, 1);
    if (block == nullptr) return;
    data = static_cast<unsigned char*>(block);
    // For 0 bytes size stays 0 although one byte exists, so replyText gives an empty string.
    size = bytes;
    release = std::free;
}

int stringToDataBuffer(const std::string& text, DATA_BUFFER_STRU& buffer) {
    const size_t bytes = text.size() + 1;
    void* block = std::malloc(bytes);
    if (block == nullptr) {
        buffer.data = nullptr;
        return kCodecOutOfMemory;
    }
    std::memcpy(block, text.c_str(), bytes);
    buffer.data = static_cast<unsigned char*>(block);
    buffer.size = static_cast<int64_t>(bytes);
    buffer.release = std::free;
    return 0;
}

std::string replyText(const DATA_BUFFER_STRU& buffer) {
    if (buffer.data == nullptr || buffer.size <= 0) return std::string();
    const char* begin = reinterpret_cast<const char*>(buffer.data);
    const void* zero = std::memchr(begin, 0, static_cast<size_t>(buffer.size));
    // Without a zero byte the whole block is the text; length is not consulted.
    const size_t n =
        zero != nullptr ? static_cast<const char*>(zero) - begin : static_cast<size_t>(buffer.size);
    return std::string(begin, n);
}
