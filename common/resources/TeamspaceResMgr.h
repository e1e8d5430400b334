/*
 * Declares the abstract interface through which callers work with one user's team spaces, and the
 * factory that hides the class behind it. A caller gets the manager from the context, calls an
 * operation with plain ids and values, tests the int32_t code, where 0 means success, and only
 * then reads the reference arguments that carry results. The interface keeps no current team space
 * or selection, so each call must name its target in full.
 */
#pragma once
// The per-user manager of team spaces: the spaces and their extended attributes, members and roles,
// pinning, the enterprise directory, share members with a role, file locks and secret levels. Each
// operation is one REST call on a client of its own, with every id as the caller gives it. Reached
// only through the context, which makes it on first request and deletes it.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "cloudwire/client/RestClientFileLockTypes.h"
#include "cloudwire/client/RestClientTeamspaceTypes.h"
#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/TeamMemberlist.h"
#include "cloudwire/model/TeamspaceNode.h"

// A declaration is enough, since only a pointer to the context is used here; this keeps the
// context's own header out of the files that include this one.
class UserContext;

// Holds no data, so copying the base carries over nothing. The operations are pure virtual: a new
// one must also be implemented in TeamspaceMgrImpl, or create no longer compiles.
class TeamspaceResMgr {
public:
    // The manager of the context, or null when memory runs out.
    static TeamspaceResMgr* create(UserContext* context);

    // Has to be spelled out because the declared copy constructor suppresses the implicit default
    // one, which the constructor of TeamspaceMgrImpl needs.
    TeamspaceResMgr() = default;
    TeamspaceResMgr(const TeamspaceResMgr&) = default;
    TeamspaceResMgr& operator=(const TeamspaceResMgr&) = default;
    // Virtual because the manager is deleted through this type; without it that delete would be
    // undefined behaviour.
    virtual ~TeamspaceResMgr() = default;

    // --- Team spaces ---
    virtual int32_t listAllTeamspaces(std::list<TeamspaceNode>& spaces, int64_t& total,
                                      const std::string& keyword, int64_t offset, int32_t limit,
                                      const std::string& orderField, const std::string& orderDirection) = 0;
    // Yields TeamspaceMembership entries where listAllTeamspaces yields TeamspaceNode ones. The
    // user is the one named by userId, which need not be the user of the context as far as this
    // interface goes.
    virtual int32_t listTeamspacesByUser(std::list<TeamspaceMembership>& memberships, int64_t& total,
                                         int64_t userId, int64_t offset, int32_t limit,
                                         const std::string& orderField,
                                         const std::string& orderDirection) = 0;
    virtual int32_t createTeamspace(TeamspaceNode& created, const std::string& name,
                                    const std::string& description, int64_t spaceQuota,
                                    TeamspaceStatus status, int32_t maxVersions, int32_t maxMembers,
                                    int32_t regionId) = 0;
    virtual int32_t updateTeamspace(TeamspaceNode& updated, int64_t teamId, const std::string& name,
                                    const std::string& description, int64_t spaceQuota,
                                    TeamspaceStatus status, int32_t maxVersions, int32_t maxMembers,
                                    int32_t regionId) = 0;
    virtual int32_t getTeamspace(TeamspaceNode& space, int64_t teamId) = 0;
    virtual int32_t setTeamspaceExtAttribute(int64_t teamId, const std::string& name,
                                             const std::string& value) = 0;
    virtual int32_t getTeamspaceExtAttribute(std::string& value, int64_t teamId, const std::string& name) = 0;
    virtual int32_t deleteTeamspace(int64_t teamId) = 0;

