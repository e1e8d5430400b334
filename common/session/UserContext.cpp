#include "common/session/UserContext.h"

#include <new>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/resources/FavorResMgr.h"
#include "common/resources/GroupResMgr.h"
#include "common/resources/MsgMgr.h"
#include "common/resources/NodeControlResMgr.h"
#include "common/resources/RestTaskMgr.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/resources/TrashResMgr.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/CredentialMgr.h"
#include "common/session/FilterMgr.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/SysConfigureMgr.h"
#include "common/session/UserInfoMgr.h"
#include "common/session/WorkModeMgr.h"
#include "common/transfer/AsyncTaskMgr.h"

namespace {

// Managers whose implementation is built by other parts of the library reach the context through
// weak references to their factories, so that the library links while one of them is not built
// yet; the getter then answers null, as for a failed creation. Each entry goes once its manager
// is part of the library.
static SyncFileSystemMgr* createSyncFileSystemMgr(UserContext*)
    __attribute__((weakref("_ZN17SyncFileSystemMgr6createEP11UserContext")));
static AsyncTaskMgr* createAsyncTaskMgr(UserContext*)
    __attribute__((weakref("_ZN12AsyncTaskMgr6createEP11UserContext")));
static UserInfoMgr* createUserInfoMgr(UserContext*)
    __attribute__((weakref("_ZN11UserInfoMgr6createEP11UserContext")));

template <typename T>
T* callFactory(T* (*factory)(UserContext*), UserContext* context, const char* name) {
    if (factory == nullptr) {
        CLogAssist::WriteLog("UserContext::obtain", __LINE__, "UserContext", loglevel::kError,
                             resultcode::kFailed, "the %s is not part of this build.", name);
        return nullptr;
    }
    return factory(context);
}

}  // namespace

UserContext::UserContext(int64_t constructionId) : constructionId_(constructionId) {}

template <typename T, typename Make>
T* UserContext::obtain(Slot<T>& slot, bool mayCreate, Make make) {
    T* manager = slot.manager.load(std::memory_order_acquire);
    if (manager != nullptr || !mayCreate) return manager;
    // One lock per slot: a manager's creation may ask for its siblings, which take their own locks.
    std::lock_guard<std::mutex> guard(slot.creation);
    manager = slot.manager.load(std::memory_order_relaxed);
    if (manager == nullptr) {
        try {
            manager = make();
        } catch (const std::bad_alloc&) {
            manager = nullptr;
        }
        slot.manager.store(manager, std::memory_order_release);
    }
    return manager;
}

template <typename T>
void UserContext::destroy(Slot<T>& slot) {
    T* manager = slot.manager.exchange(nullptr);
    if (manager == nullptr) return;
    try {
        delete manager;
    } catch (...) {
        // Deletion must always complete; nothing can be done about a manager that fails to end.
    }
}

// ---- managers of the context itself ----

UserInfoMgr* UserContext::getUserInfoMgr() {
    return obtain(userInfoMgr_, true,
                  [this] { return callFactory(createUserInfoMgr, this, "account manager"); });
}

ConfigureMgr* UserContext::getConfigureMgr() {
    return obtain(configureMgr_, true, [this] { return ConfigureMgr::create(this, std::wstring()); });
}

SysConfigureMgr* UserContext::getSysConfigureMgr() {
    return obtain(sysConfigureMgr_, true, [this] { return SysConfigureMgr::create(this); });
}

PathMgr* UserContext::getPathMgr() {
    return obtain(pathMgr_, true, [this] { return PathMgr::create(this); });
}

SyncFileSystemMgr* UserContext::getSyncFileSystemMgr() {
    return obtain(syncFileSystemMgr_, true,
                  [this] { return callFactory(createSyncFileSystemMgr, this, "file-system facade"); });
}

ShareResMgr* UserContext::getShareResMgr() {
    return obtain(shareResMgr_, true,
                  [this] { return ShareResMgr::create(this); });
}

TeamspaceResMgr* UserContext::getTeamspaceResMgr() {
    return obtain(teamspaceResMgr_, true,
                  [this] { return TeamspaceResMgr::create(this); });
}

GroupResMgr* UserContext::getGroupMgr() {
    return obtain(groupResMgr_, true,
                  [this] { return GroupResMgr::create(this); });
}

NodeControlResMgr* UserContext::getNodeControlMgr() {
    return obtain(nodeControlResMgr_, true,
                  [this] { return NodeControlResMgr::create(this); });
}

