// Groups and their memberships, the roles the server defines, and the access-control entries that
// give a user or a group a role on a node and everything below it. The server checks the group
// roles itself: the group's admin changes or deletes it and sets roles, an admin or manager adds
// members; only who administers an owner's nodes grants or withdraws access to them.
#include <algorithm>
#include <mutex>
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

// The content roles and what each allows, in the order the server lists them.
struct RoleDef {
    const char* name;
    const char* description;
    int browse, preview, download, upload, edit, del, publishLink, authorize;
};
// The order matters beyond display: comboRoles numbers the roles by their place here, so a row
// inserted in the middle shifts the ids of those after it. "editor" differs from "auther" just in
// lacking authorize, and "viewer" from "downloader" just in having publishLink.
const RoleDef kRoles[] = {
    {"auther", "all rights", 1, 1, 1, 1, 1, 1, 1, 1},
    {"editor", "read and write", 1, 1, 1, 1, 1, 1, 1, 0},
    {"uploader", "upload and browse", 1, 0, 0, 1, 0, 0, 0, 0},
    {"uploadAndView", "upload and view", 1, 1, 1, 1, 0, 0, 0, 0},
    {"downloader", "download and view", 1, 1, 1, 0, 0, 0, 0, 0},
    {"previewer", "view", 1, 1, 0, 0, 0, 0, 0, 0},
    {"viewer", "view and download", 1, 1, 1, 0, 0, 0, 1, 0},
    {"lister", "browse", 1, 0, 0, 0, 0, 0, 0, 0},
    {"prohibitVisitors", "no access", 0, 0, 0, 0, 0, 0, 0, 0},
};

// Looks a role up by its exact, case-sensitive name. The pointer goes into the static table, so
// the caller doesn't free it; nullptr means an unknown name, which addAcl and updateAcl turn into
// a 400.
const RoleDef* roleDef(const std::string& name) {
    for (const RoleDef& r : kRoles) {
        if (name == r.name) return &r;
    }
    return nullptr;
}

// The flags go out as the numbers 0 and 1, not as JSON booleans. The keys are part of the reply's
// format, including the capital in "Delete".
Json::Value permissionsOf(const RoleDef& r) {
    Json::Value p(Json::objectValue);
    p["browse"] = r.browse;
    p["preview"] = r.preview;
    p["download"] = r.download;
    p["upload"] = r.upload;
    p["edit"] = r.edit;
    p["Delete"] = r.del;
    p["publishLink"] = r.publishLink;
    p["authorize"] = r.authorize;
    return p;
}

// Roles inside a group, a separate set from the content roles above: "manager" is valid for a
// membership but not for an access entry.
const char* const kGroupRoles[] = {"admin", "manager", "member"};
bool isGroupRole(const std::string& r) {
    return std::find(std::begin(kGroupRoles), std::end(kGroupRoles), r) != std::end(kGroupRoles);
}

CloudReply noGroup() { return Replies::error(404, "NoSuchGroup", "no such group"); }

// What the entries of an owner's nodes give one user on one node: the best role among the
// entries of the node or a folder above it, for the user or a group he belongs to.
Rights::Access aclAccess(CloudContext& ctx, int64_t userId, int64_t ownerId, int64_t nodeId) {
    // The lock covers both the query and the walk up the folders, so the entries and the tree are
    // seen in one state.
    auto guard = ctx.store->lock();
    // The numbered placeholders let the user id be bound once and used twice. The userType test
    // keeps the two kinds of id apart: a group whose id equals the user's own id must not match as
    // if it were him.
    Statement q(
        ctx.store->db(),
        "SELECT nodeId, role FROM acls WHERE ownerId = ?1 AND ((userType = 'user' AND userId = ?2) OR "
        "(userType = 'group' AND userId IN (SELECT groupId FROM groupmembers WHERE userId = ?2)))");
    q.bind(1, ownerId).bind(2, userId);
    // The rows are collected first and judged afterwards, so the folder lookups of isWithin don't
    // run in the middle of stepping this query.
    std::vector<std::pair<int64_t, std::string>> rows;
    while (q.step()) rows.emplace_back(q.integer(0), q.text(1));
    Nodes nodes(*ctx.store);
    Rights::Access best = Rights::kNone;
    for (const auto& row : rows) {
        // An entry counts if it sits on the node itself or on a folder that contains it. The
        // comparison comes first, so an entry on the node needs no walk up the tree.
        if (row.first != nodeId && !nodes.isWithin(ownerId, nodeId, row.first)) continue;
        const Rights::Access a = Rights::accessOfRoles("", row.second);
        // The highest access wins, wherever its entry sits. With "editor" on a folder and
        // "previewer" on a file in it, the file still gets at least what "editor" gives, so an
        // entry further down can't narrow one from above.
        if (a > best) best = a;
    }
    return best;
}

