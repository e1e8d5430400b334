// Favourites, the trash of an owner, the release of files held as infected, and the copy and
// trash tasks the server runs in the background. A task does its work when it is created and
// answers "Doing" to its first status query, its outcome afterwards, so that a client's polling
// loop sees both without the tests depending on timing.
#include <functional>
#include <optional>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Nodes.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/Rights.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/routes/Memberships.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

using Json::Int64;

// ---- favourites ----

const char* const kContainer = "containor";  // so the server spells it

// A favourite, or a container of favourites (type "containor", pointing at no node).
Json::Value favouriteJson(CloudContext& ctx, const Statement& q) {
    (void)ctx;
    // The indexes follow the column order of kFavouriteColumns: 1 is the user who holds the
    // favourite, 2 the owner of the node it points at. They differ when the favourite points into
    // another owner's space, so "ownedBy" outside and inside "node" are separate values.
    Json::Value v(Json::objectValue);
    v["id"] = static_cast<Int64>(q.integer(0));
    v["ownedBy"] = static_cast<Int64>(q.integer(1));
    v["type"] = q.text(4);
    v["parent"] = static_cast<Int64>(q.integer(8));
    v["name"] = q.text(5);
    v["createdAt"] = static_cast<Int64>(q.integer(6));
    v["modifiedAt"] = static_cast<Int64>(q.integer(7));
    Json::Value node(Json::objectValue);
    node["id"] = static_cast<Int64>(q.integer(3));
    node["ownedBy"] = static_cast<Int64>(q.integer(2));
    // The inner type is left blank for a container, which points at no node; a favourite of a file
    // or folder repeats its type here.
    node["type"] = q.text(4) == kContainer ? std::string() : q.text(4);
    v["node"] = node;
    v["params"] = Json::Value(Json::arrayValue);
    return v;
}

// favouriteJson reads these columns by position, so a column added or moved here must be matched
// there. Each user of the text appends its own WHERE clause.
const char* const kFavouriteColumns =
    "SELECT id, userId, ownerId, nodeId, type, name, createdAt, modifiedAt, parent FROM favorites";

// Whether the id is one of the user's containers.
bool isContainerOf(CloudContext& ctx, int64_t me, int64_t id) {
    // The type is part of the condition, so a favourite of a file or folder is not accepted as a
    // container, and neither is another user's container.
    Statement q(ctx.store->db(), "SELECT 1 FROM favorites WHERE id = ? AND userId = ? AND type = ?");
    q.bind(1, id).bind(2, me).bind(3, std::string(kContainer));
    return q.step();
}

// {"type":"containor","name":...}: a container at the top; otherwise a node with its owner, in the
// container "parent" names (the top when none).
CloudReply addFavourite(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0, node = 0, parent = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("an object is needed");
    auto guard = ctx.store->lock();
    // One insert serves both branches. Each binds all nine parameters in column order and runs it
    // only after its own checks have passed.
    Statement ins(ctx.store->db(),
                  "INSERT INTO favorites(id, userId, ownerId, nodeId, type, name, createdAt, modifiedAt, parent) "
                  "VALUES(?,?,?,?,?,?,?,?,?)");
    const int64_t id = ctx.store->nextId("favorite");
    if (body["type"].isString() && body["type"].asString() == kContainer) {
        std::string name;
        if (!RouteArgs::text(body, "name", name) || name.empty()) return Replies::badParameter("a name is needed");
        // A container is stored with the user as owner, node id 0 and parent 0. A node favourite
        // needs an id above 0, so the duplicate check further down does not match a container.
        ins.bind(1, id).bind(2, me).bind(3, me).bind(4, static_cast<int64_t>(0)).bind(5, std::string(kContainer));
        ins.bind(6, name).bind(7, ctx.nowMs()).bind(8, ctx.nowMs()).bind(9, static_cast<int64_t>(0)).run();
    } else {
        if (!body["node"].isObject() || !RouteArgs::integer(body["node"], "id", node, -1) ||
            !RouteArgs::integer(body["node"], "ownedBy", owner, -1) ||
            !RouteArgs::integer(body, "parent", parent, 0))
            return Replies::badParameter("a node with its owner is needed");
        // Parent 0 is the top level and needs no lookup. Another value must be a container of this
        // same user, otherwise the favourite would hang below something the user cannot list.
        if (parent != 0 && !isContainerOf(ctx, me, parent))
            return Replies::error(404, "NoSuchItem", "no such container");
        Nodes nodes(*ctx.store);
        Node n;
        if (node <= 0 || !nodes.get(owner, node, n)) return Replies::error(404, "NoSuchItem", "no such node");
        if (auto refusal = ctx.rights->require(me, owner, node, Rights::kRead)) return *refusal;
        // The container is not part of this check: a user holds a node as favourite once, wherever
        // it is filed. With node 12 already in container 3, adding it to container 4 answers 409.
        Statement dup(ctx.store->db(), "SELECT 1 FROM favorites WHERE userId = ? AND ownerId = ? AND nodeId = ?");
        dup.bind(1, me).bind(2, owner).bind(3, node);
        if (dup.step()) return Replies::error(409, "ExistFavoriteConflict", "already a favourite");
        // Node type 0 is a folder. The node's name is copied into the favourite's row, and the
        // listing reads it from there without looking at the nodes table.
        ins.bind(1, id).bind(2, me).bind(3, owner).bind(4, node).bind(5, std::string(n.type == 0 ? "folder" : "file"));
        ins.bind(6, n.name).bind(7, ctx.nowMs()).bind(8, ctx.nowMs()).bind(9, parent).run();
    }
    // The row is read back so that the reply has the same form as the listing's. The result of
    // step() needs no check, as the row was inserted just above under the same lock.
    Statement q(ctx.store->db(), (std::string(kFavouriteColumns) + " WHERE id = ?").c_str());
    q.bind(1, id);
    q.step();
    return Replies::json(201, favouriteJson(ctx, q));
}

