// Content: pre-upload (with instant upload of held content), whole and multipart upload to the
// upload address, the part listing that resume needs, renewal of an upload address, download
// addresses and ranged download.
#include <algorithm>
#include <set>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Nodes.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/Rights.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/routes/Routes.h"
#include "tools/testcloud/routes/VersionRows.h"

namespace testcloud {

namespace {

// Takes file content in and gives it out through short-lived addresses whose random last part is a
// key into the uploads or downloads table. A pre-upload either places content already held at once
// or records an Upload and returns its address; putContent then takes the bytes whole or in parts,
// and finish turns them into a file or a new version through placeContent. Bytes are written
// without the store lock, so the upload is looked up again under the lock before it is finished.
// Downloads work from the digest recorded with the address, not from the file's node.
const char* const kUploadPath = "/content/upload/";
const char* const kDownloadPath = "/content/download/";

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold.
std::string lowerAscii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Upload {
    // partKey stays the same for the life of the upload and ties its row to its parts. urlKey is
    // the end of the address and changes with each renewal, so parts already sent outlive an old
    // address.
    std::string partKey, urlKey, name;
    int64_t fileId = 0, ownerId = 0, parent = 0, size = 0, userId = 0, expiresAt = 0;
    int64_t contentCreatedAt = 0, contentModifiedAt = 0, replaces = 0;
    // 0 is a claimed SHA-1, 1 a claimed MD5, 2 no claim.
    int claimKind = 2;
    std::string claim, blockMd5, encryptKey;
};

bool loadUpload(CloudContext& ctx, const std::string& urlKey, Upload& u) {
    // Does not look at expiresAt, because cancelling and renewing must also work on an expired
    // upload; findUpload adds that test. The column numbers read below follow the order of this
    // SELECT, so both must change together.
    Statement q(
        ctx.store->db(),
        "SELECT partKey, urlKey, fileId, ownerId, parent, name, size, userId, expiresAt, contentCreatedAt,"
        " contentModifiedAt, claimKind, claim, blockMd5, encryptKey, replaces FROM uploads WHERE urlKey = ?");
    q.bind(1, urlKey);
    if (!q.step()) return false;
    u.partKey = q.text(0);
    u.urlKey = q.text(1);
    u.fileId = q.integer(2);
    u.ownerId = q.integer(3);
    u.parent = q.integer(4);
    u.name = q.text(5);
    u.size = q.integer(6);
    u.userId = q.integer(7);
    u.expiresAt = q.integer(8);
    u.contentCreatedAt = q.integer(9);
    u.contentModifiedAt = q.integer(10);
    u.claimKind = static_cast<int>(q.integer(11));
    u.claim = q.text(12);
    u.blockMd5 = q.text(13);
    u.encryptKey = q.text(14);
    u.replaces = q.integer(15);
    return true;
}

// The digest shown to clients: theirs when it matches the content, else the content's own.
void setFingerprint(Node& n, int claimKind, const std::string& claim) {
    // Needs n.sha1 and n.md5 already set. A claim that differs from the digest only in letter case
    // is kept as the client wrote it; a wrong one is replaced by the computed digest of the same
    // kind. Without a claim the SHA-1 is shown.
    if (claimKind == 1) {
        n.fingerprintKind = 1;
        n.fingerprint = lowerAscii(claim) == n.md5 ? claim : n.md5;
    } else {
        n.fingerprintKind = 0;
        n.fingerprint = claimKind == 0 && lowerAscii(claim) == n.sha1 ? claim : n.sha1;
    }
}

// Puts held content under a name: a new file, or a new version of the file of that name.
Node placeContent(CloudContext& ctx, int64_t fileId, int64_t owner, int64_t parent, const std::string& name,
                  int64_t user, const std::string& sha1, const std::string& md5, int64_t size,
                  int64_t created, int64_t modified, const std::string& encryptKey, int claimKind,
                  const std::string& claim) {
    // The caller holds the store lock, and has already refused a folder of this name, since a
    // folder does not count as found below.
    Nodes nodes(*ctx.store);
    Node n;
    int64_t now = ctx.nowMs();
    Node existing;
    bool found = nodes.findChild(owner, parent, name, existing) && existing.type == 1;
    if (found) {
        // The content it had becomes an earlier version.
        Statement keep(
            ctx.store->db(),
            "INSERT INTO versions(id, fileId, ownerId, version, name, size, sha1, md5, fingerprintKind,"
            " fingerprint, createdAt, modifiedAt, contentCreatedAt, contentModifiedAt, createdBy, modifiedBy)"
            " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        // A version takes its id from the same sequence as nodes, which lets downloadUrl accept
        // either kind of id in the same place.
        keep.bind(1, ctx.store->nextId("node"))
            .bind(2, existing.id)
            .bind(3, owner)
            .bind(4, existing.versions);
        // The row must be written before the fields of the file are overwritten, as it is the
        // record of the earlier content.
        keep.bind(5, existing.name).bind(6, existing.size).bind(7, existing.sha1).bind(8, existing.md5);
        keep.bind(9, int64_t(existing.fingerprintKind))
            .bind(10, existing.fingerprint)
            .bind(11, existing.createdAt);
        keep.bind(12, existing.modifiedAt)
            .bind(13, existing.contentCreatedAt)
            .bind(14, existing.contentModifiedAt);
        keep.bind(15, existing.createdBy).bind(16, existing.modifiedBy).run();
        // Id, parent, name and creation data stay those of the existing file, and the fileId
        // passed in is not used.
        n = existing;
        // The kept row has the number before this step: a file at 3 leaves a version 3 behind and
        // becomes 4.
        n.versions += 1;
    } else {
        // A positive fileId was reserved by the pre-upload and told to the client. Instant upload
        // passes 0 and gets a new one here.
        n.id = fileId > 0 ? fileId : ctx.store->nextId("node");
        n.ownerId = owner;
        n.parent = parent;
        n.type = 1;
        n.name = name;
        n.createdAt = now;
        n.createdBy = user;
    }
    n.size = size;
    n.sha1 = sha1;
    n.md5 = md5;
    n.modifiedAt = now;
    n.modifiedBy = user;
    n.contentCreatedAt = created;
    n.contentModifiedAt = modified;
    n.encryptKey = encryptKey;
    // Comes after the digests are set, because it compares the claim with them.
    setFingerprint(n, claimKind, claim);
    nodes.update(n);
    return n;
}

// Has two good outcomes: 201 with the finished file when the content is already held, or 200 with
// a file id and an address to send the content to.
CloudReply preUpload(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, owner = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner)) return Replies::badParameter("owner id is a number");
    Json::Value body;
    std::string name, encryptKey;
    int64_t parent = 0, size = -1, created = 0, modified = 0;
    // Defaults of -1 make a missing parent or size fail the range test, while a size of 0 is
    // accepted. The content times may be absent and are then 0.
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "name", name) ||
        !RouteArgs::integer(body, "parent", parent, -1) || !RouteArgs::integer(body, "size", size, -1) ||
        !RouteArgs::integer(body, "contentCreatedAt", created, 0) ||
        !RouteArgs::integer(body, "contentModifiedAt", modified, 0) || parent < 0 || size < 0) {
        return Replies::badParameter("parent, name and size are required");
    }
    if (!RouteArgs::validName(name)) return Replies::badParameter("invalid name");
    if (body["encryptKey"].isString()) encryptKey = body["encryptKey"].asString();
    int claimKind = 2;
    std::string claim, blockMd5;
    // When both digests are sent, the SHA-1 wins and the MD5 and blockMD5 are not read.
    if (body["sha1"].isString() && !body["sha1"].asString().empty()) {
        claimKind = 0;
        claim = body["sha1"].asString();
    } else if (body["md5"].isString() && !body["md5"].asString().empty()) {
        claimKind = 1;
        claim = body["md5"].asString();
        if (body["blockMD5"].isString()) blockMd5 = body["blockMD5"].asString();
    }
    // Held to the end, so the name, the quota and the held content do not change between the
    // checks and the insert.
    auto guard = ctx.store->lock();
    if (auto refusal = ctx.rights->require(user, owner, parent, Rights::kWrite)) return *refusal;
    Nodes nodes(*ctx.store);
    Node folder, clash;
    if (!nodes.get(owner, parent, folder) || folder.type != 0) {
        return Replies::error(404, "NoSuchParent", "no such parent folder");
    }
    bool replacing = nodes.findChild(owner, parent, name, clash);
    // A file of the same name is fine, as it gets a new version; a folder cannot be replaced by a
    // file.
    if (replacing && clash.type == 0)
        return Replies::error(409, "RepeatNameConflict", "a folder of that name exists");
    {
        // The owner may be a user or a team space, so both tables are asked; ?1 stands in both
        // halves and is bound once. No row, or a negative quota, means no limit.
        Statement quota(ctx.store->db(),
                        "SELECT spaceQuota FROM users WHERE id = ?1 UNION ALL SELECT spaceQuota FROM "
                        "teamspaces WHERE id = ?1");
        quota.bind(1, owner);
        if (quota.step() && quota.integer(0) >= 0) {
            // The size of the file being replaced is taken off first. With 900 used, 300 of it in
            // the old file, and 350 to come, the sum is 950 and fits a quota of 1000.
            int64_t used = nodes.spaceUsed(owner) - (replacing ? clash.size : 0);
            if (used + size > quota.integer(0))
                return Replies::error(412, "ExceedQuota", "the space is full");
        }
    }
    // Instant upload: only digests the server computed itself count, so a false claim finds nothing.
    if (claimKind != 2) {
        Statement held(ctx.store->db(), claimKind == 0
                                            ? "SELECT sha1, md5 FROM contents WHERE sha1 = ? AND size = ?"
                                            : "SELECT sha1, md5 FROM contents WHERE md5 = ? AND size = ?");
        // The size must match as well as the digest. The claim is lowered because a client may
        // send it in capitals.
        held.bind(1, lowerAscii(claim)).bind(2, size);
        // A row alone is not enough: the content store must still have the bytes, or the client is
        // asked to upload them.
        if (held.step() && ctx.contents->has(held.text(0))) {
            Node n = placeContent(ctx, 0, owner, parent, name, user, held.text(0), held.text(1), size,
                                  created, modified, encryptKey, claimKind, claim);
            return Replies::json(201, Nodes::toJson(n));
        }
    }
    Upload u;
    u.partKey = Auth::randomHex(16);
    u.urlKey = Auth::randomHex(16);
    // The id is fixed now so that the client learns it before sending content: the existing file's
    // id when replacing, otherwise a fresh one that finish gives to the new node.
    u.fileId = replacing ? clash.id : ctx.store->nextId("node");
    Statement ins(
        ctx.store->db(),
        "INSERT INTO uploads(partKey, urlKey, fileId, ownerId, parent, name, size, userId, expiresAt,"
        " contentCreatedAt, contentModifiedAt, claimKind, claim, blockMd5, encryptKey, replaces)"
        " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    ins.bind(1, u.partKey).bind(2, u.urlKey).bind(3, u.fileId).bind(4, owner).bind(5, parent).bind(6, name);
    // expiresAt is in milliseconds while the setting is in seconds: a lifetime of 60 adds 60000.
    ins.bind(7, size).bind(8, user).bind(9, ctx.nowMs() + ctx.settings.uploadUrlLifetimeSeconds * 1000);
    ins.bind(10, created).bind(11, modified).bind(12, int64_t(claimKind)).bind(13, claim).bind(14, blockMd5);
    ins.bind(15, encryptKey).bind(16, replacing ? clash.id : int64_t(0)).run();
    Json::Value out(Json::objectValue);
    out["fileId"] = static_cast<Json::Int64>(u.fileId);
    // putContent and listParts ask for no signed-in user. They go by the key in this address, and
    // the file is later credited to the userId stored with the upload.
    out["uploadUrl"] = ctx.baseUrl + kUploadPath + u.urlKey;
    return Replies::json(200, out);
}