// Runs at the start of each request to the access-entry routes. call_once adds the provider a
// single time and makes requests that arrive together wait until it is in place.
void installAclRights(CloudContext& ctx) {
    static std::once_flag once;
    std::call_once(once, [&] { ctx.rights->addProvider(aclAccess); });
}

// Gives the role names without their flags; permissionRoles is the variant that has them. A
// signed-in user is enough, no further right is asked.
CloudReply systemRoles(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    // The pattern of the handlers here: requireUser either fills me and returns nothing, or
    // returns the reply to send, and the handler stops there.
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value list(Json::arrayValue);
    for (const RoleDef& r : kRoles) {
        Json::Value v;
        v["name"] = r.name;
        v["description"] = r.description;
        v["status"] = 0;
        list.append(v);
    }
    return Replies::json(200, list);
}

// The same table in another shape. The enterprise id from the path must be a number and is copied
// into each entry; it doesn't select or filter roles.
CloudReply comboRoles(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, enterprise = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "id", enterprise)) return Replies::badParameter("the id is a number");
    Json::Value list(Json::arrayValue);
    // Ids are not stored but counted from 1 in table order, so "auther" gets 1, "editor" 2 and
    // "prohibitVisitors", the ninth row, 9.
    int64_t id = 1;
    for (const RoleDef& r : kRoles) {
        Json::Value v;
        v["id"] = static_cast<Int64>(id++);
        v["enterpriseId"] = static_cast<Int64>(enterprise);
        v["roleType"] = "system";
        v["roleName"] = r.name;
        list.append(v);
    }
    return Replies::json(200, list);
}

CloudReply permissionRoles(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value list(Json::arrayValue);
    for (const RoleDef& r : kRoles) {
        Json::Value v;
        v["name"] = r.name;
        v["description"] = r.description;
        v["status"] = 0;
        v["permissions"] = permissionsOf(r);
        list.append(v);
    }
    return Replies::json(200, list);
}

// Reads the group afresh from the store, so a handler that calls it after its insert or update
// replies with what was stored. It takes no lock itself; the handlers here hold the store's lock
// when they call it.
Json::Value groupJson(CloudContext& ctx, int64_t groupId) {
    Statement q(ctx.store->db(),
                "SELECT id, name, ownerId, description, type, status, createdAt, modifiedAt FROM groups "
                "WHERE id = ?");
    q.bind(1, groupId);
    Json::Value v(Json::objectValue);
    // An unknown id gives an empty object, not an error. Handlers that need a 404 ask groupExists
    // first, by way of openGroup or directly.
    if (!q.step()) return v;
    v["id"] = static_cast<Int64>(q.integer(0));
    v["name"] = q.text(1);
    v["ownedBy"] = static_cast<Int64>(q.integer(2));
    // Both fields come from the one ownerId column: createGroup stores the creator there, and
    // updateGroup leaves it alone.
    v["createdBy"] = static_cast<Int64>(q.integer(2));
    v["description"] = q.text(3);
    v["type"] = q.text(4);
    v["status"] = q.text(5);
    v["createdAt"] = static_cast<Int64>(q.integer(6));
    v["modifiedAt"] = static_cast<Int64>(q.integer(7));
    v["maxMembers"] = -1;
    v["accountId"] = 1;
    v["appId"] = "";
    return v;
}

// A membership's id is the member's user id: a user is in a group at most once.
Json::Value membershipJson(CloudContext& ctx, int64_t groupId, int64_t userId, const std::string& role) {
    Json::Value v(Json::objectValue);
    v["id"] = static_cast<Int64>(userId);
    v["groupId"] = static_cast<Int64>(groupId);
    v["groupRole"] = role;
    v["group"] = groupJson(ctx, groupId);
    const Json::Value u = Memberships::userJson(ctx, userId);
    Json::Value m(Json::objectValue);
    m["id"] = static_cast<Int64>(userId);
    m["userId"] = static_cast<Int64>(userId);
    m["groupId"] = static_cast<Int64>(groupId);
    m["name"] = u["name"];
    m["username"] = u["name"];
    m["loginName"] = u["loginName"];
    m["userType"] = "user";
    m["groupRole"] = role;
    v["member"] = m;
    return v;
}

bool groupExists(CloudContext& ctx, int64_t groupId) {
    Statement q(ctx.store->db(), "SELECT 1 FROM groups WHERE id = ?");
    q.bind(1, groupId);
    return q.step();
}

