// The user's server messages on both service addresses (each keeps its own), the announcements,
// read states and deletion. Messages arise from other routes (a share tells its receivers) or are
// planted through the control API.
#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

// The filter of a list: "all" (or none) or one read state.
bool statusFilter(const Json::Value& body, std::string& filter) {
    // A missing or empty status means "all". The result is compared inside the SQL of
    // listMessages, where "all" switches the condition off, so no other word may pass.
    if (!body.isMember("status")) {
        filter = "all";
        return true;
    }
    if (!RouteArgs::text(body, "status", filter)) return false;
    if (filter.empty()) filter = "all";
    return filter == "all" || filter == "read" || filter == "unread";
}

// Reads the columns by their position in kMessageColumns, with q standing on a row. Reordering
// that SELECT means changing the numbers here.
Json::Value messageJson(const Statement& q) {
    Json::Value m(Json::objectValue);
    m["id"] = static_cast<Json::Int64>(q.integer(0));
    m["receiverId"] = static_cast<Json::Int64>(q.integer(1));
    m["providerId"] = static_cast<Json::Int64>(q.integer(2));
    m["providerUsername"] = q.text(8);
    m["providerName"] = q.text(9);
    m["appId"] = "cloud";
    m["type"] = q.text(3);
    m["status"] = q.text(4);
    m["createdAt"] = static_cast<Json::Int64>(q.integer(5));
    m["expiredAt"] = static_cast<Json::Int64>(q.integer(6));
    Json::Value params;
    // Params are stored as text. If it does not parse as an object, the client gets an empty one,
    // so the field keeps its type.
    if (!Replies::parseObject(q.text(7), params)) params = Json::Value(Json::objectValue);
    m["params"] = params;
    return m;
}

// The LEFT JOIN keeps messages whose provider has no row in users; COALESCE then gives empty names
// in place of NULL.
const char kMessageColumns[] =
    "SELECT m.id, m.receiverId, m.providerId, m.type, m.status, m.createdAt, m.expiredAt, m.params, "
    "COALESCE(u.loginName, ''), COALESCE(u.name, '') FROM messages m LEFT JOIN users u ON u.id = "
    "m.providerId ";

// Lists one page of the user's messages on one service: by offset with a total, or from a start id.
CloudReply listMessages(CloudContext& ctx, CloudRequest& req, const std::string& service, bool byStartId) {
    // from holds either the start id or the offset, depending on byStartId. The two modes share
    // the checks and the filter and differ in the final clauses of the SQL.
    int64_t me = 0, from = 0, limit = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string filter;
    if (!Replies::parseObject(req.body, body) || !statusFilter(body, filter) ||
        !RouteArgs::integer(body, byStartId ? "startId" : "offset", from, 0) ||
        !RouteArgs::integer(body, "limit", limit, 100) || from < 0 || limit < 0)
        return Replies::badParameter("a status, a start and a limit are needed");
    // A limit that is too large is lowered without an error, unlike a negative one, so a client
    // may get fewer messages than it asked for.
    if (limit > ctx.settings.maxListLimit) limit = ctx.settings.maxListLimit;
    auto guard = ctx.store->lock();
    // Numbered parameters let ?3 appear twice with a single bind. An expiredAt of 0 means that the
    // message does not expire; otherwise it is listed only while expiredAt is later than now, so
    // 1000 is gone when the clock reads 1000.
    const std::string where =
        "WHERE m.receiverId = ?1 AND m.service = ?2 AND (?3 = 'all' OR m.status = ?3) AND (m.expiredAt = 0 "
        "OR "
        "m.expiredAt > ?4) ";
    // "?5 = ?5" is true for the bound 0 and keeps a fifth parameter in the statement, so the same
    // chain of binds fits both modes. The offset does not narrow the total, but a start id does.
    Statement count(ctx.store->db(), ("SELECT COUNT(*) FROM messages m " + where +
                                      (byStartId ? "AND m.id >= ?5" : "AND ?5 = ?5"))
                                         .c_str());
    count.bind(1, me).bind(2, service).bind(3, filter).bind(4, ctx.nowMs()).bind(5, byStartId ? from : 0);
    count.step();
    // Here ?5 is the first id wanted or the number of rows to skip. With ids 4, 7 and 9 and a
    // limit of 1, start id 7 gives message 7 with a total of 2, while offset 1 gives the same
    // message with a total of 3. Ordering by id keeps the pages from overlapping.
    const std::string page =
        byStartId ? "AND m.id >= ?5 ORDER BY m.id LIMIT ?6" : "ORDER BY m.id LIMIT ?6 OFFSET ?5";
    Statement q(ctx.store->db(), (std::string(kMessageColumns) + where + page).c_str());
    q.bind(1, me).bind(2, service).bind(3, filter).bind(4, ctx.nowMs()).bind(5, from).bind(6, limit);
    Json::Value out(Json::objectValue);
    out["totalCount"] = static_cast<Json::Int64>(count.integer(0));
    out["messages"] = Json::Value(Json::arrayValue);
    while (q.step()) out["messages"].append(messageJson(q));
    return Replies::json(200, out);
}

