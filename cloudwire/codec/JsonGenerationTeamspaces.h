/*
 * Declares the static writers that turn team space and membership arguments into request bodies.
 * The class holds no data, so no object is needed and calls may come in any order. Every writer
 * takes its output buffer last and returns an int result. Members are named by user id when they
 * are added and by membership id when their role is changed or they are removed in bulk.
 */
#pragma once
// Request bodies of team spaces and of their memberships.
#include <cstdint>
#include <string>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/TeamspaceNode.h"

class CLOUDWIRE_API JsonGenerationTeamspaces {
public:
    // Limit is how many entries to ask for and offset how many to skip; an empty keyword is not
    // sent.
    static int genListTeamspacesParam(const std::string& keyword, int limit, int64_t offset,
                                      const std::string& orderField, const std::string& orderDirection,
                                      DATA_BUFFER_STRU& out);
    // The same paging as genListTeamspacesParam, narrowed by a user id in place of a keyword.
    static int genListTeamspaceByUserParam(int64_t userId, int limit, int64_t offset,
                                           const std::string& orderField, const std::string& orderDirection,
                                           DATA_BUFFER_STRU& out);
    // One body for create and update; "description" only when not empty, "regionId" only when
    // 0 or more.
    static int genCreateOrUpdateTeamspaceParam(const std::string& name, const std::string& description,
                                               int64_t spaceQuota, TeamspaceStatus status, int maxVersions,
                                               int maxMembers, int regionId, DATA_BUFFER_STRU& out);
    // Adds one member of any type, with both a team role and a content role.
    static int genAddTeamspaceMemberParam(TeamspaceRoleType teamRole, const std::string& role,
                                          int64_t memberId, TeamspaceMemberType memberType,
                                          DATA_BUFFER_STRU& out);
    // Adds several users at once with one shared role; no team role is written.
    static int genAddTeamspaceMembers(const std::string& role, std::vector<int64_t> userIds,
                                      DATA_BUFFER_STRU& out);
    // role is in the ANSI code page.
    static int genChangeTeamspaceMembersRole(const std::string& role, std::vector<int64_t> membershipIds,
                                             DATA_BUFFER_STRU& out);
    static int genDeleteTeamspaceMembers(std::vector<int64_t> membershipIds, DATA_BUFFER_STRU& out);
    // The content role always goes out as "auther"; the role text is not written.
    static int genUpdateTeamspaceMemberParam(TeamspaceRoleType teamRole, const std::string& role,
                                             DATA_BUFFER_STRU& out);
    // Sends the given role together with the secret level.
    static int genUpdateTeamspaceMemberSecurity(TeamspaceRoleType teamRole, const std::string& role,
                                                int64_t secretLevelId, DATA_BUFFER_STRU& out);
    static int genListTeamspacesMembersParam(const std::string& keyword, TeamspaceRoleType teamRole,
                                             int limit, int64_t offset, const std::string& orderField,
                                             const std::string& orderDirection, DATA_BUFFER_STRU& out);
    static int genListSharedepat(DATA_BUFFER_STRU& out);
    // Both texts are written even when empty.
    static int genSetTeamspaceExtAttributeParam(const std::string& name, const std::string& value,
                                                DATA_BUFFER_STRU& out);
};
