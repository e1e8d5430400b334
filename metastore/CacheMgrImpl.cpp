/*
 * Each public method follows one path: a getter finds or makes the cache concerned, the call is
 * passed on unchanged, and a null cache becomes an error result instead. Metadata caches are kept
 * in a map by the id of the context named in the call, while received shares, own shares, users
 * and messages have one cache each, tied to the bound context. One recursive mutex guards the
 * instance pointer and the making of caches, but not the calls into them. Deleting the manager
 * deletes the caches, so no call may still be running by then.
 */
#include "metastore/CacheMgrImpl.h"

#include <new>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "metastore/CacheMetaData.h"
#include "metastore/CacheMsgInfoImpl.h"
#include "metastore/CacheMyShareImpl.h"
#include "metastore/CacheReceiveShareImpl.h"
#include "metastore/CacheUserInfoImpl.h"

namespace {

const char* const kModule = "CacheMgr";

// Read and written under instanceMutex() only. getInstance sets it and the destructor clears it.
CacheMgr* instance = nullptr;

// Turns a null cache into a result: missing("saveName") logs "CacheMgrImpl::saveName" and returns
// -1. The logged position is that of this function for every caller, so the operation name alone
// tells callers apart, and the two getMsg overloads look the same in the log.
int missing(const char* operation) {
    CLogAssist::WriteLog(std::string("CacheMgrImpl::") + operation, __LINE__, kModule, loglevel::kError,
                         resultcode::kFailed, "%s", "pCache is null");
    return resultcode::kFailed;
}

}  // namespace

// --- Instance -------------------------------------------------------------------------------------

std::recursive_mutex& CacheMgr::instanceMutex() {
    // A local static is built on the first call, and the language makes that safe between threads,
    // so the mutex is ready even for a caller that runs during static initialisation.
    static std::recursive_mutex mutex;
    return mutex;
}

CacheMgr* CacheMgr::getInstance(UserContext* context) {
    std::lock_guard<std::recursive_mutex> guard(instanceMutex());
    // The test and the creation share one lock, so two threads cannot make two managers. A null
    // context on the first call is kept as well: the getters then return null until this instance
    // is deleted and another is made.
    if (!instance) instance = new (std::nothrow) CacheMgrImpl(context);
    return instance;
}

// Only records the context. A null cache pointer means "not made yet", so no database is touched
// until a call needs one.
CacheMgrImpl::CacheMgrImpl(UserContext* context)
    : context_(context), receiveShare_(nullptr), myShare_(nullptr), userInfo_(nullptr), msgInfo_(nullptr) {}

CacheMgrImpl::~CacheMgrImpl() {
    {
        // The lock covers just the clearing of the pointer. Deleting a metadata cache waits for
        // its worker thread, and holding the lock through that wait would deadlock with a worker
        // that needed it.
        std::lock_guard<std::recursive_mutex> guard(instanceMutex());
        // From here on getInstance makes a new manager instead of returning this half-destroyed
        // one. The comparison leaves the pointer alone when it already names another manager.
        if (instance == this) instance = nullptr;
    }
    try {
        // The metadata caches go first because they use user names and the my-shares cache:
        // userInfo_ and myShare_ must last until the metadata workers have ended.
        for (auto& entry : metaData_) {
            delete entry.second;
            entry.second = nullptr;
        }
        delete receiveShare_;
        receiveShare_ = nullptr;
        delete myShare_;
        myShare_ = nullptr;
        delete userInfo_;
        userInfo_ = nullptr;
        delete msgInfo_;
        msgInfo_ = nullptr;
    } catch (...) {
        // Each cache logs its own failures when it closes; a destructor cannot report more.
    }
    context_ = nullptr;
    metaData_.clear();
}

// Builds the folder from the data path and both ids of the context: with D:\Data, parentId 7 and
// id 42 it gives D:\Data\7\42. Without a configuration manager the path starts with whatever a new
// Configure holds. The context must not be null, which the callers check first.
std::wstring CacheMgrImpl::userFolder(UserContext* context) {
    Configure settings;
    ConfigureMgr* configure = context->getConfigureMgr();
    if (configure) configure->copyConfigure(settings);
    return settings.UserDataPath + L"\\" + std::to_wstring(context->id.parentId) + L"\\" +
           std::to_wstring(context->id.id);
}

