/*
 * Checks passwords, and issues, looks up and ends the tokens that requests carry. checkPassword
 * finds the user id, signInReply has issue write a token pair and builds the answer around it, and
 * requireUser later turns the access token of a request back into the id. The state lies in the
 * users and tokens tables of the context's store: plain look-ups take its read guard, changes take
 * its lock. Expiry follows the context's clock, so moving that clock on ages tokens already
 * issued.
 */
#include "tools/testcloud/Auth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <stdexcept>

#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/Statement.h"

namespace testcloud {

namespace {

// Two digits per byte, high half first: the byte 0x3f becomes "3f", so n bytes give 2n characters.
std::string hex(const unsigned char* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

}  // namespace

Auth::Auth(CloudContext& context) : context_(context) {}

// The result has two characters per byte, 48 for the 24 bytes of a token. A failed generator
// throws, so no caller goes on with the zero bytes the buffer starts with.
std::string Auth::randomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
        throw std::runtime_error("no random bytes");
    }
    return hex(reinterpret_cast<const unsigned char*>(raw.data()), bytes);
}

std::string Auth::sha256Hex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_sha256(), nullptr);
    return hex(md, n);
}

// checkPassword compares this text with the stored one, so a change to the iteration count, digest
// or length makes hashes stored before it fail to match.
std::string Auth::hashPassword(const std::string& salt, const std::string& password) {
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      10000, EVP_sha256(), sizeof out, out);
    return hex(out, sizeof out);
}

int64_t Auth::checkPassword(const std::string& loginName, const std::string& password) {
    std::string salt, stored;
    int64_t id = -1;
    {
        auto guard = context_.store->read();
        Statement q(context_.store->db(), "SELECT id, salt, passwordHash FROM users WHERE loginName = ?");
        q.bind(1, loginName);
        if (!q.step()) {
            // Spend the same work for an unknown name, so timing does not tell names apart.
            hashPassword("unknown", password);
            return -1;
        }
        id = q.integer(0);
        salt = q.text(1);
        stored = q.text(2);
    }
    // The read guard has ended with the block above, so this slow hashing runs without it.
    std::string given = hashPassword(salt, password);
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths are compared
    // first. Its time does not depend on where the texts differ.
    if (given.size() != stored.size() || CRYPTO_memcmp(given.data(), stored.data(), given.size()) != 0)
        return -1;
    return id;
}

Auth::Issued Auth::issue(int64_t userId) {
    Issued issued;
    issued.token = randomHex(24);
    issued.refreshToken = randomHex(24);
    issued.timeoutSeconds = context_.settings.tokenLifetimeSeconds;
    // Both rows of the pair carry this value; revokeFamily finds the partner of a token by it.
    std::string family = randomHex(8);
    int64_t now = context_.nowMs();
    auto guard = context_.store->lock();
    // Each sign-in also clears out old rows. A token that ran out is reported as expired only
    // until this removes it, and as unknown from then on.
    Statement del(context_.store->db(), "DELETE FROM tokens WHERE expiresAt < ?");
    del.bind(1, now).run();
    Statement ins(context_.store->db(),
                  "INSERT INTO tokens(hash, family, userId, kind, expiresAt) VALUES(?, ?, ?, ?, ?)");
    ins.bind(1, sha256Hex(issued.token)).bind(2, family).bind(3, userId).bind(4, int64_t(kAccess));
    // Settings count in seconds and the table in milliseconds: a lifetime of 3600 is stored as now
    // + 3600000.
    ins.bind(5, now + context_.settings.tokenLifetimeSeconds * 1000).run();
    ins.reset();
    ins.bind(1, sha256Hex(issued.refreshToken)).bind(2, family).bind(3, userId).bind(4, int64_t(kRefresh));
    ins.bind(5, now + context_.settings.refreshLifetimeSeconds * 1000).run();
    return issued;
}

int64_t Auth::userOfToken(const std::string& token, TokenKind kind, bool& expired) {
    expired = false;
    if (token.empty()) return -1;
    // Every request starts with this look-up: it never waits for a writer.
    auto guard = context_.store->read();
    // The kind is part of the search, so a refresh token sent where an access token belongs counts
    // as unknown, not as expired.
    Statement q(context_.store->db(), "SELECT userId, expiresAt FROM tokens WHERE hash = ? AND kind = ?");
    q.bind(1, sha256Hex(token)).bind(2, int64_t(kind));
    if (!q.step()) return -1;
    // A token is already over in the very millisecond of its expiresAt.
    if (q.integer(1) <= context_.nowMs()) {
        expired = true;
        return -1;
    }
    return q.integer(0);
}

