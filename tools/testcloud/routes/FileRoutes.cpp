// The file tree: node records, folders, listing with paging and ordering, rename, move, copy,
// delete, look-up by name, node paths and search.
#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/NodeFlags.h"
#include "tools/testcloud/Nodes.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/Rights.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/routes/Routes.h"
#include "tools/testcloud/routes/VersionRows.h"

namespace testcloud {

namespace {

// Serves one owner's tree of folders (type 0) and files (type 1), where id 0 is the root. Most
// node routes start with open, which checks token, ids and rights and loads the node into a
// NodeCall; the handler then changes that copy and stores it through Nodes. Reading and deleting a
// file first try the id as an earlier version. Move and copy share the reading of the destination
// and the choice of a name, while listing and search share readPage and pageOf. Changing handlers
// hold the store lock from the first check to the write, so a name found free stays free.
const char* missingCode(int type) { return type == 0 ? "NoSuchFolder" : "NoSuchFile"; }

// Common start of a node route: token, ids, rights, and the node of the segment's type.
struct NodeCall {
    // Filled by open in this order: user, owner, id, node. After a refusal the fields read so far
    // keep their values, which nodePath relies on for nodes in the trash.
    int64_t user = 0, owner = 0, id = 0;
    Node node;
};

// A type of -1 accepts folders and files alike. idName is the route's placeholder for the node,
// since listings call it folderId or parentId.
std::optional<CloudReply> open(CloudContext& ctx, CloudRequest& req, int type, Rights::Access need,
                               NodeCall& call, const char* idName = "nodeId") {
    if (auto refusal = ctx.auth->requireUser(req, call.user)) return refusal;
    if (!RouteArgs::param(req, "ownerId", call.owner) || !RouteArgs::param(req, idName, call.id)) {
        return Replies::badParameter("owner and node ids are numbers");
    }
    if (auto refusal = ctx.rights->require(call.user, call.owner, call.id, need)) return refusal;
    Nodes nodes(*ctx.store);
    // A node of the other kind counts as missing: a file id under /folders answers NoSuchFolder.
    if (!nodes.get(call.owner, call.id, call.node) || (type >= 0 && call.node.type != type)) {
        return Replies::error(404, type < 0 ? "NoSuchItem" : missingCode(type), "no such node");
    }
    return std::nullopt;
}

std::string lowerAscii(std::string s) {
    // std::tolower is undefined for negative values, and bytes of non-ASCII names are negative
    // where char is signed, hence the cast to unsigned char.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

CloudReply getNode(CloudContext& ctx, CloudRequest& req, int type) {
    NodeCall call;
    // A file id that names an earlier version answers the file's record with that version's id,
    // size and content, read with the right to read the file.
    VersionRow version;
    // Ids that do not parse are not refused here; the call falls through to open, which answers
    // them.
    if (type == 1 && RouteArgs::param(req, "ownerId", call.owner) &&
        RouteArgs::param(req, "nodeId", call.id)) {
        auto guard = ctx.store->read();
        if (findVersionRow(*ctx.store, call.owner, call.id, version)) {
            if (auto refusal = ctx.auth->requireUser(req, call.user)) return *refusal;
            // Rights are asked for the file that owns the version, not for the version id from the
            // path.
            if (auto refusal = ctx.rights->require(call.user, call.owner, version.fileId, Rights::kRead))
                return *refusal;
            if (!Nodes(*ctx.store).get(call.owner, version.fileId, call.node))
                return Replies::error(404, "NoSuchFile", "no such file");
            // Only id, size and content marks are replaced; name, parent and times in the reply
            // stay those of the current file.
            call.node.id = version.id;
            call.node.size = version.size;
            call.node.sha1 = version.sha1;
            call.node.md5 = version.md5;
            call.node.fingerprintKind = version.fingerprintKind;
            call.node.fingerprint = version.fingerprint;
            return Replies::json(200, Nodes::toJson(call.node));
        }
    }
    if (auto refusal = open(ctx, req, type, Rights::kRead, call)) return *refusal;
    return Replies::json(200, Nodes::toJson(call.node));
}

// A file's security level, the time it expires (Unix milliseconds) and the level after that. The
// levels are those of the secret-level table (ids 1 to 3, each its own level number); neither may
// lie above the user's own level in the team space that owns the file (none outside a team space).
std::optional<CloudReply> setSecurity(CloudContext& ctx, const NodeCall& call, const Json::Value& body) {
    int64_t level = 0, after = 0, expiry = 0;
    std::string expiryText;
    // The level defaults to -1, so a missing secretLevelId fails the range test, while a missing
    // expiredSecretLevelId becomes 0, which is allowed. The date arrives as text and is parsed
    // separately.
    if (!RouteArgs::integer(body, "secretLevelId", level, -1) ||
        !RouteArgs::integer(body, "expiredSecretLevelId", after, 0) ||
        !RouteArgs::text(body, "expiredDate", expiryText) || !RouteArgs::parseInt64(expiryText, expiry) ||
        level < 1 || level > 3 || after < 0 || after > 3 || expiry < 0) {
        return Replies::badParameter("secretLevelId 1 to 3, expiredSecretLevelId 0 to 3, expiredDate in ms");
    }
    Statement own(ctx.store->db(), "SELECT secretLevelId FROM teammembers WHERE teamId = ? AND userId = ?");
    own.bind(1, call.owner).bind(2, call.user);
    // Without a membership row the own level is 0, and as the level asked for is at least 1, the
    // request is refused. With own level 2, a level of 2 followed by 3 is refused as well, because
    // both are compared.
    const int64_t ownLevel = own.step() ? own.integer(0) : 0;
    if (level > ownLevel || after > ownLevel) return Replies::forbidden("the level is above the user's own");
    Statement(ctx.store->db(),
              "CREATE TABLE IF NOT EXISTS filesecurity(ownerId INTEGER NOT NULL, fileId INTEGER NOT NULL,"
              " nodeCreatedAt INTEGER NOT NULL, secretLevelId INTEGER NOT NULL, expiredDate INTEGER NOT NULL,"
              " expiredSecretLevelId INTEGER NOT NULL, PRIMARY KEY(ownerId, fileId))")
        .run();
    // The primary key allows one row per file, so a new setting replaces the former one. The
    // node's creation time ties the row to this node in case its id is given out again.
    Statement put(ctx.store->db(),
                  "REPLACE INTO filesecurity(ownerId, fileId, nodeCreatedAt, secretLevelId, expiredDate,"
                  " expiredSecretLevelId) VALUES(?,?,?,?,?,?)");
    put.bind(1, call.owner)
        .bind(2, call.id)
        .bind(3, call.node.createdAt)
        .bind(4, level)
        .bind(5, expiry)
        .bind(6, after);
    put.run();
    return std::nullopt;
}

// Changes just the fields present in the body. They are collected in the loaded node and stored by
// one update at the end, so a refused field leaves the node as it was.
CloudReply updateNode(CloudContext& ctx, CloudRequest& req, int type) {
    Json::Value body;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("body must be a JSON object");
    auto guard = ctx.store->lock();
    NodeCall call;
    if (auto refusal = open(ctx, req, type, Rights::kWrite, call)) return *refusal;
    if (call.id == 0) return Replies::forbidden("the root cannot be changed");
    Nodes nodes(*ctx.store);
    Node& n = call.node;
    if (body.isMember("name")) {
        std::string name;
        if (!RouteArgs::text(body, "name", name) || !RouteArgs::validName(name)) {
            return Replies::badParameter("invalid name");
        }
        Node clash;
        // A node may be given the name it already has: the match is then the node itself and no
        // conflict.
        if (nodes.findChild(n.ownerId, n.parent, name, clash) && clash.id != n.id) {
            return Replies::error(409, "RepeatNameConflict", "a node of that name exists");
        }
        n.name = name;
    }
    if (body.isMember("syncStatus")) {
        bool sync = false;
        if (!RouteArgs::boolean(body, "syncStatus", sync, false))
            return Replies::badParameter("syncStatus is boolean");
        n.syncStatus = sync;
    }
    // Handled after name and syncStatus because setSecurity writes its own table at once; a
    // refusal of the other fields must come before that.
    if (body.isMember("secretLevelId")) {
        if (auto refusal = setSecurity(ctx, call, body)) return *refusal;
    }
    // Set even when the body names no known field, so an empty object still counts as a change by
    // this user.
    n.modifiedAt = ctx.nowMs();
    n.modifiedBy = call.user;
    nodes.update(n);
    return Replies::json(200, Nodes::toJson(n));
}

CloudReply deleteNode(CloudContext& ctx, CloudRequest& req, int type) {
    auto guard = ctx.store->lock();
    NodeCall call;
    // A file id that names an earlier version deletes that version, with the right to change the file.
    VersionRow version;
    // Has to run before open, which would look the version id up as a node.
    if (type == 1 && RouteArgs::param(req, "ownerId", call.owner) &&
        RouteArgs::param(req, "nodeId", call.id) &&
        findVersionRow(*ctx.store, call.owner, call.id, version)) {
        if (auto refusal = ctx.auth->requireUser(req, call.user)) return *refusal;
        if (auto refusal = ctx.rights->require(call.user, call.owner, version.fileId, Rights::kWrite))
            return *refusal;
        deleteVersionRow(*ctx.store, call.owner, call.id);
        return Replies::empty(200);
    }
    if (auto refusal = open(ctx, req, type, Rights::kWrite, call)) return *refusal;
    if (call.id == 0) return Replies::forbidden("the root cannot be deleted");
    // The node goes to the trash, where nodePath can still find it through getTrashed.
    Nodes(*ctx.store).trash(call.owner, call.id);
    return Replies::empty(200);
}

// Target of a move or copy: the folder, the owner of its tree, and whether a clash of names is
// settled by a new name.
struct Destination {
    int64_t parent = 0, owner = 0;
    bool autoRename = false;
};

std::optional<CloudReply> readDestination(const CloudRequest& req, Destination& d) {
    Json::Value body;
    // Both ids default to -1, so a missing one fails the test for negative numbers. A destParent
    // of 0 is valid and means the root.
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "destParent", d.parent, -1) ||
        !RouteArgs::integer(body, "destOwnerId", d.owner, -1) ||
        !RouteArgs::boolean(body, "autoRename", d.autoRename, false) || d.parent < 0 || d.owner < 0) {
        return Replies::badParameter("destParent and destOwnerId are required numbers");
    }
    return std::nullopt;
}

// The name a node gets in the destination folder, or the refusal for a clash.
std::optional<CloudReply> placeName(Nodes& nodes, const Destination& d, const Node& node, std::string& name) {
    Node clash;
    name = node.name;
    // Finding the node itself is no clash, so a move into the folder it already lies in keeps its
    // name.
    if (!nodes.findChild(d.owner, d.parent, name, clash) || clash.id == node.id) return std::nullopt;
    // Without autoRename a clash ends in 409; with it freeName picks another name in the
    // destination folder.
    if (!d.autoRename) return Replies::error(409, "RepeatNameConflict", "a node of that name exists there");
    name = nodes.freeName(d.owner, d.parent, name);
    return std::nullopt;
}

// Rewrites parent and name of the one row. What lies in a moved folder needs no change, since
// children refer to their parent by id, which stays the same.
CloudReply moveNode(CloudContext& ctx, CloudRequest& req, int type) {
    Destination d;
    if (auto refusal = readDestination(req, d)) return *refusal;
    auto guard = ctx.store->lock();
    NodeCall call;
    if (auto refusal = open(ctx, req, type, Rights::kWrite, call)) return *refusal;
    if (call.id == 0) return Replies::forbidden("the root cannot be moved");
    // The owner in the body has to repeat the one in the path; another owner's tree can be reached
    // only by a copy.
    if (d.owner != call.owner) return Replies::badParameter("a move stays within its owner");
    Nodes nodes(*ctx.store);
    Node dest;
    if (!nodes.get(d.owner, d.parent, dest) || dest.type != 0) {
        return Replies::error(404, "NoSuchDest", "no such destination folder");
    }
    // Putting a folder below itself would cut the branch off from the root and make its parents a
    // circle, which a walk over children or ancestors could not leave.
    if (call.node.type == 0 && nodes.isWithin(d.owner, d.parent, call.id)) {
        return Replies::badParameter("a folder cannot move into itself");
    }
    std::string name;
    if (auto refusal = placeName(nodes, d, call.node, name)) return *refusal;
    call.node.parent = d.parent;
    call.node.name = name;
    call.node.modifiedAt = ctx.nowMs();
    call.node.modifiedBy = call.user;
    nodes.update(call.node);
    return Replies::json(200, Nodes::toJson(call.node));
}

CloudReply copyNode(CloudContext& ctx, CloudRequest& req, int type) {
    Destination d;
    if (auto refusal = readDestination(req, d)) return *refusal;
    auto guard = ctx.store->lock();
    NodeCall call;
    if (auto refusal = open(ctx, req, type, Rights::kRead, call)) return *refusal;
    if (call.id == 0) return Replies::forbidden("the root cannot be copied");
    // The source needs only the right to read; the right to write is asked for the destination,
    // which may belong to another owner.
    if (auto refusal = ctx.rights->require(call.user, d.owner, d.parent, Rights::kWrite)) return *refusal;
    Nodes nodes(*ctx.store);
    Node dest;
    if (!nodes.get(d.owner, d.parent, dest) || dest.type != 0) {
        return Replies::error(404, "NoSuchDest", "no such destination folder");
    }
    // A copy placed inside its source would show up among the children still to be copied, and the
    // recursion below would not end. Under another owner the ids belong to a different tree, so
    // the test is limited to the same owner.
    if (call.node.type == 0 && d.owner == call.owner && nodes.isWithin(d.owner, d.parent, call.id)) {
        return Replies::badParameter("a folder cannot be copied into itself");
    }
    std::string name;
    Node probe = call.node;
    // With the real id, a copy into the source's own folder would pass placeName unchanged and
    // leave two nodes of one name.
    probe.id = -1;  // a copy never is the node that already sits there
    if (auto refusal = placeName(nodes, d, probe, name)) return *refusal;
    // Covers the whole branch and is committed after the last node, so a folder is not committed
    // with half its contents.
    Transaction tx(*ctx.store);
    int64_t now = ctx.nowMs();
    // A std::function because the lambda calls itself and needs a name it can capture. It inserts
    // a node before its children, as they need the new id as their parent.
    std::function<Node(const Node&, int64_t, const std::string&)> copy = [&](const Node& from, int64_t parent,
                                                                             const std::string& newName) {
        // Starts from the full record, so size, content marks and content times carry over.
        // Identity, place, creator and times are then set anew, and syncStatus is cleared.
        Node n = from;
        n.id = ctx.store->nextId("node");
        n.ownerId = d.owner;
        n.parent = parent;
        n.name = newName;
        n.createdAt = n.modifiedAt = now;
        n.createdBy = n.modifiedBy = call.user;
        n.syncStatus = false;
        nodes.insert(n);
        if (from.type == 0) {
            // Children are read from the source's tree, whose owner may differ from the
            // destination's. They keep their names, because the new folder is empty and cannot
            // hold a clash.
            for (const auto& child : nodes.children(from.ownerId, from.id)) copy(child, n.id, child.name);
        }
        return n;
    };
    Node made = copy(call.node, d.parent, name);
    tx.commit();
    return Replies::json(200, Nodes::toJson(made));
}

CloudReply createFolder(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, owner = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner)) return Replies::badParameter("owner id is a number");
    Json::Value body;
    std::string name, extraType;
    int64_t parent = 0, created = 0, modified = 0;
    bool autoMerge = false;
    // Only the name has to be given; a missing parent means the root, and missing content times
    // are stored as 0.
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "name", name) ||
        !RouteArgs::integer(body, "parent", parent, 0) ||
        !RouteArgs::integer(body, "contentCreatedAt", created, 0) ||
        !RouteArgs::integer(body, "contentModifiedAt", modified, 0) ||
        !RouteArgs::boolean(body, "autoMerge", autoMerge, false)) {
        return Replies::badParameter("name and parent are required");
    }
    if (!RouteArgs::validName(name)) return Replies::badParameter("invalid name");
    if (body.isMember("extraType") && !RouteArgs::text(body, "extraType", extraType)) {
        return Replies::badParameter("extraType is text");
    }
    auto guard = ctx.store->lock();
    if (auto refusal = ctx.rights->require(user, owner, parent, Rights::kWrite)) return *refusal;
    Nodes nodes(*ctx.store);
    Node folder;
    if (!nodes.get(owner, parent, folder) || folder.type != 0) {
        return Replies::error(404, "NoSuchParent", "no such parent folder");
    }
    Node clash;
    if (nodes.findChild(owner, parent, name, clash)) {
        // autoMerge returns the existing folder unchanged, also with 201, so the client can go on
        // as if it had been created. A file of that name stays a conflict.
        if (clash.type == 0 && autoMerge) return Replies::json(201, Nodes::toJson(clash));
        return Replies::error(409, "RepeatNameConflict", "a node of that name exists");
    }
    Node n;
    n.id = ctx.store->nextId("node");
    n.ownerId = owner;
    n.parent = parent;
    n.type = 0;
    n.name = name;
    n.createdAt = n.modifiedAt = ctx.nowMs();
    n.contentCreatedAt = created;
    n.contentModifiedAt = modified;
    n.createdBy = n.modifiedBy = user;
    n.extraType = extraType;
    nodes.insert(n);
    return Replies::json(201, Nodes::toJson(n));
}

