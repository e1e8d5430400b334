// Sign-in operations: password, SMS code, domain, single sign-on and QR-code logins, the
// two-factor checks, the web-client id, logout, token renewal and directory users.
#include <json/json.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "cloudwire/client/FailureLog.h"
#include "cloudwire/client/OperationCall.h"
#include "cloudwire/client/RestClient.h"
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

// Runs the client's sign-in requests. An operation fills an OperationCall, sends it with request
// through the member httpRequest_, and returns any failure before it looks for sign-in data in the
// reply. The password, code, domain and QR-code logins pass the reply to readSignIn and then take
// the network type from the reply headers, in that order. The two-factor requests use a full
// address derived from the configured storage address, while the other requests give a path and a
// service. Results are integer codes with 0 for success, but the verification-code requests and
// the QR scan check give the value their own meaning.
const char kModule[] = "RestClient";
// Logged where JsonGeneration builds the body. The message after it belongs to the methods that
// fill a Json::Value themselves and hand it to writeJsonBody.
const char kBuildLoginFailed[] = "failed to build json of login information.";
const char kBuildInlineFailed[] = "failed to build json of client type.";
// A successful request whose reply cannot be what was asked for.
const int kInvalidReply = resultcode::kInvalidArgument;

// All five parameters are strings, so the compiler cannot notice two that are swapped: callers
// must keep the order serial number, system, name, version, type. The version comes before the
// type here, although the list below has them the other way round. An empty argument still
// produces its header, with an empty value.
std::map<std::string, std::string> deviceHeaders(const std::string& sn, const std::string& os,
                                                 const std::string& name, const std::string& version,
                                                 const std::string& type) {
    return {{"x-device-sn", sn},
            {"x-device-os", os},
            {"x-device-name", name},
            {"x-device-type", type},
            {"x-client-version", version}};
}

// Reads a sign-in reply into the caller's record only when it carries a token: a reply without
// one signed nobody in, whatever its status said.
int readSignIn(DATA_BUFFER_STRU& reply, LoginRespInfo& info) {
    // Parsing works on a copy, so a reply that fails halfway cannot leave the caller's record half
    // overwritten. Fields the parser does not write keep the values the caller had.
    std::unique_ptr<LoginRespInfo> parsed(new LoginRespInfo(info));
    const int result = JsonParser::parseLoginRespInfo(reply, *parsed);
    if (result != 0) return result;
    if (parsed->token.empty()) return kInvalidReply;
    // The only write to the caller's record. It comes after both tests, so on every error return
    // info is exactly as it was passed in.
    info = *parsed;
    return 0;
}

// "x-network-type" from the reply headers, name matched exactly; a value that does not begin
// with a decimal number leaves the field alone.
void readNetworkType(std::map<std::string, std::string>& headers, LoginRespInfo& info) {
    // A missing header is no error: the sign-in stands and networkType keeps its value.
    const auto found = headers.find("x-network-type");
    if (found == headers.end()) return;
    const char* text = found->second.c_str();
    char* end = nullptr;
    // strtol reports overflow only through errno and does not reset it on success, so an old error
    // would otherwise make a good number look bad.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // With end equal to text no digits were read. The limits matter where long has 64 bits:
    // 4294967296 is then read without an error but does not fit the field. Where long has 32 bits,
    // strtol itself reports it through errno. Text after the number is accepted, so "12abc" gives
    // 12.
    if (end == text || errno != 0 || value < INT32_MIN || value > INT32_MAX) return;
    info.networkType = static_cast<int32_t>(value);
}

// The address of the two-factor requests: the configured address with its separators made
// forward slashes and its API path moved under the uam service.
std::string twoFactorBase(const std::wstring& configured) {
    // The separators are changed first, because the search below knows only the form with forward
    // slashes and would miss "\api\v2".
    std::string text = unicodeToUtf8(configured);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    const std::string from = "/api/v2";
    const std::string to = "/uam/api/v2";
    std::string out;
    size_t start = 0;
    // Copies the text piece by piece into out and searches only the source. The replacement
    // contains the searched text, so replacing in place and searching again from the same spot
    // would never end. For "host\api\v2" the match is at 4: out becomes "host" plus "/uam/api/v2",
    // start moves to 11, the next search finds nothing and the empty rest is appended.
    while (true) {
        const size_t at = text.find(from, start);
        if (at == std::string::npos) break;
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    return out;
}

// The verification-code family reads the reply only when the request failed.
int codeRequestResult(int result, OperationCall& call, TwoMsgCheck& check) {
    // On success check is left untouched. After a failed request the parser's result takes the
    // place of the request's code, so the details of the failure are to be read from check and not
    // from the returned number.
    if (result == 0) return 0;
    return JsonParser::parseMsgErrInfo(call.reply(), check);
}

}  // namespace

