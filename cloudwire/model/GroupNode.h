#pragma once
// The records of groups and of group memberships. Texts are UTF-8 as the server sends them; group
// roles, types, statuses and member kinds are the server's words, neither checked nor converted.
#include <cstdint>
#include <string>
#include <utility>

#include "cloudwire/CloudwireExport.h"

// One group.
class CLOUDWIRE_API GroupNode {
public:
    GroupNode();
    virtual ~GroupNode();
    GroupNode(const GroupNode&) = default;
    GroupNode& operator=(const GroupNode&) = default;

    void setName(std::string value) { name = std::move(value); }
    void setDescription(std::string value) { description = std::move(value); }
    void setStatus(std::string value) { status = std::move(value); }
    void setAppId(std::string value) { appId = std::move(value); }
    void setType(std::string value) { type = std::move(value); }

    int64_t id;
    std::string name;
    std::string description;
    int64_t accountId;
    int32_t maxMembers;
    int64_t ownedBy;
    int64_t createdAt;   // FILETIME
    int64_t modifiedAt;  // FILETIME
    int64_t createdBy;
    std::string status;
    std::string appId;
    std::string type;
};

// The member side of a group membership.
struct GroupMemberNodeInfo {
    GroupMemberNodeInfo() : id(0), userId(0), groupId(0) {}

    void setName(std::string value) { name = std::move(value); }
    void setUsername(std::string value) { username = std::move(value); }
    void setUserType(std::string value) { userType = std::move(value); }
    void setLoginName(std::string value) { loginName = std::move(value); }
    void setGroupRole(std::string value) { groupRole = std::move(value); }

    int64_t id;
    int64_t userId;
    int64_t groupId;
    std::string name;
    std::string username;
    std::string userType;
    std::string loginName;
    std::string groupRole;
};

// One membership: one member of one group with its role.
struct UserGroupNodeInfo {
    UserGroupNodeInfo() : id(0), groupId(0) {}

    void setGroupRole(std::string value) { groupRole = std::move(value); }

    int64_t id;
    int64_t groupId;
    std::string groupRole;
    GroupNode group;
    GroupMemberNodeInfo member;
};
