#pragma once
// The one object through which the data facade reaches every local cache of the library. It owns
// the caches, makes each on first use on its database in the user's folder, chooses the metadata
// cache by user context and turns a missing cache into a logged failure (-1, "pCache is null").
// The metadata cache calls it back for user names and for the my-shares cache.
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/MsgNode.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/ShareLinkNode.h"
#include "cloudwire/model/ShareNode.h"
#include "common/resources/Path.h"

class UserContext;
struct ShareNodeRef;

class CacheMgr {
public:
    // The process-wide instance: the first call makes it, bound to context; later calls return it
    // and ignore their argument. Null when memory runs out. Deleting the instance clears it, so a
    // later call makes a new one.
    static CacheMgr* getInstance(UserContext* context);
    // The lock that guards the creation of the process-wide instances of this library (this one and
    // the data facade) and of the caches on first use. Recursive: a constructor made under it may
    // reach another instance.
    static std::recursive_mutex& instanceMutex();

    virtual ~CacheMgr() {}

    // --- Metadata caches (one per owner, chosen by the context's own id) ---
    virtual int listPage(UserContext* context, int64_t folderId, std::list<FILE_DIR_INFO>& out,
                         const PageParam& page, int64_t& total) = 0;
    virtual int flushFileInfo(UserContext* context, const Path& item) = 0;
    virtual int getAllFileId(UserContext* context, const int64_t& folderId, std::set<int64_t>& ids) = 0;
    virtual int flushCache(UserContext* context, const Path& folder, bool sync) = 0;
    virtual int saveName(UserContext* context, const Path& item, const std::wstring& name) = 0;
    virtual int saveParent(UserContext* context, const Path& item, const Path& newParent) = 0;
    virtual int saveDelete(UserContext* context, const Path& item) = 0;
    virtual int saveCreate(UserContext* context, const FILE_DIR_INFO& info) = 0;

    // --- My shares and my links ---
    // Whether "cacheMyShare8.2.db" exists in the bound context's folder; makes no cache.
    virtual bool isMyShareCacheExist() = 0;
    virtual bool isMyShareLinkCacheExist() = 0;

    // --- Shared with me ---
    virtual int listReceiveShare(const ShareNodeRef& folder, std::vector<ShareNode>& out, const PageParam& page,
                                 int64_t& total) = 0;
    virtual int getSharePathRoot(const int64_t& ownerId, std::set<int64_t>& ids) = 0;
    virtual int getShareFileId(const int64_t& ownerId, const int64_t& folderId, std::set<int64_t>& ids) = 0;
    virtual int getShareNode(int64_t id, int64_t ownerId, ShareNode& out) = 0;
    virtual int flushShareCache(const ShareNodeRef& folder, bool sync) = 0;

    // --- My shares and my links, continued ---
    virtual int listMyShare(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                            int64_t& total) = 0;
    virtual int flushMyShareCache(bool sync) = 0;
    virtual int listMyLink(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                           int64_t& total) = 0;
    virtual int flushMyLinkCache(bool sync) = 0;
    virtual int flushMyShare(const FILE_DIR_INFO& item) = 0;
    virtual int deleteMyShareRes(const std::list<int64_t>& ids) = 0;
    virtual int deleteMyLinkRes(const std::list<int64_t>& ids) = 0;

    // --- User directory ---
    virtual int listDomainUsers(const std::string& keyword, std::vector<SystemUserInfo>& out, int limit) = 0;
    virtual int listDomainUsers(const std::string& keyword, std::vector<ShareUserInfo>& out, int limit) = 0;
    virtual int addUser(const ShareUserInfo& user) = 0;
    virtual int getCurUserInfo(StorageUserInfo& out) = 0;
    // The user's name (UTF-8); empty when unknown or when there is no user cache.
    virtual std::string getUserName(int64_t ownerId, int64_t userId) = 0;

    // --- Messages ---
    virtual int getMsg(int64_t id, std::shared_ptr<MsgNode> out) = 0;
    virtual int getMsg(const PageParam& page, const std::list<int32_t>& types, std::list<MsgNode>& out,
                       int64_t& total, int status) = 0;
    virtual int updateMsg(int64_t id, MsgStatus status) = 0;
    virtual int deleteMsg(int64_t id) = 0;
    // The unread messages of those types; -1 when there is no message cache.
    virtual int64_t hasUnRead(const std::list<int32_t>& types) = 0;
};
