/*
 * Answers membership questions with short queries on the store and does the paging and id parsing
 * that list routes need. Nothing is kept between calls, so each answer reflects the tables at that
 * moment. The team checks build on each other: administers rests on teamRole, which looks at the
 * team space's owner before its member rows. A role that isn't found comes back as an empty text
 * and not as an error.
 */
#include "tools/testcloud/routes/Memberships.h"

#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Statement.h"

namespace testcloud {

std::string Memberships::teamRole(CloudContext& ctx, int64_t teamId, int64_t userId) {
    Statement owner(ctx.store->db(), "SELECT ownerId FROM teamspaces WHERE id = ?");
    owner.bind(1, teamId);
    if (!owner.step()) return std::string();
    // Decided before the member rows are read, so a row that gives the owner a lower role has no
    // effect.
    if (owner.integer(0) == userId) return "admin";
    // Only rows of type 'user' count, since a member of another type could carry the same number
    // as its id.
    Statement q(ctx.store->db(),
                "SELECT teamRole FROM teammembers WHERE teamId = ? AND userId = ? AND memberType = 'user'");
    q.bind(1, teamId).bind(2, userId);
    return q.step() ? q.text(0) : std::string();
}

bool Memberships::teamExists(CloudContext& ctx, int64_t teamId) {
    Statement q(ctx.store->db(), "SELECT 1 FROM teamspaces WHERE id = ?");
    q.bind(1, teamId);
    return q.step();
}

std::string Memberships::groupRole(CloudContext& ctx, int64_t groupId, int64_t userId) {
    Statement q(ctx.store->db(), "SELECT role FROM groupmembers WHERE groupId = ? AND userId = ?");
    q.bind(1, groupId).bind(2, userId);
    return q.step() ? q.text(0) : std::string();
}

// Tries ownerId first as a user id and then as a team space id. If no team space has that id, the
// role is empty and the answer is false.
bool Memberships::administers(CloudContext& ctx, int64_t userId, int64_t ownerId) {
    if (userId == ownerId) return true;
    const std::string role = teamRole(ctx, ownerId, userId);
    return role == "admin" || role == "manager";
}

bool Memberships::page(CloudContext& ctx, const Json::Value& body, int64_t& offset, int64_t& limit) {
    if (!RouteArgs::integer(body, "offset", offset, 0) || !RouteArgs::integer(body, "limit", limit, 100))
        return false;
    if (offset < 0 || limit < 0) return false;
    if (limit > ctx.settings.maxListLimit) limit = ctx.settings.maxListLimit;
    return true;
}

// Cuts at each comma, so "3,14" gives 3 and 14. On false, the ids read before the bad piece are
// still in out.
bool Memberships::idList(const std::string& text, std::vector<int64_t>& out) {
    out.clear();
    if (text.empty()) return true;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        int64_t id = 0;
        if (!RouteArgs::parseInt64(text.substr(start, comma == std::string::npos ? comma : comma - start),
                                   id))
            return false;
        out.push_back(id);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

std::string Memberships::joinIds(const std::vector<int64_t>& ids) {
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i != 0) out += ',';
        out += std::to_string(ids[i]);
    }
    return out;
}

// An unknown user gives an object with just the id.
Json::Value Memberships::userJson(CloudContext& ctx, int64_t userId) {
    Json::Value v(Json::objectValue);
    v["id"] = static_cast<Json::Int64>(userId);
    Statement q(ctx.store->db(), "SELECT name, loginName, description FROM users WHERE id = ?");
    q.bind(1, userId);
    if (q.step()) {
        v["name"] = q.text(0);
        v["loginName"] = q.text(1);
        v["description"] = q.text(2);
    }
    return v;
}

bool Memberships::userExists(CloudContext& ctx, int64_t userId) {
    Statement q(ctx.store->db(), "SELECT 1 FROM users WHERE id = ?");
    q.bind(1, userId);
    return q.step();
}

bool Memberships::contains(const std::string& text, const std::string& keyword) {
    if (keyword.empty()) return true;
    // Changes A to Z only, so bytes of UTF-8 letters stay as they are and the result does not
    // depend on the locale.
    auto lower = [](std::string s) {
        for (char& c : s) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return s;
    };
    return lower(text).find(lower(keyword)) != std::string::npos;
}

// Climbs from the user's department to its parents and puts each name in front: "Sales" below
// "Europe" is first "Sales", then "Europe,Sales". A parent id of 0 or a missing department ends
// the climb.
std::string Memberships::departmentPath(CloudContext& ctx, int64_t userId) {
    Statement placed(ctx.store->db(), "SELECT departmentId FROM departmentmembers WHERE userId = ?");
    placed.bind(1, userId);
    int64_t at = placed.step() ? placed.integer(0) : 0;
    std::string path;
    // A planted loop of parents ends at the depth bound.
    for (int depth = 0; at != 0 && depth < 64; ++depth) {
        Statement q(ctx.store->db(), "SELECT parentId, name FROM departments WHERE id = ?");
        q.bind(1, at);
        if (!q.step()) break;
        path = path.empty() ? q.text(1) : q.text(1) + "," + path;
        at = q.integer(0);
    }
    return path;
}

}  // namespace testcloud
