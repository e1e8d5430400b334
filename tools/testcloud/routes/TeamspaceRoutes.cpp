// Team spaces and their memberships: creation, change and deletion by the team's admins, pins and
// named attributes, members one by one and in batches with their team and content roles, leaving,
// the enterprise directory members are chosen from, and the users a node is shared with. The
// server checks every team role itself: an admin changes the team space and every role, an admin
// or manager adds and removes plain members, a member reads.
#include <algorithm>
#include <functional>
#include <map>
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

// The exact texts stored in the teamRole column and compared all over this code; case matters.
// "admin" and "manager" are also written out in canManage and the rank in listByUser, so a new
// role needs a look there too.
const char* const kTeamRoles[] = {"admin", "manager", "member"};
// The roles that govern content, separate from the team role: a plain member may hold any of them.
// createTeam writes "auther" for the creator on its own, so a change to that spelling must be made
// in both places.
const char* const kContentRoles[] = {"viewer", "previewer", "downloader",    "lister",          "uploader",
                                     "editor", "auther",    "uploadAndView", "prohibitVisitors"};

bool isTeamRole(const std::string& r) {
    return std::find(std::begin(kTeamRoles), std::end(kTeamRoles), r) != std::end(kTeamRoles);
}
bool isContentRole(const std::string& r) {
    return std::find(std::begin(kContentRoles), std::end(kContentRoles), r) != std::end(kContentRoles);
}

CloudReply noTeam() { return Replies::error(404, "NoSuchTeamspace", "no such team space"); }
CloudReply noMember() { return Replies::error(404, "NoSuchMember", "no such membership"); }

// Empty when no such user exists, so a team space whose owner is gone still gets its JSON. The
// caller holds the store lock.
std::string userName(CloudContext& ctx, int64_t id) {
    Statement q(ctx.store->db(), "SELECT name FROM users WHERE id = ?");
    q.bind(1, id);
    return q.step() ? q.text(0) : std::string();
}

// Builds the full description of a team space; an unknown id gives an empty object. Each call runs
// several queries (the row, the owner's name twice, the member count, the space used), so callers
// with long lists should build it for the page they send, not for each row.
Json::Value teamJson(CloudContext& ctx, int64_t teamId) {
    Statement q(
        ctx.store->db(),
        "SELECT id, name, ownerId, description, spaceQuota, maxMembers, status, maxVersions, createdAt "
        "FROM teamspaces WHERE id = ?");
    q.bind(1, teamId);
    Json::Value v(Json::objectValue);
    if (!q.step()) return v;
    const int64_t owner = q.integer(2);
    v["id"] = static_cast<Int64>(q.integer(0));
    v["name"] = q.text(1);
    v["description"] = q.text(3);
    v["ownedBy"] = static_cast<Int64>(owner);
    v["ownedByUserName"] = userName(ctx, owner);
    // The creator is reported from ownerId as well; the query reads no separate creator.
    v["createdBy"] = static_cast<Int64>(owner);
    v["createdByUserName"] = userName(ctx, owner);
    v["spaceQuota"] = static_cast<Int64>(q.integer(4));
    v["maxMembers"] = static_cast<Int64>(q.integer(5));
    v["status"] = static_cast<Int64>(q.integer(6));
    v["maxVersions"] = static_cast<Int64>(q.integer(7));
    v["createdAt"] = static_cast<Int64>(q.integer(8));
    // Counts memberships, so a group adds one however many users it has.
    Statement n(ctx.store->db(), "SELECT COUNT(*) FROM teammembers WHERE teamId = ?");
    n.bind(1, teamId);
    n.step();
    v["curNumbers"] = static_cast<Int64>(n.integer(0));
    // The team id doubles as the owner id of the team's nodes; deleteTeam relies on the same rule.
    v["spaceUsed"] = static_cast<Int64>(Nodes(*ctx.store).spaceUsed(teamId));
    return v;
}

// One row of teammembers. Two ids are easily mixed up: id is the membership itself, which the
// batch routes take, while memberId is the user or group behind it. memberType says which of the
// two tables memberId belongs to, since the same number may exist in both.
struct MemberRow {
    int64_t id = 0, teamId = 0, memberId = 0, secretLevelId = 0, top = 0;
    std::string teamRole, role, memberType;
};

// The order is a contract with memberOf, which reads by position. A new column goes at the end
// here and gets its own line there.
const char* const kMemberColumns = "id, teamId, userId, teamRole, role, memberType, secretLevelId, top";

MemberRow memberOf(const Statement& q) {
    MemberRow r;
    r.id = q.integer(0);
    r.teamId = q.integer(1);
    r.memberId = q.integer(2);
    r.teamRole = q.text(3);
    r.role = q.text(4);
    r.memberType = q.text(5);
    r.secretLevelId = q.integer(6);
    r.top = q.integer(7);
    return r;
}

// The team id is part of the condition, so a membership id of another team space is not found
// here. That lets later statements name the row by id alone. On false, out is left as it was.
bool membership(CloudContext& ctx, int64_t teamId, int64_t membershipId, MemberRow& out) {
    Statement q(
        ctx.store->db(),
        (std::string("SELECT ") + kMemberColumns + " FROM teammembers WHERE teamId = ? AND id = ?").c_str());
    q.bind(1, teamId).bind(2, membershipId);
    if (!q.step()) return false;
    out = memberOf(q);
    return true;
}

// The membership of a user, for the clients that name a member by its user id.
bool membershipOfUser(CloudContext& ctx, int64_t teamId, int64_t userId, MemberRow& out) {
    // Without the memberType test a group with the same number as the user could be returned.
    Statement q(ctx.store->db(),
                (std::string("SELECT ") + kMemberColumns +
                 " FROM teammembers WHERE teamId = ? AND userId = ? AND memberType = 'user'")
                    .c_str());
    q.bind(1, teamId).bind(2, userId);
    if (!q.step()) return false;
    out = memberOf(q);
    return true;
}

