// Every team-space, group and access-control reader on one arbitrary reply.
#include <json/json.h>

#include <list>
#include <string>
#include <vector>

#include "cloudwire/codec/JsonParserAccessNodes.h"
#include "cloudwire/codec/JsonParserGroups.h"
#include "cloudwire/codec/JsonParserTeamspaces.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/fuzz/FuzzReply.h"

// Runs the parsers in two stages: first those that take the whole reply, then the JsonTo readers,
// which take a JSON value parsed separately from the same bytes. Records filled in the first stage
// are used again in the second, so the readers also meet targets that are not fresh.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto reply = fuzzreply::make(bytes, size);
    // Leaves before the second stage too, so the JsonTo readers run only on inputs that gave the
    // reply data.
    if (reply->data == nullptr) return 0;
    int64_t total = 0;
    std::string text;
    std::list<TeamspaceNode> teamspaces;
    std::list<TeamspaceMembership> memberships;
    TeamspaceNode teamspace;
    TeamspaceMembership membership;
    JsonParserTeamspaces::parseTeamspaces(*reply, teamspaces, total);
    JsonParserTeamspaces::parseTeamspaceMemberships(*reply, memberships, total);
    JsonParserTeamspaces::parseTeamspace(*reply, teamspace);
    JsonParserTeamspaces::parseTeamspaceMembership(*reply, membership);
    JsonParserTeamspaces::parseAttribute(*reply, text);

    std::vector<GroupNode> groups;
    std::vector<UserGroupNodeInfo> groupMembers;
    GroupNode group;
    UserGroupNodeInfo groupMember;
    JsonParserGroups::parseGroupNode(*reply, groups, total);
    JsonParserGroups::parseGroupUserInfoList(*reply, groupMembers, total);
    // The overload is picked by the arguments: a single GroupNode here, a vector with a total in
    // the call above.
    JsonParserGroups::parseGroupNode(*reply, group);
    JsonParserGroups::parseGroupMemberInfo(*reply, groupMember);

    AccesNode entry;
    std::vector<AccesNode> entries;
    std::vector<PermissionRole> roles;
    std::vector<SysRoleInfoEx> rolesEx;
    std::vector<SysRoleInfo> roleCombos;
    JsonParserAccessNodes::parseAccessNode(*reply, entry);
    JsonParserAccessNodes::parseAccessNodeList(*reply, total, entries);
    // Reuses entry after parseAccessNode, so this parser may find fields already set.
    JsonParserAccessNodes::parseGetAccessNode(*reply, entry);
    JsonParserAccessNodes::parseSystemRoleList(*reply, roles);
    JsonParserAccessNodes::parseSysRoleInfo(*reply, rolesEx);
    JsonParserAccessNodes::parseSysRoleComboInfo(*reply, roleCombos);

    // The object readers on whatever the reply's root is.
    const Json::Value root = jsonrules::parseReply(std::string(reinterpret_cast<const char*>(bytes), size));
    // The root's type is not checked first, so these readers can be given an array, a number or a
    // null as well as an object.
    JsonParserGroups::JsonToGroupNode(root, group);
    JsonParserGroups::JsonToGroupMemberNodeInfo(root, groupMember.member);
    JsonParserAccessNodes::JsonToResource(root, entry.resource);
    JsonParserAccessNodes::JsonToUser(root, entry.user);
    // Targets the permission inside the resource that JsonToResource was given above, so this call
    // comes last on that record.
    JsonParserAccessNodes::JsonToPermissionsInfo(root, entry.resource.permission);
    return 0;
}
