// Server options and switches, the client update (information and package), the enterprise
// logo and portraits, the feature code, the declaration to sign and the storage regions.
#include <boost/beast/core/detail/base64.hpp>
#include <map>
#include <mutex>
#include <set>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

// Compared exactly, capitals included. The manage route below spells the name with capitals in its
// path and its answer, but its download address uses this form, which clientPackage accepts.
const char kClientType[] = "rorevuz";
// Serves as the version of the built-in package and also as its versionInfo, as long as no test
// has put an update in place.
const char kPackageVersion[] = "2.5.0";
const char kDeclarationId[] = "declaration-2026-01";

// The installation package: bigger than one reply buffer and holding every byte value, zero
// included, so that a download that grows its buffer or stops at a zero byte shows.
const std::string& package() {
    // Built once, at the first call, and shared from then on; C++ makes the start of a local
    // static safe between threads.
    static const std::string bytes = [] {
        std::string b(150000, '\0');
        // The factor 131 is odd, so 256 steps in a row would pass through every byte value, and i
        // / 251 shifts the pattern by one after each 251 bytes. Index 0 gives 0, 1 gives 131, 2
        // gives 262 & 255 = 6, and 251 gives 114 where the product alone would give 113.
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
        return b;
    }();
    return bytes;
}

// A picture of a few bytes, different per owner.
std::string picture(const std::string& owner) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // Added on its own because a string built from a literal ends at the first zero byte, so a
    // zero written in the literal would cut it there.
    bytes.push_back('\0');
    return bytes + Auth::sha256Hex(owner);
}

// The ids of the users who signed, kept in memory only. A set, so signing twice leaves one entry.
struct DeclarationState {
    std::mutex mutex;
    std::set<int64_t> signedBy;
};

// True once after each wipe of the store (a reset): the marker row goes with the other rows, so
// the state kept in memory here is dropped along with them.
bool storeWasWiped(CloudContext& ctx, const char* marker) {
    // The lock covers both the search for the marker and its insertion, so of two requests
    // arriving together after a wipe only one gets true. It is released on return, before the
    // callers lock their own state.
    auto guard = ctx.store->lock();
    Statement q(ctx.store->db(), "SELECT value FROM counters WHERE name = ?");
    q.bind(1, std::string(marker));
    if (q.step()) return false;
    Statement ins(ctx.store->db(), "INSERT INTO counters(name, value) VALUES(?, 0)");
    ins.bind(1, std::string(marker));
    ins.run();
    return true;
}

// The client update a test put in place through the control API: its update information text,
// the package, and what the package information claims of it (a digest or size that does not fit
// the package makes a corrupted download).
struct ClientUpdateState {
    std::mutex mutex;
    bool set = false;
    std::string versionInfo;
    std::string package;
    std::string checkCode;  // empty: the package's own SHA-256
    int64_t size = -1;      // -1: the package's own size
};

// Returns the one shared state, emptied first if the store was wiped since the last call. Call it
// before locking s.mutex: the reset locks that same mutex, which is not recursive, so a caller
// already holding it would block itself. The marker is separate from the declaration's, so each
// state notices the wipe for itself.
ClientUpdateState& clientUpdate(CloudContext& ctx) {
    static ClientUpdateState s;
    if (storeWasWiped(ctx, "state:client-update")) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.set = false;
        s.versionInfo.clear();
        s.package.clear();
        s.checkCode.clear();
        s.size = -1;
    }
    return s;
}

// A copy of what is offered at one moment, with the defaults already filled in, so that handlers
// can build their reply without holding the state's mutex.
struct OfferedClient {
    std::string versionInfo;
    std::string package;
    std::string checkCode;
    int64_t size;
};

