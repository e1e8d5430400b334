/*
 * Builds a new REST client for each borrowing, owns it in a registry and draws speeds and network
 * state from it. getRestClient registers a client and, for transfers, divides the pooled limit
 * anew; releaseRestClient records the last result and duration, then deletes a plain client or
 * marks a transfer client as released. Released transfer clients remain until speedOf has run for
 * their kind, which is also what removes them. One mutex guards the registry, the counts and the
 * last-call values, and it stays held while settings are copied for a limit and while a
 * notification is queued.
 */
#include "common/session/NetworkMgr.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/Configure.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/CredentialMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "platform/clock/Clock.h"

namespace {

// A last call slower than this makes the network count as slow.
const unsigned int kSlowRequestMs = 50000;

// A code outside this list, 0 included, leaves the verdict to the duration of the last request.
bool meansUnreachable(int code) {
    switch (code) {
        case -2028:  // proxy or host not resolved
        case -2007:  // no connection
        case -2006:
        case -2005:  // timed out
        case -1502:  // HTTP 502
        case resultcode::kNeedSignDeclaration:
        case -1007:  // token refused
            return true;
        default:
            return false;
    }
}

}  // namespace

NetworkMgr::NetworkMgr() = default;
NetworkMgr::~NetworkMgr() = default;

class NetworkMgrImpl : public NetworkMgr {
public:
    explicit NetworkMgrImpl(UserContext* context) : context_(context) {}
    ~NetworkMgrImpl() override = default;

    RestClient* getRestClient(const int& kind) override;
    void releaseRestClient(RestClient* client) override;
    int64_t getUploadSpeed() override;
    int64_t getDownloadSpeed() override;
    int getNetworkState() override;

    void setLastError(int code);
    std::vector<NetworkClientRecord> records();

private:
    struct Entry {
        std::unique_ptr<RestClient> client;
        int kind = RestClient_Plain;
        // Set to 1 when a transfer client is given back: it then no longer counts for the limit
        // but still waits for its last speed query.
        int released = 0;
        uint32_t startTick = 0;
        // The last positive share passed to the client, kept for records().
        int64_t speedLimit = 0;
    };

    // Under the mutex.
    SpeedLimitConfig pooledLimits();
    void spreadLimit(int kind);
    int64_t speedOf(int kind);
    Configure configureCopy();

    UserContext* context_;
    std::map<RestClient*, Entry> clients_;  // ordered by client address; owns the clients
    // Counts uploads not yet released, not registry entries; spreadLimit divides by it, so it must
    // change before each spreadLimit call. downloadCount_ works the same way.
    int uploadCount_ = 0;
    int downloadCount_ = 0;
    int lastErrorCode_ = 0;
    unsigned int lastRequestTime_ = 0;
    std::mutex mutex_;  // taken before the notification queue's lock
};

NetworkMgr* NetworkMgr::create(UserContext* context) { return new (std::nothrow) NetworkMgrImpl(context); }

// Touches none of the state guarded by mutex_, so getRestClient can call it before locking while
// spreadLimit reaches it with the lock held. Without a configure manager the defaults apply.
Configure NetworkMgrImpl::configureCopy() {
    Configure configure;
    if (ConfigureMgr* configureMgr = context_->getConfigureMgr()) configureMgr->copyConfigure(configure);
    return configure;
}

SpeedLimitConfig NetworkMgrImpl::pooledLimits() { return configureCopy().PooledSpeedLimit; }

RestClient* NetworkMgrImpl::getRestClient(const int& kind) {
    TOKEN token;
    if (CredentialMgr* credentials = context_->getCredentialMgr()) token = credentials->getToken();
    auto client = std::make_unique<RestClient>(token, configureCopy());
    RestClient* raw = client.get();

    std::lock_guard<std::mutex> guard(mutex_);
    // The address cannot clash with an older entry, because the registry keeps its clients alive
    // and a live address is not handed out again.
    Entry& entry = clients_[raw];
    entry.client = std::move(client);
    entry.kind = kind;
    entry.startTick = GetTickCount();
    if (kind == RestClient_Upload) {
        ++uploadCount_;
        spreadLimit(kind);
    } else if (kind == RestClient_Download) {
        ++downloadCount_;
        spreadLimit(kind);
    }
    return raw;
}

void NetworkMgrImpl::releaseRestClient(RestClient* client) {
    if (client == nullptr) return;
    // The client is read before the registry is searched, so it must still exist. setLastError
    // takes mutex_ itself and the mutex is not recursive, hence the call outside any guard here.
    setLastError(client->getErrorCode());
    {
        std::lock_guard<std::mutex> guard(mutex_);
        lastRequestTime_ = client->getRequstTime();
    }
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = clients_.find(client);
    if (found == clients_.end()) return;
    Entry& entry = found->second;
    switch (entry.kind) {
        case RestClient_Plain:
            // Destroys the client; the caller's pointer is dead from here on.
            clients_.erase(found);
            break;
        // A transfer client stays registered until the next speed query of its kind, so that
        // its transfer still counts once there.
        case RestClient_Upload:
            // The flag keeps a repeated release from lowering the count twice. Lowering it first
            // lets the remaining uploads take over the freed share.
            if (entry.released == 0) {
                entry.released = 1;
                --uploadCount_;
                spreadLimit(RestClient_Upload);
            }
            break;
        case RestClient_Download:
            if (entry.released == 0) {
                entry.released = 1;
                --downloadCount_;
                spreadLimit(RestClient_Download);
            }
            break;
        default:
            break;
    }
}

