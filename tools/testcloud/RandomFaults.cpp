/*
 * Decides for a request whether it gets an injected fault and describes that fault as a script
 * turn. Settings pass through fromJson, then start installs them, seeds the generator and clears
 * the counts, and draw consults them for each request. One mutex guards settings, generator and
 * counts, so concurrent requests draw one after another. Stopping just clears the switch, so state
 * still reports the counts of the last run.
 */
#include "tools/testcloud/RandomFaults.h"

#include <algorithm>

namespace testcloud {

namespace {

// Indexed by Kind, and fromJson turns a position found here back into a Kind, so the order must
// match the enum.
const char* const kNames[RandomFaults::KIND_COUNT] = {"500", "cut", "trickle", "expiredToken"};

std::string errorBody(const std::string& code, const std::string& message) {
    Json::Value body(Json::objectValue);
    body["code"] = code;
    body["message"] = message;
    body["requestId"] = "injected-fault";
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, body);
}

// An absent key is fine and leaves out as it was. Items are appended as they are checked, so after
// a failure out can hold the ones before the bad item.
bool textList(const Json::Value& value, const char* key, std::vector<std::string>& out, std::string& reason) {
    if (!value.isMember(key)) return true;
    if (!value[key].isArray()) {
        reason = std::string(key) + " must be a list of texts";
        return false;
    }
    for (const auto& item : value[key]) {
        if (!item.isString() || item.asString().empty()) {
            reason = std::string(key) + " must be a list of texts";
            return false;
        }
        out.push_back(item.asString());
    }
    return true;
}

}  // namespace

// KIND_COUNT is a value of the enum but has no name, so it gives "?" like other values out of
// range.
const char* RandomFaults::kindName(Kind kind) { return kind >= 0 && kind < KIND_COUNT ? kNames[kind] : "?"; }

// Fields that are absent keep the value they have in out, and lists are appended to, so pass a
// fresh Settings. After a false result out may be partly filled and should be dropped.
bool RandomFaults::fromJson(const Json::Value& v, Settings& out, std::string& reason) {
    if (!v.isObject()) {
        reason = "the fault mode is an object";
        return false;
    }
    if (v.isMember("seed")) {
        if (!v["seed"].isIntegral()) {
            reason = "seed must be an integer";
            return false;
        }
        out.seed = v["seed"].asUInt64();
    }
    // A missing rate reads as null, which is not numeric, so rate is the one field that must be
    // given.
    if (!v["rate"].isNumeric() || v["rate"].asDouble() < 0 || v["rate"].asDouble() > 1) {
        reason = "rate must be a number from 0 to 1";
        return false;
    }
    out.rate = v["rate"].asDouble();
    std::vector<std::string> kinds;
    if (!textList(v, "kinds", kinds, reason)) return false;
    for (const std::string& name : kinds) {
        auto found =
            std::find_if(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
        if (found == std::end(kNames)) {
            reason = "unknown fault kind " + name;
            return false;
        }
        // A kind listed twice is stored twice and so weighs double: "500", "500", "cut" gives a
        // 500 for about two faults in three.
        out.kinds.push_back(static_cast<Kind>(found - std::begin(kNames)));
    }
    // A missing list and an empty one both mean all kinds.
    if (out.kinds.empty()) {
        for (int k = 0; k < KIND_COUNT; ++k) out.kinds.push_back(static_cast<Kind>(k));
    }
    if (!textList(v, "routes", out.routes, reason) || !textList(v, "methods", out.methods, reason))
        return false;
    if (v.isMember("trickleBytesPerSecond")) {
        if (!v["trickleBytesPerSecond"].isIntegral() || v["trickleBytesPerSecond"].asInt64() < 1) {
            reason = "trickleBytesPerSecond must be a positive integer";
            return false;
        }
        out.trickleBytesPerSecond = v["trickleBytesPerSecond"].asInt64();
    }
    return true;
}

// Starting again while the mode is on begins a new run: the same seed gives the same sequence from
// its first value, and the counts return to zero.
void RandomFaults::start(const Settings& settings) {
    std::lock_guard<std::mutex> guard(mutex_);
    settings_ = settings;
    random_.seed(settings.seed);
    requests_ = 0;
    std::fill(std::begin(injected_), std::end(injected_), 0);
    on_ = true;
}

void RandomFaults::stop() {
    std::lock_guard<std::mutex> guard(mutex_);
    on_ = false;
}

std::optional<ScriptedReplies::Script> RandomFaults::draw(const std::string& method,
                                                          const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Requests that leave by this or the next two tests are not counted and draw no values, so
    // unrelated traffic does not shift the sequence for the chosen routes.
    if (!on_ || settings_.kinds.empty()) return std::nullopt;
    if (!settings_.methods.empty() &&
        std::find(settings_.methods.begin(), settings_.methods.end(), method) == settings_.methods.end()) {
        return std::nullopt;
    }
    if (!settings_.routes.empty() &&
        std::none_of(settings_.routes.begin(), settings_.routes.end(),
                     [&](const std::string& glob) { return ScriptedReplies::matches(glob, path); })) {
        return std::nullopt;
    }
    ++requests_;
    // Every request draws the same number of values, so the seed alone decides the sequence.
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const double roll = chance(random_);
    // The remainder picks the kind: with three kinds, a draw of 7 gives index 1. Kind and cut
    // position are drawn before the rate is checked, as drawing them just for faults would make
    // the sequence depend on the rate.
    const Kind kind = settings_.kinds[random_() % settings_.kinds.size()];
    const int64_t cutAt = static_cast<int64_t>(random_() % 64);
    // The roll lies from 0 up to but not including 1, so rate 0 lets every request through and
    // rate 1 faults each one.
    if (roll >= settings_.rate) return std::nullopt;
    ++injected_[kind];
    ScriptedReplies::Script fault;
    fault.path = path;
    switch (kind) {
        case SERVER_ERROR:
            fault.status = 500;
            fault.body = errorBody("InternalServerError", "an injected fault");
            break;
        case CONNECTION_CUT:
            // Inside the status line and headers: the work is done, the client never learns it.
            fault.cutAfterBytes = cutAt;
            break;
        case TRICKLE:
            fault.trickleBytesPerSecond = settings_.trickleBytesPerSecond;
            break;
        case EXPIRED_TOKEN:
            fault.status = 401;
            fault.body = errorBody("TokenExpired", "the token has expired");
            break;
        default:
            return std::nullopt;
    }
    return fault;
}

Json::Value RandomFaults::state() {
    std::lock_guard<std::mutex> guard(mutex_);
    Json::Value out(Json::objectValue);
    out["on"] = on_;
    out["requests"] = static_cast<Json::Int64>(requests_);
    Json::Value injected(Json::objectValue);
    // Kinds that have not occurred are listed with 0, so a test can read a count without checking
    // that the key exists.
    for (int k = 0; k < KIND_COUNT; ++k) injected[kNames[k]] = static_cast<Json::Int64>(injected_[k]);
    out["injected"] = injected;
    return out;
}

}  // namespace testcloud