// The id 0 lists the user's top level, a container's id its favourites, the user's own id every
// favourite of the user.
CloudReply listFavourites(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner)) return Replies::badParameter("the owner id is a number");
    auto guard = ctx.store->lock();
    // The placeholders are numbered because the second one exists in one case only. For user 7, id
    // 0 adds "parent = 0", id 7 adds nothing, and id 31 adds "parent = ?2" once 31 has proved to
    // be a container of user 7.
    std::string where = " WHERE userId = ?1";
    if (owner == 0) {
        where += " AND parent = 0";
    } else if (owner != me) {
        // An unknown id, another user's id and another user's container all end in the same
        // refusal, so the reply does not tell them apart.
        if (!isContainerOf(ctx, me, owner)) return Replies::forbidden("only one's own favourites are listed");
        where += " AND parent = ?2";
    }
    Statement q(ctx.store->db(), (std::string(kFavouriteColumns) + where + " ORDER BY id").c_str());
    q.bind(1, me);
    // This condition must stay in step with the branches above: the second parameter is bound
    // exactly when the text contains ?2.
    if (owner != 0 && owner != me) q.bind(2, owner);
    Json::Value list(Json::arrayValue);
    while (q.step()) list.append(favouriteJson(ctx, q));
    Json::Value reply(Json::objectValue);
    // The count is that of the list just built, since this query has no limit; the trash listing,
    // which is paged, needs a separate count.
    reply["totalCount"] = static_cast<Int64>(list.size());
    reply["contents"] = list;
    return Replies::json(200, reply);
}

// Serves both the GET and the DELETE route. Both look the favourite up first, so an unknown id
// gets the same 404 whether it is to be read or removed.
CloudReply favourite(CloudContext& ctx, CloudRequest& req, bool remove) {
    int64_t me = 0, id = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "favoriteId", id))
        return Replies::badParameter("the favourite id is a number");
    auto guard = ctx.store->lock();
    // The user id in the condition makes another user's favourite look like one that does not
    // exist. It also lets the delete below go by id alone, as ownership is settled by then.
    Statement q(ctx.store->db(), (std::string(kFavouriteColumns) + " WHERE id = ? AND userId = ?").c_str());
    q.bind(1, id).bind(2, me);
    if (!q.step()) return Replies::error(404, "NoSuchItem", "no such favourite");
    if (!remove) return Replies::json(200, favouriteJson(ctx, q));
    Statement del(ctx.store->db(), "DELETE FROM favorites WHERE id = ?");
    del.bind(1, id).run();
    return Replies::empty(200);
}

// ---- trash ----

// An item of the trash: a trashed node whose parent is not itself in the trash.
const char* const kTrashTop =
    "SELECT id, type, name, size, parent, createdAt, modifiedAt, createdBy, modifiedBy, contentCreatedAt, "
    "contentModifiedAt, extraType FROM nodes t WHERE ownerId = ?1 AND trashed = 1 AND NOT EXISTS (SELECT 1 "
    "FROM "
    "nodes p WHERE p.ownerId = ?1 AND p.id = t.parent AND p.trashed = 1)";

// Reads the columns by their position in kTrashTop. The owner is passed in because that query
// filters by owner but does not select it.
Json::Value trashJson(const Statement& q, int64_t owner) {
    Json::Value v(Json::objectValue);
    v["id"] = static_cast<Int64>(q.integer(0));
    v["type"] = static_cast<Int64>(q.integer(1));
    v["name"] = q.text(2);
    v["size"] = static_cast<Int64>(q.integer(3));
    v["parent"] = static_cast<Int64>(q.integer(4));
    v["createdAt"] = static_cast<Int64>(q.integer(5));
    v["modifiedAt"] = static_cast<Int64>(q.integer(6));
    v["createdBy"] = static_cast<Int64>(q.integer(7));
    v["modifiedBy"] = static_cast<Int64>(q.integer(8));
    v["contentCreatedAt"] = static_cast<Int64>(q.integer(9));
    v["contentModifiedAt"] = static_cast<Int64>(q.integer(10));
    v["extraType"] = q.text(11);
    v["ownedBy"] = static_cast<Int64>(owner);
    return v;
}