// Paging and ordering of a listing body. Fields are taken from a fixed set.
struct Page {
    // After readPage both are at least 0 and limit is no more than the server's maximum.
    int64_t offset = 0, limit = 0;
    // Most important field first; a later one counts only where the earlier ones are equal.
    std::vector<std::pair<std::string, bool>> order;  // field, descending
};

std::optional<CloudReply> readPage(CloudContext& ctx, const Json::Value& body, Page& page) {
    if (!RouteArgs::integer(body, "offset", page.offset, 0) ||
        !RouteArgs::integer(body, "limit", page.limit, ctx.settings.maxListLimit) || page.offset < 0 ||
        page.limit < 0) {
        return Replies::badParameter("offset and limit are numbers, not negative");
    }
    // A limit that is too large is cut down and not refused, and pageOf reports the reduced value.
    // A limit of 0 is valid and returns just the total count.
    page.limit = std::min(page.limit, ctx.settings.maxListLimit);
    if (body.isMember("order")) {
        if (!body["order"].isArray()) return Replies::badParameter("order is an array");
        for (const auto& o : body["order"]) {
            std::string field = o["field"].isString() ? o["field"].asString() : "";
            // A direction that is missing or not text means ascending; the letter case of the word
            // does not matter.
            std::string dir = o["direction"].isString() ? lowerAscii(o["direction"].asString()) : "asc";
            // The accepted names must match the branches of compareBy, which treats a name it does
            // not know as type.
            if (field != "name" && field != "modifiedAt" && field != "createdAt" && field != "size" &&
                field != "type" && field != "contentModifiedAt") {
                return Replies::badParameter("unknown order field");
            }
            if (dir != "asc" && dir != "desc") return Replies::badParameter("direction is ASC or DESC");
            page.order.emplace_back(field, dir == "desc");
        }
    }
    // Also reached when the client sends an empty order array.
    if (page.order.empty()) page.order.emplace_back("name", false);
    return std::nullopt;
}