// Serves two logins that differ in body and path but share the headers and the handling of the
// reply. With verifyCodeLogin set, loginName carries the mobile number and password carries the
// received code, and domain is not used. An empty name or password is refused before anything is
// sent.
int RestClient::login(const std::string& domain, const std::string& loginName, const std::string& password,
                      LoginRespInfo& info, bool verifyCodeLogin, const std::string& deviceSn,
                      const std::string& deviceOs, const std::string& deviceName,
                      const std::string& clientVersion, const std::string& deviceType) {
    TraceObject trace(kModule, "RestClient::login");
    if (loginName.empty() || password.empty()) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_POST);
    std::string path;
    if (verifyCodeLogin) {
        Json::Value body(Json::objectValue);
        body["mobile"] = loginName;
        body["verifyCode"] = password;
        body["platformType"] = "pc";
        const int built = writeJsonBody(body, call.bodyBuffer());
        if (built != 0) return buildFailure("RestClient::login", kBuildInlineFailed, built);
        path = "/verifyCodeLogin/verifyCodeCheck";
    } else {
        LoginReqInfo req;
        req.loginName = loginName;
        req.password = password;
        // The domain is set only when the caller gave one; otherwise the request record keeps its
        // default.
        if (!domain.empty()) req.domain = domain;
        const int built = JsonGeneration::genLoginInfo(req, call.bodyBuffer());
        if (built != 0) return buildFailure("RestClient::login", kBuildLoginFailed, built);
        path = "/login";
    }
    // Both branches have filled the body buffer by now. A body that could not be built has already
    // returned, so nothing half-built is sent.
    call.sendBody();
    const int result = request(deviceHeaders(deviceSn, deviceOs, deviceName, clientVersion, deviceType), path,
                               SERVICE_CLOUDAPP, httpRequest_, call.param, false);
    if (result != 0) return result;
    const int parsed = readSignIn(call.reply(), info);
    // Must follow readSignIn, which replaces the whole record on success and would overwrite a
    // network type set earlier. After a failed parse the headers are not looked at, so info stays
    // unchanged.
    if (parsed == 0) readNetworkType(httpRequest_.getResponseHeaders(), info);
    return parsed;
}

// Signs in with a domain and a login name alone; the signature takes no password. From the reply
// onwards it follows the same steps as login, so a change to the handling of sign-in replies has
// to cover both.
int RestClient::loginDomain(const std::string& domain, const std::string& loginName, LoginRespInfo& info,
                            const std::string& deviceSn, const std::string& deviceOs,
                            const std::string& deviceName, const std::string& clientVersion,
                            const std::string& deviceType) {
    TraceObject trace(kModule, "RestClient::loginDomain");
    OperationCall call(HTTP_METHOD_POST);
    Json::Value body(Json::objectValue);
    body["domain"] = domain;
    body["loginName"] = loginName;
    const int built = writeJsonBody(body, call.bodyBuffer());
    if (built != 0) return buildFailure("RestClient::loginDomain", kBuildInlineFailed, built);
    call.sendBody();
    CLogAssist::WriteLog("RestClient::loginDomain", __LINE__, kModule, loglevel::kError, resultcode::kOk,
                         "strDomain:%s strUserName:%s", domain.c_str(), loginName.c_str());
    const int result = request(deviceHeaders(deviceSn, deviceOs, deviceName, clientVersion, deviceType),
                               "/login/pcAutoLogin", SERVICE_CLOUDAPP, httpRequest_, call.param, true);
    if (result != 0) return result;
    const int parsed = readSignIn(call.reply(), info);
    if (parsed == 0) readNetworkType(httpRequest_.getResponseHeaders(), info);
    return parsed;
}