// Announcements have no receiver, so me serves only the sign-in check and signed-in users all get
// the same list.
CloudReply listAnnouncements(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, offset = 0, limit = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "offset", offset, 0) ||
        !RouteArgs::integer(body, "limit", limit, 100) || offset < 0 || limit < 0)
        return Replies::badParameter("an offset and a limit are needed");
    if (limit > ctx.settings.maxListLimit) limit = ctx.settings.maxListLimit;
    auto guard = ctx.store->lock();
    Statement count(ctx.store->db(), "SELECT COUNT(*) FROM announcements");
    count.step();
    Statement q(ctx.store->db(),
                "SELECT id, title, content, createdAt FROM announcements ORDER BY id LIMIT ? OFFSET ?");
    // These placeholders are filled in the order of the SQL text, so the limit comes before the
    // offset.
    q.bind(1, limit).bind(2, offset);
    Json::Value out(Json::objectValue);
    out["totalCount"] = static_cast<Json::Int64>(count.integer(0));
    out["announcements"] = Json::Value(Json::arrayValue);
    while (q.step()) {
        Json::Value a(Json::objectValue);
        a["id"] = static_cast<Json::Int64>(q.integer(0));
        a["title"] = q.text(1);
        a["content"] = q.text(2);
        a["createdAt"] = static_cast<Json::Int64>(q.integer(3));
        out["announcements"].append(a);
    }
    return Replies::json(200, out);
}

CloudReply setState(CloudContext& ctx, CloudRequest& req, const std::string& service) {
    int64_t me = 0, id = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "msgId", id)) return Replies::badParameter("the message id is a number");
    Json::Value body;
    std::string status;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "status", status) ||
        (status != "read" && status != "unread"))
        return Replies::badParameter("the status is read or unread");
    auto guard = ctx.store->lock();
    // The receiver and the service are part of the condition, so someone else's message, or one of
    // the other service, matches no row and is answered like a missing one.
    Statement up(ctx.store->db(),
                 "UPDATE messages SET status = ? WHERE id = ? AND receiverId = ? AND service = ?");
    up.bind(1, status).bind(2, id).bind(3, me).bind(4, service).run();
    // Read while the guard is still held, so no other holder of the store lock can run a statement
    // between the update and this count.
    if (ctx.store->lastChanges() == 0) return Replies::error(404, "NoSuchItem", "no such message");
    return Replies::empty(200);
}

// The service is fixed in the SQL because deletion is registered for this one address only; a
// second address would need it as an argument, as setState has.
CloudReply removeMessage(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, id = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "msgId", id)) return Replies::badParameter("the message id is a number");
    auto guard = ctx.store->lock();
    Statement del(ctx.store->db(),
                  "DELETE FROM messages WHERE id = ? AND receiverId = ? AND service = 'ufm'");
    del.bind(1, id).bind(2, me).run();
    if (ctx.store->lastChanges() == 0) return Replies::error(404, "NoSuchItem", "no such message");
    return Replies::empty(200);
}