// The upload an upload address stands for, or the refusal: an unknown address is 404, an old
// one 403 (the client then asks for a new address).
std::optional<CloudReply> findUpload(CloudContext& ctx, CloudRequest& req, Upload& u) {
    std::string key = req.params["urlKey"];
    if (!loadUpload(ctx, key, u)) return Replies::error(404, "NoSuchItem", "no such upload");
    // An address is already expired in the very millisecond of expiresAt.
    if (u.expiresAt <= ctx.nowMs()) return Replies::forbidden("the upload address has expired");
    return std::nullopt;
}

// The upload's content, already held by the content store, becomes the file. Inside the span that
// found the upload.
CloudReply finish(CloudContext& ctx, const Upload& u, const ContentStore::Digests& d) {
    // The row is what lets a later pre-upload find this content. OR IGNORE covers content that was
    // recorded before. It is written ahead of the checks below, so it stays even when the file
    // cannot be placed.
    Statement keep(ctx.store->db(), "INSERT OR IGNORE INTO contents(sha1, md5, size) VALUES(?,?,?)");
    keep.bind(1, d.sha1).bind(2, d.md5).bind(3, d.size).run();
    const std::string& name = u.name;
    Nodes nodes(*ctx.store);
    Node folder;
    // The folder is checked again because it may have been deleted since the pre-upload.
    if (!nodes.get(u.ownerId, u.parent, folder) || folder.type != 0) {
        return Replies::error(404, "NoSuchParent", "the target folder is gone");
    }
    Node clash;
    // A folder may have taken the name in the meantime. A file that did so is no conflict:
    // placeContent adds a version to it.
    if (nodes.findChild(u.ownerId, u.parent, name, clash) && clash.type == 0) {
        return Replies::error(409, "RepeatNameConflict", "a folder of that name exists");
    }
    Node n = placeContent(ctx, u.fileId, u.ownerId, u.parent, name, u.userId, d.sha1, d.md5, d.size,
                          u.contentCreatedAt, u.contentModifiedAt, u.encryptKey, u.claimKind, u.claim);
    // The upload ends here, so its address finds nothing afterwards. After a refusal above, the
    // row and the parts stay and the client can try again while the address lasts.
    Statement drop(ctx.store->db(), "DELETE FROM uploads WHERE partKey = ?");
    drop.bind(1, u.partKey).run();
    Statement parts(ctx.store->db(), "DELETE FROM parts WHERE partKey = ?");
    parts.bind(1, u.partKey).run();
    ctx.contents->removeParts(u.partKey);
    return Replies::json(200, Nodes::toJson(n));
}

