// Sign-in and login state of the account manager: the password and verification-code login, the
// server's domain auto-login, single sign-on, the QR-code login, the two-factor checks, signing in
// again, signing out and opening server pages in the browser.
#include "common/session/UserInfoMgr.h"

#include <boost/thread/locks.hpp>
#include <new>
#include <vector>

#include "cloudwire/client/HttpText.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/CredentialMgr.h"
#include "common/session/NetworkMgr.h"
#include "common/session/ServerPages.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgrImpl.h"
#include "common/session/UserInfoMgrSupport.h"
#include "platform/fs/FileSystem.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/shell/Shell.h"

namespace {

constexpr char kModule[] = "UserInfoMgr";
// Returned by parseAuthenRsp for a login that did succeed: tokens, ids and settings are already
// stored when the caller sees it.
constexpr int kNeedChangePassword = -1017;
// Positive, so the polling window can tell "keep waiting" from the negative error codes.
constexpr int kQrNotSignedIn = 1;
constexpr int kDeviceRefused = -1021;
constexpr int kAddressRefused = -1022;

std::string fn(const char* operation) { return std::string("UserInfoMgrImpl::") + operation; }

// Demanded of the password and domain logins before anything of the reply is stored. A zero or
// negative user id or lifetime, or an empty token, refresh token or login name, makes the whole
// reply invalid.
bool replyComplete(const LoginRespInfo& reply) {
    return reply.cloudUserId > 0 && !reply.token.empty() && !reply.refreshToken.empty() &&
           reply.timeout > 0 && !reply.loginName.empty();
}

}  // namespace

// ---- construction ----

UserInfoMgr::UserInfoMgr() = default;
UserInfoMgr::UserInfoMgr(const UserInfoMgr&) = default;
UserInfoMgr& UserInfoMgr::operator=(const UserInfoMgr&) = default;
UserInfoMgr::~UserInfoMgr() = default;

// Answers null when memory runs out, instead of throwing.
UserInfoMgr* UserInfoMgr::create(UserContext* owner) { return new (std::nothrow) UserInfoMgrImpl(owner); }

UserInfoMgrImpl::UserInfoMgrImpl(UserContext* owner) : owner_(owner) {}

// Signs out at the server only when the context belongs to a signed-in user. Team-space and
// share-owner contexts have account managers of their own, and deleting one of those must not end
// the session they share. A context that never signed in has type 0 and sends nothing either.
UserInfoMgrImpl::~UserInfoMgrImpl() {
    try {
        if (owner_ != nullptr && owner_->id.type == UserContext_User) {
            userinfo::BorrowedClient client(owner_);
            const int result = client ? client->logout() : resultcode::kFailed;
            if (result != 0) {
                CLogAssist::WriteLog("UserInfoMgrImpl::~UserInfoMgrImpl", __LINE__, kModule, loglevel::kError,
                                     result, "login out failed.");
            }
        }
    } catch (...) {
        // A destructor cannot report it; the sign-out failures above are logged where they happen.
    }
}

// ---- shared pieces ----

void splitAccountText(const std::wstring& account, std::wstring& domain, std::wstring& userName) {
    // Both slash directions count as separators. "corp/anna" becomes "corp\anna" and splits into
    // domain "corp" and user "anna".
    const std::wstring copy = replaceAll(account, L"/", L"\\");
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (true) {
        const size_t slash = copy.find(L'\\', start);
        parts.push_back(copy.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start));
        if (slash == std::wstring::npos) break;
        start = slash + 1;
    }
    if (parts.size() == 2) {
        domain = parts[0];
        userName = parts[1];
    } else {
        // With no separator, or more than one, the text is not a domain and a user: "anna" and
        // "a/b/c" both give an empty domain and the whole text as typed, its slashes unconverted.
        domain.clear();
        userName = account;
    }
}

