// The pre-upload of a batch of files, new versions of a file, thumbnail addresses, the metadata
// database of an owner's tree, and a user's download allowance.
#include <cctype>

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

// Both paths end in a slash because the handlers append only the random key. The address is the
// base address, the path and the key that was stored in the uploads or downloads row.
const char* const kUploadPath = "/content/upload/";
const char* const kDownloadPath = "/content/download/";
// The most nodes an owner may have in the metadata database; the replies name it in a header.
const int64_t kNodeLimit = 500000;
// Downloads a user may still make (the test cloud counts none).
const int64_t kDownloadAllowance = 1000;

// std::tolower is defined only for values that fit an unsigned char (and EOF), so each byte is
// cast first; a name with bytes above 127 would otherwise pass negative numbers where char is
// signed.
std::string lowerAscii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Builds one entry of failedList: the file's name, with the error nested under "exception". The
// error travels inside a 200 answer, so it carries its own type, code and a fresh requestId.
Json::Value failed(const std::string& name, const std::string& code, const std::string& message) {
    Json::Value f(Json::objectValue);
    f["name"] = name;
    Json::Value e(Json::objectValue);
    e["type"] = "error";
    e["code"] = code;
    e["message"] = message;
    e["requestId"] = Auth::randomHex(8);
    f["exception"] = e;
    return f;
}