// One address takes three kinds of request: with partId the body is one part, with commit it is
// the JSON list of parts to join, and with neither it is the whole content.
CloudReply putContent(CloudContext& ctx, CloudRequest& req) {
    Upload u;
    {
        // This first look turns away unknown and expired addresses before anything is written. The
        // guard ends with the block, so slow writing does not hold the store.
        auto guard = ctx.store->read();
        if (auto refusal = findUpload(ctx, req, u)) return *refusal;
    }
    if (req.hasQuery("partId")) {
        int64_t part = 0;
        if (!RouteArgs::parseInt64(req.query["partId"], part) || part < 1 || part > ctx.settings.maxPartId) {
            return Replies::error(400, "InvalidPart", "partId is a number from 1");
        }
        // The part is written before its row, so a part that listParts reports has already been
        // handed to the content store.
        ctx.contents->writePart(u.partKey, static_cast<int>(part), req.body);
        auto guard = ctx.store->lock();
        // REPLACE lets a part be sent again: where a row with the same key exists, the new size
        // takes its place.
        Statement q(ctx.store->db(), "REPLACE INTO parts(partKey, partId, size) VALUES(?,?,?)");
        q.bind(1, u.partKey).bind(2, part).bind(3, static_cast<int64_t>(req.body.size())).run();
        return Replies::empty(200);
    }
    if (req.hasQuery("commit")) {
        Json::Value body;
        if (!Replies::parseObject(req.body, body) || !body["parts"].isArray() || body["parts"].empty()) {
            return Replies::error(400, "InvalidPart", "parts must list the parts to join");
        }
        std::vector<int> ids;
        std::set<int> seen;
        for (const auto& p : body["parts"]) {
            // insert reports false in second for an id seen before, so a list such as 1, 2, 2 is
            // refused at its third item.
            if (!p["partId"].isIntegral() || !seen.insert(p["partId"].asInt()).second) {
                return Replies::error(400, "InvalidPart", "each part once, by its partId");
            }
            // The order of the list is kept and handed to joinParts; the ids are not sorted here.
            ids.push_back(p["partId"].asInt());
        }
        std::string joined = ctx.contents->joinParts(u.partKey, ids);
        // An empty result stands for a part that is missing, so the client can send it and commit
        // again.
        if (joined.empty()) return Replies::error(400, "InvalidPart", "a listed part was not uploaded");
        ContentStore::Digests d;
        if (!ctx.contents->adopt(joined, d)) return Replies::error(500, "InternalServerError", "content lost");
        auto guard = ctx.store->lock();
        Upload again;
        // The upload is looked up again because the lock was free while the parts were joined: it
        // may have expired, been cancelled or renewed, or been finished by another request. From
        // here on the fresh copy is used, not u.
        if (auto refusal = findUpload(ctx, req, again)) return *refusal;
        return finish(ctx, again, d);
    }
    // The content goes into the store before the change is made, outside the changing span: the
    // store holds contents by digest, so one that no file names in the end is only held for
    // nothing (a pre-upload finds held content through the contents table alone).
    ContentStore::Digests d;
    if (!ctx.contents->store(req.body, d)) return Replies::error(500, "InternalServerError", "content lost");
    auto guard = ctx.store->lock();
    Upload again;
    // The same second look as for a commit, since storing the body also ran without the lock.
    if (auto refusal = findUpload(ctx, req, again)) return *refusal;
    return finish(ctx, again, d);
}

