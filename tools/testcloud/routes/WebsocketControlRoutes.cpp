// Control of the push channel for tests: many messages in one request (in order), the state of a
// user's connections (how many are open, the newest one's id, how many pings they sent) and server-side drops, either
// a clean close handshake or an abrupt reset of the socket.
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/WebsocketHub.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

bool readUser(const Json::Value& body, int64_t& user) {
    return RouteArgs::integer(body, "userId", user, -1) && user >= 0;
}

// {"userId":N,"messages":[...]}: each element is sent as one frame, texts as they are and other
// values as JSON. "delivered" counts the messages that reached at least one connection.
CloudReply pushMany(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    int64_t user = -1;
    if (!Replies::parseObject(req.body, body) || !readUser(body, user) || !body["messages"].isArray()) {
        return Replies::badParameter("give userId and an array of messages");
    }
    uint64_t delivered = 0;
    for (const Json::Value& m : body["messages"]) {
        const std::string message = m.isString() ? m.asString() : Replies::write(m);
        delivered += ctx.hub->push(user, message) > 0 ? 1 : 0;
    }
    Json::Value out(Json::objectValue);
    out["delivered"] = static_cast<Json::UInt64>(delivered);
    return Replies::json(200, out);
}

CloudReply state(CloudContext& ctx, CloudRequest& req) {
    int64_t user = -1;
    if (!req.hasQuery("userId") || !RouteArgs::parseInt64(req.query["userId"], user) || user < 0) {
        return Replies::badParameter("give userId");
    }
    Json::Value out(Json::objectValue);
    out["connections"] = static_cast<Json::UInt64>(ctx.hub->connections(user));
    out["pings"] = static_cast<Json::UInt64>(ctx.hub->pings(user));
    out["newest"] = static_cast<Json::Int64>(ctx.hub->newest(user));
    return Replies::json(200, out);
}

// {"userId":N,"abrupt":bool}: ends the user's open connections; "dropped" is their number.
CloudReply drop(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    int64_t user = -1;
    bool abrupt = false;
    if (!Replies::parseObject(req.body, body) || !readUser(body, user) ||
        !RouteArgs::boolean(body, "abrupt", abrupt, false)) {
        return Replies::badParameter("give userId and optionally abrupt");
    }
    Json::Value out(Json::objectValue);
    out["dropped"] = static_cast<Json::UInt64>(ctx.hub->drop(user, abrupt));
    return Replies::json(200, out);
}

}  // namespace

void registerWebsocketControlRoutes(RouteTable& t) {
    const std::string c = std::string(kControl) + "/websocket";
    t.addControl("POST", c + "/push", pushMany);
    t.addControl("GET", c, state);
    t.addControl("POST", c + "/drop", drop);
}

}  // namespace testcloud
