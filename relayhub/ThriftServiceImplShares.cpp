// The handlers of share links and team spaces.
#include <cinttypes>
#include <list>

#include "cloudwire/model/ShareLinkNode.h"
#include "cloudwire/model/TeamspaceNode.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "relayhub/ThriftServiceImpl.h"
#include "relayhub/ThriftServiceSupport.h"

namespace relayhub {

namespace {
// The plug-ins offer as roots only the team spaces the user may put files into.
const char kViewerRole[] = "viewer";
}  // namespace

// The link's address is the whole answer. It is set only after the manager has returned 0, so an
// empty string tells the plug-in that there is no link, whatever the reason.
void ThriftServiceImpl::createShareLink(std::string& result, int64_t fileId) {
    result.clear();
    UserContext* context = defaultContext("createShareLink");
    ShareResMgr* shares = context != nullptr ? context->getShareResMgr() : nullptr;
    if (shares == nullptr) return;
    ShareLinkNode link;
    const int32_t code = shares->getShareLink(fileId, link);
    if (code != 0) {
        logHandlerError("createShareLink", __LINE__, code, "create share link of %" PRId64 " failed.",
                        fileId);
        return;
    }
    result = link.url;
}

void ThriftServiceImpl::listTeamspace(std::vector<VessaThriftService::TeamSpace_Node>& result) {
    result.clear();
    UserContext* context = defaultContext("listTeamspace");
    TeamspaceResMgr* teamspaces = context != nullptr ? context->getTeamspaceResMgr() : nullptr;
    if (teamspaces == nullptr) return;
    std::list<TeamspaceMembership> memberships;
    int64_t total = 0;
    // Asks for the signed-in user's own memberships, at most 100 from the first on. The role
    // filter below runs after this limit, so the answer can hold fewer: 100 memberships with 30
    // viewers among them give 70 nodes.
    if (teamspaces->listTeamspacesByUser(memberships, total, context->id.id, 0, 100, "teamRole", "ASC") != 0)
        return;
    for (const TeamspaceMembership& membership : memberships) {
        if (membership.role == kViewerRole) continue;
        VessaThriftService::TeamSpace_Node node;
        // Id and name come from the team space inside the membership, not from the member, which
        // is what listTeamspaceMembers reads from the same record type.
        node.id = membership.teamspace.id;
        node.name = membership.teamspace.name;
        result.push_back(node);
    }
}

// Answers up to 100 members with their roles. Unlike listTeamspace it drops nobody: all roles are
// requested and viewers stay in the list. A failed query gives an empty list.
void ThriftServiceImpl::listTeamspaceMembers(std::vector<VessaThriftService::TeamSpaceMember_Node>& result,
                                             int64_t teamspaceId) {
    result.clear();
    UserContext* context = defaultContext("listTeamspaceMembers");
    TeamspaceResMgr* teamspaces = context != nullptr ? context->getTeamspaceResMgr() : nullptr;
    if (teamspaces == nullptr) return;
    std::list<TeamspaceMembership> memberships;
    int64_t total = 0;
    if (teamspaces->listTeamspaceMembers(memberships, total, teamspaceId, "", TEAMSPACE_ROLE_ALL, 0, 100,
                                         "teamRole", "ASC") != 0)
        return;
    for (const TeamspaceMembership& membership : memberships) {
        VessaThriftService::TeamSpaceMember_Node node;
        node.id = membership.member.id;
        node.role = membership.role;
        result.push_back(node);
    }
}

}  // namespace relayhub
