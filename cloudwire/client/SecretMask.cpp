/*
 * Replaces secret values by a fixed mask, using case-insensitive patterns that are compiled once
 * and share one list of name endings. maskSecrets works on JSON and query text, maskHeaderValue
 * decides by the header's name alone, and maskTransferAddress cuts by position and falls back to
 * maskSecrets.
 */
#include "cloudwire/client/SecretMask.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace {

const char kMask[] = "***";

// Member and parameter names that carry secrets: a name ending in one of these words.
const char kSecretName[] = "[A-Za-z0-9_-]*(?:token|password|passwd|accesscode|secret|authorization|appkey)";

}  // namespace

std::string maskSecrets(const std::string& text) {
    // The value part steps over backslash escapes, so an escaped quote inside a secret does not
    // end the match early.
    static const std::regex jsonMember(
        std::string("(\"") + kSecretName + "\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\"",
        std::regex::icase | std::regex::ECMAScript);
    static const std::regex queryParameter(std::string("((?:^|[?&;\\s])") + kSecretName + "=)[^&#\\s\"]*",
                                           std::regex::icase | std::regex::ECMAScript);
    std::string masked = std::regex_replace(text, jsonMember, std::string("$1\"") + kMask + "\"");
    return std::regex_replace(masked, queryParameter, std::string("$1") + kMask);
}

std::string maskHeaderValue(const std::string& name, const std::string& value) {
    static const std::regex secretHeader(
        std::string("^") + kSecretName + "$|^x-.*(?:token|key|password|secret).*$",
        std::regex::icase | std::regex::ECMAScript);
    if (value.empty()) return value;
    return std::regex_search(name, secretHeader) ? std::string(kMask) : value;
}

std::string maskTransferAddress(const std::string& url) {
    const size_t query = url.find('?');
    const std::string path = url.substr(0, query);
    const size_t scheme = path.find("//");
    // Starting behind the two slashes of the scheme makes this the first slash of the path.
    const size_t hostEnd = path.find('/', scheme == std::string::npos ? 0 : scheme + 2);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || hostEnd == std::string::npos || slash < hostEnd)
        return maskSecrets(url);
    return path.substr(0, slash + 1) + kMask;
}