// Each file of the batch gets an upload address, is found among the held contents by its MD5
// and size (instant upload, only for a new name), or is refused on its own.
CloudReply batchPreUpload(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, owner = 0, parent = -1;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner)) return Replies::badParameter("owner id is a number");
    Json::Value body;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "parent", parent, -1) ||
        parent < 0 || !body["files"].isArray()) {
        return Replies::badParameter("parent and files are required");
    }
    // Held to the end of the batch, so that the rights check, the search for a clashing name and
    // the inserts work on one state of the store.
    auto guard = ctx.store->lock();
    if (auto refusal = ctx.rights->require(user, owner, parent, Rights::kWrite)) return *refusal;
    Nodes nodes(*ctx.store);
    Node folder;
    if (!nodes.get(owner, parent, folder) || folder.type != 0) {
        return Replies::error(404, "NoSuchParent", "no such parent folder");
    }
    // Each entry of "files" ends in exactly one of these three lists, and the answer is 200 even
    // when all were refused. An empty "files" gives three empty lists.
    Json::Value urls(Json::arrayValue), uploaded(Json::arrayValue), refused(Json::arrayValue);
    for (const auto& f : body["files"]) {
        std::string name, md5, blockMd5, encryptKey;
        int64_t size = -1, created = 0, modified = 0;
        // Size starts at -1, so an entry without one falls under the size < 0 test. A size of 0 is
        // valid: an empty file can be uploaded.
        if (!f.isObject() || !RouteArgs::text(f, "name", name) || !RouteArgs::integer(f, "size", size, -1) ||
            size < 0 || !RouteArgs::integer(f, "contentCreatedAt", created, 0) ||
            !RouteArgs::integer(f, "contentModifiedAt", modified, 0)) {
            // The isObject test has to come first, since JsonCpp does not allow a lookup by key in
            // a const value that is, say, a number or a text. An entry without a usable name is
            // reported with an empty one.
            refused.append(failed(f.isObject() && f["name"].isString() ? f["name"].asString() : "",
                                  "InvalidParameter", "name and size are required"));
            continue;
        }
        if (!RouteArgs::validName(name)) {
            refused.append(failed(name, "InvalidParameter", "invalid name"));
            continue;
        }
        // These three are optional: a missing one, or one that is not a text, leaves the string
        // empty and does not refuse the file. Only the MD5 is lowered, as it is compared with the
        // contents table below.
        if (f["md5"].isString()) md5 = lowerAscii(f["md5"].asString());
        if (f["blockMD5"].isString()) blockMd5 = f["blockMD5"].asString();
        if (f["encryptKey"].isString()) encryptKey = f["encryptKey"].asString();
        Node clash;
        // On a match clash holds the present child. A file there is replaced under its own id; a
        // folder there refuses the entry, since a file cannot take its place.
        const bool replacing = nodes.findChild(owner, parent, name, clash);
        if (replacing && clash.type == 0) {
            refused.append(failed(name, "RepeatNameConflict", "a folder of that name exists"));
            continue;
        }
        if (!md5.empty() && !replacing) {
            Statement held(ctx.store->db(), "SELECT sha1, md5 FROM contents WHERE md5 = ? AND size = ?");
            held.bind(1, md5).bind(2, size);
            // A row in contents is not enough: the content itself must also be held under its
            // SHA-1. If either is missing, control falls through to the ordinary upload address
            // below.
            if (held.step() && ctx.contents->has(held.text(0))) {
                Node n;
                n.id = ctx.store->nextId("node");
                n.ownerId = owner;
                n.parent = parent;
                n.type = 1;
                n.name = name;
                n.size = size;
                n.sha1 = held.text(0);
                n.md5 = held.text(1);
                // Kind 1 goes with an MD5 here, just as claimKind 1 does in the uploads row below,
                // so the fingerprint repeats the MD5 just read.
                n.fingerprintKind = 1;
                n.fingerprint = n.md5;
                n.createdAt = n.modifiedAt = ctx.nowMs();
                n.contentCreatedAt = created;
                n.contentModifiedAt = modified;
                n.createdBy = n.modifiedBy = user;
                n.encryptKey = encryptKey;
                nodes.insert(n);
                uploaded.append(Nodes::toJson(n));
                continue;
            }
        }
        // The two keys have different readers: urlKey becomes part of the address given to the
        // client, while partKey is only stored in the uploads row and does not appear in this
        // answer.
        const std::string partKey = Auth::randomHex(16), urlKey = Auth::randomHex(16);
        // A new file gets its id now, though no node is inserted here, so the client knows the id
        // before it sends a byte. Replacing file 42 gives fileId 42 and replaces 42; a new name
        // gives a fresh id and replaces 0.
        const int64_t fileId = replacing ? clash.id : ctx.store->nextId("node");
        Statement ins(
            ctx.store->db(),
            "INSERT INTO uploads(partKey, urlKey, fileId, ownerId, parent, name, size, userId, expiresAt,"
            " contentCreatedAt, contentModifiedAt, claimKind, claim, blockMd5, encryptKey, replaces)"
            " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        // The bind numbers are the positions of the columns in the INSERT above, 1 to 16. A column
        // added in the middle shifts every number after it.
        ins.bind(1, partKey).bind(2, urlKey).bind(3, fileId).bind(4, owner).bind(5, parent).bind(6, name);
        // The setting is in seconds and the clock in milliseconds, hence the factor: a lifetime of
        // 60 ends 60000 after now.
        ins.bind(7, size).bind(8, user).bind(9, ctx.nowMs() + ctx.settings.uploadUrlLifetimeSeconds * 1000);
        // claimKind is 1 when the client named an MD5, which is then the claim, and 2 when it
        // named none, with an empty claim.
        ins.bind(10, created).bind(11, modified).bind(12, int64_t(md5.empty() ? 2 : 1)).bind(13, md5);
        ins.bind(14, blockMd5).bind(15, encryptKey).bind(16, replacing ? clash.id : int64_t(0)).run();
        Json::Value u(Json::objectValue);
        u["name"] = name;
        u["fileId"] = static_cast<Json::Int64>(fileId);
        u["uploadUrl"] = ctx.baseUrl + kUploadPath + urlKey;
        urls.append(u);
    }
    Json::Value out(Json::objectValue);
    out["uploadUrlList"] = urls;
    out["uploadedList"] = uploaded;
    out["failedList"] = refused;
    return Replies::json(200, out);
}

// What openFile learns about a request for one file. The file may be used only after openFile
// returned no refusal; before that the fields are filled only as far as the checks got.
struct FileCall {
    int64_t user = 0, owner = 0, id = 0;
    Node file;
};

// The checks shared by the handlers of a single file, in order: signed-in user, ids from the path,
// the needed right, then the node, which must be a file. Returns the refusal to send, or nullopt
// with call filled. It takes no lock itself: both callers hold the store's lock before calling and
// keep it while they use call.file.
std::optional<CloudReply> openFile(CloudContext& ctx, CloudRequest& req, Rights::Access need,
                                   FileCall& call) {
    if (auto refusal = ctx.auth->requireUser(req, call.user)) return refusal;
    if (!RouteArgs::param(req, "ownerId", call.owner) || !RouteArgs::param(req, "nodeId", call.id)) {
        return Replies::badParameter("owner and node ids are numbers");
    }
    if (auto refusal = ctx.rights->require(call.user, call.owner, call.id, need)) return refusal;
    if (!Nodes(*ctx.store).get(call.owner, call.id, call.file) || call.file.type != 1) {
        return Replies::error(404, "NoSuchFile", "no such file");
    }
    return std::nullopt;
}

