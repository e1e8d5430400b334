#pragma once
// Helpers of the share, link, message, team-space, group, trash and directory codec tests.
#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/tests/CodecTestSupport.h"

namespace sharetest {

constexpr int64_t kEpoch = 116444736000000000LL;  // FILETIME of 1970-01-01

using Writer = std::function<int(DATA_BUFFER_STRU&)>;

// The body a writer produces; checks that it succeeded and owns a zero-terminated block.
inline std::string write(const Writer& writer) {
    DATA_BUFFER_STRU body;
    EXPECT_EQ(writer(body), 0);
    if (body.data == nullptr) return std::string();
    EXPECT_EQ(body.release, &free);
    EXPECT_EQ(body.data[body.size - 1], 0);
    return codectest::bodyText(body);
}

inline Json::Value writeParsed(const Writer& writer) { return codectest::parse(write(writer)); }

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

}  // namespace sharetest
