#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "tools/testcloud/CloudMessage.h"

namespace testcloud {

struct CloudContext;

// Passwords and tokens. Passwords are kept as salted PBKDF2 hashes and tokens as SHA-256
// hashes, so the data folder holds no secret a client could sign in with.
class Auth {
public:
    enum TokenKind { kAccess = 0, kRefresh = 1 };

    struct Issued {
        std::string token;
        std::string refreshToken;
        int64_t timeoutSeconds = 0;
    };

    explicit Auth(CloudContext& context);

    static std::string randomHex(size_t bytes);
    static std::string sha256Hex(const std::string& text);
    static std::string hashPassword(const std::string& salt, const std::string& password);

    // The user id for a login name and password; -1 when either is wrong.
    int64_t checkPassword(const std::string& loginName, const std::string& password);
    // A new access and refresh token pair for the user.
    Issued issue(int64_t userId);
    // The user a token belongs to, or -1; `expired` tells an old token from an unknown one.
    int64_t userOfToken(const std::string& token, TokenKind kind, bool& expired);
    // Ends the token and its partner.
    void revokeFamily(const std::string& token);
    void revoke(const std::string& token);

    // Issues a token pair and builds the sign-in reply that every login kind answers with
    // (also the reply of a token renewal).
    // The reply names the terminal of the previous sign-in; this one, read from the device
    // headers of the request, is kept for the next.
    CloudReply signInReply(int64_t userId, const CloudRequest& request);

    // The access-token check every route runs first: the user id, or the refusal to send.
    std::optional<CloudReply> requireUser(const CloudRequest& request, int64_t& userId);

private:
    CloudContext& context_;
};

}  // namespace testcloud
