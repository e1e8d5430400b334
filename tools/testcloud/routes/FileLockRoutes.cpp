// File locks and lock requests of files, the operation check over a list of nodes, and the secret
// levels of the enterprise.
//
// A lock belongs to one user and runs out after the time its expireType chose (1: two hours,
// 2: a day, 3: a week). Lock replies carry {"code":1,"data":<bool>} for a decided question and
// another integer code with a message otherwise, as the client reads them.
#include <memory>
#include <set>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Nodes.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/Rights.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

// Keeps time-limited locks on files, one row per file in the filelocks table, and answers
// questions about them. The lock handlers hold the store lock while they check rights, find the
// file and call currentLock, which creates the table if needed and deletes a stale row, so even a
// status question can write. Locking replaces the row, a request to unlock marks it with the
// asker, and unlocking deletes it. The operation check counts files held by others through the
// same currentLock. The secret levels are a constant list and touch no table.
const int kNotLocked = 4;
// Answer of applyUnlock to the holder himself: there is nobody else to ask.
const int kOwnLock = 5;
// The user's earlier request to unlock the file still waits for the holder.
const int kAlreadyAsked = -1;

// currentLock calls this before its first query, and the handlers that write to filelocks call
// currentLock first. A new handler that skips currentLock has to call this itself, or its
// statement may find no table.
void ensureTable(CloudContext& ctx) {
    // Kept beside the node's creation time: after a reset ids start again, and a lock of a node
    // that no longer exists must not hold a new node of the same id.
    Statement(ctx.store->db(),
              "CREATE TABLE IF NOT EXISTS filelocks(ownerId INTEGER NOT NULL, fileId INTEGER NOT NULL,"
              " holder INTEGER NOT NULL, nodeCreatedAt INTEGER NOT NULL, expiresAt INTEGER NOT NULL,"
              " unlockAskedBy INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(ownerId, fileId))")
        .run();
}

// False is an answer too and goes out with status 200: from lockFile it means another user holds
// the lock, from unlock that the caller may not release it.
CloudReply decided(bool value) {
    Json::Value out(Json::objectValue);
    out["code"] = 1;
    out["data"] = value;
    return Replies::json(200, out);
}

// Status stays 200 and there is no data member, so the client has to look at code before it reads
// data.
CloudReply undecided(int code, const std::string& message) {
    Json::Value out(Json::objectValue);
    out["code"] = code;
    out["message"] = message;
    return Replies::json(200, out);
}

// Filled by currentLock and meaningful only when that returned true: the fields are copied before
// the row is tested, so after false they may hold a stale lock. An unlockAskedBy of 0 means nobody
// has asked.
struct Lock {
    int64_t holder = 0;
    int64_t expiresAt = 0;
    int64_t unlockAskedBy = 0;
};

// The lock in force on a file, dropping one that ran out or belongs to an earlier node of that id.
bool currentLock(CloudContext& ctx, const Node& file, Lock& lock) {
    ensureTable(ctx);
    Statement q(ctx.store->db(),
                "SELECT holder, nodeCreatedAt, expiresAt, unlockAskedBy FROM filelocks WHERE ownerId = ? AND "
                "fileId = ?");
    q.bind(1, file.ownerId).bind(2, file.id);
    if (!q.step()) return false;
    lock.holder = q.integer(0);
    lock.expiresAt = q.integer(2);
    lock.unlockAskedBy = q.integer(3);
    // The end is exclusive: a two-hour lock taken at 1,000 ms expires at 7,201,000, holds at
    // 7,200,999 and is gone at 7,201,000. The creation time shows that the row was made for this
    // very node.
    if (q.integer(1) == file.createdAt && lock.expiresAt > ctx.nowMs()) return true;
    // Stale rows are removed here, when somebody asks about the file, so no timer has to sweep the
    // table.
    Statement drop(ctx.store->db(), "DELETE FROM filelocks WHERE ownerId = ? AND fileId = ?");
    drop.bind(1, file.ownerId).bind(2, file.id).run();
    return false;
}