// Keeps the file's content as it is now as an earlier version; the file goes on as the next one.
CloudReply createVersion(CloudContext& ctx, CloudRequest& req) {
    auto guard = ctx.store->lock();
    FileCall call;
    if (auto refusal = openFile(ctx, req, Rights::kWrite, call)) return *refusal;
    Node& n = call.file;
    // The row copies the node before anything in it changes, so it keeps the old modification time
    // and the old modifier.
    Statement keep(
        ctx.store->db(),
        "INSERT INTO versions(id, fileId, ownerId, version, name, size, sha1, md5, fingerprintKind,"
        " fingerprint, createdAt, modifiedAt, contentCreatedAt, contentModifiedAt, createdBy, modifiedBy)"
        " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The version's id comes from the same counter as the node ids, so the two are drawn from one
    // sequence. The row takes the number the file has now: a file at versions 3 is kept as version
    // 3 and goes on as 4.
    keep.bind(1, ctx.store->nextId("node")).bind(2, n.id).bind(3, n.ownerId).bind(4, n.versions);
    keep.bind(5, n.name).bind(6, n.size).bind(7, n.sha1).bind(8, n.md5).bind(9, int64_t(n.fingerprintKind));
    keep.bind(10, n.fingerprint).bind(11, n.createdAt).bind(12, n.modifiedAt).bind(13, n.contentCreatedAt);
    keep.bind(14, n.contentModifiedAt).bind(15, n.createdBy).bind(16, n.modifiedBy).run();
    // Only the number, the modification time and the modifier move on. Size, hashes and content
    // times stay, so the file still has the content that was just kept.
    n.versions += 1;
    n.modifiedAt = ctx.nowMs();
    n.modifiedBy = call.user;
    Nodes(*ctx.store).update(n);
    return Replies::json(200, Nodes::toJson(n));
}

// Images only; the thumbnail address serves the image itself, at any asked size.
CloudReply thumbUrl(CloudContext& ctx, CloudRequest& req) {
    int64_t height = 0, width = 0;
    // Height and width are checked before the lock and the sign-in check, so a bad size is
    // answered with the parameter error whoever asks.
    if (!RouteArgs::parseInt64(req.query["height"], height) ||
        !RouteArgs::parseInt64(req.query["width"], width) || height <= 0 || width <= 0) {
        return Replies::badParameter("height and width are positive numbers");
    }
    auto guard = ctx.store->lock();
    FileCall call;
    if (auto refusal = openFile(ctx, req, Rights::kRead, call)) return *refusal;
    const std::string name = lowerAscii(call.file.name);
    // The last dot counts and the name was lowered before: "trip.2.JPG" gives "jpg". A name
    // without a dot gives an empty suffix, which matches none of the types and so ends in the 404.
    const size_t dot = name.rfind('.');
    const std::string suffix = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (suffix != "jpg" && suffix != "jpeg" && suffix != "png" && suffix != "gif" && suffix != "bmp") {
        return Replies::error(404, "NoThumbnail", "no thumbnail for this type");
    }
    const std::string key = Auth::randomHex(16);
    // The row names the content by its SHA-1 and size, not the file by its id, so the address
    // stays tied to the content the file had when it was asked for.
    Statement q(ctx.store->db(), "INSERT INTO downloads(urlKey, sha1, size, expiresAt) VALUES(?,?,?,?)");
    q.bind(1, key).bind(2, call.file.sha1).bind(3, call.file.size);
    q.bind(4, ctx.nowMs() + ctx.settings.downloadUrlLifetimeSeconds * 1000).run();
    Json::Value out(Json::objectValue);
    out["thumbnailUrl"] = ctx.baseUrl + kDownloadPath + key;
    return Replies::json(200, out);
}

// The nodes below a folder (all of the owner's for folder 0), one JSON object a line.
CloudReply metadata(CloudContext& ctx, CloudRequest& req, bool byFolder) {
    // Without a folder in the path, folder stays 0 and the walk starts at the top. A syncVersion
    // left at 0 filters out nothing with a modification time of 0 or later.
    int64_t user = 0, owner = 0, folder = 0, syncVersion = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner) ||
        (byFolder && !RouteArgs::param(req, "folderId", folder))) {
        return Replies::badParameter("ids are numbers");
    }
    // Only the route for the whole tree reads syncVersion; the route for one folder ignores it and
    // lists everything below.
    if (!byFolder && req.hasQuery("syncVersion") &&
        !RouteArgs::parseInt64(req.query["syncVersion"], syncVersion)) {
        return Replies::badParameter("syncVersion is a number");
    }
    if (req.query["zip"] != "false") return Replies::badParameter("only zip=false is served");
    auto guard = ctx.store->lock();
    if (auto refusal = ctx.rights->require(user, owner, folder, Rights::kRead)) return *refusal;
    Nodes nodes(*ctx.store);
    Node start;
    if (!nodes.get(owner, folder, start) || start.type != 0) {
        return Replies::error(404, "NoSuchFolder", "no such folder");
    }
    const int64_t count = nodes.fileCount(owner);
    CloudReply reply;
    // Both headers are set before the limit is tested, because the refusal carries them too: it
    // takes over reply's headers below. A count equal to the limit still passes.
    reply.setHeader("x-user-node-limit", std::to_string(kNodeLimit));
    reply.setHeader("x-user-node-current", std::to_string(count));
    if (count > kNodeLimit) {
        CloudReply refused =
            Replies::error(412, "ExceedUserMaxNodeNum", "too many nodes for a metadata database");
        refused.headers = reply.headers;
        return refused;
    }
    reply.contentType = "application/octet-stream";
    // Folders still to be read, taken from the back, so depth costs no recursion. With folder A,
    // file f and folder B at the top, the lines are A, f, B, then B's children, then A's. The
    // start folder itself is not written.
    std::vector<int64_t> pending{folder};
    while (!pending.empty()) {
        const int64_t at = pending.back();
        pending.pop_back();
        for (const auto& n : nodes.children(owner, at)) {
            // Must come before the filter on age: an old folder can hold newer nodes, and they
            // would be lost if the folder were skipped first. With syncVersion 1000 a node
            // modified at 999 is left out and one at 1000 is written.
            if (n.type == 0) pending.push_back(n.id);
            if (n.modifiedAt < syncVersion) continue;
            reply.body += Replies::write(Nodes::toJson(n));
            reply.body += "\n";
        }
    }
    return reply;
}

