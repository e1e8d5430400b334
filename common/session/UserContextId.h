#pragma once
// Who a user context belongs to.
#include <cstdint>
#include <string>

// 1 the signed-in user (that context owns the session-wide managers), 2 a team space, 4 a user
// whose files are shared with the signed-in user; 0 for the first context until sign-in.
enum UserContextType : int {
    UserContext_Unknown = 0,
    UserContext_User = 1,
    UserContext_Teamspace = 2,
    UserContext_ShareUser = 4,
};

// Lookups compare the id alone; type and name only describe a context that is still to be made.
struct UserContextId {
    int64_t id = 0;        // the cloud user id, the team-space id or the share owner's cloud user id
    int64_t parentId = 0;  // the own id of the context this one was cloned from; 0 for the signed-in user
    UserContextType type = UserContext_Unknown;
    std::wstring name;  // display name of the owner; empty for the signed-in user
};
