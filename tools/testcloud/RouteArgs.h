#pragma once
#include <json/json.h>

#include <cstdint>
#include <string>

#include "tools/testcloud/CloudMessage.h"

namespace testcloud {

// Strict readers of path segments and body members: a route refuses what they refuse.
class RouteArgs {
public:
    // Decimal signed 64-bit text, nothing else.
    static bool parseInt64(const std::string& text, int64_t& out);
    static bool param(const CloudRequest& request, const std::string& name, int64_t& out);
    // A member that must be an integer; `fallback` when absent.
    static bool integer(const Json::Value& body, const char* key, int64_t& out, int64_t fallback);
    static bool text(const Json::Value& body, const char* key, std::string& out);
    static bool boolean(const Json::Value& body, const char* key, bool& out, bool fallback);
    // A node name a server accepts: not empty, at most 255 bytes, no separators or control bytes.
    static bool validName(const std::string& name);
};

}  // namespace testcloud