// Builds the same body as the password branch of login but sends it to another path and gets
// another kind of record back. LoginSSORespInfo goes straight to its own parser, so neither
// readSignIn nor readNetworkType takes part.
int RestClient::ssoLogin(const std::string& domain, const std::string& loginName, const std::string& password,
                         LoginSSORespInfo& info, const std::string& deviceSn, const std::string& deviceOs,
                         const std::string& deviceName, const std::string& clientVersion,
                         const std::string& deviceType) {
    TraceObject trace(kModule, "RestClient::ssoLogin");
    if (loginName.empty() || password.empty()) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_POST);
    LoginReqInfo req;
    req.loginName = loginName;
    req.password = password;
    if (!domain.empty()) req.domain = domain;
    const int built = JsonGeneration::genLoginInfo(req, call.bodyBuffer());
    if (built != 0) return buildFailure("RestClient::ssoLogin", kBuildLoginFailed, built);
    call.sendBody();
    const int result = request(deviceHeaders(deviceSn, deviceOs, deviceName, clientVersion, deviceType),
                               "/ssologin", SERVICE_CLOUDAPP, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseLoginSSORespInfo(call.reply(), info);
}

// Asks for a code to be sent to the mobile number, which is converted to UTF-8 for the JSON body.
// The device type header is fixed to "pc", and the unnamed last argument is ignored. The result
// follows codeRequestResult.
int RestClient::getPhoneMsgInfo(const std::wstring& mobile, TwoMsgCheck& check, const std::string& deviceSn,
                                const std::string& deviceOs, const std::string& deviceName,
                                const std::string& clientVersion, const std::string&) {
    TraceObject trace(kModule, "RestClient::getPhoneMsgInfo");
    OperationCall call(HTTP_METHOD_POST);
    Json::Value body(Json::objectValue);
    body["mobile"] = unicodeToUtf8(mobile);
    const int built = writeJsonBody(body, call.bodyBuffer());
    if (built != 0) return buildFailure("RestClient::getPhoneMsgInfo", kBuildInlineFailed, built);
    call.sendBody();
    const int result =
        request(deviceHeaders(deviceSn, deviceOs, deviceName, clientVersion, "pc"),
                "/verifyCodeLogin/sendVerifyCode", SERVICE_CLOUDAPP, httpRequest_, call.param, false);
    return codeRequestResult(result, call, check);
}

// Hands the reply text back as it came, without parsing it, so making sense of it is up to the
// caller. No device headers are sent. On a failed request replyText keeps its old content.
int RestClient::getQrLoginUrl(const std::string& uuid, std::string& replyText) {
    TraceObject trace(kModule, "RestClient::getQrLoginUrl");
    OperationCall call(HTTP_METHOD_POST);
    Json::Value body(Json::objectValue);
    body["platformType"] = "pc";
    body["uuid"] = uuid;
    const int built = writeJsonBody(body, call.bodyBuffer());
    if (built != 0) return buildFailure("RestClient::getQrLoginUrl", kBuildInlineFailed, built);
    call.sendBody();
    const int result =
        request({}, "/loginQRCode/getQRCodeLoginURL", SERVICE_CLOUDAPP, httpRequest_, call.param, false);
    if (result != 0) return result;
    replyText = call.replyText();
    return 0;
}

// Has three outcomes: 0 when the reply is some other text than "noScan", 1 when the code has not
// been scanned yet, and an error code otherwise. A caller that treats every non-zero value as a
// failure would give up while the user is still reaching for the phone.
int RestClient::getQrScanConfirm(const std::string& uuid, const std::string& deviceSn,
                                 const std::string& deviceOs, const std::string& deviceName,
                                 const std::string& clientVersion, const std::string&) {
    TraceObject trace(kModule, "RestClient::getQrScanConfirm");
    OperationCall call(HTTP_METHOD_POST);
    Json::Value body(Json::objectValue);
    body["platformType"] = "pc";
    body["uuid"] = uuid;
    const int built = writeJsonBody(body, call.bodyBuffer());
    if (built != 0) return buildFailure("RestClient::getQrScanConfirm", kBuildInlineFailed, built);
    call.sendBody();
    const int result = request(deviceHeaders(deviceSn, deviceOs, deviceName, clientVersion, "pc"),
                               "/loginQRCode/scanConfirm", SERVICE_CLOUDAPP, httpRequest_, call.param, false);
    if (result != 0) return result;
    const std::string reply = call.replyText();
    // The whole reply must equal this word, in this case and without surrounding quotes or spaces.
    if (reply == "noScan") return 1;
    // An empty answer tells nothing about the code; taking it for "scanned" would move the
    // login on to a confirmation nobody gave.
    if (reply.empty()) return kInvalidReply;
    return 0;
}