// Token, ids, rights and the file itself (it must lie in the named parent).
std::optional<CloudReply> openFile(CloudContext& ctx, CloudRequest& req, int64_t owner, int64_t parent,
                                   int64_t id, Rights::Access need, int64_t& user, Node& file) {
    // The token comes first because the rights check needs the user it yields, and rights come
    // before the look-up of the file.
    if (auto refusal = ctx.auth->requireUser(req, user)) return refusal;
    if (auto refusal = ctx.rights->require(user, owner, id, need)) return refusal;
    // Type 1 is a file; folders get the same 404. Comparing the parent refuses a path that names a
    // folder the file no longer lies in.
    if (!Nodes(*ctx.store).get(owner, id, file) || file.type != 1 || file.parent != parent) {
        return Replies::error(404, "NoSuchFile", "no such file");
    }
    return std::nullopt;
}

// Stops at the first id that does not parse, so the three values are usable only after true.
bool pathIds(CloudRequest& req, int64_t& owner, int64_t& parent, int64_t& id) {
    return RouteArgs::param(req, "ownerId", owner) && RouteArgs::param(req, "parentId", parent) &&
           RouteArgs::param(req, "fileId", id);
}

CloudReply checkStatus(CloudContext& ctx, CloudRequest& req) {
    int64_t owner = 0, parent = 0, id = 0, user = 0;
    if (!pathIds(req, owner, parent, id)) return Replies::badParameter("ids are numbers");
    // Taken with lock() and not read(), although this is a GET, because currentLock may create the
    // table or delete a row.
    auto guard = ctx.store->lock();
    Node file;
    if (auto refusal = openFile(ctx, req, owner, parent, id, Rights::kRead, user, file)) return *refusal;
    Lock lock;
    // True for a lock of any holder, the asking user included; the reply does not say whose it is.
    return decided(currentLock(ctx, file, lock));
}

// For a client that knows the file's name but not its id. The right to read is therefore checked
// on the parent folder, before the name is looked up.
CloudReply checkStatusByName(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, owner = 0, parent = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    Json::Value body;
    std::string name;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "ownerId", owner, -1) ||
        !RouteArgs::integer(body, "parentId", parent, -1) || !RouteArgs::text(body, "fileName", name) ||
        owner < 0 || parent < 0) {
        return Replies::badParameter("ownerId, parentId and fileName are required");
    }
    auto guard = ctx.store->lock();
    if (auto refusal = ctx.rights->require(user, owner, parent, Rights::kRead)) return *refusal;
    Node file;
    // A missing name, or one that belongs to a folder, is reported with code 4 and status 200, not
    // as a 404.
    if (!Nodes(*ctx.store).findChild(owner, parent, name, file) || file.type != 1) {
        return undecided(kNotLocked, "no file of that name");
    }
    Lock lock;
    return decided(currentLock(ctx, file, lock));
}