// --- Caches ---------------------------------------------------------------------------------------

CacheMetaData* CacheMgrImpl::getCacheMetaData(UserContext* context) {
    // Both contexts are needed: the named one gives the key and the folder, the bound one is what
    // the cache works with. If the bound user is 42, a call for 42 makes a cache of own files and
    // a call for 57 one of another owner's files.
    if (!context || !context_) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(instanceMutex());
    // The key is id.id alone. parentId shapes the folder only when the cache is made, so a later
    // context with the same id gets the existing cache whatever its parentId.
    auto found = metaData_.find(context->id.id);
    if (found != metaData_.end()) return found->second;
    // Every owner's cache works through the signed-in user's context; only its folder and its
    // owner kind come from the context named.
    CacheMetaData* cache = CacheMetaData::create(context_, userFolder(context), context->id.id == context_->id.id);
    // A null is not stored, so the next call tries the creation again. A stored cache stays until
    // the manager is deleted.
    if (cache) metaData_[context->id.id] = cache;
    return cache;
}

// Unlike the metadata caches there is one for all owners, in the bound user's folder. An ownerId
// given to the share methods is passed on to it and does not choose a cache.
CacheReceiveShare* CacheMgrImpl::getCacheReceiveShare() {
    if (!context_) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(instanceMutex());
    if (!receiveShare_) receiveShare_ = CacheReceiveShareImpl::create(context_, userFolder(context_));
    return receiveShare_;
}

CacheMyShare* CacheMgrImpl::getCacheMyShare() {
    if (!context_) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(instanceMutex());
    // Shares and links live in this one object, so the first call for either makes the cache for
    // both.
    if (!myShare_) myShare_ = CacheMyShareImpl::create(context_, userFolder(context_));
    return myShare_;
}

CacheUserInfo* CacheMgrImpl::getCacheUserInfo() {
    if (!context_) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(instanceMutex());
    // With nothrow, running out of memory for the object gives null, which callers handle as a
    // missing cache, and the next call tries again.
    if (!userInfo_) userInfo_ = new (std::nothrow) CacheUserInfoImpl(context_, userFolder(context_));
    return userInfo_;
}

CacheMsgInfo* CacheMgrImpl::getCacheMsgInfo() {
    if (!context_) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(instanceMutex());
    if (!msgInfo_) msgInfo_ = new (std::nothrow) CacheMsgInfoImpl(context_, userFolder(context_));
    return msgInfo_;
}

// --- Metadata -------------------------------------------------------------------------------------

int CacheMgrImpl::listPage(UserContext* context, int64_t folderId, std::list<FILE_DIR_INFO>& out,
                           const PageParam& page, int64_t& total) {
    // The getter has released the lock when it returns, so a slow call into one cache does not
    // hold up the making of another. When the cache is missing, out and total stay as the caller
    // passed them.
    CacheMetaData* cache = getCacheMetaData(context);
    return cache ? cache->listPage(folderId, out, page, total) : missing("listPage");
}

int CacheMgrImpl::flushFileInfo(UserContext* context, const Path& item) {
    CacheMetaData* cache = getCacheMetaData(context);
    return cache ? cache->flushFileInfo(item) : missing("flushFileInfo");
}

int CacheMgrImpl::getAllFileId(UserContext* context, const int64_t& folderId, std::set<int64_t>& ids) {
    CacheMetaData* cache = getCacheMetaData(context);
    return cache ? cache->getAllFileId(folderId, ids) : missing("getAllFileId");
}

int CacheMgrImpl::flushCache(UserContext* context, const Path& folder, bool sync) {
    CacheMetaData* cache = getCacheMetaData(context);
    // Without sync, 0 means only that the refresh was accepted: its outcome comes later as a
    // notification, not through this result.
    return cache ? cache->flushCache(folder, sync) : missing("flushCache");
}

