#pragma once
// Readers of login replies and of the account and server settings.
#include <string>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/LoginInfo.h"

class CLOUDWIRE_API JsonParserAccount {
public:
    // Readers that overwrite every field they read (with its default when the member is missing
    // or of another type); each returns 0.
    static int parseLoginRespInfo(DATA_BUFFER_STRU& reply, LoginRespInfo& info);
    // The reply of the Windows domain login, whose "cloudUserId" and "userId" are swapped.
    static int parseLoginRespInfoEx(DATA_BUFFER_STRU& reply, LoginRespInfo& info);
    // Leaves the record alone unless the reply holds a "clientCookie" object.
    static int parseLoginSSORespInfo(DATA_BUFFER_STRU& reply, LoginSSORespInfo& info);
    static int parseQrLoginInfo(DATA_BUFFER_STRU& reply, std::string& message);
    static int parseVipRespInfo(DATA_BUFFER_STRU& reply, VipRespInfo& info);
    static int parseCurUserInfo(DATA_BUFFER_STRU& reply, StorageUserInfo& info);
    static int parseDeclarationInfo(DATA_BUFFER_STRU& reply, DeclarationInfo& info);
    static int parseEmailInfoNode(DATA_BUFFER_STRU& reply, EmailInfoNode& info);
    static int parseUpdateInfo(DATA_BUFFER_STRU& reply, UpdateInfo& info);
    static int parseUpdateInfoNew(DATA_BUFFER_STRU& reply, UpdateInfoNew& info);

    // Readers of single members: a member of the expected type is stored, otherwise the output
    // keeps its value.
    // The error code of a failed request; always -1.
    static int parseMsgErrInfo(DATA_BUFFER_STRU& reply, TwoMsgCheck& check);
    static int parseTwoFactorAuthInfo(DATA_BUFFER_STRU& reply, TwoFactorAuthInfo& info);
    // signedIn = "isSigned", false when it is missing or not a boolean.
    static int parseSignDeclaration(const DATA_BUFFER_STRU& reply, bool& signedIn);
    static int parseLoginStatus(DATA_BUFFER_STRU& reply, std::string& status);
    static int parseListenerUrl(const DATA_BUFFER_STRU& reply, std::string& address);
    static int parseFeatureCode(const DATA_BUFFER_STRU& reply, std::string& code);
    // address holds a path suffix on entry and the server address followed by it on return.
    static int parseServerUrl(const DATA_BUFFER_STRU& reply, std::string& address);

    // Readers of a top-level array of options or items; lists are appended to.
    static int parseSystemConfig(DATA_BUFFER_STRU& reply, SystemConfigInfo& info);
    static int parseServerSysConfig(const DATA_BUFFER_STRU& reply, ServerSysConfig& config);
    static int parseSecurityInfo(DATA_BUFFER_STRU& reply, std::vector<SecurityItem>& items);
    static int parseRegionInfo(const DATA_BUFFER_STRU& reply, std::vector<RegionIdInfo>& regions);
};
