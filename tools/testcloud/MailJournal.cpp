/*
 * Turns mails into rows of the mailjournal table and those rows back into JSON. The list and clear
 * calls take the store's guard themselves, while record runs under the one its caller already has.
 * Parameters are stored as JSON text in a single column and parsed again when listed.
 */
#include "tools/testcloud/MailJournal.h"

#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/Store.h"

namespace testcloud {

void MailJournal::record(CloudContext& ctx, int64_t sender, const std::string& type, const std::string& recipient,
                         const Json::Value& params) {
    Json::Value named(Json::objectValue);
    for (const Json::Value& p : params) {
        // The object test comes first because looking up a member by name in another kind of value
        // is an error. Of two entries with the same name the later wins, and a missing value is
        // kept as null.
        if (!p.isObject() || !p["name"].isString()) continue;
        named[p["name"].asString()] = p["value"];
    }
    Statement ins(ctx.store->db(),
                  "INSERT INTO mailjournal(sender, type, recipient, params, sentAt) VALUES(?, ?, ?, ?, ?)");
    ins.bind(1, sender).bind(2, type).bind(3, recipient).bind(4, Replies::write(named)).bind(5, ctx.nowMs()).run();
}

Json::Value MailJournal::list(CloudContext& ctx) {
    auto guard = ctx.store->read();
    Statement q(ctx.store->db(), "SELECT id, sender, type, recipient, params, sentAt FROM mailjournal ORDER BY id");
    Json::Value mails(Json::arrayValue);
    while (q.step()) {
        Json::Value m(Json::objectValue);
        m["id"] = static_cast<Json::Int64>(q.integer(0));
        m["sender"] = static_cast<Json::Int64>(q.integer(1));
        m["type"] = q.text(2);
        m["to"] = q.text(3);
        Json::Value params;
        // Text that does not parse as an object is listed as {}, so readers find an object here in
        // every case.
        m["params"] = Replies::parseObject(q.text(4), params) ? params : Json::Value(Json::objectValue);
        m["sentAt"] = static_cast<Json::Int64>(q.integer(5));
        mails.append(m);
    }
    Json::Value out(Json::objectValue);
    out["mails"] = mails;
    return out;
}

void MailJournal::clear(CloudContext& ctx) {
    auto guard = ctx.store->lock();
    Statement del(ctx.store->db(), "DELETE FROM mailjournal");
    del.run();
}

}  // namespace testcloud
