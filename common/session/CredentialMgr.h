#pragma once
// The two tokens of a signed-in session: the access token every REST client of the session sends,
// and the refresh token that renews it. Sign-in stores both; the network detection renews them
// shortly before the access token runs out and falls back to signing in again when that fails.
// Session-wide: the signed-in context creates it and its clones share it.
#include "cloudwire/model/LoginInfo.h"
#include "common/CommonExport.h"

class UserContext;

class COMMON_API CredentialMgr {
public:
    CredentialMgr();
    virtual ~CredentialMgr();
    CredentialMgr(const CredentialMgr&) = delete;
    CredentialMgr& operator=(const CredentialMgr&) = delete;

    // Null when memory runs out.
    static CredentialMgr* create(UserContext* context);

    // Copies of the stored tokens with their lifetime and the tick at which they were stored.
    virtual TOKEN getToken() = 0;
    virtual TOKEN getRefreshToken() = 0;
    // Store the text and the lifetime in minutes; the stamp is the current tick count (the one in
    // the argument is not used). 0.
    virtual int setToken(const TOKEN& token) = 0;
    virtual int setRefreshToken(const TOKEN& token) = 0;
    // Renews both tokens when the access token is within 5 minutes of its end: 0 when nothing was
    // due or the renewal succeeded, else the result of signing in again.
    virtual int updateCredentialInfo() = 0;
};