// Answers a copy, so callers can read it without holding on to the live settings. Without an owner
// or a configuration manager it is a default-made Configure.
Configure UserInfoMgrImpl::settings() const {
    Configure copy;
    if (ConfigureMgr* configure = owner_ != nullptr ? owner_->getConfigureMgr() : nullptr) {
        configure->copyConfigure(copy);
    }
    return copy;
}

// The caller holds stateLock_, since the device fields are read here. The result is a separate
// UTF-8 copy, which lets callers release the lock before they send it to the server.
UserInfoMgrImpl::DeviceIdentity UserInfoMgrImpl::deviceIdentityLocked() const {
    DeviceIdentity identity;
    identity.deviceId = wstringToUtf8(deviceId_);
    identity.osVersion = wstringToUtf8(osVersion_);
    identity.deviceName = wstringToUtf8(deviceName_);
    identity.clientVersion = wstringToUtf8(settings().Version);
    return identity;
}

// ---- sign-in ----

int UserInfoMgrImpl::authen(const std::wstring& account, const std::wstring& password, bool codeLogin) {
    // Held for the whole login, the server requests included, so two logins cannot mix their
    // state. The mutex is not recursive: nothing called from here may take it again.
    boost::lock_guard<boost::mutex> lock(stateLock_);
    if (account.empty() || password.empty()) return resultcode::kInvalidArgument;
    // Runs before deviceIdentityLocked, which only copies the device fields.
    int result = getDeviceInfo();
    if (result != 0) return result;

    std::wstring domain, userName;
    splitAccountText(account, domain, userName);
    accountUserName_ = wstringToUtf8(userName);
    accountDomain_ = wstringToUtf8(domain);
    const DeviceIdentity device = deviceIdentityLocked();

    LoginRespInfo reply;
    {
        // The inner block ends the loan of the client before parseAuthenRsp, which may borrow one
        // itself.
        userinfo::BorrowedClient client(owner_);
        if (!client) return resultcode::kFailed;
        result = client->login(accountDomain_, accountUserName_, wstringToUtf8(password), reply, codeLogin,
                               device.deviceId, device.osVersion, device.deviceName, device.clientVersion,
                               userinfo::kDeviceType);
    }
    if (result != 0) {
        CLogAssist::WriteLog(fn("authen"), __LINE__, kModule, loglevel::kError, result, "login failed.");
        return result;
    }
    if (!replyComplete(reply)) {
        CLogAssist::WriteLog(fn("authen"), __LINE__, kModule, loglevel::kError, resultcode::kInvalidArgument,
                             "authen response information is invalid.");
        return resultcode::kInvalidArgument;
    }
    // Must be set before parseAuthenRsp, which writes it to the settings as the user name. It
    // keeps the account as typed, domain included.
    loginName_ = account;
    const std::wstring cipher = protectPassword(password);
    // The reply has passed replyComplete, so the token test in there cannot fail: the result is 0
    // or kNeedChangePassword. In both cases the password and login type are saved below.
    const int stored = parseAuthenRsp(reply, &cipher, 0);
    ConfigureMgr* configureMgr = owner_->getConfigureMgr();
    if (configureMgr == nullptr) return stored != 0 ? stored : resultcode::kFailed;
    Configure* configure = configureMgr->getConfigure();
    configure->PassWord = cipher;
    configure->LoginType = 0;
    const int saved = configureMgr->save();
    // The login's own result goes before the result of saving. With kNeedChangePassword and a good
    // save the caller gets kNeedChangePassword; with 0 and a failed save it gets the save error.
    return stored != 0 ? stored : saved;
}

