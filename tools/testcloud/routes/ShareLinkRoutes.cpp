// Share links: links of one or several nodes with an access code, a validity window, a role and
// bound identities; their lists, link mails, the node behind a link and the approval flows a link
// may need. Only those with write access to a node manage its links; a visitor reaches the node
// through the link's code and, when the link has one, its access code.
#include <set>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/MailJournal.h"
#include "tools/testcloud/Nodes.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/Rights.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

// The roles applySettings accepts, compared exactly and with case. An empty role in a body is not
// looked up here; it means that the role stays as it is.
const char* const kLinkRoles[] = {"viewer", "previewer", "downloader", "uploader", "uploadAndView", "editor"};
// The empty mode is a valid choice, so a client can clear the mode again. Of the others only
// "random" has an effect of its own in this code: applySettings then fills in an access code that
// is still empty.
const char* const kAccessCodeModes[] = {"", "static", "random", "mail", "phone"};

// The array is taken by reference so that its size is deduced. A value added to one of the lists
// above is accepted without any other change.
template <size_t N>
bool oneOf(const std::string& value, const char* const (&set)[N]) {
    for (const char* s : set) {
        if (value == s) return true;
    }
    return false;
}

// One row of the links table. A link may cover several nodes: nodeId holds just the first of them,
// while linknodes lists them all. The times are on the clock of ctx.nowMs(), and 0 in effectiveAt,
// expireAt or downLoadTimes means that there is no limit.
struct Link {
    std::string code;
    int64_t ownerId = 0, nodeId = 0;
    std::string accessCode, accessCodeMode, role = "viewer";
    int64_t effectiveAt = 0, expireAt = 0, createdAt = 0, modifiedAt = 0, createdBy = 0, modifiedBy = 0;
    int64_t downLoadTimes = 0;
    // Starts as an empty list and not as null, so a link without identities is stored and answered
    // as [].
    Json::Value identities = Json::Value(Json::arrayValue);
    std::string flowNo;
};

// readLink reads these columns by position, so a change here needs the same change there. The text
// ends in a space because the callers append their WHERE clause directly.
const char kLinkColumns[] =
    "SELECT code, ownerId, nodeId, accessCode, accessCodeMode, role, effectiveAt, expireAt, createdAt, "
    "modifiedAt, createdBy, modifiedBy, downLoadTimes, identities, flowNo FROM links ";

Link readLink(const Statement& q) {
    Link l;
    l.code = q.text(0);
    l.ownerId = q.integer(1);
    l.nodeId = q.integer(2);
    l.accessCode = q.text(3);
    l.accessCodeMode = q.text(4);
    l.role = q.text(5);
    l.effectiveAt = q.integer(6);
    l.expireAt = q.integer(7);
    l.createdAt = q.integer(8);
    l.modifiedAt = q.integer(9);
    l.createdBy = q.integer(10);
    l.modifiedBy = q.integer(11);
    l.downLoadTimes = q.integer(12);
    Json::Value ids;
    // parseObject wants an object but the column holds a list, so the list is wrapped first:
    // [{"identity":"a"}] becomes {"v":[{"identity":"a"}]}. An empty column gives {"v":}, which
    // does not parse, and the link keeps its empty list.
    if (Replies::parseObject("{\"v\":" + q.text(13) + "}", ids)) l.identities = ids["v"];
    l.flowNo = q.text(14);
    return l;
}

// The path must match the "/p/{code}" route that openLink serves. mailLink compares a client's
// linkUrl with this text as a whole, so another form here also changes which addresses it accepts.
std::string linkUrl(CloudContext& ctx, const std::string& code) { return ctx.baseUrl + "/p/" + code; }

