/*
 * Checks the JsonParser readers for login, account, update, configuration and region replies. A
 * Case pairs a reply text with a lambda that parses it and checks the outcome, and runTable turns
 * the text into a buffer and runs the lambda. Fields are frequently preset before the call,
 * because the readers differ: some reset a field that is missing or of the wrong type, others
 * leave the output as it was. The last test sends malformed and oddly typed replies through the
 * readers and checks mainly the return code.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::reply;

// One table row: the lambda owns its output objects and makes its own checks, so rows that use
// different readers can share a table.
struct Case {
    const char* name;
    std::string text;
    std::function<void(DATA_BUFFER_STRU&)> check;
};

// Wraps the whole check in EXPECT_NO_THROW, so a reader that throws fails its own row and the loop
// goes on. A fatal ASSERT inside a lambda likewise leaves just that lambda, because it returns to
// this loop.
void runTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = reply(c.text);
        EXPECT_NO_THROW(c.check(*buffer));
    }
}

// Replies that no reader may throw on or crash with.
const std::vector<std::string> kHostile = {
    "",
    "<html><body>Bad gateway</body></html>",
    "[1,2,3]",
    "\"text\"",
    "null",
    "{\"userId\":{\"a\":1},\"token\":[1],\"lastAccessTerminal\":[1],\"clientCookie\":\"x\"}",
    "[{\"option\":{},\"value\":[]},1,\"s\",null,[{}]]",
    "{\"userId\":18446744073709551616,\"timeout\":1e999}",
    codectest::deepArrays(20000),
    std::string(20000, '{'),
    "{\"lastAccessTerminal\":{\"deviceName\":{\"x\":[1]},\"lastAccessAt\":\"5\"},\"clientCookie\":{\"name\":["
    "1]}}",
    "{\"token\":\"abc",
};

// Covers plain, domain, single sign-on and QR replies. The plain and domain readers fill the same
// LoginRespInfo but use different member names and take different fields.
TEST(JsonParserAccountTest, LoginReplies) {
    runTable({
        {"full login",
         R"({"userId":1,"enterpriseId":2,"accountId":3,"loginName":"ann","cloudUserId":4,"token":"t","refreshToken":"r",
             "timeout":3600,"uploadQos":5,"downloadQos":6,"needChangePassword":true,"needDeclaration":true,"role":"admin",
             "lastAccessTerminal":{"deviceType":"pc","deviceName":7,"deviceOS":"os","deviceAgent":"ag",
                                   "lastAccessIP":"1.2.3.4","lastAccessAt":-9,"loginStatus":"on"}})",
         [](DATA_BUFFER_STRU& b) {
             // The ids and limits in the reply run from 1 to 6 with no repeats, so a value stored
             // in the wrong field shows up.
             LoginRespInfo info;
             ASSERT_EQ(JsonParser::parseLoginRespInfo(b, info), 0);
             EXPECT_EQ(info.userId, 1);
             EXPECT_EQ(info.enterpriseId, 2);
             EXPECT_EQ(info.accountId, 3);
             EXPECT_EQ(info.loginName, "ann");
             EXPECT_EQ(info.cloudUserId, 4);
             EXPECT_EQ(info.token, "t");
             EXPECT_EQ(info.refreshToken, "r");
             EXPECT_EQ(info.timeout, 3600);
             EXPECT_EQ(info.uploadQos, 5);
             EXPECT_EQ(info.downloadQos, 6);
             EXPECT_TRUE(info.needChangePassword);
             EXPECT_TRUE(info.declaration.needDeclaration);
             EXPECT_EQ(info.role, "admin");
             EXPECT_EQ(info.lastAccessTerminal.deviceType, "pc");
             EXPECT_EQ(info.lastAccessTerminal.deviceName, "7");  // a number is read as its text
             EXPECT_EQ(info.lastAccessTerminal.lastAccessIP, "1.2.3.4");
             EXPECT_EQ(info.lastAccessTerminal.lastAccessAt, -9);
             EXPECT_EQ(info.lastAccessTerminal.loginStatus, "on");
             // The reply has no such member; -1 is what the field holds when the reader is given a
             // new object.
             EXPECT_EQ(info.networkType, -1);
         }},
        {"negative ids", R"({"userId":-1,"cloudUserId":-1})",
         [](DATA_BUFFER_STRU& b) {
             LoginRespInfo info;
             // The 9 must give way to 0: a negative user id reads as 0, while the cloud user id
             // takes -1 as sent.
             info.userId = 9;
             info.token = "old";
             ASSERT_EQ(JsonParser::parseLoginRespInfo(b, info), 0);
             EXPECT_EQ(info.userId, 0);
             EXPECT_EQ(info.cloudUserId, -1);
             EXPECT_EQ(info.token, "");  // every listed field is overwritten
         }},
        {"terminal not an object", R"({"lastAccessTerminal":"x"})",
         [](DATA_BUFFER_STRU& b) {
             LoginRespInfo info;
             // With "lastAccessTerminal" not an object the nested record is skipped, so the old
             // name stays, in contrast to a missing top-level "token", which is reset in the row
             // above.
             info.lastAccessTerminal.deviceName = "kept";
             ASSERT_EQ(JsonParser::parseLoginRespInfo(b, info), 0);
             EXPECT_EQ(info.lastAccessTerminal.deviceName, "kept");
         }},
        {"domain login swaps ids",
         R"({"cloudUserId":10,"userId":-20,"username":"dom\\u","toExpiredAt":60,"needsigndeclare":true,
             "role":"x","enterpriseId":5,"accountId":6,"lastAccessTerminal":{"deviceOS":"w","loginStatus":"s"}})",
         [](DATA_BUFFER_STRU& b) {
             // The reply names the ids the other way round: "cloudUserId" 10 becomes userId and
             // "userId" -20 becomes cloudUserId, sign kept. "username", "toExpiredAt" and
             // "needsigndeclare" fill the login name, the timeout and the declaration flag.
             LoginRespInfo info;
             // The domain reader does not take the terminal's "loginStatus", so the reply's "s"
             // must not replace this.
             info.lastAccessTerminal.loginStatus = "kept";
             ASSERT_EQ(JsonParser::parseLoginRespInfoEx(b, info), 0);
             EXPECT_EQ(info.userId, 10);
             EXPECT_EQ(info.cloudUserId, -20);
             // In the raw literal the two backslashes are a JSON escape for one, and the C++
             // literal here also means one.
             EXPECT_EQ(info.loginName, "dom\\u");
             EXPECT_EQ(info.timeout, 60);
             EXPECT_TRUE(info.declaration.needDeclaration);
             // Role, enterprise id and account id are in the reply, but this reader does not use
             // them.
             EXPECT_EQ(info.role, "");
             EXPECT_EQ(info.enterpriseId, 0);
             EXPECT_EQ(info.accountId, 0);
             EXPECT_EQ(info.lastAccessTerminal.deviceOS, "w");
             EXPECT_EQ(info.lastAccessTerminal.loginStatus, "kept");
         }},
        {"sso without cookie", R"({"secure":true})",
         [](DATA_BUFFER_STRU& b) {
             // Without a "clientCookie" object the top-level "secure" is not taken either, so the
             // flag stays false.
             LoginSSORespInfo info;
             ASSERT_EQ(JsonParser::parseLoginSSORespInfo(b, info), 0);
             EXPECT_FALSE(info.secure);
         }},
        {"sso with cookie",
         R"({"secure":true,"persistent":"true","clientCookie":{"name":"n\u00e4","value":"v","domain":"d","version":1,"secure":false}})",
         [](DATA_BUFFER_STRU& b) {
             LoginSSORespInfo info;
             // Preset so that a reset can be seen: the text "true" has to turn it into false.
             info.persistent = true;
             ASSERT_EQ(JsonParser::parseLoginSSORespInfo(b, info), 0);
             // The outputs are wide strings: the escape in the name becomes one wide character,
             // and the number 1 for the version becomes the text 1.
             EXPECT_EQ(info.name, L"n\u00e4");
             EXPECT_EQ(info.value, L"v");
             EXPECT_EQ(info.domain, L"d");
             EXPECT_EQ(info.version, L"1");
             EXPECT_EQ(info.path, L"");
             EXPECT_TRUE(info.secure);       // from the top level
             EXPECT_FALSE(info.persistent);  // a string is not a boolean
         }},
        {"qr message", R"({"msg":"scan"})",
         [](DATA_BUFFER_STRU& b) {
             std::string message = "old";
             ASSERT_EQ(JsonParser::parseQrLoginInfo(b, message), 0);
             EXPECT_EQ(message, "scan");
         }},
    });
}

TEST(JsonParserAccountTest, AccountReplies) {
    runTable({
        {"vip",
         R"({"packageOnlineCompressionable":true,"PSD_CAD":true,"fullSearchable":1,"secretLevel":true})",
         [](DATA_BUFFER_STRU& b) {
             VipRespInfo info;
             // Absent from the reply, so it has to return to false. "fullSearchable":1 also gives
             // false, since a number is not taken as a boolean.
             info.ONLINEEDIT = true;
             ASSERT_EQ(JsonParser::parseVipRespInfo(b, info), 0);
             EXPECT_TRUE(info.packageOnlineCompressionable);
             EXPECT_TRUE(info.PSD_CAD);
             EXPECT_FALSE(info.fullSearchable);
             EXPECT_TRUE(info.secretLevel);
             EXPECT_FALSE(info.ONLINEEDIT);
         }},
        {"current user",
         R"({"description":"d","email":"e","emailState":257,"mobile":"m","cloudUserId":-3,"loginName":"l","name":"n",
             "regionId":4,"spaceQuota":10737418240,"maxVersions":8,"spaceUsed":5,"fileCount":6,"status":300,"perSpaceSwitch":1})",
         [](DATA_BUFFER_STRU& b) {
             StorageUserInfo info;
             ASSERT_EQ(JsonParser::parseCurUserInfo(b, info), 0);
             EXPECT_EQ(info.description, "d");
             // Low 8 bits of 257, that is 257 - 256; the larger number is no error.
             EXPECT_EQ(info.emailState, 1);
             // -3 reads as 0 here, whereas both login readers can store a negative cloudUserId.
             EXPECT_EQ(info.cloudUserId, 0);
             EXPECT_EQ(info.regionId, 4);
             EXPECT_EQ(info.spaceQuota, 10737418240LL);
             EXPECT_EQ(info.maxVersions, 8);
             EXPECT_EQ(info.fileCount, 6);
             EXPECT_EQ(info.status, 44);  // the low 8 bits of 300
             EXPECT_EQ(info.perSpaceSwitch, 1);
         }},
        {"declaration",
         R"({"id":"i","appId":"a","clientType":"c","createAt":123,"declaration":"text","needDeclaration":true})",
         [](DATA_BUFFER_STRU& b) {
             DeclarationInfo info;
             ASSERT_EQ(JsonParser::parseDeclarationInfo(b, info), 0);
             EXPECT_EQ(info.id, "i");
             EXPECT_EQ(info.appId, "a");
             EXPECT_EQ(info.clientType, "c");
             EXPECT_EQ(info.createAt, 123);
             EXPECT_EQ(info.declaration, "text");
             // The reply says true, but the declaration reader ignores this member; the login
             // readers are the ones that set it.
             EXPECT_FALSE(info.needDeclaration);
         }},
        {"mail info", R"({"sender":1,"source":"s","ownedBy":2,"nodeId":3,"subject":"j","message":"m"})",
         [](DATA_BUFFER_STRU& b) {
             EmailInfoNode info;
             ASSERT_EQ(JsonParser::parseEmailInfoNode(b, info), 0);
             EXPECT_EQ(info.sender, 1);
             EXPECT_EQ(info.source, "s");
             EXPECT_EQ(info.ownedBy, 2);
             EXPECT_EQ(info.nodeId, 3);
             EXPECT_EQ(info.subject, "j");
             EXPECT_EQ(info.message, "m");
         }},
        {"update",
         R"({"versionInfo":"v","downloadUrl":"u","type":"t","fileName":"f","version":"9","checkCode":"c","forceUpdate":1,"size":-2})",
         [](DATA_BUFFER_STRU& b) {
             // One reply serves both readers: the old structure is checked for version text and
             // address, the new one for the file details, where a size of -2 reads as 0.
             UpdateInfo old;
             UpdateInfoNew info;
             ASSERT_EQ(JsonParser::parseUpdateInfo(b, old), 0);
             ASSERT_EQ(JsonParser::parseUpdateInfoNew(b, info), 0);
             EXPECT_EQ(old.versionInfo, "v");
             EXPECT_EQ(old.downloadUrl, "u");
             EXPECT_EQ(info.type, "t");
             EXPECT_EQ(info.fileName, "f");
             EXPECT_EQ(info.version, "9");
             EXPECT_EQ(info.checkCode, "c");
             EXPECT_EQ(info.forceUpdate, 1);
             EXPECT_EQ(info.size, 0);
         }},
    });
}

TEST(JsonParserAccountTest, SingleMemberReplies) {
    runTable({
        {"msg error without code", R"({"x":1})",
         [](DATA_BUFFER_STRU& b) {
             TwoMsgCheck check;
             // -1 comes back with or without a "code" in the reply, so the result says nothing
             // about it; a caller has to look at check.code.
             EXPECT_EQ(JsonParser::parseMsgErrInfo(b, check), -1);
             EXPECT_EQ(check.code, "");
         }},
        {"msg error with code", R"({"code":"TooFrequent"})",
         [](DATA_BUFFER_STRU& b) {
             TwoMsgCheck check;
             EXPECT_EQ(JsonParser::parseMsgErrInfo(b, check), -1);
             EXPECT_EQ(check.code, "TooFrequent");
         }},
        {"two factor on", R"({"mobile":"1","email":"e","twoFactorsAuthIsOn":true,"mobileIsOpen":"1"})",
         [](DATA_BUFFER_STRU& b) {
             // The two switches use different encodings: twoFactorsAuthIsOn has to be the JSON
             // value true, mobileIsOpen the text "1".
             TwoFactorAuthInfo info;
             ASSERT_EQ(JsonParser::parseTwoFactorAuthInfo(b, info), 0);
             EXPECT_EQ(info.mobile, "1");
             EXPECT_EQ(info.email, "e");
             EXPECT_TRUE(info.twoFactorsAuthIsOn);
             EXPECT_TRUE(info.mobileIsOpen);
         }},
        {"two factor off variants", R"({"mobile":5,"twoFactorsAuthIsOn":"true","mobileIsOpen":"0"})",
         [](DATA_BUFFER_STRU& b) {
             TwoFactorAuthInfo info;
             // A number is not taken as text by this reader, so the 5 leaves the old value, unlike
             // deviceName in the login reply, which turns 7 into "7".
             info.mobile = "kept";
             ASSERT_EQ(JsonParser::parseTwoFactorAuthInfo(b, info), 0);
             EXPECT_EQ(info.mobile, "kept");
             EXPECT_FALSE(info.twoFactorsAuthIsOn);
             EXPECT_FALSE(info.mobileIsOpen);
         }},
        {"mobile open as number", R"({"mobileIsOpen":1})",
         [](DATA_BUFFER_STRU& b) {
             TwoFactorAuthInfo info;
             ASSERT_EQ(JsonParser::parseTwoFactorAuthInfo(b, info), 0);
             EXPECT_FALSE(info.mobileIsOpen);
         }},
        {"sign declaration empty", "{}",
         [](DATA_BUFFER_STRU& b) {
             // Starts as true so that the change is visible: an empty object means not signed.
             bool signedIn = true;
             ASSERT_EQ(JsonParser::parseSignDeclaration(b, signedIn), 0);
             EXPECT_FALSE(signedIn);
         }},
        {"sign declaration true", R"({"isSigned":true})",
         [](DATA_BUFFER_STRU& b) {
             bool signedIn = false;
             ASSERT_EQ(JsonParser::parseSignDeclaration(b, signedIn), 0);
             EXPECT_TRUE(signedIn);
         }},
        {"addresses",
         R"({"loginStatus":"online","url":"wss://p","featurecode":"fc","serverUrl":"https://s"})",
         [](DATA_BUFFER_STRU& b) {
             // server is both input and output: it comes in as the path, and parseServerUrl puts
             // the address from the reply in front of "/api/v2".
             std::string status, listener, code, server = "/api/v2";
             EXPECT_EQ(JsonParser::parseLoginStatus(b, status), 0);
             EXPECT_EQ(JsonParser::parseListenerUrl(b, listener), 0);
             EXPECT_EQ(JsonParser::parseFeatureCode(b, code), 0);
             EXPECT_EQ(JsonParser::parseServerUrl(b, server), 0);
             EXPECT_EQ(status, "online");
             EXPECT_EQ(listener, "wss://p");
             EXPECT_EQ(code, "fc");
             EXPECT_EQ(server, "https://s/api/v2");
         }},
        {"addresses of other types", R"({"loginStatus":1,"url":null,"featurecode":[],"serverUrl":{}})",
         [](DATA_BUFFER_STRU& b) {
             // A number, null, an array and an object in place of a text leave each output as it
             // was; for the server that means the suffix without an address.
             std::string status = "s", listener = "l", code = "c", server = "/suffix";
             JsonParser::parseLoginStatus(b, status);
             JsonParser::parseListenerUrl(b, listener);
             JsonParser::parseFeatureCode(b, code);
             JsonParser::parseServerUrl(b, server);
             EXPECT_EQ(status, "s");
             EXPECT_EQ(listener, "l");
             EXPECT_EQ(code, "c");
             EXPECT_EQ(server, "/suffix");
         }},
    });
}

// Replies with an array at the root: the configuration readers pick entries by "option", while the
// security and region readers add elements to a vector.
TEST(JsonParserAccountTest, ArrayReplies) {
    runTable({
        {"system config",
         R"([{"option":"isMailOpen","value":"1a"},{"option":"isMobileOpen","value":"abc"},{"option":"isAccountOpen","value":7},
             {"option":"other","value":"9"},{"option":"isAdDomainLoginOpen"}])",
         [](DATA_BUFFER_STRU& b) {
             SystemConfigInfo info;
             // The 5s must disappear: "abc" reads as 0, and an entry with no "value" gives 0 as
             // well. Leading digits are enough for a number, so "1a" gives 1.
             info.isMobileOpen = 5;
             info.isAdDomainLoginOpen = 5;
             ASSERT_EQ(JsonParser::parseSystemConfig(b, info), 0);
             EXPECT_EQ(info.isMailOpen, 1);
             EXPECT_EQ(info.isMobileOpen, 0);
             EXPECT_EQ(info.isAccountOpen, 7);  // a number is read as its text
             EXPECT_EQ(info.isAdDomainLoginOpen, 0);
         }},
        {"system config on an object", R"({"option":"isMailOpen","value":"1"})",
         [](DATA_BUFFER_STRU& b) {
             SystemConfigInfo info;
             // The root is an object, so no entry is looked at and the 3 stays, yet the result is
             // 0 and not a failure.
             info.isMailOpen = 3;
             ASSERT_EQ(JsonParser::parseSystemConfig(b, info), 0);
             EXPECT_EQ(info.isMailOpen, 3);
         }},
        {"server config empty", "[]",
         [](DATA_BUFFER_STRU& b) {
             // An empty array is a valid reply: the flags and the count hold the values below
             // after it, and a rule the reply does not name stays as it was.
             ServerSysConfig config;
             config.allowedBackupRule = "a";
             ASSERT_EQ(JsonParser::parseServerSysConfig(b, config), 0);
             EXPECT_TRUE(config.optionFlag1);
             EXPECT_FALSE(config.optionFlag2);
             EXPECT_TRUE(config.complexLinkAccessCode);
             EXPECT_EQ(config.optionCount, 5);
             EXPECT_EQ(config.allowedBackupRule, "a");
         }},
        {"server config rules",
         R"([{"option":"linkAccessKeyRule","value":"Complex"},{"option":"backupAllowedRule","value":"*.doc"},
             {"option":"backupForbiddenRule","value":7}])",
         [](DATA_BUFFER_STRU& b) {
             ServerSysConfig config;
             // An entry that names the rule with a value of the wrong type clears it, which
             // differs from an absent entry, where the old rule stays.
             config.forbiddenBackupRule = "old";
             ASSERT_EQ(JsonParser::parseServerSysConfig(b, config), 0);
             EXPECT_FALSE(config.complexLinkAccessCode);
             EXPECT_EQ(config.allowedBackupRule, "*.doc");
             EXPECT_EQ(config.forbiddenBackupRule, "");
         }},
        {"security levels appended",
         R"([{"id":1,"name":"\u673a\u5bc6","level":"L1","color":"#f00","type":2},{"id":"x"}])",
         [](DATA_BUFFER_STRU& b) {
             // One element beforehand and two calls with two entries each: 1 + 2 + 2 = 5, as
             // nothing is cleared. items[1] is therefore the first one read.
             std::vector<SecurityItem> items(1);
             ASSERT_EQ(JsonParser::parseSecurityInfo(b, items), 0);
             ASSERT_EQ(JsonParser::parseSecurityInfo(b, items), 0);
             ASSERT_EQ(items.size(), 5u);
             EXPECT_EQ(items[1].id, 1);
             EXPECT_EQ(items[1].name, L"\u673a\u5bc6");
             EXPECT_EQ(items[1].level, L"L1");
             EXPECT_EQ(items[1].color, "#f00");
             EXPECT_EQ(items[1].type, 2);
             EXPECT_EQ(items[1].enterpriseId, 0);  // read, so the -1 default never survives
             EXPECT_EQ(items[2].id, 0);
             EXPECT_EQ(items[2].createdUserId, 0);
         }},
        {"regions", R"([{"id":3,"name":"n","description":"d"},5])",
         [](DATA_BUFFER_STRU& b) {
             std::vector<RegionIdInfo> regions;
             ASSERT_EQ(JsonParser::parseRegionInfo(b, regions), 0);
             // The bare 5 still adds a region with id 0, whereas parseAccessNodeList skips entries
             // of that sort.
             ASSERT_EQ(regions.size(), 2u);
             EXPECT_EQ(regions[0].id, 3);
             EXPECT_EQ(regions[0].name, "n");
             EXPECT_EQ(regions[1].id, 0);
         }},
    });
}

// Runs each text of kHostile through the readers; an exception that escapes one of them fails the
// test. Valid JSON of the wrong shape, such as [1,2,3] or null, is not a failure to these readers,
// with parseMsgErrInfo as the exception.
TEST(JsonParserAccountTest, HostileRepliesGiveDefaultsOrKeepOutputs) {
    for (const std::string& text : kHostile) {
        // Cuts the trace to 60 characters, since some texts are 20000 characters long or more.
        SCOPED_TRACE(text.substr(0, 60));
        // The readers below share this buffer, so each has to leave its content unchanged for the
        // next.
        auto b = reply(text);
        // Text that is not JSON at all is a failure; anything else reads as defaults.
        const int want = codectest::unreadable::resultFor(text);
        LoginRespInfo login;
        LoginSSORespInfo sso;
        std::string s;
        VipRespInfo vip;
        StorageUserInfo user;
        DeclarationInfo declaration;
        EmailInfoNode mail;
        UpdateInfo update;
        UpdateInfoNew updateNew;
        TwoMsgCheck check;
        TwoFactorAuthInfo twoFactor;
        bool flag = true;
        SystemConfigInfo system;
        ServerSysConfig server;
        std::vector<SecurityItem> levels;
        std::vector<RegionIdInfo> regions;
        EXPECT_EQ(JsonParser::parseLoginRespInfo(*b, login), want);
        EXPECT_EQ(JsonParser::parseLoginRespInfoEx(*b, login), want);
        EXPECT_EQ(JsonParser::parseLoginSSORespInfo(*b, sso), want);
        EXPECT_EQ(JsonParser::parseQrLoginInfo(*b, s), want);
        EXPECT_EQ(JsonParser::parseVipRespInfo(*b, vip), want);
        EXPECT_EQ(JsonParser::parseCurUserInfo(*b, user), want);
        EXPECT_EQ(JsonParser::parseDeclarationInfo(*b, declaration), want);
        EXPECT_EQ(JsonParser::parseEmailInfoNode(*b, mail), want);
        EXPECT_EQ(JsonParser::parseUpdateInfo(*b, update), want);
        EXPECT_EQ(JsonParser::parseUpdateInfoNew(*b, updateNew), want);
        // The one reader here whose code is not want: it gives -1 for readable replies too.
        EXPECT_EQ(JsonParser::parseMsgErrInfo(*b, check), -1);
        EXPECT_EQ(JsonParser::parseTwoFactorAuthInfo(*b, twoFactor), want);
        EXPECT_EQ(JsonParser::parseSignDeclaration(*b, flag), want);
        EXPECT_EQ(JsonParser::parseLoginStatus(*b, s), want);
        EXPECT_EQ(JsonParser::parseListenerUrl(*b, s), want);
        EXPECT_EQ(JsonParser::parseFeatureCode(*b, s), want);
        EXPECT_EQ(JsonParser::parseServerUrl(*b, s), want);
        EXPECT_EQ(JsonParser::parseSystemConfig(*b, system), want);
        EXPECT_EQ(JsonParser::parseServerSysConfig(*b, server), want);
        EXPECT_EQ(JsonParser::parseSecurityInfo(*b, levels), want);
        EXPECT_EQ(JsonParser::parseRegionInfo(*b, regions), want);
        // A readable reply without a true "isSigned" sets the flag to false, while an unreadable
        // one leaves the initial true.
        EXPECT_EQ(flag, want != 0);
        // Neither an object nor 18446744073709551616, which is 2^64 and too large for 64 bits, may
        // end up as an id.
        EXPECT_EQ(login.userId, 0);
    }
}

}  // namespace
