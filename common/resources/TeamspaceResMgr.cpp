/*
 * Turns each operation on a user's team spaces into one request through the REST client. An
 * operation builds a PlainClient from the stored context, calls the client method of the same name
 * through it, and hands the result code to logged, which writes a line for a non-zero code and
 * gives the code back. Data returns through the caller's reference arguments, which are passed
 * straight on to the client. The only state is the context pointer, so the operations need no
 * order among themselves here, and nothing is cached, checked or retried at this level.
 */
#include "common/resources/TeamspaceResMgr.h"

#include <new>

#include "cloudwire/client/RestClient.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/resources/ResourceCall.h"

using loglevel::kError;
using resources::PlainClient;

namespace {

// The module name on each line logged writes; a log search by module needs this spelling, not the
// class name.
const char kModule[] = "TeamspaceMgr";

}  // namespace

// Every operation is one REST call on a client of its own, with the caller's arguments in order;
// the code comes back unchanged and a failure writes one line.
class TeamspaceMgrImpl : public TeamspaceResMgr {
public:
    // Stores the pointer without reading through it, so building the manager makes no request. The
    // class lies outside the unnamed namespace, so its name must stay unique in the linked
    // program.
    explicit TeamspaceMgrImpl(UserContext* owner) : context(owner) {}
    // Drops the pointer and leaves the context alone, because the context owns the manager and not
    // the other way round. Deleting the context here would delete it a second time while it is
    // already going away.
    ~TeamspaceMgrImpl() override { context = nullptr; }
    // The override on this and the following declarations ties them to the interface: a parameter
    // type changed on one side only fails to compile instead of leaving a second, unrelated
    // overload. A new operation needs its pure virtual, its declaration here and its body below.
    int32_t listAllTeamspaces(std::list<TeamspaceNode>& spaces, int64_t& total, const std::string& keyword, int64_t offset, int32_t limit, const std::string& orderField, const std::string& orderDirection) override;
    int32_t listTeamspacesByUser(std::list<TeamspaceMembership>& memberships, int64_t& total, int64_t userId, int64_t offset, int32_t limit, const std::string& orderField, const std::string& orderDirection) override;
    int32_t createTeamspace(TeamspaceNode& created, const std::string& name, const std::string& description, int64_t spaceQuota, TeamspaceStatus status, int32_t maxVersions, int32_t maxMembers, int32_t regionId) override;
    int32_t updateTeamspace(TeamspaceNode& updated, int64_t teamId, const std::string& name, const std::string& description, int64_t spaceQuota, TeamspaceStatus status, int32_t maxVersions, int32_t maxMembers, int32_t regionId) override;
    int32_t getTeamspace(TeamspaceNode& space, int64_t teamId) override;
    int32_t setTeamspaceExtAttribute(int64_t teamId, const std::string& name, const std::string& value) override;
    int32_t getTeamspaceExtAttribute(std::string& value, int64_t teamId, const std::string& name) override;
    int32_t deleteTeamspace(int64_t teamId) override;
    int32_t addTeamspaceMember(TeamspaceMembership& added, int64_t teamId, TeamspaceRoleType teamRole, const std::string& role, int64_t memberId, TeamspaceMemberType memberType) override;
    int32_t addTeamspaceMembers(int64_t teamId, std::vector<int64_t> userIds, std::string role) override;
    int32_t getTeamspaceMembership(TeamspaceMembership& membership, int64_t teamId, int64_t memberId) override;
    int32_t updateTeamspaceMembership(TeamspaceMembership& membership, int64_t teamId, int64_t memberId, TeamspaceRoleType teamRole, const std::string& role) override;
    int32_t listTeamspaceMembers(std::list<TeamspaceMembership>& members, int64_t& total, int64_t teamId, const std::string& keyword, TeamspaceRoleType teamRole, int64_t offset, int32_t limit, const std::string& orderField, const std::string& orderDirection) override;
    int32_t listTeamMembers(std::list<std::shared_ptr<TeamMemberlist>>& first, std::list<std::shared_ptr<TeamMemberlist>>& second, int64_t departmentId, bool onlyUsers, bool onlyDept, bool recursion) override;
    int32_t DeleteTeamSpaceTop(int64_t teamId) override;
    int32_t SetTeamSpaceTop(int64_t teamId) override;
    int32_t getEnterpriseName(TeamMemberlist& enterprise) override;
    int32_t searchUsers(std::string name, std::vector<TeamMemberlist>& users) override;
    int32_t addSharedMembers(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds, std::string roleName) override;
    int32_t editRoleName(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds, std::string roleName) override;
    int32_t deleteSharedMembers(int64_t firstId, int64_t secondId) override;
    int32_t updateTeamspaceMemberSecurity(int64_t teamId, int64_t memberId, TeamspaceRoleType teamRole, const std::string& role, int64_t secretLevelId) override;
    int32_t deleteTeamspaceMember(int64_t teamId, int64_t memberId) override;
    int32_t deleteTeamspaceMembers(int64_t teamId, std::vector<int64_t> memberIds) override;
    int32_t changeTeamspaceMembersRole(int64_t teamId, std::vector<int64_t> memberIds, std::string role) override;
    int32_t exitTeamspace(int64_t teamId, int64_t memberId) override;
    int32_t fileLockedStatus(int64_t ownerId, int64_t parentId, int64_t fileId) override;
    int32_t checkNodeListOperation(int64_t ownerId, std::vector<int64_t> nodeIds, std::string& operation) override;
    int32_t askLockedfile(int64_t ownerId, int64_t parentId, int64_t fileId) override;
    int32_t Lockedfile(int64_t ownerId, int64_t parentId, int64_t fileId, std::wstring& fileName, int64_t expireType) override;
    int32_t unLockedfile(int64_t ownerId, int64_t parentId, int64_t fileId) override;
    int32_t CheckFileStatus(int64_t ownerId, int64_t parentId, std::wstring& fileName) override;
    int32_t setSecurityFile(const int64_t& ownerId, const int64_t& nodeId, const std::string& secretLevelId, int64_t expiredDate, int64_t expiredSecretLevelId) override;
    int32_t getSecretLevel(int64_t firstId, int64_t secondId, std::vector<SecurityItem>& levels) override;

private:
    // The code, with the failure's line when it is not 0.
    static int32_t logged(const char* function, int line, int32_t result, const char* message) {
        // Success is exactly 0; negative and positive codes count as failure alike. With result 0
        // nothing is written, with -1 or 404 one line is written at error level. The message goes
        // in as an argument of "%s", so a percent sign in it is printed and not read as a format.
        if (result != 0)
            CLogAssist::WriteLog(function, line, kModule, loglevel::kError, result, "%s", message);
        return result;
    }

