// The enterprise directory: its name, its departments (a tree below the enterprise, department 0)
// and the people in them, listed a level at a time or a whole subtree at once, and the search of
// users by name. People that no department holds sit at the enterprise level. The control route
// plants departments and people in one go: people unknown to the store become accounts that
// cannot sign in, known ones are only placed.
#include <json/json.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/routes/Memberships.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

using Json::Int64;

// Gives 0 for a user without a row. The callers take the store's guard before calling this, as it
// takes none itself.
int64_t enterpriseOf(CloudContext& ctx, int64_t userId) {
    Statement q(ctx.store->db(), "SELECT enterpriseId FROM users WHERE id = ?");
    q.bind(1, userId);
    return q.step() ? q.integer(0) : 0;
}

// A parentId of 0 means the department sits directly below the enterprise. Planted ids must be
// above 0, so 0 does not name a planted department.
struct Department {
    int64_t id = 0;
    int64_t parentId = 0;
    std::string name;
};

// The enterprise's departments by id.
std::map<int64_t, Department> departmentsOf(CloudContext& ctx, int64_t enterprise) {
    // The map is ordered by id, which is also the order in which departmentUsers lists
    // departments.
    std::map<int64_t, Department> out;
    Statement q(ctx.store->db(), "SELECT id, parentId, name FROM departments WHERE enterpriseId = ?");
    q.bind(1, enterprise);
    while (q.step()) out[q.integer(0)] = Department{q.integer(0), q.integer(1), q.text(2)};
    return out;
}

// The names from the top department down to this one, joined by ",".
std::string pathOf(const std::map<int64_t, Department>& departments, int64_t id) {
    // Walks upwards from the given department and puts each name in front. With 1 "Sales" under 0
    // and 5 "North" under 1, starting at 5 visits 5, then 1, then finds no 0, and gives
    // "Sales,North". Department 0 or an unknown id gives an empty path.
    std::vector<std::string> names;
    // Ends the walk when a department comes up twice. The planting route does not check parents
    // for loops, so without this set 2 under 3 under 2 would run forever.
    std::set<int64_t> seen;
    for (auto it = departments.find(id); it != departments.end() && seen.insert(it->first).second;
         it = departments.find(it->second.parentId))
        names.insert(names.begin(), it->second.name);
    std::string path;
    for (const std::string& name : names) path += (path.empty() ? "" : ",") + name;
    return path;
}

// Department and user entries share several keys; isParent is true here and false in userJson, and
// cloudUserId is 0 because no account stands behind a department.
Json::Value departmentJson(const std::map<int64_t, Department>& departments, const Department& d) {
    Json::Value v(Json::objectValue);
    v["id"] = static_cast<Int64>(d.id);
    v["parentId"] = static_cast<Int64>(d.parentId);
    v["name"] = d.name;
    v["isParent"] = true;
    v["cloudUserId"] = 0;
    v["orgName"] = pathOf(departments, d.id);
    return v;
}

// userJson reads these columns by position and departmentUsers filters on column 6, so all three
// must change together. The left join keeps people without a membership row, and COALESCE puts
// them at department 0. The trailing space lets callers append their WHERE clause.
constexpr char kUserColumns[] =
    "SELECT u.id, u.loginName, u.name, u.email, u.mobile, u.enterpriseId, COALESCE(p.departmentId, 0) "
    "FROM users u LEFT JOIN departmentmembers p ON p.userId = u.id ";

// The statement must stand on a row, that is, after a step that returned true. Here parentId is
// the department holding the person.
Json::Value userJson(const std::map<int64_t, Department>& departments, const Statement& q) {
    Json::Value v(Json::objectValue);
    v["id"] = static_cast<Int64>(q.integer(0));
    v["cloudUserId"] = static_cast<Int64>(q.integer(0));
    v["loginName"] = q.text(1);
    v["name"] = q.text(2);
    v["email"] = q.text(3);
    v["mobile"] = q.text(4);
    v["enterpriseId"] = static_cast<Int64>(q.integer(5));
    v["parentId"] = static_cast<Int64>(q.integer(6));
    v["isParent"] = false;
    v["orgName"] = pathOf(departments, q.integer(6));
    return v;
}