// The common start of the trash handlers: it fills me and owner and returns a refusal, or nullopt
// when the handler may go on. The handlers take the store lock before calling it and keep it to
// their end, so the rights checked here still hold while they work.
std::optional<CloudReply> openTrash(CloudContext& ctx, CloudRequest& req, int64_t& me, int64_t& owner,
                                    Rights::Access need) {
    if (auto refusal = ctx.auth->requireUser(req, me)) return refusal;
    if (!RouteArgs::param(req, "ownerId", owner)) return Replies::badParameter("the owner id is a number");
    // The comparison relies on the Access values being ordered from weaker to stronger. Listing
    // asks for kRead, restoring and deleting for kWrite.
    if (ctx.rights->ownerAccess(me, owner) < need) return Replies::forbidden("no right on this trash");
    return std::nullopt;
}

// The page is cut from folders and files together and then split into two lists. With 3 folders
// and 20 files, a limit of 10 at offset 0 gives 3 folders and 7 files, offset 10 gives 10 files,
// and totalCount is 23 both times.
CloudReply listTrash(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    int64_t me = 0, owner = 0, offset = 0, limit = 0;
    if (auto refusal = openTrash(ctx, req, me, owner, Rights::kRead)) return *refusal;
    Json::Value body;
    if (!Replies::parseObject(req.body, body) || !Memberships::page(ctx, body, offset, limit))
        return Replies::badParameter("a page is needed");
    // Used when the body names no order. Only the first entry of "order" is looked at, and a
    // member that is not a string leaves its default in place.
    std::string field = "name", direction = "ASC";
    const Json::Value& order = body["order"];
    if (order.isArray() && order.size() > 0 && order[0].isObject()) {
        if (order[0]["field"].isString()) field = order[0]["field"].asString();
        if (order[0]["direction"].isString()) direction = order[0]["direction"].asString();
    }
    // Only known fields and directions reach the SQL text; folders come before files.
    const std::string column = field == "modifiedAt" ? "modifiedAt" : field == "size" ? "size" : "name";
    // Only these two spellings sort downwards; another one, such as "Desc", falls back to
    // ascending without an error.
    const std::string dir = direction == "DESC" || direction == "desc" ? "DESC" : "ASC";
    // The id comes last as a tie-breaker. Without it, items equal in name or size could change
    // places between two queries and show up on two pages or on none.
    Statement q(ctx.store->db(),
                (std::string(kTrashTop) + " ORDER BY type, " + column + " " + dir + ", id LIMIT ?2 OFFSET ?3")
                    .c_str());
    q.bind(1, owner).bind(2, limit).bind(3, offset);
    Json::Value files(Json::arrayValue), folders(Json::arrayValue);
    while (q.step()) (q.integer(1) == 0 ? folders : files).append(trashJson(q, owner));
    // Counts the same selection without the limit. Both texts are built from kTrashTop, so a
    // change to what counts as a trash item reaches the page and the total together.
    Statement n(ctx.store->db(), (std::string("SELECT COUNT(*) FROM (") + kTrashTop + ")").c_str());
    n.bind(1, owner);
    n.step();
    Json::Value reply(Json::objectValue);
    reply["totalCount"] = static_cast<Int64>(n.integer(0));
    reply["files"] = files;
    reply["folders"] = folders;
    return Replies::json(200, reply);
}

// Tests the trashed flag alone, not whether the item is at the top of the trash, so a node inside
// a trashed folder passes too. When it returns false, parent and name are left as they were.
bool inTrash(CloudContext& ctx, int64_t owner, int64_t id, int64_t& parent, std::string& name) {
    Statement q(ctx.store->db(),
                "SELECT parent, name FROM nodes WHERE ownerId = ? AND id = ? AND trashed = 1");
    q.bind(1, owner).bind(2, id);
    if (!q.step()) return false;
    parent = q.integer(0);
    name = q.text(1);
    return true;
}

// Removes a node and everything below it. The recursive query starts from the id and adds children
// level by level: with 8 in folder 5 and 9 in folder 8, it collects 5, then 8, then 9. UNION ALL
// does not drop repeats, so the query ends only because no folder lies below itself; runMove keeps
// that rule by refusing such a move.
void eraseTree(CloudContext& ctx, int64_t owner, int64_t id) {
    Statement del(
        ctx.store->db(),
        "WITH RECURSIVE below(id) AS (SELECT ?2 UNION ALL SELECT n.id FROM nodes n JOIN below b ON "
        "n.parent = b.id WHERE n.ownerId = ?1) DELETE FROM nodes WHERE ownerId = ?1 AND id IN below");
    del.bind(1, owner).bind(2, id).run();
    Statement fav(ctx.store->db(), "DELETE FROM favorites WHERE ownerId = ? AND nodeId = ?");
    fav.bind(1, owner).bind(2, id).run();
}

// The callers turn these into different replies: restoreBatch collects kNoParent and kConflict
// over all items, restoreOne answers each at once, and the restoreTrash task reports kNoParent in
// its outcome.
enum class Restore { kDone, kNotInTrash, kNoParent, kConflict };

