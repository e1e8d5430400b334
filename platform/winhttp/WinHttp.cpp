/*
 * Carries out WinHTTP calls over libcurl with blocking transfers. Handles are numbers in a table
 * of shared objects: a request keeps its connection alive, and that keeps its session.
 * WinHttpSendRequest runs the whole transfer and gathers the reply in memory;
 * WinHttpReceiveResponse then reveals its outcome, after which the query and read calls work from
 * that memory. After a 401, another send on the same request can answer Negotiate or NTLM through
 * GSS-API, if the autologon policy allows it. Calls report their result through the thread's last
 * error.
 */
#include "platform/winhttp/WinHttp.h"

#include <curl/curl.h>
#include <gssapi/gssapi.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

// The largest reply held in memory; a larger one ends as a connection error.
const size_t kMaxReplyBytes = size_t(1) << 30;
// Rounds of one integrated sign-in; Negotiate needs one or two, NTLM two.
const int kMaxAuthRounds = 8;

// The first field is the number of bytes in the string and must match it, because GSS-API goes by
// this length and not by a terminator. The same holds for the next one.
gss_OID_desc kSpnegoMechanism = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};
gss_OID_desc kNtlmMechanism = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};

// Changes A to Z only and ignores the locale, so header and scheme names compare the same way on
// every system.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Takes blanks and line ends off both ends and keeps those inside: " a b \r\n" becomes "a b". Text
// of nothing but blanks becomes empty.
std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string base64Encode(const std::string& bytes) {
    // Each started group of 3 bytes becomes 4 characters, and one more place takes the null that
    // EVP_EncodeBlock writes. 5 bytes give 4 * ((5 + 2) / 3) + 1 = 9 places, of which the resize
    // keeps 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// Leaves bytes untouched when it returns false, which happens for empty text, a length that is not
// a multiple of 4, or characters outside the alphabet.
bool base64Decode(const std::string& text, std::string& bytes) {
    if (text.empty() || text.size() % 4 != 0) return false;
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    size_t length = static_cast<size_t>(n);
    // EVP_DecodeBlock counts the padding as decoded zero bytes, so one byte is taken off for each
    // '=' at the end: "TQ==" reports 3 and 1 remains.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && length > 0; --i) --length;
    out.resize(length);
    bytes = out;
    return true;
}

// Tells whether the text can serve as an HTTP method or header name. The range check comes first
// for a reason: strchr also finds the terminating null, and the check has already refused a zero
// byte.
bool isToken(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c <= 0x20 || c >= 0x7f || std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr) return false;
    }
    return true;
}

// ---- handles ----

struct Session {
    std::string agent;
    DWORD accessType = WINHTTP_ACCESS_TYPE_NO_PROXY;
    std::string proxy;
    // 0 means that nobody chose; sslVersionOf then asks for TLS 1.2 or later.
    DWORD protocols = 0;
    std::string caFile;
    long connectTimeoutMs = 60000;
    long receiveTimeoutMs = 30000;
};

// Names a server only. No socket is opened for it; that happens in exchange, on the curl handle of
// a request.
struct Connection {
    std::shared_ptr<Session> session;
    std::string host;
    INTERNET_PORT port = 0;
};

struct Reply {
    long status = 0;
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
    std::string body;
    // Set by collectBody when it stops a transfer, so that outcomeOf can tell an oversized reply
    // from a connection that broke before any answer.
    bool tooLarge = false;

    // Gives every value of a repeated header in the order received. The name must be passed in
    // lower case, as only the stored names are converted for the comparison.
    std::vector<std::string> values(const std::string& lowerName) const {
        std::vector<std::string> out;
        for (const auto& h : headers) {
            if (lowerAscii(h.first) == lowerName) out.push_back(h.second);
        }
        return out;
    }
};

struct Request {
    std::shared_ptr<Connection> connection;
    std::string verb;
    std::string path;
    bool secure = false;
    DWORD protocols = 0;
    // 0 in this and the next field leaves the session's value in force; exchange picks between
    // them.
    long connectTimeoutMs = 0;
    long receiveTimeoutMs = 0;
    // At the medium default a 401 is not answered with the user's own credentials;
    // WinHttpSendRequest does so only at the low level.
    DWORD autologon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_MEDIUM;
    std::vector<std::pair<std::string, std::string>> headers;
    bool proxyCredentials = false;
    std::string proxyUser, proxyPassword;
    // 0 means that no explicit server credentials were set. Any other value hands the sign-in to
    // libcurl and rules out the integrated one.
    DWORD serverScheme = 0;
    std::string serverUser, serverPassword;
    CURL* curl = nullptr;  // kept for the request's life, so its connection carries every round

    // State of the exchange.
    bool sent = false;
    // True only from a successful WinHttpReceiveResponse to the next send; the header, scheme and
    // data queries refuse to run while it is false.
    bool received = false;
    DWORD receiveError = 0;
    Reply reply;
    // How far WinHttpReadData has come. It does not pass the body's size, so the subtractions from
    // that size cannot wrap around.
    size_t readPosition = 0;

    ~Request() {
        if (curl != nullptr) curl_easy_cleanup(curl);
    }
};

enum class Kind { Session, Connection, Request };

// Only the pointer that matches kind is set; the other two stay null, so check kind before using
// one.
struct Entry {
    Kind kind;
    std::shared_ptr<Session> session;
    std::shared_ptr<Connection> connection;
    std::shared_ptr<Request> request;
};

struct HandleTable {
    std::mutex lock;
    std::map<uintptr_t, Entry> entries;
    // Handles go up in steps of 4, as 0xc0000, 0xc0004 and so on, and a closed number is not given
    // out again, so a stale handle finds nothing.
    uintptr_t next = 0xc0000;
};

HandleTable& handles() {
    // Allocated once and not deleted, so handles can still be closed while static objects are
    // being destroyed.
    static HandleTable* table = new HandleTable;
    return *table;
}