// onlyUsers leaves out the departments and onlyDept leaves out the people; with both set, both
// lists come back empty.
CloudReply departmentUsers(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, department = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    bool onlyUsers = false, onlyDept = false, recursion = false;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "id", department, 0) ||
        !RouteArgs::boolean(body, "onlyUsers", onlyUsers, false) ||
        !RouteArgs::boolean(body, "onlyDept", onlyDept, false) ||
        !RouteArgs::boolean(body, "recursion", recursion, false))
        return Replies::badParameter("a department id and three flags are needed");
    // One guard covers the departments and the people, so a directory being planted cannot change
    // between the two queries.
    auto guard = ctx.store->read();
    const int64_t enterprise = enterpriseOf(ctx, me);
    const std::map<int64_t, Department> departments = departmentsOf(ctx, enterprise);
    // Department 0 is the enterprise itself and has no entry in the map, so it is let through
    // without a lookup.
    if (department != 0 && departments.count(department) == 0)
        return Replies::error(404, "NoSuchItem", "no such department");
    // The levels listed: the department itself, and with recursion every department below it.
    std::set<int64_t> levels{department};
    if (recursion) {
        // Repeats until a pass adds nothing, because a child can have a lower id than its parent.
        // From 0, with 2 under 7 and 7 under 0, the first pass adds 7, the second adds 2 and the
        // third ends the loop. A loop of parents ends too, since an id enters the set once.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& entry : departments)
                if (levels.count(entry.second.parentId) > 0 && levels.insert(entry.first).second) grew = true;
        }
    }
    Json::Value reply(Json::objectValue);
    // Both arrays are created up front, so a list that is left out appears as [] and not as a
    // missing key.
    reply["userLists"] = Json::Value(Json::arrayValue);
    reply["departmentLists"] = Json::Value(Json::arrayValue);
    // Lists the departments whose parent is among the levels: the direct children, or the whole
    // subtree with recursion. The requested department is skipped by id, as it could otherwise
    // list itself when it lies in a loop of parents.
    if (!onlyUsers) {
        for (const auto& entry : departments)
            if (entry.first != department && levels.count(entry.second.parentId) > 0)
                reply["departmentLists"].append(departmentJson(departments, entry.second));
    }
    if (!onlyDept) {
        // Reads everyone in the enterprise and filters by level here, which spares building an SQL
        // list of varying length.
        Statement q(ctx.store->db(),
                    (std::string(kUserColumns) + "WHERE u.enterpriseId = ? ORDER BY u.id").c_str());
        q.bind(1, enterprise);
        while (q.step())
            if (levels.count(q.integer(6)) > 0) reply["userLists"].append(userJson(departments, q));
    }
    return Replies::json(200, reply);
}

CloudReply enterpriseName(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    auto guard = ctx.store->read();
    Json::Value reply(Json::objectValue);
    // The name is made from the id, so enterprise 1 is called "Enterprise 1"; no stored name is
    // read.
    reply["name"] = "Enterprise " + std::to_string(enterpriseOf(ctx, me));
    return Replies::json(200, reply);
}

// Searches the whole enterprise whatever the department, matching the login name or the display
// name but not the email or mobile. The reply is a bare array, unlike the object departmentUsers
// returns.
CloudReply queryUsers(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string name;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "searchName", name))
        return Replies::badParameter("a search name is needed");
    auto guard = ctx.store->read();
    const int64_t enterprise = enterpriseOf(ctx, me);
    const std::map<int64_t, Department> departments = departmentsOf(ctx, enterprise);
    Json::Value list(Json::arrayValue);
    // An empty search name gives an empty list, not everyone.
    if (!name.empty()) {
        Statement q(ctx.store->db(),
                    (std::string(kUserColumns) + "WHERE u.enterpriseId = ? ORDER BY u.id").c_str());
        q.bind(1, enterprise);
        while (q.step()) {
            if (Memberships::contains(q.text(1), name) || Memberships::contains(q.text(2), name))
                list.append(userJson(departments, q));
        }
    }
    return Replies::json(200, list);
}