// forOwner: the access code goes only to those who manage the link, never to a visitor.
Json::Value linkJson(CloudContext& ctx, const Link& l, bool forOwner) {
    // Stays empty when the creator's row is no longer there; the link is still shown. The caller
    // must hold the store lock for this lookup.
    std::string creator;
    {
        Statement q(ctx.store->db(), "SELECT name FROM users WHERE id = ?");
        q.bind(1, l.createdBy);
        if (q.step()) creator = q.text(0);
    }
    Json::Value e(Json::objectValue);
    // The code serves as the link's id, and it is what clients send back as linkCode. The node id
    // goes out under two names, iNodeId and nodeId, with the same value.
    e["id"] = l.code;
    e["iNodeId"] = static_cast<Json::Int64>(l.nodeId);
    e["nodeId"] = static_cast<Json::Int64>(l.nodeId);
    e["ownedBy"] = static_cast<Json::Int64>(l.ownerId);
    e["url"] = linkUrl(ctx, l.code);
    if (forOwner) e["plainAccessCode"] = l.accessCode;
    e["accessCodeMode"] = l.accessCodeMode;
    e["effectiveAt"] = static_cast<Json::Int64>(l.effectiveAt);
    e["expireAt"] = static_cast<Json::Int64>(l.expireAt);
    e["createdAt"] = static_cast<Json::Int64>(l.createdAt);
    e["modifiedAt"] = static_cast<Json::Int64>(l.modifiedAt);
    e["createdBy"] = static_cast<Json::Int64>(l.createdBy);
    e["modifiedBy"] = static_cast<Json::Int64>(l.modifiedBy);
    e["creator"] = creator;
    e["role"] = l.role;
    e["downLoadTimes"] = static_cast<Json::Int64>(l.downLoadTimes);
    // This value and approval_status are constants of the reply; neither has a column in the links
    // table.
    e["downLoadRealTimes"] = 0;
    e["approval_no"] = l.flowNo;
    e["approval_status"] = 0;
    e["identities"] = l.identities;
    return e;
}

// Applies the settings a body carries; a time of 0 or less means "not limited".
std::optional<CloudReply> applySettings(CloudContext& ctx, const Json::Value& body, Link& l) {
    // The present values are the fallbacks, so a PUT that leaves a field out keeps it. For a new
    // link they are the defaults of Link, where 0 means no limit.
    int64_t effective = l.effectiveAt, expire = l.expireAt, times = l.downLoadTimes;
    if (!RouteArgs::integer(body, "effectiveAt", effective, l.effectiveAt) ||
        !RouteArgs::integer(body, "expireAt", expire, l.expireAt) ||
        !RouteArgs::integer(body, "downLoadTimes", times, l.downLoadTimes))
        return Replies::badParameter("times are numbers");
    // From here on texts are written straight into l, so a refusal further down leaves it half
    // changed. Callers therefore pass their own copy and write to the store only after this method
    // has returned nullopt.
    if (body.isMember("plainAccessCode") && !RouteArgs::text(body, "plainAccessCode", l.accessCode))
        return Replies::badParameter("the access code is a text");
    if (body.isMember("accessCodeMode") && (!RouteArgs::text(body, "accessCodeMode", l.accessCodeMode) ||
                                            !oneOf(l.accessCodeMode, kAccessCodeModes)))
        return Replies::badParameter("unknown access-code mode");
    if (body.isMember("role")) {
        std::string role;
        if (!RouteArgs::text(body, "role", role)) return Replies::badParameter("the role is a text");
        // An empty role counts as not given: a new link stays "viewer" and an existing one keeps
        // its role.
        if (!role.empty()) {
            if (!oneOf(role, kLinkRoles)) return Replies::badParameter("unknown link role");
            l.role = role;
        }
    }
    if (body.isMember("flowNo") && !RouteArgs::text(body, "flowNo", l.flowNo))
        return Replies::badParameter("the flow number is a text");
    // A list in the body replaces the stored one completely, and an empty list clears it. Only the
    // identity text of each entry is kept; other members are dropped, so they do not come back in
    // later replies.
    if (body.isMember("identities")) {
        const Json::Value& ids = body["identities"];
        if (!ids.isArray()) return Replies::badParameter("identities are a list");
        Json::Value kept(Json::arrayValue);
        for (const Json::Value& id : ids) {
            if (!id.isObject() || !id["identity"].isString())
                return Replies::badParameter("an identity is a text");
            Json::Value e(Json::objectValue);
            e["identity"] = id["identity"].asString();
            kept.append(e);
        }
        l.identities = kept;
    }
    // Negative times are stored as 0, so the rest of the code has to test for one "no limit" value
    // only.
    l.effectiveAt = effective > 0 ? effective : 0;
    l.expireAt = expire > 0 ? expire : 0;
    l.downLoadTimes = times > 0 ? times : 0;
    // With effectiveAt 2000 an expireAt of 1500 or 2000 is refused, and so is any end that has
    // already passed. Kept values are tested too: changing just the role of an expired link fails
    // unless the body also brings a later expireAt, or 0 to lift the limit.
    if (l.expireAt != 0 && (l.expireAt <= l.effectiveAt || l.expireAt <= ctx.nowMs()))
        return Replies::badParameter("the link would end before it starts");
    // A random code that the client left empty is made here.
    if (l.accessCodeMode == "random" && l.accessCode.empty()) l.accessCode = Auth::randomHex(3);
    return std::nullopt;
}