// Both ids come twice, in the path and in the body, and must agree. The body's ids start at -1, so
// one that is left out does not match a path id of 0 or more.
CloudReply downloadNumber(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, account = 0, target = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    if (!RouteArgs::param(req, "accountId", account) || !RouteArgs::param(req, "userId", target)) {
        return Replies::badParameter("ids are numbers");
    }
    Json::Value body;
    int64_t bodyAccount = -1, bodyUser = -1;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "accountId", bodyAccount, -1) ||
        !RouteArgs::integer(body, "userId", bodyUser, -1) || bodyAccount != account || bodyUser != target) {
        return Replies::badParameter("the body names the same account and user");
    }
    // A user asks about himself only.
    if (target != user) return Replies::forbidden("another user's allowance");
    Json::Value out(Json::objectValue);
    out["downloadNumber"] = static_cast<Json::Int64>(kDownloadAllowance);
    return Replies::json(200, out);
}

}  // namespace

void registerNodeToolsRoutes(RouteTable& t) {
    const std::string u = kUfm;
    // Ahead of the node routes, whose "/files/{ownerId}/{nodeId}" would take "multi" as an id.
    t.add("PUT", u + "/files/{ownerId}/multi", batchPreUpload);
    t.add("PUT", u + "/files/{ownerId}/{nodeId}/versions", createVersion);
    // Registered through addChanging although it is a GET, as its handler inserts a row into
    // downloads.
    t.addChanging("GET", u + "/files/{ownerId}/{nodeId}/thumbUrl", thumbUrl);
    // The handlers in the table take two arguments, so the lambdas fix the third: false starts at
    // folder 0, true reads the folder from the path.
    t.add("GET", u + "/metadata/{ownerId}",
          [](CloudContext& c, CloudRequest& r) { return metadata(c, r, false); });
    t.add("GET", u + "/metadata/{ownerId}/{folderId}",
          [](CloudContext& c, CloudRequest& r) { return metadata(c, r, true); });
    t.add("POST", std::string(kUam) + "/users/getDownloadNumber/{accountId}/{userId}", downloadNumber);
}

}  // namespace testcloud
