/*
 * Writes the JSON bodies for signing in and for account settings. Each function fills the root
 * object inside a callback run by writeJsonBody, which serialises it and turns lack of memory into
 * a result code. Strings are written as they come, with no check for empty values except the
 * domain in genLoginInfo.
 */
#include "cloudwire/codec/JsonGenerationAccount.h"

#include "cloudwire/codec/JsonBody.h"

int JsonGenerationAccount::genLoginInfo(const LoginReqInfo& info, DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        root["loginName"] = info.loginName;
        root["password"] = info.password;
        if (!info.domain.empty()) root["domain"] = info.domain;
    });
}

int JsonGenerationAccount::genAllowShareInfo(const AllowShareReqInfo& info, DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        // The cast picks the 64-bit constructor of Json::Value even where int64_t and Json::Int64
        // are different types.
        root["accountId"] = static_cast<Json::Int64>(info.accountId);
        root["key"] = info.key;
    });
}

int JsonGenerationAccount::genLoginName(const std::string& loginName, DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) { root["loginName"] = loginName; });
}

int JsonGenerationAccount::genSetEmailInfo(const EmailInfoNode& info, DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        root["source"] = info.source;
        root["subject"] = info.subject;
        root["message"] = info.message;
    });
}

int JsonGenerationAccount::genLoginStatus(std::string loginName, std::string domain, DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        root["loginName"] = loginName;
        // Unlike in genLoginInfo, an empty domain is still written, as "".
        root["domain"] = domain;
    });
}

int JsonGenerationAccount::genSwitchDevices(std::string mobile, std::string language,
                                            DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        root["mobile"] = mobile;
        root["language"] = language;
    });
}
