#pragma once
// The per-user manager of the server's user groups: groups, their members and listings over all
// pages. Every operation forwards to the REST client on a client of its own and answers its code.
// Made by the context on first request and deleted with it.
#include <cstdint>
#include <string>
#include <vector>

#include "cloudwire/client/RestClientGroupAccessTypes.h"
#include "cloudwire/model/GroupNode.h"
#include "cloudwire/model/PageParam.h"
#include "common/CommonExport.h"

class UserContext;

class COMMON_API GroupResMgr {
public:
    // The manager of the context, or null when memory runs out.
    static GroupResMgr* create(UserContext* context);

    GroupResMgr();
    GroupResMgr(const GroupResMgr& other);
    GroupResMgr& operator=(const GroupResMgr& other);
    virtual ~GroupResMgr();

    // The user's group memberships from page's offset on, all pages; page is left at offset 0.
    virtual int32_t getGroupListUser(std::vector<UserGroupNodeInfo>& out, PageParam& page,
                                     std::string keyword, const std::string& type,
                                     const std::string& listRole) = 0;
    virtual int32_t createGroup(GroupNode& out, const std::string& name, const std::string& description,
                                const std::string& type, const std::string& status) = 0;
    // The server's reply record is dropped.
    virtual int32_t updateGroup(const int64_t& groupId, const std::string& name,
                                const std::string& description, const std::string& type,
                                const std::string& status) = 0;
    virtual int32_t getGroup(GroupNode& out, const int64_t& groupId) = 0;
    virtual int32_t deleteGroup(const int64_t& groupId) = 0;
    virtual int32_t addGroupMember(UserGroupNodeInfo& out, const int64_t& groupId,
                                   const std::string& userType, const int64_t& userId,
                                   const std::string& groupRole) = 0;
    virtual int32_t deleteGroupMember(const int64_t& groupId, const int64_t& memberId) = 0;
    virtual int32_t updateGroupUserInfo(UserGroupNodeInfo& out, const int64_t& groupId,
                                        const int64_t& memberId, const std::string& role) = 0;
    // The group's memberships from page on, all pages; page itself is not changed.
    virtual int32_t getGroupListMemberInfo(const int64_t& groupId, const std::string& keyword,
                                           const std::string& groupRole, const PageParam& page,
                                           int64_t& total, std::vector<UserGroupNodeInfo>& out) = 0;
};