// Logs in with the names Windows reports, without a password. The steps follow authen, but no
// password or login type is handed to parseAuthenRsp.
int UserInfoMgrImpl::authenDomain() {
    boost::lock_guard<boost::mutex> lock(stateLock_);
    int result = getDeviceInfo();
    if (result != 0) return result;

    wchar_t domainBuffer[260] = {};
    // Both sizes count characters, not bytes, and include room for the closing zero.
    DWORD domainSize = 260;
    // A failed query leaves an empty name and the login goes on with it, so the server decides.
    // The DNS domain is also empty on a computer that has not joined a domain.
    if (!GetComputerNameExW(ComputerNameDnsDomain, domainBuffer, &domainSize)) domainBuffer[0] = 0;
    wchar_t userBuffer[260] = {};
    DWORD userSize = 260;
    if (!GetUserNameW(userBuffer, &userSize)) userBuffer[0] = 0;
    accountDomain_ = wstringToUtf8(domainBuffer);
    accountUserName_ = wstringToUtf8(userBuffer);
    const DeviceIdentity device = deviceIdentityLocked();

    LoginRespInfo reply;
    {
        userinfo::BorrowedClient client(owner_);
        if (!client) return resultcode::kFailed;
        result =
            client->loginDomain(accountDomain_, accountUserName_, reply, device.deviceId, device.osVersion,
                                device.deviceName, device.clientVersion, userinfo::kDeviceType);
    }
    if (result != 0) {
        CLogAssist::WriteLog(fn("authenDomain"), __LINE__, kModule, loglevel::kError, result,
                             "authenDomain failed domain is %s", accountDomain_.c_str());
        CLogAssist::WriteLog(fn("authenDomain"), __LINE__, kModule, loglevel::kError, result,
                             "authenDomain failed username is %s", accountUserName_.c_str());
        return result;
    }
    if (!replyComplete(reply)) {
        CLogAssist::WriteLog(fn("authenDomain"), __LINE__, kModule, loglevel::kError,
                             resultcode::kInvalidArgument, "authen response information is invalid.");
        return resultcode::kInvalidArgument;
    }
    const int stored = parseAuthenRsp(reply);
    ConfigureMgr* configureMgr = owner_->getConfigureMgr();
    const int saved = configureMgr != nullptr ? configureMgr->save() : resultcode::kFailed;
    return stored != 0 ? stored : saved;
}