void Auth::revokeFamily(const std::string& token) {
    auto guard = context_.store->lock();
    // For an unknown token the inner query gives NULL, which equals no family, so nothing is
    // deleted.
    Statement q(context_.store->db(),
                "DELETE FROM tokens WHERE family = (SELECT family FROM tokens WHERE hash = ?)");
    q.bind(1, sha256Hex(token)).run();
}

void Auth::revoke(const std::string& token) {
    auto guard = context_.store->lock();
    Statement q(context_.store->db(), "DELETE FROM tokens WHERE hash = ?");
    q.bind(1, sha256Hex(token)).run();
}

namespace {

// A "%" without two hex digits after it stays as it is: "a%20b" gives "a b", while "50%" stays
// "50%". A "+" is kept too.
std::string percentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

CloudReply Auth::signInReply(int64_t userId, const CloudRequest& request) {
    // issue takes the store's lock and gives it back before the block below takes it again.
    Issued issued = issue(userId);
    Json::Value out(Json::objectValue);
    // Kept outside the block because it goes into a header, once the reply exists. A NULL column
    // leaves it empty, and the header is then left out.
    std::optional<int64_t> networkType;
    {
        auto guard = context_.store->lock();
        Statement q(
            context_.store->db(),
            "SELECT loginName, enterpriseId, accountId, role, needChangePassword, needDeclaration,"
            " networkType, lastAccessAt, lastDeviceType, lastDeviceName, lastDeviceOS, lastDeviceAgent,"
            " lastAccessIP FROM users WHERE id = ?");
        q.bind(1, userId);
        if (!q.step()) return Replies::error(404, "NoSuchUser", "the user is gone");
        out["userId"] = static_cast<Json::Int64>(userId);
        out["cloudUserId"] = static_cast<Json::Int64>(userId);
        out["loginName"] = q.text(0);
        out["enterpriseId"] = static_cast<Json::Int64>(q.integer(1));
        out["accountId"] = static_cast<Json::Int64>(q.integer(2));
        out["role"] = q.text(3);
        out["needChangePassword"] = q.integer(4) != 0;
        out["needDeclaration"] = q.integer(5) != 0;
        if (!q.isNull(6)) networkType = q.integer(6);
        // Without a recorded earlier sign-in the reply has no lastAccessTerminal at all.
        if (!q.isNull(7)) {
            Json::Value last(Json::objectValue);
            last["lastAccessAt"] = static_cast<Json::Int64>(q.integer(7));
            last["deviceType"] = q.text(8);
            last["deviceName"] = q.text(9);
            last["deviceOS"] = q.text(10);
            last["deviceAgent"] = q.text(11);
            last["lastAccessIP"] = q.text(12);
            last["loginStatus"] = "";
            out["lastAccessTerminal"] = last;
        }
        // This overwrites the columns read above, so it has to run after the previous terminal has
        // been copied into the reply.
        Statement keep(
            context_.store->db(),
            "UPDATE users SET lastAccessAt = ?, lastDeviceType = ?, lastDeviceName = ?, lastDeviceOS = ?,"
            " lastDeviceAgent = ?, lastAccessIP = ? WHERE id = ?");
        keep.bind(1, context_.nowMs()).bind(2, percentDecoded(request.header("x-device-type")));
        keep.bind(3, percentDecoded(request.header("x-device-name")));
        keep.bind(4, percentDecoded(request.header("x-device-os")));
        keep.bind(5, percentDecoded(request.header("x-client-version")));
        keep.bind(6, request.remoteAddress).bind(7, userId).run();
    }
    out["token"] = issued.token;
    out["refreshToken"] = issued.refreshToken;
    out["timeout"] = static_cast<Json::Int64>(issued.timeoutSeconds);
    out["uploadQos"] = 0;
    out["downloadQos"] = 0;
    CloudReply reply = Replies::json(200, out);
    if (networkType) reply.setHeader("x-network-type", std::to_string(*networkType));
    return reply;
}

// An empty result means the caller may go on with userId; otherwise it holds the 401 to send. The
// whole header value is taken as the token, with no scheme word before it.
std::optional<CloudReply> Auth::requireUser(const CloudRequest& request, int64_t& userId) {
    std::string token = request.header("authorization");
    if (token.empty()) return Replies::error(401, "Unauthorized", "the request carries no token");
    bool expired = false;
    userId = userOfToken(token, kAccess, expired);
    if (userId >= 0) return std::nullopt;
    if (expired) return Replies::error(401, "TokenExpired", "the token has expired");
    return Replies::error(401, "InvalidToken", "the token is not known");
}

}  // namespace testcloud