int CacheMgrImpl::saveName(UserContext* context, const Path& item, const std::wstring& name) {
    CacheMetaData* cache = getCacheMetaData(context);
    return cache ? cache->saveName(item, name) : missing("saveName");
}

int CacheMgrImpl::saveParent(UserContext* context, const Path& item, const Path& newParent) {
    CacheMetaData* cache = getCacheMetaData(context);
    return cache ? cache->saveParent(item, newParent) : missing("saveParent");
}

int CacheMgrImpl::saveDelete(UserContext* context, const Path& item) {
    CacheMetaData* cache = getCacheMetaData(context);
    return cache ? cache->saveDelete(item) : missing("saveDelete");
}

int CacheMgrImpl::saveCreate(UserContext* context, const FILE_DIR_INFO& info) {
    CacheMetaData* cache = getCacheMetaData(context);
    // Reading context here needs no check of its own, since a null context has already given a
    // null cache. The owner passed is the named context's, which may differ from the signed-in
    // user.
    return cache ? cache->saveCreate(context->id.id, info) : missing("saveCreate");
}

// --- My shares and my links -----------------------------------------------------------------------

bool CacheMgrImpl::isMyShareCacheExist() {
    if (!context_) return false;
    // Looks only at the disk, so a file left by an earlier run counts before this run has opened
    // any cache.
    return isPathExist(userFolder(context_) + L"\\" + L"cacheMyShare8.2.db");
}

bool CacheMgrImpl::isMyShareLinkCacheExist() {
    // In contrast to isMyShareCacheExist, this makes the cache if needed, because the cache itself
    // has to answer.
    CacheMyShare* cache = getCacheMyShare();
    if (!cache) {
        // Logged here rather than through missing(), whose -1 would turn into true as a bool.
        CLogAssist::WriteLog("CacheMgrImpl::isMyShareLinkCacheExist", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "%s", "CacheMyShare is null");
        return false;
    }
    return cache->isMyShareLinkCacheExist();
}

int CacheMgrImpl::listMyShare(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                              int64_t& total) {
    CacheMyShare* cache = getCacheMyShare();
    return cache ? cache->listMyShare(keyword, out, page, total) : missing("listMyShare");
}

int CacheMgrImpl::flushMyShareCache(bool sync) {
    CacheMyShare* cache = getCacheMyShare();
    return cache ? cache->flushMyShareCache(sync) : missing("flushMyShareCache");
}

int CacheMgrImpl::listMyLink(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                             int64_t& total) {
    CacheMyShare* cache = getCacheMyShare();
    return cache ? cache->listMyLink(keyword, out, page, total) : missing("listMyLink");
}

int CacheMgrImpl::flushMyLinkCache(bool sync) {
    CacheMyShare* cache = getCacheMyShare();
    return cache ? cache->flushMyLinkCache(sync) : missing("flushMyLinkCache");
}

int CacheMgrImpl::flushMyShare(const FILE_DIR_INFO& item) {
    CacheMyShare* cache = getCacheMyShare();
    return cache ? cache->flushMyShare(item) : missing("flushMyShare");
}

int CacheMgrImpl::deleteMyShareRes(const std::list<int64_t>& ids) {
    CacheMyShare* cache = getCacheMyShare();
    return cache ? cache->deleteMyShareRes(ids) : missing("deleteMyShareRes");
}

int CacheMgrImpl::deleteMyLinkRes(const std::list<int64_t>& ids) {
    CacheMyShare* cache = getCacheMyShare();
    return cache ? cache->deleteMyLinkRes(ids) : missing("deleteMyLinkRes");
}

// --- Shared with me -------------------------------------------------------------------------------

int CacheMgrImpl::listReceiveShare(const ShareNodeRef& folder, std::vector<ShareNode>& out, const PageParam& page,
                                   int64_t& total) {
    CacheReceiveShare* cache = getCacheReceiveShare();
    return cache ? cache->listPage(folder, out, page, total) : missing("listReceiveShare");
}

int CacheMgrImpl::getSharePathRoot(const int64_t& ownerId, std::set<int64_t>& ids) {
    CacheReceiveShare* cache = getCacheReceiveShare();
    return cache ? cache->getSharePathRoot(ownerId, ids) : missing("getSharePathRoot");
}