// Each membership carries its whole team space, so the cost of teamJson is paid per call, plus a
// lookup of the user or group.
Json::Value memberJson(CloudContext& ctx, const MemberRow& r) {
    Json::Value v(Json::objectValue);
    v["id"] = static_cast<Int64>(r.id);
    v["teamRole"] = r.teamRole;
    v["role"] = r.role;
    v["secretLevelId"] = static_cast<Int64>(r.secretLevelId);
    v["top"] = static_cast<Int64>(r.top);
    v["teamspace"] = teamJson(ctx, r.teamId);
    Json::Value m(Json::objectValue);
    // The server sends a member's id as a decimal text.
    m["id"] = std::to_string(r.memberId);
    m["type"] = r.memberType;
    // A group has no login name of its own, so its name fills both members. If the group row is
    // gone, the names are left out and the reply carries just id and type.
    if (r.memberType == "group") {
        Statement g(ctx.store->db(), "SELECT name, description FROM groups WHERE id = ?");
        g.bind(1, r.memberId);
        if (g.step()) {
            m["name"] = g.text(0);
            m["loginName"] = g.text(0);
            m["description"] = g.text(1);
        }
    } else {
        const Json::Value u = Memberships::userJson(ctx, r.memberId);
        m["name"] = u["name"];
        m["loginName"] = u["loginName"];
        m["description"] = u["description"];
        m["departName"] = "";
    }
    v["member"] = m;
    return v;
}

// The caller and the team space of the path, with the caller's team role; refuses callers who
// are not members.
struct TeamCall {
    int64_t user = 0, team = 0;
    std::string role;
};

// The common entry of the team routes. It checks the sign-in, then that the id is a number (400),
// that the team space exists (404) and that the caller belongs to it (403). An empty optional
// means go on, with call filled in; a reply in it must be returned as it is. Handlers take the
// store lock before calling, so the role they test still holds when they write.
std::optional<CloudReply> openTeam(CloudContext& ctx, CloudRequest& req, TeamCall& call) {
    if (auto refusal = ctx.auth->requireUser(req, call.user)) return refusal;
    if (!RouteArgs::param(req, "teamId", call.team)) return Replies::badParameter("the team id is a number");
    if (!Memberships::teamExists(ctx, call.team)) return noTeam();
    call.role = Memberships::teamRole(ctx, call.team, call.user);
    if (call.role.empty()) return Replies::forbidden("not a member of the team space");
    return std::nullopt;
}

// Covers what admins and managers share. Steps reserved for admins test the role on their own
// after this.
bool canManage(const std::string& role) { return role == "admin" || role == "manager"; }

// A list body's single order entry, applied to rows by a whitelisted field.
template <class Row>
void sortRows(std::vector<Row>& rows, const Json::Value& body,
              const std::function<std::string(const Row&)>& nameOf,
              const std::function<int64_t(const Row&)>& idOf) {
    // Applies when the body has no usable order: by name, ascending.
    std::string field = "name", direction = "ASC";
    const Json::Value& order = body["order"];
    // Only the first entry counts; further ones are ignored.
    if (order.isArray() && order.size() > 0 && order[0].isObject()) {
        if (order[0]["field"].isString()) field = order[0]["field"].asString();
        if (order[0]["direction"].isString()) direction = order[0]["direction"].asString();
    }
    const bool desc = direction == "DESC" || direction == "desc";
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        // Equal names fall through to the id, and any field other than "name" sorts by id alone.
        // For names b(1), a(2), a(3), ascending gives ids 2, 3, 1 and descending gives 1, 3, 2.
        // The tie-break keeps pages steady between requests.
        if (field == "name" && nameOf(a) != nameOf(b))
            return desc ? nameOf(b) < nameOf(a) : nameOf(a) < nameOf(b);
        return desc ? idOf(b) < idOf(a) : idOf(a) < idOf(b);
    });
}

// Cuts one page out of the sorted rows and converts just those rows, which matters as toJson may
// run several queries per row. With 25 rows, offset 20 and limit 10 the loop covers 20 to 24 and
// returns five entries; an offset past the end gives an empty array. The offset must not be
// negative, because it is used as an index.
template <class Row>
Json::Value pageOf(const std::vector<Row>& rows, int64_t offset, int64_t limit,
                   const std::function<Json::Value(const Row&)>& toJson) {
    Json::Value list(Json::arrayValue);
    for (int64_t i = offset; i < static_cast<int64_t>(rows.size()) && i < offset + limit; ++i)
        list.append(toJson(rows[static_cast<size_t>(i)]));
    return list;
}

// Lists the team spaces of the whole store to any signed-in user, member or not.
CloudReply listAll(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, offset = 0, limit = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string keyword;
    if (!Replies::parseObject(req.body, body) || !Memberships::page(ctx, body, offset, limit))
        return Replies::badParameter("a page is needed");
    if (body.isMember("keyword") && !RouteArgs::text(body, "keyword", keyword))
        return Replies::badParameter("the keyword is a text");
    auto guard = ctx.store->lock();
    // Only what filtering and sorting need is kept; teamJson fetches the rest for the page being
    // sent.
    struct Row {
        int64_t id;
        std::string name;
    };
    std::vector<Row> rows;
    Statement q(ctx.store->db(), "SELECT id, name FROM teamspaces");
    while (q.step()) {
        if (Memberships::contains(q.text(1), keyword)) rows.push_back(Row{q.integer(0), q.text(1)});
    }
    sortRows<Row>(
        rows, body, [](const Row& r) { return r.name; }, [](const Row& r) { return r.id; });
    Json::Value reply(Json::objectValue);
    // Counts the matches before the page is cut, so a client can work out how many pages there
    // are.
    reply["totalCount"] = static_cast<Int64>(rows.size());
    reply["teamspaces"] = pageOf<Row>(rows, offset, limit, [&](const Row& r) { return teamJson(ctx, r.id); });
    return Replies::json(200, reply);
}