    // Not owned. Each operation hands it to its PlainClient, so the context must stay valid for as
    // long as operations can run.
    UserContext* context;
};

// The nothrow form gives null when the allocation fails instead of throwing std::bad_alloc, and
// the constructor is then not run, so the result must be tested before the first call through it.
// The object is returned as its base, which keeps TeamspaceMgrImpl out of the header.
TeamspaceResMgr* TeamspaceResMgr::create(UserContext* context) { return new (std::nothrow) TeamspaceMgrImpl(context); }

// One call asks for one page: offset and limit go out as given, and a caller that wants more calls
// again with a larger offset. With limit 50, for example, a second call would pass offset 50.
int32_t TeamspaceMgrImpl::listAllTeamspaces(std::list<TeamspaceNode>& spaces, int64_t& total, const std::string& keyword, int64_t offset, int32_t limit, const std::string& orderField, const std::string& orderDirection) {
    // A local client, as in the operations below: it exists until the return statement has
    // finished, and then its destructor runs. Results outlive it because spaces and total belong
    // to the caller.
    PlainClient client(context);
    // The request is an argument of logged, so it is complete before logged starts. __LINE__ is
    // expanded here and not in the helper, so the log points at the operation that failed.
    return logged("TeamspaceMgrImpl::listAllTeamspaces", __LINE__, client->listAllTeamspaces(spaces, total, keyword, offset, limit, orderField, orderDirection), "failed to list all teamspaces.");
}

