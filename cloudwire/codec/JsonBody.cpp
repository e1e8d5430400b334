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