// The node list must include l.nodeId, because linksOf searches linknodes and not the nodeId
// column. The caller opens the transaction that holds the two kinds of rows together.
void saveLink(CloudContext& ctx, const Link& l, const std::vector<int64_t>& nodes) {
    Statement up(
        ctx.store->db(),
        "INSERT OR REPLACE INTO links(code, ownerId, nodeId, accessCode, accessCodeMode, role, effectiveAt, "
        "expireAt, createdAt, modifiedAt, createdBy, modifiedBy, downLoadTimes, identities, flowNo, seq) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    up.bind(1, l.code).bind(2, l.ownerId).bind(3, l.nodeId).bind(4, l.accessCode).bind(5, l.accessCodeMode);
    up.bind(6, l.role).bind(7, l.effectiveAt).bind(8, l.expireAt).bind(9, l.createdAt).bind(10, l.modifiedAt);
    up.bind(11, l.createdBy)
        .bind(12, l.modifiedBy)
        .bind(13, l.downLoadTimes)
        .bind(14, Replies::write(l.identities));
    // seq grows with each save and gives linksOf its order. Saving an existing code again through
    // this method would replace its row and move the link to the end of the list.
    up.bind(15, l.flowNo).bind(16, ctx.store->nextId("linkSeq")).run();
    for (int64_t node : nodes) {
        Statement ln(ctx.store->db(),
                     "INSERT OR IGNORE INTO linknodes(code, ownerId, nodeId) VALUES(?, ?, ?)");
        ln.bind(1, l.code).bind(2, l.ownerId).bind(3, node).run();
    }
}

// The links that cover a node, oldest first.
std::vector<Link> linksOf(CloudContext& ctx, int64_t owner, int64_t node) {
    // The search goes through linknodes, so a link made for the nodes 5, 7 and 9 is also found
    // from 7, although its own row says nodeId 5. The order by seq decides which link namedLink
    // takes when no code is given.
    Statement q(ctx.store->db(),
                (std::string(kLinkColumns) +
                 "WHERE code IN (SELECT code FROM linknodes WHERE ownerId = ? AND nodeId = ?) "
                 "ORDER BY seq")
                    .c_str());
    q.bind(1, owner).bind(2, node);
    std::vector<Link> out;
    while (q.step()) out.push_back(readLink(q));
    return out;
}

// The node of the path after the token check and a write right on it.
std::optional<CloudReply> managedNode(CloudContext& ctx, CloudRequest& req, int64_t& me, int64_t& owner,
                                      Node& node) {
    // The checks run from the token through the ids and the node to the write right, and the first
    // one that fails gives the answer. The outputs me, owner and node may be used only when
    // nullopt comes back. The callers lock the store beforehand, so the node and the right still
    // hold when they go on to the links.
    if (auto refusal = ctx.auth->requireUser(req, me)) return refusal;
    int64_t nodeId = 0;
    if (!RouteArgs::param(req, "ownerId", owner) || !RouteArgs::param(req, "nodeId", nodeId))
        return Replies::badParameter("ids are numbers");
    if (nodeId == 0 || !Nodes(*ctx.store).get(owner, nodeId, node))
        return Replies::error(404, "NoSuchItem", "no such node");
    return ctx.rights->require(me, owner, nodeId, Rights::kWrite);
}

// The link the query names, or the node's first link without a code.
std::optional<CloudReply> namedLink(CloudContext& ctx, CloudRequest& req, int64_t owner, int64_t node,
                                    Link& out) {
    const std::vector<Link> links = linksOf(ctx, owner, node);
    // A missing linkCode reads as an empty string, so leaving it out and sending it empty mean the
    // same.
    const std::string code = req.query["linkCode"];
    for (const Link& l : links) {
        // The code is compared only with links that cover this node. The code of a link elsewhere
        // gives 404, which keeps the right checked in managedNode tied to the link that is
        // returned.
        if (code.empty() || l.code == code) {
            out = l;
            return std::nullopt;
        }
    }
    return Replies::error(404, "NoSuchLink", "no such link");
}

CloudReply getLink(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0;
    Node node;
    // Locked before the checks and held to the end, so the right, the link and the creator's name
    // in the reply belong to one state of the store.
    auto guard = ctx.store->lock();
    if (auto refusal = managedNode(ctx, req, me, owner, node)) return *refusal;
    Link l;
    if (auto refusal = namedLink(ctx, req, owner, node.id, l)) return *refusal;
    return Replies::json(200, linkJson(ctx, l, true));
}

// Makes one link that covers all the given nodes. The caller must hold the store lock, have
// checked the write right on each node and pass at least one, since front() of an empty vector is
// undefined.
CloudReply createLinks(CloudContext& ctx, CloudRequest& req, int64_t me, int64_t owner,
                       const std::vector<int64_t>& nodes) {
    Json::Value body;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("the body is not a JSON object");
    if (body.isMember("access") && !body["access"].isString())
        return Replies::badParameter("access is a text");
    Link l;
    l.code = Auth::randomHex(8);
    l.ownerId = owner;
    l.nodeId = nodes.front();
    l.createdAt = l.modifiedAt = ctx.nowMs();
    l.createdBy = l.modifiedBy = me;
    // Runs before the transaction starts, so a refused setting leaves the store untouched. It
    // changes none of the code, owner, node, creation or modification fields set above.
    if (auto refusal = applySettings(ctx, body, l)) return *refusal;
    // The link row and its node rows are written together. A link row without node rows would open
    // by its code but be missing from the lists of its nodes.
    Transaction tx(*ctx.store);
    saveLink(ctx, l, nodes);
    tx.commit();
    // The full link goes back to its maker, which is how the client learns an access code that was
    // made here.
    return Replies::json(201, linkJson(ctx, l, true));
}

CloudReply addLink(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0;
    Node node;
    auto guard = ctx.store->lock();
    if (auto refusal = managedNode(ctx, req, me, owner, node)) return *refusal;
    return createLinks(ctx, req, me, owner, {node.id});
}

CloudReply addBatchLink(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner)) return Replies::badParameter("the owner id is a number");
    std::vector<int64_t> nodes;
    std::set<int64_t> seen;
    const std::string list = req.params["nodeIds"];
    size_t start = 0;
    // Splits at the commas and runs at least once, so the list is not empty when the loop is left
    // by its break. For "12,7,12" the pieces start at 0, 3 and 5; the second 12 has been seen
    // already, and nodes becomes 12, 7.
    while (true) {
        const size_t comma = list.find(',', start);
        int64_t id = 0;
        if (!RouteArgs::parseInt64(
                list.substr(start, comma == std::string::npos ? std::string::npos : comma - start), id))
            return Replies::badParameter("the node ids are numbers separated by commas");
        // insert reports false for a repeated id. The order of first appearance is kept because
        // the first id becomes the link's own nodeId.
        if (seen.insert(id).second) nodes.push_back(id);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    auto guard = ctx.store->lock();
    Nodes tree(*ctx.store);
    // All nodes are checked before anything is written, so one missing node or missing right
    // refuses the whole batch.
    for (int64_t id : nodes) {
        Node n;
        if (id == 0 || !tree.get(owner, id, n)) return Replies::error(404, "NoSuchItem", "no such node");
        if (auto refusal = ctx.rights->require(me, owner, id, Rights::kWrite)) return *refusal;
    }
    return createLinks(ctx, req, me, owner, nodes);
}