// The order entries of a list body: the first one with the field "name" decides the direction.
bool descending(const Json::Value& body) {
    const Json::Value& order = body["order"];
    if (!order.isArray() || order.size() == 0 || !order[0].isObject()) return false;
    const Json::Value& d = order[0]["direction"];
    return d.isString() && (d.asString() == "DESC" || d.asString() == "desc");
}

// A membership as the two list handlers collect it. The name is the sort key: listMyGroups puts
// the group's name there, listGroupMembers the member's.
struct MemberRow {
    int64_t groupId, userId;
    std::string role, name;
};

// Sorts and cuts the rows that passed the caller's filters, and builds JSON just for those on the
// page. Filtering has to be finished before, since totalCount is taken from rows as given. The
// caller's vector is reordered in place.
Json::Value pageOfMembers(CloudContext& ctx, std::vector<MemberRow>& rows, const Json::Value& body,
                          int64_t offset, int64_t limit) {
    const bool desc = descending(body);
    std::stable_sort(rows.begin(), rows.end(), [&](const MemberRow& a, const MemberRow& b) {
        // The direction applies to the names; equal names go by ascending user id either way,
        // which keeps pages steady. In listMyGroups the user id is the same in all rows, so there
        // the stable sort leaves equal names in query order.
        if (a.name != b.name) return desc ? b.name < a.name : a.name < b.name;
        return a.userId < b.userId;
    });
    Json::Value reply(Json::objectValue);
    reply["totalCount"] = static_cast<Int64>(rows.size());
    Json::Value list(Json::arrayValue);
    // With 5 rows, offset 4 and limit 3, the loop gives the row at index 4 and stops at the end.
    // An offset of 10 gives an empty list while totalCount still says 5.
    for (int64_t i = offset; i < static_cast<int64_t>(rows.size()) && i < offset + limit; ++i) {
        const MemberRow& r = rows[static_cast<size_t>(i)];
        list.append(membershipJson(ctx, r.groupId, r.userId, r.role));
    }
    reply["memberships"] = list;
    return reply;
}

// Starts from the caller's own memberships, so a public group he hasn't joined doesn't appear.
CloudReply listMyGroups(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, offset = 0, limit = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string keyword, type, listRole;
    // The order of the tests counts: the body must be parsed before its fields are read. The
    // optional texts may be absent, but one that is present and isn't a text fails the request.
    if (!Replies::parseObject(req.body, body) || !Memberships::page(ctx, body, offset, limit) ||
        (body.isMember("keyword") && !RouteArgs::text(body, "keyword", keyword)) ||
        (body.isMember("type") && !RouteArgs::text(body, "type", type)) ||
        (body.isMember("listRole") && !RouteArgs::text(body, "listRole", listRole)))
        return Replies::badParameter("a page and texts are needed");
    auto guard = ctx.store->lock();
    Statement q(ctx.store->db(),
                "SELECT g.id, m.role, g.name, g.type FROM groups g JOIN groupmembers m ON m.groupId = g.id "
                "WHERE m.userId = ?");
    q.bind(1, me);
    std::vector<MemberRow> rows;
    while (q.step()) {
        if (!Memberships::contains(q.text(2), keyword)) continue;
        // An absent type and "all" both mean no filter; another value is compared exactly, so an
        // unknown type gives an empty list and not an error.
        if (!type.empty() && type != "all" && q.text(3) != type) continue;
        // "true" and "false" ask whether the reply names the user's role, and filter nothing.
        const bool roleFilter = !listRole.empty() && listRole != "all" && listRole != "true" && listRole != "false";
        if (roleFilter && q.text(1) != listRole) continue;
        rows.push_back(MemberRow{q.integer(0), me, q.text(1), q.text(2)});
    }
    return Replies::json(200, pageOfMembers(ctx, rows, body, offset, limit));
}

// The defaults hold for fields the body leaves out, for updates as well as for creation. A PUT
// that sends just a name therefore sets the description to empty, the type to "private" and the
// status to "enable", whatever was stored before.
struct GroupSettings {
    std::string name, description, type = "private", status = "enable";
};