// Fetches the sign-in data for the QR login named by uuid. The reply is handled like that of a
// password login, so info is filled only when this returns 0.
int RestClient::getQrLoginuserInfo(const std::string& uuid, LoginRespInfo& info, const std::string& deviceSn,
                                   const std::string& deviceOs, const std::string& deviceName,
                                   const std::string& clientVersion, const std::string&) {
    TraceObject trace(kModule, "RestClient::getQrLoginInfo");
    OperationCall call(HTTP_METHOD_POST);
    Json::Value body(Json::objectValue);
    body["uuid"] = uuid;
    const int built = writeJsonBody(body, call.bodyBuffer());
    if (built != 0) return buildFailure("RestClient::getQrLoginuserInfo", kBuildInlineFailed, built);
    call.sendBody();
    const int result =
        request(deviceHeaders(deviceSn, deviceOs, deviceName, clientVersion, "pc"),
                "/loginQRCode/confirmLoginForPC", SERVICE_CLOUDAPP, httpRequest_, call.param, false);
    if (result != 0) return result;
    const int parsed = readSignIn(call.reply(), info);
    if (parsed == 0) readNetworkType(httpRequest_.getResponseHeaders(), info);
    return parsed;
}

// Asks whether the second factor is switched on for a user. The answer is in info and the return
// value tells only whether there is an answer, so callers must test for 0 before they read the
// switch.
int RestClient::getTwoFactorAuth(const std::string& userName, TwoFactorAuthInfo& info) {
    TraceObject trace(kModule, "RestClient::getTwoFactorAuth");
    OperationCall call(HTTP_METHOD_POST);
    Json::Value body(Json::objectValue);
    body["name"] = userName;
    const int built = writeJsonBody(body, call.bodyBuffer());
    if (built != 0) return buildFailure("RestClient::getTwoFactorAuth", kBuildInlineFailed, built);
    call.sendBody();
    const std::string url =
        twoFactorBase(configureNow().StorageServerURL) + "/twoFactorAuth/checkTwoFactorsAuthIsOn";
    const int result = request({}, url, SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::getTwoFactorAuth", __LINE__, kModule, loglevel::kError, result,
                             "failed getTwoFactorAuth.");
        return result;
    }
    // Only a reply that states the switch counts: an unreadable one must not pass for "off", or
    // the second factor would be skipped.
    int status = 0;
    const Json::Value root = jsonrules::parseReply(call.replyText(), status);
    // The order of the tests matters: jsoncpp allows a lookup by name only on an object or a null
    // value, so isObject has to come first. A missing member yields a null value, which isBool
    // refuses, and so are the text "true" and the number 1.
    if (status != 0 || !root.isObject() || !root["twoFactorsAuthIsOn"].isBool()) {
        CLogAssist::WriteLog("RestClient::getTwoFactorAuth", __LINE__, kModule, loglevel::kError,
                             kInvalidReply, "failed getTwoFactorAuth, the reply does not state the switch.");
        return kInvalidReply;
    }
    // The first write to info, made after the checks above, so a failed call leaves the caller's
    // record alone.
    JsonParser::parseTwoFactorAuthInfo(call.reply(), info);
    CLogAssist::WriteLog("RestClient::getTwoFactorAuth", __LINE__, kModule, loglevel::kError, resultcode::kOk,
                         "%s",
                         info.twoFactorsAuthIsOn ? "RapidjsonParser::getTwoFactorAuth, twoFactorsAuthIsOn"
                                                 : "RapidjsonParser::getTwoFactorAuth, twoFactorsAuthIsOff");
    return 0;
}

