/*
 * Copies login replies, account details and server settings out of JSON into the caller's records.
 * The first group of readers opens the reply with JsonDocument, returns its status if that is not
 * 0, and then overwrites fields through typed getters. The later ones take the root from rootOf
 * and pick members with takeString or the jsonrules getters, and the last four loop over a
 * top-level array. Missing members are not errors: a readable reply gives 0 whatever it holds,
 * except in parseMsgErrInfo, which reports failure by design. Nothing is kept between calls.
 */
#include "cloudwire/codec/JsonParserAccount.h"

#include <cstdlib>

#include "cloudwire/codec/JsonDocument.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/TextConvert.h"

using namespace jsonrules;

namespace {

// With withLoginStatus false, out.loginStatus keeps its old value while the remaining fields are
// overwritten. The flag is there because the two login replies share this object but just
// parseLoginRespInfo takes the status from it.
void readTerminal(const Json::Value& terminal, LastAccessTerminal& out, bool withLoginStatus) {
    out.deviceType = getText(terminal, "deviceType");
    out.deviceName = getText(terminal, "deviceName");
    out.deviceOS = getText(terminal, "deviceOS");
    out.deviceAgent = getText(terminal, "deviceAgent");
    out.lastAccessIP = getText(terminal, "lastAccessIP");
    if (withLoginStatus) out.loginStatus = getText(terminal, "loginStatus");
    out.lastAccessAt = getInt64(terminal, "lastAccessAt");
}

// The parsed reply into root; -1000 when the reply is not JSON, with root left null.
int rootOf(const DATA_BUFFER_STRU& reply, Json::Value& root) {
    int status = 0;
    root = parseReply(replyText(reply), status);
    if (status != 0) root = Json::Value();
    return status;
}

// A string member into out; out keeps its value otherwise.
void takeString(const Json::Value& root, const char* key, std::string& out) {
    // The reference points into root, so the text has to be copied out before root goes away.
    const Json::Value& v = member(root, key);
    if (v.isString()) out = v.asString();
}

}  // namespace

int JsonParserAccount::parseLoginRespInfo(DATA_BUFFER_STRU& reply, LoginRespInfo& info) {
    const JsonDocument doc(reply);
    // Returning here, before the first getter, leaves the record untouched when the reply cannot
    // be read. The other JsonDocument readers below follow the same order.
    if (doc.status() != 0) return doc.status();
    doc.getUInt64("userId", info.userId);
    doc.getUInt64("enterpriseId", info.enterpriseId);
    doc.getUInt64("accountId", info.accountId);
    doc.getString("loginName", info.loginName);
    doc.getInt64("cloudUserId", info.cloudUserId);
    doc.getString("token", info.token);
    doc.getString("refreshToken", info.refreshToken);
    doc.getInt("timeout", info.timeout);
    doc.getUInt64("uploadQos", info.uploadQos);
    doc.getUInt64("downloadQos", info.downloadQos);
    doc.getBool("needChangePassword", info.needChangePassword);
    doc.getBool("needDeclaration", info.declaration.needDeclaration);
    doc.getString("role", info.role);
    Json::Value terminal;
    doc.getObject("lastAccessTerminal", terminal);
    // Without a terminal object the old terminal data stays as it was, unlike the fields above,
    // which are overwritten. Reusing a record from an earlier login can therefore keep that
    // login's terminal.
    if (terminal.isObject()) readTerminal(terminal, info.lastAccessTerminal, true);
    return 0;
}

int JsonParserAccount::parseLoginRespInfoEx(DATA_BUFFER_STRU& reply, LoginRespInfo& info) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    // A reply with "cloudUserId" 7 and "userId" 9 gives info.userId 7 and info.cloudUserId 9, the
    // reverse of parseLoginRespInfo. Fields this reply is not read for, namely enterpriseId,
    // accountId and role, keep the caller's values.
    doc.getUInt64("cloudUserId", info.userId);
    doc.getString("username", info.loginName);
    doc.getInt64("userId", info.cloudUserId);
    doc.getString("token", info.token);
    doc.getString("refreshToken", info.refreshToken);
    // Stored without conversion in the same field that parseLoginRespInfo fills from "timeout".
    doc.getInt("toExpiredAt", info.timeout);
    doc.getUInt64("uploadQos", info.uploadQos);
    doc.getUInt64("downloadQos", info.downloadQos);
    doc.getBool("needChangePassword", info.needChangePassword);
    doc.getBool("needsigndeclare", info.declaration.needDeclaration);
    Json::Value terminal;
    doc.getObject("lastAccessTerminal", terminal);
    if (terminal.isObject()) readTerminal(terminal, info.lastAccessTerminal, false);
    return 0;
}