// Returns -1, 0 or 1 for the ascending order; pageOf turns it round for a descending one.
int compareBy(const Node& a, const Node& b, const std::string& field) {
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    // Names that differ only in the case of ASCII letters compare as equal here, and the next
    // field or the id decides.
    if (field == "name") return cmp(lowerAscii(a.name), lowerAscii(b.name));
    if (field == "modifiedAt") return cmp(a.modifiedAt, b.modifiedAt);
    if (field == "createdAt") return cmp(a.createdAt, b.createdAt);
    if (field == "contentModifiedAt") return cmp(a.contentModifiedAt, b.contentModifiedAt);
    if (field == "size") return cmp(a.size, b.size);
    return cmp(a.type, b.type);
}

// Folders first, each kind in the asked order (ids break ties so pages never overlap), then one page.
Json::Value pageOf(std::vector<Node> all, const Page& page,
                   const std::function<void(const Node&, Json::Value&)>& extra) {
    // Type is compared before the asked fields, so ordering by size, descending, still puts each
    // folder ahead of the largest file. Ending with the id gives distinct nodes of one owner a
    // fixed order, which keeps page borders steady between calls.
    std::stable_sort(all.begin(), all.end(), [&](const Node& a, const Node& b) {
        if (a.type != b.type) return a.type < b.type;
        for (const auto& o : page.order) {
            int c = compareBy(a, b, o.first);
            if (c != 0) return o.second ? c > 0 : c < 0;
        }
        return a.id < b.id;
    });
    Json::Value out(Json::objectValue);
    // Counts all matches before paging, so the client can tell whether more pages follow.
    out["totalCount"] = static_cast<Json::Int64>(all.size());
    out["offset"] = static_cast<Json::Int64>(page.offset);
    out["limit"] = static_cast<Json::Int64>(page.limit);
    Json::Value folders(Json::arrayValue), files(Json::arrayValue);
    // With offset 100 and limit 50, entries 100 to 149 of the sorted list are sent. An offset
    // behind the end gives two empty arrays. The limit covers folders and files together, so one
    // page may hold both.
    for (size_t i = static_cast<size_t>(page.offset);
         i < all.size() && i < static_cast<size_t>(page.offset + page.limit); ++i) {
        Json::Value v = Nodes::toJson(all[i]);
        // Called just for entries on the page, which keeps costly additions such as search paths
        // off the rest.
        if (extra) extra(all[i], v);
        (all[i].type == 0 ? folders : files).append(v);
    }
    out["folders"] = folders;
    out["files"] = files;
    return out;
}

