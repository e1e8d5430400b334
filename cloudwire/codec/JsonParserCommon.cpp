/*
 * Answers single-key questions about a JSON text and pulls the server's error code out of a failed
 * reply. The two text readers parse the text anew on each call, find the root member through one
 * shared search and turn a miss or a wrong type into 0 or an empty string. The error reader takes
 * a reply buffer and goes through jsonrules and JsonCpp instead of rapidjson.
 */
#include "cloudwire/codec/JsonParserCommon.h"

#include <rapidjson/document.h>

#include "cloudwire/codec/JsonRules.h"

namespace {

// Iterative parsing, so a deeply nested hostile text cannot exhaust the stack.
const rapidjson::Value* findRootMember(rapidjson::Document& doc, const std::string& json,
                                       const std::string& key) {
    // The pointer returned below lies inside doc, so the caller has to own doc and copy the value
    // out before doc is destroyed.
    doc.Parse<rapidjson::kParseIterativeFlag>(json.c_str());
    if (doc.HasParseError() || !doc.IsObject()) return nullptr;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        if (it->name.GetStringLength() == key.size() &&
            key.compare(0, key.size(), it->name.GetString(), key.size()) == 0) {
            // With a duplicated key the first occurrence wins.
            return &it->value;
        }
    }
    return nullptr;
}

}  // namespace

int64_t JsonParserCommon::getInt64FromJson(const std::string& json, const std::string& key) {
    rapidjson::Document doc;
    const rapidjson::Value* v = findRootMember(doc, json, key);
    return v != nullptr && v->IsInt64() ? v->GetInt64() : 0;
}

std::string JsonParserCommon::getStringFromJson(const std::string& json, const std::string& key) {
    rapidjson::Document doc;
    const rapidjson::Value* v = findRootMember(doc, json, key);
    return v != nullptr && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}

void JsonParserCommon::getErrorMessageFromJson(const DATA_BUFFER_STRU& reply, std::string& code) {
    const std::string text = replyText(reply);
    const Json::Value root = jsonrules::parseReply(text);
    const Json::Value& member = jsonrules::member(root, "code");
    if (member.isString()) {
        code = member.asString();
    } else if (text == "fileLocked_exist_error") {
        code = text;
    }
}
