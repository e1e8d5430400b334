// The Windows-integrated sign-in of the web root: GET / challenges with the schemes a test chose
// (Negotiate, NTLM, Basic) and checks the answers through GSS-API, Negotiate against the keytab of
// the server's environment (KRB5_KTNAME), NTLM against gss-ntlmssp's user file (NTLM_USER_FILE).
// A round that needs another one keeps its security context with the connection. An accepted
// user gets the login reply of the account with the principal's user name, its lifetime in
// milliseconds as this route gives it.
#include <gssapi/gssapi.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/Statement.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {
namespace {

// The length stands beside the bytes because GSS-API reads exactly that many and looks for no
// terminator, so a changed value needs its count changed too. The cast is there because the
// struct's pointer is not const.
gss_OID_desc kSpnego = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};
gss_OID_desc kNtlm = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};

// A handshake between two rounds. Copying this struct copies only the handle and not the GSS-API
// context behind it, so one holder at a time may own it: either the map or the running request.
struct PendingContext {
    std::string scheme;
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
};

// The lock guards both the offered schemes and the pending handshakes. It is held just for the
// copy or map access and not across the GSS-API calls.
struct IntegratedState {
    std::mutex lock;
    std::vector<std::string> schemes{"Negotiate", "NTLM"};
    std::map<uint64_t, PendingContext> pending;  // by connection
};