MsgMgr* UserContext::getMsgMgr() {
    return obtain(msgMgr_, true, [this] { return MsgMgr::create(this); });
}

FavorResMgr* UserContext::getFavorResMgr() {
    return obtain(favorResMgr_, true,
                  [this] { return FavorResMgr::create(this); });
}

TrashResMgr* UserContext::getTrashResMgr() {
    return obtain(trashResMgr_, true,
                  [this] { return TrashResMgr::create(this); });
}

// ---- session-wide managers: made by the context that owns them, shared by its clones ----

CredentialMgr* UserContext::getCredentialMgr() {
    return obtain(credentialMgr_, ownsSessionManagers(), [this] { return CredentialMgr::create(this); });
}

NetworkMgr* UserContext::getNetworkMgr() {
    return obtain(networkMgr_, ownsSessionManagers(), [this] { return NetworkMgr::create(this); });
}

NotifyMgr* UserContext::getNotifyMgr() {
    return obtain(notifyMgr_, ownsSessionManagers(),
                  [this] { return createNotifyMgr(this, constructionId_); });
}

FilterMgr* UserContext::getFilterMgr() {
    return obtain(filterMgr_, ownsSessionManagers(), [this] { return FilterMgr::create(this); });
}

AsyncTaskMgr* UserContext::getAsyncTaskMgr() {
    return obtain(asyncTaskMgr_, ownsSessionManagers(),
                  [this] { return callFactory(createAsyncTaskMgr, this, "transfer manager"); });
}

WorkModeMgr* UserContext::getWorkmodeMgr() {
    return obtain(workModeMgr_, ownsSessionManagers(), [this] { return WorkModeMgr::create(this); });
}

RestTaskMgr* UserContext::getRestTaskMgr() {
    return obtain(restTaskMgr_, ownsSessionManagers(),
                  [this] { return RestTaskMgr::create(this); });
}

void UserContext::createSessionManagers() {
    getNotifyMgr();
    getCredentialMgr();
    getNetworkMgr();
    getFilterMgr();
    getAsyncTaskMgr();
    getWorkmodeMgr();
    getRestTaskMgr();
}

UserContext* UserContext::clone() {
    // A clone must never make a session-wide manager of its own (a second transfer manager or
    // notify thread that nobody deletes), so they all exist before they are shared.
    if (ownsSessionManagers()) createSessionManagers();
    UserContext* copy = new (std::nothrow) UserContext(constructionId_);
    if (copy == nullptr) return nullptr;
    copy->isClone_ = true;
    copy->notifyMgr_.manager.store(notifyMgr_.manager.load());
    copy->credentialMgr_.manager.store(credentialMgr_.manager.load());
    copy->networkMgr_.manager.store(networkMgr_.manager.load());
    copy->filterMgr_.manager.store(filterMgr_.manager.load());
    copy->asyncTaskMgr_.manager.store(asyncTaskMgr_.manager.load());
    copy->workModeMgr_.manager.store(workModeMgr_.manager.load());
    copy->restTaskMgr_.manager.store(restTaskMgr_.manager.load());
    ConfigureMgr* configure = copy->getConfigureMgr();
    // Without a per-user file yet this fails; the caller points it at the clone's own file next.
    if (configure != nullptr) configure->load();
    return copy;
}

UserContext::~UserContext() {
    const bool owner = ownsSessionManagers();
    if (owner) {
        // The notify thread ends before anything it could reach is deleted.
        NotifyMgr* notify = notifyMgr_.manager.load();
        if (notify != nullptr) {
            try {
                notify->stop();
            } catch (...) {
                // The context goes in any case; a notify thread that failed to stop has ended by throwing.
            }
        }
        destroy(workModeMgr_);
        destroy(asyncTaskMgr_);
    }
    // The trash manager's workers borrow clients and post notifications until it has joined them.
    destroy(trashResMgr_);
    destroy(teamspaceResMgr_);
    destroy(groupResMgr_);
    destroy(nodeControlResMgr_);
    destroy(shareResMgr_);
    destroy(msgMgr_);
    destroy(syncFileSystemMgr_);
    destroy(pathMgr_);
    if (owner) destroy(restTaskMgr_);
    // Signing out on the server needs the network and credential managers, deleted after it.
    destroy(userInfoMgr_);
    if (owner) {
        destroy(networkMgr_);
        destroy(credentialMgr_);
    }
    destroy(configureMgr_);
    destroy(sysConfigureMgr_);
    if (owner) {
        destroy(notifyMgr_);
        destroy(filterMgr_);
    }
    destroy(favorResMgr_);
}