HINTERNET addEntry(Entry entry) {
    HandleTable& t = handles();
    std::lock_guard<std::mutex> hold(t.lock);
    const uintptr_t id = t.next;
    t.next += 4;
    t.entries[id] = std::move(entry);
    return reinterpret_cast<HINTERNET>(id);
}

// Copies the entry under the lock. The shared pointers in the copy keep the object alive if
// another thread closes the handle, and writes through them reach the same object.
bool findEntry(HINTERNET handle, Entry& out) {
    HandleTable& t = handles();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.entries.find(reinterpret_cast<uintptr_t>(handle));
    if (found == t.entries.end()) return false;
    out = found->second;
    return true;
}

// The common first step of the calls that take a request handle. It sets the last error itself, so
// callers just return FALSE on null; an unknown handle and one of another kind give different
// errors.
std::shared_ptr<Request> requestOf(HINTERNET handle) {
    Entry entry;
    if (!findEntry(handle, entry)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (entry.kind != Kind::Request) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return entry.request;
}

// Lets a refusal be written as one return statement that also sets the last error.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Clears the last error, so a caller that reads it after a success does not find one from an
// earlier call.
BOOL succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// ---- one exchange over libcurl ----

size_t collectBody(char* data, size_t size, size_t count, void* user) {
    Reply* reply = static_cast<Reply*>(user);
    const size_t bytes = size * count;
    // Returning fewer bytes than were offered makes libcurl abort the transfer. The check comes
    // before the append, so the body does not grow past the limit.
    if (reply->body.size() + bytes > kMaxReplyBytes) {
        reply->tooLarge = true;
        return 0;
    }
    reply->body.append(data, bytes);
    return bytes;
}

// libcurl calls this once for each complete header line, which has its line end but no terminating
// null, so the length must come from size * count.
size_t collectHeader(char* data, size_t size, size_t count, void* user) {
    Reply* reply = static_cast<Reply*>(user);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new status line (after an interim or proxy reply): only the last block counts.
        reply->statusLine = line;
        reply->headers.clear();
        return bytes;
    }
    // The blank line that ends a header block has no colon and is skipped here, as is a line with
    // an empty name.
    const size_t colon = line.find(':');
    if (colon != std::string::npos && colon > 0)
        reply->headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    return bytes;
}

long sslVersionOf(DWORD protocols) {
    if (protocols == 0) return CURL_SSLVERSION_TLSv1_2;
    long minimum = CURL_SSLVERSION_TLSv1_3;
    long maximum = CURL_SSLVERSION_MAX_TLSv1_3;
    if (protocols & WINHTTP_FLAG_SECURE_PROTOCOL_TLS1) minimum = CURL_SSLVERSION_TLSv1_0;
    else if (protocols & WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1) minimum = CURL_SSLVERSION_TLSv1_1;
    else if (protocols & WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2) minimum = CURL_SSLVERSION_TLSv1_2;
    if (!(protocols & WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3)) {
        maximum = (protocols & WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2)   ? CURL_SSLVERSION_MAX_TLSv1_2
                  : (protocols & WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1) ? CURL_SSLVERSION_MAX_TLSv1_1
                                                                      : CURL_SSLVERSION_MAX_TLSv1_0;
    }
    return minimum | maximum;
}

// Where the send stopped: errors before any reply belong to WinHttpSendRequest, the others to
// WinHttpReceiveResponse.
struct Outcome {
    DWORD sendError = 0;
    DWORD receiveError = 0;
};

// Sorts a libcurl result by the call that has to report it. A sendError fails WinHttpSendRequest
// at once, while a receiveError is kept for WinHttpReceiveResponse; both are 0 on success. An HTTP
// status such as 404 or 500 is no error here.
Outcome outcomeOf(CURLcode code, const Reply& reply) {
    switch (code) {
        case CURLE_OK:
            return {};
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {ERROR_WINHTTP_NAME_NOT_RESOLVED, 0};
        case CURLE_COULDNT_CONNECT:
            return {ERROR_WINHTTP_CANNOT_CONNECT, 0};
        case CURLE_OPERATION_TIMEDOUT:
            // With neither a status line nor body bytes the time-out belongs to the send. Once
            // part of the reply has come, sendError stays 0 and the receive reports it.
            return {reply.statusLine.empty() && reply.body.empty() ? static_cast<DWORD>(ERROR_WINHTTP_TIMEOUT) : 0,
                    ERROR_WINHTTP_TIMEOUT};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return {ERROR_WINHTTP_SECURE_FAILURE, 0};
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return {ERROR_WINHTTP_INVALID_URL, 0};
        case CURLE_GOT_NOTHING:
            return {0, ERROR_WINHTTP_RESEND_REQUEST};
        case CURLE_WEIRD_SERVER_REPLY:
            return {0, ERROR_WINHTTP_INVALID_SERVER_RESPONSE};
        case CURLE_OUT_OF_MEMORY:
            return {ERROR_NOT_ENOUGH_MEMORY, 0};
        default:
            // Nothing received means that the connection was lost before an answer, so the caller
            // is told to send again. A partial reply or one that was too large is a connection
            // error, since sending again would not be the cure.
            return {0, reply.statusLine.empty() && reply.body.empty() && !reply.tooLarge
                           ? static_cast<DWORD>(ERROR_WINHTTP_RESEND_REQUEST)
                           : static_cast<DWORD>(ERROR_WINHTTP_CONNECTION_ERROR)};
    }
}

