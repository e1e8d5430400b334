#pragma once
// The account manager the session tests use until the real one is part of the library: it signs
// in with a password against the test cloud and signs in again with the same account, as the
// real manager does, and keeps the ids and name the registry gives it. What a test needs to
// steer or observe is public.
#include <atomic>
#include <mutex>
#include <string>

#include "common/session/UserInfoMgr.h"

namespace sessiontest {

class TestUserInfoMgr : public UserInfoMgr {
public:
    explicit TestUserInfoMgr(UserContext* owner) : owner_(owner) {}

    // A password sign-in of the owner context: stores both tokens, makes the context the
    // signed-in user's (own id = cloud user id, type 1) and points its settings at the user's
    // file. 0 or the login's result code.
    int signIn(const std::string& loginName, const std::string& password);

    // Counted; signs in again with the account of the last signIn.
    int reLogin() override;
    int reLoginCount() const { return reLogins_.load(); }
    int lastReLoginResult() const { return lastReLoginResult_.load(); }

    void setNetworkType(int type) { networkType_.store(type); }
    int getNetworkType() override { return networkType_.load(); }

    void setUserId(int64_t id) override;
    void setEnterpriseId(int64_t id) override;
    void setAccountId(int64_t id) override;
    int64_t getEnterpriseId() override;
    int64_t getAccountId() override;
    int64_t getUserId() override;
    int64_t getCloudUserId() override;
    std::wstring getDisplayName() override;
    void setCloudUserId(int64_t id) override;
    void setDisplayName(const std::wstring& name) override;
    std::wstring getUserName() override;

    // Not used by the session: they answer "not supported" (-4) or an empty value.
    int authen(const std::wstring&, const std::wstring&, bool) override { return -4; }
    int authenDomain() override { return -4; }
    int allowShare() override { return -4; }
    int getUrlID(std::wstring&) override { return -4; }
    int ssoLogin(LoginSSORespInfo&) override { return -4; }
    int domainAuthen() override { return -4; }
    std::wstring getServerUrl(const _SERVICE_TYPE&) override { return std::wstring(); }
    void OpenIE(const std::wstring&, int) override {}
    int getSystemConfig(SystemConfigInfo&) override { return -4; }
    int getUpdateInfoNew(UpdateInfoNew&) override { return -4; }
    int logout() override { return -4; }
    int getCurUserInfo(int64_t, StorageUserInfo&) override { return -4; }
    LastAccessTerminal getLastAccessTerminal() override { return LastAccessTerminal(); }
    DeclarationInfo getDeclarationInfo() override { return DeclarationInfo(); }
    std::wstring getDeviceName() override { return std::wstring(); }
    bool isAdministratorUser() override { return false; }
    std::wstring getRole() override { return std::wstring(); }
    int getCompanyLogo(const std::wstring&) override { return -4; }
    int getUserHeadPortrail(const int64_t&, std::wstring) override { return -4; }
    int getAppUserInfo(int64_t, AppUserInfo&) override { return -4; }
    int getOnlineEditFileType() override { return -4; }
    std::wstring getOnlinePreviewTypes() override { return std::wstring(); }
    std::wstring getOnlineEditTypes() override { return std::wstring(); }
    bool isOnlineEditType(const std::wstring&) override { return false; }
    bool isOnlinePreviewType(const std::wstring&) override { return false; }
    int getOnlineEditSizeMax() override { return 0; }
    int getPhoneMsgInfo(const std::wstring&, TwoMsgCheck&) override { return -4; }
    int getQrLoginUrl(const std::string&, std::string&) override { return -4; }
    int getQrScanConfirm(const std::string&) override { return -4; }
    int getQrLoginuserInfo(const std::string&) override { return -4; }
    int getVipFlags(VipRespInfo&) override { return -4; }
    int updateVipInfo() override { return -4; }
    void setVipFlags(const VipRespInfo&) override {}
    bool getVipSecretLevel() override { return false; }
    bool getVipOnlineEdit() override { return false; }
    int getTwoFactorAuth(const std::string&, TwoFactorAuthInfo&) override { return -4; }
    int checkVerCode(const std::string&, const std::string&, const std::string&, TwoMsgCheck&) override {
        return -4;
    }
    int getCheckMsgCode(const std::string&, const std::string&, TwoMsgCheck&) override { return -4; }
    void getTerminalInfo(std::string&, std::string&, std::string&, std::string&, std::string&, std::string&,
                         std::string&, std::string&, std::string&, std::string&, std::string&,
                         std::string&) override {}

private:
    // One login with the kept account; stores the tokens.
    int login();

    UserContext* owner_;
    std::mutex mutex_;
    std::string loginName_;
    std::string password_;
    int64_t userId_ = 0;
    int64_t cloudUserId_ = 0;
    int64_t enterpriseId_ = 0;
    int64_t accountId_ = 0;
    std::wstring displayName_;
    std::atomic<int> networkType_{0};
    std::atomic<int> reLogins_{0};
    std::atomic<int> lastReLoginResult_{0};
};

// The test manager of a context (null when the context has another kind).
TestUserInfoMgr* testAccountOf(UserContext* context);

}  // namespace sessiontest
