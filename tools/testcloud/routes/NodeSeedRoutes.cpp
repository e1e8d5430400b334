// Control of the file tree for tests: many children of one folder made in one request, so that a
// test of a large listing need not create them one by one through the API.
#include <set>
#include <string>

#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/NodeFlags.h"
#include "tools/testcloud/Nodes.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/Store.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

// As the store's NOCASE compares names: ASCII letters only.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// {"ownerId","parent","count","prefix","type" (0 folder, 1 file; default 1),"size","trashed"}, and
// optionally "suffix" (after the index, ".jpg"), "extraType" (folders), "status" (the scan's verdict
// of files), "sizeStep" (bytes added per index) and "timeStep" (ms the modification time goes back
// per index): children named prefix + index (from 0) + suffix in one transaction, moved to the
// trash at once with
// "trashed" true (and with "parentGone" true the parent folder itself then goes for good, as a
// folder deleted after the items were: they stay in the trash without their folder); answers {"ids":[...]} in index order. 409 when a name
// is taken already, 404 when the parent is no folder of that owner.
CloudReply addChildren(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    int64_t owner = -1, parent = -1, count = 0, type = 1, size = 0;
    std::string prefix, suffix, extraType;
    int64_t status = 0, sizeStep = 0, timeStep = 0;
    bool trashed = false, parentGone = false;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::boolean(body, "trashed", trashed, false) ||
        !RouteArgs::boolean(body, "parentGone", parentGone, false) || (parentGone && !trashed) || !RouteArgs::integer(body, "ownerId", owner, -1) ||
        !RouteArgs::integer(body, "parent", parent, -1) || !RouteArgs::integer(body, "count", count, 0) ||
        !RouteArgs::integer(body, "type", type, 1) || !RouteArgs::integer(body, "size", size, 0) ||
        !RouteArgs::text(body, "prefix", prefix) || !RouteArgs::integer(body, "sizeStep", sizeStep, 0) ||
        !RouteArgs::integer(body, "timeStep", timeStep, 0) || sizeStep < 0 || timeStep < 0 || owner < 0 ||
        parent < 0 || count < 0 || count > 200000 || (type != 0 && type != 1) || size < 0 || prefix.empty() ||
        (body.isMember("extraType") && !RouteArgs::text(body, "extraType", extraType)) ||
        !RouteArgs::integer(body, "status", status, 0)) {
        return Replies::badParameter("give ownerId, parent, count (up to 200000), prefix, type 0 or 1, size");
    }
    if (body.isMember("suffix") && !RouteArgs::text(body, "suffix", suffix))
        return Replies::badParameter("the suffix is a text");
    auto guard = ctx.store->lock();
    Nodes nodes(*ctx.store);
    Node folder;
    if (!nodes.get(owner, parent, folder) || folder.type != 0) {
        return Replies::error(404, "NoSuchParent", "no such parent folder");
    }
    // The names made here differ from each other; only the folder's present children can clash.
    std::set<std::string> taken;
    for (const Node& child : nodes.children(owner, parent)) taken.insert(lowerAscii(child.name));
    Transaction transaction(*ctx.store);
    Json::Value ids(Json::arrayValue);
    const int64_t now = ctx.nowMs();
    for (int64_t i = 0; i < count; ++i) {
        Node n;
        n.id = ctx.store->nextId("node");
        n.ownerId = owner;
        n.parent = parent;
        n.type = static_cast<int>(type);
        n.name = prefix + std::to_string(i) + suffix;
        if (taken.count(lowerAscii(n.name))) {
            return Replies::error(409, "RepeatNameConflict", "a node of that name exists");
        }
        n.size = type == 1 ? size + i * sizeStep : 0;
        if (type == 0) n.extraType = extraType;
        if (type == 1) n.virusStatus = static_cast<int>(status);
        n.createdAt = n.modifiedAt = n.contentCreatedAt = n.contentModifiedAt = now - i * timeStep;
        n.createdBy = n.modifiedBy = owner;
        nodes.insert(n);
        if (trashed) nodes.trash(owner, n.id);
        ids.append(static_cast<Json::Int64>(n.id));
    }
    if (parentGone && parent != 0) {
        Statement gone(ctx.store->db(), "DELETE FROM nodes WHERE ownerId = ? AND id = ?");
        gone.bind(1, owner).bind(2, parent).run();
    }
    transaction.commit();
    Json::Value out(Json::objectValue);
    out["ids"] = ids;
    return Replies::json(200, out);
}

// {"ownerId","ids":[...], and any of "versions","status","fileLockedStatus","secretLevelId","author",
// "setAuthor"}: the nodes' version count and the flags their listings report. 404 when a node is
// not the owner's.
CloudReply setNodeFlags(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    int64_t owner = -1, versions = 0;
    NodeFlags given;
    int64_t status = 0, locked = 0, author = 1, setAuthor = 0;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "ownerId", owner, -1) ||
        !RouteArgs::integer(body, "versions", versions, 0) || !RouteArgs::integer(body, "status", status, 0) ||
        !RouteArgs::integer(body, "fileLockedStatus", locked, 0) ||
        !RouteArgs::integer(body, "secretLevelId", given.secretLevelId, 0) ||
        !RouteArgs::integer(body, "author", author, 1) || !RouteArgs::integer(body, "setAuthor", setAuthor, 0) ||
        !body["ids"].isArray() || owner < 0 || versions < 0) {
        return Replies::badParameter("give ownerId, ids and the flags as numbers");
    }
    given.status = static_cast<int>(status);
    given.fileLockedStatus = static_cast<int>(locked);
    given.author = static_cast<int>(author);
    given.setAuthor = static_cast<int>(setAuthor);
    auto guard = ctx.store->lock();
    Nodes nodes(*ctx.store);
    Transaction transaction(*ctx.store);
    for (const Json::Value& id : body["ids"]) {
        Node n;
        if (!id.isIntegral() || !nodes.get(owner, id.asInt64(), n)) return Replies::error(404, "NoSuchItem", "no such node");
        saveNodeFlags(*ctx.store, owner, n.id, given);
        if (versions > 0) {
            Statement(ctx.store->db(), "UPDATE nodes SET versions = ? WHERE ownerId = ? AND id = ?")
                .bind(1, versions)
                .bind(2, owner)
                .bind(3, n.id)
                .run();
        }
    }
    transaction.commit();
    return Replies::empty(200);
}

}  // namespace

void registerNodeSeedRoutes(RouteTable& t) {
    t.addControl("POST", std::string(kControl) + "/nodes", addChildren);
    t.addControl("POST", std::string(kControl) + "/nodeflags", setNodeFlags);
}

}  // namespace testcloud