// Lists the caller's memberships in three sorting passes, the weakest first: name or id, then team
// role if asked for, then pins. Each later pass is stable and so keeps the earlier order among
// equals. Swapping the passes would change which key wins.
CloudReply listByUser(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, offset = 0, limit = 0, userId = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    if (!Replies::parseObject(req.body, body) || !Memberships::page(ctx, body, offset, limit) ||
        !RouteArgs::integer(body, "userId", userId, me))
        return Replies::badParameter("a page and a user id are needed");
    // The id in the body may only repeat the caller's own, which is why the queries below bind me.
    if (userId != me) return Replies::forbidden("only one's own team spaces are listed");
    auto guard = ctx.store->lock();
    std::vector<MemberRow> rows;
    // Direct memberships only: a team space reached through a group is not in this list.
    Statement q(ctx.store->db(), (std::string("SELECT ") + kMemberColumns +
                                  " FROM teammembers WHERE userId = ? AND memberType = 'user'")
                                     .c_str());
    q.bind(1, me);
    while (q.step()) rows.push_back(memberOf(q));
    // The names to sort by, in one query: a user may be in a thousand team spaces.
    std::map<int64_t, std::string> names;
    Statement teams(ctx.store->db(),
                    "SELECT id, name FROM teamspaces WHERE id IN (SELECT teamId FROM teammembers WHERE userId = ?"
                    " AND memberType = 'user')");
    teams.bind(1, me);
    while (teams.step()) names[teams.integer(0)] = teams.text(1);
    // Keyed by team id, because the rows shown are team spaces. When the field is "teamRole" this
    // pass sorts by team id, which then orders the rows of equal role.
    sortRows<MemberRow>(
        rows, body, [&](const MemberRow& r) { return names[r.teamId]; },
        [](const MemberRow& r) { return r.teamId; });
    // By team role: the owner's memberships first, then the managers', then the members'.
    const Json::Value& order = body["order"];
    if (order.isArray() && order.size() > 0 && order[0].isObject() && order[0]["field"].asString() == "teamRole") {
        const std::string direction = order[0]["direction"].isString() ? order[0]["direction"].asString() : "ASC";
        const bool desc = direction == "DESC" || direction == "desc";
        // Turns the role into a number, as the alphabet gives no guarantee for later roles; any
        // text other than admin or manager ranks last. Descending puts plain members first and
        // admins last.
        auto rank = [](const MemberRow& r) { return r.teamRole == "admin" ? 0 : r.teamRole == "manager" ? 1 : 2; };
        std::stable_sort(rows.begin(), rows.end(), [&](const MemberRow& a, const MemberRow& b) {
            return desc ? rank(b) < rank(a) : rank(a) < rank(b);
        });
    }
    // Pinned team spaces come first.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MemberRow& a, const MemberRow& b) { return a.top > b.top; });
    Json::Value reply(Json::objectValue);
    reply["totalCount"] = static_cast<Int64>(rows.size());
    reply["memberships"] =
        pageOf<MemberRow>(rows, offset, limit, [&](const MemberRow& r) { return memberJson(ctx, r); });
    return Replies::json(200, reply);
}

// The settings of a create or update body; false with the refusal's message.
struct TeamSettings {
    std::string name, description;
    // For maxMembers a negative number means no limit, as roomFor reads it.
    int64_t spaceQuota = -1, status = 0, maxVersions = -1, maxMembers = -1;
};

// Shared by createTeam and updateTeam. On false, why holds the message for the client, and s may
// be partly filled. Both callers compare why with "no such region" to answer 404 instead of 400,
// so that wording must change in all three places at once.
bool readSettings(const Json::Value& body, TeamSettings& s, std::string& why) {
    // The limit is in bytes, not characters: in UTF-8 a name of 128 two-byte letters has 256 bytes
    // and is refused.
    if (!RouteArgs::text(body, "name", s.name) || s.name.empty() || s.name.size() > 255) {
        why = "the name is a text of 1 to 255 bytes";
        return false;
    }
    if (body.isMember("description") && !RouteArgs::text(body, "description", s.description)) {
        why = "the description is a text";
        return false;
    }
    if (!RouteArgs::integer(body, "spaceQuota", s.spaceQuota, -1) ||
        !RouteArgs::integer(body, "status", s.status, 0) ||
        !RouteArgs::integer(body, "maxVersions", s.maxVersions, -1) ||
        !RouteArgs::integer(body, "maxMembers", s.maxMembers, -1)) {
        why = "quota, status and limits are numbers";
        return false;
    }
    // The region is checked but not kept in s: 0 and 1 pass, a negative number is a bad parameter,
    // and 2 or more is an unknown region.
    int64_t region = 0;
    if (!RouteArgs::integer(body, "regionId", region, 0) || region < 0) {
        why = "the region is a number of 0 or more";
        return false;
    }
    if (region > 1) {
        why = "no such region";
        return false;
    }
    return true;
}

CloudReply createTeam(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    TeamSettings s;
    std::string why;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("the body is a JSON object");
    if (!readSettings(body, s, why)) {
        if (why == "no such region") return Replies::error(404, "NoSuchRegion", why);
        return Replies::badParameter(why);
    }
    auto guard = ctx.store->lock();
    // The team space and the creator's membership belong together. One without the other would
    // leave a team space nobody could open.
    Transaction tx(*ctx.store);
    // Past every seeded team space too: a seed may hold more than a hundred of them.
    Statement highest(ctx.store->db(), "SELECT COALESCE(MAX(id), 0) FROM teamspaces");
    highest.step();
    // Takes the larger of a counter-based id and one past the highest id in use. If nextId gives 1
    // and the highest id is 5250, the choice is between 5101 and 5251, and 5251 wins; in an empty
    // table it would be 5101. The counter alone could run into seeded ids.
    const int64_t id = std::max(5000 + ctx.store->nextId("teamspace") + 100, highest.integer(0) + 1);
    Statement ins(ctx.store->db(),
                  "INSERT INTO teamspaces(id, name, ownerId, description, spaceQuota, maxMembers, status, "
                  "maxVersions, createdAt) VALUES(?,?,?,?,?,?,?,?,?)");
    ins.bind(1, id).bind(2, s.name).bind(3, me).bind(4, s.description).bind(5, s.spaceQuota);
    ins.bind(6, s.maxMembers).bind(7, s.status).bind(8, s.maxVersions).bind(9, ctx.nowMs()).run();
    // The creator enters as admin, a role that updateMember and removeMember later protect.
    // Columns not named here, such as memberType and top, get the table's defaults.
    Statement mem(ctx.store->db(), "INSERT INTO teammembers(teamId, userId, teamRole, role) VALUES(?,?,?,?)");
    mem.bind(1, id).bind(2, me).bind(3, std::string("admin")).bind(4, std::string("auther")).run();
    tx.commit();
    return Replies::json(201, teamJson(ctx, id));
}