// One HTTP exchange of the request, with an Authorization header of our own when given.
Outcome exchange(Request& r, const std::string& authorization, const void* body, size_t bodyLength) {
    const Session& session = *r.connection->session;
    // Created on first use and kept until the request goes. NTLM signs in a connection and not a
    // single message, so all rounds have to run on the same handle.
    if (r.curl == nullptr) r.curl = curl_easy_init();
    CURL* curl = r.curl;
    if (curl == nullptr) return {ERROR_NOT_ENOUGH_MEMORY, 0};
    // Clears the options of the last round but keeps open connections. Every option therefore has
    // to be set again below, and a header or credential from before cannot linger.
    curl_easy_reset(curl);
    r.reply = Reply();
    std::string host = r.connection->host;
    // An IPv6 address needs brackets, or its colons would run into the port: "::1" with port 80
    // becomes "[::1]:80". A host that already has them is left alone.
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    const std::string url = std::string(r.secure ? "https://" : "http://") + host + ":" +
                            std::to_string(r.connection->port) + (r.path.empty() ? "/" : r.path);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect comes back as an ordinary reply, with its 3xx status and Location header for the
    // caller to act on.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, session.agent.c_str());
    // A time-out set on the request wins over the one of its session.
    const long connectTimeout = r.connectTimeoutMs > 0 ? r.connectTimeoutMs : session.connectTimeoutMs;
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeout);
    // The receive time-out bounds a silence, not the whole reply, so a slow reply still arrives.
    const long receiveTimeout = r.receiveTimeoutMs > 0 ? r.receiveTimeoutMs : session.receiveTimeoutMs;
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl ends the transfer when it stays below 1 byte a second for this long. The option
    // takes whole seconds: 30000 ms gives 30, 2500 gives 2, and 500 is raised to 1, because 0
    // would switch the limit off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, receiveTimeout / 1000));
    if (r.secure) {
        // Both checks are needed: the first tests the certificate's chain, the second that it was
        // issued for this host.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Protocols chosen on the request replace those of the session as a whole; the two sets
        // are not merged.
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, sslVersionOf(r.protocols != 0 ? r.protocols : session.protocols));
        if (!session.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, session.caFile.c_str());
    }
    // Only a named proxy is used; each other access type ends in the branch below and connects
    // directly.
    if (session.accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !session.proxy.empty()) {
        const std::string proxy =
            session.proxy.find("://") == std::string::npos ? "http://" + session.proxy : session.proxy;
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        if (r.proxyCredentials) {
            // Lets libcurl choose among the methods that the proxy offers, whatever scheme
            // WinHttpSetCredentials was given for it.
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, r.proxyUser.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, r.proxyPassword.c_str());
        }
    } else {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");  // not even the environment's
    }
    // Explicit credentials are left to libcurl, which then runs the scheme's own rounds. They are
    // skipped when the caller passes a ready Authorization value, so that two sign-ins do not
    // compete.
    if (r.serverScheme != 0 && authorization.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH,
                         static_cast<unsigned long>(r.serverScheme == WINHTTP_AUTH_SCHEME_NTLM ? CURLAUTH_NTLM
                                                                                               : CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, r.serverUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, r.serverPassword.c_str());
    }
    struct curl_slist* list = nullptr;
    for (const auto& h : r.headers) list = curl_slist_append(list, (h.first + ": " + h.second).c_str());
    if (!authorization.empty()) list = curl_slist_append(list, ("Authorization: " + authorization).c_str());
    // A name with nothing after the colon makes libcurl leave that header out. Otherwise it could
    // announce a larger body with "Expect: 100-continue" and wait for the server before sending
    // it.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    const std::string verb = r.verb.empty() ? "GET" : r.verb;
    if (verb == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (verb == "HEAD") {
        // Tells libcurl not to wait for a body, which the reply to a HEAD does not have even when
        // it states a length.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }
    if (bodyLength > 0 || (verb != "GET" && verb != "HEAD")) {
        // The length is given explicitly, so a body may contain zero bytes and a POST without data
        // states a length of 0. libcurl does not copy the data: the caller's buffer must stay
        // valid until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bodyLength > 0 ? body : "");
        // Setting post fields turns the request into a POST, so the verb has to be put back for a
        // GET that carries a body.
        if (verb == "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.reply);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r.reply);
    // Blocks until the reply is complete or has failed; the two callbacks fill r.reply meanwhile.
    // The header list must live until then and is freed right after.
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(list);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    r.reply.status = status;
    // An https request through a proxy first asks it for a tunnel. If the proxy answers 407,
    // libcurl reports a failure, but the empty outcome lets WinHttpReceiveResponse succeed, so the
    // caller can read the status and the offered schemes.
    long tunnel = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &tunnel);
    if (code != CURLE_OK && tunnel >= 300 && !r.reply.statusLine.empty()) {
        // The proxy refused the tunnel: its reply (a 407 among them) is the request's reply.
        r.reply.status = tunnel;
        return {};
    }
    return outcomeOf(code, r.reply);
}

// ---- integrated sign-in ----

struct Challenge {
    std::string scheme;  // "Negotiate" or "NTLM"
    // Points at one of the two static descriptors above, so it needs no release.
    gss_OID mechanism = GSS_C_NO_OID;
};

// The strongest challenge of a 401 that the user's own credentials may answer.
bool integratedChallenge(const Reply& reply, Challenge& out) {
    bool negotiate = false, ntlm = false;
    for (const std::string& value : reply.values("www-authenticate")) {
        const std::string scheme = lowerAscii(value.substr(0, value.find(' ')));
        negotiate = negotiate || scheme == "negotiate";
        ntlm = ntlm || scheme == "ntlm";
    }
    // Negotiate is preferred whatever the order of the headers, so both are collected before the
    // choice is made.
    if (negotiate) {
        out = {"Negotiate", &kSpnegoMechanism};
        return true;
    }
    if (ntlm) {
        out = {"NTLM", &kNtlmMechanism};
        return true;
    }
    return false;
}

// The server's token of the scheme in a 401 (empty when it sent the bare scheme).
std::string challengeToken(const Reply& reply, const std::string& scheme) {
    // The first header of the scheme decides. "NTLM abcd" has its blank at 4 and gives "abcd"; a
    // plain "NTLM" gives an empty string, which ends the rounds in answerChallenge.
    for (const std::string& value : reply.values("www-authenticate")) {
        const size_t blank = value.find(' ');
        if (lowerAscii(value.substr(0, blank)) != lowerAscii(scheme)) continue;
        return blank == std::string::npos ? std::string() : trim(value.substr(blank + 1));
    }
    return std::string();
}

// Holds one GSS-API sign-in over its rounds. Use one object per sign-in and call step in order,
// since each call goes on from the context the last one left; the destructor frees the context and
// the name.
class SecurityContext {
public:
    ~SecurityContext() {
        OM_uint32 minor;
        if (context_ != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &context_, GSS_C_NO_BUFFER);
        if (target_ != GSS_C_NO_NAME) gss_release_name(&minor, &target_);
    }
    // The next token for the server; false when the user's credentials cannot answer.
    bool step(const std::string& host, gss_OID mechanism, const std::string& input, std::string& output) {
        OM_uint32 major, minor;
        // The server's name is built on the first call only and reused in later rounds, in the
        // service@host form that the host-based name type requires.
        if (target_ == GSS_C_NO_NAME) {
            const std::string service = "HTTP@" + host;
            gss_buffer_desc name = {service.size(), const_cast<char*>(service.data())};
            major = gss_import_name(&minor, &name, GSS_C_NT_HOSTBASED_SERVICE, &target_);
            if (GSS_ERROR(major)) return false;
        }
        // GSS-API gets no input buffer in the first round, when the server has not sent a token
        // yet. No credential is named, so the default one of the running user is taken.
        gss_buffer_desc in = {input.size(), const_cast<char*>(input.data())};
        gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
        major = gss_init_sec_context(&minor, GSS_C_NO_CREDENTIAL, &context_, target_, mechanism, 0, 0,
                                     GSS_C_NO_CHANNEL_BINDINGS, input.empty() ? GSS_C_NO_BUFFER : &in, nullptr, &out,
                                     nullptr, nullptr);
        // The library allocated this buffer, so the token is copied out before the release.
        output.assign(static_cast<const char*>(out.value), out.length);
        gss_release_buffer(&minor, &out);
        // A result that asks for another round is no error: step returns true and complete() stays
        // false until the mechanism has finished.
        complete_ = major == GSS_S_COMPLETE;
        return !GSS_ERROR(major);
    }
    bool complete() const { return complete_; }

private:
    gss_ctx_id_t context_ = GSS_C_NO_CONTEXT;
    gss_name_t target_ = GSS_C_NO_NAME;
    bool complete_ = false;
};

// Sends the request again answering the challenge; the last reply of the rounds stands. When the
// credentials cannot answer, the request goes once more without them and its 401 comes back.
Outcome answerChallenge(Request& r, const Challenge& challenge, const void* body, size_t bodyLength) {
    // A typical NTLM sign-in: round 0 has no input and sends the first token, the server answers
    // 401 with its own token, which is decoded into input, and round 1 sends the reply to it and
    // gets the final status. The context must span all rounds, so it lives outside the loop.
    SecurityContext context;
    std::string input;
    for (int round = 0; round < kMaxAuthRounds; ++round) {
        std::string token;
        // Leaves the loop for the plain request below, as does running out of rounds.
        if (!context.step(r.connection->host, challenge.mechanism, input, token) || token.empty()) break;
        Outcome outcome = exchange(r, challenge.scheme + " " + base64Encode(token), body, bodyLength);
        // Any status other than 401 ends the sign-in, including 403 or 500, and is passed on to
        // the caller as it came.
        if (outcome.sendError != 0 || outcome.receiveError != 0 || r.reply.status != 401) return outcome;
        const std::string next = challengeToken(r.reply, challenge.scheme);
        // Another round makes sense only with a new token from the server. A bare scheme, a token
        // that cannot be decoded, or a 401 after the context is complete means that the server has
        // refused.
        if (next.empty() || context.complete() || !base64Decode(next, input)) return outcome;
    }
    return exchange(r, std::string(), body, bodyLength);
}

// Rebuilds the block from the parsed lines, so blanks around values are normalised and line ends
// are CRLF. An empty line closes it.
std::wstring rawHeadersOf(const Reply& reply) {
    std::string text = reply.statusLine + "\r\n";
    for (const auto& h : reply.headers) text += h.first + ": " + h.second + "\r\n";
    text += "\r\n";
    return zplat::utf8ToWide(text);
}

// Counts are in bytes. A short or null buffer gets the size needed with the terminator, a success
// the size without it. With 4-byte characters "200" needs 16 bytes and reports 12, so a caller can
// ask for the size first and then call again.
BOOL copyText(const std::wstring& text, LPVOID buffer, LPDWORD bufferLength) {
    const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    if (buffer == nullptr || *bufferLength < needed) {
        *bufferLength = needed;
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, text.c_str(), needed);
    *bufferLength = needed - sizeof(wchar_t);
    return succeed();
}

// The names are in lower case because Reply::values compares against that form. Null means that
// the level has no fixed header name.
const char* headerNameOf(DWORD level) {
    switch (level) {
        case WINHTTP_QUERY_CONTENT_TYPE:
            return "content-type";
        case WINHTTP_QUERY_CONTENT_LENGTH:
            return "content-length";
        case WINHTTP_QUERY_LOCATION:
            return "location";
        case WINHTTP_QUERY_WWW_AUTHENTICATE:
            return "www-authenticate";
        case WINHTTP_QUERY_PROXY_AUTHENTICATE:
            return "proxy-authenticate";
        default:
            return nullptr;
    }
}

// Its one object is built during static initialisation, so libcurl's global set-up happens before
// main and not at the first request, where several threads might arrive at once.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
} curlGlobal;

}  // namespace

BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD, LPURL_COMPONENTS components) {
    if (url == nullptr || components == nullptr ||
        (components->dwStructSize != 60 && components->dwStructSize != sizeof(URL_COMPONENTS)))
        return fail(ERROR_INVALID_PARAMETER);
    // A length of 0 means that the URL ends at its null; any other length is taken as given.
    const size_t length = urlLength == 0 ? std::wcslen(url) : urlLength;
    const std::wstring text(url, length);
    const size_t schemeEnd = text.find(L"://");
    if (schemeEnd == std::wstring::npos || schemeEnd == 0) return fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    std::wstring scheme = text.substr(0, schemeEnd);
    // Lower case serves the comparison only; the scheme handed out is spelled as in the URL.
    for (wchar_t& c : scheme) c = static_cast<wchar_t>(std::towlower(c));
    INTERNET_SCHEME kind;
    INTERNET_PORT port;
    if (scheme == L"http") {
        kind = INTERNET_SCHEME_HTTP;
        port = INTERNET_DEFAULT_HTTP_PORT;
    } else if (scheme == L"https") {
        kind = INTERNET_SCHEME_HTTPS;
        port = INTERNET_DEFAULT_HTTPS_PORT;
    } else {
        return fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    }
    const size_t authorityStart = schemeEnd + 3;
    size_t authorityEnd = text.find_first_of(L"/?#", authorityStart);
    if (authorityEnd == std::wstring::npos) authorityEnd = length;
    const std::wstring authority = text.substr(authorityStart, authorityEnd - authorityStart);
    size_t userStart = authorityStart, userLength = 0, passwordStart = authorityStart, passwordLength = 0;
    size_t hostStart = authorityStart;
    // Searches from the end, so an '@' inside a password stays in the password. The first colon
    // before it splits the name from the password; without an '@' a colon belongs to the port.
    const size_t at = authority.rfind(L'@');
    if (at != std::wstring::npos) {
        const size_t colon = authority.find(L':');
        userLength = colon != std::wstring::npos && colon < at ? colon : at;
        if (colon != std::wstring::npos && colon < at) {
            passwordStart = authorityStart + colon + 1;
            passwordLength = at - colon - 1;
        }
        hostStart = authorityStart + at + 1;
    }
    size_t hostEnd = authorityEnd;
    // The colons of an IPv6 address in brackets must not be taken for the start of a port, so the
    // host ends after the closing bracket. Both brackets stay in the host that is handed out.
    if (hostStart < authorityEnd && text[hostStart] == L'[') {
        const size_t close = text.find(L']', hostStart);
        if (close == std::wstring::npos || close > authorityEnd) return fail(ERROR_WINHTTP_INVALID_URL);
        hostEnd = close + 1;
    } else {
        const size_t colon = text.find(L':', hostStart);
        if (colon != std::wstring::npos && colon < authorityEnd) hostEnd = colon;
    }
    if (hostEnd == hostStart) return fail(ERROR_WINHTTP_INVALID_URL);
    if (hostEnd < authorityEnd) {
        // Can fail only after a closing bracket, where nothing but a port may follow, as in
        // "[::1]:80".
        if (text[hostEnd] != L':') return fail(ERROR_WINHTTP_INVALID_URL);
        const std::wstring digits = text.substr(hostEnd + 1, authorityEnd - hostEnd - 1);
        // Five digits at most keep the conversion from overflowing; the test after it then refuses
        // 65536 to 99999. A colon with no digits is refused as well.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
            return fail(ERROR_WINHTTP_INVALID_URL);
        const unsigned long value = std::wcstoul(digits.c_str(), nullptr, 10);
        if (value > 65535) return fail(ERROR_WINHTTP_INVALID_URL);
        port = static_cast<INTERNET_PORT>(value);
    }
    size_t pathEnd = text.find_first_of(L"?#", authorityEnd);
    if (pathEnd == std::wstring::npos) pathEnd = length;
    struct Part {
        LPWSTR* pointer;
        DWORD* size;
        size_t start;
        size_t length;
    };
    const Part parts[] = {
        {&components->lpszScheme, &components->dwSchemeLength, 0, schemeEnd},
        {&components->lpszHostName, &components->dwHostNameLength, hostStart, hostEnd - hostStart},
        {&components->lpszUserName, &components->dwUserNameLength, userStart, userLength},
        {&components->lpszPassword, &components->dwPasswordLength, passwordStart, passwordLength},
        {&components->lpszUrlPath, &components->dwUrlPathLength, authorityEnd, pathEnd - authorityEnd},
        {&components->lpszExtraInfo, &components->dwExtraInfoLength, pathEnd, length - pathEnd},
    };
    // Checks all supplied buffers before anything is copied, so a failure leaves their contents
    // alone. The size must exceed the length to leave room for the null: a host of 4 characters
    // needs 5, and that number is put into its size field.
    for (const Part& p : parts) {
        if (*p.pointer != nullptr && *p.size <= p.length) {
            *p.size = static_cast<DWORD>(p.length + 1);
            return fail(ERROR_INSUFFICIENT_BUFFER);
        }
    }
    // Each part goes one of three ways. A null pointer with size 0 means not wanted, a null
    // pointer with another size gets a pointer into the caller's URL, and a buffer gets a
    // terminated copy. A pointer into the URL is not terminated at the part's end and lives only
    // as long as that string.
    for (const Part& p : parts) {
        if (*p.pointer == nullptr) {
            if (*p.size != 0) {
                *p.pointer = const_cast<LPWSTR>(url + p.start);
                *p.size = static_cast<DWORD>(p.length);
            }
        } else {
            std::wmemcpy(*p.pointer, url + p.start, p.length);
            (*p.pointer)[p.length] = L'\0';
            *p.size = static_cast<DWORD>(p.length);
        }
    }
    components->nScheme = kind;
    components->nPort = port;
    return succeed();
}