// Shared by createGroup and updateGroup. Returns nothing when s is ready to be stored, else the
// reply to send; s may be partly filled then and must not be used.
std::optional<CloudReply> readGroup(const std::string& text, GroupSettings& s) {
    Json::Value body;
    if (!Replies::parseObject(text, body) || !RouteArgs::text(body, "name", s.name) ||
        (body.isMember("description") && !RouteArgs::text(body, "description", s.description)) ||
        (body.isMember("type") && !RouteArgs::text(body, "type", s.type)) ||
        (body.isMember("status") && !RouteArgs::text(body, "status", s.status)))
        return Replies::badParameter("a name and texts are needed");
    // The limit counts bytes, not characters: a name of 100 characters that take three bytes each
    // in UTF-8 has 300 bytes and is refused.
    if (s.name.empty() || s.name.size() > 255) return Replies::badParameter("the name is 1 to 255 bytes");
    if (s.type != "private" && s.type != "public")
        return Replies::badParameter("the type is private or public");
    if (s.status != "enable" && s.status != "disable")
        return Replies::badParameter("the status is enable or disable");
    return std::nullopt;
}

// Validates before it takes the lock, so a bad request doesn't hold up others.
CloudReply createGroup(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    GroupSettings s;
    if (auto refusal = readGroup(req.body, s)) return *refusal;
    auto guard = ctx.store->lock();
    // The group and its first membership are written together or not at all. Without this a
    // failure between the two inserts would leave a group with no admin, which nobody could change
    // or add members to.
    Transaction tx(*ctx.store);
    const int64_t id = 7100 + ctx.store->nextId("group");
    // Read once and bound twice, so that a new group has the same creation and modification time.
    const int64_t now = ctx.nowMs();
    Statement ins(ctx.store->db(),
                  "INSERT INTO groups(id, name, ownerId, description, type, status, createdAt, modifiedAt) "
                  "VALUES(?,?,?,?,?,?,?,?)");
    ins.bind(1, id).bind(2, s.name).bind(3, me).bind(4, s.description).bind(5, s.type).bind(6, s.status);
    ins.bind(7, now).bind(8, now).run();
    // The creator needs this row besides being ownerId: updateGroup and the member handlers go by
    // the role in groupmembers, while deleteGroup goes by ownerId.
    Statement mem(ctx.store->db(), "INSERT INTO groupmembers(groupId, userId, role) VALUES(?,?, 'admin')");
    mem.bind(1, id).bind(2, me).run();
    tx.commit();
    return Replies::json(201, groupJson(ctx, id));
}

// The group of the path and the caller's role in it.
std::optional<CloudReply> openGroup(CloudContext& ctx, CloudRequest& req, int64_t& me, int64_t& group,
                                    std::string& role) {
    if (auto refusal = ctx.auth->requireUser(req, me)) return refusal;
    if (!RouteArgs::param(req, "groupId", group)) return Replies::badParameter("the group id is a number");
    if (!groupExists(ctx, group)) return noGroup();
    role = Memberships::groupRole(ctx, group, me);
    return std::nullopt;
}

// Replaces all four settings at once with what readGroup made of the body. The id, the owner and
// the creation time stay.
CloudReply updateGroup(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    int64_t me = 0, group = 0;
    std::string role;
    if (auto refusal = openGroup(ctx, req, me, group, role)) return *refusal;
    GroupSettings s;
    // The body is checked before the role, so a caller who isn't the admin and sends a malformed
    // body gets the bad-parameter reply and not the refusal.
    if (auto refusal = readGroup(req.body, s)) return *refusal;
    if (role != "admin") return Replies::forbidden("only the group's admin changes it");
    Statement up(
        ctx.store->db(),
        "UPDATE groups SET name = ?, description = ?, type = ?, status = ?, modifiedAt = ? WHERE id = ?");
    up.bind(1, s.name).bind(2, s.description).bind(3, s.type).bind(4, s.status).bind(5, ctx.nowMs());
    up.bind(6, group).run();
    return Replies::json(200, groupJson(ctx, group));
}

// A member sees the group whatever its type; to others just a public one is shown. A private group
// answers them with a refusal rather than with 404.
CloudReply getGroup(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    int64_t me = 0, group = 0;
    std::string role;
    if (auto refusal = openGroup(ctx, req, me, group, role)) return *refusal;
    const Json::Value g = groupJson(ctx, group);
    if (role.empty() && g["type"].asString() != "public") return Replies::forbidden("a private group");
    return Replies::json(200, g);
}

