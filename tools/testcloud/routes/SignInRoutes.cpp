// Sign-in by SMS code, domain, single sign-on and QR code, the two-factor checks, the web-client
// id and directory users. Codes, QR sessions and two-factor switches live in memory: a restart
// or reset forgets them, which is all tests need.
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

// The application key the client sends instead of a token for the domain auto-login (its
// built-in default).
const char kAppKey[] = "Qm8UxwD9hN3yOr1wPaPu8b==";

// How far the phone has got with a QR code. controlQr moves a session to Scanned or Confirmed;
// qrConfirm signs in on Confirmed and reports the other two states as text.
enum class QrState { Waiting, Scanned, Confirmed };

struct QrSession {
    QrState state = QrState::Waiting;
    // Written together with Confirmed by controlQr, which demands an id above 0; -1 means nobody
    // has confirmed yet.
    int64_t userId = -1;
};

// One instance serves the whole process and is reached through state(). Handlers hold the mutex
// while they use the containers, and state() takes the store lock during that time. A handler must
// therefore not ask for the mutex while it holds the store lock, or two requests could wait for
// each other.
struct SignInState {
    std::mutex mutex;
    std::map<std::string, std::string> codes;  // mobile number or mail address -> last code sent
    std::map<std::string, QrSession> qr;       // uuid -> session
    std::set<std::string> twoFactorOn;         // login names
};

// True once after each wipe of the store (a reset): the marker row goes with the other rows, so
// the state kept in memory here is dropped along with them.
bool storeWasWiped(CloudContext& ctx, const char* marker) {
    // The guard spans the lookup and the insert, so of two requests arriving after a wipe just one
    // finds the marker missing and gets true.
    auto guard = ctx.store->lock();
    Statement q(ctx.store->db(), "SELECT value FROM counters WHERE name = ?");
    q.bind(1, std::string(marker));
    if (q.step()) return false;
    // The row's presence is the mark; its value is not looked at here.
    Statement ins(ctx.store->db(), "INSERT INTO counters(name, value) VALUES(?, 0)");
    ins.bind(1, std::string(marker));
    ins.run();
    return true;
}

// Runs the wipe check at each access, before the caller sees the containers, so a code or QR
// session from before a reset is not found after it. With a new store the marker is missing too,
// and the first call clears containers that are still empty.
SignInState& state(CloudContext& ctx) {
    static SignInState s;
    if (storeWasWiped(ctx, "state:signin")) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.codes.clear();
        s.qr.clear();
        s.twoFactorOn.clear();
    }
    return s;
}

std::string newCode() {
    // Six decimal digits from random bytes.
    std::string hex = Auth::randomHex(4);
    // The hex text is read as one number and cut to six digits by the remainder. For "000f4241" n
    // is 1000001, the remainder is 1, and the padding below turns "1" into "000001"; without it
    // codes would vary in length.
    uint32_t n = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    std::string code = std::to_string(n % 1000000);
    while (code.size() < 6) code = "0" + code;
    return code;
}

// The one user with this value in a column, or -1.
int64_t userBy(CloudContext& ctx, const char* sql, const std::string& a,
               const std::string& b = std::string()) {
    auto guard = ctx.store->lock();
    Statement q(ctx.store->db(), sql);
    q.bind(1, a);
    // The second value is bound only when the SQL text mentions ?2, because a statement with ?1
    // alone has no such parameter.
    if (std::string(sql).find("?2") != std::string::npos) q.bind(2, b);
    if (!q.step()) return -1;
    return q.integer(0);
}

int64_t userByMobile(CloudContext& ctx, const std::string& mobile) {
    // controlAccount can store an empty mobile to remove a number, so a search for the empty text
    // could find an account that has none.
    if (mobile.empty()) return -1;
    return userBy(ctx, "SELECT id FROM users WHERE mobile = ?1", mobile);
}

// Takes the code sent to the target; a code serves once.
bool takeCode(CloudContext& ctx, const std::string& target, const std::string& code) {
    std::lock_guard<std::mutex> lock(state(ctx).mutex);
    auto it = state(ctx).codes.find(target);
    // A wrong guess leaves the stored code in place, so the right one still works afterwards. An
    // empty code is refused without being compared.
    if (it == state(ctx).codes.end() || code.empty() || it->second != code) return false;
    // Erasing on the match is what makes a repeat of the same request fail.
    state(ctx).codes.erase(it);
    return true;
}

// Both headers must be present and non-empty; their contents are not compared with anything here.
bool deviceIdentified(const CloudRequest& req) {
    return !req.header("x-device-sn").empty() && !req.header("x-device-type").empty();
}