// Puts a trashed item back, into dest (its old folder when dest is negative).
Restore restore(CloudContext& ctx, int64_t owner, int64_t id, int64_t dest, bool autoRename) {
    int64_t parent = 0;
    std::string name;
    if (!inTrash(ctx, owner, id, parent, name)) return Restore::kNotInTrash;
    // Zero is a real destination, the top of the tree, so only a negative value can mean the old
    // folder. For an item from folder 12, dest -1 gives 12 and dest 0 gives the top.
    const int64_t target = dest >= 0 ? dest : parent;
    Nodes nodes(*ctx.store);
    Node folder;
    // The top level has no lookup here. The check comes before the first write, so an item whose
    // folder cannot be found, or is not a folder, stays in the trash unchanged.
    if (target != 0 && (!nodes.get(owner, target, folder) || folder.type != 0)) return Restore::kNoParent;
    Node clash;
    // The name is settled before the item leaves the trash. Without autoRename a clash changes
    // nothing; with it only the restored item gets a new name, and the one already in the folder
    // keeps its own.
    if (nodes.findChild(owner, target, name, clash)) {
        if (!autoRename) return Restore::kConflict;
        name = nodes.freeName(owner, target, name);
    }
    // The walk follows trashed children only, so the whole trashed branch returns with its top
    // item. The nodes below keep their parent and name, since the folder ids they refer to do not
    // change.
    Statement up(ctx.store->db(),
                 "WITH RECURSIVE below(id) AS (SELECT ?2 UNION ALL SELECT n.id FROM nodes n JOIN below b ON "
                 "n.parent = b.id WHERE n.ownerId = ?1 AND n.trashed = 1) UPDATE nodes SET trashed = 0 WHERE "
                 "ownerId = ?1 AND id IN below");
    up.bind(1, owner).bind(2, id).run();
    // Only the top item is placed and named. When it returns to its old folder without a clash,
    // this writes back the values it already had.
    Statement place(ctx.store->db(), "UPDATE nodes SET parent = ?, name = ? WHERE ownerId = ? AND id = ?");
    place.bind(1, target).bind(2, name).bind(3, owner).bind(4, id).run();
    return Restore::kDone;
}

CloudReply restoreOne(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    int64_t me = 0, owner = 0, id = 0;
    if (auto refusal = openTrash(ctx, req, me, owner, Rights::kWrite)) return *refusal;
    if (!RouteArgs::param(req, "nodeId", id)) return Replies::badParameter("the node id is a number");
    // Restores to the old folder and without renaming, so the default branch stands for kConflict.
    // The text of the NoSuchParent reply is the id of the item, not that of the missing folder.
    switch (restore(ctx, owner, id, -1, false)) {
        case Restore::kDone:
            return Replies::empty(200);
        case Restore::kNotInTrash:
            return Replies::error(404, "NoSuchItem", "not in the trash");
        case Restore::kNoParent:
            return Replies::error(404, "NoSuchParent", std::to_string(id));
        default:
            return Replies::error(409, "RepeatNameConflict", "the folder holds that name");
    }
}

CloudReply deleteOne(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    int64_t me = 0, owner = 0, id = 0, parent = 0;
    std::string name;
    if (auto refusal = openTrash(ctx, req, me, owner, Rights::kWrite)) return *refusal;
    if (!RouteArgs::param(req, "nodeId", id)) return Replies::badParameter("the node id is a number");
    // parent and name are only filled because inTrash needs somewhere to put them. The check keeps
    // this route from erasing a node that has not been trashed first.
    if (!inTrash(ctx, owner, id, parent, name)) return Replies::error(404, "NoSuchItem", "not in the trash");
    eraseTree(ctx, owner, id);
    return Replies::empty(200);
}

CloudReply deleteBatch(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    int64_t me = 0, owner = 0, parent = 0;
    if (auto refusal = openTrash(ctx, req, me, owner, Rights::kWrite)) return *refusal;
    Json::Value body;
    std::string text, name;
    std::vector<int64_t> ids;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "nodeIds", text) ||
        !Memberships::idList(text, ids) || ids.empty())
        return Replies::badParameter("the node ids are comma-joined numbers");
    // All ids are checked before the first is erased. This refuses a list with a wrong id before
    // anything is lost, and it lets a folder and a node inside it be named together: checked one
    // at a time, the inner node would already be gone with its folder.
    for (int64_t id : ids) {
        if (!inTrash(ctx, owner, id, parent, name))
            return Replies::error(404, "NoSuchItem", std::to_string(id) + " is not in the trash");
    }
    Transaction tx(*ctx.store);
    for (int64_t id : ids) eraseTree(ctx, owner, id);
    tx.commit();
    return Replies::empty(200);
}