// Created on first use and not destroyed at exit, so a request that still runs during shutdown
// does not meet a dead mutex or map.
IntegratedState& state() {
    static IntegratedState* s = new IntegratedState;
    return *s;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Every started group of 3 bytes becomes 4 characters, and the extra one is room for the zero that
// EVP_EncodeBlock writes behind them. 4 bytes reserve 4 * 2 + 1 = 9, the call returns 8, and the
// resize cuts the zero off.
std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// Leaves bytes untouched when it returns false. Empty text counts as a failure, which lets the
// caller treat a missing token like a broken one.
bool unbase64(const std::string& text, std::string& bytes) {
    if (text.empty() || text.size() % 4 != 0) return false;
    std::string out(text.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    size_t length = static_cast<size_t>(n);
    // EVP_DecodeBlock counts padding as decoded zero bytes, so one byte is taken off per closing
    // "=". "YQ==" decodes to 3 bytes and ends as 1.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && length > 0; --i) --length;
    out.resize(length);
    bytes = out;
    return true;
}

// Resets the caller's handle as well, so dropping a context twice, or one that was not begun, does
// nothing.
void dropContext(gss_ctx_id_t& context) {
    OM_uint32 minor;
    if (context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    context = GSS_C_NO_CONTEXT;
}

// Has two forms. With a token it continues a running handshake and names just that scheme; without
// one it invites the client to start over with any offered scheme.
CloudReply challenge(const std::vector<std::string>& schemes, const std::string& token = std::string(),
                     const std::string& tokenScheme = std::string()) {
    CloudReply reply = Replies::error(401, "Unauthorized", "integrated sign-in required");
    if (!token.empty()) {
        reply.headers.emplace_back("WWW-Authenticate", tokenScheme + " " + token);
        return reply;
    }
    for (const std::string& scheme : schemes) {
        reply.headers.emplace_back("WWW-Authenticate", scheme == "Basic" ? "Basic realm=\"zivra\"" : scheme);
    }
    return reply;
}

// The user part of a principal: "alice@REALM" or "DOMAIN\alice" give "alice".
std::string userPart(const std::string& principal) {
    // Cuts at the first "@" and then keeps what follows the last backslash, so a name carrying
    // both marks is reduced as well. A name with neither mark comes back whole.
    std::string name = principal.substr(0, principal.find('@'));
    const size_t slash = name.find_last_of('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

CloudReply signedIn(CloudContext& ctx, const CloudRequest& req, const std::string& principal,
                    const std::string& finalToken, const std::string& scheme) {
    int64_t user = -1;
    {
        // The inner block releases the store lock after the lookup, before signInReply is called.
        auto guard = ctx.store->lock();
        Statement q(ctx.store->db(), "SELECT id FROM users WHERE loginName = ?1");
        q.bind(1, userPart(principal));
        if (q.step()) user = q.integer(0);
    }
    if (user < 0) return Replies::error(403, "PasswordError", "no account for " + principal);
    CloudReply reply = ctx.auth->signInReply(user, req);
    Json::Value body;
    // A refusal from signInReply, or a body that is no JSON object, goes out as it is.
    if (reply.status == 200 && Replies::parseObject(reply.body, body)) {
        body["timeout"] = static_cast<Json::Int64>(body["timeout"].asInt64() * 1000);
        // The names of the integrated reply as the client reads them.
        body["username"] = body["loginName"];
        // Must follow the multiplication above, since it copies the converted value: a timeout of
        // 3600 gives 3600000 in both fields.
        body["toExpiredAt"] = body["timeout"];
        body["needsigndeclare"] = body["needDeclaration"];
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        reply.body = Json::writeString(writer, body);
    }
    // The mechanism's last token travels with the final reply, so that the client can complete its
    // side of the handshake.
    if (!finalToken.empty()) reply.headers.emplace_back("WWW-Authenticate", scheme + " " + finalToken);
    return reply;
}

// Runs one round of the handshake per request. It picks the mechanism from the header, takes over
// the connection's pending context, feeds the token to GSS-API, and then either refuses, stores
// the context for the next round or signs the user in.
CloudReply integratedSignIn(CloudContext& ctx, CloudRequest& req) {
    IntegratedState& s = state();
    std::vector<std::string> schemes;
    {
        // A copy is taken so that the whole request works with one list, even if the control route
        // replaces it meanwhile.
        std::lock_guard<std::mutex> hold(s.lock);
        schemes = s.schemes;
    }
    const std::string authorization = req.header("authorization");
    const size_t blank = authorization.find(' ');
    // Scheme names are compared without regard to case. A header with no blank is all scheme and
    // has an empty token, which ends in the plain challenge below.
    const std::string scheme = lower(authorization.substr(0, blank));
    const std::string token = blank == std::string::npos ? std::string() : authorization.substr(blank + 1);
    auto offered = [&](const char* name) {
        return std::find(schemes.begin(), schemes.end(), name) != schemes.end();
    };
    gss_OID mechanism = GSS_C_NO_OID;
    std::string schemeName;
    if (scheme == "negotiate" && offered("Negotiate")) {
        mechanism = &kSpnego;
        schemeName = "Negotiate";
    } else if (scheme == "ntlm" && offered("NTLM")) {
        mechanism = &kNtlm;
        schemeName = "NTLM";
    }
    std::string input;
    if (mechanism == GSS_C_NO_OID || !unbase64(token, input)) return challenge(schemes);

    PendingContext pending;
    {
        // Taking the entry out of the map makes this request the owner of the handle. From here
        // each way out must either drop the context or store it again.
        std::lock_guard<std::mutex> hold(s.lock);
        auto found = s.pending.find(req.connectionId);
        if (found != s.pending.end()) {
            pending = found->second;
            s.pending.erase(found);
        }
    }
    // A context begun under one scheme cannot go on under the other, so a switch starts afresh.
    // With nothing pending the handle is empty and the call does nothing.
    if (pending.scheme != schemeName) dropContext(pending.context);
    OM_uint32 major, minor;
    gss_cred_id_t credentials = GSS_C_NO_CREDENTIAL;
    gss_OID_set_desc mechanisms = {1, mechanism};
    major = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechanisms, GSS_C_ACCEPT, &credentials,
                             nullptr, nullptr);
    if (GSS_ERROR(major)) {
        dropContext(pending.context);
        return challenge(schemes);
    }
    // The buffer points into input without copying it, so input must outlive the accept call.
    gss_buffer_desc in = {input.size(), const_cast<char*>(input.data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    gss_name_t source = GSS_C_NO_NAME;
    // An empty context handle makes GSS-API begin a new context and fill in the handle; a stored
    // one is carried on.
    major = gss_accept_sec_context(&minor, &pending.context, credentials, &in, GSS_C_NO_CHANNEL_BINDINGS,
                                   &source, nullptr, &out, nullptr, nullptr, nullptr);
    gss_release_cred(&minor, &credentials);
    // Copied before the release, which frees the memory that out points to.
    const std::string reply(static_cast<const char*>(out.value), out.length);
    gss_release_buffer(&minor, &out);
    if (GSS_ERROR(major)) {
        dropContext(pending.context);
        if (source != GSS_C_NO_NAME) gss_release_name(&minor, &source);
        return challenge(schemes);
    }
    if (major & GSS_S_CONTINUE_NEEDED) {
        // Ownership of the handle goes back to the map here, which is why this branch does not
        // drop the context.
        pending.scheme = schemeName;
        std::lock_guard<std::mutex> hold(s.lock);
        s.pending[req.connectionId] = pending;
        return challenge(schemes, base64(reply), schemeName);
    }
    std::string principal;
    gss_buffer_desc name = GSS_C_EMPTY_BUFFER;
    if (source != GSS_C_NO_NAME && !GSS_ERROR(gss_display_name(&minor, source, &name, nullptr)))
        principal.assign(static_cast<const char*>(name.value), name.length);
    // The NTLM mechanism counts the closing zero in the name's length.
    while (!principal.empty() && principal.back() == '\0') principal.pop_back();
    gss_release_buffer(&minor, &name);
    if (source != GSS_C_NO_NAME) gss_release_name(&minor, &source);
    dropContext(pending.context);
    // Without a readable name there is nothing to look an account up by, so even a completed
    // handshake ends in a challenge.
    if (principal.empty()) return challenge(schemes);
    return signedIn(ctx, req, principal, reply.empty() ? std::string() : base64(reply), schemeName);
}

// {"schemes":["Negotiate","NTLM","Basic"]}: what the web root offers from now on.
CloudReply controlIntegrated(CloudContext&, CloudRequest& req) {
    Json::Value body;
    if (!Replies::parseObject(req.body, body) || !body["schemes"].isArray())
        return Replies::badParameter("schemes is required");
    std::vector<std::string> schemes;
    for (const Json::Value& v : body["schemes"]) {
        const std::string scheme = v.asString();
        if (scheme != "Negotiate" && scheme != "NTLM" && scheme != "Basic")
            return Replies::badParameter("unknown scheme " + scheme);
        schemes.push_back(scheme);
    }
    // Reached only when each entry has passed the check, so one unknown name leaves the former
    // list in force. An empty array is accepted and leaves no scheme on offer.
    std::lock_guard<std::mutex> hold(state().lock);
    state().schemes = schemes;
    return Replies::json(200, Json::Value(Json::objectValue));
}

}  // namespace

void registerIntegratedSignInRoutes(RouteTable& t) {
    // Each round of the handshake moves the connection's context on: it must run once.
    t.addChanging("GET", "/", integratedSignIn);
    t.addControl("POST", "/__control/integrated", controlIntegrated);
}

}  // namespace testcloud
