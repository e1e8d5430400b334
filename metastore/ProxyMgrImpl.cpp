/*
 * Forwards the main program's requests to the core library's managers and to the cache manager,
 * and decides their order. A change goes to the server first and touches the cache only after it
 * succeeded. A listing reads the cache, with a refresh before it on the calling thread or beside
 * it in the background. Operations that receive a context use it for the core managers, while the
 * cache manager is always asked for with the context given at construction. Destruction has a
 * fixed order: the caches, the thumbnail worker, then the log.
 */
#include "metastore/ProxyMgrImpl.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/MsgMgr.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/CacheMgr.h"
#include "metastore/ThumbMgrImpl.h"

namespace {

const char* const kModule = "ProxyMgr";

}  // namespace

// --- The process-wide instance ----------------------------------------------------------------

ProxyMgr* ProxyMgr::instance_ = nullptr;

ProxyMgr::ProxyMgr() {}
ProxyMgr::ProxyMgr(const ProxyMgr&) {}
ProxyMgr& ProxyMgr::operator=(const ProxyMgr&) { return *this; }
ProxyMgr::~ProxyMgr() {}

ProxyMgr* ProxyMgr::getInstance(UserContext* context) {
    // The same lock as the cache manager's, so that the facade and the manager it makes are bound
    // to one context even when two threads ask first.
    std::lock_guard<std::recursive_mutex> guard(CacheMgr::instanceMutex());
    // The instance is made on first use and belongs to whoever deletes it; after that deletion the
    // next call makes a new one, bound to its own argument.
    if (!instance_) instance_ = new (std::nothrow) ProxyMgrImpl(context);
    return instance_;
}

ProxyMgrImpl::ProxyMgrImpl(UserContext* context) : context_(context) {
    const std::string folder = wstringToAnsi(getLocalAppDataPath()) + "\\" + "Zivra" + "\\";
    CLogAssist::InitFileLog(folder + "log4cpp.conf", CLogAssist::OUTPUT_FILE, folder + "Metastore.log");
}

ProxyMgrImpl::~ProxyMgrImpl() {
    // An exception that left a destructor would end the process, so everything that can throw
    // stands inside this block.
    try {
        {
            // The lock covers only the pointer and is released before the caches are deleted, so a
            // thread that needs it is not held up while they close.
            std::lock_guard<std::recursive_mutex> guard(CacheMgr::instanceMutex());
            // The comparison keeps the deletion of some other ProxyMgrImpl object from clearing
            // the shared pointer.
            if (instance_ == this) instance_ = nullptr;
        }
        // The caches' refresh workers and the thumbnail worker use the session's managers: they
        // end here, while the session still exists, never at unload.
        delete CacheMgr::getInstance(context_);
        ThumbMgrImpl::stopInstanceWorker();
        // Comes last, so that the log is still open while the caches and the thumbnail worker shut
        // down.
        CLogAssist::UnInitFileLog();
    } catch (...) {
        // The library is being unloaded: there is nobody left to report to.
    }
    context_ = nullptr;
}

// Uses the facade's own context, not the one a caller passes to an operation. Callers here check
// the result for null before using it.
CacheMgr* ProxyMgrImpl::cache() { return CacheMgr::getInstance(context_); }

// --- Files and folders --------------------------------------------------------------------------

int ProxyMgrImpl::create(UserContext* context, const Path& parent, const std::wstring& name,
                         FILE_DIR_INFO& info, int32_t kind) {
    SyncFileSystemMgr* files = context ? context->getSyncFileSystemMgr() : nullptr;
    if (!files) return resultcode::kFailed;
    // This must run before the cache step: saveCreate() stores info as this call left it.
    const int result = files->create(parent, name, info, kind);
    if (result != 0) return result;
    // The server's result decides what the caller gets. Without a cache manager the call still
    // returns 0, and nothing the cache step does changes that. remove, move and rename follow the
    // same pattern.
    if (CacheMgr* caches = cache()) caches->saveCreate(context, info);
    return 0;
}

int ProxyMgrImpl::remove(UserContext* context, const Path& item, int32_t kind) {
    SyncFileSystemMgr* files = context ? context->getSyncFileSystemMgr() : nullptr;
    if (!files) return resultcode::kFailed;
    const int result = files->remove(item, kind);
    if (result != 0) return result;
    if (CacheMgr* caches = cache()) caches->saveDelete(context, item);
    return 0;
}

