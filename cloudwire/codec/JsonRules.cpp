/*
 * Takes values out of jsoncpp trees without letting a missing or mistyped member raise an error,
 * and parses reply text into those trees. Lookups end in member(), whose result goes through a
 * value rule that tests the type before converting. parseReply is lenient and keeps what was read
 * before an error, while parseCompleteReply gives the whole value or nothing.
 */
#include "cloudwire/codec/JsonRules.h"

#include <json/reader.h>

#include <memory>

#include "cloudwire/codec/CodecResults.h"
#include "cloudwire/codec/TimeValue.h"

namespace jsonrules {

namespace {
// One shared object that lives until the program ends, so member() can return a reference even
// when nothing was found.
const Json::Value& nullValue() {
    static const Json::Value value;
    return value;
}
const Json::Value& emptyArray() {
    static const Json::Value value(Json::arrayValue);
    return value;
}
}  // namespace

// The result points into object or to the shared null value. Keep object alive while using it; a
// reference into a temporary tree would dangle.
const Json::Value& member(const Json::Value& object, const char* key) {
    if (key == nullptr || !object.isObject()) return nullValue();
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    return found != nullptr ? *found : nullValue();
}

const Json::Value& member(const Json::Value& object, const std::string& key) {
    if (!object.isObject()) return nullValue();
    // The key's length is passed along, so a key containing a zero byte is compared whole.
    const Json::Value* found = object.find(key.data(), key.data() + key.size());
    return found != nullptr ? *found : nullValue();
}

bool boolValue(const Json::Value& v) { return v.isBool() && v.asBool(); }
// 3000000000 does not fit an int and reads as 0, not as a wrapped number.
int intValue(const Json::Value& v) { return v.isInt() ? v.asInt() : 0; }
int64_t int64Value(const Json::Value& v) { return v.isInt64() ? static_cast<int64_t>(v.asInt64()) : 0; }
int64_t uint64Value(const Json::Value& v) {
    // 18446744073709551615 comes back as -1, and a negative number reads as 0.
    return v.isUInt64() ? static_cast<int64_t>(static_cast<uint64_t>(v.asUInt64())) : 0;
}
std::string stringValue(const Json::Value& v) { return v.isString() ? v.asString() : std::string(); }

std::string textValue(const Json::Value& v) {
    if (v.isNull() || v.isArray() || v.isObject()) return std::string();
    try {
        return v.asString();
    } catch (const std::exception&) {
        return std::string();
    }
}

int64_t looseInt64Value(const Json::Value& v) {
    if (v.isBool()) return v.asBool() ? 1 : 0;
    if (v.isInt64()) return static_cast<int64_t>(v.asInt64());
    if (v.isDouble()) {
        // The range is tested before the cast, since converting a double that does not fit is
        // undefined in C++. -2.7 gives -2.
        const double d = v.asDouble();
        // The same range test as an integral real, but with the fraction allowed.
        if (d > -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
    }
    return 0;
}

bool isObject(const Json::Value& v) { return v.isObject(); }
bool isArray(const Json::Value& v) { return v.isArray(); }

int64_t getFileTimeFromMs(const Json::Value& o, const char* key) {
    // -1000 reads as 0 under the unsigned rule and is converted as 0 ms.
    return TimeValue(getUInt64(o, key), TimeValue::UnixMilliseconds).getFileTime();
}

int64_t getFileTimeFromSignedMs(const Json::Value& o, const char* key) {
    return TimeValue(getInt64(o, key), TimeValue::UnixMilliseconds).getFileTime();
}

const Json::Value& arrayMember(const Json::Value& o, const char* key) {
    const Json::Value& v = member(o, key);
    // Without this test a loop over an object would visit its member values.
    return v.isArray() ? v : emptyArray();
}

Json::Value parseReply(const std::string& text) {
    int status = 0;
    return parseReply(text, status);
}

Json::Value parseReply(const std::string& text, int& status) {
    status = 0;
    Json::Value root;
    // The reader would fail on blank text, so it is answered here with a null root and status 0.
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) return root;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::Reader reader;
#pragma GCC diagnostic pop
    bool parsed = false;
    try {
        parsed = reader.parse(text, root, false);
    } catch (const std::exception&) {
        // Nesting beyond the reader's limit: keep what was read before it.
    }
    // A thrown exception also ends here, as parsed is still false; root is returned with its
    // partial content all the same.
    if (!parsed) status = kCodecInvalidArgument;
    return root;
}

bool parseCompleteReply(const std::string& text, Json::Value& root) {
    root = Json::Value();
    if (text.empty()) return false;
    try {
        Json::CharReaderBuilder builder;
        // Makes {"a":1}x fail, which the reader in parseReply accepts.
        builder["failIfExtra"] = true;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return true;
    } catch (const std::exception&) {
        // Nesting beyond the reader's limit.
    }
    // A failed parse may have filled part of root, so it is reset.
    root = Json::Value();
    return false;
}

int replyStatus(const std::string& text) {
    int status = 0;
    // Builds and discards the whole tree; a caller that also needs the root should take both from
    // parseReply.
    parseReply(text, status);
    return status;
}

}  // namespace jsonrules
