#pragma once
// The data facade behind ProxyMgr: one bound context, no state of its own; every cache is reached
// through the cache manager bound to the same context.
#include "metastore/ProxyMgr.h"

class CacheMgr;

class ProxyMgrImpl : public ProxyMgr {
public:
    // Message types of the server's ordinary messages, and the announcements shown first.
    static constexpr int kFirstOrdinaryType = 1;
    static constexpr int kLastOrdinaryType = 15;
    static constexpr int kAnnouncementType = 16;
    static constexpr int kAnnouncementsOnFirstPage = 3;
    static constexpr int kDomainUserLimit = 20;

    explicit ProxyMgrImpl(UserContext* context);
    ~ProxyMgrImpl() override;

    int create(UserContext* context, const Path& parent, const std::wstring& name, FILE_DIR_INFO& info,
               int32_t kind) override;
    int remove(UserContext* context, const Path& item, int32_t kind) override;
    int move(UserContext* context, const Path& item, const Path& newParent, bool autoRename,
             int32_t kind) override;
    int copy(UserContext* context, const Path& item, const Path& targetFolder, bool autoRename,
             int32_t kind) override;
    int rename(UserContext* context, const Path& item, const std::wstring& newName, int32_t kind) override;
    int listPage(UserContext* context, const Path& folder, std::list<FILE_DIR_INFO>& out,
                 const PageParam& page, int64_t& total, bool refresh) override;
    int listFolder(UserContext* context, const Path& folder, std::list<FILE_DIR_INFO>& out) override;
    int flushFileInfo(UserContext* context, const Path& item) override;
    int getAllFileId(UserContext* context, const int64_t& folderId, std::set<int64_t>& ids) override;
    int getShareNode(int64_t id, int64_t ownerId, ShareNode& out) override;
    bool hasSameName(const std::list<std::wstring>& localPaths, UserContext* context,
                     int64_t folderId) override;
    int countSameName(const std::list<std::wstring>& localPaths, UserContext* context,
                      int64_t folderId) override;
    bool isMyShareCacheExist() override;
    bool isMyShareLinkCacheExist() override;
    int listReceiveShare(UserContext* context, const ShareNodeRef& folder, std::vector<ShareNode>& out,
                         const PageParam& page, int64_t& total, bool refresh) override;
    int getSharePathRoot(UserContext* context, std::list<std::pair<int64_t, std::wstring>>& path) override;
    int getShareFileId(const int64_t& ownerId, const int64_t& folderId, std::set<int64_t>& ids) override;
    int exitShare(int64_t ownerId, int64_t nodeId) override;
    int listMyShare(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                    int64_t& total, bool sync) override;
    int listMyLink(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                   int64_t& total, bool sync) override;
    int deleteMyShareRes(const std::list<int64_t>& ids) override;
    int deleteMyLinkRes(const std::list<int64_t>& ids) override;
    int listDomainUsers(const std::string& keyword, std::vector<SystemUserInfo>& out,
                        bool fromCache) override;
    int listDomainUsers(const std::string& keyword, std::vector<ShareUserInfo>& out, bool fromCache) override;
    int addUser(const ShareUserInfo& user) override;
    int getCurUserInfo(StorageUserInfo& out) override;
    int getMsg(int64_t id, std::shared_ptr<MsgNode> out) override;
    int getMsg(const PageParam& page, std::list<MsgNode>& out, int64_t& total, int status) override;
    int updateMsg(int64_t id, MsgStatus status) override;
    int deleteMsg(int64_t id) override;
    int64_t hasUnRead(const std::list<int32_t>& types) override;

    // The name part of a local path: the text after its last "\\", empty when it has none.
    static std::wstring localName(const std::wstring& localPath);

private:
    ProxyMgrImpl(const ProxyMgrImpl&) = delete;
    ProxyMgrImpl& operator=(const ProxyMgrImpl&) = delete;

    CacheMgr* cache();
    // The directory's users of either record kind, from the cache or from the server.
    template <typename User>
    int listUsers(const std::string& keyword, std::vector<User>& out, bool fromCache);
    // Every cached child of the folder, for the same-name checks.
    std::list<FILE_DIR_INFO> cachedChildren(UserContext* context, int64_t folderId);

    UserContext* context_;
};