// Turns a login reply into the signed-in state: tokens, ids, context identity, settings,
// declaration. The callers hold stateLock_. A null cipheredPassword or a negative loginType leaves
// the stored value as it is; the QR-code login passes null because it has no password to keep.
int UserInfoMgrImpl::parseAuthenRsp(LoginRespInfo& reply, const std::wstring* cipheredPassword,
                                    int loginType) {
    // Checked again because the QR-code login comes here without replyComplete. Nothing has been
    // changed yet when this fails.
    if (reply.token.empty() || reply.refreshToken.empty()) {
        CLogAssist::WriteLog(fn("parseAuthenRsp"), __LINE__, kModule, loglevel::kError,
                             resultcode::kInvalidArgument, "authen failed, invalid userId or token.");
        return resultcode::kInvalidArgument;
    }
    // The tokens go first, so the requests below already carry the new one.
    if (CredentialMgr* credentials = owner_->getCredentialMgr()) {
        TOKEN token;
        token.token = reply.token;
        // The reply counts in seconds and TOKEN in minutes: 3600 becomes 60. The refresh token
        // below is stored with the same lifetime.
        token.lifetimeMinutes = reply.timeout / 60;
        credentials->setToken(token);
        token.token = reply.refreshToken;
        credentials->setRefreshToken(token);
    }
    cloudUserId_ = reply.cloudUserId;
    userId_ = reply.userId;
    enterpriseId_ = reply.enterpriseId;
    accountId_ = reply.accountId;
    accessToken_ = reply.token;

    StorageUserInfo user;
    getCurUserInfo(userId_, user);  // a failure leaves the name empty
    displayName_ = utf8ToWString(user.name);

    // This makes the context the signed-in user's. Registry lookups now find it under the cloud
    // user id, and its type makes the destructor sign out. It has to happen before the settings
    // are set up for that user below.
    owner_->id.id = cloudUserId_;
    owner_->id.parentId = 0;
    owner_->id.type = UserContext_User;
    owner_->id.name.clear();
    role_ = utf8ToWString(reply.role);

    if (ConfigureMgr* configureMgr = owner_->getConfigureMgr()) {
        // Both arguments are the same id because this context has no parent; a clone passes its
        // own id and its parent's.
        configureMgr->init(cloudUserId_, cloudUserId_);
        configureMgr->load();
        // The login's values go in after load, because load brings in this user's stored settings
        // and would replace them. The save at the end keeps them.
        Configure* configure = configureMgr->getConfigure();
        configure->UserName = loginName_;
        if (cipheredPassword != nullptr) configure->PassWord = *cipheredPassword;
        if (loginType >= 0) configure->LoginType = loginType;
        configure->DeviceName = deviceName_;
        userinfo::applyServerSpeedLimits(*configure, reply.uploadQos, reply.downloadQos);
        lastAccessTerminal_ = reply.lastAccessTerminal;
        configureMgr->save();
    } else {
        // Without settings the login still counts; only the values that live in the configuration
        // are skipped.
        lastAccessTerminal_ = reply.lastAccessTerminal;
    }

    if (reply.declaration.needDeclaration) {
        DeclarationInfo declaration;
        userinfo::BorrowedClient client(owner_);
        // A declaration that cannot be fetched does not fail the login; declaration_ then keeps
        // its earlier value.
        if (client && client->getDeclaration(userinfo::kDeviceType, declaration) == 0) {
            // The fetched record replaces the one in the reply, so the flag has to be set again by
            // hand.
            declaration.needDeclaration = true;
            declaration_ = declaration;
        }
    }
    if (reply.needChangePassword) {
        CLogAssist::WriteLog(fn("parseAuthenRsp"), __LINE__, kModule, loglevel::kEvent, kNeedChangePassword,
                             "user should change the password.");
        // Leaves before the network type is taken over, so networkType_ keeps its earlier value in
        // this case.
        return kNeedChangePassword;
    }
    networkType_ = reply.networkType;
    CLogAssist::WriteLog(fn("parseAuthenRsp"), __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                         "authenRsp.networkType: %d.", networkType_);
    return 0;
}

// Takes no lock itself: authen locks stateLock_, and holding it here would hang. Login type 1 goes
// to the domain login. Any other type uses the stored user name and password, and authen refuses
// an empty one with kInvalidArgument.
int UserInfoMgrImpl::reLogin() {
    const Configure configure = settings();
    if (configure.LoginType == 1) return domainAuthen();
    return authen(getUserName(), unprotectPassword(configure.PassWord), false);
}

// Asks the server for a single sign-on cookie with the stored account. It changes no login state:
// tokens, ids and settings stay as they are, and the cookie goes only to the caller.
int UserInfoMgrImpl::ssoLogin(LoginSSORespInfo& cookie) {
    const std::wstring user = getUserName();
    const std::wstring password = unprotectPassword(settings().PassWord);
    // Without a stored password, as when nothing was ever saved, no request is sent.
    if (user.empty() || password.empty()) return resultcode::kInvalidArgument;
    DeviceIdentity device;
    {
        // Locked only while the device fields are refreshed and copied, so the server request does
        // not hold up other users of the state.
        boost::lock_guard<boost::mutex> lock(stateLock_);
        const int result = getDeviceInfo();
        if (result != 0) return result;
        device = deviceIdentityLocked();
    }
    std::wstring domain, userName;
    splitAccountText(user, domain, userName);
    userinfo::BorrowedClient client(owner_);
    if (!client) return resultcode::kFailed;
    const int result = client->ssoLogin(wstringToUtf8(domain), wstringToUtf8(userName),
                                        wstringToUtf8(password), cookie, device.deviceId, device.osVersion,
                                        device.deviceName, device.clientVersion, userinfo::kDeviceType);
    if (result != 0)
        CLogAssist::WriteLog(fn("ssoLogin"), __LINE__, kModule, loglevel::kError, result, "login failed.");
    return result;
}