CloudReply modifyLink(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0;
    Node node;
    auto guard = ctx.store->lock();
    if (auto refusal = managedNode(ctx, req, me, owner, node)) return *refusal;
    Link l;
    // Without a linkCode this picks the oldest link of the node. The change applies to the link as
    // a whole, so it shows at each node the link covers.
    if (auto refusal = namedLink(ctx, req, owner, node.id, l)) return *refusal;
    Json::Value body;
    if (!Replies::parseObject(req.body, body)) return Replies::badParameter("the body is not a JSON object");
    if (auto refusal = applySettings(ctx, body, l)) return *refusal;
    l.modifiedAt = ctx.nowMs();
    l.modifiedBy = me;
    // An UPDATE leaves seq, createdAt, createdBy and the node rows as they are, so the link keeps
    // its place in the lists. saveLink would give it a new seq.
    Statement up(
        ctx.store->db(),
        "UPDATE links SET accessCode = ?, accessCodeMode = ?, role = ?, effectiveAt = ?, expireAt = ?, "
        "modifiedAt = ?, modifiedBy = ?, downLoadTimes = ?, identities = ?, flowNo = ? WHERE code = ?");
    up.bind(1, l.accessCode)
        .bind(2, l.accessCodeMode)
        .bind(3, l.role)
        .bind(4, l.effectiveAt)
        .bind(5, l.expireAt);
    up.bind(6, l.modifiedAt)
        .bind(7, l.modifiedBy)
        .bind(8, l.downLoadTimes)
        .bind(9, Replies::write(l.identities));
    // The positions follow the question marks: 1 to 10 are the new values and 11 is the code in
    // the WHERE clause.
    up.bind(10, l.flowNo).bind(11, l.code).run();
    return Replies::json(200, linkJson(ctx, l, true));
}

