/*
 * Builds the request bodies for adding, updating and listing access entries of a node. Each writer
 * passes writeBody a callback that returns the finished root object, and returns its result code.
 * Identifiers go through int64Json so that they are written as 64-bit numbers.
 */
#include "cloudwire/codec/JsonGenerationAccessNodes.h"

#include <json/value.h>

#include "cloudwire/codec/ShareCodecHelpers.h"

using sharecodec::int64Json;
using sharecodec::writeBody;

int JsonGenerationAccessNodes::genAddAccessNode(const int64_t& ownerId, const int64_t& userId,
                                                const int64_t& nodeId, const std::string& userType,
                                                const std::string& role, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value resource(Json::objectValue);
        resource["ownerId"] = int64Json(ownerId);
        resource["nodeId"] = int64Json(nodeId);
        Json::Value user(Json::objectValue);
        user["id"] = int64Json(userId);
        user["type"] = userType;
        Json::Value root(Json::objectValue);
        root["role"] = role;
        // Both members are arrays, yet each call puts exactly one element in them: one user gets
        // one role on one node.
        root["resource"] = Json::Value(Json::arrayValue);
        root["resource"].append(resource);
        root["user"] = Json::Value(Json::arrayValue);
        root["user"].append(user);
        return root;
    });
}

int JsonGenerationAccessNodes::genUpdateAccessNode(const std::string& role, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["role"] = role;
        return root;
    });
}

int JsonGenerationAccessNodes::genListAccessNode(const int64_t& nodeId, const int& offset, const int& limit,
                                                 DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        // Limit and offset are written as signed numbers without a range check, so a negative
        // value reaches the body unchanged.
        root["limit"] = limit;
        root["offset"] = offset;
        root["nodeId"] = int64Json(nodeId);
        return root;
    });
}
