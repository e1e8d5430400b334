/*
 * Builds the replies that routes send and parses the JSON bodies they receive. Errors are built on
 * the plain JSON reply, which serialises through write, so the output format is set in one place.
 */
#include "tools/testcloud/Replies.h"

#include <atomic>
#include <memory>
#include <sstream>

namespace testcloud {

std::string Replies::write(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

bool Replies::parseObject(const std::string& body, Json::Value& out) {
    // A body of nothing but blanks counts as empty too.
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
        out = Json::Value(Json::objectValue);
        return true;
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(body.data(), body.data() + body.size(), &out, &errors)) return false;
    // An array or a bare number parses, but is refused here with out already overwritten.
    return out.isObject();
}

CloudReply Replies::json(int status, const Json::Value& value) {
    CloudReply reply;
    reply.status = status;
    reply.body = write(value);
    return reply;
}

CloudReply Replies::error(int status, const std::string& code, const std::string& message) {
    // Atomic, so that errors built on several threads still get distinct ids: tc-1, tc-2 and so
    // on.
    static std::atomic<unsigned long> counter{0};
    Json::Value body(Json::objectValue);
    body["code"] = code;
    body["message"] = message;
    body["requestId"] = "tc-" + std::to_string(++counter);
    return json(status, body);
}

CloudReply Replies::empty(int status) {
    CloudReply reply;
    reply.status = status;
    return reply;
}

CloudReply Replies::text(int status, const std::string& body) {
    CloudReply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = "text/plain;charset=UTF-8";
    return reply;
}

}  // namespace testcloud