CloudReply listFolder(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("body must be a JSON object");
    Page page;
    if (auto refusal = readPage(ctx, body, page)) return *refusal;
    NodeCall call;
    auto guard = ctx.store->lock();
    if (auto refusal = open(ctx, req, 0, Rights::kRead, call, "folderId")) return *refusal;
    std::vector<Node> all = Nodes(*ctx.store).children(call.owner, call.id);
    // Fetched once for the owner; the callback below takes each entry's flags from this map.
    const std::map<int64_t, NodeFlags> flags = nodeFlagsOf(*ctx.store, call.owner);
    // The entries of a team space's folder carry what the member may do with each.
    Json::Value mask;
    // A row here means that the owner is a team space. Otherwise mask stays null, and the callback
    // leaves permission out.
    Statement team(ctx.store->db(), "SELECT 1 FROM teamspaces WHERE id = ?");
    team.bind(1, call.owner);
    // Worked out once from the member's access to the whole space, so each entry carries the same
    // permission.
    if (team.step()) mask = permissionObject(ctx.rights->ownerAccess(call.user, call.owner));
    return Replies::json(200, pageOf(std::move(all), page, [&](const Node& n, Json::Value& v) {
                             applyNodeFlags(n, flags, v);
                             if (!mask.isNull()) v["permission"] = mask;
                         }));
}