// A client that resumes compares this list with its own parts and sends what is missing. An upload
// without parts gives an empty list, not an error.
CloudReply listParts(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    Upload u;
    if (auto refusal = findUpload(ctx, req, u)) return *refusal;
    Statement q(ctx.store->db(), "SELECT partId, size FROM parts WHERE partKey = ? ORDER BY partId");
    q.bind(1, u.partKey);
    Json::Value parts(Json::arrayValue);
    while (q.step()) {
        Json::Value p(Json::objectValue);
        p["partId"] = static_cast<Json::Int64>(q.integer(0));
        p["size"] = static_cast<Json::Int64>(q.integer(1));
        parts.append(p);
    }
    Json::Value out(Json::objectValue);
    out["parts"] = parts;
    return Replies::json(200, out);
}

CloudReply cancelUpload(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    Upload u;
    // Uses loadUpload and not findUpload, so an upload whose address has expired can still be
    // cancelled.
    if (!loadUpload(ctx, req.params["urlKey"], u)) return Replies::error(404, "NoSuchItem", "no such upload");
    // The row, the part rows and the part files all hang on partKey and are removed together.
    Statement drop(ctx.store->db(), "DELETE FROM uploads WHERE partKey = ?");
    drop.bind(1, u.partKey).run();
    Statement parts(ctx.store->db(), "DELETE FROM parts WHERE partKey = ?");
    parts.bind(1, u.partKey).run();
    ctx.contents->removeParts(u.partKey);
    return Replies::empty(200);
}