// Falls back to the built-in package when no update is set. Otherwise the claims given by the test
// win over the real values: a package of 5 bytes with size -1 reports 5, with size 7 it reports 7
// while still 5 bytes are sent.
OfferedClient offeredClient(CloudContext& ctx) {
    ClientUpdateState& s = clientUpdate(ctx);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.set) return {kPackageVersion, package(), Auth::sha256Hex(package()), static_cast<int64_t>(package().size())};
    return {s.versionInfo, s.package, s.checkCode.empty() ? Auth::sha256Hex(s.package) : s.checkCode,
            s.size < 0 ? static_cast<int64_t>(s.package.size()) : s.size};
}

// ok tells whether the decoder read everything before the trailing "=" signs. "TWE=" has 3 such
// characters, all are read, and the result is "Ma". In "TW!=" the decoder stops after 2 of 3, so
// ok is false.
std::string fromBase64(const std::string& text, bool& ok) {
    namespace b64 = boost::beast::detail::base64;
    std::string out(b64::decoded_size(text.size()), '\0');
    const auto result = b64::decode(&out[0], text.data(), text.size());
    size_t payload = text.size();  // the decoder stops at the padding
    while (payload > 0 && text[payload - 1] == '=') --payload;
    ok = result.second >= payload;
    // The buffer was sized by an estimate that counts padding as data; result.first is the number
    // of bytes really written, 2 instead of 3 for "TWE=".
    out.resize(result.first);
    return out;
}

CloudReply setClientUpdate(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    if (!Replies::parseObject(req.body, body) || !body["versionInfo"].isString() ||
        !body["packageBase64"].isString()) {
        return Replies::badParameter("give versionInfo and packageBase64");
    }
    bool ok = false;
    // Decoded before the state is touched, so a refused request leaves the earlier update as it
    // was.
    std::string bytes = fromBase64(body["packageBase64"].asString(), ok);
    if (!ok) return Replies::badParameter("packageBase64 is no Base64");
    ClientUpdateState& s = clientUpdate(ctx);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.set = true;
    s.versionInfo = body["versionInfo"].asString();
    s.package = std::move(bytes);
    // A claim that is missing or of the wrong type goes back to its default, so claims from an
    // earlier update do not carry over to this one.
    s.checkCode = body["checkCode"].isString() ? body["checkCode"].asString() : std::string();
    s.size = body["size"].isIntegral() ? body["size"].asInt64() : -1;
    return Replies::empty(200);
}

// Dropping the flag is enough: offeredClient reads the other fields only while it is set, and
// setClientUpdate writes all of them anew.
CloudReply clearClientUpdate(CloudContext& ctx, CloudRequest&) {
    ClientUpdateState& s = clientUpdate(ctx);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.set = false;
    return Replies::empty(200);
}

// Works as clientUpdate does, with its own marker: after a wipe of the store nobody counts as
// having signed.
DeclarationState& declarations(CloudContext& ctx) {
    static DeclarationState s;
    if (storeWasWiped(ctx, "state:declaration")) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.signedBy.clear();
    }
    return s;
}

// Only the content type differs from a text reply. The bytes travel in a std::string, which keeps
// its length, so zero bytes in the package or a picture do not end it.
CloudReply binary(const std::string& bytes) {
    CloudReply reply = Replies::text(200, bytes);
    reply.contentType = "application/octet-stream";
    return reply;
}

CloudReply option(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    static const std::map<std::string, std::string> options = {{"linkAccessKeyRule", "complex"},
                                                               {"systemMaxVersions", "100"},
                                                               {"backupAllowedRule", "*.docx;*.xlsx"},
                                                               {"backupForbiddenRule", "*.tmp;~$*"}};
    // Without the query value wanted stays empty, which matches no option, so the request ends in
    // the same refusal as an unknown name. "all" gives the four options in the order of their
    // names, as the map sorts them.
    std::string wanted = req.hasQuery("option") ? req.query["option"] : std::string();
    Json::Value out(Json::arrayValue);
    for (const auto& entry : options) {
        if (wanted != "all" && wanted != entry.first) continue;
        Json::Value item(Json::objectValue);
        item["option"] = entry.first;
        item["value"] = entry.second;
        out.append(item);
    }
    if (out.empty()) return Replies::badParameter("no such option");
    return Replies::json(200, out);
}

