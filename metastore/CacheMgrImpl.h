/*
 * Gives callers one entry point to five kinds of local cache and owns the objects behind it. The
 * overrides take the calls of the CacheMgr interface, and the virtual getCache methods hand out
 * the cache for a subject, so a derived class can supply its own. Metadata is kept apart per owner
 * in a map, while the other four caches are single pointers. Since these are plain pointers, none
 * may be used after the manager is gone.
 */
#pragma once
// The cache manager: one metadata cache per owner, one each of the other caches, every one made
// on first use under the library's instance lock.
#include <map>
#include <memory>

#include "metastore/CacheMgr.h"

// Only pointers to these classes appear below, so declarations are enough here. A source that
// deletes or calls through them needs the full headers: deleting an incomplete type would skip its
// destructor, and with it the joining of a worker.
class CacheMetaData;
class CacheMsgInfo;
class CacheMyShare;
class CacheReceiveShare;
class CacheUserInfo;

class CacheMgrImpl : public CacheMgr {
public:
    explicit CacheMgrImpl(UserContext* context);
    // Deletes the metadata caches (each stops and joins its worker), then the others.
    ~CacheMgrImpl() override;

    int listPage(UserContext* context, int64_t folderId, std::list<FILE_DIR_INFO>& out, const PageParam& page,
                 int64_t& total) override;
    int flushFileInfo(UserContext* context, const Path& item) override;
    int getAllFileId(UserContext* context, const int64_t& folderId, std::set<int64_t>& ids) override;
    int flushCache(UserContext* context, const Path& folder, bool sync) override;
    int saveName(UserContext* context, const Path& item, const std::wstring& name) override;
    int saveParent(UserContext* context, const Path& item, const Path& newParent) override;
    int saveDelete(UserContext* context, const Path& item) override;
    int saveCreate(UserContext* context, const FILE_DIR_INFO& info) override;
    bool isMyShareCacheExist() override;
    bool isMyShareLinkCacheExist() override;
    int listReceiveShare(const ShareNodeRef& folder, std::vector<ShareNode>& out, const PageParam& page,
                         int64_t& total) override;
    int getSharePathRoot(const int64_t& ownerId, std::set<int64_t>& ids) override;
    int getShareFileId(const int64_t& ownerId, const int64_t& folderId, std::set<int64_t>& ids) override;
    int getShareNode(int64_t id, int64_t ownerId, ShareNode& out) override;
    int flushShareCache(const ShareNodeRef& folder, bool sync) override;
    int listMyShare(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                    int64_t& total) override;
    int flushMyShareCache(bool sync) override;
    int listMyLink(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                   int64_t& total) override;
    int flushMyLinkCache(bool sync) override;
    int flushMyShare(const FILE_DIR_INFO& item) override;
    int deleteMyShareRes(const std::list<int64_t>& ids) override;
    int deleteMyLinkRes(const std::list<int64_t>& ids) override;
    int listDomainUsers(const std::string& keyword, std::vector<SystemUserInfo>& out, int limit) override;
    int listDomainUsers(const std::string& keyword, std::vector<ShareUserInfo>& out, int limit) override;
    int addUser(const ShareUserInfo& user) override;
    int getCurUserInfo(StorageUserInfo& out) override;
    std::string getUserName(int64_t ownerId, int64_t userId) override;
    int getMsg(int64_t id, std::shared_ptr<MsgNode> out) override;
    // The status is a plain int here, while CacheMsgInfo::getMsg takes a MsgStatus, in which 0
    // leaves the status open.
    int getMsg(const PageParam& page, const std::list<int32_t>& types, std::list<MsgNode>& out, int64_t& total,
               int status) override;
    int updateMsg(int64_t id, MsgStatus status) override;
    int deleteMsg(int64_t id) override;
    int64_t hasUnRead(const std::list<int32_t>& types) override;

    // --- The caches, made on first use; null when one cannot be made ---
    virtual CacheMetaData* getCacheMetaData(UserContext* context);
    virtual CacheReceiveShare* getCacheReceiveShare();
    virtual CacheMyShare* getCacheMyShare();
    virtual CacheUserInfo* getCacheUserInfo();
    virtual CacheMsgInfo* getCacheMsgInfo();

    // The folder of the context's per-user Config.ini, without a trailing backslash.
    static std::wstring userFolder(UserContext* context);

private:
    // A copy would hold the same cache pointers, and both destructors would delete them.
    CacheMgrImpl(const CacheMgrImpl&) = delete;
    CacheMgrImpl& operator=(const CacheMgrImpl&) = delete;

    // Borrowed, not deleted with the caches. CacheMyShareImpl keeps such a pointer too and reads
    // it on its worker, so a context must outlive the caches made with it.
    UserContext* context_;
    // Keyed by owner id. Erasing an entry does not free the cache it points to.
    std::map<int64_t, CacheMetaData*> metaData_;
    CacheReceiveShare* receiveShare_;
    CacheMyShare* myShare_;
    CacheUserInfo* userInfo_;
    CacheMsgInfo* msgInfo_;
};
