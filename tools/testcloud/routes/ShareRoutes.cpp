// Shares of nodes with users and groups: granting with a role, withdrawing, leaving, the lists of
// both directions, the directory search, groups and the mail text that goes with a share. A share
// gives its receivers the rights of its role on the node and everything below it.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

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

// The role names a share may carry. setShare refuses a text that is not in this list and stores an
// accepted one unchanged, so roleDownloads and Rights::accessOfRoles later see these exact
// spellings, case included.
const char* const kRoles[] = {"viewer", "previewer", "downloader",    "lister",          "uploader",
                              "editor", "auther",    "uploadAndView", "prohibitVisitors"};

// Exact, case-sensitive comparison: "Viewer" is not known. The empty text is not known either,
// which is why setShare replaces it with the default before it asks.
bool knownRole(const std::string& role) {
    for (const char* r : kRoles) {
        if (role == r) return true;
    }
    return false;
}

// The roles of the shares of an owner's nodes that cover one node for one user: the shares of the
// node or of a folder above it, to the user or to a group he belongs to.
std::vector<std::string> coveringShareRoles(CloudContext& ctx, int64_t userId, int64_t ownerId,
                                            int64_t nodeId) {
    // shareAccess and shareDownload are handed to ctx.rights, so this can run on behalf of a
    // handler that already holds the store lock, as setShare does. The lock therefore has to let
    // the same thread take it again.
    auto guard = ctx.store->lock();
    // The numbered parameters let the user id be bound once and used for both the direct shares
    // and the group lookup. The query takes every share of this owner that reaches the user; which
    // of them cover the node is decided below.
    Statement q(ctx.store->db(),
                "SELECT nodeId, roleName FROM shares WHERE ownerId = ?1 AND ((sharedUserType = 'user' AND "
                "sharedUserId = ?2) OR (sharedUserType = 'group' AND sharedUserId IN (SELECT groupId FROM "
                "groupmembers WHERE userId = ?2)))");
    q.bind(1, ownerId).bind(2, userId);
    // The rows are read to the end before the tree is walked, so the share query is finished when
    // isWithin starts looking at nodes.
    std::vector<std::pair<int64_t, std::string>> rows;
    while (q.step()) rows.emplace_back(q.integer(0), q.text(1));
    Nodes nodes(*ctx.store);
    std::vector<std::string> roles;
    // A share counts when it sits on the node itself or on a folder that holds it. With a share of
    // folder 5 as "editor" and file 9 somewhere inside 5, asking for node 9 yields "editor"; a
    // share of file 9 says nothing about folder 5.
    for (const auto& row : rows)
        if (row.first == nodeId || nodes.isWithin(ownerId, nodeId, row.first)) roles.push_back(row.second);
    return roles;
}

// What the shares of an owner's nodes give one user on one node: the best role among those that
// cover it.
Rights::Access shareAccess(CloudContext& ctx, int64_t userId, int64_t ownerId, int64_t nodeId) {
    // Starts at no access, so a user whom no share reaches gets kNone. The comparison below relies
    // on the Access values being ordered from weaker to stronger, as permissionOf does too.
    Rights::Access best = Rights::kNone;
    for (const std::string& role : coveringShareRoles(ctx, userId, ownerId, nodeId)) {
        const Rights::Access a = Rights::accessOfRoles("", role);
        // Shares add up to the strongest one and never lower each other: a "prohibitVisitors"
        // share on a file does not take away what an "editor" share on its folder gives.
        if (a > best) best = a;
    }
    return best;
}

// The roles whose receivers may view an item but not download it.
bool roleDownloads(const std::string& role) {
    // True means that downloading is allowed. Only these four roles withhold it; any other text
    // passes, so the role has to be checked with knownRole before it is stored.
    return role != "previewer" && role != "lister" && role != "uploader" && role != "prohibitVisitors";
}

// Whether the shares of an owner's nodes let one user download one node: true when no share
// covers it (the access comes from elsewhere) or one of those that do has a downloading role.
bool shareDownload(CloudContext& ctx, int64_t userId, int64_t ownerId, int64_t nodeId) {
    const std::vector<std::string> roles = coveringShareRoles(ctx, userId, ownerId, nodeId);
    // One downloading role is enough. The roles {"previewer", "editor"} give true, {"previewer"}
    // alone gives false, and an empty list gives true, because this check only restricts access
    // that comes from shares and must not block an owner.
    return roles.empty() || std::any_of(roles.begin(), roles.end(), roleDownloads);
}