CloudReply sendLoginCode(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    std::string mobile;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "mobile", mobile) || mobile.empty()) {
        return Replies::badParameter("mobile is required");
    }
    // An unknown number is refused before a code is made, so codes holds no entry from this route
    // that codeLogin could not match to an account at that time.
    if (userByMobile(ctx, mobile) < 0)
        return Replies::error(404, "NoSuchUser", "no account has this mobile number");
    std::lock_guard<std::mutex> lock(state(ctx).mutex);
    // A second request for the same number overwrites the first code, which stops working. Nothing
    // is sent out from here: a test fetches the code through controlCode.
    state(ctx).codes[mobile] = newCode();
    return Replies::empty(200);
}

CloudReply codeLogin(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    std::string mobile, code, platform;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "mobile", mobile) ||
        !RouteArgs::text(body, "verifyCode", code) || !RouteArgs::text(body, "platformType", platform)) {
        return Replies::badParameter("mobile, verifyCode and platformType are required");
    }
    if (!deviceIdentified(req)) return Replies::badParameter("the device is not identified");
    int64_t user = userByMobile(ctx, mobile);
    // The order matters: takeCode runs only for a known user, since it spends the code when it
    // matches. An unknown number and a wrong code get the same reply.
    if (user < 0 || !takeCode(ctx, mobile, code))
        return Replies::error(400, "verifycodeError", "wrong verification code");
    return ctx.auth->signInReply(user, req);
}

CloudReply domainLogin(CloudContext& ctx, CloudRequest& req) {
    // The whole header must equal the key, with no scheme word in front. The check comes before
    // the body is parsed, so a wrong key gives 401 whatever the body holds.
    if (req.header("authorization") != kAppKey)
        return Replies::error(401, "Unauthorized", "the app key is wrong");
    Json::Value body;
    std::string domain, name;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "domain", domain) ||
        !RouteArgs::text(body, "loginName", name)) {
        return Replies::badParameter("domain and loginName are required");
    }
    int64_t user = -1;
    // Empty texts skip the query, as an account stored with an empty domain could otherwise match.
    // The user then stays -1 and the reply is the same 403 as for an unknown account.
    if (!domain.empty() && !name.empty()) {
        user = userBy(ctx, "SELECT id FROM users WHERE domain = ?1 AND loginName = ?2", domain, name);
    }
    if (user < 0) return Replies::error(403, "PasswordError", "no such domain account");
    return ctx.auth->signInReply(user, req);
}

CloudReply ssoLogin(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    std::string name, password;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "loginName", name) ||
        !RouteArgs::text(body, "password", password)) {
        return Replies::badParameter("loginName and password are required");
    }
    int64_t user = ctx.auth->checkPassword(name, password);
    if (user < 0) return Replies::error(403, "PasswordError", "wrong login name or password");
    // Unlike the other sign-ins, which answer through signInReply, this one issues the token
    // itself and describes it as a cookie in the JSON body.
    Auth::Issued issued = ctx.auth->issue(user);
    Json::Value cookie(Json::objectValue);
    cookie["name"] = "sso-session";
    cookie["value"] = issued.token;
    cookie["domain"] = "127.0.0.1";
    cookie["version"] = "1";
    cookie["path"] = "/";
    Json::Value out(Json::objectValue);
    out["clientCookie"] = cookie;
    out["secure"] = true;
    out["persistent"] = false;
    return Replies::json(200, out);
}

// False for a body that is no JSON object, for a uuid that cannot be read as text and for an empty
// one; the QR handlers answer all three with the same 400.
bool readUuid(const CloudRequest& req, std::string& uuid) {
    Json::Value body;
    return Replies::parseObject(req.body, body) && RouteArgs::text(body, "uuid", uuid) && !uuid.empty();
}

CloudReply qrUrl(CloudContext& ctx, CloudRequest& req) {
    std::string uuid;
    if (!readUuid(req, uuid)) return Replies::badParameter("uuid is required");
    {
        std::lock_guard<std::mutex> lock(state(ctx).mutex);
        // Assigning a fresh session also resets a uuid that is already known: a code scanned or
        // confirmed before goes back to Waiting without a user.
        state(ctx).qr[uuid] = QrSession();
    }
    return Replies::text(200, ctx.baseUrl + "/qrlogin?uuid=" + uuid);
}