CloudReply deleteGroup(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    int64_t me = 0, group = 0;
    std::string role;
    if (auto refusal = openGroup(ctx, req, me, group, role)) return *refusal;
    // Compares with the stored owner and not with the role: a second member who was made "admin"
    // can change the group but not delete it.
    if (groupJson(ctx, group)["ownedBy"].asInt64() != me)
        return Replies::forbidden("only the owner deletes it");
    // The group, its memberships, its access entries and the shares made to it go in one
    // transaction, so no entry stays behind that names a group which is gone.
    Transaction tx(*ctx.store);
    // Each statement takes the group id as its single parameter, which lets one loop run them all.
    // The 'group' conditions on acls and shares spare the rows of a user who has the same number
    // as id.
    for (const char* sql : {"DELETE FROM groups WHERE id = ?", "DELETE FROM groupmembers WHERE groupId = ?",
                            "DELETE FROM acls WHERE userType = 'group' AND userId = ?",
                            "DELETE FROM shares WHERE sharedUserType = 'group' AND sharedUserId = ?"}) {
        Statement del(ctx.store->db(), sql);
        del.bind(1, group).run();
    }
    tx.commit();
    return Replies::empty(200);
}

// Checks from the cheap to the costly: the form of the body, the caller's role, then the user and
// his membership in the store. The insert comes after all of them.
CloudReply addGroupMember(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    int64_t me = 0, group = 0, user = 0;
    std::string role, groupRole, userType;
    if (auto refusal = openGroup(ctx, req, me, group, role)) return *refusal;
    Json::Value body;
    // The member must be known to be an object before its fields are read, hence this order.
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "groupRole", groupRole) ||
        !body["member"].isObject() || !RouteArgs::integer(body["member"], "userId", user, -1) ||
        !RouteArgs::text(body["member"], "userType", userType))
        return Replies::badParameter("a member and a group role are needed");
    if (userType != "user") return Replies::badParameter("members are users");
    if (!isGroupRole(groupRole)) return Replies::badParameter("no such group role");
    if (role != "admin" && role != "manager")
        return Replies::forbidden("only an admin or manager adds members");
    // A manager may add plain members; naming a "manager" or another "admin" takes the admin. A
    // manager who sends groupRole "manager" gets the refusal.
    if (groupRole != "member" && role != "admin") return Replies::forbidden("only the admin names managers");
    if (!Memberships::userExists(ctx, user)) return Replies::error(404, "NoSuchUser", "no such user");
    // An empty role means no membership, so anything else is a conflict. An existing member's role
    // isn't changed here; that is the work of updateGroupMember.
    if (!Memberships::groupRole(ctx, group, user).empty())
        return Replies::error(409, "ExistMemberConflict", "already a member");
    Statement ins(ctx.store->db(), "INSERT INTO groupmembers(groupId, userId, role) VALUES(?,?,?)");
    ins.bind(1, group).bind(2, user).bind(3, groupRole).run();
    return Replies::json(201, membershipJson(ctx, group, user, groupRole));
}

CloudReply updateGroupMember(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    int64_t me = 0, group = 0, user = 0;
    std::string role, groupRole;
    if (auto refusal = openGroup(ctx, req, me, group, role)) return *refusal;
    Json::Value body;
    if (!RouteArgs::param(req, "userId", user)) return Replies::badParameter("the member id is a number");
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "groupRole", groupRole))
        return Replies::badParameter("a group role is needed");
    if (!isGroupRole(groupRole)) return Replies::badParameter("no such group role");
    if (role != "admin") return Replies::forbidden("only the admin sets roles");
    // The UPDATE below would change no row for a non-member and still look like a success, so
    // membership is asked first.
    if (Memberships::groupRole(ctx, group, user).empty())
        return Replies::error(404, "NoSuchMember", "not a member of the group");
    // Keeps the rule that the owner has the admin role in his group, which createGroup sets up.
    // Setting "admin" on him again passes and changes nothing.
    if (user == groupJson(ctx, group)["ownedBy"].asInt64() && groupRole != "admin")
        return Replies::forbidden("the owner stays the admin");
    Statement up(ctx.store->db(), "UPDATE groupmembers SET role = ? WHERE groupId = ? AND userId = ?");
    up.bind(1, groupRole).bind(2, group).bind(3, user).run();
    return Replies::json(200, membershipJson(ctx, group, user, groupRole));
}