// Hooks the two functions above into ctx.rights, so that its checks take shares into account.
// sharedNode calls it before it asks for a right, and the flag keeps repeated requests from
// registering the same functions again.
void installShareRights(CloudContext& ctx) {
    static std::once_flag once;
    std::call_once(once, [&] {
        ctx.rights->addProvider(shareAccess);
        ctx.rights->addDownloadCheck(shareDownload);
    });
}

// How a share's owner or receiver is shown in a reply, in one form for users and groups, so that
// shareJson need not care which of the two it has.
struct Party {
    std::string name;
    std::string loginName;
    std::string description;
};

// Also serves as the existence check for a receiver in setShare. When the id is unknown it returns
// false and leaves out untouched, so a caller that ignores the result keeps empty texts.
bool userParty(CloudContext& ctx, int64_t id, Party& out) {
    Statement q(ctx.store->db(), "SELECT name, loginName, description FROM users WHERE id = ?");
    q.bind(1, id);
    if (!q.step()) return false;
    out = Party{q.text(0), q.text(1), q.text(2)};
    return true;
}

bool groupParty(CloudContext& ctx, int64_t id, Party& out) {
    Statement q(ctx.store->db(), "SELECT name, description FROM groups WHERE id = ?");
    q.bind(1, id);
    if (!q.step()) return false;
    // A group has no login name of its own, so its name fills both fields.
    out = Party{q.text(0), q.text(0), q.text(1)};
    return true;
}

// Turns an access level into the 1 or 0 flags of a reply. All keys are written each time, so a
// client finds a 0 rather than a missing key.
Json::Value permissionOf(Rights::Access access, const std::string& role) {
    static const char* const kRead[] = {"browse", "preview", "download"};
    static const char* const kWrite[] = {"upload",     "editFile",    "delete",     "newFolder",
                                         "newFile",    "copy",        "renameFile", "renameFolder",
                                         "deleteFile", "deleteFolder"};
    Json::Value mask(Json::objectValue);
    for (const char* k : kRead) mask[k] = access >= Rights::kRead ? 1 : 0;
    for (const char* k : kWrite) mask[k] = access >= Rights::kWrite ? 1 : 0;
    // Has to come after the loop over kRead, which sets "download" from the access level alone.
    // For a "previewer" whose access is kRead, browse and preview stay 1 and download drops to 0.
    if (!roleDownloads(role)) mask["download"] = 0;
    return mask;
}

// One row of the shares table. sharedUserId is a user id or a group id depending on
// sharedUserType, so neither field identifies the receiver without the other.
struct ShareRow {
    // sharedBy is the user who last set the share, who need not be the owner. withdrawShare
    // overwrites it in its own copy with the user who removes the share.
    int64_t id = 0, ownerId = 0, nodeId = 0, sharedUserId = 0, modifiedAt = 0, sharedBy = 0;
    std::string sharedUserType, roleName;
};

// The column order is what readShare counts on, so the two change together. The trailing space
// lets callers append their WHERE clause directly.
const char kShareColumns[] =
    "SELECT id, ownerId, nodeId, sharedUserId, sharedUserType, roleName, sharedBy, modifiedAt FROM shares ";

// Needs a statement built from kShareColumns that stands on a row, that is, whose last step()
// returned true. The indexes follow the SELECT and not the struct, where modifiedAt comes before
// sharedBy.
ShareRow readShare(const Statement& q) {
    ShareRow r;
    r.id = q.integer(0);
    r.ownerId = q.integer(1);
    r.nodeId = q.integer(2);
    r.sharedUserId = q.integer(3);
    r.sharedUserType = q.text(4);
    r.roleName = q.text(5);
    r.sharedBy = q.integer(6);
    r.modifiedAt = q.integer(7);
    return r;
}