int JsonParserAccount::parseLoginSSORespInfo(DATA_BUFFER_STRU& reply, LoginSSORespInfo& info) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    Json::Value cookie;
    doc.getObject("clientCookie", cookie);
    // The result is 0 here too, so a caller cannot tell from it that there was no cookie. The
    // early return also skips "secure" and "persistent", even if the reply has them.
    if (!cookie.isObject()) return 0;
    // The cookie texts are stored as wide strings, hence the conversion from UTF-8 for each of
    // them.
    info.name = utf8ToUnicode(getText(cookie, "name"));
    info.value = utf8ToUnicode(getText(cookie, "value"));
    info.domain = utf8ToUnicode(getText(cookie, "domain"));
    info.version = utf8ToUnicode(getText(cookie, "version"));
    info.path = utf8ToUnicode(getText(cookie, "path"));
    // These two sit at the top level of the reply, beside the cookie.
    doc.getBool("secure", info.secure);
    doc.getBool("persistent", info.persistent);
    return 0;
}

int JsonParserAccount::parseQrLoginInfo(DATA_BUFFER_STRU& reply, std::string& message) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    // A missing "msg" replaces the old message with the default, whereas the takeString readers
    // further down would keep it.
    doc.getString("msg", message);
    return 0;
}

int JsonParserAccount::parseVipRespInfo(DATA_BUFFER_STRU& reply, VipRespInfo& info) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    doc.getBool("packageOnlineCompressionable", info.packageOnlineCompressionable);
    doc.getBool("PSD_CAD", info.PSD_CAD);
    doc.getBool("fullSearchable", info.fullSearchable);
    doc.getBool("secretLevel", info.secretLevel);
    doc.getBool("ONLINEEDIT", info.ONLINEEDIT);
    return 0;
}

int JsonParserAccount::parseCurUserInfo(DATA_BUFFER_STRU& reply, StorageUserInfo& info) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    // Serves as a go-between for two fields that are narrower than the int getInt writes to.
    // Reusing it for "status" relies on getInt storing a default for a missing member; otherwise
    // the e-mail state would turn up as the status.
    int n = 0;
    doc.getString("description", info.description);
    doc.getString("email", info.email);
    doc.getInt("emailState", n);
    // Keeps the low byte and reads it as signed: 257 becomes 1 and 200 becomes -56.
    info.emailState = static_cast<int8_t>(n & 0xff);
    doc.getString("mobile", info.mobile);
    doc.getUInt64("cloudUserId", info.cloudUserId);
    doc.getString("loginName", info.loginName);
    doc.getString("name", info.name);
    doc.getInt("regionId", info.regionId);
    doc.getUInt64("spaceQuota", info.spaceQuota);
    doc.getInt("maxVersions", info.maxVersions);
    doc.getUInt64("spaceUsed", info.spaceUsed);
    doc.getUInt64("fileCount", info.fileCount);
    doc.getInt("status", n);
    info.status = static_cast<int8_t>(n & 0xff);
    doc.getInt("perSpaceSwitch", info.perSpaceSwitch);
    return 0;
}

int JsonParserAccount::parseDeclarationInfo(DATA_BUFFER_STRU& reply, DeclarationInfo& info) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    doc.getString("id", info.id);
    doc.getString("appId", info.appId);
    doc.getString("clientType", info.clientType);
    doc.getUInt64("createAt", info.createAt);
    doc.getString("declaration", info.declaration);
    return 0;
}

int JsonParserAccount::parseEmailInfoNode(DATA_BUFFER_STRU& reply, EmailInfoNode& info) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    doc.getUInt64("sender", info.sender);
    doc.getString("source", info.source);
    doc.getUInt64("ownedBy", info.ownedBy);
    doc.getUInt64("nodeId", info.nodeId);
    doc.getString("subject", info.subject);
    doc.getString("message", info.message);
    return 0;
}