// Replaces the settings as a whole: each column is written from s, so a body without a description
// empties the stored one. The owner and the creation time are not touched.
CloudReply updateTeam(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    // openTeam has let plain members and managers in as well, so the stricter right is tested
    // here.
    if (call.role != "admin") return Replies::forbidden("only an admin changes the team space");
    Json::Value body;
    TeamSettings s;
    std::string why;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("the body is a JSON object");
    if (!readSettings(body, s, why)) {
        if (why == "no such region") return Replies::error(404, "NoSuchRegion", why);
        return Replies::badParameter(why);
    }
    Statement up(
        ctx.store->db(),
        "UPDATE teamspaces SET name = ?, description = ?, spaceQuota = ?, maxMembers = ?, status = ?, "
        "maxVersions = ? WHERE id = ?");
    up.bind(1, s.name).bind(2, s.description).bind(3, s.spaceQuota).bind(4, s.maxMembers).bind(5, s.status);
    up.bind(6, s.maxVersions).bind(7, call.team).run();
    return Replies::json(200, teamJson(ctx, call.team));
}

// Membership is enough to read; the role does not matter.
CloudReply getTeam(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    return Replies::json(200, teamJson(ctx, call.team));
}

CloudReply deleteTeam(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    // Being an admin is not enough: the owner is compared by id, so other admins are refused too.
    Statement owner(ctx.store->db(), "SELECT ownerId FROM teamspaces WHERE id = ?");
    owner.bind(1, call.team);
    owner.step();
    if (owner.integer(0) != call.user) return Replies::forbidden("only the owner deletes the team space");
    Transaction tx(*ctx.store);
    // Each statement takes the team id as its one parameter. Nodes are found by ownerId, since a
    // team's files are owned by the team id. The transaction keeps a failure from leaving members
    // or files without their team space.
    for (const char* sql :
         {"DELETE FROM teamspaces WHERE id = ?", "DELETE FROM teammembers WHERE teamId = ?",
          "DELETE FROM teamattributes WHERE teamId = ?", "DELETE FROM nodes WHERE ownerId = ?"}) {
        Statement del(ctx.store->db(), sql);
        del.bind(1, call.team).run();
    }
    tx.commit();
    return Replies::empty(200);
}

// Serves both the pin (1) and the unpin (0) route. The mark sits on the caller's own membership,
// so pinning affects nobody else's list; listByUser puts higher values first.
CloudReply setTop(CloudContext& ctx, CloudRequest& req, int64_t top) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    Statement up(ctx.store->db(),
                 "UPDATE teammembers SET top = ? WHERE teamId = ? AND userId = ? AND memberType = 'user'");
    up.bind(1, top).bind(2, call.team).bind(3, call.user).run();
    return Replies::empty(200);
}

CloudReply setAttribute(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    if (!canManage(call.role)) return Replies::forbidden("only an admin or manager sets attributes");
    Json::Value body;
    std::string name, value;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "name", name) || name.empty() ||
        !RouteArgs::text(body, "value", value))
        return Replies::badParameter("a name and a value are needed");
    // One value per name and team: setting a name again overwrites its value through the conflict
    // on (teamId, name), so that pair has to stay unique in the table.
    Statement up(ctx.store->db(),
                 "INSERT INTO teamattributes(teamId, name, value) VALUES(?,?,?) "
                 "ON CONFLICT(teamId, name) DO UPDATE SET value = excluded.value");
    up.bind(1, call.team).bind(2, name).bind(3, value).run();
    return Replies::empty(200);
}

// Any member may read the attributes, while setting them takes an admin or manager.
CloudReply getAttribute(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    Json::Value list(Json::arrayValue);
    auto add = [&](const std::string& name, const std::string& value) {
        Json::Value a;
        a["name"] = name;
        a["value"] = value;
        list.append(a);
    };
    // With a name in the query the list holds that attribute or nothing; an unknown name gives an
    // empty list with 200, not a 404.
    if (req.hasQuery("name")) {
        Statement q(ctx.store->db(), "SELECT name, value FROM teamattributes WHERE teamId = ? AND name = ?");
        q.bind(1, call.team).bind(2, req.query["name"]);
        while (q.step()) add(q.text(0), q.text(1));
    } else {
        Statement q(ctx.store->db(), "SELECT name, value FROM teamattributes WHERE teamId = ? ORDER BY name");
        q.bind(1, call.team);
        while (q.step()) add(q.text(0), q.text(1));
    }
    Json::Value reply(Json::objectValue);
    reply["attributes"] = list;
    return Replies::json(200, reply);
}

int64_t memberCount(CloudContext& ctx, int64_t teamId) {
    Statement n(ctx.store->db(), "SELECT COUNT(*) FROM teammembers WHERE teamId = ?");
    n.bind(1, teamId);
    n.step();
    return n.integer(0);
}

