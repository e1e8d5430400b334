// What the transfer tests read back besides the journal: the open uploads (their address key,
// part key and name, with the parts held) and the download addresses handed out (the content they
// read), so that journal entries of content requests can be tied to the file they move; and the
// journal's body limit, so that a long run of large parts keeps its entries instead of its bytes.
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/Store.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

CloudReply listUploads(CloudContext& ctx, CloudRequest&) {
    Json::Value list(Json::arrayValue);
    auto guard = ctx.store->lock();
    Statement q(ctx.store->db(), "SELECT urlKey, partKey, name, parent, fileId, size FROM uploads");
    while (q.step()) {
        Json::Value u(Json::objectValue);
        u["urlKey"] = q.text(0);
        u["partKey"] = q.text(1);
        u["name"] = q.text(2);
        u["parent"] = static_cast<Json::Int64>(q.integer(3));
        u["fileId"] = static_cast<Json::Int64>(q.integer(4));
        u["size"] = static_cast<Json::Int64>(q.integer(5));
        Json::Value parts(Json::arrayValue);
        Statement p(ctx.store->db(), "SELECT partId FROM parts WHERE partKey = ? ORDER BY partId");
        p.bind(1, q.text(1));
        while (p.step()) parts.append(static_cast<Json::Int64>(p.integer(0)));
        u["parts"] = parts;
        list.append(u);
    }
    Json::Value out(Json::objectValue);
    out["uploads"] = list;
    return Replies::json(200, out);
}

CloudReply listDownloads(CloudContext& ctx, CloudRequest&) {
    Json::Value list(Json::arrayValue);
    auto guard = ctx.store->lock();
    Statement q(ctx.store->db(), "SELECT urlKey, sha1, size FROM downloads");
    while (q.step()) {
        Json::Value d(Json::objectValue);
        d["urlKey"] = q.text(0);
        d["sha1"] = q.text(1);
        d["size"] = static_cast<Json::Int64>(q.integer(2));
        list.append(d);
    }
    Json::Value out(Json::objectValue);
    out["downloads"] = list;
    return Replies::json(200, out);
}

CloudReply setJournalBodies(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    int64_t limit = -1;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "maxBody", limit, -1) || limit < 0 ||
        limit > static_cast<int64_t>(RequestJournal::kMaxBody)) {
        return Replies::badParameter("maxBody must be a number of bytes up to the journal's own limit");
    }
    ctx.journal.setBodyLimit(static_cast<size_t>(limit));
    return Replies::empty(200);
}

}  // namespace

void registerTransferLedgerRoutes(RouteTable& t) {
    const std::string c = kControl;
    t.addControl("GET", c + "/uploads", listUploads);
    t.addControl("GET", c + "/downloads", listDownloads);
    t.addControl("PUT", c + "/journal/bodies", setJournalBodies);
}

}  // namespace testcloud
