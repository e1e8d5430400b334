// Account and session-state operations: the sharing switch of the enterprise dictionary, the
// value-added services, user records, login status, device switch, event listen and the health
// check.
#include <json/json.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "cloudwire/client/HttpText.h"
#include "cloudwire/client/OperationCall.h"
#include "cloudwire/client/RestClient.h"
#include "cloudwire/client/TraceObject.h"
#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/TextConvert.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace {

const char kModule[] = "RestClient";
// The API path the configured address ends with; the health page sits beside it at the root.
const size_t kApiPathLength = 7;

// The mutex is a function-local static, so it is built on first use and exists even if another
// static initializer reaches it early. It guards every read and write of suffixSetting().
std::mutex& suffixMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the one process-wide string, which starts as the built-in default.
// Callers must hold suffixMutex() for as long as they use the reference.
std::string& suffixSetting() {
    static std::string suffix = kDefaultHealthCheckSuffix;
    return suffix;
}

// All five headers are present in the map even when a value is empty. GetLoginStatus and
// SwitchDevices share this so that both describe the device under the same header names.
std::map<std::string, std::string> deviceHeaders(const std::string& sn, const std::string& type,
                                                 const std::string& os, const std::string& name,
                                                 const std::string& version) {
    return {{"x-device-sn", sn},
            {"x-device-type", type},
            {"x-device-os", os},
            {"x-device-name", name},
            {"x-client-version", version}};
}

// Copies a member only if it is a JSON string; a missing, null or otherwise typed member leaves
// out as it was. root must be an object or null, because JsonCpp rejects a lookup by name on other
// kinds of value.
void takeText(const Json::Value& root, const char* key, std::string& out) {
    const Json::Value& value = root[key];
    if (value.isString()) out = value.asString();
}

// Works like takeText for integers. A number written as a string, such as "12", is not an integer
// to isInt64 and leaves out unchanged.
void takeInt64(const Json::Value& root, const char* key, int64_t& out) {
    const Json::Value& value = root[key];
    if (value.isInt64()) out = value.asInt64();
}

}  // namespace

// Accepts exactly 32 lowercase hexadecimal characters; an uppercase 'A' or a 'g' gives
// kInvalidArgument. The check is complete before the lock is taken, so a rejected value leaves the
// current setting in force.
int RestClient::setHealthCheckSuffix(const std::string& suffix) {
    if (suffix.size() != 32) return resultcode::kInvalidArgument;
    for (char c : suffix) {
        // The cast is needed because std::isdigit is undefined for negative values, which a plain
        // char above 127 can have.
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f'))
            return resultcode::kInvalidArgument;
    }
    std::lock_guard<std::mutex> lock(suffixMutex());
    suffixSetting() = suffix;
    return 0;
}

// Returns a copy made while the lock is still held, so a later setHealthCheckSuffix cannot change
// the string the caller is using.
std::string RestClient::getHealthCheckSuffix() {
    std::lock_guard<std::mutex> lock(suffixMutex());
    return suffixSetting();
}

// Only key and accountId are used; the unnamed parameters have no effect. Both values travel
// twice, in the JSON body and in the path, where key is percent-encoded so that a character such
// as '/' cannot split the path. The return value is the build error, the request's error or the
// parser's result, whichever comes first.
int RestClient::AllowShare(const std::string&, const std::string& key, int64_t accountId, const std::string&,
                           const std::string&, const std::string&, const std::string&, const std::string&) {
    TraceObject trace(kModule, "RestClient::AllowShare");
    OperationCall call(HTTP_METHOD_POST);
    AllowShareReqInfo info;
    info.accountId = accountId;
    info.key = key;
    const int built = JsonGeneration::genAllowShareInfo(info, call.bodyBuffer());
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::AllowShare", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of login information.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const int result =
        request({}, "/accounts/getEnterpriseDict/" + int64ToString(accountId) + "/" + encodeUrlComponent(key),
                SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseAllowShareLink(call.reply(), accountId);
}

// The POST carries no data, so setEmptyBody takes the place of the build and sendBody steps used
// by the operations that send JSON.
int RestClient::getVipInfo(VipRespInfo& info) {
    TraceObject trace(kModule, "RestClient::getVipInfo");
    OperationCall call(HTTP_METHOD_POST);
    call.setEmptyBody();
    const int result = request({}, "/increamentService/check", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseVipRespInfo(call.reply(), info);
}

int RestClient::GetAppUserInfo(int64_t userId, AppUserInfo& info) {
    const std::string label = "RestClient::GetUserInfo userid:" + int64ToString(userId);
    TraceObject trace(kModule, label);
    OperationCall call(HTTP_METHOD_GET);
    const int result =
        request({}, "/accounts/" + int64ToString(userId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::GetAppUserInfo", __LINE__, kModule, loglevel::kError, result, "%s",
                             label.c_str());
        return result;
    }
    // parseReply reports through status, which stays separate from result. If the reply does not
    // parse or is not an object, info is left untouched and the method still returns the request's
    // 0.
    int status = 0;
    const Json::Value root = jsonrules::parseReply(call.replyText(), status);
    if (status == 0 && root.isObject()) {
        takeInt64(root, "id", info.id);
        takeText(root, "loginName", info.loginName);
        takeText(root, "name", info.name);
        takeText(root, "email", info.email);
        takeInt64(root, "accountId", info.accountId);
        takeInt64(root, "enterpriseId", info.enterpriseId);
        // status is a 32-bit field, so it is tested with isInt instead of going through takeInt64;
        // a number beyond the int range is ignored.
        if (root["status"].isInt()) info.status = root["status"].asInt();
    }
    return result;
}

// Asks SERVICE_UAM for the user, while getUserInfo sends the same path to SERVICE_UFM; both fill
// info through the same parser. Only a failed request is logged here, and a parser error is simply
// returned.
int RestClient::getCurUserInfo(int64_t userId, StorageUserInfo& info) {
    TraceObject trace(kModule, "getCurUserInfo");
    OperationCall call(HTTP_METHOD_GET);
    const int result =
        request({}, "/users/" + int64ToString(userId), SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::getCurUserInfo", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::getCurUserInfo error.");
        return result;
    }
    return JsonParser::parseCurUserInfo(call.reply(), info);
}

int RestClient::getUserInfo(int64_t userId, StorageUserInfo& info) {
    OperationCall call(HTTP_METHOD_GET);
    // The parser runs only after a successful request, and its code replaces result, so the single
    // log call below covers both kinds of failure.
    int result = request({}, "/users/" + int64ToString(userId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result == 0) result = JsonParser::parseCurUserInfo(call.reply(), info);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::getUserInfo", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::getUserInfo");
    }
    return result;
}

