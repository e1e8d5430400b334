/*
 * Keeps the two session tokens under one mutex and renews them from the server. Setters and the
 * renewal both write through store, which stamps the entry with the current tick;
 * updateCredentialInfo weighs that stamp plus the lifetime against the clock to decide whether
 * renewal is due. A due renewal copies the refresh token, calls the server with the mutex free,
 * and takes the mutex again to store the reply. The context pointer is borrowed and must stay
 * valid for every renewal.
 */
#include "common/session/CredentialMgr.h"

#include <mutex>
#include <new>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/clock/Clock.h"

namespace {

const char kModule[] = "CredentialMgr";
// Renewal starts this long before the access token runs out.
const uint32_t kRenewAheadMs = 300000;
const uint32_t kMsPerMinute = 60000;

}  // namespace

CredentialMgr::CredentialMgr() = default;
CredentialMgr::~CredentialMgr() = default;

class CredentialMgrImpl : public CredentialMgr {
public:
    explicit CredentialMgrImpl(UserContext* context) : context_(context) {}

    TOKEN getToken() override;
    TOKEN getRefreshToken() override;
    int setToken(const TOKEN& token) override;
    int setRefreshToken(const TOKEN& token) override;
    int updateCredentialInfo() override;

private:
    static void store(TOKEN& target, const std::string& text, int32_t minutes);

    UserContext* context_;
    TOKEN token_;
    TOKEN refreshToken_;
    std::mutex mutex_;  // both tokens, each read and written whole
};

CredentialMgr* CredentialMgr::create(UserContext* context) {
    return new (std::nothrow) CredentialMgrImpl(context);
}

// Does not lock: callers hold mutex_, so that text, lifetime and stamp change together.
void CredentialMgrImpl::store(TOKEN& target, const std::string& text, int32_t minutes) {
    target.token = text;
    target.lifetimeMinutes = minutes;
    target.obtainedTick = GetTickCount();
}

TOKEN CredentialMgrImpl::getToken() {
    std::lock_guard<std::mutex> guard(mutex_);
    return token_;
}

TOKEN CredentialMgrImpl::getRefreshToken() {
    std::lock_guard<std::mutex> guard(mutex_);
    return refreshToken_;
}

int CredentialMgrImpl::setToken(const TOKEN& token) {
    std::lock_guard<std::mutex> guard(mutex_);
    store(token_, token.token, token.lifetimeMinutes);
    return resultcode::kOk;
}

int CredentialMgrImpl::setRefreshToken(const TOKEN& token) {
    std::lock_guard<std::mutex> guard(mutex_);
    store(refreshToken_, token.token, token.lifetimeMinutes);
    return resultcode::kOk;
}

int CredentialMgrImpl::updateCredentialInfo() {
    TOKEN refresh;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // For a token stored at tick 1000000 with 60 minutes, the threshold is 1000000 + 3600000 -
        // 300000 = 4300000: a call at 4299999 returns at once, one at 4300000 renews.
        const uint32_t now = GetTickCount();
        // The tick count wrapped: count the token as stored now.
        if (now < token_.obtainedTick) token_.obtainedTick = now;
        // Wrapping arithmetic, as the tick count itself wraps.
        const uint32_t threshold = token_.obtainedTick +
                                   static_cast<uint32_t>(token_.lifetimeMinutes) * kMsPerMinute -
                                   kRenewAheadMs;
        if (threshold > now) return resultcode::kOk;
        // Copied while still locked, so the request below works on a consistent token even if
        // setRefreshToken runs meanwhile.
        refresh = refreshToken_;
    }

    // The renewal runs without the lock, so readers of the token never wait for the server.
    Configure configure;
    // Without a configure manager the client is built from default settings.
    if (ConfigureMgr* configureMgr = context_->getConfigureMgr()) configureMgr->copyConfigure(configure);
    RestClient client(refresh, configure);
    LoginRespInfo reply;
    const int result = client.refreshToken(reply);
    if (result != 0) {
        CLogAssist::WriteLog("CredentialMgrImpl::updateCredentialInfo", __LINE__, kModule, loglevel::kError,
                             result, "refresh token failed, try to relogin.");
        // mutex_ must be free here: signing in stores new tokens through the setters, and
        // std::mutex cannot be taken twice by one thread.
        UserInfoMgr* account = context_->getUserInfoMgr();
        return account != nullptr ? account->reLogin() : result;
    }

    // Whole minutes, rounded down: a timeout of 3599 gives 59. Both tokens get this same lifetime.
    const int32_t minutes = reply.timeout / 60;
    std::lock_guard<std::mutex> guard(mutex_);
    store(token_, reply.token, minutes);
    store(refreshToken_, reply.refreshToken, minutes);
    return resultcode::kOk;
}