// Sends the code the user typed, together with both contact fields, even if one of them is empty.
// As with the other code requests, check is filled only when the request failed.
int RestClient::checkVerCode(const std::string& mobile, const std::string& email,
                             const std::string& verifyCode, TwoMsgCheck& check) {
    TraceObject trace(kModule, "RestClient::checkVerCode");
    OperationCall call(HTTP_METHOD_POST);
    Json::Value body(Json::objectValue);
    body["mobile"] = mobile;
    body["email"] = email;
    body["verifyCode"] = verifyCode;
    const int built = writeJsonBody(body, call.bodyBuffer());
    if (built != 0) return buildFailure("RestClient::checkVerCode", kBuildInlineFailed, built);
    call.sendBody();
    const std::string url =
        twoFactorBase(configureNow().StorageServerURL) + "/twoFactorAuth/validateVerificationCode";
    const int result = request({}, url, SERVICE_UAM, httpRequest_, call.param, false);
    return codeRequestResult(result, call, check);
}

// Requests the sending of a code, with the same contact fields that checkVerCode sends along with
// the typed code.
int RestClient::getCheckMsgCode(const std::string& mobile, const std::string& email, TwoMsgCheck& check) {
    TraceObject trace(kModule, "RestClient::getCheckMsgCode");
    OperationCall call(HTTP_METHOD_POST);
    Json::Value body(Json::objectValue);
    body["mobile"] = mobile;
    body["email"] = email;
    const int built = writeJsonBody(body, call.bodyBuffer());
    if (built != 0) return buildFailure("RestClient::getCheckMsgCode", kBuildInlineFailed, built);
    call.sendBody();
    const std::string url =
        twoFactorBase(configureNow().StorageServerURL) + "/twoFactorAuth/sendVerificationCode";
    const int result = request({}, url, SERVICE_UAM, httpRequest_, call.param, false);
    return codeRequestResult(result, call, check);
}

// Takes the entire reply body as the id and converts it with ansiToUnicode; there is no JSON
// around it. On failure id is not changed.
int RestClient::getUrlID(std::wstring& id) {
    TraceObject trace(kModule, "RestClient::getUrlID");
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, "/token/loginForPc", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) return result;
    id = ansiToUnicode(call.replyText());
    return 0;
}

// Deletes the token on the server. No local sign-in data is cleared here, and the result is
// returned so that the caller can decide what a failed logout means.
int RestClient::logout() {
    TraceObject trace(kModule, "RestClient::logout");
    // A plain RequestParam is enough, since there is neither a body to send nor a reply to read.
    RequestParam param;
    param.method = HTTP_METHOD_DELETE;
    const int result = request({}, "/token", SERVICE_UAM, httpRequest_, param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::logout", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::logout ret:%d", result);
    }
    return result;
}

// Renews the token by a PUT without content and merges the reply into info through readSignIn, so
// on failure the caller still holds the previous record. The network type header is not read here.
int RestClient::refreshToken(LoginRespInfo& info) {
    TraceObject trace(kModule, "RestClient::refreshToken");
    OperationCall call(HTTP_METHOD_PUT);
    call.setEmptyBody();
    const int result = request({}, "/token", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return readSignIn(call.reply(), info);
}

// Creates a directory user and returns the id given to it. newUserId is written only by the parser
// in the last step.
int RestClient::createLdapUser(const std::string& loginName, int64_t& newUserId) {
    TraceObject trace(kModule, "RestClient::createLdapUser loginName:" + loginName);
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genLoginName(loginName, call.bodyBuffer());
    if (built != 0) return buildFailure("RestClient::createLdapUser", kBuildLoginFailed, built);
    call.sendBody();
    const int result = request({}, "/users/ldapuser", SERVICE_UAM, httpRequest_, call.param, false);
    // Here kContentOnServer is the one result that leads to the reply being parsed. Any other
    // value, 0 included, is returned as it is and newUserId stays untouched.
    if (result != resultcode::kContentOnServer) return result;
    return JsonParser::parseShareUserId(call.reply(), newUserId);
}