// Creates the settings that later requests share; nothing is sent here. The fourth argument, like
// other unnamed ones in these calls, has no effect.
HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR, DWORD flags) {
    if (flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);  // only synchronous use is offered
        return nullptr;
    }
    auto session = std::make_shared<Session>();
    session->agent = agent != nullptr ? zplat::wideToUtf8(agent) : std::string();
    session->accessType = accessType;
    if (accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        // A named proxy without a name is refused here, so the error shows at the open and not at
        // the first send.
        if (proxy == nullptr || *proxy == L'\0') {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        session->proxy = zplat::wideToUtf8(proxy);
    }
    Entry entry{Kind::Session, session, nullptr, nullptr};
    HINTERNET handle = addEntry(entry);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

// Each option handled here is one DWORD. The entry is a copy, but it points to the shared object,
// so a changed session value also reaches requests that are already open, at their next send.
BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
    Entry entry;
    if (!findEntry(handle, entry)) return fail(ERROR_INVALID_HANDLE);
    if (buffer == nullptr || length != sizeof(DWORD)) return fail(ERROR_INVALID_PARAMETER);
    DWORD value;
    std::memcpy(&value, buffer, sizeof(value));
    switch (option) {
        case WINHTTP_OPTION_SECURE_PROTOCOLS:
            // 0 is refused because the stored field uses it for "nothing chosen".
            if (value == 0) return fail(ERROR_INVALID_PARAMETER);
            if (entry.kind == Kind::Session) {
                entry.session->protocols = value;
            } else if (entry.kind == Kind::Request) {
                entry.request->protocols = value;
            } else {
                return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
            }
            return succeed();
        case WINHTTP_OPTION_CONNECT_TIMEOUT:
        case WINHTTP_OPTION_SEND_TIMEOUT:
        case WINHTTP_OPTION_RECEIVE_TIMEOUT: {
            const long ms = value == 0xFFFFFFFFu ? 0 : static_cast<long>(value);
            // Picks the member once for both kinds of handle. The send time-out has no field of
            // its own and shares the receive one, so the later of the two calls counts.
            long Session::*sessionField =
                option == WINHTTP_OPTION_CONNECT_TIMEOUT ? &Session::connectTimeoutMs : &Session::receiveTimeoutMs;
            long Request::*requestField =
                option == WINHTTP_OPTION_CONNECT_TIMEOUT ? &Request::connectTimeoutMs : &Request::receiveTimeoutMs;
            if (entry.kind == Kind::Session) {
                entry.session.get()->*sessionField = ms;
            } else if (entry.kind == Kind::Request) {
                entry.request.get()->*requestField = ms;
            } else {
                return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
            }
            return succeed();
        }
        case WINHTTP_OPTION_AUTOLOGON_POLICY:
            // The policy belongs to a single request; a session or connection handle is refused.
            if (entry.kind != Kind::Request) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
            if (value > WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH) return fail(ERROR_INVALID_PARAMETER);
            entry.request->autologon = value;
            return succeed();
        default:
            return fail(ERROR_WINHTTP_INVALID_OPTION);
    }
}

