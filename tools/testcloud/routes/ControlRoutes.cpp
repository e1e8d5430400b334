// The control API for tests: scripted replies, the request journal, the clock, pushed messages.
// Reset lives with the server itself, which owns everything it clears.
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/WebsocketHub.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

// Takes either {"scripts":[...]} or one bare script object as the whole body.
CloudReply addScripts(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("body must be a JSON object");
    // Without a "scripts" member the list starts as an empty array and the body itself becomes its
    // one element, so the loop below serves both forms.
    Json::Value list = body.isMember("scripts") ? body["scripts"] : Json::Value(Json::arrayValue);
    if (!body.isMember("scripts")) list.append(body);
    if (!list.isArray()) return Replies::badParameter("scripts must be an array");
    // Each script is parsed into this local list before one is registered: if the third of three
    // is bad, the first two are not added either.
    std::vector<ScriptedReplies::Script> scripts;
    for (const auto& item : list) {
        ScriptedReplies::Script s;
        std::string reason;
        if (!ScriptedReplies::fromJson(item, s, reason)) return Replies::badParameter(reason);
        scripts.push_back(s);
    }
    for (const auto& s : scripts) ctx.scripts.add(s);
    return Replies::empty(200);
}

CloudReply readJournal(CloudContext& ctx, CloudRequest& req) {
    int64_t after = 0;
    // A missing "after" leaves 0 as the starting point, while one that is present but not a number
    // is refused rather than read as 0.
    if (req.hasQuery("after") && !RouteArgs::parseInt64(req.query["after"], after)) {
        return Replies::badParameter("after must be a number");
    }
    Json::Value out(Json::objectValue);
    out["entries"] = ctx.journal.read(after);
    return Replies::json(200, out);
}

CloudReply moveClock(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    int64_t seconds = 0;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "advanceSeconds", seconds, 0) ||
        seconds < 0) {
        return Replies::badParameter("advanceSeconds must be a number of seconds, not negative");
    }
    // The offset is in milliseconds and adds up over calls: advancing by 60 and then by 30 seconds
    // moves it by 90000. Negative values were refused above, so this route does not turn the clock
    // back.
    ctx.clockOffsetMs += seconds * 1000;
    Json::Value out(Json::objectValue);
    out["now"] = static_cast<Json::Int64>(ctx.nowMs());
    return Replies::json(200, out);
}

CloudReply push(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    int64_t user = -1;
    // The default of -1 lets a missing userId fail the same test as a negative one.
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "userId", user, -1) || user < 0 ||
        !body.isMember("message")) {
        return Replies::badParameter("give userId and message");
    }
    // A string goes out as its bare text, so "hi" is sent without quotes; another kind of value,
    // such as {"a":1}, is sent as its JSON text.
    std::string message =
        body["message"].isString() ? body["message"].asString() : Replies::write(body["message"]);
    Json::Value out(Json::objectValue);
    out["delivered"] = static_cast<Json::UInt64>(ctx.hub->push(user, message));
    return Replies::json(200, out);
}

CloudReply startFaults(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("body must be a JSON object");
    // The body is read into fresh settings, so a refused request leaves the faults already in
    // force as they were.
    RandomFaults::Settings settings;
    std::string reason;
    if (!RandomFaults::fromJson(body, settings, reason)) return Replies::badParameter(reason);
    ctx.faults.start(settings);
    return Replies::empty(200);
}

}  // namespace

// The handlers keep nothing of their own: what a POST sets up sits in the context, where the
// DELETE on the same path clears or stops it.
void registerControlRoutes(RouteTable& t) {
    const std::string c = kControl;
    t.addControl("POST", c + "/script", addScripts);
    t.addControl("DELETE", c + "/script", [](CloudContext& ctx, CloudRequest&) {
        ctx.scripts.clear();
        return Replies::empty(200);
    });
    t.addControl("GET", c + "/journal", readJournal);
    t.addControl("DELETE", c + "/journal", [](CloudContext& ctx, CloudRequest&) {
        ctx.journal.clear();
        return Replies::empty(200);
    });
    t.addControl("POST", c + "/clock", moveClock);
    t.addControl("POST", c + "/faults", startFaults);
    t.addControl("DELETE", c + "/faults", [](CloudContext& ctx, CloudRequest&) {
        ctx.faults.stop();
        return Replies::empty(200);
    });
    t.addControl("GET", c + "/faults",
                 [](CloudContext& ctx, CloudRequest&) { return Replies::json(200, ctx.faults.state()); });
    t.addControl("POST", c + "/push", push);
    // Touches nothing in the context, so a test can use it to see that the server answers without
    // changing its state.
    t.addControl("GET", c + "/ping", [](CloudContext&, CloudRequest&) { return Replies::empty(200); });
}

}  // namespace testcloud