CloudReply refreshUrl(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, owner = 0, node = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner) || !RouteArgs::param(req, "nodeId", node)) {
        return Replies::badParameter("owner and node ids are numbers");
    }
    Json::Value body;
    std::string url;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "uploadUrl", url)) {
        return Replies::badParameter("uploadUrl is required");
    }
    // Takes the key out of the address: "/content/upload/ab12?partId=3" becomes "ab12". Without a
    // "?" the whole text is kept, and without a "/" rfind gives npos, to which adding 1 gives 0,
    // so a bare key works too.
    std::string key = url.substr(0, url.find('?'));
    key = key.substr(key.rfind('/') + 1);
    auto guard = ctx.store->lock();
    Upload u;
    // Expired uploads are accepted, as renewing them is the purpose. The owner and file id in the
    // request must be those of the upload, and a mismatch gets the same answer as an unknown key.
    if (!loadUpload(ctx, key, u) || u.ownerId != owner || u.fileId != node) {
        return Replies::error(404, "NoSuchItem", "no such upload");
    }
    // The right is asked for again, since it may have been withdrawn after the pre-upload.
    if (auto refusal = ctx.rights->require(user, owner, u.parent, Rights::kWrite)) return *refusal;
    std::string fresh = Auth::randomHex(16);
    // Only the key and the time change. The old address is unknown from now on, while the parts
    // stay attached through partKey and the client continues where it stopped.
    Statement q(ctx.store->db(), "UPDATE uploads SET urlKey = ?, expiresAt = ? WHERE partKey = ?");
    q.bind(1, fresh)
        .bind(2, ctx.nowMs() + ctx.settings.uploadUrlLifetimeSeconds * 1000)
        .bind(3, u.partKey)
        .run();
    Json::Value out(Json::objectValue);
    out["uploadUrl"] = ctx.baseUrl + kUploadPath + fresh;
    return Replies::json(200, out);
}

