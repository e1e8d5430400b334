/*
 * Parses a reply once in the constructor and answers each getter from the stored root. The getters
 * look the member up and leave type tests and defaults to jsonrules or to a check of their own.
 * Since most of them return 0 even for a missing member, callers learn of a bad reply from
 * status() or hasRoot().
 */
#include "cloudwire/codec/JsonDocument.h"

#include <memory>
#include <new>

#include "cloudwire/codec/CodecResults.h"
#include "cloudwire/codec/JsonParserFiles.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/model/FileItem.h"

JsonDocument::JsonDocument(const DATA_BUFFER_STRU& reply) {
    // A buffer with length 0 is not parsed even if data holds text, as after stringToDataBuffer on
    // a fresh buffer; the root then stays null and the status 0.
    if (reply.data != nullptr && reply.length > 0) root_ = jsonrules::parseReply(replyText(reply), status_);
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
    // Written before the checks, so out is replaced even when the result is -1003.
    out = jsonrules::stringValue(v);
    // A reply without any JSON reads as all defaults, like every other getter; only a JSON reply
    // that lacks the member reports it.
    if (root_.isNull()) return 0;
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

int JsonDocument::getFileItemList(const std::string& key, std::list<FileItem*>& out) const {
    if (root_.isNull()) return kCodecInvalidArgument;
    const Json::Value& items = jsonrules::member(root_, key);
    if (!items.isArray()) return 0;
    int result = 0;
    try {
        for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
            auto item = std::make_unique<FileItem>();
            result = JsonParserFiles::getFolderUnitFromJson(items[i], *item);
            if (result == 0) {
                // The list takes the pointer before the unique_ptr lets go: if push_back throws,
                // the record is still owned here and is freed.
                out.push_back(item.get());
                item.release();
            }
        }
    } catch (const std::bad_alloc&) {
        // Records appended before the failure stay in out and still belong to the caller.
        return kCodecOutOfMemory;
    }
    return result;
}