int RestClient::GetLoginStatus(std::string loginName, std::string domain, std::string deviceSn,
                               std::string deviceType, std::string deviceOs, std::string deviceName,
                               std::string clientVersion, std::string& loginStatus) {
    OperationCall call(HTTP_METHOD_POST);
    const int built =
        JsonGeneration::genLoginStatus(loginName, domain.empty() ? "empty" : domain, call.bodyBuffer());
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::GetLoginStatus", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of login information.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const int result = request(deviceHeaders(deviceSn, deviceType, deviceOs, deviceName, clientVersion),
                               "/loginStatus", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) return result;
    // From here the method returns 0 whatever the parser finds, so 0 means that the request
    // succeeded and the answer itself is in loginStatus.
    JsonParser::parseLoginStatus(call.reply(), loginStatus);
    return 0;
}

// The second parameter is unnamed and unused. The mobile number and language go in the JSON body,
// the device details in the headers. As in GetLoginStatus, 0 reports the request's success and the
// answer is in sendResult.
int RestClient::SwitchDevices(std::string mobile, std::string, std::string deviceSn, std::string deviceType,
                              std::string deviceOs, std::string deviceName, std::string clientVersion,
                              std::string language, std::string& sendResult) {
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genSwitchDevices(mobile, language, call.bodyBuffer());
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::SwitchDevices", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of login information.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const int result = request(deviceHeaders(deviceSn, deviceType, deviceOs, deviceName, clientVersion),
                               "/users/switchDevices", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) return result;
    JsonParser::parseSendResult(call.reply(), sendResult);
    return 0;
}

int RestClient::listen(int syncVersion, int& newVersion) {
    TraceObject trace(kModule, "RestClient::listen syncVersion:" + std::to_string(syncVersion));
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, "/event/listen?syncVersion=" + std::to_string(syncVersion), SERVICE_UFM,
                               httpRequest_, call.param, false);
    if (result != 0) return result;
    // The text is kept in a local because strtol's end pointer points into it and is compared
    // below.
    const std::string text = call.replyText();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number look out of range.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // newVersion changes only if at least one digit was read and the value fits an int. "42"
    // followed by a newline gives 42; an empty reply or 99999999999 leaves newVersion as it was,
    // and the method still returns 0.
    if (end != text.c_str() && errno == 0 && value >= INT_MIN && value <= INT_MAX)
        newVersion = static_cast<int>(value);
    return 0;
}

int RestClient::checkHealthy() {
    std::string root = unicodeToUtf8(configureNow().StorageServerURL);
    // The cut goes by length alone: a 30-character URL keeps its first 23 characters. A URL
    // shorter than seven characters is kept whole, since the subtraction would wrap around.
    if (root.size() >= kApiPathLength) root.erase(root.size() - kApiPathLength);
    RequestParam param;
    param.method = HTTP_METHOD_GET;
    // Unlike the other operations here, this one passes a full address instead of a path, and true
    // as the last argument. No reply body is read; the request's result is the whole answer.
    return request({}, root + "/checkRealServerHealth." + getHealthCheckSuffix(), SERVICE_CLOUDAPP,
                   httpRequest_, param, true);
}