// {"enterpriseId" (default 1), "departments":[{"id","name","parentId"}], "people":[{"id","loginName",
// "name","mobile","email","department"}]}
CloudReply plantDirectory(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("body must be a JSON object");
    int64_t enterprise = 1;
    if (!RouteArgs::integer(body, "enterpriseId", enterprise, 1))
        return Replies::badParameter("bad enterpriseId");
    auto guard = ctx.store->lock();
    // The commit comes after both loops, so a bad entry returns before it is reached.
    Transaction tx(*ctx.store);
    // Either list may be absent: the lookup then yields a null value, over which the loop runs
    // zero times.
    for (const Json::Value& d : body["departments"]) {
        int64_t id = 0, parent = 0;
        std::string name;
        // The default of 0 makes a missing id fail the check, while a missing parentId puts the
        // department at the top.
        if (!RouteArgs::integer(d, "id", id, 0) || id <= 0 || !RouteArgs::integer(d, "parentId", parent, 0) ||
            !RouteArgs::text(d, "name", name))
            return Replies::badParameter("a department needs an id above 0, a parentId and a name");
        // Planting a known id again moves and renames the department, but it stays in the
        // enterprise it was first stored under.
        Statement ins(
            ctx.store->db(),
            "INSERT INTO departments(id, parentId, name, enterpriseId) VALUES(?,?,?,?) ON CONFLICT(id) DO "
            "UPDATE SET parentId = excluded.parentId, name = excluded.name");
        ins.bind(1, id).bind(2, parent).bind(3, name).bind(4, enterprise).run();
    }
    for (const Json::Value& p : body["people"]) {
        int64_t id = 0, department = 0;
        std::string login, name, mobile, email;
        if (!RouteArgs::integer(p, "id", id, 0) || id <= 0 ||
            !RouteArgs::integer(p, "department", department, 0))
            return Replies::badParameter("a person needs an id above 0");
        // Each text may be left out, but one that is present has to be a string.
        if ((p.isMember("loginName") && !RouteArgs::text(p, "loginName", login)) ||
            (p.isMember("name") && !RouteArgs::text(p, "name", name)) ||
            (p.isMember("mobile") && !RouteArgs::text(p, "mobile", mobile)) ||
            (p.isMember("email") && !RouteArgs::text(p, "email", email)))
            return Replies::badParameter("texts of a person are strings");
        // For a known person the texts above are checked but not stored; just the placement below
        // changes.
        if (!Memberships::userExists(ctx, id)) {
            // Person 42 planted without texts gets "person42" as login name, and as display name
            // too, since that falls back to the login.
            if (login.empty()) login = "person" + std::to_string(id);
            // No password hash matches an empty salt's "-": the account cannot sign in.
            Statement ins(
                ctx.store->db(),
                "INSERT INTO users(id, loginName, salt, passwordHash, name, email, mobile, enterpriseId, "
                "accountId, role) VALUES(?,?,'','-',?,?,?,?,1,'user')");
            ins.bind(1, id)
                .bind(2, login)
                .bind(3, name.empty() ? login : name)
                .bind(4, email)
                .bind(5, mobile);
            ins.bind(6, enterprise).run();
        }
        // A person has one department, so planting again moves them. A stored 0 reads the same as
        // having no row.
        Statement place(
            ctx.store->db(),
            "INSERT INTO departmentmembers(userId, departmentId) VALUES(?,?) ON CONFLICT(userId) DO "
            "UPDATE SET departmentId = excluded.departmentId");
        place.bind(1, id).bind(2, department).run();
    }
    tx.commit();
    return Replies::empty(200);
}

}  // namespace

// The three queries are POSTs but change nothing and take the store's read guard, hence
// addReading; planting takes the full lock.
void registerDirectoryRoutes(RouteTable& t) {
    const std::string uam = kUam;
    t.addReading("POST", uam + "/memberManager/queryDepartmentUsers", departmentUsers);
    t.addReading("POST", uam + "/memberManager/queryEnterpriseName", enterpriseName);
    t.addReading("POST", uam + "/memberManager/queryUsers", queryUsers);
    t.addControl("POST", std::string(kControl) + "/directory", plantDirectory);
}

}  // namespace testcloud
