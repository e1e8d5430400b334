#pragma once
// Canned replies and body checks for the codec tests. Uses only what the library exports.
#include <json/reader.h>
#include <json/value.h>

#include <cstring>
#include <memory>
#include <string>

#include "cloudwire/codec/DataBuffer.h"

namespace codectest {

// A reply buffer as the HTTP layer leaves it: the text, then zero bytes up to size.
inline std::unique_ptr<Malloc_Buffer> reply(const std::string& text) {
    auto buffer = std::make_unique<Malloc_Buffer>(static_cast<int32_t>(text.size() + 16));
    std::memcpy(buffer->data, text.data(), text.size());
    buffer->length = static_cast<int64_t>(text.size());
    return buffer;
}

// The text of a request body (size counts the closing zero byte).
inline std::string bodyText(const DATA_BUFFER_STRU& body) {
    if (body.data == nullptr || body.size <= 0) return std::string();
    return std::string(reinterpret_cast<const char*>(body.data), static_cast<size_t>(body.size - 1));
}

inline Json::Value parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    return root;
}

// A text nested depth times in arrays, around a value.
inline std::string deepArrays(size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

}  // namespace codectest