// Describes one share together with its node, which the caller has already loaded. It runs further
// queries for the names and the department, so callers collect their rows first and call this
// afterwards.
Json::Value shareJson(CloudContext& ctx, const ShareRow& r, const Node& node) {
    Party owner, receiver;
    // The results are ignored on purpose of the reply staying complete: a user or group that no
    // longer exists shows up with empty names instead of failing the whole list.
    userParty(ctx, r.ownerId, owner);
    if (r.sharedUserType == "group") {
        groupParty(ctx, r.sharedUserId, receiver);
    } else {
        userParty(ctx, r.sharedUserId, receiver);
    }
    Json::Value e(Json::objectValue);
    e["id"] = static_cast<Json::Int64>(r.id);
    e["nodeId"] = static_cast<Json::Int64>(r.nodeId);
    e["inodeId"] = static_cast<Json::Int64>(r.nodeId);
    e["ownerId"] = static_cast<Json::Int64>(r.ownerId);
    e["ownerName"] = owner.name;
    e["sharedUserId"] = static_cast<Json::Int64>(r.sharedUserId);
    e["sharedUserType"] = r.sharedUserType;
    e["sharedUserName"] = receiver.name;
    e["sharedUserLoginName"] = receiver.loginName;
    e["sharedUserDescription"] = receiver.description;
    e["name"] = node.name;
    e["type"] = node.type;
    e["size"] = static_cast<Json::Int64>(node.size);
    e["extraType"] = node.extraType;
    // Time and author are those of the share and not of the node's content; setShare renews both
    // whenever it changes the role.
    e["modifiedAt"] = static_cast<Json::Int64>(r.modifiedAt);
    e["modifiedBy"] = static_cast<Json::Int64>(r.sharedBy);
    e["roleName"] = r.roleName;
    e["status"] = 0;
    e["departName"] = r.sharedUserType == "user" ? Memberships::departmentPath(ctx, r.sharedUserId) : "";
    // Worked out from this row's role alone. A receiver who is also covered by another share can
    // have more rights than this shows, since shareAccess takes the best of them.
    e["permission"] = permissionOf(Rights::accessOfRoles("", r.roleName), r.roleName);
    return e;
}

// Reads the page of a list request from its body, with 0 and 100 as the fallbacks. A negative
// value is refused, while a limit that is too large is cut to the configured maximum without an
// error: with a maximum of 1000, a limit of 5000 becomes 1000. A limit of 0 is valid and gives an
// empty page.
bool pageOf(const Json::Value& body, CloudContext& ctx, int64_t& offset, int64_t& limit) {
    if (!RouteArgs::integer(body, "offset", offset, 0) || !RouteArgs::integer(body, "limit", limit, 100))
        return false;
    if (offset < 0 || limit < 0) return false;
    if (limit > ctx.settings.maxListLimit) limit = ctx.settings.maxListLimit;
    return true;
}