int JsonParserAccount::parseUpdateInfo(DATA_BUFFER_STRU& reply, UpdateInfo& info) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    doc.getString("versionInfo", info.versionInfo);
    doc.getString("downloadUrl", info.downloadUrl);
    return 0;
}

// Covers the two members of parseUpdateInfo and adds details of the update package. The check code
// and size are just stored; comparing them with a downloaded file is up to the caller.
int JsonParserAccount::parseUpdateInfoNew(DATA_BUFFER_STRU& reply, UpdateInfoNew& info) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    doc.getString("type", info.type);
    doc.getString("downloadUrl", info.downloadUrl);
    doc.getString("versionInfo", info.versionInfo);
    doc.getString("fileName", info.fileName);
    doc.getString("version", info.version);
    doc.getString("checkCode", info.checkCode);
    doc.getUInt64("forceUpdate", info.forceUpdate);
    doc.getUInt64("size", info.size);
    return 0;
}

// Takes the code out of an error reply. If "code" is missing or not a string, check.code keeps its
// value, so the caller should clear it beforehand to notice that. The parsed root is a temporary
// that lives until takeString returns, which is long enough because the text is copied.
int JsonParserAccount::parseMsgErrInfo(DATA_BUFFER_STRU& reply, TwoMsgCheck& check) {
    // Called only for a failed request, whose failure this result carries on.
    constexpr int kRequestFailed = -1;
    // The result is that failure whatever the reply holds, so a reply that is not JSON changes
    // nothing here.
    takeString(parseReply(replyText(reply)), "code", check.code);
    return kRequestFailed;
}

int JsonParserAccount::parseTwoFactorAuthInfo(DATA_BUFFER_STRU& reply, TwoFactorAuthInfo& info) {
    Json::Value root;
    // A nonzero status ends the reader here with the record unchanged; 0 lets it go on. The
    // readers below start the same way.
    if (const int bad = rootOf(reply, root)) return bad;
    takeString(root, "mobile", info.mobile);
    takeString(root, "email", info.email);
    const Json::Value& on = member(root, "twoFactorsAuthIsOn");
    // Both values can be stored, true and false; a member of another type leaves the flag as it
    // was.
    if (on.isBool()) info.twoFactorsAuthIsOn = on.asBool();
    const Json::Value& mobileOpen = member(root, "mobileIsOpen");
    // The setting arrives as text, and just "1" has an effect. With "0", a number or no member the
    // flag keeps its value and is not reset, so the result is meaningful when the record starts
    // out with false.
    if (mobileOpen.isString() && mobileOpen.asString() == "1") info.mobileIsOpen = true;
    return 0;
}

int JsonParserAccount::parseSignDeclaration(const DATA_BUFFER_STRU& reply, bool& signedIn) {
    Json::Value root;
    if (const int bad = rootOf(reply, root)) return bad;
    signedIn = getBool(root, "isSigned");
    return 0;
}

int JsonParserAccount::parseLoginStatus(DATA_BUFFER_STRU& reply, std::string& status) {
    Json::Value root;
    if (const int bad = rootOf(reply, root)) return bad;
    // A missing or non-string member still ends in 0 with the old text in place. To tell that case
    // apart, pass in an empty string; the same holds for parseListenerUrl and parseFeatureCode.
    takeString(root, "loginStatus", status);
    return 0;
}

int JsonParserAccount::parseListenerUrl(const DATA_BUFFER_STRU& reply, std::string& address) {
    Json::Value root;
    if (const int bad = rootOf(reply, root)) return bad;
    takeString(root, "url", address);
    return 0;
}

int JsonParserAccount::parseFeatureCode(const DATA_BUFFER_STRU& reply, std::string& code) {
    Json::Value root;
    if (const int bad = rootOf(reply, root)) return bad;
    takeString(root, "featurecode", code);
    return 0;
}

int JsonParserAccount::parseServerUrl(const DATA_BUFFER_STRU& reply, std::string& address) {
    Json::Value root;
    if (const int bad = rootOf(reply, root)) return bad;
    const Json::Value& url = member(root, "serverUrl");
    // The order matters: the server's text goes in front. With "/v2" on entry and "serverUrl" set
    // to "host", address becomes "host/v2". No separator is added, and a second call with the same
    // string would put the server in front again. Without the member the suffix alone remains.
    if (url.isString()) address = url.asString() + address;
    return 0;
}

