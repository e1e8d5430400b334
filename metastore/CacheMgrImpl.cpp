#include "metastore/CacheMgrImpl.h"

#include <new>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/ConfigureMgr.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "metastore/CacheMetaData.h"
#include "metastore/CacheMsgInfoImpl.h"

namespace {

const char* const kModule = "CacheMgr";

CacheMgr* instance = nullptr;

int missing(const char* operation) {
    CLogAssist::WriteLog(std::string("CacheMgrImpl::") + operation, __LINE__, kModule, loglevel::kError,
                         resultcode::kFailed, "%s", "pCache is null");
    return resultcode::kFailed;
}

}  // namespace

// --- Instance -------------------------------------------------------------------------------------

std::recursive_mutex& CacheMgr::instanceMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

CacheMgr* CacheMgr::getInstance(UserContext* context) {
    std::lock_guard<std::recursive_mutex> guard(instanceMutex());
    if (!instance) instance = new (std::nothrow) CacheMgrImpl(context);
    return instance;
}

CacheMgrImpl::CacheMgrImpl(UserContext* context) : context_(context), msgInfo_(nullptr) {}

CacheMgrImpl::~CacheMgrImpl() {
    {
        std::lock_guard<std::recursive_mutex> guard(instanceMutex());
        if (instance == this) instance = nullptr;
    }
    try {
        for (auto& entry : metaData_) {
            delete entry.second;
            entry.second = nullptr;
        }
        delete msgInfo_;
        msgInfo_ = nullptr;
    } catch (...) {
    }
    context_ = nullptr;
    metaData_.clear();
}

std::wstring CacheMgrImpl::userFolder(UserContext* context) {
    Configure settings;
    ConfigureMgr* configure = context->getConfigureMgr();
    if (configure) configure->copyConfigure(settings);
    return settings.UserDataPath + L"\\" + std::to_wstring(context->id.parentId) + L"\\" +
           std::to_wstring(context->id.id);
}

// --- Caches ---------------------------------------------------------------------------------------

CacheMetaData* CacheMgrImpl::getCacheMetaData(UserContext* context) {
    if (!context || !context_) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(instanceMutex());
    auto found = metaData_.find(context->id.id);
    if (found != metaData_.end()) return found->second;
    // Every owner's cache works through the signed-in user's context; only its folder and its
    // owner kind come from the context named.
    CacheMetaData* cache = CacheMetaData::create(context_, userFolder(context), context->id.id == context_->id.id);
    if (cache) metaData_[context->id.id] = cache;
    return cache;
}

CacheReceiveShare* CacheMgrImpl::getCacheReceiveShare() { return nullptr; }

CacheMyShare* CacheMgrImpl::getCacheMyShare() { return nullptr; }

CacheUserInfo* CacheMgrImpl::getCacheUserInfo() { return nullptr; }

CacheMsgInfo* CacheMgrImpl::getCacheMsgInfo() {
    if (!context_) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(instanceMutex());
    if (!msgInfo_) msgInfo_ = new (std::nothrow) CacheMsgInfoImpl(context_, userFolder(context_));
    return msgInfo_;
}

// --- Metadata -------------------------------------------------------------------------------------

int CacheMgrImpl::listPage(UserContext* context, int64_t folderId, std::list<FILE_DIR_INFO>& out,
                           const PageParam& page, int64_t& total) {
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
    return cache ? cache->saveCreate(context->id.id, info) : missing("saveCreate");
}

// --- My shares and my links -----------------------------------------------------------------------

bool CacheMgrImpl::isMyShareCacheExist() {
    if (!context_) return false;
    return isPathExist(userFolder(context_) + L"\\" + L"cacheMyShare8.2.db");
}

bool CacheMgrImpl::isMyShareLinkCacheExist() {
    CLogAssist::WriteLog("CacheMgrImpl::isMyShareLinkCacheExist", __LINE__, kModule, loglevel::kError,
                         resultcode::kFailed, "%s", "CacheMyShare is null");
    return false;
}

int CacheMgrImpl::listMyShare(const std::string&, std::list<MyShareNode>&, const PageParam&, int64_t&) {
    return missing("listMyShare");
}

int CacheMgrImpl::flushMyShareCache(bool) { return missing("flushMyShareCache"); }

int CacheMgrImpl::listMyLink(const std::string&, std::list<MyShareNode>&, const PageParam&, int64_t&) {
    return missing("listMyLink");
}

int CacheMgrImpl::flushMyLinkCache(bool) { return missing("flushMyLinkCache"); }

int CacheMgrImpl::flushMyShare(const FILE_DIR_INFO&) { return missing("flushMyShare"); }

int CacheMgrImpl::deleteMyShareRes(const std::list<int64_t>&) { return missing("deleteMyShareRes"); }

int CacheMgrImpl::deleteMyLinkRes(const std::list<int64_t>&) { return missing("deleteMyLinkRes"); }

// --- Shared with me -------------------------------------------------------------------------------

int CacheMgrImpl::listReceiveShare(const ShareNodeRef&, std::vector<ShareNode>&, const PageParam&, int64_t&) {
    return missing("listReceiveShare");
}

int CacheMgrImpl::getSharePathRoot(const int64_t&, std::set<int64_t>&) { return missing("getSharePathRoot"); }

int CacheMgrImpl::getShareFileId(const int64_t&, const int64_t&, std::set<int64_t>&) {
    return missing("getShareFileId");
}

int CacheMgrImpl::getShareNode(int64_t, int64_t, ShareNode&) { return missing("getShareNode"); }

int CacheMgrImpl::flushShareCache(const ShareNodeRef&, bool) { return missing("flushShareCache"); }

// --- User directory -------------------------------------------------------------------------------

int CacheMgrImpl::listDomainUsers(const std::string&, std::vector<SystemUserInfo>&, int) {
    return missing("listDomainUsers");
}

int CacheMgrImpl::listDomainUsers(const std::string&, std::vector<ShareUserInfo>&, int) {
    return missing("listDomainUsers");
}

int CacheMgrImpl::addUser(const ShareUserInfo&) { return missing("addUser"); }

int CacheMgrImpl::getCurUserInfo(StorageUserInfo&) { return missing("getCurUserInfo"); }

std::string CacheMgrImpl::getUserName(int64_t, int64_t) { return std::string(); }

// --- Messages -------------------------------------------------------------------------------------

int CacheMgrImpl::getMsg(int64_t id, std::shared_ptr<MsgNode> out) {
    CacheMsgInfo* cache = getCacheMsgInfo();
    return cache ? cache->getMsg(id, out) : missing("getMsg");
}

int CacheMgrImpl::getMsg(const PageParam& page, const std::list<int32_t>& types, std::list<MsgNode>& out,
                         int64_t& total, int status) {
    CacheMsgInfo* cache = getCacheMsgInfo();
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
        return -1;
    }
    return cache->hasUnRead(types);
}