// Case-insensitive containment of ASCII letters, as the directory and list searches compare.
bool contains(const std::string& text, const std::string& keyword) {
    // An empty keyword matches everything, which lets the lists with an optional keyword call this
    // without a special case.
    if (keyword.empty()) return true;
    auto lower = [](std::string s) {
        for (char& c : s) {
            // Only A to Z are folded, so "Report.PDF" contains "pdf". Other bytes, such as those
            // of accented letters in UTF-8, have to match exactly.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return s;
    };
    return lower(text).find(lower(keyword)) != std::string::npos;
}

// The node named by the path, after the token check and the right the route needs.
std::optional<CloudReply> sharedNode(CloudContext& ctx, CloudRequest& req, int64_t& me, int64_t& owner,
                                     Node& node, Rights::Access need) {
    // Must run before the require call at the end; without it a receiver's rights from shares
    // would not be counted.
    installShareRights(ctx);
    // An empty result means that the caller may go on, with me, owner and node filled in;
    // otherwise it holds the reply to send back. The handlers take the store lock before calling,
    // so the node and the right checked here still hold when they write.
    if (auto refusal = ctx.auth->requireUser(req, me)) return refusal;
    int64_t nodeId = 0;
    if (!RouteArgs::param(req, "ownerId", owner) || !RouteArgs::param(req, "nodeId", nodeId))
        return Replies::badParameter("ids are numbers");
    // Node id 0 is answered as not found even if the store can load it, so it can be neither
    // shared nor listed through these routes.
    if (!Nodes(*ctx.store).get(owner, nodeId, node) || nodeId == 0)
        return Replies::error(404, "NoSuchItem", "no such node");
    return ctx.rights->require(me, owner, nodeId, need);
}

// Leaves an unread message for each receiver of a share: one for a user, one per member for a
// group. setShare and withdrawShare call it inside their transaction, so the messages are
// committed together with the change they report.
void tellReceivers(CloudContext& ctx, const ShareRow& r, const Node& node, const char* type) {
    std::vector<int64_t> receivers;
    if (r.sharedUserType == "group") {
        // The member who made the change is left out, since he knows of it already. A group
        // without other members yields no messages.
        Statement q(ctx.store->db(), "SELECT userId FROM groupmembers WHERE groupId = ? AND userId != ?");
        q.bind(1, r.sharedUserId).bind(2, r.sharedBy);
        while (q.step()) receivers.push_back(q.integer(0));
    } else {
        receivers.push_back(r.sharedUserId);
    }
    Json::Value params(Json::objectValue);
    params["nodeId"] = static_cast<Json::Int64>(node.id);
    params["nodeName"] = node.name;
    params["nodeType"] = node.type == 1 ? "file" : "folder";
    params["parentId"] = static_cast<Json::Int64>(node.parent);
    // On a withdrawal this is the role the receiver had until now, because the row was read before
    // it was deleted.
    params["currentRole"] = r.roleName;
    for (int64_t receiver : receivers) {
        Statement ins(
            ctx.store->db(),
            "INSERT INTO messages(receiverId, service, providerId, type, status, createdAt, expiredAt, "
            "params) VALUES(?, 'ufm', ?, ?, 'unread', ?, 0, ?)");
        ins.bind(1, receiver).bind(2, r.sharedBy).bind(3, std::string(type)).bind(4, ctx.nowMs());
        ins.bind(5, Replies::write(params)).run();
    }
}

CloudReply setShare(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0;
    Node node;
    auto guard = ctx.store->lock();
    // The right to write the node is what allows sharing it, so a receiver with a writing role can
    // pass it on to others, not just the owner.
    if (auto refusal = sharedNode(ctx, req, me, owner, node, Rights::kWrite)) return *refusal;
    Json::Value body;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("the body is not a JSON object");
    // A missing key gives a JSON null here, which the isObject test below turns into a refusal.
    const Json::Value& user = body["sharedUser"];
    int64_t receiver = 0;
    std::string type;
    if (!user.isObject() || !RouteArgs::integer(user, "id", receiver, -1) ||
        !RouteArgs::text(user, "type", type))
        return Replies::badParameter("sharedUser needs an id and a type");
    // The default stands when the key is absent; a key that is present but not a text is an error
    // rather than a reason to fall back.
    std::string role = "viewer";
    if (body.isMember("roleName") && !RouteArgs::text(body, "roleName", role))
        return Replies::badParameter("the role is a text");
    // An invitation without a role (a group's, say) gets the default one.
    if (role.empty()) role = "viewer";
    if (!knownRole(role)) return Replies::badParameter("unknown role");
    Party party;
    if (type == "user") {
        if (!userParty(ctx, receiver, party)) return Replies::error(404, "NoSuchUser", "no such user");
        // Someone who shares another's node can give it neither to himself nor back to the owner.
        // This also keeps an editor from changing the role of his own direct share.
        if (receiver == me || receiver == owner)
            return Replies::badParameter("a node is not shared with its owner");
    } else if (type == "group") {
        if (!groupParty(ctx, receiver, party)) return Replies::error(404, "NoSuchGroup", "no such group");
    } else {
        return Replies::badParameter("the receiver is a user or a group");
    }
    ShareRow r;
    r.ownerId = owner;
    r.nodeId = node.id;
    r.sharedUserId = receiver;
    r.sharedUserType = type;
    r.roleName = role;
    r.sharedBy = me;
    r.modifiedAt = ctx.nowMs();
    // The share and its messages belong together, so both are written before the commit.
    Transaction tx(*ctx.store);
    // Sharing again with the same receiver changes the role of the existing row and keeps its id.
    // The type is part of the key, so user 7 and group 7 can each hold a share of one node. The
    // clause needs a unique constraint over exactly these four columns.
    Statement up(
        ctx.store->db(),
        "INSERT INTO shares(ownerId, nodeId, sharedUserId, sharedUserType, roleName, sharedBy, modifiedAt) "
        "VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(ownerId, nodeId, sharedUserId, sharedUserType) DO UPDATE "
        "SET roleName = excluded.roleName, sharedBy = excluded.sharedBy, modifiedAt = excluded.modifiedAt");
    up.bind(1, owner).bind(2, node.id).bind(3, receiver).bind(4, type).bind(5, role).bind(6, me);
    up.bind(7, r.modifiedAt).run();
    tellReceivers(ctx, r, node, "share");
    tx.commit();
    return Replies::empty(200);
}

CloudReply withdrawShare(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0;
    Node node;
    auto guard = ctx.store->lock();
    // A receiver may take himself off a share made with him (leaving it); any other withdrawal
    // needs the right to write the node.
    int64_t named = 0;
    // The caller has to be known before sharedNode runs, because the right asked for there depends
    // on whether he is removing himself.
    if (auto refusal = ctx.auth->requireUser(req, named)) return *refusal;
    int64_t leaving = -1;
    // Reading is enough only if the query names the caller and says type=user. For user 7,
    // "userId=7&type=user" counts as leaving, whereas "userId=7" without a type could also match a
    // group with id 7 and so needs the right to write.
    const bool himself = req.hasQuery("userId") && req.query["type"] == "user" &&
                         RouteArgs::parseInt64(req.query["userId"], leaving) && leaving == named;
    if (auto refusal = sharedNode(ctx, req, me, owner, node, himself ? Rights::kRead : Rights::kWrite))
        return *refusal;
    // The rows are kept in memory because the messages need their receiver and role after the
    // deletion.
    std::vector<ShareRow> gone;
    if (req.hasQuery("userId")) {
        int64_t receiver = 0;
        if (!RouteArgs::parseInt64(req.query["userId"], receiver))
            return Replies::badParameter("userId is a number");
        const std::string type = req.query["type"];
        // The type is bound twice so that an empty one switches the filter off; then a user share
        // and a group share with the same id are both taken.
        Statement q(ctx.store->db(),
                    (std::string(kShareColumns) + "WHERE ownerId = ? AND nodeId = ? AND sharedUserId = ? AND "
                                                  "(sharedUserType = ? OR ? = '')")
                        .c_str());
        q.bind(1, owner).bind(2, node.id).bind(3, receiver).bind(4, type).bind(5, type);
        while (q.step()) gone.push_back(readShare(q));
        if (gone.empty()) return Replies::error(404, "NoSuchShare", "no such share");
    } else {
        // Without a userId every share set on this node goes. Shares of folders above it stay and
        // still cover it. Finding none is a success here, unlike the named case above.
        Statement q(ctx.store->db(),
                    (std::string(kShareColumns) + "WHERE ownerId = ? AND nodeId = ?").c_str());
        q.bind(1, owner).bind(2, node.id);
        while (q.step()) gone.push_back(readShare(q));
    }
    Transaction tx(*ctx.store);
    for (ShareRow& r : gone) {
        Statement del(ctx.store->db(), "DELETE FROM shares WHERE id = ?");
        del.bind(1, r.id).run();
        // Makes the message name the user who withdraws the share, and makes tellReceivers skip
        // him, rather than the one who granted it, among a group's members.
        r.sharedBy = me;
        tellReceivers(ctx, r, node, "deleteShare");
    }
    tx.commit();
    return Replies::empty(200);
}

CloudReply listMembers(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0, offset = 0, limit = 100;
    Node node;
    auto guard = ctx.store->lock();
    if (auto refusal = sharedNode(ctx, req, me, owner, node, Rights::kRead)) return *refusal;
    // These come from the query string and not from a body, so pageOf does not fit; an absent
    // value keeps the 0 or 100 set above.
    if ((req.hasQuery("offset") && !RouteArgs::parseInt64(req.query["offset"], offset)) ||
        (req.hasQuery("limit") && !RouteArgs::parseInt64(req.query["limit"], limit)) || offset < 0 ||
        limit < 0)
        return Replies::badParameter("offset and limit are numbers, not negative");
    if (limit > ctx.settings.maxListLimit) limit = ctx.settings.maxListLimit;
    // Counts all shares of the node regardless of the page. The lock is held across both queries,
    // so the total and the page describe the same state.
    Statement count(ctx.store->db(), "SELECT COUNT(*) FROM shares WHERE ownerId = ? AND nodeId = ?");
    count.bind(1, owner).bind(2, node.id);
    count.step();
    // Only shares set on this very node are listed; users who reach it through a shared folder
    // above do not appear. The order by id keeps successive pages from overlapping.
    Statement q(ctx.store->db(),
                (std::string(kShareColumns) + "WHERE ownerId = ? AND nodeId = ? ORDER BY id LIMIT ? OFFSET ?")
                    .c_str());
    q.bind(1, owner).bind(2, node.id).bind(3, limit).bind(4, offset);
    std::vector<ShareRow> rows;
    while (q.step()) rows.push_back(readShare(q));
    Json::Value out(Json::objectValue);
    out["totalCount"] = static_cast<Json::Int64>(count.integer(0));
    out["contents"] = Json::Value(Json::arrayValue);
    for (const ShareRow& r : rows) out["contents"].append(shareJson(ctx, r, node));
    return Replies::json(200, out);
}

// The receiver's own way out of a share. It looks up neither the node nor a right, since the row
// itself proves that the share was made with the caller, and it sends no message.
CloudReply rejectShare(CloudContext& ctx, CloudRequest& req) {
    installShareRights(ctx);
    int64_t me = 0, owner = 0, nodeId = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner) || !RouteArgs::param(req, "nodeId", nodeId))
        return Replies::badParameter("ids are numbers");
    auto guard = ctx.store->lock();
    // Only a direct share is removed. Someone who has the node through a group gets the 404 below;
    // he would have to leave the group instead.
    Statement del(ctx.store->db(),
                  "DELETE FROM shares WHERE ownerId = ? AND nodeId = ? AND sharedUserType = 'user' AND "
                  "sharedUserId = ?");
    del.bind(1, owner).bind(2, nodeId).bind(3, me).run();
    // The count belongs to the last write on the store, so the lock must cover both the DELETE and
    // this test.
    if (ctx.store->lastChanges() == 0)
        return Replies::error(404, "NoSuchShare", "this node is not shared with you");
    return Replies::empty(200);
}

