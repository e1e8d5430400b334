#pragma once
// One session of one owner of cloud data: the signed-in user, one of the user's team spaces, or a
// user whose files are shared with the signed-in user. Every part of the system reaches the
// per-session managers through it: each getter creates its manager on the first request and
// hands out the same one afterwards; the context deletes them when it ends. Callers never delete
// a manager.
//
// A team-space or share-owner context is a clone of the signed-in context: it shares the seven
// session-wide managers (notifications, credentials, REST-client factory, name filter, transfer
// manager, work modes, server tasks) and has its own of everything that depends on the owner.
// Only the registry (UserContextMgr) creates and deletes contexts.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/CommonExport.h"
#include "common/session/UserContextId.h"

class AsyncTaskMgr;
class ConfigureMgr;
class CredentialMgr;
class FavorResMgr;
class FilterMgr;
class GroupResMgr;
class MsgMgr;
class NetworkMgr;
class NodeControlResMgr;
class NotifyMgr;
class PathMgr;
class RestTaskMgr;
class ShareResMgr;
class SyncFileSystemMgr;
class SysConfigureMgr;
class TeamspaceResMgr;
class TrashResMgr;
class UserInfoMgr;
class WorkModeMgr;

class COMMON_API UserContext {
public:
    // Deletes the managers in a fixed order; the session-wide ones only in the context that owns
    // them, after its notify thread has stopped.
    virtual ~UserContext();
    UserContext(const UserContext&) = delete;
    UserContext& operator=(const UserContext&) = delete;

    // Each getter answers its manager, never null unless its creation failed. Racing first
    // requests make one manager. A clone answers the session-wide managers it shares and never
    // makes one of its own.
    UserInfoMgr* getUserInfoMgr();
    CredentialMgr* getCredentialMgr();
    ConfigureMgr* getConfigureMgr();
    SysConfigureMgr* getSysConfigureMgr();
    NetworkMgr* getNetworkMgr();
    PathMgr* getPathMgr();
    SyncFileSystemMgr* getSyncFileSystemMgr();
    ShareResMgr* getShareResMgr();
    NotifyMgr* getNotifyMgr();
    TeamspaceResMgr* getTeamspaceResMgr();
    GroupResMgr* getGroupMgr();
    NodeControlResMgr* getNodeControlMgr();
    MsgMgr* getMsgMgr();
    FilterMgr* getFilterMgr();
    AsyncTaskMgr* getAsyncTaskMgr();
    WorkModeMgr* getWorkmodeMgr();
    RestTaskMgr* getRestTaskMgr();
    FavorResMgr* getFavorResMgr();
    TrashResMgr* getTrashResMgr();

    // Who the context belongs to. Sign-in and the registry write it; the pages, the transfer
    // engine, the path manager and the account manager read it.
    UserContextId id;

private:
    friend class UserContextMgr;
    friend class UserContextMgrImpl;

    explicit UserContext(int64_t constructionId);

    // A new context that shares this one's session-wide managers (made here first when missing)
    // and has its own configuration manager; null when memory runs out.
    UserContext* clone();
    // Makes the seven session-wide managers that are still missing.
    void createSessionManagers();
    // Whether this context deletes the session-wide managers: every context that is not a clone.
    bool ownsSessionManagers() const { return !isClone_; }

    // One slot: the manager pointer, read without a lock once set, and the lock of its creation.
    template <typename T>
    struct Slot {
        std::atomic<T*> manager{nullptr};
        std::mutex creation;
    };
    // The slot's manager, made by make() under the slot's lock when it is missing and the
    // context may make it.
    template <typename T, typename Make>
    T* obtain(Slot<T>& slot, bool mayCreate, Make make);
    // Deletes the slot's manager (exceptions swallowed) and empties the slot.
    template <typename T>
    static void destroy(Slot<T>& slot);

    // The value the context was made with: the main program passes its main window handle, which
    // the notifications go to first. Clones copy it.
    int64_t constructionId_;
    bool isClone_ = false;

    Slot<UserInfoMgr> userInfoMgr_;
    Slot<CredentialMgr> credentialMgr_;
    Slot<ConfigureMgr> configureMgr_;
    Slot<SysConfigureMgr> sysConfigureMgr_;
    Slot<NetworkMgr> networkMgr_;
    Slot<PathMgr> pathMgr_;
    Slot<SyncFileSystemMgr> syncFileSystemMgr_;
    Slot<ShareResMgr> shareResMgr_;
    Slot<NotifyMgr> notifyMgr_;
    Slot<TeamspaceResMgr> teamspaceResMgr_;
    Slot<GroupResMgr> groupResMgr_;
    Slot<NodeControlResMgr> nodeControlResMgr_;
    Slot<MsgMgr> msgMgr_;
    Slot<FilterMgr> filterMgr_;
    Slot<AsyncTaskMgr> asyncTaskMgr_;
    Slot<WorkModeMgr> workModeMgr_;
    Slot<RestTaskMgr> restTaskMgr_;
    Slot<FavorResMgr> favorResMgr_;
    Slot<TrashResMgr> trashResMgr_;
};