CloudReply lockFile(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, owner = 0, parent = 0, id = 0, expireType = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    Json::Value body;
    std::string name;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "ownerId", owner, -1) ||
        !RouteArgs::integer(body, "parentId", parent, -1) || !RouteArgs::integer(body, "fileId", id, -1) ||
        !RouteArgs::integer(body, "expireType", expireType, 0) || !RouteArgs::text(body, "fileName", name)) {
        return Replies::badParameter("ownerId, parentId, fileId, fileName and expireType are required");
    }
    // Indexed directly by expireType; entry 0 only fills the unused place, so the range check
    // below must stay ahead of the access.
    static const int64_t kHours[] = {0, 2, 24, 7 * 24};
    if (expireType < 1 || expireType > 3) return Replies::badParameter("expireType is 1, 2 or 3");
    auto guard = ctx.store->lock();
    Node file;
    if (auto refusal = openFile(ctx, req, owner, parent, id, Rights::kWrite, user, file)) return *refusal;
    // The client sends the name it saw, so a file renamed in the meantime is not locked by
    // mistake.
    if (file.name != name) return Replies::error(404, "NoSuchFile", "the file has another name");
    Lock lock;
    // Only a lock of somebody else stops the call. The holder falls through and renews his lock,
    // with the new period counted from now.
    if (currentLock(ctx, file, lock) && lock.holder != user) return decided(false);
    // unlockAskedBy is not listed, so REPLACE sets it back to its default 0: renewing a lock also
    // clears a waiting request to unlock.
    Statement put(
        ctx.store->db(),
        "REPLACE INTO filelocks(ownerId, fileId, holder, nodeCreatedAt, expiresAt) VALUES(?,?,?,?,?)");
    put.bind(1, owner).bind(2, id).bind(3, user).bind(4, file.createdAt);
    // Hours to milliseconds: expireType 2 gives 24 * 3600 * 1000 = 86,400,000 ms from now.
    put.bind(5, ctx.nowMs() + kHours[expireType] * 3600 * 1000).run();
    return decided(true);
}

// Only records the wish; the lock stays in force until it is released or runs out. The right to
// read is enough for asking.
CloudReply applyUnlock(CloudContext& ctx, CloudRequest& req) {
    int64_t owner = 0, parent = 0, id = 0, user = 0;
    if (!pathIds(req, owner, parent, id)) return Replies::badParameter("ids are numbers");
    auto guard = ctx.store->lock();
    Node file;
    if (auto refusal = openFile(ctx, req, owner, parent, id, Rights::kRead, user, file)) return *refusal;
    Lock lock;
    if (!currentLock(ctx, file, lock)) return undecided(kNotLocked, "the file is not locked");
    if (lock.holder == user) return undecided(kOwnLock, "you hold the lock");
    if (lock.unlockAskedBy == user) return undecided(kAlreadyAsked, "your request to unlock is waiting");
    // The row has room for one asker: a request from a second user overwrites the first, who may
    // then ask again.
    Statement ask(ctx.store->db(), "UPDATE filelocks SET unlockAskedBy = ? WHERE ownerId = ? AND fileId = ?");
    ask.bind(1, user).bind(2, owner).bind(3, id).run();
    return decided(true);
}

CloudReply unlock(CloudContext& ctx, CloudRequest& req) {
    int64_t owner = 0, parent = 0, id = 0, user = 0;
    if (!pathIds(req, owner, parent, id)) return Replies::badParameter("ids are numbers");
    auto guard = ctx.store->lock();
    Node file;
    if (auto refusal = openFile(ctx, req, owner, parent, id, Rights::kWrite, user, file)) return *refusal;
    Lock lock;
    // Unlocking a file without a lock succeeds, so a repeated call or one after the expiry does no
    // harm.
    if (!currentLock(ctx, file, lock)) return decided(true);
    // The holder unlocks; so does whoever owns the tree.
    if (lock.holder != user && ctx.rights->ownerAccess(user, owner) != Rights::kOwner) return decided(false);
    Statement drop(ctx.store->db(), "DELETE FROM filelocks WHERE ownerId = ? AND fileId = ?");
    drop.bind(1, owner).bind(2, id).run();
    return decided(true);
}