    // --- Members ---
    virtual int32_t addTeamspaceMember(TeamspaceMembership& added, int64_t teamId, TeamspaceRoleType teamRole,
                                       const std::string& role, int64_t memberId,
                                       TeamspaceMemberType memberType) = 0;
    virtual int32_t addTeamspaceMembers(int64_t teamId, std::vector<int64_t> userIds, std::string role) = 0;
    virtual int32_t getTeamspaceMembership(TeamspaceMembership& membership, int64_t teamId,
                                           int64_t memberId) = 0;
    // The role travels twice, as the enumerated teamRole and as the string role, and nothing here
    // makes them agree. They follow memberId here but precede it in addTeamspaceMember.
    virtual int32_t updateTeamspaceMembership(TeamspaceMembership& membership, int64_t teamId,
                                              int64_t memberId, TeamspaceRoleType teamRole,
                                              const std::string& role) = 0;
    virtual int32_t listTeamspaceMembers(std::list<TeamspaceMembership>& members, int64_t& total,
                                         int64_t teamId, const std::string& keyword,
                                         TeamspaceRoleType teamRole, int64_t offset, int32_t limit,
                                         const std::string& orderField,
                                         const std::string& orderDirection) = 0;
    virtual int32_t listTeamMembers(std::list<std::shared_ptr<TeamMemberlist>>& first,
                                    std::list<std::shared_ptr<TeamMemberlist>>& second, int64_t departmentId,
                                    bool onlyUsers, bool onlyDept, bool recursion) = 0;

    // --- Pinning and the directory ---
    virtual int32_t DeleteTeamSpaceTop(int64_t teamId) = 0;
    virtual int32_t SetTeamSpaceTop(int64_t teamId) = 0;
    virtual int32_t getEnterpriseName(TeamMemberlist& enterprise) = 0;
    // The result comes last here, unlike in the list operations. There is no offset, limit or
    // total, so a caller cannot ask for a further page.
    virtual int32_t searchUsers(std::string name, std::vector<TeamMemberlist>& users) = 0;

    // --- Share members with a role ---
    virtual int32_t addSharedMembers(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds,
                                     std::string roleName) = 0;
    // Has the same parameter types as addSharedMembers, so calling one for the other compiles
    // without complaint.
    virtual int32_t editRoleName(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds,
                                 std::string roleName) = 0;
    // Takes no user list and no role, unlike the two operations above. Both ids are 64-bit
    // integers, so a swapped pair compiles.
    virtual int32_t deleteSharedMembers(int64_t firstId, int64_t secondId) = 0;

    // --- Members, continued ---
    virtual int32_t updateTeamspaceMemberSecurity(int64_t teamId, int64_t memberId,
                                                  TeamspaceRoleType teamRole, const std::string& role,
                                                  int64_t secretLevelId) = 0;
    virtual int32_t deleteTeamspaceMember(int64_t teamId, int64_t memberId) = 0;
    virtual int32_t deleteTeamspaceMembers(int64_t teamId, std::vector<int64_t> memberIds) = 0;
    virtual int32_t changeTeamspaceMembersRole(int64_t teamId, std::vector<int64_t> memberIds,
                                               std::string role) = 0;
    virtual int32_t exitTeamspace(int64_t teamId, int64_t memberId) = 0;

    // --- File locks and secret levels ---
    virtual int32_t fileLockedStatus(int64_t ownerId, int64_t parentId, int64_t fileId) = 0;
    // operation is sent as the operation's name and receives the server's answer.
    virtual int32_t checkNodeListOperation(int64_t ownerId, std::vector<int64_t> nodeIds,
                                           std::string& operation) = 0;
    // Shares its three ids and their order with fileLockedStatus and unLockedfile, so the compiler
    // does not catch one called for another.
    virtual int32_t askLockedfile(int64_t ownerId, int64_t parentId, int64_t fileId) = 0;
    virtual int32_t Lockedfile(int64_t ownerId, int64_t parentId, int64_t fileId, std::wstring& fileName,
                               int64_t expireType) = 0;
    virtual int32_t unLockedfile(int64_t ownerId, int64_t parentId, int64_t fileId) = 0;
    // Names the file by parent and name, where fileLockedStatus takes a file id.
    virtual int32_t CheckFileStatus(int64_t ownerId, int64_t parentId, std::wstring& fileName) = 0;
    // The level in secretLevelId is text while expiredSecretLevelId is a number, as is the
    // secretLevelId of updateTeamspaceMemberSecurity, so a caller moving a level between them has
    // to convert it.
    virtual int32_t setSecurityFile(const int64_t& ownerId, const int64_t& nodeId,
                                    const std::string& secretLevelId, int64_t expiredDate,
                                    int64_t expiredSecretLevelId) = 0;
    virtual int32_t getSecretLevel(int64_t firstId, int64_t secondId, std::vector<SecurityItem>& levels) = 0;
};
