#pragma once
// The seeded random-fault mode of the control API: while it is on, each request to one of its
// routes fails with the given rate, with one of the chosen kinds drawn from a generator seeded by
// the test, so that a run can be repeated. A request that a script already shapes is left to it.
#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tools/testcloud/ScriptedReplies.h"

namespace testcloud {

class RandomFaults {
public:
    enum Kind : int {
        SERVER_ERROR = 0,  // "500": the route does nothing and answers 500
        CONNECTION_CUT,    // "cut": the route does its work, the connection breaks inside the reply
        TRICKLE,           // "trickle": the real reply, sent slowly
        EXPIRED_TOKEN,     // "expiredToken": the route does nothing and answers 401 TokenExpired
        KIND_COUNT,
    };

    struct Settings {
        uint64_t seed = 1;
        double rate = 0;  // 0 .. 1
        std::vector<Kind> kinds;
        std::vector<std::string> routes;   // globs over the path; none: every route
        std::vector<std::string> methods;  // none: every method
        int64_t trickleBytesPerSecond = 16384;
    };

    // {"seed","rate","kinds":["500","cut","trickle","expiredToken"],"routes":[...],"methods":[...],
    //  "trickleBytesPerSecond"}; false with a reason for a malformed one.
    static bool fromJson(const Json::Value& value, Settings& out, std::string& reason);
    static const char* kindName(Kind kind);

    void start(const Settings& settings);
    void stop();
    // The fault for this request, as a turn of a script, or none.
    std::optional<ScriptedReplies::Script> draw(const std::string& method, const std::string& path);
    // {"on","requests" (that the mode looked at),"injected":{kind: count}}.
    Json::Value state();

private:
    std::mutex mutex_;
    bool on_ = false;
    Settings settings_;
    std::mt19937_64 random_;
    int64_t requests_ = 0;
    int64_t injected_[KIND_COUNT] = {};
};

}  // namespace testcloud
