#pragma once
// The records of team spaces and of their memberships. Texts are UTF-8 as the server sends them.
#include <cstdint>
#include <string>

enum TeamspaceRoleType : int32_t {
    TEAMSPACE_ROLE_ADMIN = 0,    // "admin"
    TEAMSPACE_ROLE_MANAGER = 1,  // "manager"
    TEAMSPACE_ROLE_MEMBER = 2,   // "member"
    TEAMSPACE_ROLE_ALL = 3,      // "all", written only
    TEAMSPACE_ROLE_NONE = 4,     // no role: every unrecognised name; written as an empty text
};

enum TeamspaceMemberType : int32_t {
    TEAMSPACE_MEMBER_USER = 0,    // "user"
    TEAMSPACE_MEMBER_GROUP = 1,   // "group"
    TEAMSPACE_MEMBER_SYSTEM = 2,  // "system", read only
    TEAMSPACE_MEMBER_OTHER = 3,   // any other name
};

// The state of a team space, as the server numbers it.
enum TeamspaceStatus : int32_t {
    TEAMSPACE_STATUS_DEFAULT = 2,
};

// One team space.
struct TeamspaceNode {
    TeamspaceNode()
        : id(0),
          curNumbers(0),
          createdAt(0),
          createdBy(0),
          ownedBy(0),
          status(TEAMSPACE_STATUS_DEFAULT),
          spaceQuota(0),
          spaceUsed(0),
          maxVersions(-1),
          maxMembers(-1),
          regionId(-1) {}

    int64_t id;
    std::string name;
    std::string description;
    int32_t curNumbers;  // current number of members
    int64_t createdAt;   // each reader says its unit
    int64_t createdBy;
    std::string createdByUserName;
    int64_t ownedBy;
    std::string ownedByUserName;
    int32_t status;  // a TeamspaceStatus value
    int64_t spaceQuota;
    int64_t spaceUsed;
    int32_t maxVersions;
    int32_t maxMembers;
    int32_t regionId;  // written by the create/update body; no reader fills it
};

// The member side of a membership: a user, a group or a system account.
struct TeamspaceMember {
    TeamspaceMember() : id(0), type(TEAMSPACE_MEMBER_OTHER) {}

    int64_t id;
    TeamspaceMemberType type;
    std::string name;
    std::string loginName;
    std::string description;
    std::string departName;
};

// One member's membership of one team space.
struct TeamspaceMembership {
    TeamspaceMembership() : id(0), teamRole(TEAMSPACE_ROLE_NONE), secretLevelId(0), top(0) {}

    int64_t id;
    TeamspaceNode teamspace;
    TeamspaceMember member;
    TeamspaceRoleType teamRole;
    std::string role;  // the member's access role on the content, for instance "auther"
    int64_t secretLevelId;
    int32_t top;  // non-zero when the user pinned this team space to the top of the list
};

// Name conversions of the two enumerations; exact, case-sensitive.
std::string teamspaceRoleToString(TeamspaceRoleType role);
std::string teamspaceMemberTypeToString(TeamspaceMemberType type);
TeamspaceRoleType teamspaceRoleFromString(const std::string& name);
TeamspaceMemberType teamspaceMemberTypeFromString(const std::string& name);