int32_t TeamspaceMgrImpl::listTeamspacesByUser(std::list<TeamspaceMembership>& memberships, int64_t& total, int64_t userId, int64_t offset, int32_t limit, const std::string& orderField, const std::string& orderDirection) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::listTeamspacesByUser", __LINE__, client->listTeamspacesByUser(memberships, total, userId, offset, limit, orderField, orderDirection), "failed to list teamspace by user.");
}

// The client gets created for this one request, and no getTeamspace follows. Test the code before
// reading the object, since this level neither clears nor restores it on failure.
int32_t TeamspaceMgrImpl::createTeamspace(TeamspaceNode& created, const std::string& name, const std::string& description, int64_t spaceQuota, TeamspaceStatus status, int32_t maxVersions, int32_t maxMembers, int32_t regionId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::createTeamspace", __LINE__, client->createTeamspace(created, name, description, spaceQuota, status, maxVersions, maxMembers, regionId), "failed to create teamspace.");
}

// Takes the arguments of createTeamspace with teamId put in after the result object. The present
// values are not fetched first, so each setting goes out as given, and a caller who changes just
// one must still choose a value for the others.
int32_t TeamspaceMgrImpl::updateTeamspace(TeamspaceNode& updated, int64_t teamId, const std::string& name, const std::string& description, int64_t spaceQuota, TeamspaceStatus status, int32_t maxVersions, int32_t maxMembers, int32_t regionId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::updateTeamspace", __LINE__, client->updateTeamspace(updated, teamId, name, description, spaceQuota, status, maxVersions, maxMembers, regionId), "failed to update teamspace.");
}

int32_t TeamspaceMgrImpl::getTeamspace(TeamspaceNode& space, int64_t teamId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::getTeamspace", __LINE__, client->getTeamspace(space, teamId), "failed to get teamspace.");
}

int32_t TeamspaceMgrImpl::setTeamspaceExtAttribute(int64_t teamId, const std::string& name, const std::string& value) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::setTeamspaceExtAttribute", __LINE__, client->setTeamspaceExtAttribute(teamId, name, value), "");
}

// The result comes first here, while setTeamspaceExtAttribute takes value last. The failure text
// is the same as that of getTeamspace, so the function name in the log line tells the two apart.
int32_t TeamspaceMgrImpl::getTeamspaceExtAttribute(std::string& value, int64_t teamId, const std::string& name) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::getTeamspaceExtAttribute", __LINE__, client->getTeamspaceExtAttribute(value, teamId, name), "failed to get teamspace.");
}

int32_t TeamspaceMgrImpl::deleteTeamspace(int64_t teamId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::deleteTeamspace", __LINE__, client->deleteTeamspace(teamId), "failed to delete teamspace.");
}

int32_t TeamspaceMgrImpl::addTeamspaceMember(TeamspaceMembership& added, int64_t teamId, TeamspaceRoleType teamRole, const std::string& role, int64_t memberId, TeamspaceMemberType memberType) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::addTeamspaceMember", __LINE__, client->addTeamspaceMember(added, teamId, teamRole, role, memberId, memberType), "failed to add teamspace member.");
}

// The batch form has no enumerated role, member type or result object. One role goes with the
// whole list and one code comes back for it, so the code alone does not say which id failed. An
// empty list is still handed to the client.
int32_t TeamspaceMgrImpl::addTeamspaceMembers(int64_t teamId, std::vector<int64_t> userIds, std::string role) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::addTeamspaceMembers", __LINE__, client->addTeamspaceMembers(teamId, userIds, role), "failed to add teamspace member.");
}

int32_t TeamspaceMgrImpl::getTeamspaceMembership(TeamspaceMembership& membership, int64_t teamId, int64_t memberId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::getTeamspaceMembership", __LINE__, client->getTeamspaceMembership(membership, teamId, memberId), "failed to get teamspace membership.");
}

