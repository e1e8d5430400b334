#pragma once
// The main program's single entry into the library for file, share, link, user and message data.
// Each operation either calls a manager of the core library through a user context and then brings
// the local caches in step, or reads (and refreshes) a cache. The facade decides when a cached list
// is refreshed from the server, on the calling thread or in the background; the caches do the SQL
// and the server paging. Creating the facade starts the library's log "Metastore.log"; deleting it
// closes every cache, ends the library's worker threads and the log.
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/MsgNode.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/ShareLinkNode.h"
#include "cloudwire/model/ShareNode.h"
#include "common/resources/Path.h"
#include "metastore/MetastoreExport.h"
#include "metastore/ShareNodeRef.h"

class UserContext;

class METASTORE_API ProxyMgr {
public:
    ProxyMgr();
    ProxyMgr(const ProxyMgr& other);
    ProxyMgr& operator=(const ProxyMgr& other);
    virtual ~ProxyMgr();

    // The process-wide facade, bound to the context of the first call; later calls return it and
    // ignore their argument. Null when memory runs out. Deleting it clears it.
    static ProxyMgr* getInstance(UserContext* context);

    // --- Files and folders: the server call, then the cache (kind: 0 local file, 1 remote file,
    // 2 local folder, 3 remote folder) ---
    virtual int create(UserContext* context, const Path& parent, const std::wstring& name,
                       FILE_DIR_INFO& info, int32_t kind) = 0;
    virtual int remove(UserContext* context, const Path& item, int32_t kind) = 0;
    virtual int move(UserContext* context, const Path& item, const Path& newParent, bool autoRename,
                     int32_t kind) = 0;
    virtual int copy(UserContext* context, const Path& item, const Path& targetFolder, bool autoRename,
                     int32_t kind) = 0;
    virtual int rename(UserContext* context, const Path& item, const std::wstring& newName, int32_t kind) = 0;

    // --- Folder listings from the metadata cache ---
    // One page of the folder's children. The first page of a folder the cache holds comes back at
    // once and refreshes in the background (notification 118 when something changed); with refresh,
    // or for a folder never cached, the folder is fetched first. -1404: the server has no such folder.
    virtual int listPage(UserContext* context, const Path& folder, std::list<FILE_DIR_INFO>& out,
                         const PageParam& page, int64_t& total, bool refresh) = 0;
    // Every cached child; never asks the server.
    virtual int listFolder(UserContext* context, const Path& folder, std::list<FILE_DIR_INFO>& out) = 0;
    virtual int flushFileInfo(UserContext* context, const Path& item) = 0;
    virtual int getAllFileId(UserContext* context, const int64_t& folderId, std::set<int64_t>& ids) = 0;
    virtual int getShareNode(int64_t id, int64_t ownerId, ShareNode& out) = 0;
    // Before an upload: whether a local folder meets a cached folder of the same name (case
    // sensitive), and how many local names meet a cached name of any type.
    virtual bool hasSameName(const std::list<std::wstring>& localPaths, UserContext* context,
                             int64_t folderId) = 0;
    virtual int countSameName(const std::list<std::wstring>& localPaths, UserContext* context,
                              int64_t folderId) = 0;

    // --- Shares and links ---
    virtual bool isMyShareCacheExist() = 0;
    virtual bool isMyShareLinkCacheExist() = 0;
    virtual int listReceiveShare(UserContext* context, const ShareNodeRef& folder,
                                 std::vector<ShareNode>& out, const PageParam& page, int64_t& total,
                                 bool refresh) = 0;
    // Cuts a node's path (outermost first) so that it begins at a root of the shares the user
    // received; always 0.
    virtual int getSharePathRoot(UserContext* context, std::list<std::pair<int64_t, std::wstring>>& path) = 0;
    virtual int getShareFileId(const int64_t& ownerId, const int64_t& folderId, std::set<int64_t>& ids) = 0;
    virtual int exitShare(int64_t ownerId, int64_t nodeId) = 0;
    virtual int listMyShare(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                            int64_t& total, bool sync) = 0;
    virtual int listMyLink(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                           int64_t& total, bool sync) = 0;
    virtual int deleteMyShareRes(const std::list<int64_t>& ids) = 0;
    virtual int deleteMyLinkRes(const std::list<int64_t>& ids) = 0;

    // --- Users (at most 20 per search) ---
    virtual int listDomainUsers(const std::string& keyword, std::vector<SystemUserInfo>& out,
                                bool fromCache) = 0;
    virtual int listDomainUsers(const std::string& keyword, std::vector<ShareUserInfo>& out,
                                bool fromCache) = 0;
    virtual int addUser(const ShareUserInfo& user) = 0;
    virtual int getCurUserInfo(StorageUserInfo& out) = 0;

    // --- Messages ---
    virtual int getMsg(int64_t id, std::shared_ptr<MsgNode> out) = 0;
    // A page of cached messages of any status (0) or of one; the first page begins with up to three
    // announcements (type 16), newest first.
    virtual int getMsg(const PageParam& page, std::list<MsgNode>& out, int64_t& total, int status) = 0;
    virtual int updateMsg(int64_t id, MsgStatus status) = 0;
    virtual int deleteMsg(int64_t id) = 0;
    virtual int64_t hasUnRead(const std::list<int32_t>& types) = 0;

private:
    friend class ProxyMgrImpl;
    static ProxyMgr* instance_;
};