int JsonParserAccount::parseSystemConfig(DATA_BUFFER_STRU& reply, SystemConfigInfo& info) {
    Json::Value root;
    if (const int bad = rootOf(reply, root)) return bad;
    // A reply that is valid JSON but not an array counts as success and changes nothing.
    if (!root.isArray()) return 0;
    for (const Json::Value& element : root) {
        const std::string value = getText(element, "value");
        const std::string option = getText(element, "option");
        // Converted before the option is known, so it runs for unrelated options too, where the
        // number is dropped. "1" gives 1; an empty text or one such as "true" gives 0.
        const int64_t number = std::atoi(value.c_str());
        // Unknown options are passed over, and options absent from the reply keep their fields. If
        // an option occurs twice, the later element wins.
        if (option == "isMobileOpen") {
            info.isMobileOpen = number;
        } else if (option == "isAccountOpen") {
            info.isAccountOpen = number;
        } else if (option == "isMailOpen") {
            info.isMailOpen = number;
        } else if (option == "isAdDomainLoginOpen") {
            info.isAdDomainLoginOpen = number;
        }
    }
    return 0;
}

int JsonParserAccount::parseServerSysConfig(const DATA_BUFFER_STRU& reply, ServerSysConfig& config) {
    Json::Value root;
    if (const int bad = rootOf(reply, root)) return bad;
    // These defaults are set after the parse check and before the array check. An unreadable reply
    // thus leaves config alone, while a readable one resets these four fields even if it lists no
    // options.
    config.optionFlag1 = true;
    config.optionFlag2 = false;
    config.complexLinkAccessCode = true;
    config.optionCount = 5;
    if (!root.isArray()) return 0;
    for (const Json::Value& element : root) {
        const std::string option = getString(element, "option");
        const std::string value = getString(element, "value");
        if (option == "linkAccessKeyRule") {
            // Anything but the exact text "complex" turns the rule off, an empty value included.
            // It stays on when the option is absent, through the default above.
            config.complexLinkAccessCode = value == "complex";
        } else if (option == "backupAllowedRule") {
            // The two backup rules have no default above, so without their options they keep the
            // text config came in with.
            config.allowedBackupRule = value;
        } else if (option == "backupForbiddenRule") {
            config.forbiddenBackupRule = value;
        }
    }
    return 0;
}

int JsonParserAccount::parseSecurityInfo(DATA_BUFFER_STRU& reply, std::vector<SecurityItem>& items) {
    Json::Value root;
    if (const int bad = rootOf(reply, root)) return bad;
    if (!root.isArray()) return 0;
    for (const Json::Value& element : root) {
        // Each element adds one item, with no check that it is an object; one without members
        // still takes a place in the list. readRoleList, by contrast, has a filter for this.
        SecurityItem item;
        item.id = getInt64(element, "id");
        item.enterpriseId = getInt64(element, "enterpriseId");
        // Level and name are converted to wide strings, while the color stays in the reply's own
        // encoding.
        item.level = utf8ToUnicode(getString(element, "level"));
        item.type = getInt64(element, "type");
        item.createdUserId = getInt64(element, "createdUserId");
        item.modifyUserId = getInt64(element, "modifyUserId");
        item.name = utf8ToUnicode(getString(element, "name"));
        item.color = getString(element, "color");
        items.push_back(item);
    }
    return 0;
}

int JsonParserAccount::parseRegionInfo(const DATA_BUFFER_STRU& reply, std::vector<RegionIdInfo>& regions) {
    Json::Value root;
    if (const int bad = rootOf(reply, root)) return bad;
    if (!root.isArray()) return 0;
    for (const Json::Value& element : root) {
        // A fresh record per element, appended after whatever the vector holds. Reading the same
        // reply twice into one vector lists its regions twice.
        RegionIdInfo region;
        region.id = getInt64(element, "id");
        region.name = getString(element, "name");
        region.description = getString(element, "description");
        regions.push_back(region);
    }
    return 0;
}