// Reports the state without changing it. A confirmed session also reads "scanned" here; the client
// learns of the confirmation from qrConfirm.
CloudReply qrScanState(CloudContext& ctx, CloudRequest& req) {
    std::string uuid;
    if (!readUuid(req, uuid)) return Replies::badParameter("uuid is required");
    if (!deviceIdentified(req)) return Replies::badParameter("the device is not identified");
    std::lock_guard<std::mutex> lock(state(ctx).mutex);
    auto it = state(ctx).qr.find(uuid);
    if (it == state(ctx).qr.end())
        return Replies::error(404, "NoSuchQRCode", "the QR code is not known or has expired");
    return Replies::text(200, it->second.state == QrState::Waiting ? "noScan" : "scanned");
}

CloudReply qrConfirm(CloudContext& ctx, CloudRequest& req) {
    std::string uuid;
    if (!readUuid(req, uuid)) return Replies::badParameter("uuid is required");
    // Filled inside the block below and used after it, so the mutex is released before signInReply
    // runs.
    int64_t user = -1;
    {
        std::lock_guard<std::mutex> lock(state(ctx).mutex);
        auto it = state(ctx).qr.find(uuid);
        if (it == state(ctx).qr.end()) {
            return Replies::error(404, "NoSuchQRCode", "the QR code is not known or has expired");
        }
        if (it->second.state != QrState::Confirmed) {
            // Not confirmed on the phone yet: a reply without a token, and the client asks again.
            Json::Value waiting(Json::objectValue);
            waiting["uuid"] = uuid;
            waiting["status"] = it->second.state == QrState::Scanned ? "scanned" : "noScan";
            return Replies::json(200, waiting);
        }
        // The id is copied out first because the erase that follows destroys the session the
        // iterator points to. A later request with the same uuid gets the 404.
        user = it->second.userId;
        state(ctx).qr.erase(it);  // one sign-in per code
    }
    return ctx.auth->signInReply(user, req);
}

CloudReply twoFactorState(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    std::string name;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "name", name) || name.empty()) {
        return Replies::badParameter("name is required");
    }
    // The addresses are copied out so that the store lock ends with its block, before the state
    // mutex is taken below.
    std::string mobile, email;
    {
        auto guard = ctx.store->lock();
        Statement q(ctx.store->db(), "SELECT mobile, email FROM users WHERE loginName = ?");
        q.bind(1, name);
        if (!q.step()) return Replies::error(404, "NoSuchUser", "no such user");
        mobile = q.text(0);
        email = q.text(1);
    }
    bool on = false;
    {
        std::lock_guard<std::mutex> lock(state(ctx).mutex);
        on = state(ctx).twoFactorOn.count(name) != 0;
    }
    Json::Value out(Json::objectValue);
    out["mobile"] = mobile;
    out["email"] = email;
    out["twoFactorsAuthIsOn"] = on;
    // This flag goes out as the text "0" or "1", while twoFactorsAuthIsOn is a JSON bool.
    out["mobileIsOpen"] = mobile.empty() ? "0" : "1";
    return Replies::json(200, out);
}

// The target of a two-factor code: the mobile number when given, else the mail address.
bool codeTarget(CloudContext& ctx, const Json::Value& body, std::string& target) {
    std::string mobile, email;
    if (!RouteArgs::text(body, "mobile", mobile) || !RouteArgs::text(body, "email", email)) return false;
    target = !mobile.empty() ? mobile : email;
    if (target.empty()) return false;
    // The <> '' tests keep an empty address from matching accounts whose column is empty. The
    // numbered parameters are used twice each, so two binds fill four places.
    return userBy(ctx, "SELECT id FROM users WHERE (?1 <> '' AND mobile = ?1) OR (?2 <> '' AND email = ?2)",
                  mobile, email) >= 0;
}

CloudReply sendTwoFactorCode(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    std::string target;
    // Both members must be present, though one may be empty: codeTarget then falls back to the
    // other, and refuses when both are empty.
    if (!Replies::parseObject(req.body, body) || !body.isMember("mobile") || !body.isMember("email")) {
        return Replies::badParameter("mobile and email are required");
    }
    if (!codeTarget(ctx, body, target))
        return Replies::error(404, "NoSuchUser", "no account has this address");
    std::lock_guard<std::mutex> lock(state(ctx).mutex);
    // The code is stored under one address only, the mobile number if it was given. It shares the
    // map with the login codes, so a new code of either kind replaces the older one for that
    // address.
    state(ctx).codes[target] = newCode();
    return Replies::empty(200);
}