CloudReply leaveGroup(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, group = 0, user = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "groupId", group) || !RouteArgs::param(req, "userId", user))
        return Replies::badParameter("ids are numbers");
    auto guard = ctx.store->lock();
    Statement g(ctx.store->db(), "SELECT ownerId FROM groups WHERE id = ?");
    g.bind(1, group);
    if (!g.step()) return Replies::error(404, "NoSuchGroup", "no such group");
    const int64_t groupOwner = g.integer(0);
    // Gives an empty text for someone who is not a member, which is neither "admin" nor "manager"
    // and so carries no power in the tests below.
    auto roleOf = [&](int64_t who) {
        Statement r(ctx.store->db(), "SELECT role FROM groupmembers WHERE groupId = ? AND userId = ?");
        r.bind(1, group).bind(2, who);
        return r.step() ? r.text(0) : std::string();
    };
    // A member leaves by himself; the owner and the group's admins and managers remove others (a
    // manager only plain members); the owner stays.
    if (user != me) {
        // The owner counts as an admin even if groupmembers has no row or a lower role for him.
        const std::string mine = me == groupOwner ? std::string("admin") : roleOf(me);
        const std::string theirs = roleOf(user);
        if (mine != "admin" && mine != "manager")
            return Replies::forbidden("only the group's managers remove others");
        // An admin may remove managers and other admins, a manager neither. A target who is not a
        // member passes this test and ends in the 404 after the DELETE.
        if (mine == "manager" && (theirs == "admin" || theirs == "manager"))
            return Replies::forbidden("a manager removes plain members only");
    }
    // Stands outside the block above so that it covers both cases: the owner leaving by himself
    // and an admin trying to remove him.
    if (user == groupOwner) return Replies::forbidden("the owner cannot leave his group");
    Statement del(ctx.store->db(), "DELETE FROM groupmembers WHERE groupId = ? AND userId = ?");
    del.bind(1, group).bind(2, user).run();
    if (ctx.store->lastChanges() == 0)
        return Replies::error(404, "NoSuchMember", "not a member of the group");
    return Replies::empty(200);
}