CloudReply childrenByName(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    std::string name;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "name", name)) {
        return Replies::badParameter("name is required");
    }
    NodeCall call;
    auto guard = ctx.store->lock();
    if (auto refusal = open(ctx, req, 0, Rights::kRead, call, "parentId")) return *refusal;
    Json::Value folders(Json::arrayValue), files(Json::arrayValue);
    Node found;
    // findChild yields at most one node, so one of the two arrays has a single entry and the other
    // stays empty.
    if (Nodes(*ctx.store).findChild(call.owner, call.id, name, found)) {
        (found.type == 0 ? folders : files).append(Nodes::toJson(found));
    }
    // Compact on purpose: the client takes a reply of 25 bytes or fewer ({"files":[],"folders":[]}) as
    // "none".
    Json::Value out(Json::objectValue);
    out["folders"] = folders;
    out["files"] = files;
    return Replies::json(200, out);
}

CloudReply nodePath(CloudContext& ctx, CloudRequest& req) {
    NodeCall call;
    auto guard = ctx.store->lock();
    Nodes nodes(*ctx.store);
    std::optional<CloudReply> refusal = open(ctx, req, -1, Rights::kRead, call);
    // A node in the trash has the path of the folder it was deleted from (where a restore puts it);
    // that folder must still be there.
    bool trashed = false;
    // Only a 404 leads to the trash; another refusal, such as missing rights, is returned as it
    // is. The root is left out because it cannot be deleted.
    if (refusal && refusal->status == 404 && call.id != 0 && nodes.getTrashed(call.owner, call.id, call.node)) {
        Node parent;
        // A parent of 0 is the root and needs no look-up.
        if (call.node.parent != 0 && !nodes.get(call.owner, call.node.parent, parent))
            return Replies::error(404, "NoSuchParent", "the folder the node was deleted from is gone");
        refusal.reset();
        trashed = true;
    }
    if (refusal) return *refusal;
    Json::Value out(Json::arrayValue);
    // The root has no path entries, so the answer is an empty array.
    if (call.id == 0) return Replies::json(200, out);
    // Nearest first: the node, its parent, ... up to the top folder; the client closes it with the root.
    std::vector<Node> chain;
    if (!trashed) {
        // ancestors gives the top folder first and leaves out the node itself, which is added
        // below.
        chain = nodes.ancestors(call.owner, call.id);
    } else if (call.node.parent != 0) {
        // The chain is built from the former parent, as the trashed node is no longer part of the
        // tree. A node 9 deleted from folder 5 in folder 2 gives 2, 5, 9, which is sent as 9, 5,
        // 2.
        chain = nodes.ancestors(call.owner, call.node.parent);
        Node parent;
        nodes.get(call.owner, call.node.parent, parent);
        chain.push_back(parent);
    }
    chain.push_back(call.node);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Json::Value e(Json::objectValue);
        e["id"] = static_cast<Json::Int64>(it->id);
        e["name"] = it->name;
        out.append(e);
    }
    return Replies::json(200, out);
}

