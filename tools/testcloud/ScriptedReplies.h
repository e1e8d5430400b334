#pragma once
#include <json/json.h>

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testcloud {

// Replies that tests script for the next requests of a route. A script with a status replaces
// the route's own reply; one without only shapes the real reply (delay, extra headers, trickle,
// cut). Scripts are consumed in the order they were added.
class ScriptedReplies {
public:
    struct Script {
        std::string method;  // empty: any method
        std::string path;    // pattern over the path without query; "*" matches any run of characters
        int remaining = 1;
        std::optional<int> status;
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<std::string> body;
        int64_t delayMs = 0;
        int64_t trickleBytesPerSecond = 0;  // 0: as fast as possible
        int64_t cutAfterBytes = -1;         // -1: send everything
        int64_t trickleChunkBytes = 0;      // > 0: written in pieces of this size, 1 ms apart
        // > 0: the body is repeated to this many bytes and ends with the connection (no length
        // is announced unless announceLength); stands for a huge or endless reply.
        int64_t repeatBodyBytes = 0;
        // > 0: header lines of filler, this many bytes of them, before the blank line.
        int64_t repeatHeaderBytes = 0;
        bool announceLength = false;
    };

    // Reads a script from its JSON form; false with a reason for a malformed one.
    static bool fromJson(const Json::Value& value, Script& out, std::string& reason);
    static bool matches(const std::string& pattern, const std::string& path);

    void add(const Script& script);
    // Takes one turn of the first script that matches.
    std::optional<Script> take(const std::string& method, const std::string& path);
    void clear();

private:
    std::mutex mutex_;
    std::list<Script> scripts_;
};

}  // namespace testcloud