CloudReply deleteLink(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0;
    Node node;
    auto guard = ctx.store->lock();
    if (auto refusal = managedNode(ctx, req, me, owner, node)) return *refusal;
    const std::string code = req.query["linkCode"];
    std::vector<std::string> gone;
    for (const Link& l : linksOf(ctx, owner, node.id)) {
        // Without a linkCode all links of the node are collected, unlike in namedLink, which stops
        // at the first.
        if (code.empty() || l.code == code) gone.push_back(l.code);
    }
    if (gone.empty()) return Replies::error(404, "NoSuchLink", "no such link");
    Transaction tx(*ctx.store);
    // Both deletes go by the code alone. A link that covers several nodes therefore disappears
    // from all of them, even when it is deleted through one, and leaves no rows in linknodes
    // behind.
    for (const std::string& c : gone) {
        Statement a(ctx.store->db(), "DELETE FROM links WHERE code = ?");
        a.bind(1, c).run();
        Statement b(ctx.store->db(), "DELETE FROM linknodes WHERE code = ?");
        b.bind(1, c).run();
    }
    tx.commit();
    return Replies::empty(200);
}

CloudReply listNodeLinks(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0;
    Node node;
    auto guard = ctx.store->lock();
    if (auto refusal = managedNode(ctx, req, me, owner, node)) return *refusal;
    const std::vector<Link> links = linksOf(ctx, owner, node.id);
    Json::Value out(Json::objectValue);
    // The whole list is returned without pages, so the count equals the length of links. The
    // access codes are included because managedNode has already asked for the write right.
    out["totalCount"] = static_cast<Json::Int64>(links.size());
    out["links"] = Json::Value(Json::arrayValue);
    for (const Link& l : links) out["links"].append(linkJson(ctx, l, true));
    return Replies::json(200, out);
}