CloudReply clientInfo(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    std::string type;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "clientType", type)) {
        return Replies::badParameter("clientType is required");
    }
    if (type != kClientType) return Replies::error(404, "NoSuchClient", "no client of this type");
    Json::Value out(Json::objectValue);
    // Follows an update set through the control API; the download address is the same either way,
    // as clientPackage decides at the time of the download which bytes to send.
    out["versionInfo"] = offeredClient(ctx).versionInfo;
    out["downloadUrl"] = ctx.baseUrl + std::string(kCloudApp) + "/client/download?type=" + kClientType;
    return Replies::json(200, out);
}

// Sends the offered bytes as they are. The claimed digest and size are not applied here, so a
// client finds a mismatch only by comparing with clientManageInfo's answer.
CloudReply clientPackage(CloudContext& ctx, CloudRequest& req) {
    std::string type = req.hasQuery("type") ? req.query["type"] : std::string();
    if (type != kClientType) return Replies::error(404, "NoSuchClient", "no client of this type");
    return binary(offeredClient(ctx).package);
}

CloudReply clientManageInfo(CloudContext& ctx, CloudRequest&) {
    Json::Value out(Json::objectValue);
    out["type"] = "ROrevuz";
    out["fileName"] = "zivra-setup.exe";
    // Only checkCode and size follow an update set by a test; the version, the text and the file
    // name in this answer are fixed.
    const OfferedClient offered = offeredClient(ctx);
    out["checkCode"] = offered.checkCode;
    out["version"] = kPackageVersion;
    out["downloadUrl"] = ctx.baseUrl + std::string(kCloudApp) + "/client/download?type=" + kClientType;
    out["versionInfo"] = "fixes and improvements";
    out["size"] = static_cast<Json::Int64>(offered.size);
    out["forceUpdate"] = 0;
    return Replies::json(200, out);
}

CloudReply logo(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    if (!req.hasQuery("type") || req.query["type"] != "pc") return Replies::badParameter("type must be pc");
    // The owner text is a constant, so each user gets the same logo, and it differs from the
    // portraits, whose text starts with "user-".
    return binary(picture("enterprise-logo"));
}

CloudReply portrait(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, id = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    // An id that is a number but belongs to no user passes here and gets the 404 from the search
    // below.
    if (!req.hasQuery("id") || !RouteArgs::parseInt64(req.query["id"], id))
        return Replies::badParameter("bad id");
    {
        // The inner block ends the lock and the statement as soon as the user is known to exist;
        // making the picture needs neither.
        auto guard = ctx.store->lock();
        Statement q(ctx.store->db(), "SELECT id FROM users WHERE id = ?");
        q.bind(1, id);
        if (!q.step()) return Replies::error(404, "NoSuchUser", "no such user");
    }
    return binary(picture("user-" + std::to_string(id)));
}

// The code is the first 16 characters of the SHA-256 of both path parts joined by "/", so the same
// pair gives the same code on each call and after a reset.
CloudReply featureCode(CloudContext&, CloudRequest& req) {
    Json::Value out(Json::objectValue);
    out["featurecode"] = Auth::sha256Hex(req.params["first"] + "/" + req.params["second"]).substr(0, 16);
    return Replies::json(200, out);
}

CloudReply systemConfig(CloudContext&, CloudRequest&) {
    Json::Value out(Json::arrayValue);
    // The range-for keeps the temporary map alive for the whole loop. Being a map, it gives the
    // entries by name: isAccountOpen, isAdDomainLoginOpen, isMailOpen, isMobileOpen.
    for (const auto& entry : std::map<std::string, std::string>{{"isMobileOpen", "1"},
                                                                {"isAccountOpen", "1"},
                                                                {"isMailOpen", "0"},
                                                                {"isAdDomainLoginOpen", "1"}}) {
        Json::Value item(Json::objectValue);
        item["option"] = entry.first;
        item["value"] = entry.second;
        out.append(item);
    }
    return Replies::json(200, out);
}