// Restores each node into its destination (its old folder when none is named); the nodes whose
// folder is gone stay in the trash and are named in a NoSuchParent reply.
CloudReply restoreBatch(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    int64_t me = 0, owner = 0;
    if (auto refusal = openTrash(ctx, req, me, owner, Rights::kWrite)) return *refusal;
    Json::Value body;
    std::string text, destText;
    bool autoRename = false;
    std::vector<int64_t> ids, dests;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "nodeIds", text) ||
        !Memberships::idList(text, ids) || ids.empty() ||
        !RouteArgs::boolean(body, "autoRename", autoRename, false) ||
        (body.isMember("destFolderIds") &&
         (!RouteArgs::text(body, "destFolderIds", destText) || !Memberships::idList(destText, dests))))
        return Replies::badParameter("the ids are comma-joined numbers");
    // Destinations pair with the nodes by position, so nodes "4,5" with destinations "9,0" put 4
    // into folder 9 and 5 at the top. An empty list means the old folder for each.
    if (!dests.empty() && dests.size() != ids.size())
        return Replies::badParameter("one destination per node");
    Transaction tx(*ctx.store);
    // The two lists end differently. A conflict leaves before the commit, after all items were
    // tried so that the reply can name each conflicting one. A missing parent does not hold the
    // others back: of 4, 5 and 6 with the folder of 5 gone, 4 and 6 are committed and the reply is
    // a 404 naming 5.
    std::vector<int64_t> failed, conflicts;
    for (size_t i = 0; i < ids.size(); ++i) {
        const Restore r = restore(ctx, owner, ids[i], dests.empty() ? -1 : dests[i], autoRename);
        if (r == Restore::kNotInTrash) return Replies::error(404, "NoSuchItem", std::to_string(ids[i]));
        if (r == Restore::kNoParent) failed.push_back(ids[i]);
        if (r == Restore::kConflict) conflicts.push_back(ids[i]);
    }
    if (!conflicts.empty()) return Replies::error(409, "RepeatNameConflict", Memberships::joinIds(conflicts));
    tx.commit();
    if (!failed.empty()) return Replies::error(404, "NoSuchParent", Memberships::joinIds(failed));
    return Replies::empty(200);
}

// Unlike restoreBatch, this takes one destination for all nodes and stops at the first one that
// fails, before the commit.
CloudReply restoreIntoFolder(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    int64_t me = 0, owner = 0, dest = 0;
    if (auto refusal = openTrash(ctx, req, me, owner, Rights::kWrite)) return *refusal;
    Json::Value body;
    std::string text;
    bool autoRename = false;
    std::vector<int64_t> ids;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "nodeIds", text) ||
        !Memberships::idList(text, ids) || ids.empty() ||
        !RouteArgs::integer(body, "destFolderId", dest, -1) || dest < 0 ||
        !RouteArgs::boolean(body, "autoRename", autoRename, false))
        return Replies::badParameter("node ids and a destination folder are needed");
    Nodes nodes(*ctx.store);
    Node folder;
    // This is the same test restore makes on its target, done once in advance. That is why the
    // loop below does not handle kNoParent; a change to either test needs the other one changed
    // with it.
    if (dest != 0 && (!nodes.get(owner, dest, folder) || folder.type != 0))
        return Replies::error(404, "NoSuchDest", "no such destination folder");
    Transaction tx(*ctx.store);
    for (int64_t id : ids) {
        const Restore r = restore(ctx, owner, id, dest, autoRename);
        if (r == Restore::kNotInTrash) return Replies::error(404, "NoSuchItem", std::to_string(id));
        if (r == Restore::kConflict) return Replies::error(409, "RepeatNameConflict", std::to_string(id));
    }
    tx.commit();
    return Replies::empty(200);
}

// Records a user's request for the release of files. Each node must exist and be readable by the
// user before the single row is written; the row keeps the ids as the text that was sent, while
// the parsed list serves the checks.
CloudReply virusApply(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0, applicant = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string text, fileName, loginName;
    std::vector<int64_t> ids;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "ownerId", owner, -1) ||
        !RouteArgs::text(body, "nodeId", text) || !Memberships::idList(text, ids) ||
        !RouteArgs::text(body, "fileName", fileName) || !RouteArgs::text(body, "loginName", loginName) ||
        !RouteArgs::integer(body, "userId", applicant, -1))
        return Replies::badParameter("owner, nodes, names and user are needed");
    // After this check applicant and me are equal, so the userId and applicantId columns of the
    // row hold the same value.
    if (applicant != me) return Replies::forbidden("one applies for oneself");
    auto guard = ctx.store->lock();
    Nodes nodes(*ctx.store);
    for (int64_t id : ids) {
        Node n;
        if (id <= 0 || !nodes.get(owner, id, n)) return Replies::error(404, "NoSuchFile", std::to_string(id));
        if (auto refusal = ctx.rights->require(me, owner, id, Rights::kRead)) return *refusal;
    }
    Statement ins(ctx.store->db(),
                  "INSERT INTO virusapplies(userId, ownerId, nodeIds, fileName, loginName, applicantId) "
                  "VALUES(?,?,?,?,?,?)");
    ins.bind(1, me)
        .bind(2, owner)
        .bind(3, text)
        .bind(4, fileName)
        .bind(5, loginName)
        .bind(6, applicant)
        .run();
    return Replies::empty(200);
}

// ---- server tasks ----

struct TaskOutcome {
    // Only a copy can end with this default; the delete, move and trash tasks replace it with
    // "NotFound" when they end well.
    std::string status = "Success";
    // Ids of the nodes left undone: for a copy or move those whose name is taken, for a trash
    // restoration those whose old folder is missing.
    std::vector<int64_t> conflicts;
};