CloudReply listLinkedNodes(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0, offset = 0, limit = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    // The owner falls back to the caller, so a body without ownedBy lists the caller's own linked
    // nodes. The page falls back to the first 100.
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "ownedBy", owner, me) ||
        !RouteArgs::integer(body, "offset", offset, 0) || !RouteArgs::integer(body, "limit", limit, 100) ||
        offset < 0 || limit < 0)
        return Replies::badParameter("an owner and a page are needed");
    // A larger limit is cut down and not refused. A limit of 0 is allowed and returns just the
    // total.
    if (limit > ctx.settings.maxListLimit) limit = ctx.settings.maxListLimit;
    auto guard = ctx.store->lock();
    if (ctx.rights->ownerAccess(me, owner) < Rights::kWrite) return Replies::forbidden("not your links");
    Statement q(ctx.store->db(),
                "SELECT nodeId, COUNT(*) FROM linknodes WHERE ownerId = ? GROUP BY nodeId ORDER BY nodeId");
    // The query gives one row per node: a node with three links appears once with a count of 3,
    // which becomes its linkCount.
    q.bind(1, owner);
    std::vector<std::pair<int64_t, int64_t>> rows;
    while (q.step()) rows.emplace_back(q.integer(0), q.integer(1));
    Nodes tree(*ctx.store);
    // The two lists share one page: offset and limit count folders and files together in the order
    // of the node ids, so a page may hold only one kind.
    Json::Value folders(Json::arrayValue), files(Json::arrayValue);
    int64_t total = 0, taken = 0;
    for (const auto& row : rows) {
        Node n;
        // Nodes that can no longer be read are passed over before the counting, so they take up no
        // place in the page and do not add to totalCount.
        if (!tree.get(owner, row.first, n)) continue;
        // total++ stands first so that it runs for each row, also after the page is full. With
        // offset 1, limit 2 and five nodes, the first is skipped, the second and third are taken,
        // and the last two only raise the total to 5.
        if (total++ < offset || taken >= limit) continue;
        ++taken;
        Json::Value e(Json::objectValue);
        e["id"] = static_cast<Json::Int64>(n.id);
        e["parent"] = static_cast<Json::Int64>(n.parent);
        e["type"] = n.type;
        e["name"] = n.name;
        e["size"] = static_cast<Json::Int64>(n.size);
        e["linkCount"] = static_cast<Json::Int64>(row.second);
        (n.type == 0 ? folders : files).append(e);
    }
    Json::Value out(Json::objectValue);
    out["totalCount"] = static_cast<Json::Int64>(total);
    out["folders"] = folders;
    out["files"] = files;
    return Replies::json(200, out);
}

// Asks for text on both sides of the first @ and no blanks or list separators: "a@b" passes, "@b"
// and "a@" do not. The npos test must come first, because npos + 1 wraps round to 0 and would pass
// the size test.
bool plausibleAddress(const std::string& address) {
    const size_t at = address.find('@');
    return at != std::string::npos && at > 0 && at + 1 < address.size() &&
           address.find_first_of(" \t\r\n<>,;") == std::string::npos;
}