// How many of the listed nodes refuse the operation: missing nodes, nodes without the right the
// operation needs, and (for changes) files that another user has locked. 0 means go ahead.
CloudReply checkOperation(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, owner = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner)) return Replies::badParameter("owner id is a number");
    static const std::set<std::string> kChanges = {"delete", "move", "rename", "upload", "edit"};
    static const std::set<std::string> kReads = {"copy", "download", "preview", "share", "link"};
    const std::string operation = req.params["operation"];
    // Decides both the right that is needed and whether locks count: reads pass a file locked by
    // another user, changes do not.
    const bool change = kChanges.count(operation) != 0;
    if (!change && kReads.count(operation) == 0) return Replies::badParameter("unknown operation");
    Json::Value ids;
    Json::CharReaderBuilder builder;
    std::string errors;
    // The body is a bare array, which Replies::parseObject, used for object bodies, does not fit,
    // so it is parsed here.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(req.body.data(), req.body.data() + req.body.size(), &ids, &errors) || !ids.isArray()) {
        return Replies::badParameter("the body is an array of node ids");
    }
    auto guard = ctx.store->lock();
    Nodes nodes(*ctx.store);
    int refused = 0;
    for (const auto& value : ids) {
        // One id that is not a whole number rejects the entire request; no partial count is sent.
        if (!value.isIntegral()) return Replies::badParameter("node ids are numbers");
        const int64_t id = value.asInt64();
        Node n;
        // Counted once and then skipped, so a node never adds two to the count. Deleting three
        // ids, one missing, one locked by another user and one locked by the caller, gives 2.
        if (!nodes.get(owner, id, n) ||
            ctx.rights->nodeAccess(user, owner, id) < (change ? Rights::kWrite : Rights::kRead)) {
            ++refused;
            continue;
        }
        Lock lock;
        // Only listed files are tested for locks; a listed folder is judged by its rights alone.
        if (change && n.type == 1 && currentLock(ctx, n, lock) && lock.holder != user) ++refused;
    }
    Json::Value out(Json::objectValue);
    out["count"] = refused;
    return Replies::json(200, out);
}

// The secret levels every enterprise of the test cloud defines, lowest first.
CloudReply secretLevels(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, first = 0, second = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    // Both ids must parse, but only the first is used, as the enterpriseId of each entry.
    if (!RouteArgs::param(req, "firstId", first) || !RouteArgs::param(req, "secondId", second)) {
        return Replies::badParameter("ids are numbers");
    }
    struct Level {
        int64_t id;
        const char* name;
        const char* color;
        const char* level;
    };
    // setSecurity in the file routes accepts ids 1 to 3 to match this list; change both together.
    static const Level kLevels[] = {
        {1, "Public", "#2e7d32", "1"}, {2, "Internal", "#f9a825", "2"}, {3, "Confidential", "#c62828", "3"}};
    Json::Value out(Json::arrayValue);
    for (const Level& l : kLevels) {
        Json::Value e(Json::objectValue);
        e["id"] = static_cast<Json::Int64>(l.id);
        e["name"] = l.name;
        e["color"] = l.color;
        e["level"] = l.level;
        e["enterpriseId"] = static_cast<Json::Int64>(first);
        e["type"] = 0;
        e["createdUserId"] = 0;
        e["modifyUserId"] = 0;
        out.append(e);
    }
    return Replies::json(200, out);
}

}  // namespace

// The base path ends in a slash for taking a lock, and that slash is part of the route. The two
// status questions differ in method as well as in path.
void registerFileLockRoutes(RouteTable& t) {
    const std::string u = std::string(kUfm) + "/fileLocked";
    t.add("GET", u + "/checkStatus/{ownerId}/{parentId}/{fileId}", checkStatus);
    t.add("POST", u + "/checkStatus/name", checkStatusByName);
    t.add("POST", u + "/", lockFile);
    t.add("PUT", u + "/applyUnlock/{ownerId}/{parentId}/{fileId}", applyUnlock);
    t.add("DELETE", u + "/unlock/{ownerId}/{parentId}/{fileId}", unlock);
    t.add("POST", std::string(kUfm) + "/folders/{ownerId}/checkNodeListOperationPermission/{operation}",
          checkOperation);
    t.add("GET", std::string(kUfm) + "/secretLevelManage/getSecretLevelForV2/{firstId}/{secondId}",
          secretLevels);
}

}  // namespace testcloud