// needDeclaration is the reverse of "has signed", so it is true for a new user and again for
// everyone after a wipe. The id in the answer is the one signDeclaration expects back.
CloudReply declaration(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    const std::string type = req.params["clientType"];
    if (type != "pc") return Replies::error(404, "NoSuchDeclaration", "no declaration for this client type");
    bool signedAlready = false;
    {
        std::lock_guard<std::mutex> lock(declarations(ctx).mutex);
        signedAlready = declarations(ctx).signedBy.count(user) != 0;
    }
    Json::Value out(Json::objectValue);
    out["needDeclaration"] = !signedAlready;
    out["id"] = kDeclarationId;
    out["appId"] = "zivra";
    out["clientType"] = type;
    out["createAt"] = static_cast<Json::Int64>(1767225600000LL);
    out["declaration"] = "Files stored here belong to the enterprise.";
    return Replies::json(200, out);
}

CloudReply signDeclaration(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    Json::Value body;
    std::string id;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "id", id) || id.empty()) {
        return Replies::badParameter("id is required");
    }
    // Checked before anything is recorded, so signing under another id leaves the user unsigned.
    if (id != kDeclarationId) return Replies::error(404, "NoSuchDeclaration", "no such declaration");
    {
        std::lock_guard<std::mutex> lock(declarations(ctx).mutex);
        declarations(ctx).signedBy.insert(user);
    }
    Json::Value out(Json::objectValue);
    out["isSigned"] = true;
    return Replies::json(200, out);
}

CloudReply regions(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    Json::Value out(Json::arrayValue);
    const char* names[][2] = {{"default", "the main data centre"}, {"backup", "the second data centre"}};
    for (int i = 0; i < 2; ++i) {
        Json::Value item(Json::objectValue);
        // Ids start at 1, not 0: "default" is region 1 and "backup" is region 2.
        item["id"] = i + 1;
        item["name"] = names[i][0];
        item["description"] = names[i][1];
        out.append(item);
    }
    return Replies::json(200, out);
}

}  // namespace

void registerServerConfigRoutes(RouteTable& t) {
    const std::string app(kCloudApp), uam(kUam), ufm(kUfm);
    t.add("GET", uam + "/config", option);
    t.add("POST", app + "/client/info", clientInfo);
    // The client puts a "/" of its own between the address and the path, so both forms arrive.
    t.add("GET", app + "/client/download", clientPackage);
    t.add("GET", app + "//client/download", clientPackage);
    // Both forms of the path are listed here as well, for the doubled slash described above.
    t.add("GET", "/downloadCenter/clientManage/getClientManageInfo/ROrevuz/zivra", clientManageInfo);
    t.add("GET", "//downloadCenter/clientManage/getClientManageInfo/ROrevuz/zivra", clientManageInfo);
    t.add("GET", uam + "/accounts/logo", logo);
    t.add("GET", uam + "/users/image", portrait);
    t.add("GET", app + "/client/featurecode/{first}/{second}", featureCode);
    t.add("GET", app + "/systemConfig", systemConfig);
    t.add("GET", uam + "/declaration/{clientType}", declaration);
    t.add("PUT", uam + "/declaration/sign", signDeclaration);
    t.add("GET", ufm + "/regions", regions);
    // The control routes for the update share one path; the method decides between setting it and
    // clearing it.
    t.addControl("POST", std::string(kControl) + "/client-update", setClientUpdate);
    t.addControl("DELETE", std::string(kControl) + "/client-update", clearClientUpdate);
}

}  // namespace testcloud
