// The address of the push channel; the messages themselves come through the control API.
#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/WebsocketHub.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

CloudReply listener(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    std::string base = ctx.baseUrl;
    base.replace(0, base.find(':'), base.compare(0, 5, "https") == 0 ? "wss" : "ws");
    Json::Value out(Json::objectValue);
    out["url"] = base + "/ws/" + ctx.hub->keyFor(me);
    return Replies::json(200, out);
}

}  // namespace

void registerMessageRoutes(RouteTable& t) {
    t.add("GET", std::string(kUfm) + "/messages/listener", listener);
}

}  // namespace testcloud