CloudReply mailLink(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, owner = 0;
    Node node;
    auto guard = ctx.store->lock();
    if (auto refusal = managedNode(ctx, req, me, owner, node)) return *refusal;
    Json::Value body;
    std::string url, emails;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "linkUrl", url) ||
        !RouteArgs::text(body, "emails", emails))
        return Replies::badParameter("linkUrl and emails are texts");
    bool known = false;
    // The complete address must equal that of a link covering this node, so a mere code or a link
    // of another node is answered with 404.
    for (const Link& l : linksOf(ctx, owner, node.id)) known = known || linkUrl(ctx, l.code) == url;
    if (!known) return Replies::error(404, "NoSuchLink", "the address is no link of this node");
    size_t count = 0, start = 0;
    // Empty pieces are skipped, so doubled or trailing semicolons do no harm: "a@b;;c@d;" gives
    // two addresses. The pieces start at 0, 4 and 5, and the loop ends when start reaches the
    // length of 9.
    while (start < emails.size()) {
        size_t end = emails.find(';', start);
        if (end == std::string::npos) end = emails.size();
        const std::string address = emails.substr(start, end - start);
        if (!address.empty()) {
            if (!plausibleAddress(address)) return Replies::badParameter("not a mail address: " + address);
            ++count;
        }
        start = end + 1;
    }
    // Catches an empty text as well as one made of semicolons only, which pass the loop without an
    // error.
    if (count == 0) return Replies::badParameter("no address to send to");
    return Replies::empty(200);
}

// A visitor's way to a link's node: the code names the link, the access code opens it.
CloudReply nodeOfLink(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string code, accessCode;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "linkCode", code) || code.empty())
        return Replies::badParameter("no link is named");
    // An access code that is left out stays empty, which lets a visitor through to a link without
    // a code and fails further down for a link that has one.
    if (body.isMember("accessCode") && !RouteArgs::text(body, "accessCode", accessCode))
        return Replies::badParameter("the access code is a text");
    auto guard = ctx.store->lock();
    Statement q(ctx.store->db(), (std::string(kLinkColumns) + "WHERE code = ?").c_str());
    q.bind(1, code);
    if (!q.step()) return Replies::error(404, "NoSuchLink", "no such link");
    const Link l = readLink(q);
    const int64_t now = ctx.nowMs();
    // The start belongs to the window and the end does not: a link from 1000 to 2000 opens at 1000
    // and is expired at 2000. A limit of 0 skips its test.
    if (l.effectiveAt != 0 && now < l.effectiveAt)
        return Replies::error(404, "LinkNotEffective", "not open yet");
    if (l.expireAt != 0 && now >= l.expireAt)
        return Replies::error(404, "LinkExpired", "the link has expired");
    // A link without an access code ignores whatever the visitor sends. The window is tested
    // first, so an expired link says so even when the code is wrong.
    if (!l.accessCode.empty() && accessCode != l.accessCode) return Replies::forbidden("wrong access code");
    return Replies::json(200, linkJson(ctx, l, false));
}

CloudReply sendMail(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string type;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "type", type) ||
        (type != "link" && type != "share"))
        return Replies::badParameter("a mail is of type link or share");
    // A missing mailTo reads as null, which is no array and is refused like an empty list.
    const Json::Value& to = body["mailTo"];
    if (!to.isArray() || to.empty()) return Replies::badParameter("no recipient");
    // All recipients are checked before the first one is recorded, so a bad address at the end of
    // the list leaves no entries in the journal.
    for (const Json::Value& r : to) {
        if (!r.isObject() || !r["email"].isString() || !plausibleAddress(r["email"].asString()))
            return Replies::badParameter("a recipient needs a mail address");
    }
    if (!body["params"].isArray()) return Replies::badParameter("params are a list");
    auto guard = ctx.store->lock();
    // Makes one record per recipient, each with the same type and params. An address that is
    // listed twice is recorded twice.
    for (const Json::Value& r : to) MailJournal::record(ctx, me, type, r["email"].asString(), body["params"]);
    return Replies::empty(200);
}

