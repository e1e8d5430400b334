// The fault-report service: takes one multipart upload of zipped logs and dumps. It checks the
// form the client must send (the three fields and one file part) and the authorisation value
// (AES-128-CBC of the shared plaintext under "<UTC date><key suffix>", the key reversed as the IV,
// in Base64), and keeps what it received: each upload's fields, the verdict on its authorisation
// and the file, saved under "fault-reports" of the data folder.
//
// Control: GET /__control/faultReports lists the uploads kept ({"reports":[...],"refused":n});
// DELETE forgets them; POST {"check":bool,"plaintext","keySuffix"} sets whether a value that does
// not decrypt to the plaintext is refused (401 "ClientUnauthorized"; off by default, when the
// verdict is only recorded) and the secret (the defaults of FaultReportSecret.h).
#include <openssl/evp.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/FaultReportSecret.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/RouteArgs.h"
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

struct FaultReportState {
    std::mutex mutex;
    bool check = false;
    std::string plaintext = kFaultReportAuthText;
    std::string keySuffix = kFaultReportKeySuffix;
    Json::Value reports{Json::arrayValue};
    int refused = 0;
};

FaultReportState& reportState() {
    static FaultReportState state;
    return state;
}

std::string decodeBase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::string();
    std::string out(text.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return std::string();
    size_t padding = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
    out.resize(static_cast<size_t>(length) - padding);
    return out;
}

// The plaintext under the key of that UTC day, or empty when the value does not decrypt.
std::string decryptAuth(const std::string& value, const std::string& day, const std::string& suffix) {
    const std::string key = day + suffix;
    const std::string cipherText = decodeBase64(value);
    if (key.size() != 16 || cipherText.empty() || cipherText.size() % 16 != 0) return std::string();
    const std::string iv(key.rbegin(), key.rend());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(),
                                                                           EVP_CIPHER_CTX_free);
    std::string out(cipherText.size() + 16, '\0');
    int first = 0, last = 0;
    auto* target = reinterpret_cast<unsigned char*>(&out[0]);
    if (!cipher ||
        EVP_DecryptInit_ex(cipher.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
        EVP_DecryptUpdate(cipher.get(), target, &first,
                          reinterpret_cast<const unsigned char*>(cipherText.data()),
                          static_cast<int>(cipherText.size())) != 1 ||
        EVP_DecryptFinal_ex(cipher.get(), target + first, &last) != 1) {
        return std::string();
    }
    out.resize(static_cast<size_t>(first + last));
    return out;
}

std::string utcDay(std::time_t at) {
    std::tm parts{};
    gmtime_r(&at, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &parts);
    return text;
}

// A value made on this UTC day or the one before (an upload made just before midnight).
bool authorised(const std::string& value, const std::string& plaintext, const std::string& suffix) {
    const std::time_t now = std::time(nullptr);
    for (std::time_t day : {now, now - 86400}) {
        if (!plaintext.empty() && decryptAuth(value, utcDay(day), suffix) == plaintext) return true;
    }
    return false;
}

CloudReply faultReport(CloudContext& ctx, CloudRequest& req) {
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
    FaultReportState& state = reportState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const bool valid = authorised(req.header("authorization"), state.plaintext, state.keySuffix);
    if (!valid && state.check) {
        ++state.refused;
        return Replies::error(401, "ClientUnauthorized", "the authorisation value is wrong");
    }
    Json::Value report(Json::objectValue);
    report["account"] = parts["account"].content;
    report["clientVersion"] = parts["clientVersion"].content;
    report["osInfo"] = parts["osInfo"].content;
    report["fileName"] = quotedParameter(parts["files[]"].headers, "filename");
    report["size"] = static_cast<Json::Int64>(parts["files[]"].content.size());
    report["authorised"] = valid;
    const std::filesystem::path folder = std::filesystem::path(ctx.dataDir) / "fault-reports";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path file = folder / (std::to_string(state.reports.size() + 1) + ".zip");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << parts["files[]"].content;
    report["path"] = file.string();
    state.reports.append(report);

    Json::Value out(Json::objectValue);
    out["account"] = parts["account"].content;
    out["size"] = static_cast<Json::Int64>(parts["files[]"].content.size());
    return Replies::json(200, out);
}

CloudReply listReports(CloudContext&, CloudRequest&) {
    FaultReportState& state = reportState();
    std::lock_guard<std::mutex> lock(state.mutex);
    Json::Value out(Json::objectValue);
    out["reports"] = state.reports;
    out["refused"] = state.refused;
    return Replies::json(200, out);
}

CloudReply forgetReports(CloudContext&, CloudRequest&) {
    FaultReportState& state = reportState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.reports = Json::Value(Json::arrayValue);
    state.refused = 0;
    return Replies::empty(200);
}

CloudReply setReportCheck(CloudContext&, CloudRequest& req) {
    Json::Value body;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("a JSON object is expected");
    FaultReportState& state = reportState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (body.isMember("check")) state.check = body["check"].asBool();
    if (body.isMember("plaintext")) state.plaintext = body["plaintext"].asString();
    if (body.isMember("keySuffix")) state.keySuffix = body["keySuffix"].asString();
    return Replies::empty(200);
}

}  // namespace

void registerFaultReportRoutes(RouteTable& t) {
    t.add("POST", "/fault/report", faultReport);
    t.addControl("GET", "/__control/faultReports", listReports);
    t.addControl("DELETE", "/__control/faultReports", forgetReports);
    t.addControl("POST", "/__control/faultReports", setReportCheck);
}

}  // namespace testcloud
