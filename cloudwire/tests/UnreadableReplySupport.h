#pragma once
// Replies that are not JSON at all, as a proxy or a broken server sends them, and the result every
// reply reader must give for them. The JSON test here is jsoncpp's strict reader, independent of
// the reader under test.
#include <json/reader.h>

#include <memory>
#include <string>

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
