#pragma once
// The account manager of a context (library-internal): its state record and the operations of the
// interface, defined by family in UserInfoMgr.cpp (sign-in), UserInfoMgrAccount.cpp (account
// information and server switches), UserInfoMgrDevice.cpp (device identity) and
// UserInfoMgrDomain.cpp (Windows-integrated sign-in).
#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <string>

#include "cloudwire/client/RestClient.h"
#include "common/session/UserInfoMgr.h"

class UserInfoMgrImpl : public UserInfoMgr {
public:
    explicit UserInfoMgrImpl(UserContext* owner);
    ~UserInfoMgrImpl() override;

    // ---- sign-in ----
    int authen(const std::wstring& account, const std::wstring& password, bool codeLogin) override;
    int authenDomain() override;
    int allowShare() override;
    int getUrlID(std::wstring& key) override;
    int ssoLogin(LoginSSORespInfo& cookie) override;
    int domainAuthen() override;
    int reLogin() override;
    std::wstring getServerUrl(const _SERVICE_TYPE& service) override;
    void OpenIE(const std::wstring& address, int kind) override;
    int getSystemConfig(SystemConfigInfo& info) override;
    int getUpdateInfoNew(UpdateInfoNew& info) override;
    int logout() override;

    // ---- identity ----
    std::wstring getUserName() override;
    void setUserId(int64_t userId) override;
    void setEnterpriseId(int64_t enterpriseId) override;
    void setAccountId(int64_t accountId) override;
    int64_t getEnterpriseId() override;
    int64_t getAccountId() override;
    int64_t getUserId() override;
    int64_t getCloudUserId() override;
    std::wstring getDisplayName() override;
    void setCloudUserId(int64_t cloudUserId) override;
    void setDisplayName(const std::wstring& name) override;

    // ---- account information ----
    int getCurUserInfo(int64_t userId, StorageUserInfo& info) override;
    LastAccessTerminal getLastAccessTerminal() override;
    DeclarationInfo getDeclarationInfo() override;
    std::wstring getDeviceName() override;
    int getNetworkType() override;
    bool isAdministratorUser() override;
    std::wstring getRole() override;
    int getCompanyLogo(const std::wstring& filePath) override;
    int getUserHeadPortrail(const int64_t& userId, std::wstring filePath) override;
    int getAppUserInfo(int64_t userId, AppUserInfo& info) override;

    // ---- online editing ----
    int getOnlineEditFileType() override;
    std::wstring getOnlinePreviewTypes() override;
    std::wstring getOnlineEditTypes() override;
    bool isOnlineEditType(const std::wstring& extension) override;
    bool isOnlinePreviewType(const std::wstring& extension) override;
    int getOnlineEditSizeMax() override;

    // ---- verification codes and QR-code login ----
    int getPhoneMsgInfo(const std::wstring& mobile, TwoMsgCheck& check) override;
    int getQrLoginUrl(const std::string& uuid, std::string& url) override;
    int getQrScanConfirm(const std::string& uuid) override;
    int getQrLoginuserInfo(const std::string& uuid) override;

    // ---- value-added switches ----
    int getVipFlags(VipRespInfo& flags) override;
    int updateVipInfo() override;
    void setVipFlags(const VipRespInfo& flags) override;
    bool getVipSecretLevel() override;
    bool getVipOnlineEdit() override;

    // ---- two-factor checks ----
    int getTwoFactorAuth(const std::string& name, TwoFactorAuthInfo& info) override;
    int checkVerCode(const std::string& mobile, const std::string& email, const std::string& code,
                     TwoMsgCheck& check) override;
    int getCheckMsgCode(const std::string& mobile, const std::string& email, TwoMsgCheck& check) override;

    // ---- device and terminal ----
    void getTerminalInfo(std::string& deviceId, std::string& deviceType, std::string& osVersion,
                         std::string& deviceName, std::string& clientVersion, std::string& lastDeviceType,
                         std::string& lastDeviceOS, std::string& lastDeviceName, std::string& lastDeviceAgent,
                         std::string& accountUserName, std::string& accountDomain,
                         std::string& lastLoginStatus) override;

    // ---- implementation only ----
    // Returns once no other holder has the state lock.
    int syncState();
    std::wstring getSpareText();

    // Reads the three device values from the device-information library; the caller holds stateLock_.
    int getDeviceInfo();
    // Stores an accepted login reply; the caller holds stateLock_. A login that also records the
    // enciphered password or the login type hands them in, so that the per-user file never holds
    // the new name with the former password.
    int parseAuthenRsp(LoginRespInfo& reply, const std::wstring* cipheredPassword = nullptr,
                       int loginType = -1);

private:
    // The identity every login request sends, copied under the state lock.
    struct DeviceIdentity {
        std::string deviceId;
        std::string osVersion;
        std::string deviceName;
        std::string clientVersion;
    };
    DeviceIdentity deviceIdentityLocked() const;
    // The context's settings, copied.
    Configure settings() const;

    UserContext* owner_;
    std::wstring loginName_;
    std::wstring spareText_;
    int64_t userId_ = 0;
    int64_t cloudUserId_ = 0;
    int64_t enterpriseId_ = 0;
    int64_t accountId_ = 0;
    std::string accessToken_;
    std::wstring displayName_;
    std::wstring deviceId_;
    std::wstring osVersion_;
    std::wstring deviceName_;
    LastAccessTerminal lastAccessTerminal_;
    boost::mutex stateLock_;
    DeclarationInfo declaration_;
    int networkType_ = 0;
    std::wstring previewTypes_;
    std::wstring editTypes_;
    int onlineEditSizeMax_ = 0;
    bool canEdit_ = false;
    std::wstring role_;
    std::string accountUserName_;
    std::string accountDomain_;
    VipRespInfo vipFlags_;
};

// The account text split into domain and user name: "CORP\alice" and "CORP/alice" give CORP and
// alice; any other count of parts gives an empty domain and the text as passed in.
void splitAccountText(const std::wstring& account, std::wstring& domain, std::wstring& userName);
