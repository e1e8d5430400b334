// Group, role and access-control operations: groups and their members, the server's roles, and
// the access-control entries of nodes.
#include <cinttypes>
#include <cstdint>

#include "cloudwire/client/FailureLog.h"
#include "cloudwire/client/OperationCall.h"
#include "cloudwire/client/RestClient.h"
#include "cloudwire/client/TraceObject.h"
#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/TextConvert.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace {

// Manages groups, their memberships, the roles the server offers and the access entries of nodes.
// The methods follow one path: generate a body if there is one, call sendBody() and request(),
// then parse the reply into the output argument. A failed build leaves through buildFailure before
// anything is sent, and most failed requests leave through requestFailure, which logs and hands
// the code back. Creating a group or a membership is complete with kContentOnServer, while the
// other calls, adding an access entry among them, expect 0.
const char kModule[] = "RestClient";

// Group 12 gives "/groups/12"; the membership operations append "/memberships" to it, so a change
// here moves them as well.
std::string groupPath(int64_t groupId) { return "/groups/" + int64ToString(groupId); }

// Owner 7 and entry 9 give "/ownerId/7/aclId/9". Updating and deleting an entry use this form,
// while adding and listing build paths that begin with "/acl".
std::string aclPath(int64_t ownerId, int64_t aclId) {
    return "/ownerId/" + int64ToString(ownerId) + "/aclId/" + int64ToString(aclId);
}

// Returns the result it was given, so that a caller can log and leave in one return statement. The
// id name is a label for the log text and must say which id is passed, as some callers report the
// owner and others the group or the entry. The arguments have to stay in the order of the format:
// two strings, a 64-bit number, an int.
int requestFailure(const char* function, const char* idName, int64_t id, int result) {
    CLogAssist::WriteLog(function, __LINE__, kModule, loglevel::kError, result,
                         "%s failed, %s %" PRId64 ", ret:%d", function, idName, id, result);
    return result;
}

// For operations that have no id to report, such as creating a group, which has none until the
// server answers.
int requestFailure(const char* function, int result) {
    CLogAssist::WriteLog(function, __LINE__, kModule, loglevel::kError, result, "%s failed, ret:%d", function,
                         result);
    return result;
}

}  // namespace

