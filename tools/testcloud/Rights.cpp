/*
 * Works out a user's access to an owner's tree and to single nodes. Access on a node starts from
 * the access to the whole tree, and registered providers can raise it; downloads then also ask the
 * registered checks. The mutex guards just the two lists of callbacks, while the database is read
 * under the store lock.
 */
#include "tools/testcloud/Rights.h"

#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/Statement.h"

namespace testcloud {

Rights::Rights(CloudContext& context) : context_(context) {}

// The team role is looked at first, so a manager can write even with the content role
// prohibitVisitors. Roles not named here, an empty one included, give write access.
Rights::Access Rights::accessOfRoles(const std::string& teamRole, const std::string& role) {
    if (teamRole == "admin" || teamRole == "manager") return kWrite;
    if (role == "prohibitVisitors") return kNone;
    if (role == "viewer" || role == "previewer" || role == "downloader" || role == "lister") return kRead;
    return kWrite;
}

bool Rights::ownerExists(int64_t ownerId) {
    auto guard = context_.store->lock();
    Statement q(context_.store->db(),
                "SELECT 1 FROM users WHERE id = ?1 UNION ALL SELECT 1 FROM teamspaces WHERE id = ?1");
    q.bind(1, ownerId);
    return q.step();
}

Rights::Access Rights::ownerAccess(int64_t userId, int64_t ownerId) {
    if (userId == ownerId) return kOwner;
    auto guard = context_.store->lock();
    Statement team(context_.store->db(), "SELECT ownerId FROM teamspaces WHERE id = ?");
    team.bind(1, ownerId);
    if (!team.step()) return kNone;
    // The owner of a team space needs no row in teammembers.
    if (team.integer(0) == userId) return kOwner;
    Statement member(context_.store->db(),
                     "SELECT teamRole, role FROM teammembers WHERE teamId = ? AND userId = ?");
    member.bind(1, ownerId).bind(2, userId);
    if (!member.step()) return kNone;
    return accessOfRoles(member.text(0), member.text(1));
}

Rights::Access Rights::nodeAccess(int64_t userId, int64_t ownerId, int64_t nodeId) {
    Access best = ownerAccess(userId, ownerId);
    // Nothing ranks above kOwner, so the providers need not be asked.
    if (best >= kOwner) return best;
    std::vector<Provider> providers;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The list is copied so that providers run without the mutex. A provider may then call
        // back into this class; with the mutex held, that would deadlock.
        providers = providers_;
    }
    for (const auto& p : providers) {
        Access a = p(context_, userId, ownerId, nodeId);
        // A provider can raise the access but not lower it: kRead from the role and kWrite from a
        // provider give kWrite.
        if (a > best) best = a;
    }
    return best;
}

std::optional<CloudReply> Rights::require(int64_t userId, int64_t ownerId, int64_t nodeId, Access need) {
    if (nodeAccess(userId, ownerId, nodeId) >= need) return std::nullopt;
    return Replies::forbidden("no right on this node");
}

bool Rights::mayDownload(int64_t userId, int64_t ownerId, int64_t nodeId) {
    if (nodeAccess(userId, ownerId, nodeId) < kRead) return false;
    // Access to the whole tree settles the matter, so the checks apply just to users whose access
    // comes from a provider.
    if (ownerAccess(userId, ownerId) >= kRead) return true;
    std::vector<DownloadCheck> checks;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        checks = downloadChecks_;
    }
    for (const auto& check : checks) {
        // A single refusal is enough; with no checks registered, read access decides.
        if (!check(context_, userId, ownerId, nodeId)) return false;
    }
    return true;
}

void Rights::addDownloadCheck(DownloadCheck check) {
    std::lock_guard<std::mutex> guard(mutex_);
    downloadChecks_.push_back(std::move(check));
}

void Rights::addProvider(Provider provider) {
    std::lock_guard<std::mutex> guard(mutex_);
    providers_.push_back(std::move(provider));
}

}  // namespace testcloud
