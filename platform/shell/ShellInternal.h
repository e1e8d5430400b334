#pragma once
// Inside the shell module: the token object that the session and token calls hand out.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/win/Handle.h"

namespace zplat {
namespace shelldetail {

// The session a token belongs to (empty for a token of a process or thread).
struct SeatSession {
    std::string name;  // logind's session name, or "override"
    uid_t uid = 0;
    std::string display;
    std::string type;
};

class UserToken : public HandleObject {
public:
    uid_t uid = 0;
    gid_t gid = 0;
    std::string user;
    std::string home;
    std::string shell;
    SeatSession session;

    // The environment of a program started in the token's session.
    std::vector<std::string> sessionEnvironment() const;
};

// A token of the account with that uid (null with 1332 when no account has it).
std::shared_ptr<UserToken> tokenOfUid(uid_t uid);

}  // namespace shelldetail
}  // namespace zplat