// Looks through the owner's whole tree for names that contain the keyword, ignoring ASCII case,
// and answers like a folder listing.
CloudReply search(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, owner = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner)) return Replies::badParameter("owner id is a number");
    Json::Value body;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("body must be a JSON object");
    Page page;
    if (auto refusal = readPage(ctx, body, page)) return *refusal;
    std::string keyword = body["name"].isString() ? lowerAscii(body["name"].asString()) : "";
    bool withPath = body["withPath"].isBool() && body["withPath"].asBool();
    auto guard = ctx.store->lock();
    // Asked on the root, because the search covers the whole tree and does not check rights node
    // by node.
    if (auto refusal = ctx.rights->require(user, owner, 0, Rights::kRead)) return *refusal;
    Nodes nodes(*ctx.store);
    std::vector<Node> hits;
    // Folders still to be read, starting with the root. They are taken from the end of the list,
    // so hits come in no useful order; pageOf sorts them afterwards.
    std::vector<int64_t> pending{0};
    while (!pending.empty()) {
        int64_t folder = pending.back();
        pending.pop_back();
        // A folder is queued whether or not its name matches, so hits below it are found too. The
        // root is never a hit itself, as only children are tested.
        for (const auto& n : nodes.children(owner, folder)) {
            if (n.type == 0) pending.push_back(n.id);
            if (lowerAscii(n.name).find(keyword) != std::string::npos) hits.push_back(n);
        }
    }
    const std::map<int64_t, NodeFlags> flags = nodeFlagsOf(*ctx.store, owner);
    // Runs within pageOf, while nodes, flags and owner are still alive, so capturing them by
    // reference is sound.
    auto addPath = [&](const Node& n, Json::Value& v) {
        applyNodeFlags(n, flags, v);
        if (!withPath) return;
        Json::Value path(Json::arrayValue);
        // Here the path holds only the folders above the hit, nearest first; unlike nodePath it
        // leaves out the node itself.
        std::vector<Node> chain = nodes.ancestors(owner, n.id);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            Json::Value e(Json::objectValue);
            e["id"] = static_cast<Json::Int64>(it->id);
            e["name"] = it->name;
            path.append(e);
        }
        v["path"] = path;
    };
    return Replies::json(200, pageOf(std::move(hits), page, addPath));
}

}  // namespace