CloudReply downloadUrl(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, owner = 0, id = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner) || !RouteArgs::param(req, "nodeId", id)) {
        return Replies::badParameter("owner and node ids are numbers");
    }
    auto guard = ctx.store->lock();
    Node n;
    // An earlier version of a file is read with the right to read the file.
    VersionRow version;
    // The id may name an earlier version or a file, and versions are tried first. A version has no
    // rights of its own, so those of its fileId are asked.
    if (findVersionRow(*ctx.store, owner, id, version)) {
        if (auto refusal = ctx.rights->require(user, owner, version.fileId, Rights::kRead)) return *refusal;
        n.sha1 = version.sha1;
        n.size = version.size;
    } else {
        if (auto refusal = ctx.rights->require(user, owner, id, Rights::kRead)) return *refusal;
        if (!Nodes(*ctx.store).get(owner, id, n) || n.type != 1)
            return Replies::error(404, "NoSuchFile", "no such file");
        // A share may let its receivers view a file without downloading it.
        if (!ctx.rights->mayDownload(user, owner, id)) return Replies::forbidden("no right to download this file");
    }
    int64_t now = ctx.nowMs();
    // Old addresses are cleared whenever a new one is made, which keeps the table from growing
    // without end.
    Statement old(ctx.store->db(), "DELETE FROM downloads WHERE expiresAt < ?");
    old.bind(1, now).run();
    // The address names the content as it is now; a later version gets an address of its own.
    std::string key = Auth::randomHex(16);
    // Digest and size are copied into the row, so download does not need the node: moving or
    // renaming the file does not break the address.
    Statement q(ctx.store->db(), "INSERT INTO downloads(urlKey, sha1, size, expiresAt) VALUES(?,?,?,?)");
    q.bind(1, key)
        .bind(2, n.sha1)
        .bind(3, n.size)
        .bind(4, now + ctx.settings.downloadUrlLifetimeSeconds * 1000)
        .run();
    Json::Value out(Json::objectValue);
    out["downloadUrl"] = ctx.baseUrl + kDownloadPath + key;
    return Replies::json(200, out);
}

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a size; false when it cannot be satisfied.
bool parseRange(const std::string& header, int64_t size, int64_t& first, int64_t& last, bool& valid) {
    // valid separates two failures. False with valid set is a well-formed range outside the
    // content, which download answers with 416; false with valid unset is a header that is
    // ignored.
    valid = false;
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0) return false;
    std::string rangeText = header.substr(prefix.size());
    // Of several ranges the first is used: "0-9,20-29" is read as "0-9".
    rangeText = rangeText.substr(0, rangeText.find(','));
    size_t dash = rangeText.find('-');
    if (dash == std::string::npos) return false;
    std::string a = rangeText.substr(0, dash), b = rangeText.substr(dash + 1);
    int64_t x = 0, y = 0;
    // Nothing before the dash means the last bytes: "-30" of 100 bytes gives 70 to 99.
    if (a.empty()) {
        if (!RouteArgs::parseInt64(b, y) || y <= 0) return false;
        valid = true;
        // Empty content has no last byte to give, so the range is well formed but cannot be met.
        if (size == 0) return false;
        // Asking for more than there is gives the whole content: "-500" of 100 bytes starts at 0,
        // not at -400.
        first = std::max<int64_t>(0, size - y);
        last = size - 1;
        return true;
    }
    if (!RouteArgs::parseInt64(a, x) || x < 0) return false;
    if (!b.empty() && (!RouteArgs::parseInt64(b, y) || y < x)) return false;
    valid = true;
    // Positions count from 0, so for 100 bytes "100-" is already past the end.
    if (x >= size) return false;
    first = x;
    // An end past the content is cut back: "90-200" of 100 bytes gives 90 to 99. last is the final
    // byte itself, not one past it.
    last = b.empty() ? size - 1 : std::min(y, size - 1);
    return true;
}

