// What a user may do on a node, and the versions of a file.
#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Nodes.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/Rights.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

// Permission keys by the access that grants them.
const char* const kReadKeys[] = {"browse", "preview", "download", "viewVersion"};
const char* const kWriteKeys[] = {"upload",       "editFile",       "delete",       "newFolder",
                                  "newFile",      "updatedVersion", "replyVersion", "deleteVersion",
                                  "deleteFolder", "deleteFile",     "copy",         "renameFile",
                                  "renameFolder", "fileLock"};
// permissionObject writes the three lists in turn into one object, so a key should stand in just
// one of them; if it stood in two, the later list would decide its value.
const char* const kOwnerKeys[] = {"publishLink", "authorize", "folderAuthorization",  "managingMembers",
                                  "viewLog",     "sendEmail", "forwardPersonalSpace", "onlineZip"};

}  // namespace

// Each access level includes the ones below it, which relies on the values of Rights::Access
// rising from read through write to owner. Write access gives 1 for the read and write keys and 0
// for the owner keys. No key is left out, so a client can tell a refusal from an unknown key.
Json::Value permissionObject(Rights::Access access) {
    Json::Value mask(Json::objectValue);
    auto set = [&](const char* const* keys, size_t count, bool on) {
        for (size_t i = 0; i < count; ++i) mask[keys[i]] = on ? 1 : 0;
    };
    set(kReadKeys, std::size(kReadKeys), access >= Rights::kRead);
    set(kWriteKeys, std::size(kWriteKeys), access >= Rights::kWrite);
    set(kOwnerKeys, std::size(kOwnerKeys), access >= Rights::kOwner);
    return mask;
}

namespace {

// me is the one who asks and user the one asked about. The first checks concern the asker's
// access; the mask is then built from the access of user.
CloudReply permissions(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0, node = 0, user = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner) || !RouteArgs::param(req, "nodeId", node) ||
        !RouteArgs::param(req, "userId", user)) {
        return Replies::badParameter("ids are numbers");
    }
    auto guard = ctx.store->lock();
    // A user asks about himself; the owner may ask about anyone.
    if (me != user && ctx.rights->nodeAccess(me, owner, node) < Rights::kOwner) {
        return Replies::forbidden("no right to read another user's rights here");
    }
    // Comes before the lookup of the node, so a caller without read access gets this refusal and
    // not the 404.
    if (ctx.rights->nodeAccess(me, owner, node) < Rights::kRead)
        return Replies::forbidden("no right on this node");
    Node n;
    if (!Nodes(*ctx.store).get(owner, node, n)) return Replies::error(404, "NoSuchItem", "no such node");
    Json::Value mask = permissionObject(ctx.rights->nodeAccess(user, owner, node));
    // Downloading has a check of its own on top of the access level. It can only take the key away
    // and does not grant it.
    if (!ctx.rights->mayDownload(user, owner, node)) mask["download"] = 0;
    Json::Value out(Json::objectValue);
    out["permission"] = mask;
    return Replies::json(200, out);
}

// The id becomes that of the version, replacing the one from the node's JSON, and the number is
// sent as text.
Json::Value versionJson(const Node& n, int64_t versionId, int64_t number) {
    Json::Value v = Nodes::toJson(n);
    v["id"] = static_cast<Json::Int64>(versionId);
    v["version"] = std::to_string(number);
    v["createdByName"] = "";
    return v;
}

CloudReply listVersions(CloudContext& ctx, CloudRequest& req) {
    // The limit of 100 holds when the query names none, because parsing runs only for parameters
    // that are present.
    int64_t me = 0, owner = 0, node = 0, offset = 0, limit = 100;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner) || !RouteArgs::param(req, "nodeId", node)) {
        return Replies::badParameter("ids are numbers");
    }
    if ((req.hasQuery("offset") && !RouteArgs::parseInt64(req.query["offset"], offset)) ||
        (req.hasQuery("limit") && !RouteArgs::parseInt64(req.query["limit"], limit)) || offset < 0 ||
        limit < 0) {
        return Replies::badParameter("offset and limit are numbers, not negative");
    }
    auto guard = ctx.store->lock();
    if (auto refusal = ctx.rights->require(me, owner, node, Rights::kRead)) return *refusal;
    Node current;
    // Only nodes of type 1 have versions here; any other type is answered as if the file did not
    // exist.
    if (!Nodes(*ctx.store).get(owner, node, current) || current.type != 1) {
        return Replies::error(404, "NoSuchFile", "no such file");
    }
    // Newest first: the current content, then the earlier ones.
    std::vector<Json::Value> all{versionJson(current, current.id, current.versions)};
    // The table supplies the earlier contents, while the current one comes from the node itself
    // and is already first in the list.
    Statement q(ctx.store->db(),
                "SELECT id, version, size, sha1, md5, fingerprintKind, fingerprint, createdAt, modifiedAt,"
                " contentCreatedAt, contentModifiedAt, createdBy, modifiedBy FROM versions"
                " WHERE ownerId = ? AND fileId = ? ORDER BY version DESC");
    q.bind(1, owner).bind(2, node);
    while (q.step()) {
        // Starts from a copy of the current node, so whatever the versions row does not hold is
        // shown as it is today. The numbers below follow the column order of the SELECT.
        Node old = current;
        old.size = q.integer(2);
        old.sha1 = q.text(3);
        old.md5 = q.text(4);
        old.fingerprintKind = static_cast<int>(q.integer(5));
        old.fingerprint = q.text(6);
        old.createdAt = q.integer(7);
        old.modifiedAt = q.integer(8);
        old.contentCreatedAt = q.integer(9);
        old.contentModifiedAt = q.integer(10);
        old.createdBy = q.integer(11);
        old.modifiedBy = q.integer(12);
        all.push_back(versionJson(old, q.integer(0), q.integer(1)));
    }
    Json::Value out(Json::objectValue);
    // Counts the current content too and ignores the page: 3 earlier versions give 4.
    out["totalCount"] = static_cast<Json::Int64>(all.size());
    out["versions"] = Json::Value(Json::arrayValue);
    // With 5 entries, offset 3 and limit 4, the loop runs from 3 towards 7 but stops at 5 and
    // returns two. An offset beyond the end gives an empty array with the total unchanged.
    for (size_t i = static_cast<size_t>(offset); i < all.size() && i < static_cast<size_t>(offset + limit);
         ++i) {
        out["versions"].append(all[i]);
    }
    return Replies::json(200, out);
}

}  // namespace

void registerNodeInfoRoutes(RouteTable& t) {
    const std::string u = kUfm;
    t.add("GET", u + "/permissions/{ownerId}/{nodeId}/{userId}", permissions);
    t.add("GET", u + "/files/{ownerId}/{nodeId}/versions", listVersions);
}

}  // namespace testcloud