int32_t TeamspaceMgrImpl::updateTeamspaceMembership(TeamspaceMembership& membership, int64_t teamId, int64_t memberId, TeamspaceRoleType teamRole, const std::string& role) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::updateTeamspaceMembership", __LINE__, client->updateTeamspaceMembership(membership, teamId, memberId, teamRole, role), "failed to update teamspace membership.");
}

int32_t TeamspaceMgrImpl::listTeamspaceMembers(std::list<TeamspaceMembership>& members, int64_t& total, int64_t teamId, const std::string& keyword, TeamspaceRoleType teamRole, int64_t offset, int32_t limit, const std::string& orderField, const std::string& orderDirection) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::listTeamspaceMembers", __LINE__, client->listTeamspaceMembers(members, total, teamId, keyword, teamRole, offset, limit, orderField, orderDirection), "failed to list teamspace members.");
}

// One client call serves both lists, and the entries are shared pointers, so they live on after
// the client is gone. The three flags are neighbouring bools, so a swap compiles; setting
// onlyUsers and onlyDept together is not rejected here.
int32_t TeamspaceMgrImpl::listTeamMembers(std::list<std::shared_ptr<TeamMemberlist>>& first, std::list<std::shared_ptr<TeamMemberlist>>& second, int64_t departmentId, bool onlyUsers, bool onlyDept, bool recursion) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::listTeamMembers", __LINE__, client->listTeamMembers(first, second, departmentId, onlyUsers, onlyDept, recursion), "failed to list teamspace members.");
}

int32_t TeamspaceMgrImpl::DeleteTeamSpaceTop(int64_t teamId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::DeleteTeamSpaceTop", __LINE__, client->DeleteTeamSpaceTop(teamId), "failed to DeleteTeamSpaceTop.");
}

int32_t TeamspaceMgrImpl::SetTeamSpaceTop(int64_t teamId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::SetTeamSpaceTop", __LINE__, client->SetTeamSpaceTop(teamId), "failed to SetTeamSpaceTop.");
}

int32_t TeamspaceMgrImpl::getEnterpriseName(TeamMemberlist& enterprise) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::getEnterpriseName", __LINE__, client->getEnterpriseName(enterprise), "");
}

int32_t TeamspaceMgrImpl::searchUsers(std::string name, std::vector<TeamMemberlist>& users) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::searchUsers", __LINE__, client->searchUsers(name, users), "failed to searchUsers.");
}

int32_t TeamspaceMgrImpl::addSharedMembers(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds, std::string roleName) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::addSharedMembers", __LINE__, client->addSharedMembers(ownerId, nodeId, userIds, roleName), "failed to addSharedMembers.");
}

int32_t TeamspaceMgrImpl::editRoleName(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds, std::string roleName) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::editRoleName", __LINE__, client->editRoleName(ownerId, nodeId, userIds, roleName), "failed to editRoleName.");
}

int32_t TeamspaceMgrImpl::deleteSharedMembers(int64_t firstId, int64_t secondId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::deleteSharedMembers", __LINE__, client->deleteSharedMembers(firstId, secondId), "failed to deleteSharedMembers.");
}

// Unlike updateTeamspaceMembership this returns no membership; a caller that needs the resulting
// state has to ask for it with getTeamspaceMembership.
int32_t TeamspaceMgrImpl::updateTeamspaceMemberSecurity(int64_t teamId, int64_t memberId, TeamspaceRoleType teamRole, const std::string& role, int64_t secretLevelId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::updateTeamspaceMemberSecurity", __LINE__, client->updateTeamspaceMemberSecurity(teamId, memberId, teamRole, role, secretLevelId), "failed to updateTeamspaceMemberSecurity.");
}

int32_t TeamspaceMgrImpl::deleteTeamspaceMember(int64_t teamId, int64_t memberId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::deleteTeamspaceMember", __LINE__, client->deleteTeamspaceMember(teamId, memberId), "failed to delete teamspace member.");
}

