#pragma once
// What the library tells the signed-in session: its notifications and the offline request.
// The default session is the registry's first context; without one nothing is told and false
// comes back.
#include <string>

#include "common/session/NotifyNumbers.h"

class UserContext;

namespace Hostprobe {

// The module name of every log line of the library; its lines are all at the event level.
extern const char kModule[];

// The default session's context, or null.
UserContext* defaultSession();
// Posts the number with eight empty strings to the default session's windows.
bool postToSession(int number);
// Asks the default session to go offline.
bool requestOffline();

}  // namespace Hostprobe