CloudReply approvalFlows(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0, first = 0, second = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    if (!RouteArgs::param(req, "firstId", first) || !RouteArgs::param(req, "secondId", second))
        return Replies::badParameter("ids are numbers");
    auto guard = ctx.store->lock();
    Statement q(ctx.store->db(),
                "SELECT flow FROM approvalflows WHERE firstId = ? AND secondId = ? ORDER BY id");
    q.bind(1, first).bind(2, second);
    Json::Value out(Json::arrayValue);
    while (q.step()) {
        Json::Value flow;
        // Stored text that does not parse as an object is left out without an error. Two ids with
        // no flows give an empty list, not a 404.
        if (Replies::parseObject(q.text(0), flow)) out.append(flow);
    }
    return Replies::json(200, out);
}

// Control: plants approval flows, {"firstId", "secondId", "flows": [{...}, ...]}.
CloudReply plantFlows(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    int64_t first = 0, second = 0;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "firstId", first, 0) ||
        !RouteArgs::integer(body, "secondId", second, 0) || !body["flows"].isArray())
        return Replies::badParameter("firstId, secondId and flows are needed");
    auto guard = ctx.store->lock();
    for (const Json::Value& flow : body["flows"]) {
        // approvalFlows reads the rows back with parseObject, so a flow that is not an object
        // could be stored but would not appear in its answer.
        if (!flow.isObject()) return Replies::badParameter("a flow is an object");
        Statement ins(ctx.store->db(), "INSERT INTO approvalflows(firstId, secondId, flow) VALUES(?, ?, ?)");
        ins.bind(1, first).bind(2, second).bind(3, Replies::write(flow)).run();
    }
    return Replies::empty(200);
}

// The page a link's address opens in a browser: public, as a link is meant to be; it names the
// shared node and nothing that needs the access code.
CloudReply openLink(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    Statement q(ctx.store->db(), (std::string(kLinkColumns) + "WHERE code = ?").c_str());
    q.bind(1, req.params["code"]);
    if (!q.step()) return Replies::error(404, "NoSuchLink", "no such link");
    const Link l = readLink(q);
    // Built by hand and not with linkJson, so a setting added to linkJson later does not become
    // public here by itself.
    Json::Value reply(Json::objectValue);
    reply["linkCode"] = l.code;
    reply["ownerId"] = static_cast<Json::Int64>(l.ownerId);
    reply["nodeId"] = static_cast<Json::Int64>(l.nodeId);
    return Replies::json(200, reply);
}

}  // namespace

// After "/links" the items and node paths have one segment, the path of a single node two and the
// batch path three. That keeps the patterns apart as long as a placeholder stands for one segment.
void registerShareLinkRoutes(RouteTable& t) {
    const std::string ufm = kUfm;
    t.add("GET", ufm + "/links/{ownerId}/{nodeId}", getLink);
    t.add("POST", ufm + "/links/{ownerId}/{nodeId}", addLink);
    t.add("PUT", ufm + "/links/{ownerId}/{nodeId}", modifyLink);
    t.add("DELETE", ufm + "/links/{ownerId}/{nodeId}", deleteLink);
    t.add("POST", ufm + "/links/batch/{ownerId}/{nodeIds}", addBatchLink);
    t.add("GET", ufm + "/nodes/{ownerId}/{nodeId}/links", listNodeLinks);
    t.add("POST", ufm + "/links/items", listLinkedNodes);
    t.add("POST", ufm + "/links/node", nodeOfLink);
    t.add("PUT", ufm + "/link/{ownerId}/{nodeId}/sendemail", mailLink);
    t.add("POST", std::string(kUam) + "/mails", sendMail);
    // Must stay in step with linkUrl, which builds the addresses that lead here.
    t.add("GET", "/p/{code}", openLink);
    t.add("GET", ufm + "/teamspaces/getTeamApprovalProcessApplyList/{firstId}/{secondId}", approvalFlows);
    // Fills the table that the approval route above reads; both use the same pair of firstId and
    // secondId.
    t.addControl("POST", std::string(kControl) + "/approvalflows", plantFlows);
}

}  // namespace testcloud
