// The fault-report service: takes one multipart upload of zipped logs and dumps. It checks the
// form the client must send (the three fields and one file part) and keeps nothing.
#include <map>
#include <string>

#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

// The boundary of a "multipart/form-data; boundary=..." content type; empty when there is none.
std::string boundaryOf(const std::string& contentType) {
    const std::string key = "boundary=";
    if (contentType.compare(0, 19, "multipart/form-data") != 0) return std::string();
    const size_t at = contentType.find(key);
    if (at == std::string::npos) return std::string();
    std::string boundary = contentType.substr(at + key.size());
    const size_t end = boundary.find(';');
    return end == std::string::npos ? boundary : boundary.substr(0, end);
}

// The value of name="..." (or filename="...") in a part's disposition line.
std::string quotedParameter(const std::string& headers, const std::string& parameter) {
    const std::string key = parameter + "=\"";
    size_t at = headers.find(key);
    // "name=" must not be read out of "filename=".
    while (at != std::string::npos && parameter == "name" && at > 0 && headers[at - 1] == 'e') {
        at = headers.find(key, at + 1);
    }
    if (at == std::string::npos) return std::string();
    const size_t start = at + key.size();
    const size_t end = headers.find('"', start);
    return end == std::string::npos ? std::string() : headers.substr(start, end - start);
}

struct FormPart {
    std::string headers;
    std::string content;
};

// Splits a multipart body; false when it does not follow the form's framing.
bool splitForm(const std::string& body, const std::string& boundary, std::map<std::string, FormPart>& parts) {
    const std::string delimiter = "--" + boundary;
    if (body.compare(0, delimiter.size(), delimiter) != 0) return false;
    size_t position = delimiter.size();
    while (true) {
        if (body.compare(position, 4, "--\r\n") == 0 && position + 4 == body.size()) return true;
        if (body.compare(position, 2, "\r\n") != 0) return false;
        position += 2;
        const size_t headersEnd = body.find("\r\n\r\n", position);
        if (headersEnd == std::string::npos) return false;
        const size_t next = body.find("\r\n" + delimiter, headersEnd + 4);
        if (next == std::string::npos) return false;
        FormPart part;
        part.headers = body.substr(position, headersEnd - position);
        part.content = body.substr(headersEnd + 4, next - headersEnd - 4);
        const std::string name = quotedParameter(part.headers, "name");
        if (name.empty() || parts.count(name)) return false;
        parts[name] = part;
        position = next + 2 + delimiter.size();
    }
}

CloudReply faultReport(CloudContext&, CloudRequest& req) {
    if (req.header("authorization").empty())
        return Replies::error(401, "Unauthorized", "credentials required");
    const std::string boundary = boundaryOf(req.header("content-type"));
    if (boundary.empty()) return Replies::badParameter("a multipart form is expected");
    std::map<std::string, FormPart> parts;
    if (!splitForm(req.body, boundary, parts)) return Replies::badParameter("the form is malformed");
    for (const char* name : {"account", "clientVersion", "osInfo", "files[]"}) {
        if (!parts.count(name)) return Replies::badParameter(std::string("the form lacks ") + name);
    }
    if (quotedParameter(parts["files[]"].headers, "filename").empty()) {
        return Replies::badParameter("the file part has no file name");
    }
    Json::Value out(Json::objectValue);
    out["account"] = parts["account"].content;
    out["size"] = static_cast<Json::Int64>(parts["files[]"].content.size());
    return Replies::json(200, out);
}

}  // namespace

void registerFaultReportRoutes(RouteTable& t) { t.add("POST", "/fault/report", faultReport); }

}  // namespace testcloud
