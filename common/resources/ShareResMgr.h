#pragma once
// The per-user manager of everything the user shares: shares of a node with users and groups and
// their members, share links, invitation mails and the stored mail text of a node, directory and
// group look-ups, the server's share options, link approval flows, the shared-with-me and
// shared-by-me lists, the search, the path of a node and its sync flag. Every operation borrows a
// REST client of its own for each step. Made by the context on first request and deleted with it.
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "cloudwire/client/RestClientServerConfigTypes.h"
#include "cloudwire/client/RestClientShareTypes.h"
#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/GroupNode.h"
#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/ShareLinkNode.h"
#include "cloudwire/model/ShareNode.h"
#include "common/CommonExport.h"
#include "common/resources/FilePathNode.h"
#include "common/resources/Path.h"

class UserContext;

class COMMON_API ShareResMgr {
public:
    // The manager of the context, or null when memory runs out.
    static ShareResMgr* create(UserContext* context);

    ShareResMgr();
    ShareResMgr(const ShareResMgr& other);
    ShareResMgr& operator=(const ShareResMgr& other);
    virtual ~ShareResMgr();

    // --- Shares ---
    virtual int32_t listReceiveShareRes(const std::string& keyword, std::vector<ShareNode>& shares,
                                        const PageParam& page, int64_t& total) = 0;
    // Shares the node with each invitee in order and mails those with an address; invitees unknown
    // to the server (id 0) get an account first, and their new id is written back into invitees.
    virtual int32_t setShare(int64_t nodeId, std::vector<ShareNodeEx>& invitees, int32_t nodeType,
                             std::wstring nodeName, const std::string& message) = 0;
    // As above, with the node's name and kind taken from a local path (UTF-8).
    virtual int32_t setShare(int64_t nodeId, std::vector<ShareNodeEx>& invitees, const std::string& nodePath,
                             const std::string& message) = 0;
    // Every member of the node's share, page by page.
    virtual int32_t listShareMember(int64_t nodeId, std::vector<ShareNode>& members) = 0;
    virtual int32_t delShareMember(int64_t nodeId, const ShareNodeEx& member) = 0;
    virtual int32_t deleteSharedUser(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds,
                                     std::string type) = 0;
    // Removes every member of the node's share.
    virtual int32_t cancelShare(int64_t nodeId) = 0;
    // Leaves a share of another owner: as the user itself when type is "user", else as sharedUserId.
    virtual int32_t exitShare(int64_t ownerId, int64_t nodeId, const std::string& type,
                              int64_t sharedUserId) = 0;
    virtual int32_t exitGroup(int64_t groupId, int64_t memberId) = 0;

    // --- Directory ---
    virtual int32_t listDomainUsers(const std::string& keyword, std::vector<SystemUserInfo>& users,
                                    int32_t limit) = 0;
    virtual int32_t listDomainUsers(const std::string& keyword, std::vector<ShareUserInfo>& users,
                                    int32_t limit) = 0;

    // --- Share links; the url of the link is the address users open ---
    virtual int32_t getShareLink(int64_t nodeId, const std::string& linkCode, ShareLinkNode& link) = 0;
    // The node's link, created when it has none.
    virtual int32_t getShareLink(int64_t nodeId, ShareLinkNode& link) = 0;
    virtual int32_t addShareLink(int64_t nodeId, const std::string& accessCodeMode, ShareLinkNode& link) = 0;
    virtual int32_t batchAddShareLink(const std::wstring& nodeIds, int64_t ownerId,
                                      const std::string& accessCodeMode, ShareLinkNode& link) = 0;
    // count is a copy: the total the server gives does not reach the caller.
    virtual int32_t listShareLinkByFile(int64_t nodeId, int64_t count, std::vector<ShareLinkNode>& links) = 0;
    // Whether the node has a link.
    virtual bool getShareLink(int64_t nodeId) = 0;
    // Whether the node has at least one link (false also when the request fails).
    virtual bool listShareLinkByFile(int64_t nodeId) = 0;
    virtual int32_t modifyShareLink(int64_t nodeId, const std::string& linkCode,
                                    const ShareLinkNodeEx& changes, ShareLinkNode& link) = 0;
    virtual int32_t modifyShareLink(int64_t nodeId, const ShareLinkNodeEx& changes, ShareLinkNode& link) = 0;
    virtual int32_t delShareLink(int64_t nodeId, const std::string& linkCode, const std::string& type) = 0;
    virtual int32_t delShareLink(int64_t nodeId) = 0;
    virtual int32_t batchDelShareLink(int64_t nodeId, int64_t ownerId, const std::string& linkCode,
                                      std::string type) = 0;

    // --- Server options, mails, approval flows, lists ---
    virtual int32_t getServerConfig(ServerSysConfig& config) = 0;
    virtual int32_t sendEmail(const EmailNode& mail) = 0;
    virtual int32_t getLinkapply(int64_t firstId, std::vector<ApplyList>& flows, int64_t secondId) = 0;
    virtual int32_t listMyShareRes(const std::string& keyword, std::list<MyShareNode>& nodes,
                                   const PageParam& page, int64_t& total) = 0;
    virtual int32_t listMyLinkRes(const std::string& keyword, std::list<MyShareNode>& nodes,
                                  const PageParam& page, int64_t& total) = 0;
    // Shares with users and groups with their roles and mails every reachable user (a group's
    // members through the directory); the result is also written into result.
    virtual int32_t setShareV2(int64_t nodeId, std::vector<ShareNodeEx>& invitees, int32_t nodeType,
                               std::wstring nodeName, const std::string& message, int32_t& result) = 0;

    // --- Nodes ---
    // Only items directly under the root change their sync flag.
    virtual int32_t setSync(const Path& node, bool sync) = 0;
    virtual int32_t search(const std::string& keyword, std::list<FILE_DIR_INFO>& results,
                           const PageParam& page, int64_t& total, bool withPath,
                           std::map<int64_t, std::wstring>& paths) = 0;
    // Appends each name of the node's path followed by "/" to path.
    virtual int32_t getFilePath(const int64_t& nodeId, std::wstring& path) = 0;
    virtual int32_t getFilePathNodes(const int64_t& nodeId, std::list<FilePathNode>& nodes) = 0;
    // 0 when a folder with that id exists in the user's space.
    virtual int32_t checkFileExist(const int64_t& nodeId) = 0;

    // --- Stored mail text, groups ---
    virtual int32_t getMailInfo(int64_t nodeId, std::string source, EmailInfoNode& info) = 0;
    virtual int32_t setMailInfo(int64_t nodeId, EmailInfoNode& info) = 0;
    virtual int32_t listGroups(const std::string& keyword, const std::string& type, const PageParam& page,
                               int64_t& total, std::vector<GroupNode>& groups) = 0;
    virtual int32_t getGroupListUser(const int64_t& id, const PageParam& page, const std::string& keyword,
                                     const std::string& type, const std::string& listRole, int64_t& total,
                                     std::vector<UserGroupNodeInfo>& memberships) = 0;
};