// Follows the visibility rule of getGroup: members see the list, others just that of a public
// group. The role in the body is a filter on the members listed and has nothing to do with the
// caller's own role.
CloudReply listGroupMembers(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    int64_t me = 0, group = 0, offset = 0, limit = 0;
    std::string role, keyword, groupRole;
    if (auto refusal = openGroup(ctx, req, me, group, role)) return *refusal;
    Json::Value body;
    if (!Replies::parseObject(req.body, body) || !Memberships::page(ctx, body, offset, limit) ||
        (body.isMember("keyword") && !RouteArgs::text(body, "keyword", keyword)) ||
        (body.isMember("groupRole") && !RouteArgs::text(body, "groupRole", groupRole)))
        return Replies::badParameter("a page and texts are needed");
    if (role.empty() && groupJson(ctx, group)["type"].asString() != "public")
        return Replies::forbidden("a private group");
    // The join supplies the names for search and sorting. A membership whose user has no row in
    // users drops out of the list and of the total.
    Statement q(
        ctx.store->db(),
        "SELECT m.userId, m.role, u.name, u.loginName FROM groupmembers m JOIN users u ON u.id = m.userId "
        "WHERE m.groupId = ?");
    q.bind(1, group);
    std::vector<MemberRow> rows;
    while (q.step()) {
        // The keyword may match the name or the login name; a row is skipped when neither contains
        // it.
        if (!Memberships::contains(q.text(2), keyword) && !Memberships::contains(q.text(3), keyword))
            continue;
        if (!groupRole.empty() && groupRole != "all" && q.text(1) != groupRole) continue;
        rows.push_back(MemberRow{group, q.integer(0), q.text(1), q.text(2)});
    }
    return Replies::json(200, pageOfMembers(ctx, rows, body, offset, limit));
}

// An access entry as stored. userId holds a group's id when userType is "group", so the two must
// be read together. Code here fills the struct by position from a SELECT, so the order of its
// fields must follow the columns.
struct AclRow {
    int64_t id = 0, ownerId = 0, nodeId = 0, userId = 0;
    std::string userType, role;
};

// Finds the entry by owner and id together, so an entry's id under another owner's path counts as
// not found. out is left as it was when the result is false.
bool aclRow(CloudContext& ctx, int64_t ownerId, int64_t aclId, AclRow& out) {
    Statement q(ctx.store->db(),
                "SELECT id, ownerId, nodeId, userId, userType, role FROM acls WHERE ownerId = ? AND id = ?");
    q.bind(1, ownerId).bind(2, aclId);
    if (!q.step()) return false;
    out = AclRow{q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.text(4), q.text(5)};
    return true;
}

Json::Value aclJson(CloudContext& ctx, const AclRow& r) {
    Json::Value v(Json::objectValue);
    v["id"] = static_cast<Int64>(r.id);
    v["role"] = r.role;
    Json::Value res(Json::objectValue);
    res["ownerId"] = static_cast<Int64>(r.ownerId);
    res["nodeId"] = static_cast<Int64>(r.nodeId);
    // A role that isn't in kRoles leaves the permissions out instead of failing the reply.
    if (const RoleDef* d = roleDef(r.role)) res["permissions"] = permissionsOf(*d);
    v["resource"] = res;
    Json::Value user(Json::objectValue);
    user["id"] = static_cast<Int64>(r.userId);
    user["type"] = r.userType;
    if (r.userType == "user") {
        const Json::Value u = Memberships::userJson(ctx, r.userId);
        user["name"] = u["name"];
        user["loginName"] = u["loginName"];
        user["desciption"] = u["description"];
    } else {
        // A group has no login name of its own, so its name fills both fields.
        const Json::Value g = groupJson(ctx, r.userId);
        user["name"] = g["name"];
        user["loginName"] = g["name"];
        user["desciption"] = g["description"];
    }
    v["user"] = user;
    return v;
}