// Tells whether more members fit. With a limit of 5 and 4 members, one more passes (5 <= 5) and
// two do not; a negative limit lets any number in, and 0 lets nobody in. The count is valid for
// the later insert only while the caller keeps the store lock.
bool roomFor(CloudContext& ctx, int64_t teamId, int64_t more) {
    Statement q(ctx.store->db(), "SELECT maxMembers FROM teamspaces WHERE id = ?");
    q.bind(1, teamId);
    q.step();
    const int64_t max = q.integer(0);
    return max < 0 || memberCount(ctx, teamId) + more <= max;
}

// Inserts one membership; 0, or the HTTP status of the refusal with its keyword.
int insertMember(CloudContext& ctx, int64_t teamId, int64_t memberId, const std::string& type,
                 const std::string& teamRole, const std::string& role, std::string& keyword, int64_t& id) {
    // The type picks the table to look in; the lambda runs for groups alone. Callers must have
    // checked the type, as any text other than "user" is treated as a group.
    if (type == "user" ? !Memberships::userExists(ctx, memberId) : ([&] {
            Statement g(ctx.store->db(), "SELECT 1 FROM groups WHERE id = ?");
            g.bind(1, memberId);
            return !g.step();
        })()) {
        keyword = type == "user" ? "NoSuchUser" : "NoSuchGroup";
        return 404;
    }
    // Checked before an id is drawn, so a refused member uses up no number of the counter.
    Statement dup(ctx.store->db(), "SELECT 1 FROM teammembers WHERE teamId = ? AND userId = ?");
    dup.bind(1, teamId).bind(2, memberId);
    if (dup.step()) {
        keyword = "ExistMemberConflict";
        return 409;
    }
    // The id is chosen before the insert and handed back through the parameter, so the caller can
    // read the new row by it. If nextId gives 7, the membership is 100007.
    id = ctx.store->nextId("teammember") + 100000;
    Statement ins(
        ctx.store->db(),
        "INSERT INTO teammembers(id, teamId, userId, teamRole, role, memberType) VALUES(?,?,?,?,?,?)");
    ins.bind(1, id).bind(2, teamId).bind(3, memberId).bind(4, teamRole).bind(5, role).bind(6, type).run();
    return 0;
}

CloudReply addMember(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    Json::Value body;
    std::string teamRole, role, type;
    int64_t memberId = 0;
    if (!Replies::parseObject(req.body, body) || !body["member"].isObject() ||
        !RouteArgs::integer(body["member"], "id", memberId, -1) ||
        !RouteArgs::text(body["member"], "type", type) || !RouteArgs::text(body, "teamRole", teamRole) ||
        !RouteArgs::text(body, "role", role))
        return Replies::badParameter("a member, a team role and a role are needed");
    // The shape of the request is judged before the caller's rights, so a manager with an invalid
    // role gets the 400, not the 403.
    if (type != "user" && type != "group") return Replies::badParameter("the member is a user or a group");
    if (!isTeamRole(teamRole)) return Replies::error(400, "InvalidTeamRole", "no such team role");
    if (!isContentRole(role)) return Replies::error(400, "InvalidPermissionRole", "no such role");
    if (!canManage(call.role)) return Replies::forbidden("only an admin or manager adds members");
    // Managers may add plain members only. Without this test a manager could make new managers or
    // admins.
    if (teamRole != "member" && call.role != "admin")
        return Replies::forbidden("only an admin names managers");
    if (!roomFor(ctx, call.team, 1)) return Replies::error(412, "ExceedMaxMembers", "the team space is full");
    std::string keyword;
    int64_t id = 0;
    // 0 means inserted; any other value is the HTTP status, with the keyword already set.
    if (int status = insertMember(ctx, call.team, memberId, type, teamRole, role, keyword, id))
        return Replies::error(status, keyword, "the member cannot be added");
    MemberRow r;
    // Read back from the store so the reply also shows the columns the table filled in, such as
    // secretLevelId and top.
    membership(ctx, call.team, id, r);
    return Replies::json(201, memberJson(ctx, r));
}

// Adds users as plain members with one content role. The team role is fixed to "member", so
// managers may use it without a further check.
CloudReply addMembers(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    Json::Value body;
    std::string role;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "role", role) ||
        !body["userIds"].isArray())
        return Replies::badParameter("users and a role are needed");
    if (!isContentRole(role)) return Replies::error(400, "InvalidPermissionRole", "no such role");
    if (!canManage(call.role)) return Replies::forbidden("only an admin or manager adds members");
    std::vector<int64_t> ids;
    // The entries are read completely before the first write, so a malformed one is refused while
    // the store is still unchanged. Groups are not taken here.
    for (const Json::Value& u : body["userIds"]) {
        int64_t id = 0;
        std::string type;
        if (!u.isObject() || !RouteArgs::integer(u, "id", id, -1) || !RouteArgs::text(u, "type", type) ||
            type != "user")
            return Replies::badParameter("each entry is a user with an id");
        ids.push_back(id);
    }
    // The whole batch must fit, counted by its entries; users who are already members count as
    // well.
    if (!roomFor(ctx, call.team, static_cast<int64_t>(ids.size())))
        return Replies::error(412, "ExceedMaxMembers", "the team space is full");
    Transaction tx(*ctx.store);
    for (int64_t id : ids) {
        std::string keyword;
        int64_t membershipId = 0;
        const int status = insertMember(ctx, call.team, id, "user", "member", role, keyword, membershipId);
        // Only an unknown user stops the batch, and it does so before commit(). A 409 for an
        // existing member is passed over and that member's role stays: with ids 7, 8, 9 and 8
        // already in, 7 and 9 are added and the reply is 201.
        if (status == 404) return Replies::error(status, keyword, "no such user " + std::to_string(id));
    }
    tx.commit();
    return Replies::empty(201);
}