// Tells the server under the lock, so it cannot run in the middle of a login. The local ids and
// the context's type are left alone, which means the destructor still sends its own logout later.
int UserInfoMgrImpl::logout() {
    boost::lock_guard<boost::mutex> lock(stateLock_);
    userinfo::BorrowedClient client(owner_);
    const int result = client ? client->logout() : resultcode::kFailed;
    if (result != 0)
        CLogAssist::WriteLog(fn("logout"), __LINE__, kModule, loglevel::kError, result, "login out failed.");
    return result;
}

int UserInfoMgrImpl::getUrlID(std::wstring& key) {
    userinfo::BorrowedClient client(owner_);
    return client ? client->getUrlID(key) : resultcode::kFailed;
}

// ---- verification codes and QR-code login ----

int UserInfoMgrImpl::getPhoneMsgInfo(const std::wstring& mobile, TwoMsgCheck& check) {
    // The identity is copied under the lock and sent after it is released, the pattern of the
    // QR-code calls too.
    DeviceIdentity device;
    {
        boost::lock_guard<boost::mutex> lock(stateLock_);
        device = deviceIdentityLocked();
    }
    userinfo::BorrowedClient client(owner_);
    if (!client) return resultcode::kFailed;
    return client->getPhoneMsgInfo(mobile, check, device.deviceId, device.osVersion, device.deviceName,
                                   device.clientVersion, userinfo::kDeviceType);
}

// First step of the QR-code login. It is the one that runs getDeviceInfo; getQrScanConfirm and
// getQrLoginuserInfo only copy the device fields, so this call has to come before them. The same
// uuid ties the three together.
int UserInfoMgrImpl::getQrLoginUrl(const std::string& uuid, std::string& url) {
    {
        boost::lock_guard<boost::mutex> lock(stateLock_);
        const int result = getDeviceInfo();
        if (result != 0) return result;
    }
    userinfo::BorrowedClient client(owner_);
    return client ? client->getQrLoginUrl(uuid, url) : resultcode::kFailed;
}

int UserInfoMgrImpl::getQrScanConfirm(const std::string& uuid) {
    DeviceIdentity device;
    {
        boost::lock_guard<boost::mutex> lock(stateLock_);
        device = deviceIdentityLocked();
    }
    userinfo::BorrowedClient client(owner_);
    if (!client) return resultcode::kFailed;
    return client->getQrScanConfirm(uuid, device.deviceId, device.osVersion, device.deviceName,
                                    device.clientVersion, userinfo::kDeviceType);
}

// Asked repeatedly until the login is confirmed on the phone. It answers 0 once signed in,
// kQrNotSignedIn while waiting, and an error code otherwise. The request runs without the lock, so
// polling does not block the other calls; the lock is taken only when there is a reply to store.
int UserInfoMgrImpl::getQrLoginuserInfo(const std::string& uuid) {
    DeviceIdentity device;
    {
        boost::lock_guard<boost::mutex> lock(stateLock_);
        device = deviceIdentityLocked();
    }
    LoginRespInfo reply;
    int result = resultcode::kFailed;
    {
        userinfo::BorrowedClient client(owner_);
        if (client) {
            result =
                client->getQrLoginuserInfo(uuid, reply, device.deviceId, device.osVersion, device.deviceName,
                                           device.clientVersion, userinfo::kDeviceType);
        }
    }
    // The two refusals are final, so they go to the caller unchanged and without a log entry,
    // ahead of the general error handling.
    if (result == kDeviceRefused || result == kAddressRefused) return result;
    // The REST client answers a reply without a token with -1000: not confirmed on the phone yet.
    if (result == resultcode::kInvalidArgument || (result == 0 && reply.token.empty())) return kQrNotSignedIn;
    // A failed request is reported as itself: "not confirmed yet" would keep the window polling a
    // server it cannot reach.
    if (result != 0) {
        CLogAssist::WriteLog(fn("getQrLoginuserInfo"), __LINE__, kModule, loglevel::kError, result,
                             "the QR-code login request failed.");
        return result;
    }

    // Taken a second time, after the request: from here on the shared login state is written, and
    // parseAuthenRsp relies on the lock.
    boost::lock_guard<boost::mutex> lock(stateLock_);
    accountUserName_ = reply.loginName;
    // There is no password to store, so null leaves the saved one alone, and 2 records the QR-code
    // login type.
    const int stored = parseAuthenRsp(reply, nullptr, 2);
    ConfigureMgr* configureMgr = owner_->getConfigureMgr();
    if (configureMgr == nullptr) return stored != 0 ? stored : resultcode::kFailed;
    configureMgr->getConfigure()->LoginType = 2;
    // Unlike authen, a result such as kNeedChangePassword returns before this second save;
    // parseAuthenRsp has already saved the settings by then.
    if (stored != 0) return stored;
    return configureMgr->save();
}