CloudReply searchUsers(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, offset = 0, limit = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string keyword;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "keyword", keyword) ||
        !pageOf(body, ctx, offset, limit))
        return Replies::badParameter("a keyword and a page are needed");
    // Refused here because contains would let an empty keyword match every user and list the whole
    // directory.
    if (keyword.empty()) return Replies::badParameter("the keyword is empty");
    auto guard = ctx.store->lock();
    Statement q(
        ctx.store->db(),
        "SELECT id, loginName, name, email, description, spaceQuota, accountId, regionId, status FROM users "
        "ORDER BY id");
    Json::Value users(Json::arrayValue);
    int64_t skipped = 0;
    // Stops as soon as the page is full. That is possible because this reply carries no total,
    // unlike the other lists, which have to go on counting.
    while (q.step() && static_cast<int64_t>(users.size()) < limit) {
        if (!contains(q.text(1), keyword) && !contains(q.text(2), keyword) && !contains(q.text(3), keyword))
            continue;
        // The offset counts matches and not table rows. With offset 2 and limit 2 over the matches
        // A, B, C, D, the counter passes 0 and 1 for A and B, and C and D are returned.
        if (skipped++ < offset) continue;
        Json::Value u(Json::objectValue);
        u["cloudUserId"] = static_cast<Json::Int64>(q.integer(0));
        u["loginName"] = q.text(1);
        u["name"] = q.text(2);
        u["email"] = q.text(3);
        u["description"] = q.text(4);
        u["spaceQuota"] = static_cast<Json::Int64>(q.integer(5));
        u["spaceUsed"] = static_cast<Json::Int64>(Nodes(*ctx.store).spaceUsed(q.integer(0)));
        u["accountId"] = static_cast<Json::Int64>(q.integer(6));
        u["regionId"] = static_cast<Json::Int64>(q.integer(7));
        u["status"] = q.integer(8) == 0 ? "enable" : "disable";
        users.append(u);
    }
    Json::Value out(Json::objectValue);
    out["users"] = users;
    return Replies::json(200, out);
}

