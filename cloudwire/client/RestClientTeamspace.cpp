// Team-space and membership operations: team spaces and their pins and attributes, memberships one
// by one and in batches, the enterprise directory members are chosen from, and the users a node is
// shared with.
#include <json/value.h>

#include <cinttypes>
#include <cstdint>

#include "cloudwire/client/HttpText.h"
#include "cloudwire/client/OperationCall.h"
#include "cloudwire/client/RestClient.h"
#include "cloudwire/codec/JsonBody.h"
#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/TextConvert.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace {

// Performs the requests for team spaces, their memberships, the member directory and the users a
// node is shared with. A typical operation builds its body with JsonGeneration or writeJsonBody,
// marks it for sending, calls request through the member httpRequest_ and gives the reply to
// JsonParser. If the body cannot be built, kBodyNotBuilt is returned and no request goes out. If
// the request fails, its code is returned and the output arguments are not touched. The directory
// queries go to SERVICE_UAM, everything else to SERVICE_UFM. Paths come from a few small helpers,
// so the HTTP method often is what tells two operations on one path apart.
const char kModule[] = "RestClient";

// The root of the team-space paths: id 12 gives "/teamspaces/12". The id is not checked here, so a
// method that wants to refuse negative ids must do so before.
std::string teamPath(int64_t teamId) { return "/teamspaces/" + int64ToString(teamId); }

// Team 12 and membership 34 give "/teamspaces/12/memberships/34". Both ids are int64_t, so
// swapping them compiles and addresses another membership.
std::string membershipPath(int64_t teamId, int64_t membershipId) {
    return teamPath(teamId) + "/memberships/" + int64ToString(membershipId);
}

// The words must end in a slash, because the owner id is appended directly: "/addShares/" with
// owner 7 and node 9 gives "/addShares/7/9".
std::string nodePath(const char* words, int64_t ownerId, int64_t nodeId) {
    return std::string(words) + int64ToString(ownerId) + "/" + int64ToString(nodeId);
}

// Puts a comma before each id but the first, so there is none at either end: 5, 8 and 13 give
// "5,8,13". An empty list gives an empty string, which the caller has to deal with.
std::string joinIds(const std::vector<int64_t>& ids) {
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i != 0) out += ',';
        out += int64ToString(ids[i]);
    }
    return out;
}

}  // namespace