// Creates one entry for one user or group on one node. The node is checked before the caller's
// right, so a missing node answers 404 even to someone who couldn't grant there.
CloudReply addAcl(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    AclRow r;
    // Both lists must hold exactly one element. The size is tested before element 0 is read.
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "role", r.role) ||
        !body["resource"].isArray() || body["resource"].size() != 1 || !body["user"].isArray() ||
        body["user"].size() != 1 || !RouteArgs::integer(body["resource"][0], "ownerId", r.ownerId, -1) ||
        !RouteArgs::integer(body["resource"][0], "nodeId", r.nodeId, -1) ||
        !RouteArgs::integer(body["user"][0], "id", r.userId, -1) ||
        !RouteArgs::text(body["user"][0], "type", r.userType))
        return Replies::badParameter("a role, one resource and one user are needed");
    if (!roleDef(r.role)) return Replies::error(400, "InvalidPermissionRole", "no such role");
    if (r.userType != "user" && r.userType != "group")
        return Replies::badParameter("the user is a user or a group");
    // Held from the checks through the insert, so the node, the grantee and the absence of a
    // duplicate still hold when the entry is written.
    auto guard = ctx.store->lock();
    Nodes nodes(*ctx.store);
    Node n;
    // For node 0 the owner's existence is asked as well, since finding the node isn't taken as
    // proof of it.
    if (!nodes.get(r.ownerId, r.nodeId, n) || (r.nodeId == 0 && !ctx.rights->ownerExists(r.ownerId)))
        return Replies::error(404, "NoSuchItem", "no such node");
    if (!Memberships::administers(ctx, me, r.ownerId))
        return Replies::forbidden("only who administers grants");
    if (r.userType == "user" ? !Memberships::userExists(ctx, r.userId) : !groupExists(ctx, r.userId))
        return Replies::error(404, r.userType == "user" ? "NoSuchUser" : "NoSuchGroup", "no such user");
    // The role isn't part of the key: one user or group has at most one entry per node. If user 12
    // is "editor" there, adding him as "downloader" gives 409; the change goes through updateAcl.
    Statement dup(ctx.store->db(),
                  "SELECT id FROM acls WHERE ownerId = ? AND nodeId = ? AND userId = ? AND userType = ?");
    dup.bind(1, r.ownerId).bind(2, r.nodeId).bind(3, r.userId).bind(4, r.userType);
    if (dup.step()) return Replies::error(409, "ExistACLConflict", "the entry exists");
    r.id = ctx.store->nextId("acl");
    Statement ins(ctx.store->db(),
                  "INSERT INTO acls(id, ownerId, nodeId, userId, userType, role) VALUES(?,?,?,?,?,?)");
    ins.bind(1, r.id)
        .bind(2, r.ownerId)
        .bind(3, r.nodeId)
        .bind(4, r.userId)
        .bind(5, r.userType)
        .bind(6, r.role);
    ins.run();
    return Replies::json(200, aclJson(ctx, r));
}

// The common start of updateAcl and deleteAcl, which hold the lock when they call it.
// Administration is checked for the owner in the path; that is also the entry's owner, because
// aclRow matched both.
std::optional<CloudReply> openAcl(CloudContext& ctx, CloudRequest& req, AclRow& r) {
    int64_t me = 0, owner = 0, id = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return refusal;
    if (!RouteArgs::param(req, "ownerId", owner) || !RouteArgs::param(req, "aclId", id))
        return Replies::badParameter("ids are numbers");
    if (!aclRow(ctx, owner, id, r)) return Replies::error(404, "NoSuchACL", "no such entry");
    if (!Memberships::administers(ctx, me, owner))
        return Replies::forbidden("only who administers changes it");
    return std::nullopt;
}

// Just the role can change. Moving an entry to another node or user takes a delete and a new
// entry.
CloudReply updateAcl(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    AclRow r;
    if (auto refusal = openAcl(ctx, req, r)) return *refusal;
    Json::Value body;
    std::string role;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "role", role))
        return Replies::badParameter("a role is needed");
    if (!roleDef(role)) return Replies::error(400, "InvalidPermissionRole", "no such role");
    Statement up(ctx.store->db(), "UPDATE acls SET role = ? WHERE id = ?");
    up.bind(1, role).bind(2, r.id).run();
    // The row in memory is brought up to date so that the reply shows the new role and its
    // permissions without a second read.
    r.role = role;
    return Replies::json(200, aclJson(ctx, r));
}

CloudReply deleteAcl(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    AclRow r;
    if (auto refusal = openAcl(ctx, req, r)) return *refusal;
    Statement del(ctx.store->db(), "DELETE FROM acls WHERE id = ?");
    del.bind(1, r.id).run();
    return Replies::empty(200);
}

// Read access to the node is enough to see its entries; changing them takes an administrator. The
// list has the entries set on this very node, so those on folders above it, which aclAccess also
// counts, are not shown.
CloudReply listAcls(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0, node = 0, offset = 0, limit = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner)) return Replies::badParameter("the owner id is a number");
    Json::Value body;
    // Node 0 is accepted, a negative id isn't.
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "nodeId", node, -1) || node < 0 ||
        !Memberships::page(ctx, body, offset, limit))
        return Replies::badParameter("a node and a page are needed");
    auto guard = ctx.store->lock();
    if (auto refusal = ctx.rights->require(me, owner, node, Rights::kRead)) return *refusal;
    // Here the database does the paging, unlike in pageOfMembers. The order by id keeps the pages
    // consistent, and the limit is bound before the offset, as the statement has them.
    Statement q(
        ctx.store->db(),
        "SELECT id, ownerId, nodeId, userId, userType, role FROM acls WHERE ownerId = ? AND nodeId = ? "
        "ORDER BY id LIMIT ? OFFSET ?");
    q.bind(1, owner).bind(2, node).bind(3, limit).bind(4, offset);
    Json::Value list(Json::arrayValue);
    while (q.step())
        list.append(aclJson(
            ctx, AclRow{q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.text(4), q.text(5)}));
    // The page can't tell the total, so it is counted apart under the same lock. With 7 entries
    // and a limit of 5 the first page lists 5 and totalCount says 7.
    Statement n(ctx.store->db(), "SELECT COUNT(*) FROM acls WHERE ownerId = ? AND nodeId = ?");
    n.bind(1, owner).bind(2, node);
    // COUNT gives one row even when nothing matches, so the value can be read without testing the
    // step.
    n.step();
    Json::Value reply(Json::objectValue);
    reply["totalCount"] = static_cast<Int64>(n.integer(0));
    reply["acls"] = list;
    return Replies::json(200, reply);
}

