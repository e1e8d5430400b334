#pragma once
// Turns fuzzer input into a reply buffer as the HTTP layer leaves it: the bytes, then a zero.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "cloudwire/codec/DataBuffer.h"

namespace fuzzreply {

inline std::unique_ptr<Malloc_Buffer> make(const uint8_t* bytes, size_t size) {
    auto buffer = std::make_unique<Malloc_Buffer>(static_cast<int32_t>(size + 1));
    if (buffer->data == nullptr) return buffer;
    if (size > 0) std::memcpy(buffer->data, bytes, size);
    buffer->length = static_cast<int64_t>(size);
    return buffer;
}

}  // namespace fuzzreply
