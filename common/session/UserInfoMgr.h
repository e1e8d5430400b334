#pragma once
// The account manager of one user context: signs the user in by each supported method, keeps
// what the accepted login reply says about the user and answers the account questions of the
// rest of the system. Every context owns one; only the signed-in user's context signs in, a
// team-space or share-owner context holds just the ids and name the registry gives it.
//
// The operations are in their slot order; int results are 0 or a shared result code.
#include <cstdint>
#include <string>

#include "cloudwire/model/LoginInfo.h"
#include "common/CommonExport.h"

enum _SERVICE_TYPE : int;
struct AppUserInfo;
class UserContext;

class COMMON_API UserInfoMgr {
public:
    UserInfoMgr();
    UserInfoMgr(const UserInfoMgr& other);
    UserInfoMgr& operator=(const UserInfoMgr& other);
    // Signs out on the server first when the owner is the signed-in user's context.
    virtual ~UserInfoMgr();

    // The manager of the context; null when memory runs out.
    static UserInfoMgr* create(UserContext* owner);

    // ---- sign-in ----
    virtual int authen(const std::wstring& account, const std::wstring& password, bool codeLogin) = 0;
    virtual int authenDomain() = 0;
    virtual int allowShare() = 0;
    virtual int getUrlID(std::wstring& key) = 0;
    virtual int ssoLogin(LoginSSORespInfo& cookie) = 0;
    virtual int domainAuthen() = 0;
    // Signs in again with what the last login used; called when the token cannot be renewed.
    virtual int reLogin() = 0;
    virtual std::wstring getServerUrl(const _SERVICE_TYPE& service) = 0;
    virtual void OpenIE(const std::wstring& address, int kind) = 0;
    virtual int getSystemConfig(SystemConfigInfo& info) = 0;
    virtual int getUpdateInfoNew(UpdateInfoNew& info) = 0;
    virtual int logout() = 0;

    // ---- identity ----
    virtual std::wstring getUserName() = 0;
    virtual void setUserId(int64_t userId) = 0;
    virtual void setEnterpriseId(int64_t enterpriseId) = 0;
    virtual void setAccountId(int64_t accountId) = 0;
    virtual int64_t getEnterpriseId() = 0;
    virtual int64_t getAccountId() = 0;
    virtual int64_t getUserId() = 0;
    virtual int64_t getCloudUserId() = 0;
    virtual std::wstring getDisplayName() = 0;
    virtual void setCloudUserId(int64_t cloudUserId) = 0;
    virtual void setDisplayName(const std::wstring& name) = 0;

    // ---- account information ----
    virtual int getCurUserInfo(int64_t userId, StorageUserInfo& info) = 0;
    virtual LastAccessTerminal getLastAccessTerminal() = 0;
    virtual DeclarationInfo getDeclarationInfo() = 0;
    virtual std::wstring getDeviceName() = 0;
    virtual int getNetworkType() = 0;
    virtual bool isAdministratorUser() = 0;
    virtual std::wstring getRole() = 0;
    virtual int getCompanyLogo(const std::wstring& filePath) = 0;
    virtual int getUserHeadPortrail(const int64_t& userId, std::wstring filePath) = 0;
    virtual int getAppUserInfo(int64_t userId, AppUserInfo& info) = 0;

    // ---- online editing ----
    virtual int getOnlineEditFileType() = 0;
    virtual std::wstring getOnlinePreviewTypes() = 0;
    virtual std::wstring getOnlineEditTypes() = 0;
    virtual bool isOnlineEditType(const std::wstring& extension) = 0;
    virtual bool isOnlinePreviewType(const std::wstring& extension) = 0;
    virtual int getOnlineEditSizeMax() = 0;

    // ---- verification codes and QR-code login ----
    virtual int getPhoneMsgInfo(const std::wstring& mobile, TwoMsgCheck& check) = 0;
    virtual int getQrLoginUrl(const std::string& uuid, std::string& url) = 0;
    virtual int getQrScanConfirm(const std::string& uuid) = 0;
    virtual int getQrLoginuserInfo(const std::string& uuid) = 0;

    // ---- value-added switches ----
    virtual int getVipFlags(VipRespInfo& flags) = 0;
    virtual int updateVipInfo() = 0;
    virtual void setVipFlags(const VipRespInfo& flags) = 0;
    virtual bool getVipSecretLevel() = 0;
    virtual bool getVipOnlineEdit() = 0;

    // ---- two-factor checks ----
    virtual int getTwoFactorAuth(const std::string& name, TwoFactorAuthInfo& info) = 0;
    virtual int checkVerCode(const std::string& mobile, const std::string& email, const std::string& code,
                             TwoMsgCheck& check) = 0;
    virtual int getCheckMsgCode(const std::string& mobile, const std::string& email, TwoMsgCheck& check) = 0;

    // ---- device and terminal ----
    // Device id, "pc", OS version, device name, client version, the previous terminal's type, OS,
    // name and agent, the last login's user name and domain, the previous terminal's login status.
    virtual void getTerminalInfo(std::string& deviceId, std::string& deviceType, std::string& osVersion,
                                 std::string& deviceName, std::string& clientVersion,
                                 std::string& lastDeviceType, std::string& lastDeviceOS,
                                 std::string& lastDeviceName, std::string& lastDeviceAgent,
                                 std::string& accountUserName, std::string& accountDomain,
                                 std::string& lastLoginStatus) = 0;
};