// Gets the roles from SERVICE_UAM with an empty POST. getSystemRoleList asks for the same "/roles"
// path, but with GET from SERVICE_UFM and with another parser and result type, so the two are not
// interchangeable.
int RestClient::listSystemRole(std::vector<SysRoleInfoEx>& roles) {
    TraceObject trace(kModule, "RestClient::listSystemRole");
    OperationCall call(HTTP_METHOD_POST);
    call.setEmptyBody();
    const int result = request({}, "/roles", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseSysRoleInfo(call.reply(), roles);
}

// The id is the last path segment and the one thing that varies in the request; the POST itself is
// empty. As in listSystemRole, a failed request is returned without a log entry here.
int RestClient::listSystemComboRole(std::vector<SysRoleInfo>& roles, int64_t id) {
    TraceObject trace(kModule, "RestClient::listSystemComboRole");
    OperationCall call(HTTP_METHOD_POST);
    call.setEmptyBody();
    const int result = request({}, "/authorityRole/getAuthorityRoleList/zivraapp/" + int64ToString(id),
                               SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseSysRoleComboInfo(call.reply(), roles);
}

// Lists group memberships page by page, narrowed by keyword, type and role. The owner id appears
// in the trace and in the failure log but in neither the path nor the body, so it does not select
// what is listed.
int RestClient::getGroupListUser(const int64_t& ownerId, const PageParam& page, const std::string& keyword,
                                 const std::string& type, const std::string& listRole, int64_t& total,
                                 std::vector<UserGroupNodeInfo>& memberships) {
    TraceObject trace(kModule, "RestClient::getGroupListUser owner_id:" + int64ToString(ownerId));
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genGroupParam(page, call.bodyBuffer(), keyword, type, listRole);
    if (built != 0)
        return buildFailure("RestClient::getGroupListUser", "failed to build json of group param.", built);
    call.sendBody();
    const int result = request({}, "/groups/items", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return requestFailure("RestClient::getGroupListUser", "owner id", ownerId, result);
    return JsonParser::parseGroupUserInfoList(call.reply(), memberships, total);
}

int RestClient::createGroup(const std::string& name, const std::string& description, const std::string& type,
                            const std::string& status, GroupNode& group) {
    OperationCall call(HTTP_METHOD_POST);
    // Status is passed before type, the reverse of this method's own parameters. All four are
    // strings, so the compiler would accept a swap and the two values would silently change places
    // in the body.
    const int built = JsonGeneration::genGroupInfo(name, description, status, type, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::createGroup", "failed to build json of group information.", built);
    call.sendBody();
    const int result = request({}, "/groups", SERVICE_UFM, httpRequest_, call.param, false);
    // The group is read from the reply only after kContentOnServer. Any other result, 0 included,
    // is logged and returned, and group stays unchanged.
    if (result != resultcode::kContentOnServer) return requestFailure("RestClient::createGroup", result);
    return JsonParser::parseGroupNode(call.reply(), group);
}

// Sends name, description, type and status together, so a caller who changes one of them has to
// supply the current values of the others too. The group id stands in the path and not in the
// body.
int RestClient::updateGroup(const int64_t& groupId, const std::string& name, const std::string& description,
                            const std::string& type, const std::string& status, GroupNode& group) {
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genGroupInfo(name, description, status, type, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::updateGroup", "failed to build json of group information.", built);
    call.sendBody();
    const int result = request({}, groupPath(groupId), SERVICE_UFM, httpRequest_, call.param, false);
    // An update succeeds with 0, unlike createGroup with its kContentOnServer; copying the check
    // from one to the other would turn successes into failures.
    if (result != 0) return requestFailure("RestClient::updateGroup", "group id", groupId, result);
    return JsonParser::parseGroupNode(call.reply(), group);
}

int RestClient::deleteGroup(const int64_t& groupId) {
    OperationCall call(HTTP_METHOD_DELETE);
    const int result = request({}, groupPath(groupId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return requestFailure("RestClient::deleteGroup", "group id", groupId, result);
    return 0;
}

// Reads with the same parser as createGroup and updateGroup, so the three fill a GroupNode in the
// same way.
int RestClient::getGroup(const int64_t& groupId, GroupNode& group) {
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, groupPath(groupId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return requestFailure("RestClient::getGroup", "group id", groupId, result);
    return JsonParser::parseGroupNode(call.reply(), group);
}

// The user to be added is named in the body by type and id, because no membership exists yet that
// a path could point to. Later changes address the entry by member id in the path.
int RestClient::addGroupMember(const int64_t& groupId, const std::string& userType, const int64_t& userId,
                               const std::string& groupRole, UserGroupNodeInfo& membership) {
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genGroupMember(userType, userId, groupRole, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::addGroupMember", "failed to build json of group member information.",
                            built);
    call.sendBody();
    const int result =
        request({}, groupPath(groupId) + "/memberships", SERVICE_UFM, httpRequest_, call.param, false);
    // Like creating a group, adding a member counts as done with kContentOnServer, and membership
    // is filled from the reply in that case alone.
    if (result != resultcode::kContentOnServer)
        return requestFailure("RestClient::addGroupMember", "group id", groupId, result);
    return JsonParser::parseGroupMemberInfo(call.reply(), membership);
}

// Both ids are part of the path: group 12 and member 5 give "/groups/12/memberships/5". A failure
// is logged with the group id alone.
int RestClient::deleteGroupMember(const int64_t& groupId, const int64_t& memberId) {
    OperationCall call(HTTP_METHOD_DELETE);
    const int result = request({}, groupPath(groupId) + "/memberships/" + int64ToString(memberId),
                               SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return requestFailure("RestClient::deleteGroupMember", "group id", groupId, result);
    return 0;
}

// The role is the one thing sent in the body, so this cannot move a membership to another user or
// group. The reply is parsed with the same parser as in addGroupMember.
int RestClient::updateGroupUserInfo(const int64_t& groupId, const int64_t& memberId,
                                    const std::string& groupRole, UserGroupNodeInfo& membership) {
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genGroupMemberInfo(groupRole, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::updateGroupUserInfo",
                            "failed to build json of group member information.", built);
    call.sendBody();
    const int result = request({}, groupPath(groupId) + "/memberships/" + int64ToString(memberId),
                               SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return requestFailure("RestClient::updateGroupUserInfo", "group id", groupId, result);
    return JsonParser::parseGroupMemberInfo(call.reply(), membership);
}

// Lists the members of one group, with page, keyword and role filter in the POST body. It shares
// its parser with getGroupListUser, so the entries have the same form in both lists and total is
// set by that parser too.
int RestClient::getGroupListMemberInfo(const int64_t& groupId, const std::string& keyword,
                                       const std::string& groupRole, const PageParam& page, int64_t& total,
                                       std::vector<UserGroupNodeInfo>& memberships) {
    OperationCall call(HTTP_METHOD_POST);
    const int built =
        JsonGeneration::genGroupListMemberInfoParam(page, call.bodyBuffer(), keyword, groupRole);
    if (built != 0)
        return buildFailure("RestClient::getGroupListMemberInfo",
                            "failed to build json of list group member information param.", built);
    call.sendBody();
    const int result =
        request({}, groupPath(groupId) + "/memberships/items", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return requestFailure("RestClient::getGroupListMemberInfo", "group id", groupId, result);
    return JsonParser::parseGroupUserInfoList(call.reply(), memberships, total);
}

// Nothing is sent beyond the path, and the list is filled only after a result of 0.
int RestClient::getSystemRoleList(std::vector<PermissionRole>& roles) {
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, "/roles", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return requestFailure("RestClient::getSystemRoleList", result);
    return JsonParser::parseSystemRoleList(call.reply(), roles);
}

// Removes an entry by its own id within the owner's space, not by node or user. The failure log
// names the entry and leaves out the owner.
int RestClient::deleteNodeAccesControl(const int64_t& ownerId, const int64_t& aclId) {
    OperationCall call(HTTP_METHOD_DELETE);
    const int result = request({}, aclPath(ownerId, aclId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return requestFailure("RestClient::deleteNodeAccesControl", "acl id", aclId, result);
    return 0;
}

// Grants a role on a node to a user, with all the ids in the body and none in the path. The owner,
// user and node ids are neighbouring parameters of the same type, so a mistaken order compiles and
// has to be checked at the call.
int RestClient::addNodeAccesControl(const int64_t& ownerId, const int64_t& userId, const int64_t& nodeId,
                                    const std::string& userType, const std::string& role, AccesNode& entry) {
    OperationCall call(HTTP_METHOD_POST);
    const int built =
        JsonGeneration::genAddAccessNode(ownerId, userId, nodeId, userType, role, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::addNodeAccesControl", "failed to build json of add access node.",
                            built);
    call.sendBody();
    const int result = request({}, "/acl", SERVICE_UFM, httpRequest_, call.param, false);
    // Success is 0 here even though an entry is created, unlike createGroup and addGroupMember,
    // which wait for kContentOnServer.
    if (result != 0) return requestFailure("RestClient::addNodeAccesControl", "owner id", ownerId, result);
    return JsonParser::parseAccessNode(call.reply(), entry);
}

// Changes the role of an existing entry; the user and node it applies to are not sent and cannot
// be changed this way. The entry is refilled from the reply.
int RestClient::updateNodeAccesControl(const int64_t& ownerId, const int64_t& aclId, const std::string& role,
                                       AccesNode& entry) {
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genUpdateAccessNode(role, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::updateNodeAccesControl",
                            "failed to build json of update access node.", built);
    call.sendBody();
    const int result = request({}, aclPath(ownerId, aclId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return requestFailure("RestClient::updateNodeAccesControl", "acl id", aclId, result);
    return JsonParser::parseAccessNode(call.reply(), entry);
}

// The owner is in the path, while the node and the page are in the body. Offset comes before
// limit, and as both are int a swap would go unnoticed by the compiler.
int RestClient::listNodeAccesControl(const int64_t& ownerId, const int64_t& nodeId, const int& offset,
                                     const int& limit, int64_t& total, std::vector<AccesNode>& entries) {
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genListAccessNode(nodeId, offset, limit, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::listNodeAccesControl", "failed to build json of list access node.",
                            built);
    call.sendBody();
    const int result =
        request({}, "/acl/ownerId/" + int64ToString(ownerId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return requestFailure("RestClient::listNodeAccesControl", "owner id", ownerId, result);
    // This parser takes total before the list, whereas the group list parser takes it after.
    return JsonParser::parseAccessNodeList(call.reply(), total, entries);
}

// Looks up the access of one user on one node: owner 7, node 42 and user 9 give
// "/permissions/ownerId/7/nodeId/42/userId/9". The reply goes through parseGetAccessNode rather
// than the parseAccessNode used after adding or updating, although both fill an AccesNode.
int RestClient::getNodeAccesControl(const int64_t& ownerId, const int64_t& nodeId, const int64_t& userId,
                                    AccesNode& entry) {
    OperationCall call(HTTP_METHOD_GET);
    const std::string path = "/permissions/ownerId/" + int64ToString(ownerId) + "/nodeId/" +
                             int64ToString(nodeId) + "/userId/" + int64ToString(userId);
    const int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return requestFailure("RestClient::getNodeAccesControl", "owner id", ownerId, result);
    return JsonParser::parseGetAccessNode(call.reply(), entry);
}
