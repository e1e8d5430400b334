/*
 * Reads typed values from request parameters and JSON bodies and checks names for nodes. Failures
 * are reported as false, so the route chooses the reply.
 */
#include "tools/testcloud/RouteArgs.h"

#include <cerrno>
#include <cstdlib>

namespace testcloud {

bool RouteArgs::parseInt64(const std::string& text, int64_t& out) {
    // The longest valid text, -9223372036854775808, has 20 characters.
    if (text.empty() || text.size() > 20) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    // strtoll itself would accept leading blanks and a plus sign, so the digits are checked first.
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return false;
    }
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // 9223372036854775808 passes the digit check but is one too large, which strtoll reports as
    // ERANGE.
    if (errno == ERANGE || *end != '\0') return false;
    out = v;
    return true;
}

bool RouteArgs::param(const CloudRequest& request, const std::string& name, int64_t& out) {
    auto it = request.params.find(name);
    return it != request.params.end() && parseInt64(it->second, out);
}

bool RouteArgs::integer(const Json::Value& body, const char* key, int64_t& out, int64_t fallback) {
    // Missing and null both mean the fallback; a value of the wrong type is an error.
    if (!body.isMember(key) || body[key].isNull()) {
        out = fallback;
        return true;
    }
    if (!body[key].isIntegral()) return false;
    out = body[key].asInt64();
    return true;
}

bool RouteArgs::text(const Json::Value& body, const char* key, std::string& out) {
    // There is no fallback here, so a missing text fails too.
    if (!body[key].isString()) return false;
    out = body[key].asString();
    return true;
}

bool RouteArgs::boolean(const Json::Value& body, const char* key, bool& out, bool fallback) {
    if (!body.isMember(key) || body[key].isNull()) {
        out = fallback;
        return true;
    }
    if (!body[key].isBool()) return false;
    out = body[key].asBool();
    return true;
}

bool RouteArgs::validName(const std::string& name) {
    // The limit counts bytes, so names with non-ASCII characters reach it sooner.
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (char c : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up would compare as negative and be refused
        // without the cast.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

}  // namespace testcloud
