// Account and session state: the sharing entry of the enterprise dictionary, the value-added
// services, account records, the login status of a device and the device switch, the event
// listen and the health page. Dictionary values, current devices and sync versions live in
// memory (a restart or reset forgets them).
#include <map>
#include <mutex>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

// The client's built-in defaults of its application key and health-page suffix settings.
const char kAppKey[] = "Qm8UxwD9hN3yOr1wPaPu8b==";
// Compared whole with the page part of the path in health, so another name, or only the part
// before the dot, gets a 404.
const char kHealthPage[] = "checkRealServerHealth.7e1c94a06b3f52d8e9a17c40b6d2f9e3";

// The state is shared by all requests, so a handler takes the mutex before it touches the maps. A
// missing entry has a meaning in each map: the dictionary answers "0", the next device to ask for
// its login status becomes the current one, and the sync version is 1.
struct SessionState {
    std::mutex mutex;
    std::map<int64_t, std::string> shareValue;     // account id -> dictionary value ("0" allows)
    std::map<int64_t, std::string> currentDevice;  // user id -> device serial
    std::map<int64_t, int64_t> syncVersion;        // user id -> version
};

// True once after each wipe of the store (a reset): the marker row goes with the other rows, so
// the state kept in memory here is dropped along with them.
bool storeWasWiped(CloudContext& ctx, const char* marker) {
    // The lock covers both the look and the insert. Without it two requests could both find the
    // marker missing after one reset, and the later one would drop state that had been set in
    // between.
    auto guard = ctx.store->lock();
    Statement q(ctx.store->db(), "SELECT value FROM counters WHERE name = ?");
    q.bind(1, std::string(marker));
    // Only the presence of the row counts; its value is not read. A new store has no marker
    // either, so the first call reports a wipe as well and clears maps that are still empty.
    if (q.step()) return false;
    Statement ins(ctx.store->db(), "INSERT INTO counters(name, value) VALUES(?, 0)");
    ins.bind(1, std::string(marker));
    ins.run();
    return true;
}

// Checks for a wipe on each call, so the first request after a reset finds empty maps without the
// reset having to know about them. The mutex is held here only while clearing; the caller locks it
// for its own reads and writes.
SessionState& state(CloudContext& ctx) {
    static SessionState s;
    if (storeWasWiped(ctx, "state:session")) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.shareValue.clear();
        s.currentDevice.clear();
        s.syncVersion.clear();
    }
    return s;
}

CloudReply enterpriseDict(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, account = 0, bodyAccount = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string key;
    // The account and the key are sent twice, in the path and in the body, and both pairs must
    // agree. Account 7 in the path with 8 in the body is refused, and so is a body whose key
    // differs from the one in the path.
    if (!RouteArgs::param(req, "accountId", account) || !Replies::parseObject(req.body, body) ||
        !RouteArgs::integer(body, "accountId", bodyAccount, -1) || !RouteArgs::text(body, "key", key) ||
        bodyAccount != account || key != req.params["key"]) {
        return Replies::badParameter("accountId and key must match the path");
    }
    Json::Value out(Json::arrayValue);
    std::lock_guard<std::mutex> lock(state(ctx).mutex);
    auto it = state(ctx).shareValue.find(account);
    Json::Value entry(Json::objectValue);
    entry["accountId"] = static_cast<Json::Int64>(account);
    entry["key"] = "shareSwitch";
    // An account that no control request has touched answers "0", which allows sharing. The reply
    // is a list with this one entry, and the entry is called shareSwitch whatever key was asked
    // for.
    entry["value"] = it == state(ctx).shareValue.end() ? "0" : it->second;
    out.append(entry);
    return Replies::json(200, out);
}

CloudReply valueAdded(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value out(Json::objectValue);
    // The answer is fixed: neither the body nor the account changes these flags. The mixed
    // spelling of the names is what goes over the wire, so it must stay as it is.
    out["packageOnlineCompressionable"] = true;
    out["PSD_CAD"] = false;
    out["fullSearchable"] = true;
    out["secretLevel"] = true;
    out["ONLINEEDIT"] = false;
    return Replies::json(200, out);
}

CloudReply account(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, id = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "userId", id)) return Replies::badParameter("bad user id");
    auto guard = ctx.store->lock();
    Statement q(ctx.store->db(),
                "SELECT loginName, name, email, accountId, enterpriseId, status FROM users WHERE id = ?");
    // Parameters are bound from 1, but the result columns below are read from 0 in the order of
    // the SELECT. A column added in the middle shifts the reads after it.
    q.bind(1, id);
    if (!q.step()) return Replies::error(404, "NoSuchUser", "no such user");
    Json::Value out(Json::objectValue);
    out["id"] = static_cast<Json::Int64>(id);
    out["loginName"] = q.text(0);
    out["name"] = q.text(1);
    out["email"] = q.text(2);
    out["accountId"] = static_cast<Json::Int64>(q.integer(3));
    out["enterpriseId"] = static_cast<Json::Int64>(q.integer(4));
    out["status"] = static_cast<Json::Int64>(q.integer(5));
    return Replies::json(200, out);
}

