#pragma once
// What every resource manager does around a REST call: borrow a plain client from the context's
// network manager for one step, hand it back however the step ends, and read the signed-in
// user's own id at call time.
#include <cstdint>

#include "cloudwire/client/RestClient.h"
#include "common/resources/BorrowedClient.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"

namespace resources {

// One plain client of the context for one step, handed back when the object goes out of scope.
class PlainClient : public BorrowedClient {
public:
    explicit PlainClient(UserContext* context) : BorrowedClient(context, RestClient_Plain) {}
};

// The signed-in user's own id as the account manager holds it now; 0 without one.
inline int64_t ownCloudUserId(UserContext* context) {
    UserInfoMgr* account = context->getUserInfoMgr();
    return account != nullptr ? account->getCloudUserId() : 0;
}

}  // namespace resources
