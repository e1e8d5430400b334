#pragma once
// Sinks and sources of the REST client tests, standing where the library's own buffer callbacks
// (internal to the library) stand in the operations.
#include <cstdlib>
#include <cstring>
#include <string>

#include "cloudwire/codec/DataBuffer.h"

namespace restclienttest {

// Appends to a growing malloc'd block and keeps a zero byte after the text.
inline int appendReply(const void* source, unsigned count, DATA_BUFFER_STRU* buffer) {
    if (source == nullptr || buffer == nullptr || buffer->data == nullptr) return 0;
    if (buffer->size - buffer->length < static_cast<int64_t>(count) + 1) {
        const int64_t grown = 2 * (buffer->size + count);
        void* block = std::realloc(buffer->data, static_cast<size_t>(grown));
        if (block == nullptr) return 0;
        buffer->data = static_cast<unsigned char*>(block);
        std::memset(buffer->data + buffer->size, 0, static_cast<size_t>(grown - buffer->size));
        buffer->size = grown;
    }
    std::memcpy(buffer->data + buffer->length, source, count);
    buffer->length += count;
    return static_cast<int>(count);
}

// Serves a body from its read position.
inline int serveBody(void* destination, unsigned count, DATA_BUFFER_STRU* body) {
    if (destination == nullptr || body == nullptr || body->data == nullptr || body->length >= body->size)
        return 0;
    const int64_t left = body->size - body->length;
    const size_t n = static_cast<size_t>(left < count ? left : count);
    std::memcpy(destination, body->data + body->length, n);
    body->length += static_cast<int64_t>(n);
    return static_cast<int>(n);
}

// Gives the buffer a malloc'd copy of the text (without a closing zero) to send.
inline void setBody(const std::string& text, DATA_BUFFER_STRU& body) {
    body.data = static_cast<unsigned char*>(std::malloc(text.size() + 1));
    std::memcpy(body.data, text.data(), text.size());
    body.size = static_cast<int64_t>(text.size());
    body.length = 0;
    body.release = std::free;
}

inline std::string textOf(const DATA_BUFFER_STRU& buffer) {
    return buffer.data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(buffer.data));
}

}  // namespace restclienttest