int ProxyMgrImpl::move(UserContext* context, const Path& item, const Path& newParent, bool autoRename,
                       int32_t kind) {
    SyncFileSystemMgr* files = context ? context->getSyncFileSystemMgr() : nullptr;
    if (!files) return resultcode::kFailed;
    const int result = files->move(item, newParent, autoRename, kind);
    if (result != 0) return result;
    if (CacheMgr* caches = cache()) caches->saveParent(context, item, newParent);
    return 0;
}

int ProxyMgrImpl::copy(UserContext* context, const Path& item, const Path& targetFolder, bool autoRename,
                       int32_t kind) {
    SyncFileSystemMgr* files = context ? context->getSyncFileSystemMgr() : nullptr;
    if (!files) return resultcode::kFailed;
    // Unlike create, remove, move and rename, this makes no cache entry. A cached listing of the
    // target folder learns of the copy only from a later refresh.
    return files->copy(item, targetFolder, autoRename, kind);
}

int ProxyMgrImpl::rename(UserContext* context, const Path& item, const std::wstring& newName, int32_t kind) {
    SyncFileSystemMgr* files = context ? context->getSyncFileSystemMgr() : nullptr;
    if (!files) return resultcode::kFailed;
    const int result = files->rename(item, newName, kind);
    if (result != 0) return result;
    if (CacheMgr* caches = cache()) caches->saveName(context, item, newName);
    return 0;
}

// --- Folder listings ----------------------------------------------------------------------------

int ProxyMgrImpl::listPage(UserContext* context, const Path& folder, std::list<FILE_DIR_INFO>& out,
                           const PageParam& page, int64_t& total, bool refresh) {
    CacheMgr* caches = cache();
    if (!caches) return resultcode::kFailed;
    // A later page never refreshes: the first page did.
    if (page.offset != 0) return caches->listPage(context, folder.id, out, page, total);
    if (!refresh) {
        // The cache leaves the total as it finds it for a folder it never held.
        total = -1;
        const int result = caches->listPage(context, folder.id, out, page, total);
        // -1 is the mark for "never held". A cached folder without children reports a total of 0,
        // so it counts as held and is answered at once instead of being fetched again on the
        // calling thread.
        if (total != -1) {
            // Started after the page was read: the caller gets the earlier state, and a difference
            // found by the refresh reaches it as a notification.
            caches->flushCache(context, folder, false);
            return result;
        }
    }
    const int result = caches->flushCache(context, folder, true);
    // A failed fetch is passed on without reading the cache, which is how the caller learns that
    // the server has no such folder.
    if (result != 0) return result;
    return caches->listPage(context, folder.id, out, page, total);
}

int ProxyMgrImpl::listFolder(UserContext* context, const Path& folder, std::list<FILE_DIR_INFO>& out) {
    CacheMgr* caches = cache();
    if (!caches) return resultcode::kFailed;
    PageParam every;
    every.offset = 0;
    // A limit of 0 asks for every row. The total is read into a local and dropped, so a folder
    // never cached looks the same to the caller as an empty one.
    every.limit = 0;
    int64_t total = 0;
    return caches->listPage(context, folder.id, out, every, total);
}

int ProxyMgrImpl::flushFileInfo(UserContext* context, const Path& item) {
    CacheMgr* caches = cache();
    return caches ? caches->flushFileInfo(context, item) : resultcode::kFailed;
}

int ProxyMgrImpl::getAllFileId(UserContext* context, const int64_t& folderId, std::set<int64_t>& ids) {
    CacheMgr* caches = cache();
    return caches ? caches->getAllFileId(context, folderId, ids) : resultcode::kFailed;
}

int ProxyMgrImpl::getShareNode(int64_t id, int64_t ownerId, ShareNode& out) {
    CacheMgr* caches = cache();
    return caches ? caches->getShareNode(id, ownerId, out) : resultcode::kFailed;
}

// Takes what follows the last backslash: C:\docs\a.txt gives a.txt. A path without a backslash, or
// one that ends in it, gives an empty name.
std::wstring ProxyMgrImpl::localName(const std::wstring& localPath) {
    const size_t slash = localPath.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : localPath.substr(slash + 1);
}

