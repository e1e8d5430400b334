#pragma once
// Hands a borrowed REST client back to its context's network manager when the scope ends, on
// every path. Build it right after NetworkMgr::getRestClient.
#include "common/CommonExport.h"

class RestClient;
class UserContext;

class COMMON_API ConnectionGuarder {
public:
    ConnectionGuarder(UserContext* context, RestClient* client);
    virtual ~ConnectionGuarder();
    ConnectionGuarder(const ConnectionGuarder&) = delete;
    ConnectionGuarder& operator=(const ConnectionGuarder&) = delete;

private:
    UserContext* context_;
    RestClient* client_;
};