// ---- two-factor checks ----

int UserInfoMgrImpl::getTwoFactorAuth(const std::string& name, TwoFactorAuthInfo& info) {
    // This and the two checks below only pass the question to the server: they touch no member
    // state and take no lock. Without a client they answer kFailed.
    userinfo::BorrowedClient client(owner_);
    return client ? client->getTwoFactorAuth(name, info) : resultcode::kFailed;
}

int UserInfoMgrImpl::checkVerCode(const std::string& mobile, const std::string& email,
                                  const std::string& code, TwoMsgCheck& check) {
    userinfo::BorrowedClient client(owner_);
    return client ? client->checkVerCode(mobile, email, code, check) : resultcode::kFailed;
}

int UserInfoMgrImpl::getCheckMsgCode(const std::string& mobile, const std::string& email,
                                     TwoMsgCheck& check) {
    userinfo::BorrowedClient client(owner_);
    return client ? client->getCheckMsgCode(mobile, email, check) : resultcode::kFailed;
}

// ---- server pages in the browser ----

void UserInfoMgrImpl::OpenIE(const std::wstring& address, int kind) {
    // The kind chooses how the page is authorised: 1 opens the address as given, 2 and 3 add a
    // one-page key, and any other value goes through the remote login with a session cookie.
    const Configure configure = settings();
    const std::wstring base = serverPageRoot(configure);
    std::string page;
    bool viaLocalPage = false;
    if (kind == 1) {
        page = wstringToUtf8(address);
    } else if (kind == 2 || kind == 3) {
        std::wstring key;
        getUrlID(key);  // an empty key still opens the page
        // The key is added with "&", so the address must already contain a query. Encoding keeps a
        // character such as "&" or "=" inside the key from being read as another parameter.
        page = wstringToUtf8(address) + "&key=" + encodeUrlComponent(wstringToUtf8(key));
        if (kind == 3) page += "&from=modifyPwd";
    } else {
        LoginSSORespInfo cookie;
        ssoLogin(cookie);
        // The root and the page name are joined without a separator, so the root has to end with a
        // slash.
        page = wstringToUtf8(base) + "remotelogin?" + userinfo::buildCookieQuery(cookie, address);
        viaLocalPage = true;
    }
    std::wstring argument = utf8ToWString(page);
    if (viaLocalPage) {
        // The session cookie never goes onto a command line, which other users of the computer can
        // read: the browser opens an owner-only page that forwards to the address.
        argument = userinfo::writeForwardingPage(configure, page);
        // Without the forwarding page nothing is opened, since the only other way would put the
        // cookie on the command line.
        if (argument.empty()) {
            CLogAssist::WriteLog(fn("OpenIE"), __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                                 "the forwarding page cannot be written.");
            return;
        }
    }
    // Quoting keeps the address or file path one argument, even when it contains spaces.
    const std::wstring parameters = zplat::quoteCommandLineArgument(argument);
    // Explorer passes the address or file on to the program registered for it. The result is not
    // reported, so a caller cannot tell whether a browser opened.
    ShellExecuteW(nullptr, L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
}
