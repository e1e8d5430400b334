#pragma once
// Readers shared by every family: key lookups on a JSON text and the server's error code.
#include <cstdint>
#include <string>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"

class CLOUDWIRE_API JsonParserCommon {
public:
    // The integer member of that key of a JSON object text; 0 when the text does not parse, is not
    // an object, or the member is missing or not an integer.
    static int64_t getInt64FromJson(const std::string& json, const std::string& key);
    // The string member of that key; "" in the same cases.
    static std::string getStringFromJson(const std::string& json, const std::string& key);
    // The server's error code of a failed reply: the member "code" when it is a string, else the
    // whole text when it is exactly "fileLocked_exist_error"; otherwise code keeps its value.
    static void getErrorMessageFromJson(const DATA_BUFFER_STRU& reply, std::string& code);
};