// Control: plants one message {"userId", "service" ("ufm" or "uam"), "type", "status", "providerId",
// "expiredAt", "params"} or one announcement {"announcement": {"title", "content"}}; answers the id.
CloudReply plantMessage(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("the body is not a JSON object");
    // Held until the return, since the id of the new row is read from the connection at the end.
    auto guard = ctx.store->lock();
    Json::Value out(Json::objectValue);
    // An "announcement" key decides the branch; message fields beside it are ignored.
    if (body.isMember("announcement")) {
        const Json::Value& a = body["announcement"];
        std::string title, content;
        if (!a.isObject() || !RouteArgs::text(a, "title", title) || !RouteArgs::text(a, "content", content))
            return Replies::badParameter("an announcement has a title and a content");
        Statement ins(ctx.store->db(),
                      "INSERT INTO announcements(title, content, createdAt) VALUES(?, ?, ?)");
        ins.bind(1, title).bind(2, content).bind(3, ctx.nowMs()).run();
    } else {
        int64_t user = 0, provider = 0, expiredAt = 0;
        // These defaults survive because each text is read only if its key is present. The service
        // and the status are checked against fixed words, while the type is taken as given.
        std::string service = "ufm", type = "system", status = "unread";
        if (!RouteArgs::integer(body, "userId", user, 0) ||
            !RouteArgs::integer(body, "providerId", provider, 0) ||
            !RouteArgs::integer(body, "expiredAt", expiredAt, 0) ||
            (body.isMember("service") && !RouteArgs::text(body, "service", service)) ||
            (body.isMember("type") && !RouteArgs::text(body, "type", type)) ||
            (body.isMember("status") && !RouteArgs::text(body, "status", status)) ||
            (service != "ufm" && service != "uam") || (status != "read" && status != "unread"))
            return Replies::badParameter("userId, service, type and status");
        // Anything but an object is stored as an empty object, in line with what messageJson
        // returns.
        const Json::Value params =
            body["params"].isObject() ? body["params"] : Json::Value(Json::objectValue);
        Statement ins(
            ctx.store->db(),
            "INSERT INTO messages(receiverId, service, providerId, type, status, createdAt, expiredAt, "
            "params) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        ins.bind(1, user)
            .bind(2, service)
            .bind(3, provider)
            .bind(4, type)
            .bind(5, status)
            .bind(6, ctx.nowMs());
        ins.bind(7, expiredAt).bind(8, Replies::write(params)).run();
    }
    // Gives the row id of the connection's latest insert, whichever branch made it. Messages and
    // announcements are separate tables, so the same number can occur in both.
    out["id"] = static_cast<Json::Int64>(sqlite3_last_insert_rowid(ctx.store->db()));
    return Replies::json(200, out);
}

}  // namespace

// Two paths differ by one letter: "message/items" pages by start id and "messages/items" by
// offset. The service name passed to each handler must match the address, because it selects which
// messages are visible.
void registerMessageListRoutes(RouteTable& t) {
    const std::string ufm = kUfm, uam = kUam;
    t.add("POST", ufm + "/message/items",
          [](CloudContext& ctx, CloudRequest& req) { return listMessages(ctx, req, "ufm", true); });
    t.add("POST", ufm + "/messages/items",
          [](CloudContext& ctx, CloudRequest& req) { return listMessages(ctx, req, "ufm", false); });
    t.add("POST", uam + "/messages/items",
          [](CloudContext& ctx, CloudRequest& req) { return listMessages(ctx, req, "uam", false); });
    t.add("POST", uam + "/announcements/items", listAnnouncements);
    t.add("PUT", ufm + "/messages/{msgId}",
          [](CloudContext& ctx, CloudRequest& req) { return setState(ctx, req, "ufm"); });
    t.add("PUT", uam + "/messages/{msgId}",
          [](CloudContext& ctx, CloudRequest& req) { return setState(ctx, req, "uam"); });
    t.add("DELETE", ufm + "/messages/{msgId}", removeMessage);
    t.addControl("POST", std::string(kControl) + "/messages", plantMessage);
}

}  // namespace testcloud
