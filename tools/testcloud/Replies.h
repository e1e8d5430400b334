#pragma once
#include <json/json.h>

#include <string>

#include "tools/testcloud/CloudMessage.h"

namespace testcloud {

// The reply shapes every route uses, so that errors look alike across families: an error is a
// JSON object {"code": keyword, "message": text, "requestId": id}; the keyword is what the
// client's result-code tables look for.
class Replies {
public:
    static CloudReply json(int status, const Json::Value& value);
    static CloudReply error(int status, const std::string& code, const std::string& message);
    static CloudReply empty(int status);
    static CloudReply text(int status, const std::string& body);

    // Compact JSON without blanks (the client measures some replies by their length).
    static std::string write(const Json::Value& value);
    // Parses a request body; an empty body gives an empty object. False for text that is not JSON
    // or not an object.
    static bool parseObject(const std::string& body, Json::Value& out);

    // The common refusals.
    static CloudReply badParameter(const std::string& message) {
        return error(400, "InvalidParameter", message);
    }
    static CloudReply forbidden(const std::string& message) { return error(403, "Forbidden", message); }
};

}  // namespace testcloud