// The shares of both directions, filtered by node name and paged.
CloudReply listShares(CloudContext& ctx, CloudRequest& req, bool received) {
    installShareRights(ctx);
    int64_t me = 0, offset = 0, limit = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string keyword;
    if (!Replies::parseObject(req.body, body) || !pageOf(body, ctx, offset, limit) ||
        (body.isMember("keyword") && !RouteArgs::text(body, "keyword", keyword)))
        return Replies::badParameter("a page is needed");
    auto guard = ctx.store->lock();
    Nodes nodes(*ctx.store);
    Json::Value contents(Json::arrayValue);
    int64_t total = 0;
    if (received) {
        // The owner test belongs to the group half only, as AND binds tighter than OR: it hides a
        // user's own nodes that he shared with a group he is in. A node that reaches him both
        // directly and through a group gives two entries, one per share.
        Statement q(ctx.store->db(),
                    (std::string(kShareColumns) +
                     "WHERE (sharedUserType = 'user' AND sharedUserId = ?1) OR (sharedUserType = "
                     "'group' AND sharedUserId IN (SELECT groupId FROM groupmembers WHERE userId = "
                     "?1) AND ownerId != ?1) ORDER BY id")
                        .c_str());
        q.bind(1, me);
        std::vector<ShareRow> rows;
        while (q.step()) rows.push_back(readShare(q));
        for (const ShareRow& r : rows) {
            Node node;
            // A share whose node cannot be loaded is left out and does not count towards the total
            // either.
            if (!nodes.get(r.ownerId, r.nodeId, node) || !contains(node.name, keyword)) continue;
            // The total rises for each match, before the page is considered, and goes on after the
            // page is full. With offset 1 and limit 1 over A, B, C, only B is added and the total
            // is 3.
            if (total++ < offset || static_cast<int64_t>(contents.size()) >= limit) continue;
            contents.append(shareJson(ctx, r, node));
        }
    } else {
        // One entry per node, however many receivers it has; listMembers tells who they are. The
        // owner decides and not sharedBy, so shares that others made of his nodes are included,
        // and those he made of other people's nodes are not.
        Statement q(ctx.store->db(), "SELECT DISTINCT nodeId FROM shares WHERE ownerId = ? ORDER BY nodeId");
        q.bind(1, me);
        std::vector<int64_t> ids;
        while (q.step()) ids.push_back(q.integer(0));
        for (int64_t id : ids) {
            Node node;
            if (!nodes.get(me, id, node) || !contains(node.name, keyword)) continue;
            if (total++ < offset || static_cast<int64_t>(contents.size()) >= limit) continue;
            Json::Value e(Json::objectValue);
            e["nodeId"] = static_cast<Json::Int64>(node.id);
            e["type"] = node.type;
            e["name"] = node.name;
            e["size"] = static_cast<Json::Int64>(node.size);
            e["extraType"] = node.extraType;
            contents.append(e);
        }
    }
    Json::Value out(Json::objectValue);
    out["totalCount"] = static_cast<Json::Int64>(total);
    out["contents"] = contents;
    return Replies::json(200, out);
}

// The common reply of getMail and setMail, so a client reads back a text in the same form in which
// the saving was confirmed.
Json::Value mailJson(int64_t sender, const std::string& source, int64_t owner, int64_t node,
                     const std::string& subject, const std::string& message) {
    Json::Value out(Json::objectValue);
    out["sender"] = static_cast<Json::Int64>(sender);
    out["source"] = source;
    out["ownedBy"] = static_cast<Json::Int64>(owner);
    out["nodeId"] = static_cast<Json::Int64>(node);
    out["subject"] = subject;
    out["message"] = message;
    return out;
}

// The source is part of the key of a stored mail text, so a node can have one text for its share
// and another for its link.
bool knownSource(const std::string& source) { return source == "share" || source == "link"; }

CloudReply getMail(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0;
    Node node;
    auto guard = ctx.store->lock();
    if (auto refusal = sharedNode(ctx, req, me, owner, node, Rights::kWrite)) return *refusal;
    const std::string source = req.query["source"];
    if (!knownSource(source)) return Replies::badParameter("the source is share or link");
    Statement q(ctx.store->db(),
                "SELECT subject, message FROM sharemails WHERE userId = ? AND ownerId = ? AND nodeId = ? AND "
                "source = ?");
    q.bind(1, me).bind(2, owner).bind(3, node.id).bind(4, source);
    // Having no stored text is not an error: the reply is a 200 with an empty subject and message.
    // The columns may be read only when step() found a row, hence the tests below.
    const bool stored = q.step();
    return Replies::json(200, mailJson(me, source, owner, node.id, stored ? q.text(0) : std::string(),
                                       stored ? q.text(1) : std::string()));
}