std::list<FILE_DIR_INFO> ProxyMgrImpl::cachedChildren(UserContext* context, int64_t folderId) {
    std::list<FILE_DIR_INFO> children;
    if (!context) return children;
    PathMgr* paths = context->getPathMgr();
    // Only the folder id is filled in, which is the one field listFolder() reads from the path.
    Path folder = paths ? paths->makePath() : Path();
    folder.id = folderId;
    // The result is ignored: on failure the list stays empty and both callers report no name in
    // common.
    listFolder(context, folder, children);
    return children;
}

bool ProxyMgrImpl::hasSameName(const std::list<std::wstring>& localPaths, UserContext* context,
                               int64_t folderId) {
    for (const FILE_DIR_INFO& child : cachedChildren(context, folderId)) {
        for (const std::wstring& path : localPaths) {
            // The test of the local path comes last, so the file system is asked only for a path
            // whose name already matches a cached folder.
            if (localName(path) == child.name && child.type == 0 && isDirectory(path)) return true;
        }
    }
    return false;
}

int ProxyMgrImpl::countSameName(const std::list<std::wstring>& localPaths, UserContext* context,
                                int64_t folderId) {
    int count = 0;
    for (const FILE_DIR_INFO& child : cachedChildren(context, folderId)) {
        for (const std::wstring& path : localPaths) {
            // Counts matching pairs, not distinct names: D:\a\x.txt and D:\b\x.txt against one
            // cached x.txt give 2.
            if (localName(path) == child.name) ++count;
        }
    }
    return count;
}

// --- Shares and links ---------------------------------------------------------------------------

bool ProxyMgrImpl::isMyShareCacheExist() {
    CacheMgr* caches = cache();
    return caches && caches->isMyShareCacheExist();
}

bool ProxyMgrImpl::isMyShareLinkCacheExist() {
    CacheMgr* caches = cache();
    return caches && caches->isMyShareLinkCacheExist();
}

// The context argument is unused; the cache manager works from the facade's own. In contrast to
// listPage(), a failed refresh is not reported: the list is read from whatever the cache holds.
int ProxyMgrImpl::listReceiveShare(UserContext*, const ShareNodeRef& folder, std::vector<ShareNode>& out,
                                   const PageParam& page, int64_t& total, bool refresh) {
    CacheMgr* caches = cache();
    if (!caches) return resultcode::kFailed;
    // A caller that already holds entries only appends the cached ones.
    if (!out.empty()) return caches->listReceiveShare(folder, out, page, total);
    if (refresh) {
        caches->flushShareCache(folder, true);
        return caches->listReceiveShare(folder, out, page, total);
    }
    // The same -1 mark as in listPage(): if the cache leaves it untouched, the folder was never
    // held and is fetched before a second read.
    total = -1;
    const int result = caches->listReceiveShare(folder, out, page, total);
    if (total != -1) {
        caches->flushShareCache(folder, false);
        return result;
    }
    caches->flushShareCache(folder, true);
    return caches->listReceiveShare(folder, out, page, total);
}

int ProxyMgrImpl::getSharePathRoot(UserContext* context, std::list<std::pair<int64_t, std::wstring>>& path) {
    CacheMgr* caches = cache();
    // Without a cache or a context the path is returned uncut, although the result is 0 as well.
    if (!caches || !context) return 0;
    UserInfoMgr* account = context->getUserInfoMgr();
    const int64_t ownerId = account ? account->getCloudUserId() : -1;
    std::set<int64_t> roots;
    caches->getSharePathRoot(ownerId, roots);
    // The lambda refers to roots itself, so the ids added by the second lookup below count without
    // a new lambda.
    auto known = [&roots](const std::pair<int64_t, std::wstring>& node) {
        return roots.count(node.first) != 0;
    };
    // This also holds for an empty path, which therefore causes a fetch too and comes back empty.
    if (std::none_of(path.begin(), path.end(), known)) {
        // The root list may be older than the share: fetch it once, then look again.
        ShareNodeRef root;
        root.id = 0;
        UserInfoMgr* signedIn = context_ ? context_->getUserInfoMgr() : nullptr;
        root.ownerId = signedIn ? signedIn->getCloudUserId() : -1;
        caches->flushShareCache(root, true);
        // After this, nodes are dropped from the front until one is a known root. The path 1, 5, 9
        // with root 5 becomes 5, 9; with no root in it, it becomes empty. If several nodes are
        // roots, the outermost stays first.
        caches->getSharePathRoot(ownerId, roots);
    }
    while (!path.empty() && !known(path.front())) path.pop_front();
    return 0;
}