// Sets the content role of several memberships; the team role is left alone, which is why managers
// may do it. The list holds membership ids, not user ids.
CloudReply changeRoles(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    Json::Value body;
    std::string role;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "role", role) ||
        !body["memberIds"].isArray())
        return Replies::badParameter("memberships and a role are needed");
    if (!isContentRole(role)) return Replies::error(400, "InvalidPermissionRole", "no such role");
    if (!canManage(call.role)) return Replies::forbidden("only an admin or manager changes roles");
    Transaction tx(*ctx.store);
    for (const Json::Value& m : body["memberIds"]) {
        if (!m.isInt64()) return Replies::badParameter("membership ids are numbers");
        MemberRow r;
        // An id from another team space counts as missing. This return and the ones around it
        // leave before commit(), so the batch is meant to apply as a whole.
        if (!membership(ctx, call.team, m.asInt64(), r)) return noMember();
        // A manager may change members and other managers, but not an admin.
        if (r.teamRole == "admin" && call.role != "admin")
            return Replies::forbidden("an admin's role is kept");
        Statement up(ctx.store->db(), "UPDATE teammembers SET role = ? WHERE id = ?");
        up.bind(1, role).bind(2, r.id).run();
    }
    tx.commit();
    return Replies::empty(200);
}

// Removes one membership after the checks: admins are removed by admins only, the owner never.
std::optional<CloudReply> removeMember(CloudContext& ctx, const TeamCall& call, int64_t membershipId) {
    MemberRow r;
    if (!membership(ctx, call.team, membershipId, r)) return noMember();
    Statement owner(ctx.store->db(), "SELECT ownerId FROM teamspaces WHERE id = ?");
    owner.bind(1, call.team);
    owner.step();
    // The type is compared too, because a group may carry the same number as the owner. This test
    // comes before the role tests, so even an admin cannot remove the owner.
    if (r.memberType == "user" && r.memberId == owner.integer(0))
        return Replies::forbidden("the owner stays in the team space");
    // This also stops plain members from removing themselves here; they leave through exitTeam.
    if (!canManage(call.role)) return Replies::forbidden("only an admin or manager removes members");
    // Anything above a plain member takes an admin, so managers cannot remove each other.
    if (r.teamRole != "member" && call.role != "admin")
        return Replies::forbidden("only an admin removes managers");
    Statement del(ctx.store->db(), "DELETE FROM teammembers WHERE id = ?");
    del.bind(1, r.id).run();
    return std::nullopt;
}

// Removes a batch under the rules of removeMember. The first refusal returns before commit(). An
// id listed twice is such a case: the second lookup no longer finds the row and answers 404.
CloudReply deleteMembers(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    Json::Value body;
    if (!Replies::parseObject(req.body, body) || !body["memberIds"].isArray())
        return Replies::badParameter("memberships are needed");
    Transaction tx(*ctx.store);
    for (const Json::Value& m : body["memberIds"]) {
        if (!m.isInt64()) return Replies::badParameter("membership ids are numbers");
        if (auto refusal = removeMember(ctx, call, m.asInt64())) return *refusal;
    }
    tx.commit();
    return Replies::empty(200);
}

// Open to members of any role. If a number is both a membership id and a user id in this team
// space, the membership id wins.
CloudReply getMember(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    int64_t id = 0;
    MemberRow r;
    if (!RouteArgs::param(req, "membershipId", id))
        return Replies::badParameter("the membership id is a number");
    // A membership id first; else the id is the member's user id.
    if (!membership(ctx, call.team, id, r) && !membershipOfUser(ctx, call.team, id, r)) return noMember();
    return Replies::json(200, memberJson(ctx, r));
}

CloudReply updateMember(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    int64_t id = 0, level = 0;
    MemberRow r;
    Json::Value body;
    std::string teamRole, role;
    if (!RouteArgs::param(req, "membershipId", id))
        return Replies::badParameter("the membership id is a number");
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "teamRole", teamRole) ||
        !RouteArgs::text(body, "role", role) || !RouteArgs::integer(body, "secretLevelId", level, -1))
        return Replies::badParameter("a team role and a role are needed");
    if (!isTeamRole(teamRole)) return Replies::error(400, "InvalidTeamRole", "no such team role");
    if (!isContentRole(role)) return Replies::error(400, "InvalidPermissionRole", "no such role");
    // Takes a membership id only, without the fallback to a user id that getMember has.
    if (!membership(ctx, call.team, id, r)) return noMember();
    // Needed even when just the content role changes, as this route writes both roles; managers
    // use changeRoles for that.
    if (call.role != "admin") return Replies::forbidden("only an admin changes team roles");
    Statement owner(ctx.store->db(), "SELECT ownerId FROM teamspaces WHERE id = ?");
    owner.bind(1, call.team);
    owner.step();
    // The owner's content role may still change, but the team role has to stay admin, whoever
    // asks.
    if (r.memberType == "user" && r.memberId == owner.integer(0) && teamRole != "admin")
        return Replies::forbidden("the owner stays an admin");
    // The level is bound twice, once for the test and once for the value. A negative level keeps
    // the stored one: with 2 stored, -1 leaves 2 and 3 writes 3.
    Statement up(ctx.store->db(),
                 "UPDATE teammembers SET teamRole = ?, role = ?, secretLevelId = CASE WHEN ? < 0 THEN "
                 "secretLevelId ELSE ? END WHERE id = ?");
    up.bind(1, teamRole).bind(2, role).bind(3, level).bind(4, level).bind(5, id).run();
    // r was read before the update, so it is loaded again for the reply.
    membership(ctx, call.team, id, r);
    return Replies::json(200, memberJson(ctx, r));
}

CloudReply deleteMember(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    int64_t id = 0;
    if (!RouteArgs::param(req, "membershipId", id))
        return Replies::badParameter("the membership id is a number");
    // A single delete needs no transaction; the rights and the owner rule are those of the batch
    // route.
    if (auto refusal = removeMember(ctx, call, id)) return *refusal;
    return Replies::empty(200);
}

