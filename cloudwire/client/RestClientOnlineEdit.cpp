// Online-edit operations: capabilities, preview and edit addresses, the office service.
#include <json/json.h>

#include <cstdint>
#include <memory>

#include "cloudwire/client/OperationCall.h"
#include "cloudwire/client/RestClient.h"
#include "cloudwire/client/SecretMask.h"
#include "cloudwire/client/TraceObject.h"
#include "cloudwire/codec/JsonBody.h"
#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/TextConvert.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace {

const char kModule[] = "RestClient";

// Reply texts go to the log as an argument, never as the format, with secret members masked.
void logReply(const char* function, int line, int result, OperationCall& call) {
    CLogAssist::WriteLog(function, line, kModule, loglevel::kEvent, result, "%s",
                         maskSecrets(call.replyText()).c_str());
}

// An address reply as the log may show it: each address stops before its query, where a server
// may put a credential of the session under any name.
std::string withoutQueries(std::string text) {
    for (size_t at = text.find('?'); at != std::string::npos; at = text.find('?', at + 1)) {
        // A query ends at the closing quote of its JSON string, or at the end of the text if there
        // is none: "a/b?t=1" becomes "a/b?***". The next search starts one past this question
        // mark, otherwise the loop would find the one it has just written and never end.
        const size_t end = text.find('"', at);
        text.replace(at, (end == std::string::npos ? text.size() : end) - at, "?***");
    }
    return text;
}

// True means that root is an object and its members may be asked for. On false, root may hold
// something else, so a caller must reset it or use memberText, which checks again.
bool parseReply(const std::string& text, Json::Value& root) {
    int status = 0;
    root = jsonrules::parseReply(text, status);
    return status == 0 && root.isObject();
}

std::string memberText(const Json::Value& root, const char* key) {
    // The object test guards isMember, which JsonCpp does not allow on an array or a plain value.
    if (!root.isObject() || !root.isMember(key)) return std::string();
    const Json::Value& value = root[key];
    if (value.isString()) return value.asString();
    // Numbers and booleans are accepted as text, so 50 and "50" read alike. Arrays, objects and
    // null give an empty string, because asString throws on the first two.
    if (value.isNumeric() || value.isBool()) return value.asString();
    return std::string();
}

}  // namespace

int RestClient::getOnlineEditEnable(std::wstring& previewTypes, std::wstring& editTypes, int64_t& sizeMax,
                                    bool& canEdit) {
    TraceObject trace(kModule, "RestClient::getOnlineEditEnable");
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, "/fileOnline/filetype", SERVICE_UFM, httpRequest_, call.param, false);
    logReply("RestClient::getOnlineEditEnable", __LINE__, result, call);
    if (result != 0) return result;
    Json::Value root;
    // An unreadable reply becomes an empty object, since asking an array or a string for a member
    // by name makes JsonCpp throw. The caller then gets canEdit false, empty type lists and a
    // result of 0.
    if (!parseReply(call.replyText(), root)) root = Json::Value(Json::objectValue);
    // Only a real JSON true enables editing; the text "true" or the number 1 does not.
    canEdit = root["canEdit"].isBool() && root["canEdit"].asBool();
    previewTypes = ansiToUnicode(memberText(root, "preview"));
    editTypes = ansiToUnicode(memberText(root, "preedit"));
    if (canEdit) {
        // -1 stands for a reply that names no size. When editing is off, sizeMax is not written at
        // all.
        sizeMax = -1;
        const std::string megabytes = memberText(root, "sizemax");
        if (!megabytes.empty()) {
            // Megabytes to bytes in 64 bits; a number too large to be shifted stays at the largest size.
            const int64_t mb = stringToInt64(megabytes);
            const int64_t limit = INT64_MAX >> 20;
            // The limit is 8796093022207, the largest count whose product still fits in 64 bits. A
            // value of 50 gives 52428800 bytes. It multiplies because shifting a negative number
            // left was undefined before C++20.
            sizeMax = mb > limit ? INT64_MAX : (mb < -limit ? INT64_MIN : mb * (int64_t(1) << 20));
        }
    }
    return 0;
}

int RestClient::getOnLineEditUri(int mode, int64_t ownerId, int64_t nodeId, std::wstring& url) {
    TraceObject trace(kModule, "RestClient::getOnLineEditUri");
    OperationCall call(HTTP_METHOD_GET);
    // Any nonzero mode asks for the edit address, 0 for the preview: mode 1, owner 7 and node 42
    // give "/fileOnline/preedit/7/42".
    const std::string path = std::string("/fileOnline/") + (mode != 0 ? "preedit" : "preview") + "/" +
                             int64ToString(ownerId) + "/" + int64ToString(nodeId);
    const int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    CLogAssist::WriteLog("RestClient::getOnLineEditUri", __LINE__, kModule, loglevel::kEvent, result, "%s",
                         withoutQueries(maskSecrets(call.replyText())).c_str());
    if (result != 0) return result;
    Json::Value root;
    parseReply(call.replyText(), root);
    // memberText gives an empty string for an unreadable reply or a missing member, so 0 can come
    // back with an empty url; callers must check for that.
    url = ansiToUnicode(memberText(root, "preUrl"));
    return 0;
}

int RestClient::getOnLineEditUrl(int, int64_t currentUser, std::string& fileName, int64_t ownerBy,
                                 int64_t nodeId, int64_t unusedId, std::string& username,
                                 std::string& refreshToken, std::wstring& url, std::wstring& message) {
    TraceObject trace(kModule, "RestClient::getOnLineEditUrl");
    OperationCall call(HTTP_METHOD_POST);
    // The writer takes the token before the user name, the reverse of this method's own order.
    // Both are strings, so a swap would compile and send each under the other's key.
    const int built = JsonGeneration::genOnLineEditUrl(currentUser, fileName, ownerBy, nodeId, unusedId,
                                                       refreshToken, username, call.bodyBuffer());
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::getOnLineEditUrl", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of getOnLineEditUrl.");
        // The caller gets this fixed code; the writer's own code appears only in the log.
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const int result =
        request({}, "/office/checkIncrementService", SERVICE_UFM, httpRequest_, call.param, false);
    if (result == 0) {
        // On success the whole reply text is the address, with no JSON around it. url is written
        // only here and message is left to the failure branch, so look at the result before using
        // either.
        url = ansiToUnicode(call.replyText());
    } else {
        JsonParser::parseEditmsg(call.reply(), message);
    }
    return result;
}

// The four parameters are unnamed and keep the values the caller gave them; the reply goes to the
// log, and the return value is the request's result.
int RestClient::getOnlineEditType(std::wstring&, std::wstring&, int&, bool&) {
    TraceObject trace(kModule, "RestClient::getOnlineEditType");
    OperationCall call(HTTP_METHOD_PUT);
    Json::Value body(Json::objectValue);
    body["ownerBy"] = 777;
    // Uses the overload that takes a finished value. If it fails, nothing is sent and the caller
    // gets kBodyNotBuilt, while the log records kOutOfMemory.
    if (writeJsonBody(body, call.bodyBuffer()) != 0) {
        CLogAssist::WriteLog("RestClient::getOnlineEditType", __LINE__, kModule, loglevel::kError,
                             resultcode::kOutOfMemory, "failed to build json of client type.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const int result =
        request({}, "/office/getPreviewSuffixListPc", SERVICE_UFM, httpRequest_, call.param, false);
    logReply("RestClient::getOnlineEditType", __LINE__, result, call);
    return result;
}