// Copies one node (a folder with everything below it) into the destination folder.
void copyTree(CloudContext& ctx, int64_t user, const Node& from, int64_t destOwner, int64_t destParent,
              const std::string& name) {
    Nodes nodes(*ctx.store);
    // Starting from the source node carries over each field not set below, so the copy differs in
    // id, place, name, times and user only.
    Node n = from;
    n.id = ctx.store->nextId("node");
    n.ownerId = destOwner;
    n.parent = destParent;
    n.name = name;
    n.createdAt = n.modifiedAt = ctx.nowMs();
    n.createdBy = n.modifiedBy = user;
    nodes.insert(n);
    if (from.type != 0) return;
    // Children are read from the source but placed below the new folder's id. They keep their
    // names, as the new folder starts empty and cannot hold a clash.
    for (const Node& child : nodes.children(from.ownerId, from.id))
        copyTree(ctx, user, child, destOwner, n.id, child.name);
}

// Works in two passes: the first checks each source and returns before anything is copied, the
// second copies. A taken name is not an error of the first pass; it only leaves that one node out.
TaskOutcome runCopy(CloudContext& ctx, int64_t user, const Json::Value& body) {
    TaskOutcome out;
    int64_t srcOwner = 0, destOwner = 0, dest = 0;
    bool autoRename = false;
    if (!RouteArgs::integer(body, "srcOwnerId", srcOwner, -1) ||
        !RouteArgs::integer(body, "destOwnerId", destOwner, -1) ||
        !RouteArgs::integer(body, "destFolderId", dest, -1) ||
        !RouteArgs::boolean(body, "autoRename", autoRename, false) || !body["srcNodeList"].isArray()) {
        out.status = "InvalidParameter";
        return out;
    }
    Nodes nodes(*ctx.store);
    Node folder;
    if (dest < 0 || !nodes.get(destOwner, dest, folder) || folder.type != 0) {
        out.status = "NoSuchDest";
        return out;
    }
    // A refusal here counts only as a yes or no. Its reply is dropped and becomes the status
    // "Forbidden", which the client meets when it queries the task.
    if (ctx.rights->require(user, destOwner, dest, Rights::kWrite)) {
        out.status = "Forbidden";
        return out;
    }
    for (const Json::Value& item : body["srcNodeList"]) {
        int64_t id = 0;
        Node src;
        if (!item.isObject() || !RouteArgs::integer(item, "srcNodeId", id, -1) || id <= 0 ||
            !nodes.get(srcOwner, id, src)) {
            out.status = "NoSuchSource";
            return out;
        }
        if (ctx.rights->require(user, srcOwner, id, Rights::kRead)) {
            out.status = "Forbidden";
            return out;
        }
        // A folder must not be copied into itself or below itself: copyTree inserts the new folder
        // before it reads the children, so it would find its own copy among them and go on without
        // end. The owners are compared first because the question arises only within one tree.
        if (src.type == 0 && srcOwner == destOwner && nodes.isWithin(destOwner, dest, id)) {
            out.status = "InvalidParameter";
            return out;
        }
    }
    for (const Json::Value& item : body["srcNodeList"]) {
        Node src;
        nodes.get(srcOwner, item["srcNodeId"].asInt64(), src);
        std::string name = src.name;
        Node clash;
        // The lookup is made per item, after the earlier copies exist. Two sources both named "a"
        // therefore clash with each other: the second is renamed or reported, even if the
        // destination was empty at the start.
        if (nodes.findChild(destOwner, dest, name, clash)) {
            if (!autoRename) {
                out.conflicts.push_back(src.id);
                continue;
            }
            name = nodes.freeName(destOwner, dest, name);
        }
        copyTree(ctx, user, src, destOwner, dest, name);
    }
    if (!out.conflicts.empty()) out.status = "AsyncNodesConflict";
    return out;
}

// Reads the source owner and the ids of srcNodeList; false when a member is missing or wrong.
bool readSources(const Json::Value& body, int64_t& srcOwner, std::vector<int64_t>& ids) {
    if (!RouteArgs::integer(body, "srcOwnerId", srcOwner, -1) || !body["srcNodeList"].isArray()) return false;
    for (const Json::Value& item : body["srcNodeList"]) {
        int64_t id = 0;
        if (!item.isObject() || !RouteArgs::integer(item, "srcNodeId", id, -1) || id <= 0) return false;
        // The ids are appended in the order of the list. On a false return some may already be
        // there, so the callers must not use them then.
        ids.push_back(id);
    }
    return !ids.empty();
}

// A delete task: every node goes to its owner's trash, with the right to change it. The server
// forgets the task once it has ended well.
TaskOutcome runDelete(CloudContext& ctx, int64_t user, const Json::Value& body) {
    TaskOutcome out;
    int64_t srcOwner = 0;
    std::vector<int64_t> ids;
    if (!readSources(body, srcOwner, ids)) {
        out.status = "InvalidParameter";
        return out;
    }
    Nodes nodes(*ctx.store);
    for (int64_t id : ids) {
        Node src;
        if (!nodes.get(srcOwner, id, src)) {
            out.status = "NoSuchSource";
            return out;
        }
        if (ctx.rights->require(user, srcOwner, id, Rights::kWrite)) {
            out.status = "Forbidden";
            return out;
        }
    }
    // Reached only when each node was found and may be changed, so one wrong id keeps the whole
    // list out of the trash.
    for (int64_t id : ids) nodes.trash(srcOwner, id);
    out.status = "NotFound";
    return out;
}