int ProxyMgrImpl::getShareFileId(const int64_t& ownerId, const int64_t& folderId, std::set<int64_t>& ids) {
    CacheMgr* caches = cache();
    return caches ? caches->getShareFileId(ownerId, folderId, ids) : resultcode::kFailed;
}

int ProxyMgrImpl::exitShare(int64_t ownerId, int64_t nodeId) {
    // Only the server is told here. The cached list of received shares is not changed by this
    // call.
    ShareResMgr* shares = context_ ? context_->getShareResMgr() : nullptr;
    if (!shares) return resultcode::kFailed;
    // For "user" the core library sends the signed-in user's own id in place of -1.
    return shares->exitShare(ownerId, nodeId, "user", -1);
}

int ProxyMgrImpl::listMyShare(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                              int64_t& total, bool sync) {
    CacheMgr* caches = cache();
    if (!caches) return resultcode::kFailed;
    // Only the first page refreshes, so that paging on does not start a new fetch for every page.
    // With sync the refresh is done before the list is read; without it the page may show the
    // earlier state. listMyLink() works the same way.
    if (page.offset == 0) caches->flushMyShareCache(sync);
    return caches->listMyShare(keyword, out, page, total);
}

int ProxyMgrImpl::listMyLink(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                             int64_t& total, bool sync) {
    CacheMgr* caches = cache();
    if (!caches) return resultcode::kFailed;
    if (page.offset == 0) caches->flushMyLinkCache(sync);
    return caches->listMyLink(keyword, out, page, total);
}

// Removes the entries from the cache only and makes no server call. It returns 0 in every case,
// also without a cache manager.
int ProxyMgrImpl::deleteMyShareRes(const std::list<int64_t>& ids) {
    if (ids.empty()) return 0;
    if (CacheMgr* caches = cache()) caches->deleteMyShareRes(ids);
    return 0;
}

int ProxyMgrImpl::deleteMyLinkRes(const std::list<int64_t>& ids) {
    if (ids.empty()) return 0;
    if (CacheMgr* caches = cache()) caches->deleteMyLinkRes(ids);
    return 0;
}

// --- Users --------------------------------------------------------------------------------------

template <typename User>
int ProxyMgrImpl::listUsers(const std::string& keyword, std::vector<User>& out, bool fromCache) {
    if (fromCache) {
        CacheMgr* caches = cache();
        return caches ? caches->listDomainUsers(keyword, out, kDomainUserLimit) : resultcode::kFailed;
    }
    ShareResMgr* shares = context_ ? context_->getShareResMgr() : nullptr;
    return shares ? shares->listDomainUsers(keyword, out, kDomainUserLimit) : resultcode::kFailed;
}

int ProxyMgrImpl::listDomainUsers(const std::string& keyword, std::vector<SystemUserInfo>& out,
                                  bool fromCache) {
    return listUsers(keyword, out, fromCache);
}

int ProxyMgrImpl::listDomainUsers(const std::string& keyword, std::vector<ShareUserInfo>& out,
                                  bool fromCache) {
    return listUsers(keyword, out, fromCache);
}

int ProxyMgrImpl::addUser(const ShareUserInfo& user) {
    CacheMgr* caches = cache();
    return caches ? caches->addUser(user) : resultcode::kFailed;
}

