#pragma once
// Request bodies: the root serialised as styled JSON (three-space indentation, members in
// ascending key order, a line end after the closing brace) and copied into the buffer.
#include <json/value.h>

#include "cloudwire/codec/DataBuffer.h"

// 0, or -9201 when the text cannot be copied into the buffer.
int writeJsonBody(const Json::Value& root, DATA_BUFFER_STRU& body);