// A move task inside one owner's tree: a name taken in the destination is renamed with
// autoRename, else the node stays and is reported as a conflict; a folder never goes below itself.
TaskOutcome runMove(CloudContext& ctx, int64_t user, const Json::Value& body) {
    TaskOutcome out;
    int64_t srcOwner = 0, destOwner = 0, dest = 0;
    bool autoRename = false;
    std::vector<int64_t> ids;
    // Different owners are refused as a wrong parameter, which createTask answers at once instead
    // of recording a task.
    if (!readSources(body, srcOwner, ids) || !RouteArgs::integer(body, "destOwnerId", destOwner, -1) ||
        !RouteArgs::integer(body, "destFolderId", dest, -1) ||
        !RouteArgs::boolean(body, "autoRename", autoRename, false) || srcOwner != destOwner) {
        out.status = "InvalidParameter";
        return out;
    }
    Nodes nodes(*ctx.store);
    Node folder;
    // Destination 0 is the top of the tree and is accepted without a lookup; other ids must name
    // an existing folder.
    if (dest < 0 || (dest != 0 && (!nodes.get(destOwner, dest, folder) || folder.type != 0))) {
        out.status = "NoSuchDest";
        return out;
    }
    if (ctx.rights->require(user, destOwner, dest, Rights::kWrite)) {
        out.status = "Forbidden";
        return out;
    }
    for (int64_t id : ids) {
        Node src;
        if (!nodes.get(srcOwner, id, src)) {
            out.status = "NoSuchSource";
            return out;
        }
        if (ctx.rights->require(user, srcOwner, id, Rights::kWrite)) {
            out.status = "Forbidden";
            return out;
        }
        // Moving a folder to a place inside itself would cut the branch off from the tree and
        // close a circle of parents, which the recursive queries over the nodes could not leave.
        if (src.type == 0 && nodes.isWithin(destOwner, dest, id)) {
            out.status = "InvalidParameter";
            return out;
        }
    }
    bool sameParent = false;
    for (int64_t id : ids) {
        Node src;
        // The node is read again here, so the values written back below include what earlier turns
        // of this loop have changed.
        nodes.get(srcOwner, id, src);
        // A node already in the destination is left alone. Without this step it would be found as
        // its own name clash and be renamed or reported.
        if (src.parent == dest) {
            sameParent = true;
            continue;
        }
        Node clash;
        if (nodes.findChild(destOwner, dest, src.name, clash)) {
            if (!autoRename) {
                out.conflicts.push_back(src.id);
                continue;
            }
            src.name = nodes.freeName(destOwner, dest, src.name);
        }
        src.parent = dest;
        src.modifiedAt = ctx.nowMs();
        src.modifiedBy = user;
        nodes.update(src);
    }
    // Conflicts outrank the same-parent result. If node 3 is already there, 4 finds its name taken
    // and 5 is free, then 5 moves and the status is "AsyncNodesConflict" naming 4; without node 4
    // it would be "SameParentConflict", with 5 moved all the same.
    if (!out.conflicts.empty())
        out.status = "AsyncNodesConflict";
    else
        out.status = sameParent ? "SameParentConflict" : "NotFound";
    return out;
}

// Empties or restores the whole trash by handling its top items only: eraseTree and restore both
// take along what lies below an item.
TaskOutcome runTrashTask(CloudContext& ctx, int64_t user, int64_t owner, bool restoreAll) {
    TaskOutcome out;
    // The server forgets a trash task once it has ended well: its status query answers "NotFound".
    out.status = "NotFound";
    if (ctx.rights->ownerAccess(user, owner) < Rights::kWrite) {
        out.status = "Forbidden";
        return out;
    }
    std::vector<int64_t> ids;
    {
        // The ids are collected first, and the statement is closed by its scope, because the loop
        // below changes the very table it reads.
        Statement q(ctx.store->db(), kTrashTop);
        q.bind(1, owner);
        while (q.step()) ids.push_back(q.integer(0));
    }
    for (int64_t id : ids) {
        if (!restoreAll) {
            eraseTree(ctx, owner, id);
            continue;
        }
        // Whole-trash restoration keeps both items of a name: the returning one is renamed.
        const Restore r = restore(ctx, owner, id, -1, true);
        // An item whose folder is missing stays in the trash and is reported, while the others are
        // still restored.
        if (r == Restore::kNoParent) out.conflicts.push_back(id);
    }
    if (!out.conflicts.empty()) out.status = "AsyncNodesConflict";
    return out;
}