CloudReply checkTwoFactorCode(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    std::string target, code;
    if (!Replies::parseObject(req.body, body) || !body.isMember("mobile") || !body.isMember("email") ||
        !RouteArgs::text(body, "verifyCode", code)) {
        return Replies::badParameter("mobile, email and verifyCode are required");
    }
    // The check names both addresses of the account: the code may have gone to either.
    std::string mobile, email;
    // The results can be ignored here, because codeTarget below reads the same two members and
    // returns false if either read fails.
    RouteArgs::text(body, "mobile", mobile);
    RouteArgs::text(body, "email", email);
    // The mobile number is tried first and the mail address only if that fails, so one request
    // spends at most one code. With the code stored under the mail address, the first takeCode
    // finds no match and the second one takes it.
    if (!codeTarget(ctx, body, target) || !((!mobile.empty() && takeCode(ctx, mobile, code)) ||
                                            (!email.empty() && takeCode(ctx, email, code)))) {
        return Replies::error(400, "verifycodeError", "wrong verification code");
    }
    return Replies::empty(200);
}

CloudReply webClientId(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    std::string hex = Auth::randomHex(6);
    // The hex text becomes a decimal number, so leading zeros vanish and the length varies:
    // "0000000000ff" gives "255". stoull keeps values that exceed 32 bits.
    return Replies::text(200, std::to_string(std::stoull(hex, nullptr, 16)));
}

// Finds or creates: a known login name answers 200 with its id, a new one is inserted and answers
// 201.
CloudReply ldapUser(CloudContext& ctx, CloudRequest& req) {
    int64_t me = 0;
    if (auto refusal = ctx.auth->requireUser(req, me)) return *refusal;
    Json::Value body;
    std::string name;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "loginName", name) || name.empty()) {
        return Replies::badParameter("loginName is required");
    }
    // Held from the lookup to the end, so two requests for the same new name cannot both miss it
    // and insert it twice.
    auto guard = ctx.store->lock();
    Json::Value out(Json::objectValue);
    {
        Statement q(ctx.store->db(), "SELECT id FROM users WHERE loginName = ?");
        q.bind(1, name);
        if (q.step()) {
            out["cloudUserId"] = static_cast<Json::Int64>(q.integer(0));
            return Replies::json(200, out);
        }
    }
    // A directory account has no password here: it can never sign in with one.
    Statement ins(ctx.store->db(),
                  "INSERT INTO users(loginName, salt, passwordHash, name) VALUES(?, '', '', ?)");
    // The login name also serves as the display name, as the request brings no other.
    ins.bind(1, name).bind(2, name);
    ins.run();
    Statement q(ctx.store->db(), "SELECT id FROM users WHERE loginName = ?");
    q.bind(1, name);
    if (!q.step()) return Replies::error(500, "InternalError", "the user was not stored");
    out["cloudUserId"] = static_cast<Json::Int64>(q.integer(0));
    return Replies::json(201, out);
}

// Control: the code last sent to a mobile number or mail address.
CloudReply controlCode(CloudContext& ctx, CloudRequest& req) {
    std::string to = req.hasQuery("to") ? req.query["to"] : std::string();
    // Reading does not spend the code, so a test can fetch it and then sign in with it. Once
    // takeCode has matched it, this route answers 404.
    std::lock_guard<std::mutex> lock(state(ctx).mutex);
    auto it = state(ctx).codes.find(to);
    if (it == state(ctx).codes.end()) return Replies::error(404, "NoSuchCode", "no code was sent there");
    Json::Value out(Json::objectValue);
    out["code"] = it->second;
    return Replies::json(200, out);
}

// Control: what the phone does with a QR code: {"uuid", "state": "scanned"|"confirmed", "userId"}.
CloudReply controlQr(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    std::string uuid, word;
    int64_t user = -1;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "uuid", uuid) ||
        !RouteArgs::text(body, "state", word) || !RouteArgs::integer(body, "userId", user, -1)) {
        return Replies::badParameter("uuid and state are required");
    }
    std::lock_guard<std::mutex> lock(state(ctx).mutex);
    auto it = state(ctx).qr.find(uuid);
    if (it == state(ctx).qr.end()) return Replies::error(404, "NoSuchQRCode", "no such QR code");
    // The order of states is not enforced: a waiting code may be confirmed without a scan. A
    // confirmation without an id above 0 falls through to the 400 and leaves the session as it
    // was.
    if (word == "scanned") {
        it->second.state = QrState::Scanned;
    } else if (word == "confirmed" && user > 0) {
        it->second.state = QrState::Confirmed;
        it->second.userId = user;
    } else {
        return Replies::badParameter("state must be scanned, or confirmed with a userId");
    }
    return Replies::empty(200);
}