// Makes one client call for the whole list and does not loop over deleteTeamspaceMember, so a
// failure gives a single code and a single log line.
int32_t TeamspaceMgrImpl::deleteTeamspaceMembers(int64_t teamId, std::vector<int64_t> memberIds) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::deleteTeamspaceMembers", __LINE__, client->deleteTeamspaceMembers(teamId, memberIds), "failed to delete teamspace member.");
}

int32_t TeamspaceMgrImpl::changeTeamspaceMembersRole(int64_t teamId, std::vector<int64_t> memberIds, std::string role) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::changeTeamspaceMembersRole", __LINE__, client->changeTeamspaceMembersRole(teamId, memberIds, role), "failed to changeTeamspaceMembersRole.");
}

// The caller must supply memberId; it is not read from the context here. The failure text equals
// that of deleteTeamspaceMember, so search the log by function name.
int32_t TeamspaceMgrImpl::exitTeamspace(int64_t teamId, int64_t memberId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::exitTeamspace", __LINE__, client->exitTeamspace(teamId, memberId), "failed to delete teamspace member.");
}

// There is no result parameter, so the answer is the code itself. A non-zero answer is logged at
// error level and passed on for the caller to interpret.
int32_t TeamspaceMgrImpl::fileLockedStatus(int64_t ownerId, int64_t parentId, int64_t fileId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::fileLockedStatus", __LINE__, client->fileLockedStatus(ownerId, parentId, fileId), "failed to fileLockedStatus.");
}

// The string operation is both input and output. A caller that reuses it has to set it again
// first, or the previous answer goes out as the operation's name.
int32_t TeamspaceMgrImpl::checkNodeListOperation(int64_t ownerId, std::vector<int64_t> nodeIds, std::string& operation) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::checkNodeListOperation", __LINE__, client->checkNodeListOperation(ownerId, nodeIds, operation), "failed to checkNodeListOperation.");
}

int32_t TeamspaceMgrImpl::askLockedfile(int64_t ownerId, int64_t parentId, int64_t fileId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::askLockedfile", __LINE__, client->askLockedfile(ownerId, parentId, fileId), "failed to askLockedfile.");
}

// The non-const reference fileName means the caller needs a named std::wstring and should not
// count on it being unchanged afterwards. The value of expireType goes out without a range check
// here.
int32_t TeamspaceMgrImpl::Lockedfile(int64_t ownerId, int64_t parentId, int64_t fileId, std::wstring& fileName, int64_t expireType) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::Lockedfile", __LINE__, client->Lockedfile(ownerId, parentId, fileId, fileName, expireType), "failed to Lockedfile.");
}

int32_t TeamspaceMgrImpl::unLockedfile(int64_t ownerId, int64_t parentId, int64_t fileId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::unLockedfile", __LINE__, client->unLockedfile(ownerId, parentId, fileId), "failed to unLockedfile.");
}

int32_t TeamspaceMgrImpl::CheckFileStatus(int64_t ownerId, int64_t parentId, std::wstring& fileName) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::CheckFileStatus", __LINE__, client->CheckFileStatus(ownerId, parentId, fileName), "failed to CheckFileStatus.");
}

int32_t TeamspaceMgrImpl::setSecurityFile(const int64_t& ownerId, const int64_t& nodeId, const std::string& secretLevelId, int64_t expiredDate, int64_t expiredSecretLevelId) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::setSecurityFile", __LINE__, client->setSecurityFile(ownerId, nodeId, secretLevelId, expiredDate, expiredSecretLevelId), "failed to setSecurityFile.");
}

// The vector is given to the client as it stands and is not cleared here, so pass an empty one if
// old entries would matter.
int32_t TeamspaceMgrImpl::getSecretLevel(int64_t firstId, int64_t secondId, std::vector<SecurityItem>& levels) {
    PlainClient client(context);
    return logged("TeamspaceMgrImpl::getSecretLevel", __LINE__, client->getSecretLevel(firstId, secondId, levels), "getSecretLevel failed.");
}
