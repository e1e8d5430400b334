/*
 * Signs a context in against the test cloud and keeps the resulting account state. Both signIn and
 * reLogin go through login, which sends the kept name and password, hands the tokens to the
 * context's CredentialMgr and stores the returned ids; only signIn then changes the context's own
 * id and settings. One non-recursive mutex guards the account, ids and display name, so no method
 * may call another locking one while holding it.
 */
#include "common/session/tests/support/TestUserInfoMgr.h"

#include "cloudwire/client/RestClient.h"
#include "common/foundation/ConfigureMgr.h"
#include "common/foundation/Utility.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/CredentialMgr.h"
#include "common/session/NetworkMgr.h"
#include "common/session/UserContext.h"

#ifndef ZIVRA_REAL_UserInfoMgr
UserInfoMgr* UserInfoMgr::create(UserContext* owner) { return new sessiontest::TestUserInfoMgr(owner); }
#endif

namespace sessiontest {

TestUserInfoMgr* testAccountOf(UserContext* context) {
    return context == nullptr ? nullptr : dynamic_cast<TestUserInfoMgr*>(context->getUserInfoMgr());
}

int TestUserInfoMgr::login() {
    std::string name, password;
    {
        // Copied out so that the lock is not held during the network call; getters on other
        // threads need not wait for the server.
        std::lock_guard<std::mutex> guard(mutex_);
        name = loginName_;
        password = password_;
    }
    NetworkMgr* network = owner_->getNetworkMgr();
    CredentialMgr* credentials = owner_->getCredentialMgr();
    if (network == nullptr || credentials == nullptr) return -1;
    RestClient* client = network->getRestClient(RestClient_Plain);
    ConnectionGuarder guard(owner_, client);
    LoginRespInfo info;
    const int result = client->login("", name, password, info, false, "test-device", "test-os", "test-host",
                                     "1.0.0.0", "pc");
    // A failed login leaves the earlier tokens and ids in place.
    if (result != 0) return result;
    TOKEN token;
    token.token = info.token;
    // Whole minutes, rounded down: a timeout of 90 gives 1, and one below 60 gives 0.
    token.lifetimeMinutes = info.timeout / 60;
    credentials->setToken(token);
    // Reuses the same TOKEN, so the refresh token is stored with the access token's lifetime.
    token.token = info.refreshToken;
    credentials->setRefreshToken(token);
    std::lock_guard<std::mutex> lock(mutex_);
    userId_ = info.userId;
    cloudUserId_ = info.cloudUserId;
    enterpriseId_ = info.enterpriseId;
    accountId_ = info.accountId;
    // A negative type keeps the previous value.
    if (info.networkType >= 0) networkType_.store(info.networkType);
    return 0;
}

int TestUserInfoMgr::signIn(const std::string& loginName, const std::string& password) {
    {
        // Kept before the login is tried, so even after a failure reLogin and getUserName use this
        // new account.
        std::lock_guard<std::mutex> guard(mutex_);
        loginName_ = loginName;
        password_ = password;
    }
    const int result = login();
    if (result != 0) return result;
    // Must follow login, which fills in the cloud user id read here.
    owner_->id.id = getCloudUserId();
    owner_->id.parentId = 0;
    owner_->id.type = UserContext_User;
    owner_->id.name.clear();
    if (ConfigureMgr* configure = owner_->getConfigureMgr()) configure->init(owner_->id.id, 0);
    return 0;
}

int TestUserInfoMgr::reLogin() {
    // Counted before the attempt, so failed ones count too.
    ++reLogins_;
    const int result = login();
    lastReLoginResult_.store(result);
    return result;
}

void TestUserInfoMgr::setUserId(int64_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    userId_ = id;
}
void TestUserInfoMgr::setEnterpriseId(int64_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    enterpriseId_ = id;
}
void TestUserInfoMgr::setAccountId(int64_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    accountId_ = id;
}
int64_t TestUserInfoMgr::getEnterpriseId() {
    std::lock_guard<std::mutex> guard(mutex_);
    return enterpriseId_;
}
int64_t TestUserInfoMgr::getAccountId() {
    std::lock_guard<std::mutex> guard(mutex_);
    return accountId_;
}
int64_t TestUserInfoMgr::getUserId() {
    std::lock_guard<std::mutex> guard(mutex_);
    return userId_;
}
int64_t TestUserInfoMgr::getCloudUserId() {
    std::lock_guard<std::mutex> guard(mutex_);
    return cloudUserId_;
}
std::wstring TestUserInfoMgr::getDisplayName() {
    std::lock_guard<std::mutex> guard(mutex_);
    return displayName_;
}
void TestUserInfoMgr::setCloudUserId(int64_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    cloudUserId_ = id;
}
void TestUserInfoMgr::setDisplayName(const std::wstring& name) {
    std::lock_guard<std::mutex> guard(mutex_);
    displayName_ = name;
}
std::wstring TestUserInfoMgr::getUserName() {
    std::lock_guard<std::mutex> guard(mutex_);
    return utf8ToWString(loginName_);
}

}  // namespace sessiontest
