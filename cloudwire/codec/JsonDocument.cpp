#include "cloudwire/codec/JsonDocument.h"

#include "cloudwire/codec/CodecResults.h"
#include "cloudwire/codec/JsonRules.h"

JsonDocument::JsonDocument(const DATA_BUFFER_STRU& reply) {
    if (reply.data != nullptr && reply.length > 0) root_ = jsonrules::parseReply(replyText(reply));
}

int JsonDocument::getBool(const std::string& key, bool& out) const {
    out = jsonrules::boolValue(jsonrules::member(root_, key));
    return 0;
}

int JsonDocument::getInt(const std::string& key, int& out) const {
    out = jsonrules::intValue(jsonrules::member(root_, key));
    return 0;
}

int JsonDocument::getInt64(const std::string& key, int64_t& out) const {
    out = jsonrules::int64Value(jsonrules::member(root_, key));
    return 0;
}

int JsonDocument::getUInt64(const std::string& key, int64_t& out) const {
    out = jsonrules::uint64Value(jsonrules::member(root_, key));
    return 0;
}

int JsonDocument::getString(const std::string& key, std::string& out) const {
    out = jsonrules::stringValue(jsonrules::member(root_, key));
    return 0;
}

int JsonDocument::getRequiredString(const std::string& key, std::string& out) const {
    const Json::Value& v = jsonrules::member(root_, key);
    out = jsonrules::stringValue(v);
    return v.isString() ? 0 : kCodecMissingMember;
}

int JsonDocument::getObject(const std::string& key, Json::Value& out) const {
    const Json::Value& v = jsonrules::member(root_, key);
    out = v.isObject() ? v : Json::Value();
    return 0;
}

int JsonDocument::getArray(const std::string& key, Json::Value& out) const {
    const Json::Value& v = jsonrules::member(root_, key);
    out = v.isArray() ? v : Json::Value();
    return 0;
}