// A user's effective permissions on a node: what his rights there allow. Asked about oneself, or
// by who administers the owner's nodes.
CloudReply effectivePermissions(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0, node = 0, user = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner) || !RouteArgs::param(req, "nodeId", node) ||
        !RouteArgs::param(req, "userId", user))
        return Replies::badParameter("ids are numbers");
    auto guard = ctx.store->lock();
    Nodes nodes(*ctx.store);
    Node n;
    if (!nodes.get(owner, node, n)) return Replies::error(404, "NoSuchItem", "no such node");
    if (user != me && !Memberships::administers(ctx, me, owner))
        return Replies::forbidden("not one's own rights");
    // Asks the rights as a whole for the user in question, not for the caller. The entries take
    // part through the provider that was installed before this handler ran.
    const Rights::Access a = ctx.rights->nodeAccess(user, owner, node);
    // Turns the access level into a role whose flags are then shown, testing from the highest
    // level down. Write access reports as "editor", which is everything but authorize. The result
    // is coarser than the entry's own role: "previewer" and "viewer" are not among the four
    // answers. These four names must stay in kRoles, because the pointer is used below without a
    // test.
    const RoleDef* d = roleDef(a >= Rights::kOwner   ? "auther"
                               : a >= Rights::kWrite ? "editor"
                               : a >= Rights::kRead  ? "downloader"
                                                     : "prohibitVisitors");
    Json::Value reply(Json::objectValue);
    reply["ownerId"] = static_cast<Int64>(owner);
    reply["nodeId"] = static_cast<Int64>(node);
    reply["permissions"] = permissionsOf(*d);
    return Replies::json(200, reply);
}

}  // namespace

// Binds each method and path to its handler. The names in braces must match those the handlers
// pass to RouteArgs::param, such as "groupId" or "aclId".
void registerGroupAccessRoutes(RouteTable& t) {
    const std::string u = kUfm;
    const std::string uam = kUam;
    t.add("POST", uam + "/roles", systemRoles);
    t.add("POST", uam + "/authorityRole/getAuthorityRoleList/zivraapp/{id}", comboRoles);
    t.add("GET", u + "/roles", permissionRoles);
    t.add("POST", u + "/groups/items", listMyGroups);
    t.add("POST", u + "/groups", createGroup);
    t.add("PUT", u + "/groups/{groupId}", updateGroup);
    t.add("GET", u + "/groups/{groupId}", getGroup);
    t.add("DELETE", u + "/groups/{groupId}", deleteGroup);
    t.add("POST", u + "/groups/{groupId}/memberships/items", listGroupMembers);
    t.add("POST", u + "/groups/{groupId}/memberships", addGroupMember);
    t.add("PUT", u + "/groups/{groupId}/memberships/{userId}", updateGroupMember);
    // Removing a member is the share family's group route (a member leaves, the owner removes).
    // The entries' rights count from the first request of the family on.
    auto acl = [](CloudReply (*handler)(CloudContext&, CloudRequest&)) {
        // The handler is captured by value, because the returned wrapper outlives this call and
        // runs at each request.
        return [handler](CloudContext& c, CloudRequest& r) {
            // Must come before the handler: listAcls and effectivePermissions ask ctx.rights, and
            // on the very first request the entries would otherwise not count yet.
            installAclRights(c);
            return handler(c, r);
        };
    };
    t.add("POST", u + "/acl", acl(addAcl));
    t.add("PUT", u + "/ownerId/{ownerId}/aclId/{aclId}", acl(updateAcl));
    t.add("DELETE", u + "/ownerId/{ownerId}/aclId/{aclId}", acl(deleteAcl));
    t.add("POST", u + "/acl/ownerId/{ownerId}", acl(listAcls));
    t.add("GET", u + "/permissions/ownerId/{ownerId}/nodeId/{nodeId}/userId/{userId}",
          acl(effectivePermissions));
}

}  // namespace testcloud
