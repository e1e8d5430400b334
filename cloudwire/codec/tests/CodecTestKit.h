#pragma once
// The codec tests' kit: canned replies, body checks, the writers' bodies, the replies no reader
// expects, and replies that are not JSON at all with the result every reader must give for them.
// Uses only what the library exports. The JSON test of unreadable replies is jsoncpp's strict
// reader, independent of the reader under test.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// --- Writers and readers of the share, link, message, team-space, group, trash and directory families ---

constexpr int64_t kEpoch = 116444736000000000LL;  // FILETIME of 1970-01-01

using Writer = std::function<int(DATA_BUFFER_STRU&)>;

// The body a writer produces; checks that it succeeded and owns a zero-terminated block.
inline std::string write(const Writer& writer) {
    DATA_BUFFER_STRU body;
    EXPECT_EQ(writer(body), 0);
    if (body.data == nullptr) return std::string();
    EXPECT_EQ(body.release, &free);
    EXPECT_EQ(body.data[body.size - 1], 0);
    return bodyText(body);
}

inline Json::Value writeParsed(const Writer& writer) { return parse(write(writer)); }

// The member names of an object, in the order the body lists them.
inline std::string keysOf(const Json::Value& object) {
    std::string keys;
    for (const std::string& name : object.getMemberNames()) keys += name + ",";
    return keys;
}

// Replies that are not what any reader expects: they must give defaults, never a crash.
inline const char* const kBrokenReplies[] = {
    "",
    "<html><body>502 Bad Gateway</body></html>",
    "null",
    "42",
    "\"text\"",
    "[1, 2, 3]",
    "{\"totalCount\": 3, \"contents\": [1, \"x\", [2], {\"id\": ",
    "{\"totalCount\": \"3\"}",
};

// --- Replies that are not JSON at all ---
namespace unreadable {

// Text that holds more than white space and does not parse: -1000 from every reader, with the
// caller's records left as they were.
inline const char* const kReplies[] = {
    "<html><body>502 Bad Gateway</body></html>",
    "not json",
    "{\"a\":",
    "  [1, 2",
};

// Empty or blank replies: some operations answer with nothing, so each reader keeps its own
// result for them.
inline const char* const kBlank[] = {"", "  ", " \r\n\t"};

constexpr int kResult = -1000;

// True when text holds more than white space and is not one JSON value.
inline bool isUnreadable(const std::string& text) {
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) return false;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        return !reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception&) {
        return true;
    }
}

// The result expected for text from a reader that gives ok for any readable reply.
inline int resultFor(const std::string& text, int ok = 0) { return isUnreadable(text) ? kResult : ok; }

}  // namespace unreadable

}  // namespace codectest
