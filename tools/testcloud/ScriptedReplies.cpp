/*
 * Turns JSON descriptions into scripts, queues them and hands them out one turn at a time to the
 * requests they fit. fromJson checks and fills a Script, add puts it at the end of the list, and
 * take walks the list from the front, using matches for the path. The list is shared between
 * threads, so add, take and clear hold the mutex; fromJson and matches touch no shared state.
 */
#include "tools/testcloud/ScriptedReplies.h"

namespace testcloud {

// Fills `out` as it goes, so after a false return it may be half filled and should be dropped.
// Absent members leave the defaults of Script in place.
bool ScriptedReplies::fromJson(const Json::Value& v, Script& out, std::string& reason) {
    if (!v.isObject()) {
        reason = "a script is an object";
        return false;
    }
    if (!v["path"].isString() || v["path"].asString().empty()) {
        reason = "path is required";
        return false;
    }
    out.path = v["path"].asString();
    if (v.isMember("method")) {
        if (!v["method"].isString()) {
            reason = "method must be text";
            return false;
        }
        out.method = v["method"].asString();
    }
    // An absent key passes and leaves the target as it was. That is how cutAfterBytes keeps its
    // -1, although a given value must be at least 0.
    auto integer = [&](const char* key, int64_t& target, int64_t low) {
        if (!v.isMember(key)) return true;
        if (!v[key].isIntegral() || v[key].asInt64() < low) {
            reason = std::string(key) + " must be an integer of at least " + std::to_string(low);
            return false;
        }
        target = v[key].asInt64();
        return true;
    };
    int64_t count = 1;
    if (!integer("count", count, 1) || !integer("delayMs", out.delayMs, 0) ||
        !integer("trickleBytesPerSecond", out.trickleBytesPerSecond, 0) ||
        !integer("cutAfterBytes", out.cutAfterBytes, 0) ||
        !integer("trickleChunkBytes", out.trickleChunkBytes, 0) ||
        !integer("repeatBodyBytes", out.repeatBodyBytes, 0) ||
        !integer("repeatHeaderBytes", out.repeatHeaderBytes, 0)) {
        return false;
    }
    out.remaining = static_cast<int>(count);
    if (v.isMember("announceLength")) {
        if (!v["announceLength"].isBool()) {
            reason = "announceLength must be true or false";
            return false;
        }
        out.announceLength = v["announceLength"].asBool();
    }
    if (v.isMember("status")) {
        if (!v["status"].isIntegral() || v["status"].asInt() < 100 || v["status"].asInt() > 599) {
            reason = "status must be an HTTP status";
            return false;
        }
        out.status = v["status"].asInt();
    }
    if (v.isMember("body")) {
        // A body given as JSON other than text is sent as its compact JSON text.
        if (v["body"].isString()) {
            out.body = v["body"].asString();
        } else {
            Json::StreamWriterBuilder b;
            b["indentation"] = "";
            out.body = Json::writeString(b, v["body"]);
        }
    }
    if (v.isMember("headers")) {
        if (!v["headers"].isObject()) {
            reason = "headers must be an object";
            return false;
        }
        for (const auto& name : v["headers"].getMemberNames()) {
            if (!v["headers"][name].isString()) {
                reason = "header values must be text";
                return false;
            }
            std::string value = v["headers"][name].asString();
            // A line break would end the header line early and a colon would end the name early,
            // so either would change the headers that are sent. A colon in a value is fine.
            if (name.find_first_of("\r\n:") != std::string::npos ||
                value.find_first_of("\r\n") != std::string::npos) {
                reason = "header names and values must be single lines";
                return false;
            }
            out.headers.emplace_back(name, value);
        }
    }
    return true;
}

// Must cover the whole path. With "/a*c" on "/abcc" the star first takes nothing, then "b" when
// "b" is not "c"; the first "c" fits but text remains, so the star grows to "bc" and the last "c"
// ends both.
bool ScriptedReplies::matches(const std::string& pattern, const std::string& path) {
    // Iterative glob with backtracking to the last star.
    size_t p = 0, s = 0, star = std::string::npos, mark = 0;
    while (s < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = s;
        } else if (p < pattern.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
        } else if (star != std::string::npos) {
            // Lets the last star take one more character and tries the rest of the pattern again
            // from there.
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Stars left at the end match nothing, so "/a*" also fits "/a".
    return p == pattern.size();
}

void ScriptedReplies::add(const Script& script) {
    std::lock_guard<std::mutex> guard(mutex_);
    scripts_.push_back(script);
}

std::optional<ScriptedReplies::Script> ScriptedReplies::take(const std::string& method,
                                                             const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
        if (!it->method.empty() && it->method != method) continue;
        if (!matches(it->path, path)) continue;
        // Copied first, because the erase below destroys the list's entry. A script with a count
        // of 2 goes from 2 to 1 and stays, then from 1 to 0 and is erased. The lock spans search
        // and countdown, so two requests cannot share one turn.
        Script turn = *it;
        if (--it->remaining <= 0) scripts_.erase(it);
        return turn;
    }
    return std::nullopt;
}

void ScriptedReplies::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    scripts_.clear();
}

}  // namespace testcloud