// Lets a user leave. No manager right is needed, but the path must name the caller's own direct
// membership.
CloudReply exitTeam(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    int64_t id = 0;
    MemberRow r;
    if (!RouteArgs::param(req, "membershipId", id))
        return Replies::badParameter("the membership id is a number");
    if (!membership(ctx, call.team, id, r)) return noMember();
    // The type test matters: a group membership may have the caller's number as its member id, and
    // removing it would take the whole group out.
    if (r.memberType != "user" || r.memberId != call.user)
        return Replies::forbidden("one leaves by oneself only");
    Statement owner(ctx.store->db(), "SELECT ownerId FROM teamspaces WHERE id = ?");
    owner.bind(1, call.team);
    owner.step();
    // The owner has to delete the team space instead; otherwise it would be left with an owner who
    // is no member.
    if (owner.integer(0) == call.user) return Replies::forbidden("the owner cannot leave the team space");
    Statement del(ctx.store->db(), "DELETE FROM teammembers WHERE id = ?");
    del.bind(1, id).run();
    return Replies::empty(200);
}

CloudReply listMembers(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    TeamCall call;
    if (auto refusal = openTeam(ctx, req, call)) return *refusal;
    Json::Value body;
    int64_t offset = 0, limit = 0;
    std::string keyword, teamRole;
    if (!Replies::parseObject(req.body, body) || !Memberships::page(ctx, body, offset, limit))
        return Replies::badParameter("a page is needed");
    if ((body.isMember("keyword") && !RouteArgs::text(body, "keyword", keyword)) ||
        (body.isMember("teamRole") && !RouteArgs::text(body, "teamRole", teamRole)))
        return Replies::badParameter("keyword and team role are texts");
    // An empty role and "all" both mean no filter; any other text must be a known team role.
    if (!teamRole.empty() && teamRole != "all" && !isTeamRole(teamRole))
        return Replies::error(400, "InvalidTeamRole", "no such team role");
    std::vector<MemberRow> rows;
    // Keyed by membership id, because a user and a group may share the same member id.
    std::map<int64_t, std::string> names;
    Statement q(ctx.store->db(),
                (std::string("SELECT ") + kMemberColumns + " FROM teammembers WHERE teamId = ?").c_str());
    q.bind(1, call.team);
    while (q.step()) rows.push_back(memberOf(q));
    std::vector<MemberRow> kept;
    for (const auto& r : rows) {
        // The names live in the users and groups tables, so each row is expanded before it can be
        // filtered or sorted. This costs the full set of queries per member, whatever the page
        // size.
        const Json::Value m = memberJson(ctx, r)["member"];
        names[r.id] = m["name"].asString();
        if (!teamRole.empty() && teamRole != "all" && r.teamRole != teamRole) continue;
        // The keyword may match either the name or the login name; a row is dropped when both
        // miss.
        if (!Memberships::contains(m["name"].asString(), keyword) &&
            !Memberships::contains(m["loginName"].asString(), keyword))
            continue;
        kept.push_back(r);
    }
    sortRows<MemberRow>(
        kept, body, [&](const MemberRow& r) { return names[r.id]; }, [](const MemberRow& r) { return r.id; });
    Json::Value reply(Json::objectValue);
    // The number after filtering but before paging, so it fits the filter the client asked for.
    reply["totalCount"] = static_cast<Int64>(kept.size());
    reply["memberships"] =
        pageOf<MemberRow>(kept, offset, limit, [&](const MemberRow& r) { return memberJson(ctx, r); });
    return Replies::json(200, reply);
}

// The node of a sharing route, after the check that the caller may share it.
std::optional<CloudReply> openShared(CloudContext& ctx, CloudRequest& req, int64_t& me, int64_t& owner,
                                     int64_t& node) {
    // Fills in me, owner and node on the way; they are complete only when the result is empty. The
    // caller holds the store lock, so the node cannot vanish between this check and the change.
    if (auto refusal = ctx.auth->requireUser(req, me)) return refusal;
    if (!RouteArgs::param(req, "ownerId", owner) || !RouteArgs::param(req, "nodeId", node))
        return Replies::badParameter("ids are numbers");
    Nodes nodes(*ctx.store);
    Node n;
    // Node id 0 is refused without a lookup and looks like a missing node. Existence is tested
    // before the right to share, so a missing node gives 404 to anyone signed in.
    if (node == 0 || !nodes.get(owner, node, n)) return Replies::error(404, "NoSuchItem", "no such node");
    if (!Memberships::administers(ctx, me, owner))
        return Replies::forbidden("only the owner shares the node");
    return std::nullopt;
}

// Serves two routes: with adding set, users get the role whether or not they had the node before;
// without it, existing shares change their role and a missing one is an error.
CloudReply setSharedUsers(CloudContext& ctx, CloudRequest& req, bool adding) {
    auto guard = ctx.store->lock();
    int64_t me = 0, owner = 0, node = 0;
    if (auto refusal = openShared(ctx, req, me, owner, node)) return *refusal;
    Json::Value body;
    std::string ids, role;
    std::vector<int64_t> users;
    // The ids arrive as one text that idList splits. An empty list is refused, as it would
    // otherwise succeed without doing anything.
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "sharedUserIds", ids) ||
        !RouteArgs::text(body, "roleName", role) || !Memberships::idList(ids, users) || users.empty())
        return Replies::badParameter("user ids and a role are needed");
    if (!isContentRole(role)) return Replies::error(400, "InvalidPermissionRole", "no such role");
    Transaction tx(*ctx.store);
    for (int64_t user : users) {
        if (adding) {
            if (!Memberships::userExists(ctx, user)) return Replies::error(404, "NoSuchUser", "no such user");
            if (user == me) return Replies::badParameter("a node is not shared with oneself");
            // Sharing again with the same user changes the role on the existing row instead of
            // adding a second one. This needs (ownerId, nodeId, sharedUserId, sharedUserType) to
            // be unique in the table.
            Statement ins(
                ctx.store->db(),
                "INSERT INTO shares(id, ownerId, nodeId, sharedUserId, sharedUserType, roleName, sharedBy,"
                " modifiedAt) VALUES(?,?,?,?, 'user', ?,?,?) ON CONFLICT(ownerId, nodeId, sharedUserId, "
                "sharedUserType) DO UPDATE SET roleName = excluded.roleName");
            ins.bind(1, ctx.store->nextId("share")).bind(2, owner).bind(3, node).bind(4, user).bind(5, role);
            ins.bind(6, me).bind(7, ctx.nowMs()).run();
        } else {
            // A role change names members by id alone: a user first, else a group of that id.
            int64_t changes = 0;
            // Stops at the first type that matches. If the node is shared with both user 12 and
            // group 12, id 12 changes the user's role and leaves the group's.
            for (const char* type : {"user", "group"}) {
                Statement up(
                    ctx.store->db(),
                    "UPDATE shares SET roleName = ?, modifiedAt = ? WHERE ownerId = ? AND nodeId = ? AND "
                    "sharedUserId = ? AND sharedUserType = ?");
                up.bind(1, role).bind(2, ctx.nowMs()).bind(3, owner).bind(4, node).bind(5, user);
                up.bind(6, std::string(type)).run();
                // Must be read right after the update it belongs to, before another write replaces
                // the number.
                changes = ctx.store->lastChanges();
                if (changes > 0) break;
            }
            // Neither a user nor a group matched. The return comes before commit(), as the list is
            // meant to apply as a whole.
            if (changes == 0)
                return Replies::error(404, "NoSuchShare",
                                      "the node is not shared with user " + std::to_string(user));
        }
    }
    tx.commit();
    return Replies::empty(200);
}