CloudReply loginStatus(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string name, domain;
    // loginName and domain only have to be present, the domain also non-empty. The session itself
    // is looked up by the user that the token check put in me.
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "loginName", name) ||
        !RouteArgs::text(body, "domain", domain) || domain.empty()) {
        return Replies::badParameter("loginName and domain are required");
    }
    const std::string device = req.header("x-device-sn");
    if (device.empty() || req.header("x-device-type").empty()) {
        return Replies::badParameter("the device is not identified");
    }
    std::lock_guard<std::mutex> lock(state(ctx).mutex);
    // The first device that asks holds the session until another one switches to itself.
    auto inserted = state(ctx).currentDevice.emplace(me, device);
    Json::Value out(Json::objectValue);
    // emplace leaves an existing entry alone, so the comparison is with the device that holds the
    // session. If A asks first it gets "login", and B then gets "kickedOut". After B has called
    // switchDevices the answers are the other way round.
    out["loginStatus"] = inserted.first->second == device ? "login" : "kickedOut";
    return Replies::json(200, out);
}

CloudReply switchDevices(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string mobile, language;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "mobile", mobile) ||
        !RouteArgs::text(body, "language", language)) {
        return Replies::badParameter("mobile and language are required");
    }
    const std::string device = req.header("x-device-sn");
    if (device.empty()) return Replies::badParameter("the device is not identified");
    {
        // The block gives the store lock back before the session mutex is taken. The handlers call
        // state(), which locks the store, while they hold that mutex; waiting for the mutex with
        // the store locked would be the opposite order and could deadlock.
        auto guard = ctx.store->lock();
        Statement q(ctx.store->db(), "SELECT mobile FROM users WHERE id = ?");
        q.bind(1, me);
        // An account without a stored number is refused outright. Otherwise an empty mobile in the
        // body would match it.
        if (!q.step() || q.text(0).empty() || q.text(0) != mobile) {
            return Replies::error(400, "MobileNotMatch", "the mobile number is not the account's");
        }
    }
    std::lock_guard<std::mutex> lock(state(ctx).mutex);
    // Overwrites the holder or creates the entry, so a switch also works when no device has asked
    // for its login status yet.
    state(ctx).currentDevice[me] = device;
    Json::Value out(Json::objectValue);
    out["sendResult"] = "success";
    return Replies::json(200, out);
}

CloudReply eventListen(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, asked = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    // The version sent must be a number but does not influence the answer. The reply comes at once
    // and carries the current version as plain text.
    if (!req.hasQuery("syncVersion") || !RouteArgs::parseInt64(req.query["syncVersion"], asked)) {
        return Replies::badParameter("syncVersion is required");
    }
    std::lock_guard<std::mutex> lock(state(ctx).mutex);
    auto it = state(ctx).syncVersion.find(me);
    const int64_t current = it == state(ctx).syncVersion.end() ? 1 : it->second;
    return Replies::text(200, std::to_string(current));
}

CloudReply health(CloudContext&, CloudRequest& req) {
    // The route takes whatever name stands in the path, so other pages have to be turned away
    // here. The name is checked before the key: a wrong page gives 404 even with the right key.
    if (req.params["page"] != kHealthPage) return Replies::error(404, "NotFound", "no such page");
    if (req.header("authorization") != kAppKey)
        return Replies::error(401, "Unauthorized", "the app key is wrong");
    return Replies::text(200, "ok");
}

// Control: {"accountId", "value"} sets the sharing entry of an account's dictionary.
CloudReply controlDict(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    int64_t account = 0;
    std::string value;
    // The fallback of -1 makes a missing accountId fail the same test as a negative one.
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "accountId", account, -1) ||
        !RouteArgs::text(body, "value", value) || account < 0) {
        return Replies::badParameter("accountId and value are required");
    }
    std::lock_guard<std::mutex> lock(state(ctx).mutex);
    state(ctx).shareValue[account] = value;
    return Replies::empty(200);
}

// Control: {"userId", "version"} sets the sync version that the event listen answers.
CloudReply controlSyncVersion(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    int64_t user = 0, version = 0;
    // Version 0 is accepted and differs from having no entry, which eventListen answers with 1. A
    // lower version than the present one may also be set.
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "userId", user, -1) ||
        !RouteArgs::integer(body, "version", version, -1) || user < 0 || version < 0) {
        return Replies::badParameter("userId and version are required");
    }
    std::lock_guard<std::mutex> lock(state(ctx).mutex);
    state(ctx).syncVersion[user] = version;
    return Replies::empty(200);
}

}  // namespace

// The two control routes at the end set what getEnterpriseDict and the event listen answer; the
// current device has no control route and changes only through loginStatus, switchDevices or a
// wipe.
void registerSessionRoutes(RouteTable& t) {
    const std::string uam(kUam), ufm(kUfm);
    t.add("POST", ufm + "/accounts/getEnterpriseDict/{accountId}/{key}", enterpriseDict);
    t.add("POST", uam + "/increamentService/check", valueAdded);
    t.add("GET", ufm + "/accounts/{userId}", account);
    t.add("POST", uam + "/loginStatus", loginStatus);
    t.add("POST", uam + "/users/switchDevices", switchDevices);
    t.add("GET", ufm + "/event/listen", eventListen);
    t.add("GET", "/{page}", health);
    t.addControl("POST", std::string(kControl) + "/dict", controlDict);
    t.addControl("POST", std::string(kControl) + "/syncversion", controlSyncVersion);
}

}  // namespace testcloud
