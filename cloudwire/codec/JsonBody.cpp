/*
 * Serialises a JSON value to text and hands it to stringToDataBuffer; the overload with a callback
 * builds the root first and then calls the other.
 */
#include "cloudwire/codec/JsonBody.h"

#include <json/writer.h>

#include <new>

#include "cloudwire/codec/CodecResults.h"

int writeJsonBody(const Json::Value& root, DATA_BUFFER_STRU& body) {
    try {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Json::StyledWriter writer;
#pragma GCC diagnostic pop
        return stringToDataBuffer(writer.write(root), body);
    } catch (const std::bad_alloc&) {
        return kCodecOutOfMemory;
    }
}

int writeJsonBody(DATA_BUFFER_STRU& body, const std::function<void(Json::Value& root)>& fill) {
    // Only bad_alloc becomes a result code; other exceptions from fill reach the caller.
    try {
        Json::Value root(Json::objectValue);
        fill(root);
        return writeJsonBody(root, body);
    } catch (const std::bad_alloc&) {
        return kCodecOutOfMemory;
    }
}
