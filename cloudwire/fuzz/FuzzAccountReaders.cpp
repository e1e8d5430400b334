// Every login and account reader on one arbitrary reply.
#include <string>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/fuzz/FuzzReply.h"

// The libFuzzer entry point, called once per input. Results are ignored: the readers may accept or
// refuse the bytes, and only a crash, a hang or a sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto reply = fuzzreply::make(bytes, size);
    // The data pointer is null when the buffer could not be allocated; the input is then skipped,
    // as there is nothing to read.
    if (reply->data == nullptr) return 0;
    LoginRespInfo login;
    LoginSSORespInfo sso;
    VipRespInfo vip;
    StorageUserInfo user;
    DeclarationInfo declaration;
    EmailInfoNode mail;
    UpdateInfo update;
    UpdateInfoNew updateNew;
    TwoMsgCheck check;
    TwoFactorAuthInfo twoFactor;
    SystemConfigInfo system;
    ServerSysConfig server;
    std::vector<SecurityItem> levels;
    std::vector<RegionIdInfo> regions;
    // Shared by all readers with a string output, so later ones start with whatever earlier ones
    // left in it. The login record is reused in the same way by the two login readers.
    std::string text;
    bool flag = false;
    JsonParser::parseLoginRespInfo(*reply, login);
    JsonParser::parseLoginRespInfoEx(*reply, login);
    JsonParser::parseLoginSSORespInfo(*reply, sso);
    JsonParser::parseQrLoginInfo(*reply, text);
    JsonParser::parseVipRespInfo(*reply, vip);
    JsonParser::parseCurUserInfo(*reply, user);
    JsonParser::parseDeclarationInfo(*reply, declaration);
    JsonParser::parseEmailInfoNode(*reply, mail);
    JsonParser::parseUpdateInfo(*reply, update);
    JsonParser::parseUpdateInfoNew(*reply, updateNew);
    JsonParser::parseMsgErrInfo(*reply, check);
    JsonParser::parseTwoFactorAuthInfo(*reply, twoFactor);
    JsonParser::parseSignDeclaration(*reply, flag);
    JsonParser::parseLoginStatus(*reply, text);
    JsonParser::parseListenerUrl(*reply, text);
    JsonParser::parseFeatureCode(*reply, text);
    JsonParser::parseServerUrl(*reply, text);
    JsonParser::parseSystemConfig(*reply, system);
    JsonParser::parseServerSysConfig(*reply, server);
    JsonParser::parseSecurityInfo(*reply, levels);
    JsonParser::parseRegionInfo(*reply, regions);
    JsonParser::getErrorMessageFromJson(*reply, text);
    // Built from pointer and size because the raw input has no closing zero and may contain zeros.
    // The two lookups below take a string instead of a reply buffer.
    const std::string json(reinterpret_cast<const char*>(bytes), size);
    JsonParser::getInt64FromJson(json, "id");
    JsonParser::getStringFromJson(json, "code");
    return 0;
}