// Lists team spaces page by page, filtered by keyword. The spaces found and the total both come
// from the parsed reply, so neither is written when the request fails.
int RestClient::listAllTeamspaces(std::list<TeamspaceNode>& teamspaces, int64_t& total,
                                  const std::string& keyword, int64_t offset, int limit,
                                  const std::string& orderField, const std::string& orderDirection) {
    OperationCall call(HTTP_METHOD_POST);
    // The generator takes limit before offset, the reverse of this method's own parameters. Both
    // are integers, so a swap would compile and ask for the wrong page. The other two paged lists
    // have the same reversal.
    if (JsonGeneration::genListTeamspacesParam(keyword, limit, offset, orderField, orderDirection,
                                               call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result = request({}, "/teamspaces/all", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::listAllTeamspaces", __LINE__, kModule, loglevel::kError, result,
                             "failed to list all teamspcaes.");
        return result;
    }
    return JsonParser::parseTeamspaces(call.reply(), teamspaces, total);
}

// Lists the memberships of one user and not bare team spaces, hence the different element type and
// parser. A negative user id is refused before a body is built; 0 is let through.
int RestClient::listTeamspacesByUser(std::list<TeamspaceMembership>& memberships, int64_t& total,
                                     int64_t userId, int64_t offset, int limit, const std::string& orderField,
                                     const std::string& orderDirection) {
    if (userId < 0) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_POST);
    if (JsonGeneration::genListTeamspaceByUserParam(userId, limit, offset, orderField, orderDirection,
                                                    call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result = request({}, "/teamspaces/items", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::listTeamspacesByUser", __LINE__, kModule, loglevel::kError, result,
                             "failed to list teamspcaes by user id, user id %" PRId64 ".", userId);
        return result;
    }
    return JsonParser::parseTeamspaceMemberships(call.reply(), memberships, total);
}

// Creates a team space and fills teamspace from the server's reply, not from the arguments. The
// name must not be empty; the other values go to the generator unchecked.
int RestClient::createTeamspace(TeamspaceNode& teamspace, const std::string& name,
                                const std::string& description, int64_t spaceQuota, TeamspaceStatus status,
                                int maxVersions, int maxMembers, int regionId) {
    if (name.empty()) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_POST);
    if (JsonGeneration::genCreateOrUpdateTeamspaceParam(name, description, spaceQuota, status, maxVersions,
                                                        maxMembers, regionId, call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result = request({}, "/teamspaces", SERVICE_UFM, httpRequest_, call.param, false);
    // Creation has two good results, 0 and kContentOnServer, and both carry the new space in the
    // reply. Testing for 0 alone would report a space as failed that the server has just created.
    if (result != 0 && result != resultcode::kContentOnServer) {
        CLogAssist::WriteLog("RestClient::createTeamspace", __LINE__, kModule, loglevel::kError, result,
                             "failed to create teamspcae, name %s.", name.c_str());
        return result;
    }
    return JsonParser::parseTeamspace(call.reply(), teamspace);
}

// Uses the same generator as createTeamspace, so every property is passed along and none can be
// left out of the call. The space is chosen by the id in the path, and name may not be empty even
// when it is not meant to change.
int RestClient::updateTeamspace(TeamspaceNode& teamspace, int64_t teamId, const std::string& name,
                                const std::string& description, int64_t spaceQuota, TeamspaceStatus status,
                                int maxVersions, int maxMembers, int regionId) {
    if (name.empty() || teamId < 0) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_PUT);
    if (JsonGeneration::genCreateOrUpdateTeamspaceParam(name, description, spaceQuota, status, maxVersions,
                                                        maxMembers, regionId, call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result = request({}, teamPath(teamId), SERVICE_UFM, httpRequest_, call.param, false);
    // Unlike creation, only 0 counts as success here.
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::updateTeamspace", __LINE__, kModule, loglevel::kError, result,
                             "failed to update teamspcae, id: %" PRId64 ", name: %s.", teamId, name.c_str());
        return result;
    }
    return JsonParser::parseTeamspace(call.reply(), teamspace);
}

// Pins the team space. The request has nothing to say beyond its path, so the PUT goes out with an
// explicitly empty body.
int RestClient::SetTeamSpaceTop(int64_t teamId) {
    OperationCall call(HTTP_METHOD_PUT);
    call.setEmptyBody();
    const int result =
        request({}, teamPath(teamId) + "/memberships/top", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        CLogAssist::WriteLog("RestClient::SetTeamSpaceTop", __LINE__, kModule, loglevel::kError, result,
                             "failed to SetTeamSpaceTop.");
    return result;
}

// Undoes SetTeamSpaceTop: same path, with DELETE in place of PUT.
int RestClient::DeleteTeamSpaceTop(int64_t teamId) {
    OperationCall call(HTTP_METHOD_DELETE);
    const int result =
        request({}, teamPath(teamId) + "/memberships/top", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        CLogAssist::WriteLog("RestClient::DeleteTeamSpaceTop", __LINE__, kModule, loglevel::kError, result,
                             "failed to DeleteTeamSpaceTop.");
    return result;
}

// Writes one named attribute. Name and value travel in the JSON body, so they need no URL encoding
// here, unlike the name in getTeamspaceExtAttribute. The failure log holds the name but not the
// value.
int RestClient::setTeamspaceExtAttribute(int64_t teamId, const std::string& name, const std::string& value) {
    OperationCall call(HTTP_METHOD_PUT);
    if (JsonGeneration::genSetTeamspaceExtAttributeParam(name, value, call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result =
        request({}, teamPath(teamId) + "/attributes", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        CLogAssist::WriteLog("RestClient::setTeamspaceExtAttribute", __LINE__, kModule, loglevel::kError,
                             result, "failed to setTeamspaceExtAttribute, teamspace id %" PRId64 ", name %s.",
                             teamId, name.c_str());
    return result;
}

// Reads back one attribute by name. The output argument comes first and the name last, and both
// are strings. On a failed request value keeps what the caller put there.
int RestClient::getTeamspaceExtAttribute(std::string& value, int64_t teamId, const std::string& name) {
    OperationCall call(HTTP_METHOD_GET);
    // The name goes in encoded, so that it can neither end the query nor add to it.
    const int result = request({}, teamPath(teamId) + "/attributes?name=" + encodeUrlComponent(name),
                               SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::getTeamspaceExtAttribute", __LINE__, kModule, loglevel::kError,
                             result, "failed to getTeamspaceExtAttribute, teamspace id %" PRId64 ", name %s.",
                             teamId, name.c_str());
        return result;
    }
    return JsonParser::parseAttribute(call.reply(), value);
}

// Fetches one team space by its id. Its reply goes through the same parser as those of create and
// update, so a change to that parser affects all three.
int RestClient::getTeamspace(TeamspaceNode& teamspace, int64_t teamId) {
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, teamPath(teamId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::getTeamspace", __LINE__, kModule, loglevel::kError, result,
                             "failed to getTeamspace, teamspace id %" PRId64 ".", teamId);
        return result;
    }
    return JsonParser::parseTeamspace(call.reply(), teamspace);
}

// Deletes the space itself and not a membership. There is no body and nothing is parsed, so the
// return value is the whole answer.
int RestClient::deleteTeamspace(int64_t teamId) {
    OperationCall call(HTTP_METHOD_DELETE);
    const int result = request({}, teamPath(teamId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        CLogAssist::WriteLog("RestClient::deleteTeamspace", __LINE__, kModule, loglevel::kError, result,
                             "failed to delete teamspcae, id %" PRId64 ".", teamId);
    return result;
}

// Adds several users under one role in a single request. The reply is not parsed, so the caller
// learns nothing about the single memberships; addTeamspaceMember returns that.
int RestClient::addTeamspaceMembers(int64_t teamId, std::vector<int64_t> userIds, std::string role) {
    if (teamId < 0) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_POST);
    if (JsonGeneration::genAddTeamspaceMembers(role, userIds, call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result =
        request({}, teamPath(teamId) + "/memberships/batch", SERVICE_UFM, httpRequest_, call.param, false);
    // Folds the second good result into 0, so callers need to test for 0 only. Other codes pass
    // through unchanged and are not logged here.
    return result == resultcode::kContentOnServer ? 0 : result;
}

// Adds one member and returns the membership the server made of it. The role is passed twice, as
// the enum teamRole and as the text role, and both go to the generator; nothing here checks that
// they agree.
int RestClient::addTeamspaceMember(TeamspaceMembership& membership, int64_t teamId,
                                   TeamspaceRoleType teamRole, const std::string& role, int64_t memberId,
                                   TeamspaceMemberType memberType) {
    if (teamId < 0) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_POST);
    if (JsonGeneration::genAddTeamspaceMemberParam(teamRole, role, memberId, memberType, call.bodyBuffer()) !=
        0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result =
        request({}, teamPath(teamId) + "/memberships", SERVICE_UFM, httpRequest_, call.param, false);
    // As in createTeamspace, kContentOnServer is a success too and its reply has to be parsed, or
    // membership would stay empty for a member who was added.
    if (result != 0 && result != resultcode::kContentOnServer) {
        // The temporary string behind c_str() lives until the end of this statement, so the
        // pointer is valid for the whole call. PRId64 supplies the right format for int64_t on
        // each platform.
        CLogAssist::WriteLog("RestClient::addTeamspaceMember", __LINE__, kModule, loglevel::kError, result,
                             "failed to add teamspace member, teamspace id %" PRId64 ", member id %" PRId64
                             ", member type %s.",
                             teamId, memberId, teamspaceMemberTypeToString(memberType).c_str());
        return result;
    }
    return JsonParser::parseTeamspaceMembership(call.reply(), membership);
}

// Reads one membership. The limit is 0 for both ids: -1 in either returns kInvalidArgument without
// a request.
int RestClient::getTeamspaceMembership(TeamspaceMembership& membership, int64_t teamId,
                                       int64_t membershipId) {
    if (teamId < 0 || membershipId < 0) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_GET);
    const int result =
        request({}, membershipPath(teamId, membershipId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog(
            "RestClient::getTeamspaceMembership", __LINE__, kModule, loglevel::kError, result,
            "failed to get teamspace membership, teamspace id %" PRId64 ", membership id %" PRId64 ".",
            teamId, membershipId);
        return result;
    }
    return JsonParser::parseTeamspaceMembership(call.reply(), membership);
}

// Changes the role of one membership and fills membership with the state from the reply. As when
// adding a member, the role is given both as enum and as text, and both are sent to the generator.
int RestClient::updateTeamspaceMembership(TeamspaceMembership& membership, int64_t teamId,
                                          int64_t membershipId, TeamspaceRoleType teamRole,
                                          const std::string& role) {
    if (teamId < 0 || membershipId < 0) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_PUT);
    if (JsonGeneration::genUpdateTeamspaceMemberParam(teamRole, role, call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result =
        request({}, membershipPath(teamId, membershipId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog(
            "RestClient::updateTeamspaceMembership", __LINE__, kModule, loglevel::kError, result,
            "failed to update teamspace membership, teamspace id %" PRId64 ", membership id %" PRId64
            ", "
            "team role type %s, "
            "role %s.",
            teamId, membershipId, teamspaceRoleToString(teamRole).c_str(), role.c_str());
        return result;
    }
    return JsonParser::parseTeamspaceMembership(call.reply(), membership);
}

// Lists the members of one team space, filtered by keyword and role. The filter and the page go in
// the body, which is why a query uses POST. The reply has the same form as that of
// listTeamspacesByUser and shares its parser.
int RestClient::listTeamspaceMembers(std::list<TeamspaceMembership>& memberships, int64_t& total,
                                     int64_t teamId, const std::string& keyword, TeamspaceRoleType teamRole,
                                     int64_t offset, int limit, const std::string& orderField,
                                     const std::string& orderDirection) {
    OperationCall call(HTTP_METHOD_POST);
    if (JsonGeneration::genListTeamspacesMembersParam(keyword, teamRole, limit, offset, orderField,
                                                      orderDirection, call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result =
        request({}, teamPath(teamId) + "/memberships/items", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::listTeamspaceMembers", __LINE__, kModule, loglevel::kError, result,
                             "failed to list teamspcae members, teamspace id %" PRId64 ".", teamId);
        return result;
    }
    return JsonParser::parseTeamspaceMemberships(call.reply(), memberships, total);
}

// Asks the directory for the content of one department. The three flags are passed to the server
// as they are; a combination such as onlyUsers together with onlyDept is not checked here. One
// reply fills both lists.
int RestClient::listTeamMembers(std::list<std::shared_ptr<TeamMemberlist>>& users,
                                std::list<std::shared_ptr<TeamMemberlist>>& departments, int64_t departmentId,
                                bool onlyUsers, bool onlyDept, bool recursion) {
    OperationCall call(HTTP_METHOD_POST);
    const int built = writeJsonBody(call.bodyBuffer(), [&](Json::Value& root) {
        // The cast names jsoncpp's own 64-bit type. A plain int64_t may be a different type on
        // some platforms, and the choice among the Json::Value constructors would then be
        // ambiguous.
        root["id"] = static_cast<Json::Int64>(departmentId);
        root["onlyUsers"] = onlyUsers;
        root["onlyDept"] = onlyDept;
        root["recursion"] = recursion;
    });
    if (built != 0) {
        // The exact code goes only to the log. The caller gets the general kBodyNotBuilt, as from
        // the methods that use JsonGeneration.
        CLogAssist::WriteLog("RestClient::listTeamMembers", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of name.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const int result =
        request({}, "/memberManager/queryDepartmentUsers", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::listTeamMembers", __LINE__, kModule, loglevel::kError, result,
                             "failed to listTeamMembers, teamspace id %" PRId64 ".", departmentId);
        return result;
    }
    return JsonParser::parseMemberList(call.reply(), users, departments);
}

// Takes no search value, so the POST carries an empty body. The answer is stored in a
// TeamMemberlist record, the same type the member lists are made of.
int RestClient::getEnterpriseName(TeamMemberlist& enterprise) {
    OperationCall call(HTTP_METHOD_POST);
    call.setEmptyBody();
    const int result =
        request({}, "/memberManager/queryEnterpriseName", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::getEnterpriseName", __LINE__, kModule, loglevel::kError, result,
                             "failed to getEnterpriseName.");
        return result;
    }
    return JsonParser::parseEnterpriseName(call.reply(), enterprise);
}

// Searches the directory for a name. The text goes into a JSON string, so quotes and other special
// characters in it are escaped by the JSON writer. An empty name is not refused here and is sent
// as it is.
int RestClient::searchUsers(std::string searchName, std::vector<TeamMemberlist>& users) {
    OperationCall call(HTTP_METHOD_POST);
    const int built =
        writeJsonBody(call.bodyBuffer(), [&](Json::Value& root) { root["searchName"] = searchName; });
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::searchUsers", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of name.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const int result = request({}, "/memberManager/queryUsers", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::searchUsers", __LINE__, kModule, loglevel::kError, result,
                             "failed to searchUsers.");
        return result;
    }
    return JsonParser::parseSearchMemberList(call.reply(), users);
}

// Withdraws a node from chosen users. The ids travel in the query and not in a body: owner 7, node
// 9 and users 3 and 4 give "/deleteSharedUsers/7/9?userId=3,4&type=" followed by the encoded type.
int RestClient::deleteSharedUser(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds,
                                 std::string type) {
    OperationCall call(HTTP_METHOD_DELETE);
    // With an empty list the path stays as built here: the DELETE is still sent, naming no user,
    // and the type is dropped with the query.
    std::string path = nodePath("/deleteSharedUsers/", ownerId, nodeId);
    // The type goes in encoded, so that it can neither end the query nor add to it.
    if (!userIds.empty()) path += "?userId=" + joinIds(userIds) + "&type=" + encodeUrlComponent(type);
    const int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        CLogAssist::WriteLog("RestClient::deleteSharedUser", __LINE__, kModule, loglevel::kError, result,
                             "failed to delete shared users, owerId id %" PRId64 ", nodeId id %" PRId64 ".",
                             ownerId, nodeId);
    return result;
}

// Addresses the node as a whole, with no way to name single users. Its path differs from that of
// deleteSharedUser by the leading "/share/ShareAPI", so the two are not interchangeable.
int RestClient::deleteSharedMembers(int64_t ownerId, int64_t nodeId) {
    OperationCall call(HTTP_METHOD_DELETE);
    const int result = request({}, nodePath("/share/ShareAPI/deleteSharedUsers/", ownerId, nodeId),
                               SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        CLogAssist::WriteLog("RestClient::deleteSharedMembers", __LINE__, kModule, loglevel::kError, result,
                             "failed to deleteSharedMembers, ownerId %" PRId64 ", nodeId %" PRId64 ".",
                             ownerId, nodeId);
    return result;
}

// Sends a PUT to the same path as updateTeamspaceMembership, but with a secret level in the body
// besides the role. The reply is not parsed, so a caller who needs the new state has to fetch it
// with getTeamspaceMembership.
int RestClient::updateTeamspaceMemberSecurity(int64_t teamId, int64_t membershipId,
                                              TeamspaceRoleType teamRole, const std::string& role,
                                              int64_t secretLevelId) {
    if (teamId < 0 || membershipId < 0) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_PUT);
    if (JsonGeneration::genUpdateTeamspaceMemberSecurity(teamRole, role, secretLevelId, call.bodyBuffer()) !=
        0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result =
        request({}, membershipPath(teamId, membershipId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        CLogAssist::WriteLog(
            "RestClient::updateTeamspaceMemberSecurity", __LINE__, kModule, loglevel::kError, result,
            "failed to update teamspace membership, teamspace id %" PRId64 ", membership id %" PRId64
            ", "
            "team role type %s, "
            "role %s.",
            teamId, membershipId, teamspaceRoleToString(teamRole).c_str(), role.c_str());
    return result;
}

namespace {

// Builds the body shared by addSharedMembers and editRoleName. It takes the vector by value and
// moves it on, so the ids are not copied again. The name of the calling method is passed in
// because the log entry would otherwise not tell which operation failed; the line number in it is
// that of this helper. Callers turn each non-zero result into kBodyNotBuilt.
int sharedUsersBody(const char* function, std::vector<int64_t> userIds, const std::string& roleName,
                    DATA_BUFFER_STRU& body) {
    const int built = JsonGeneration::genAddUsers(std::move(userIds), body, roleName);
    if (built != 0)
        CLogAssist::WriteLog(function, __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of invite shares.");
    return built;
}

}  // namespace

// Shares a node with the given users under one role. Nothing but the result code comes back.
int RestClient::addSharedMembers(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds,
                                 std::string roleName) {
    OperationCall call(HTTP_METHOD_PUT);
    // After the move the content of userIds is no longer to be relied on, which is why the failure
    // log below names only the owner and the node.
    if (sharedUsersBody("RestClient::addSharedMembers", std::move(userIds), roleName, call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result =
        request({}, nodePath("/addShares/", ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        CLogAssist::WriteLog("RestClient::addSharedMembers", __LINE__, kModule, loglevel::kError, result,
                             "failed to addSharedMembers, ownerId %" PRId64 ", nodeId %" PRId64 ".", ownerId,
                             nodeId);
    return result;
}

// Gives users of a shared node another role. Body and method are the same as in addSharedMembers;
// the path alone makes it a change of role, so the path words must not be mixed up.
int RestClient::editRoleName(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds,
                             std::string roleName) {
    OperationCall call(HTTP_METHOD_PUT);
    if (sharedUsersBody("RestClient::editRoleName", std::move(userIds), roleName, call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result = request({}, nodePath("/editRoleName/", ownerId, nodeId), SERVICE_UFM, httpRequest_,
                               call.param, false);
    if (result != 0)
        CLogAssist::WriteLog("RestClient::editRoleName", __LINE__, kModule, loglevel::kError, result,
                             "failed to editRoleName, ownerId %" PRId64 ", nodeId %" PRId64 ".", ownerId,
                             nodeId);
    return result;
}

// Removes one member through the membership's own path, so no body is needed. It takes the
// membership id, not the user's id.
int RestClient::deleteTeamspaceMember(int64_t teamId, int64_t membershipId) {
    OperationCall call(HTTP_METHOD_DELETE);
    const int result =
        request({}, membershipPath(teamId, membershipId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        CLogAssist::WriteLog("RestClient::deleteTeamspaceMember", __LINE__, kModule, loglevel::kError, result,
                             "failed to delete teamspcae member, teamspace id %" PRId64
                             ", membership id %" PRId64 ".",
                             teamId, membershipId);
    return result;
}

// Removes several members in one request. Unlike the other DELETE requests here it has a body,
// since the ids are not part of the path.
int RestClient::deleteTeamspaceMembers(int64_t teamId, std::vector<int64_t> memberIds) {
    OperationCall call(HTTP_METHOD_DELETE);
    if (JsonGeneration::genDeleteTeamspaceMembers(memberIds, call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result =
        request({}, teamPath(teamId) + "/memberships/batch", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        CLogAssist::WriteLog("RestClient::deleteTeamspaceMembers", __LINE__, kModule, loglevel::kError,
                             result, "failed to deleteTeamspaceMembers, teamspace id %" PRId64, teamId);
    return result;
}

// Sets one role for several members. Adding, removing and changing in batches all use
// "/memberships/batch" and differ in method: POST adds, DELETE removes and PUT changes the role.
int RestClient::changeTeamspaceMembersRole(int64_t teamId, std::vector<int64_t> memberIds, std::string role) {
    if (teamId < 0) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_PUT);
    if (JsonGeneration::genChangeTeamspaceMembersRole(role, memberIds, call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result =
        request({}, teamPath(teamId) + "/memberships/batch", SERVICE_UFM, httpRequest_, call.param, false);
    // Accepts the same two good results as addTeamspaceMembers and reports both as 0.
    return result == resultcode::kContentOnServer ? 0 : result;
}

// Ends a membership through its "/exit" path: team 12 and membership 34 give
// "/teamspaces/12/memberships/34/exit". The failure text equals that of deleteTeamspaceMember, so
// in the log the two are told apart by the method name.
int RestClient::exitTeamspace(int64_t teamId, int64_t membershipId) {
    OperationCall call(HTTP_METHOD_DELETE);
    const int result = request({}, membershipPath(teamId, membershipId) + "/exit", SERVICE_UFM, httpRequest_,
                               call.param, false);
    if (result != 0)
        CLogAssist::WriteLog("RestClient::exitTeamspace", __LINE__, kModule, loglevel::kError, result,
                             "failed to delete teamspcae member, teamspace id %" PRId64
                             ", membership id %" PRId64 ".",
                             teamId, membershipId);
    return result;
}