void NetworkMgrImpl::setLastError(int code) {
    std::lock_guard<std::mutex> guard(mutex_);
    lastErrorCode_ = code;
    if (code == resultcode::kNeedSignDeclaration) {
        // The notification is queued with mutex_ held, which is sound only because notify appends
        // and returns without waiting for a window.
        if (NotifyMgr* notify = context_->getNotifyMgr()) {
            notify->notify(NotifyMsg(NOTIFY_MSG_SIGN_DECLARATION, L""));
        }
    }
}

// Gives every unreleased client of the kind an equal share: a pool of 900 gives 300 each to three
// clients and 450 each once one is released. The integer division drops any remainder. With pooled
// limits off, clients are left as they are.
void NetworkMgrImpl::spreadLimit(int kind) {
    const SpeedLimitConfig pooled = pooledLimits();
    if (!pooled.UseSpeedLimit) return;
    const int count = kind == RestClient_Upload ? uploadCount_ : downloadCount_;
    // Happens when the last transfer of the kind was released; it also guards the division below.
    if (count == 0) return;
    const int64_t limit =
        (kind == RestClient_Upload ? pooled.MaxUploadSpeed : pooled.MaxDownloadSpeed) / count;
    for (auto& item : clients_) {
        Entry& entry = item.second;
        if (entry.kind != kind || entry.released != 0) continue;
        // The client keeps an earlier limit when this one is 0 or less.
        if (kind == RestClient_Upload) {
            entry.client->setUploadSpeedLimit(limit);
        } else {
            entry.client->setDownloadSpeedLimit(limit);
        }
        if (limit > 0) entry.speedLimit = limit;
    }
}

// Adds up speed times age and divides by the age of the oldest client. A client at 100 for 10000
// ms and one at 200 for 5000 ms give (1000000 + 1000000) / 10000 = 200. It has a side effect:
// released clients of this kind are deleted.
int64_t NetworkMgrImpl::speedOf(int kind) {
    if (clients_.empty()) return 0;
    const uint32_t now = GetTickCount();
    int64_t sum = 0;
    uint32_t oldest = now;
    for (auto it = clients_.begin(); it != clients_.end();) {
        Entry& entry = it->second;
        if (entry.kind != kind) {
            ++it;
            continue;
        }
        // A client started in this very tick has no age to weigh, and one whose start lies above a
        // wrapped tick count would give a false age; both are skipped.
        if (entry.startTick < now) {
            if (entry.startTick < oldest) oldest = entry.startTick;
            const int64_t speed =
                kind == RestClient_Upload ? entry.client->getUploadSpeed() : entry.client->getDownloadSpeed();
            sum += speed * static_cast<int64_t>(now - entry.startTick);
        }
        if (entry.released != 0) {
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
    // No client contributed, so there is no time span to divide by.
    if (oldest == now) return 0;
    return sum / static_cast<int64_t>(now - oldest);
}

int64_t NetworkMgrImpl::getUploadSpeed() {
    std::lock_guard<std::mutex> guard(mutex_);
    return speedOf(RestClient_Upload);
}

int64_t NetworkMgrImpl::getDownloadSpeed() {
    std::lock_guard<std::mutex> guard(mutex_);
    return speedOf(RestClient_Download);
}

int NetworkMgrImpl::getNetworkState() {
    std::lock_guard<std::mutex> guard(mutex_);
    int state = NetworkState_Fine;
    // An unreachable code outranks slowness. The duration must exceed 50000 ms, so exactly 50000
    // still counts as fine.
    if (meansUnreachable(lastErrorCode_)) {
        state = NetworkState_Unreachable;
    } else if (lastRequestTime_ > kSlowRequestMs) {
        state = NetworkState_Slow;
    }
    // Only the code is cleared: a second query without a finished call in between no longer
    // reports unreachable, but a slow duration stays until the next release.
    lastErrorCode_ = 0;
    return state;
}

std::vector<NetworkClientRecord> NetworkMgrImpl::records() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<NetworkClientRecord> out;
    for (const auto& item : clients_) {
        NetworkClientRecord record;
        record.kind = item.second.kind;
        record.released = item.second.released != 0;
        record.speedLimit = item.second.speedLimit;
        out.push_back(record);
    }
    return out;
}

std::vector<NetworkClientRecord> listNetworkClients(NetworkMgr* manager) {
    // A null manager or another implementation makes the cast null and yields an empty list.
    auto* impl = dynamic_cast<NetworkMgrImpl*>(manager);
    return impl != nullptr ? impl->records() : std::vector<NetworkClientRecord>();
}