CloudReply deleteSharedUsers(CloudContext& ctx, CloudRequest& req, bool everyone) {
    auto guard = ctx.store->lock();
    int64_t me = 0, owner = 0, node = 0;
    if (auto refusal = openShared(ctx, req, me, owner, node)) return *refusal;
    std::vector<int64_t> users;
    // A request without userId removes all shares of the node, just like the route that passes
    // everyone. A userId that is present but unreadable gives a 400 instead, so a typing error
    // does not clear the node.
    const bool all = everyone || !req.hasQuery("userId");
    if (!all && !Memberships::idList(req.query["userId"], users))
        return Replies::badParameter("user ids are comma-joined numbers");
    // Applies to all ids of the list, so users and groups need separate requests. It has no effect
    // when all shares go.
    const std::string type = req.hasQuery("type") ? req.query["type"] : "user";
    if (!all && type != "user" && type != "group") return Replies::badParameter("the type is user or group");
    if (all) {
        Statement del(ctx.store->db(), "DELETE FROM shares WHERE ownerId = ? AND nodeId = ?");
        del.bind(1, owner).bind(2, node).run();
        return Replies::empty(200);
    }
    Transaction tx(*ctx.store);
    for (int64_t user : users) {
        // An id the node is not shared with deletes nothing and is no error, so repeating the
        // request also answers 200.
        Statement del(ctx.store->db(),
                      "DELETE FROM shares WHERE ownerId = ? AND nodeId = ? AND sharedUserId = ? AND "
                      "sharedUserType = ?");
        del.bind(1, owner).bind(2, node).bind(3, user).bind(4, type).run();
    }
    tx.commit();
    return Replies::empty(200);
}

}  // namespace

// Ties the team space and sharing paths to their handlers. The names in braces must match the
// texts given to RouteArgs::param: teamId, membershipId, ownerId and nodeId.
void registerTeamspaceRoutes(RouteTable& t) {
    const std::string u = kUfm;
    const std::string team = u + "/teamspaces/{teamId}";
    t.add("POST", u + "/teamspaces/all", listAll);
    t.add("POST", u + "/teamspaces/items", listByUser);
    t.add("POST", u + "/teamspaces", createTeam);
    t.add("PUT", team, updateTeam);
    t.add("GET", team, getTeam);
    t.add("DELETE", team, deleteTeam);
    // The lambdas fix the extra argument of a shared handler: here 1 pins and, for DELETE on the
    // same path, 0 unpins.
    t.add("PUT", team + "/memberships/top", [](CloudContext& c, CloudRequest& r) { return setTop(c, r, 1); });
    t.add("DELETE", team + "/memberships/top",
          [](CloudContext& c, CloudRequest& r) { return setTop(c, r, 0); });
    t.add("PUT", team + "/attributes", setAttribute);
    t.add("GET", team + "/attributes", getAttribute);
    // The fixed paths batch, items and top also have the shape of {membershipId}, and they are
    // added ahead of it. Keep that order unless the route table is known to prefer fixed segments.
    t.add("POST", team + "/memberships/batch", addMembers);
    t.add("PUT", team + "/memberships/batch", changeRoles);
    t.add("DELETE", team + "/memberships/batch", deleteMembers);
    t.add("POST", team + "/memberships/items", listMembers);
    t.add("POST", team + "/memberships", addMember);
    t.add("GET", team + "/memberships/{membershipId}", getMember);
    t.add("PUT", team + "/memberships/{membershipId}", updateMember);
    t.add("DELETE", team + "/memberships/{membershipId}", deleteMember);
    t.add("DELETE", team + "/memberships/{membershipId}/exit", exitTeam);
    t.add("PUT", u + "/addShares/{ownerId}/{nodeId}",
          [](CloudContext& c, CloudRequest& r) { return setSharedUsers(c, r, true); });
    t.add("PUT", u + "/editRoleName/{ownerId}/{nodeId}",
          [](CloudContext& c, CloudRequest& r) { return setSharedUsers(c, r, false); });
    t.add("DELETE", u + "/deleteSharedUsers/{ownerId}/{nodeId}",
          [](CloudContext& c, CloudRequest& r) { return deleteSharedUsers(c, r, false); });
    // This path passes true, so a userId in its query is ignored and the node loses all its
    // shares.
    t.add("DELETE", u + "/share/ShareAPI/deleteSharedUsers/{ownerId}/{nodeId}",
          [](CloudContext& c, CloudRequest& r) { return deleteSharedUsers(c, r, true); });
}

}  // namespace testcloud