// Runs the whole task before answering and stores its outcome for taskStatus. Wrong members are
// answered at once and leave no task, whereas results such as "Forbidden" or "NoSuchDest" still
// give a 201 with a task id and show up only when the task is queried.
CloudReply createTask(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string type;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "type", type))
        return Replies::badParameter("a task type is needed");
    auto guard = ctx.store->lock();
    TaskOutcome outcome;
    // The transaction spans the work and the task's row, so the changes to the nodes and the
    // record of their outcome are committed together.
    Transaction tx(*ctx.store);
    if (type == "copy" || type == "save") {
        std::string method;
        if (body.isMember("method") && !RouteArgs::text(body, "method", method))
            return Replies::badParameter("the method is a text");
        // A copy without a method is the save of a file shared with the user into the user's space.
        if (type == "copy" && !method.empty() && method != "1" && method != "2" && method != "3")
            return Replies::badParameter("a copy names its method");
        outcome = runCopy(ctx, me, body);
        if (outcome.status == "InvalidParameter")
            return Replies::badParameter("the copy's members are wrong");
    } else if (type == "delete" || type == "move") {
        outcome = type == "delete" ? runDelete(ctx, me, body) : runMove(ctx, me, body);
        if (outcome.status == "InvalidParameter") return Replies::badParameter("the task's members are wrong");
    } else if (type == "cleanTrash" || type == "restoreTrash") {
        std::string ownerText;
        int64_t owner = 0;
        // The trash tasks carry the owner as a text such as "42", unlike the copy, delete and move
        // tasks, which read srcOwnerId as an integer; hence the separate parsing.
        if (!RouteArgs::text(body, "srcOwnerId", ownerText) || !RouteArgs::parseInt64(ownerText, owner))
            return Replies::badParameter("the owner is a decimal text");
        outcome = runTrashTask(ctx, me, owner, type == "restoreTrash");
    } else {
        return Replies::badParameter("no such task type");
    }
    const std::string id = Auth::randomHex(16);
    // The outcome goes into the request column while status starts as "Doing". taskStatus depends
    // on this pairing when it moves the one into the other.
    Statement ins(ctx.store->db(),
                  "INSERT INTO tasks(id, userId, request, status, conflicts) VALUES(?,?,?, 'Doing', ?)");
    ins.bind(1, id)
        .bind(2, me)
        .bind(3, outcome.status)
        .bind(4, Memberships::joinIds(outcome.conflicts))
        .run();
    tx.commit();
    Json::Value reply(Json::objectValue);
    reply["id"] = id;
    return Replies::json(201, reply);
}

// The first query of a task answers "Doing"; every later one its outcome.
CloudReply taskStatus(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    const std::string id = req.params["taskId"];
    auto guard = ctx.store->lock();
    // The user id is part of the lookup, so a task created by someone else answers 404 like an
    // unknown one.
    Statement q(ctx.store->db(), "SELECT request, status, conflicts FROM tasks WHERE id = ? AND userId = ?");
    q.bind(1, id).bind(2, me);
    if (!q.step()) return Replies::error(404, "NoSuchItem", "no such task");
    const std::string outcome = q.text(0), shown = q.text(1), conflicts = q.text(2);
    Json::Value reply(Json::objectValue);
    reply["id"] = id;
    reply["status"] = shown;
    // The reply still says "Doing", but the stored status becomes the outcome. For a copy that
    // went well, the first query shows "Doing", the second and later ones "Success". Only this
    // step changes the row, so the result does not depend on time passing.
    if (shown == "Doing") {
        Statement up(ctx.store->db(), "UPDATE tasks SET status = ? WHERE id = ?");
        up.bind(1, outcome).bind(2, id).run();
        return Replies::json(200, reply);
    }
    // The conflicting ids are added only once the outcome itself is shown, so the "Doing" reply
    // gives no hint of them. Each id from the stored text becomes an object with an "id" member.
    if (shown == "AsyncNodesConflict") {
        std::vector<int64_t> ids;
        Memberships::idList(conflicts, ids);
        Json::Value list(Json::arrayValue);
        for (int64_t c : ids) {
            Json::Value e;
            e["id"] = static_cast<Int64>(c);
            list.append(e);
        }
        reply["conflictNodes"] = list;
    }
    return Replies::json(200, reply);
}

}  // namespace

// The favourite routes go through small lambdas because the shared handler takes a third argument
// telling reading from removing.
void registerTrashTaskRoutes(RouteTable& t) {
    const std::string u = kUfm;
    t.add("POST", u + "/favorites", addFavourite);
    t.add("POST", u + "/favorites/{ownerId}/items", listFavourites);
    t.add("GET", u + "/favorites/{favoriteId}",
          [](CloudContext& c, CloudRequest& r) { return favourite(c, r, false); });
    t.add("DELETE", u + "/favorites/{favoriteId}",
          [](CloudContext& c, CloudRequest& r) { return favourite(c, r, true); });
    t.add("POST", u + "/trash/{ownerId}", listTrash);
    t.add("POST", u + "/trash/{ownerId}/batch/delete", deleteBatch);
    t.add("PUT", u + "/trash/{ownerId}/batch/restore", restoreBatch);
    // A PUT ending in "batch" also fits the {nodeId} pattern of the next route, so keep the fixed
    // path ahead of it. In restoreOne the word would fail as a node id and be answered as a bad
    // parameter.
    t.add("PUT", u + "/trash/{ownerId}/batch", restoreIntoFolder);
    t.add("PUT", u + "/trash/{ownerId}/{nodeId}", restoreOne);
    t.add("DELETE", u + "/trash/{ownerId}/{nodeId}", deleteOne);
    t.add("PUT", u + "/tasks/nodes", createTask);
    t.add("GET", u + "/tasks/nodes/{taskId}", taskStatus);
    t.add("POST", std::string(kUam) + "/mails/virusApply", virusApply);
}

}  // namespace testcloud
