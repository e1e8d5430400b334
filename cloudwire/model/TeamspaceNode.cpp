/*
 * Converts team space roles and member types between their enumerations and the server's names.
 * The two directions do not mirror each other: "all" is written but reads back as
 * TEAMSPACE_ROLE_NONE.
 */
#include "cloudwire/model/TeamspaceNode.h"

std::string teamspaceRoleToString(TeamspaceRoleType role) {
    switch (role) {
        case TEAMSPACE_ROLE_ADMIN:
            return "admin";
        case TEAMSPACE_ROLE_MANAGER:
            return "manager";
        case TEAMSPACE_ROLE_MEMBER:
            return "member";
        case TEAMSPACE_ROLE_ALL:
            return "all";
        default:
            return std::string();
    }
}

std::string teamspaceMemberTypeToString(TeamspaceMemberType type) {
    switch (type) {
        case TEAMSPACE_MEMBER_USER:
            return "user";
        case TEAMSPACE_MEMBER_GROUP:
            return "group";
        default:
            // TEAMSPACE_MEMBER_SYSTEM ends here too, so a system member written and read back
            // becomes TEAMSPACE_MEMBER_OTHER.
            return std::string();
    }
}

TeamspaceRoleType teamspaceRoleFromString(const std::string& name) {
    if (name == "admin") return TEAMSPACE_ROLE_ADMIN;
    if (name == "manager") return TEAMSPACE_ROLE_MANAGER;
    if (name == "member") return TEAMSPACE_ROLE_MEMBER;
    // Reached by "all", by an empty text and by a name in another case, such as "Admin".
    return TEAMSPACE_ROLE_NONE;
}

TeamspaceMemberType teamspaceMemberTypeFromString(const std::string& name) {
    if (name == "user") return TEAMSPACE_MEMBER_USER;
    if (name == "group") return TEAMSPACE_MEMBER_GROUP;
    if (name == "system") return TEAMSPACE_MEMBER_SYSTEM;
    return TEAMSPACE_MEMBER_OTHER;
}