void registerFileRoutes(RouteTable& t) {
    const std::string u = kUfm;
    // Folders and files share the same handlers. Each lambda copies type, since the loop variable
    // is gone by the time a request arrives.
    for (int type : {0, 1}) {
        const std::string kind = type == 0 ? "/folders" : "/files";
        const std::string node = u + kind + "/{ownerId}/{nodeId}";
        t.add("GET", node, [type](CloudContext& c, CloudRequest& r) { return getNode(c, r, type); });
        t.add("PUT", node, [type](CloudContext& c, CloudRequest& r) { return updateNode(c, r, type); });
        t.add("DELETE", node, [type](CloudContext& c, CloudRequest& r) { return deleteNode(c, r, type); });
        t.add("PUT", node + "/move",
              [type](CloudContext& c, CloudRequest& r) { return moveNode(c, r, type); });
        t.add("PUT", node + "/copy",
              [type](CloudContext& c, CloudRequest& r) { return copyNode(c, r, type); });
    }
    t.add("POST", u + "/folders/{ownerId}/", createFolder);
    // Listings and look-ups sent as POST: they only read, so they are served beside everything.
    t.addReading("POST", u + "/folders/{ownerId}/{folderId}/items", listFolder);
    t.addReading("POST", u + "/folders/{ownerId}/{parentId}/children", childrenByName);
    t.add("GET", u + "/nodes/{ownerId}/{nodeId}/path", nodePath);
    t.addReading("POST", u + "/nodes/{ownerId}/search", search);
}

}  // namespace testcloud