HINTERNET WinHttpConnect(HINTERNET sessionHandle, LPCWSTR server, INTERNET_PORT port, DWORD) {
    Entry entry;
    if (!findEntry(sessionHandle, entry)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (entry.kind != Kind::Session) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    const std::string host = server != nullptr ? zplat::wideToUtf8(server) : std::string();
    // The host is later pasted into a URL, where any of these characters would end it early or
    // change its meaning. A colon is allowed, since IPv6 addresses contain it.
    if (host.empty() || host.find_first_of("/?#@ \t\r\n") != std::string::npos) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return nullptr;
    }
    auto connection = std::make_shared<Connection>();
    connection->session = entry.session;
    connection->host = host;
    connection->port = port;
    HINTERNET handle = addEntry(Entry{Kind::Connection, nullptr, connection, nullptr});
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HINTERNET WinHttpOpenRequest(HINTERNET connectHandle, LPCWSTR verb, LPCWSTR objectName, LPCWSTR, LPCWSTR,
                             LPCWSTR*, DWORD flags) {
    Entry entry;
    if (!findEntry(connectHandle, entry)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (entry.kind != Kind::Connection) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    auto request = std::make_shared<Request>();
    request->connection = entry.connection;
    request->verb = verb != nullptr && *verb != L'\0' ? zplat::wideToUtf8(verb) : "GET";
    request->path = objectName != nullptr ? zplat::wideToUtf8(objectName) : std::string();
    // Both texts become part of the request line, so a verb that is not a plain token or a path
    // with blanks or line breaks is refused; the caller has to escape blanks first.
    if (!isToken(request->verb) || request->path.find_first_of(" \t\r\n") != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // exchange joins the path straight to the port, so it needs a leading slash: "a/b" becomes
    // "/a/b".
    if (!request->path.empty() && request->path[0] != '/') request->path = "/" + request->path;
    request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
    if (request->connection->port == INTERNET_DEFAULT_PORT)
        request->connection->port = request->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    HINTERNET handle = addEntry(Entry{Kind::Request, nullptr, nullptr, request});
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL WinHttpSetCredentials(HINTERNET handle, DWORD authTargets, DWORD authScheme, LPCWSTR userName,
                           LPCWSTR password, LPVOID) {
    std::shared_ptr<Request> r = requestOf(handle);
    if (!r) return FALSE;
    const std::string user = userName != nullptr ? zplat::wideToUtf8(userName) : std::string();
    const std::string secret = password != nullptr ? zplat::wideToUtf8(password) : std::string();
    // Proxy credentials need a scheme other than 0, but the scheme is not stored, because exchange
    // lets libcurl choose the method.
    if (authTargets == WINHTTP_AUTH_TARGET_PROXY) {
        if (authScheme == 0) return fail(ERROR_INVALID_PARAMETER);
        r->proxyCredentials = true;
        r->proxyUser = user;
        r->proxyPassword = secret;
        return succeed();
    }
    if (authTargets != WINHTTP_AUTH_TARGET_SERVER) return fail(ERROR_INVALID_PARAMETER);
    if (authScheme == WINHTTP_AUTH_SCHEME_BASIC) {
        // A password in clear text travels only inside TLS.
        if (!r->secure) return fail(ERROR_INVALID_PARAMETER);
    } else if (authScheme != WINHTTP_AUTH_SCHEME_NTLM) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // A scheme other than 0 also stops the request from answering a 401 with the user's own
    // credentials.
    r->serverScheme = authScheme;
    r->serverUser = user;
    r->serverPassword = secret;
    return succeed();
}

// Takes one or more "Name: value" lines separated by CRLF. All lines are parsed before the first
// is stored, so a malformed one changes nothing. A refusal in the later loop can come after
// earlier lines have been applied.
BOOL WinHttpAddRequestHeaders(HINTERNET handle, LPCWSTR headers, DWORD headersLength, DWORD modifiers) {
    std::shared_ptr<Request> r = requestOf(handle);
    if (!r) return FALSE;
    if (headers == nullptr) return fail(ERROR_INVALID_PARAMETER);
    // All bits set means that the text ends at its null.
    const size_t length = headersLength == 0xFFFFFFFFu ? std::wcslen(headers) : headersLength;
    const std::string text = zplat::wideToUtf8(std::wstring(headers, length));
    std::vector<std::pair<std::string, std::string>> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line.empty()) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) return fail(ERROR_INVALID_PARAMETER);
        const std::string name = line.substr(0, colon);
        const std::string value = trim(line.substr(colon + 1));
        // A lone CR or LF inside a value would start a new line in the header block that is sent,
        // so it is refused.
        if (!isToken(name) || value.find_first_of("\r\n") != std::string::npos) return fail(ERROR_INVALID_PARAMETER);
        lines.emplace_back(name, value);
    }
    if (lines.empty()) return fail(ERROR_INVALID_PARAMETER);
    for (const auto& line : lines) {
        auto same = r->headers.end();
        for (auto it = r->headers.begin(); it != r->headers.end(); ++it) {
            // Names compare without regard to case, and the first match is the one that a replace
            // works on; further headers of that name stay as they are.
            if (lowerAscii(it->first) == lowerAscii(line.first)) {
                same = it;
                break;
            }
        }
        if ((modifiers & WINHTTP_ADDREQ_FLAG_ADD_IF_NEW) && same != r->headers.end())
            return fail(ERROR_WINHTTP_HEADER_ALREADY_EXISTS);
        // With "X: 1" stored, replacing by "X: 2" changes it in place and an empty "X:" removes
        // it. If there is no X, the replace fails unless the add flag is given too, and then the
        // line is appended.
        if (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) {
            if (same != r->headers.end()) {
                if (line.second.empty()) {
                    r->headers.erase(same);
                } else {
                    same->second = line.second;
                }
                continue;
            }
            if (!(modifiers & WINHTTP_ADDREQ_FLAG_ADD)) return fail(ERROR_WINHTTP_HEADER_NOT_FOUND);
        }
        // Reached without the replace flag as well, so a plain add may store a name twice, and
        // both lines are sent.
        r->headers.push_back(line);
    }
    return succeed();
}

BOOL WinHttpSendRequest(HINTERNET handle, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                        DWORD optionalLength, DWORD, DWORD_PTR) {
    std::shared_ptr<Request> r = requestOf(handle);
    if (!r) return FALSE;
    // Headers passed here join the request's own list and stay there for later sends.
    if (headers != nullptr && (headersLength != 0 || *headers != L'\0') &&
        !WinHttpAddRequestHeaders(handle, headers, headersLength, WINHTTP_ADDREQ_FLAG_ADD))
        return FALSE;
    // The challenge of the reply before this send, if the caller let the request answer it.
    Challenge challenge;
    // Has to be worked out before the state below is cleared and before exchange empties the
    // reply. It needs a 401 that the caller has already received, no explicit server credentials
    // and the low autologon level.
    const bool answer = r->received && r->reply.status == 401 && r->serverScheme == 0 &&
                        r->autologon == WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW && integratedChallenge(r->reply, challenge);
    r->sent = true;
    r->received = false;
    r->readPosition = 0;
    r->receiveError = 0;
    Outcome outcome = answer ? answerChallenge(*r, challenge, optional, optionalLength)
                             : exchange(*r, std::string(), optional, optionalLength);
    if (outcome.sendError != 0) {
        // A send that failed leaves nothing to receive, so WinHttpReceiveResponse will refuse
        // until another send succeeds.
        r->sent = false;
        return fail(outcome.sendError);
    }
    // Kept back for WinHttpReceiveResponse, because the server had been reached and the send
    // counts as done.
    r->receiveError = outcome.receiveError;
    return succeed();
}

// Does no network work, since the send has already gathered the reply. The sent flag is used up
// even on an error, so each successful send allows one call.
BOOL WinHttpReceiveResponse(HINTERNET handle, LPVOID) {
    std::shared_ptr<Request> r = requestOf(handle);
    if (!r) return FALSE;
    if (!r->sent) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    r->sent = false;
    if (r->receiveError != 0) return fail(r->receiveError);
    r->received = true;
    return succeed();
}

BOOL WinHttpQueryHeaders(HINTERNET handle, DWORD infoLevel, LPCWSTR name, LPVOID buffer, LPDWORD bufferLength,
                         LPDWORD index) {
    std::shared_ptr<Request> r = requestOf(handle);
    if (!r) return FALSE;
    if (bufferLength == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (!r->received) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    const bool number = (infoLevel & WINHTTP_QUERY_FLAG_NUMBER) != 0;
    // The low 16 bits choose what is asked for; the bits above carry flags such as the one for a
    // number.
    const DWORD level = infoLevel & 0xFFFF;
    std::wstring text;
    if (level == WINHTTP_QUERY_STATUS_CODE) {
        text = std::to_wstring(r->reply.status);
    } else if (level == WINHTTP_QUERY_RAW_HEADERS_CRLF) {
        text = rawHeadersOf(r->reply);
    } else if (level == WINHTTP_QUERY_VERSION || level == WINHTTP_QUERY_STATUS_TEXT) {
        const std::string& line = r->reply.statusLine;
        // In "HTTP/1.1 404 Not Found" the blanks are at 8 and 12, so the version is "HTTP/1.1" and
        // the text "Not Found". A line without a second blank gives an empty text.
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        text = zplat::utf8ToWide(level == WINHTTP_QUERY_VERSION
                                     ? line.substr(0, first)
                                     : (second == std::string::npos ? std::string() : line.substr(second + 1)));
    } else {
        std::string wanted;
        if (level == WINHTTP_QUERY_CUSTOM) {
            if (name == nullptr) return fail(ERROR_INVALID_PARAMETER);
            wanted = lowerAscii(zplat::wideToUtf8(name));
        } else if (const char* known = headerNameOf(level)) {
            wanted = known;
        } else {
            return fail(ERROR_WINHTTP_HEADER_NOT_FOUND);
        }
        const std::vector<std::string> values = r->reply.values(wanted);
        // Lets a caller walk through repeated headers. With two values and large enough buffers,
        // an index starting at 0 gives the first, then the second, and the third call fails with
        // header not found. Without an index the first value is read.
        const DWORD which = index != nullptr ? *index : 0;
        if (which >= values.size()) return fail(ERROR_WINHTTP_HEADER_NOT_FOUND);
        text = zplat::utf8ToWide(values[which]);
        if (index != nullptr) *index = which + 1;
    }
    if (number) {
        if (buffer == nullptr || *bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            return fail(ERROR_INSUFFICIENT_BUFFER);
        }
        // Only plain digits count as a number, so "12 kB" or "-1" is refused instead of being
        // converted in part.
        if (text.empty() || text.find_first_not_of(L"0123456789") != std::wstring::npos)
            return fail(ERROR_INVALID_PARAMETER);
        const DWORD value = static_cast<DWORD>(std::wcstoul(text.c_str(), nullptr, 10));
        std::memcpy(buffer, &value, sizeof(value));
        *bufferLength = sizeof(DWORD);
        return succeed();
    }
    return copyText(text, buffer, bufferLength);
}

// Needs a received 401 or 407. The status decides both which header is read and which target is
// reported.
BOOL WinHttpQueryAuthSchemes(HINTERNET handle, LPDWORD supportedSchemes, LPDWORD firstScheme, LPDWORD authTarget) {
    std::shared_ptr<Request> r = requestOf(handle);
    if (!r) return FALSE;
    if (supportedSchemes == nullptr || firstScheme == nullptr || authTarget == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    if (!r->received || (r->reply.status != 401 && r->reply.status != 407))
        return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    const bool proxy = r->reply.status == 407;
    DWORD supported = 0, first = 0;
    for (const std::string& value : r->reply.values(proxy ? "proxy-authenticate" : "www-authenticate")) {
        // The scheme is the word before the first blank; parameters such as a realm are ignored.
        const std::string scheme = lowerAscii(value.substr(0, value.find(' ')));
        DWORD bit = 0;
        if (scheme == "basic") bit = WINHTTP_AUTH_SCHEME_BASIC;
        if (scheme == "ntlm") bit = WINHTTP_AUTH_SCHEME_NTLM;
        if (scheme == "passport1.4") bit = WINHTTP_AUTH_SCHEME_PASSPORT;
        if (scheme == "digest") bit = WINHTTP_AUTH_SCHEME_DIGEST;
        if (scheme == "negotiate") bit = WINHTTP_AUTH_SCHEME_NEGOTIATE;
        // The first scheme is the first one recognised, in the server's order. With "Negotiate"
        // and then "NTLM" both bits are set and Negotiate is first; an unknown scheme adds
        // nothing.
        if (bit != 0 && first == 0) first = bit;
        supported |= bit;
    }
    *supportedSchemes = supported;
    *firstScheme = first;
    *authTarget = proxy ? WINHTTP_AUTH_TARGET_PROXY : WINHTTP_AUTH_TARGET_SERVER;
    return succeed();
}

BOOL WinHttpQueryDataAvailable(HINTERNET handle, LPDWORD bytesAvailable) {
    std::shared_ptr<Request> r = requestOf(handle);
    if (!r) return FALSE;
    if (!r->received) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    // The whole body is already in memory, so this is all that remains, and 0 means the end of the
    // reply.
    const size_t left = r->reply.body.size() - r->readPosition;
    if (bytesAvailable != nullptr) *bytesAvailable = static_cast<DWORD>(std::min<size_t>(left, 0xFFFFFFFFu));
    return succeed();
}

BOOL WinHttpReadData(HINTERNET handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
    std::shared_ptr<Request> r = requestOf(handle);
    if (!r) return FALSE;
    if (!r->received) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    if (buffer == nullptr && bytesToRead > 0) return fail(ERROR_INVALID_PARAMETER);
    // Hands out at most what is left. A body of 10 bytes read in steps of 8 gives 8, then 2, then
    // 0, and the call succeeds each time, so a count of 0 marks the end.
    const size_t count = std::min<size_t>(bytesToRead, r->reply.body.size() - r->readPosition);
    if (count > 0) std::memcpy(buffer, r->reply.body.data() + r->readPosition, count);
    r->readPosition += count;
    if (bytesRead != nullptr) *bytesRead = static_cast<DWORD>(count);
    return succeed();
}

BOOL WinHttpCloseHandle(HINTERNET handle) {
    HandleTable& t = handles();
    std::shared_ptr<Request> dropped;  // released outside the lock: it may close a connection
    {
        std::lock_guard<std::mutex> hold(t.lock);
        auto found = t.entries.find(reinterpret_cast<uintptr_t>(handle));
        if (found == t.entries.end()) return fail(ERROR_INVALID_HANDLE);
        // Null for a session or connection handle. Closing those before their requests is allowed,
        // because each request keeps shared ownership of what it was opened from.
        dropped = found->second.request;
        t.entries.erase(found);
    }
    dropped.reset();
    return succeed();
}

namespace zplat {

// Applies to a session handle only and takes effect at the next https exchange, where libcurl gets
// the path as its source of trusted certificates. An empty path leaves libcurl's default in use.
BOOL winHttpSetCaFile(HINTERNET handle, const std::wstring& caFile) {
    Entry entry;
    if (!findEntry(handle, entry)) return fail(ERROR_INVALID_HANDLE);
    if (entry.kind != Kind::Session) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    // The settings hold the file's path as written, which may be a Windows or a Linux form.
    std::string path = wideToUtf8(caFile);
    entry.session->caFile = path;
    return succeed();
}

}  // namespace zplat
