#pragma once
// Request bodies: a root object filled by the writer, serialised as styled JSON (three-space
// indentation, members in ascending key order, a line end after the closing brace) and copied into
// the buffer.
#include <json/value.h>

#include <functional>

#include "cloudwire/codec/DataBuffer.h"

// Serialises root into body. 0, or -9201 when the text cannot be copied into the buffer.
int writeJsonBody(const Json::Value& root, DATA_BUFFER_STRU& body);

// Builds a root object with fill and serialises it into body; running out of memory while
// building gives -9201 instead of an exception.
int writeJsonBody(DATA_BUFFER_STRU& body, const std::function<void(Json::Value& root)>& fill);