int CacheMgrImpl::getShareFileId(const int64_t& ownerId, const int64_t& folderId, std::set<int64_t>& ids) {
    CacheReceiveShare* cache = getCacheReceiveShare();
    return cache ? cache->getShareFileId(ownerId, folderId, ids) : missing("getShareFileId");
}

int CacheMgrImpl::getShareNode(int64_t id, int64_t ownerId, ShareNode& out) {
    CacheReceiveShare* cache = getCacheReceiveShare();
    return cache ? cache->getShareNode(id, ownerId, out) : missing("getShareNode");
}

int CacheMgrImpl::flushShareCache(const ShareNodeRef& folder, bool sync) {
    CacheReceiveShare* cache = getCacheReceiveShare();
    return cache ? cache->flushShareCache(folder, sync) : missing("flushShareCache");
}

// --- User directory -------------------------------------------------------------------------------

int CacheMgrImpl::listDomainUsers(const std::string& keyword, std::vector<SystemUserInfo>& out, int limit) {
    CacheUserInfo* cache = getCacheUserInfo();
    // The element type of out picks the getUser overload, so both versions read from the same user
    // cache.
    return cache ? cache->getUser(keyword, out, limit) : missing("listDomainUsers");
}

int CacheMgrImpl::listDomainUsers(const std::string& keyword, std::vector<ShareUserInfo>& out, int limit) {
    CacheUserInfo* cache = getCacheUserInfo();
    return cache ? cache->getUser(keyword, out, limit) : missing("listDomainUsers");
}

int CacheMgrImpl::addUser(const ShareUserInfo& user) {
    CacheUserInfo* cache = getCacheUserInfo();
    return cache ? cache->addUser(user) : missing("addUser");
}

int CacheMgrImpl::getCurUserInfo(StorageUserInfo& out) {
    CacheUserInfo* cache = getCacheUserInfo();
    return cache ? cache->getCurUserInfo(out) : missing("getCurUserInfo");
}

std::string CacheMgrImpl::getUserName(int64_t ownerId, int64_t userId) {
    CacheUserInfo* cache = getCacheUserInfo();
    // A missing cache is not logged here, and the caller cannot tell it from an unknown user: both
    // give an empty name.
    return cache ? cache->getUserName(ownerId, userId) : std::string();
}

// --- Messages -------------------------------------------------------------------------------------

int CacheMgrImpl::getMsg(int64_t id, std::shared_ptr<MsgNode> out) {
    // Only the pointer is copied, not the node, so what the cache writes into it reaches the
    // caller.
    CacheMsgInfo* cache = getCacheMsgInfo();
    return cache ? cache->getMsg(id, out) : missing("getMsg");
}

int CacheMgrImpl::getMsg(const PageParam& page, const std::list<int32_t>& types, std::list<MsgNode>& out,
                         int64_t& total, int status) {
    CacheMsgInfo* cache = getCacheMsgInfo();
    // The interface takes status as an int, and the cast checks no range: the caller must pass a
    // value of MsgStatus.
    return cache ? cache->getMsg(page, types, out, total, static_cast<MsgStatus>(status)) : missing("getMsg");
}

int CacheMgrImpl::updateMsg(int64_t id, MsgStatus status) {
    CacheMsgInfo* cache = getCacheMsgInfo();
    return cache ? cache->updateMsg(id, status) : missing("updateMsg");
}

int CacheMgrImpl::deleteMsg(int64_t id) {
    CacheMsgInfo* cache = getCacheMsgInfo();
    return cache ? cache->deleteMsg(id) : missing("deleteMsg");
}

int64_t CacheMgrImpl::hasUnRead(const std::list<int32_t>& types) {
    CacheMsgInfo* cache = getCacheMsgInfo();
    if (!cache) {
        missing("hasUnRead");
        // Callers must test for a negative result before using it as a count: 0 comes from the
        // cache itself, -1 says there was none to ask.
        return -1;
    }
    return cache->hasUnRead(types);
}
