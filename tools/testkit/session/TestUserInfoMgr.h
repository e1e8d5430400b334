#pragma once
// What the session tests steer and observe of a context's account manager, the library's own: a
// password sign-in, signing in again, and the count of sign-in requests the test cloud received.
// One view per context, made on the first request.
#include <string>

#include "common/session/UserInfoMgr.h"

namespace sessiontest {

class TestUserInfoMgr {
public:
    explicit TestUserInfoMgr(UserContext* owner) : owner_(owner) {}

    UserInfoMgr* manager() const;

    // A password sign-in of the owner context through the account manager. 0 or its result code.
    int signIn(const std::string& loginName, const std::string& password);
    // UserInfoMgr::reLogin of the owner context.
    int reLogin();
    // Password sign-in requests the test cloud has journaled (every context's alike).
    int reLoginCount() const;
    // Signs in as alice with the network type in the login reply.
    void setNetworkType(int type);
    int getNetworkType() const;

private:
    UserContext* owner_;
};

// The view of a context's account manager (null for a null context).
TestUserInfoMgr* testAccountOf(UserContext* context);

}  // namespace sessiontest