int ProxyMgrImpl::getCurUserInfo(StorageUserInfo& out) {
    CacheMgr* caches = cache();
    // The cache is asked first. On a miss the account manager answers, and the user is then added
    // to the cache for later calls.
    if (caches && caches->getCurUserInfo(out) == 0) return 0;
    UserInfoMgr* account = context_ ? context_->getUserInfoMgr() : nullptr;
    if (!account) return resultcode::kFailed;
    const int result = account->getCurUserInfo(account->getUserId(), out);
    if (result != 0) return result;
    ShareUserInfo user;
    // The two types name things differently: the description becomes the department, and the cloud
    // user id, not the local one, becomes the id.
    user.department = out.description;
    user.email = out.email;
    user.id = out.cloudUserId;
    user.loginName = out.loginName;
    user.name = out.name;
    if (caches) caches->addUser(user);
    return 0;
}

// --- Messages -----------------------------------------------------------------------------------

int ProxyMgrImpl::getMsg(int64_t id, std::shared_ptr<MsgNode> out) {
    CacheMgr* caches = cache();
    return caches ? caches->getMsg(id, out) : resultcode::kFailed;
}

int ProxyMgrImpl::getMsg(const PageParam& page, std::list<MsgNode>& out, int64_t& total, int status) {
    CacheMgr* caches = cache();
    if (!caches) return resultcode::kFailed;
    std::list<int32_t> ordinary;
    // Both ends are included. Announcements have a type of their own and are read by a separate
    // query, so they do not turn up again among the ordinary messages.
    for (int type = kFirstOrdinaryType; type <= kLastOrdinaryType; ++type) ordinary.push_back(type);
    if (page.offset != 0) return caches->getMsg(page, ordinary, out, total, status);

    PageParam announcements = page;
    announcements.offset = 0;
    announcements.limit = kAnnouncementsOnFirstPage;
    // Appended after any order the caller gave, so the caller's own columns take precedence. The
    // ordinary messages keep the caller's order alone.
    announcements.order.push_back(OrderParam("createdAt", "desc"));
    int64_t announcementTotal = 0;
    // Neither the result nor the count is passed on: the total the caller gets covers ordinary
    // messages only, and a failure here still lets them be listed.
    caches->getMsg(announcements, {kAnnouncementType}, out, announcementTotal, status);

    // The announcements take their places from the page: a limit of 10 leaves 7 for ordinary
    // messages, while a limit of 2 would leave -1 and is raised to 1.
    PageParam rest = page;
    rest.offset = 0;
    // A first page of three or fewer still reads one ordinary message, never all of them; a
    // limit of 0 asks for every row, as it does everywhere.
    if (page.limit > 0) rest.limit = std::max(page.limit - kAnnouncementsOnFirstPage, 1);
    return caches->getMsg(rest, ordinary, out, total, status);
}

int ProxyMgrImpl::updateMsg(int64_t id, MsgStatus status) {
    MsgMgr* messages = context_ ? context_->getMsgMgr() : nullptr;
    const int result = messages ? messages->updateMsg(id, status) : resultcode::kFailed;
    if (result != 0) {
        CLogAssist::WriteLog("ProxyMgrImpl::updateMsg", __LINE__, kModule, loglevel::kError, result, "%s",
                             "updateMsg failed");
        // The caller gets the general failure code; the manager's own code is found only in the
        // log.
        return resultcode::kFailed;
    }
    CacheMgr* caches = cache();
    // The server has already accepted the new status at this point, so a failure returned from
    // here concerns the local cache alone. The same holds for the last step of deleteMsg().
    return caches ? caches->updateMsg(id, status) : resultcode::kFailed;
}

int ProxyMgrImpl::deleteMsg(int64_t id) {
    MsgMgr* messages = context_ ? context_->getMsgMgr() : nullptr;
    // Server first: if it refuses, the cached message stays, and the cache does not lose something
    // the server still has.
    const int result = messages ? messages->deleteMsg(id) : resultcode::kFailed;
    if (result != 0) {
        CLogAssist::WriteLog("ProxyMgrImpl::deleteMsg", __LINE__, kModule, loglevel::kError, result, "%s",
                             "deleteMsg failed");
        return resultcode::kFailed;
    }
    CacheMgr* caches = cache();
    return caches ? caches->deleteMsg(id) : resultcode::kFailed;
}

int64_t ProxyMgrImpl::hasUnRead(const std::list<int32_t>& types) {
    CacheMgr* caches = cache();
    // -1 means there is no cache to ask. It is not zero, so a caller that tests for non-zero has
    // to rule it out first.
    return caches ? caches->hasUnRead(types) : -1;
}
