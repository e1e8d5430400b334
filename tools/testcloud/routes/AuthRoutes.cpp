// Sign-in with a password, token renewal and sign-out.
#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

CloudReply login(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    std::string name, password;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "loginName", name) ||
        !RouteArgs::text(body, "password", password) || name.empty() || password.empty()) {
        return Replies::badParameter("loginName and password are required");
    }
    // A wrong name and a wrong password get the same answer, so names cannot be probed.
    int64_t user = ctx.auth->checkPassword(name, password);
    if (user < 0) return Replies::error(403, "PasswordError", "wrong login name or password");
    return ctx.auth->signInReply(user, req);
}

CloudReply renew(CloudContext& ctx, CloudRequest& req) {
    std::string refresh = req.header("authorization");
    bool expired = false;
    int64_t user = ctx.auth->userOfToken(refresh, Auth::kRefresh, expired);
    if (user < 0) {
        return expired ? Replies::error(401, "TokenExpired", "the renewal token has expired")
                       : Replies::error(401, "InvalidToken", "the renewal token is not known");
    }
    // A renewal token serves once; the access token it came with runs out on its own.
    ctx.auth->revoke(refresh);
    return ctx.auth->signInReply(user, req);
}

CloudReply logout(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    ctx.auth->revokeFamily(req.header("authorization"));
    return Replies::empty(200);
}

}  // namespace

void registerAuthRoutes(RouteTable& t) {
    t.add("POST", std::string(kCloudApp) + "/login", login);
    t.add("PUT", std::string(kUam) + "/token", renew);
    t.add("DELETE", std::string(kUam) + "/token", logout);
}

}  // namespace testcloud
