#pragma once
// The rules by which every reader takes a value out of a reply. A member that is missing, of the
// wrong type or out of range reads as 0, the empty text or false, and nothing here ever throws:
// every reader goes through member() and the value rules below instead of Json::Value's own
// accessors, which assert on the wrong type.
#include <json/value.h>

#include <cstdint>
#include <string>

namespace jsonrules {

// The member of that key, or the null value when the object is not an object or has no such
// member. Never throws.
const Json::Value& member(const Json::Value& object, const char* key);
const Json::Value& member(const Json::Value& object, const std::string& key);

// The rules on one value (a member, an array element or a root).
bool boolValue(const Json::Value& v);           // a JSON boolean, else false
int intValue(const Json::Value& v);             // isInt, else 0
int64_t int64Value(const Json::Value& v);       // isInt64, else 0
int64_t uint64Value(const Json::Value& v);      // isUInt64 (bit pattern kept in int64), else 0
std::string stringValue(const Json::Value& v);  // a JSON string, else ""
// The value as text: a string unchanged, numbers in decimal (reals with 17 significant digits),
// true/false, and "" for null, arrays and objects.
std::string textValue(const Json::Value& v);
// A loose conversion to a signed 64-bit number: null and false give 0, true 1, integers in range
// their value, reals in range truncated toward zero; anything else (texts, arrays, objects,
// numbers outside the range) reads as 0.
int64_t looseInt64Value(const Json::Value& v);
bool isObject(const Json::Value& v);
bool isArray(const Json::Value& v);

// The same rules on a member of an object.
inline bool getBool(const Json::Value& o, const char* key) { return boolValue(member(o, key)); }
inline int getInt(const Json::Value& o, const char* key) { return intValue(member(o, key)); }
inline int64_t getInt64(const Json::Value& o, const char* key) { return int64Value(member(o, key)); }
inline int64_t getUInt64(const Json::Value& o, const char* key) { return uint64Value(member(o, key)); }
inline std::string getString(const Json::Value& o, const char* key) { return stringValue(member(o, key)); }
inline int64_t getLooseInt64(const Json::Value& o, const char* key) {
    return looseInt64Value(member(o, key));
}
inline std::string getText(const Json::Value& o, const char* key) { return textValue(member(o, key)); }
// The server Unix milliseconds of a member (getUInt64 rule) converted to FILETIME.
int64_t getFileTimeFromMs(const Json::Value& o, const char* key);
// The same with the getInt64 rule, so negative milliseconds pass.
int64_t getFileTimeFromSignedMs(const Json::Value& o, const char* key);

// An array member's elements in order; an empty array when the member is not an array.
const Json::Value& arrayMember(const Json::Value& o, const char* key);

// Parses text as a reply: the root holds what was read before any syntax error (null when the
// text does not begin with a JSON value). Comments are allowed; never throws.
Json::Value parseReply(const std::string& text);
// The same, and status tells whether the reply could be read at all: kCodecInvalidArgument (-1000)
// when the text holds more than white space and does not parse as JSON (a page of HTML, plain
// text, an object cut short), else 0. An empty or blank reply is 0: some operations answer with
// nothing. Every reader reports an unreadable reply through this one check.
Json::Value parseReply(const std::string& text, int& status);
// The one strict rule: true only when the whole text is one valid JSON value (nothing after it),
// for replies whose partial reading would change a decision; root is null otherwise.
bool parseCompleteReply(const std::string& text, Json::Value& root);
// The status of parseReply for that text.
int replyStatus(const std::string& text);

}  // namespace jsonrules
