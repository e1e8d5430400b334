/*
 * Builds the JSON bodies that page through messages and set a message's read state. Listings take
 * either a start id or an offset, with a fixed page size, so a caller moves on by changing that
 * position. The methods share no state and return what writeBody returns.
 */
#include "cloudwire/codec/JsonGenerationMessages.h"

#include <json/value.h>

#include <string>

#include "cloudwire/codec/ShareCodecHelpers.h"

using sharecodec::int64Json;
using sharecodec::writeBody;

namespace {

constexpr int kMessagePage = 100;

std::string statusName(MsgStatus status) {
    switch (status) {
        case MSG_STATUS_UNREAD:
            return "unread";
        case MSG_STATUS_READ:
            return "read";
        // A value that is neither unread nor read gives an empty text, so filterName must catch
        // MSG_STATUS_ALL before it calls this.
        default:
            return std::string();
    }
}

// A list filter: 0 asks for every message.
std::string filterName(MsgStatus filter) { return filter == MSG_STATUS_ALL ? "all" : statusName(filter); }

}  // namespace

int JsonGenerationMessages::genMsgStartId(int64_t startId, MsgStatus filter, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["status"] = filterName(filter);
        root["startId"] = int64Json(startId);
        root["limit"] = kMessagePage;
        return root;
    });
}

int JsonGenerationMessages::genMsgOffset(int64_t offset, MsgStatus filter, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["status"] = filterName(filter);
        root["offset"] = int64Json(offset);
        root["limit"] = kMessagePage;
        return root;
    });
}

int JsonGenerationMessages::genSysMsgOffset(int64_t offset, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["offset"] = int64Json(offset);
        root["limit"] = kMessagePage;
        return root;
    });
}

int JsonGenerationMessages::genMsgStatus(MsgStatus status, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        // This uses statusName, not filterName: "all" is a filter and never goes out as a
        // message's new state.
        root["status"] = statusName(status);
        return root;
    });
}
