#pragma once
// What the shell's page tests share: the signed-in user recorded as the program records it, with
// the folder of its settings file, so that the per-user settings read and write.
class UserContext;

namespace shelltest {

// Records the context's user as "UserID" and makes the folder of its Config.ini; false when the
// user has no settings file path.
bool recordSignedInUser(UserContext* userContext);

// The threads of this process now.
int threadCount();

}  // namespace shelltest
