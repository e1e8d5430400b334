#pragma once
// A REST client borrowed from the context's network manager for one scope, handed back however
// the scope ends. get() is null when no client could be borrowed.
#include "cloudwire/client/RestClient.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/NetworkMgr.h"
#include "common/session/UserContext.h"

class BorrowedClient {
public:
    BorrowedClient(UserContext* context, int kind) : client_(borrow(context, kind)), guard_(context, client_) {}
    BorrowedClient(const BorrowedClient&) = delete;
    BorrowedClient& operator=(const BorrowedClient&) = delete;

    RestClient* get() const { return client_; }
    RestClient* operator->() const { return client_; }
    explicit operator bool() const { return client_ != nullptr; }

private:
    static RestClient* borrow(UserContext* context, int kind) {
        if (context == nullptr) return nullptr;
        NetworkMgr* network = context->getNetworkMgr();
        return network != nullptr ? network->getRestClient(kind) : nullptr;
    }

    RestClient* client_;
    ConnectionGuarder guard_;
};
