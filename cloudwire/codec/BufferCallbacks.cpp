#include "cloudwire/codec/BufferCallbacks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "cloudwire/codec/CodecResults.h"

int appendToBufferCallback(const void* source, unsigned count, DATA_BUFFER_STRU* buffer) {
    if (source == nullptr || buffer == nullptr) return kCodecInvalidArgument;
    if (buffer->data == nullptr) return 0;
    // The result is an int, so a block larger than it can report is refused rather than cut.
    if (count > static_cast<unsigned>(std::numeric_limits<int>::max())) return kCodecOutOfMemory;
    const int64_t n = count;
    if (buffer->length < 0 || buffer->length > buffer->size) return kCodecInvalidArgument;
    // Grow while fewer than n + 1 bytes are free, so a zero byte always follows the text.
    if (buffer->size - buffer->length < n + 1) {
        if (buffer->size > (std::numeric_limits<int64_t>::max() / 2) - n) return kCodecOutOfMemory;
        if (n > kMaxReplyBytes - buffer->length) {
            // The reply is refused whole: what arrived of it goes at once, not when the caller
            // lets go of the buffer.
            if (buffer->release != nullptr) {
                buffer->release(buffer->data);
                buffer->data = nullptr;
                buffer->size = 0;
                buffer->length = 0;
                buffer->release = nullptr;
            }
            return kCodecReplyTooLarge;
        }
        // Never more than the largest reply allowed needs, the closing zero included.
        const int64_t grown = std::min<int64_t>(2 * (buffer->size + n), kMaxReplyBytes + 1);
        if (static_cast<uint64_t>(grown) > std::numeric_limits<size_t>::max()) return kCodecOutOfMemory;
        void* block = std::calloc(static_cast<size_t>(grown), 1);
        if (block == nullptr) return kCodecOutOfMemory;
        if (buffer->size > 0) std::memcpy(block, buffer->data, static_cast<size_t>(buffer->size));
        // A block the buffer does not own is left to its owner.
        if (buffer->release != nullptr) buffer->release(buffer->data);
        buffer->data = static_cast<unsigned char*>(block);
        buffer->size = grown;
        buffer->release = std::free;
    }
    std::memcpy(buffer->data + buffer->length, source, count);
    buffer->length += n;
    return static_cast<int>(count);
}

int readFromBufferCallback(void* destination, unsigned count, DATA_BUFFER_STRU* body) {
    if (destination == nullptr || body == nullptr) return kCodecInvalidArgument;
    if (body->data == nullptr || body->length >= body->size || body->length < 0) return 0;
    int64_t n = body->size - body->length;
    if (n > static_cast<int64_t>(count)) n = count;
    if (n > std::numeric_limits<int>::max()) n = std::numeric_limits<int>::max();
    std::memcpy(destination, body->data + body->length, static_cast<size_t>(n));
    body->length += n;
    return static_cast<int>(n);
}

int writeToFileCallback(const void* source, unsigned count, DATA_BUFFER_STRU* buffer) {
    if (source == nullptr || buffer == nullptr) return kCodecInvalidArgument;
    if (buffer->file == nullptr) return 0;
    if (count > static_cast<unsigned>(std::numeric_limits<int>::max())) return 0;
    return static_cast<int>(std::fwrite(source, 1, count, buffer->file));
}

int curlSeekCallback(void* param, int64_t offset, int origin) {
    constexpr int kSeekOk = 0;
    constexpr int kSeekFail = 1;
    constexpr int kCantSeek = 2;
    RequestParam* request = static_cast<RequestParam*>(param);
    if (request == nullptr || request->bodyBuffer == nullptr) return kCantSeek;
    DATA_BUFFER_STRU* body = request->bodyBuffer;
    int64_t base = 0;
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = body->length;
            break;
        case 2:
            base = body->size;
            break;
        default:
            return kCantSeek;
    }
    // Checked so that a hostile offset cannot wrap around into the valid range.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) ||
        (offset < 0 && base < std::numeric_limits<int64_t>::min() - offset)) {
        return kSeekFail;
    }
    const int64_t position = base + offset;
    if (position < 0 || position > body->size) return kSeekFail;
    body->length = position;
    return kSeekOk;
}