// Control: {"loginName", "on"} switches the second factor of an account.
CloudReply controlTwoFactor(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    std::string name;
    bool on = false;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "loginName", name) ||
        !RouteArgs::boolean(body, "on", on, true)) {
        return Replies::badParameter("loginName is required");
    }
    std::lock_guard<std::mutex> lock(state(ctx).mutex);
    // Switching twice to the same side changes nothing. The name is not looked up in the store, so
    // an unknown one is accepted too.
    if (on) {
        state(ctx).twoFactorOn.insert(name);
    } else {
        state(ctx).twoFactorOn.erase(name);
    }
    return Replies::empty(200);
}

// Control: what an account's next sign-ins meet: {"loginName", and any of "needChangePassword",
// "needDeclaration" (bools), "mobile", "email" (texts; empty removes)}.
CloudReply controlAccount(CloudContext& ctx, CloudRequest& req) {
    Json::Value body;
    std::string name;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "loginName", name) || name.empty()) {
        return Replies::badParameter("loginName is required");
    }
    // Pairs each body member with its own UPDATE, which keeps column names out of the request's
    // reach; a new switch needs one more entry here.
    struct Flag {
        const char* member;
        const char* sql;
    } flags[] = {{"needChangePassword", "UPDATE users SET needChangePassword = ? WHERE loginName = ?"},
                 {"needDeclaration", "UPDATE users SET needDeclaration = ? WHERE loginName = ?"}};
    struct Address {
        const char* member;
        const char* sql;
    } addresses[] = {{"mobile", "UPDATE users SET mobile = ? WHERE loginName = ?"},
                     {"email", "UPDATE users SET email = ? WHERE loginName = ?"}};
    // The types of all members are checked before the first write, so a body with one bad member
    // changes nothing.
    for (const Flag& f : flags)
        if (body.isMember(f.member) && !body[f.member].isBool())
            return Replies::badParameter("flags are bools");
    for (const Address& a : addresses)
        if (body.isMember(a.member) && !body[a.member].isString())
            return Replies::badParameter("addresses are texts");
    auto guard = ctx.store->lock();
    {
        // An UPDATE for an unknown name would touch no row and still look like success, hence the
        // lookup first.
        Statement q(ctx.store->db(), "SELECT id FROM users WHERE loginName = ?");
        q.bind(1, name);
        if (!q.step()) return Replies::error(404, "NoSuchUser", "no such user");
    }
    for (const Flag& f : flags) {
        // An absent member leaves its column alone, so a test can change one thing at a time.
        if (!body.isMember(f.member)) continue;
        Statement update(ctx.store->db(), f.sql);
        update.bind(1, int64_t(body[f.member].asBool() ? 1 : 0)).bind(2, name);
        update.run();
    }
    for (const Address& a : addresses) {
        if (!body.isMember(a.member)) continue;
        Statement update(ctx.store->db(), a.sql);
        update.bind(1, body[a.member].asString()).bind(2, name);
        update.run();
    }
    return Replies::empty(200);
}

}  // namespace

// Ties the paths to the handlers above. The path names can mislead: verifyCodeCheck signs the user
// in, scanConfirm just reports the scan state, and confirmLoginForPC is the call that ends a QR
// sign-in. The last four go through addControl and let a test play the phone or change an account.
void registerSignInRoutes(RouteTable& t) {
    const std::string app(kCloudApp), uam(kUam);
    t.add("POST", app + "/verifyCodeLogin/sendVerifyCode", sendLoginCode);
    t.add("POST", app + "/verifyCodeLogin/verifyCodeCheck", codeLogin);
    t.add("POST", app + "/login/pcAutoLogin", domainLogin);
    t.add("POST", app + "/ssologin", ssoLogin);
    t.add("POST", app + "/loginQRCode/getQRCodeLoginURL", qrUrl);
    t.add("POST", app + "/loginQRCode/scanConfirm", qrScanState);
    t.add("POST", app + "/loginQRCode/confirmLoginForPC", qrConfirm);
    t.add("POST", uam + "/twoFactorAuth/checkTwoFactorsAuthIsOn", twoFactorState);
    t.add("POST", uam + "/twoFactorAuth/sendVerificationCode", sendTwoFactorCode);
    t.add("POST", uam + "/twoFactorAuth/validateVerificationCode", checkTwoFactorCode);
    t.add("GET", uam + "/token/loginForPc", webClientId);
    t.add("POST", uam + "/users/ldapuser", ldapUser);
    t.addControl("GET", std::string(kControl) + "/codes", controlCode);
    t.addControl("POST", std::string(kControl) + "/qr", controlQr);
    t.addControl("POST", std::string(kControl) + "/twofactor", controlTwoFactor);
    t.addControl("POST", std::string(kControl) + "/account", controlAccount);
}

}  // namespace testcloud
