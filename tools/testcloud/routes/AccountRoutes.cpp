// The signed-in user's own account record.
#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Nodes.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

// The id in the path is compared with the signed-in user before the store is touched, so asking
// for another account gets the same refusal whether or not that account exists.
CloudReply userInfo(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, id = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "userId", id)) return Replies::badParameter("bad user id");
    if (id != me) return Replies::forbidden("only the own account can be read");
    // Held until the reply is built, so the user row and the totals that Nodes works out below are
    // read under one lock.
    auto guard = ctx.store->lock();
    // The calls on q below address these columns by position, loginName at 0 up to personalSpace
    // at 9; a column put in the middle shifts each number after it.
    Statement q(
        ctx.store->db(),
        "SELECT loginName, name, email, mobile, description, spaceQuota, status, regionId, maxVersions, personalSpace"
        " FROM users WHERE id = ?");
    q.bind(1, id);
    if (!q.step()) return Replies::error(404, "NoSuchUser", "no such user");
    Nodes nodes(*ctx.store);
    Json::Value out(Json::objectValue);
    out["cloudUserId"] = static_cast<Json::Int64>(id);
    out["loginName"] = q.text(0);
    out["name"] = q.text(1);
    out["email"] = q.text(2);
    out["emailState"] = 0;
    out["mobile"] = q.text(3);
    out["description"] = q.text(4);
    out["spaceQuota"] = static_cast<Json::Int64>(q.integer(5));
    out["status"] = static_cast<Json::Int64>(q.integer(6));
    out["regionId"] = static_cast<Json::Int64>(q.integer(7));
    out["maxVersions"] = static_cast<Json::Int64>(q.integer(8));
    // Usage and file count are not taken from the users row; Nodes derives them from the owner's
    // id.
    out["spaceUsed"] = static_cast<Json::Int64>(nodes.spaceUsed(id));
    out["fileCount"] = static_cast<Json::Int64>(nodes.fileCount(id));
    out["perSpaceSwitch"] = static_cast<Json::Int64>(q.integer(9));
    return Replies::json(200, out);
}

}  // namespace

// Both prefixes lead to the same handler, so their answers have to stay identical.
void registerAccountRoutes(RouteTable& t) {
    t.add("GET", std::string(kUam) + "/users/{userId}", userInfo);
    t.add("GET", std::string(kUfm) + "/users/{userId}", userInfo);
}

}  // namespace testcloud