CloudReply setMail(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0;
    Node node;
    auto guard = ctx.store->lock();
    if (auto refusal = sharedNode(ctx, req, me, owner, node, Rights::kWrite)) return *refusal;
    Json::Value body;
    std::string source, subject, message;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "source", source) ||
        !RouteArgs::text(body, "subject", subject) || !RouteArgs::text(body, "message", message))
        return Replies::badParameter("source, subject and message are texts");
    if (!knownSource(source)) return Replies::badParameter("the source is share or link");
    // The key includes the user, so two people who share the same node keep separate texts, and
    // saving again replaces only one's own. The text is just stored here; nothing is sent.
    Statement up(
        ctx.store->db(),
        "INSERT INTO sharemails(userId, ownerId, nodeId, source, subject, message) VALUES(?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(userId, ownerId, nodeId, source) DO UPDATE SET subject = excluded.subject, message = "
        "excluded.message");
    up.bind(1, me).bind(2, owner).bind(3, node.id).bind(4, source).bind(5, subject).bind(6, message).run();
    return Replies::json(200, mailJson(me, source, owner, node.id, subject, message));
}

CloudReply listAllGroups(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, offset = 0, limit = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string keyword, type;
    if (!Replies::parseObject(req.body, body) || !pageOf(body, ctx, offset, limit) ||
        (body.isMember("keyword") && !RouteArgs::text(body, "keyword", keyword)) ||
        (body.isMember("type") && !RouteArgs::text(body, "type", type)))
        return Replies::badParameter("a page is needed");
    // Every group of this cloud is a private one.
    if (!type.empty() && type != "all" && type != "private")
        return Replies::badParameter("unknown group type");
    auto guard = ctx.store->lock();
    Statement q(ctx.store->db(), "SELECT id, name, ownerId, description FROM groups ORDER BY id");
    Json::Value groups(Json::arrayValue);
    int64_t total = 0;
    // Lists the groups of all owners, whether or not the caller is a member. Paging works as in
    // listShares: the loop runs to the end for the total even when the page is full.
    while (q.step()) {
        if (!contains(q.text(1), keyword)) continue;
        if (total++ < offset || static_cast<int64_t>(groups.size()) >= limit) continue;
        Json::Value g(Json::objectValue);
        g["id"] = static_cast<Json::Int64>(q.integer(0));
        g["name"] = q.text(1);
        g["ownedBy"] = static_cast<Json::Int64>(q.integer(2));
        // The owner is reported as the creator as well, since the query reads no separate creator.
        g["createdBy"] = static_cast<Json::Int64>(q.integer(2));
        g["description"] = q.text(3);
        g["type"] = "private";
        g["status"] = "enable";
        g["maxMembers"] = -1;
        groups.append(g);
    }
    Json::Value out(Json::objectValue);
    out["totalCount"] = static_cast<Json::Int64>(total);
    out["groups"] = groups;
    return Replies::json(200, out);
}

}  // namespace

// The names in braces are the ones the handlers pass to RouteArgs::param, so renaming one here
// means renaming it there.
void registerShareRoutes(RouteTable& t) {
    const std::string ufm = kUfm;
    t.add("PUT", ufm + "/shareships/{ownerId}/{nodeId}", setShare);
    t.add("DELETE", ufm + "/shareships/{ownerId}/{nodeId}", withdrawShare);
    t.add("GET", ufm + "/shareships/{ownerId}/{nodeId}", listMembers);
    t.add("DELETE", ufm + "/share/reject/{ownerId}/{nodeId}", rejectShare);
    t.add("DELETE", ufm + "/groups/{groupId}/memberships/{userId}", leaveGroup);
    t.add("POST", std::string(kUam) + "/users/search", searchUsers);
    // Both directions share listShares; the small lambdas fix its last argument, because a route
    // handler takes only the context and the request.
    t.add("POST", ufm + "/shares/received",
          [](CloudContext& ctx, CloudRequest& req) { return listShares(ctx, req, true); });
    t.add("POST", ufm + "/shares/distributed",
          [](CloudContext& ctx, CloudRequest& req) { return listShares(ctx, req, false); });
    t.add("GET", ufm + "/mailmsgs/{ownerId}/{nodeId}", getMail);
    t.add("PUT", ufm + "/mailmsgs/{ownerId}/{nodeId}", setMail);
    t.add("POST", ufm + "/groups/all", listAllGroups);
}

}  // namespace testcloud
