// Address discovery: the configured address answers where the uam and ufm services are.
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

CloudReply serverUrl(CloudContext& ctx, CloudRequest& req) {
    std::string type = req.query.count("type") ? req.query["type"] : std::string();
    if (type != "uam" && type != "ufm") return Replies::badParameter("type must be uam or ufm");
    // The client appends its own API path ("/api/v2") to what it gets here.
    Json::Value out(Json::objectValue);
    out["serverUrl"] = ctx.baseUrl + "/" + type;
    return Replies::json(200, out);
}

}  // namespace

void registerServerRoutes(RouteTable& t) { t.add("GET", std::string(kCloudApp) + "/serverurl", serverUrl); }

}  // namespace testcloud