CloudReply download(CloudContext& ctx, CloudRequest& req) {
    std::string sha1;
    int64_t size = 0;
    {
        // The guard covers just the lookup; the content is read after it is released.
        auto guard = ctx.store->read();
        Statement q(ctx.store->db(), "SELECT sha1, size, expiresAt FROM downloads WHERE urlKey = ?");
        q.bind(1, req.params["urlKey"]);
        if (!q.step()) return Replies::error(404, "NoSuchItem", "no such download");
        if (q.integer(2) <= ctx.nowMs()) return Replies::forbidden("the download address has expired");
        sha1 = q.text(0);
        size = q.integer(1);
    }
    CloudReply reply;
    reply.contentType = "application/octet-stream";
    reply.setHeader("Accept-Ranges", "bytes");
    std::string range = req.header("range");
    // The whole content by default. For an empty file last is -1, which makes the length below 0.
    int64_t first = 0, last = size - 1;
    if (!range.empty()) {
        bool valid = false;
        if (!parseRange(range, size, first, last, valid)) {
            if (valid) {
                CloudReply refused = Replies::empty(416);
                // The "*" stands for no range, and the size tells the client which ranges would
                // work.
                refused.setHeader("Content-Range", "bytes */" + std::to_string(size));
                return refused;
            }
            first = 0;  // a range header we cannot read is ignored, as HTTP allows
            last = size - 1;
            // An empty range serves as the sign for a full reply further down, so without this an
            // ignored header would be answered with 206.
            range.clear();
        }
    }
    // Both ends are included, hence the 1: bytes 70 to 99 are 30 bytes.
    if (!ctx.contents->read(sha1, first, last - first + 1, reply.body)) {
        return Replies::error(500, "InternalServerError", "content missing");
    }
    if (!range.empty()) {
        reply.status = 206;
        reply.setHeader("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                             std::to_string(size));
    }
    return reply;
}

}  // namespace

void registerUploadRoutes(RouteTable& t) {
    const std::string u = kUfm;
    t.add("PUT", u + "/files/{ownerId}/", preUpload);
    t.add("PUT", u + "/files/{ownerId}/{nodeId}/refreshurl", refreshUrl);
    t.addChanging("GET", u + "/files/{ownerId}/{nodeId}/url", downloadUrl);  // records the address
    // PUT, GET and DELETE share this address: send content, list the parts, cancel. The path must
    // stay the one preUpload and refreshUrl build their addresses from.
    const std::string up = std::string(kUploadPath) + "{urlKey}";
    t.add("PUT", up, putContent);
    t.add("GET", up, listParts);
    t.add("DELETE", up, cancelUpload);
    t.add("GET", std::string(kDownloadPath) + "{urlKey}", download);
}

}  // namespace testcloud
