#pragma once
// Vessa::LoginInfo: the popup that tells where and when the account last signed in.
class UserContext;

namespace Vessa {

class LoginInfo {
public:
    virtual ~LoginInfo() = default;
    virtual void show() = 0;

    // The process-wide popup, made with the context of the first call.
    static LoginInfo* getInstance(UserContext* userContext);
};

}  // namespace Vessa
